/*
 * Reads measurement definitions from XML: the operands of each calculation, the norms, and the
 * groups and sets that hold them. MeasurementPlan flattens the definitions of one analysis into a
 * list through MakeDefinitionPlan, then works out from the operands whether their order matters
 * and which other data they read. Norms and plans are cached with an epoch and are read again once
 * ChangeStamp() has passed it. Lookups by Id go through FDefsById, which is given one function to
 * fill the map and one to check an entry. TXMLVariableDefsSets loads the files and keeps their
 * documents beside the sets.
 */
#include "model/VariableDefinition.h"

#include "model/ReferenceFolder.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <system_error>
#include <unordered_map>

#include "model/MathLib.h"
#include "model/PointData.h"
#include "model/RecomputeShortcuts.h"

namespace {

int CountChildrenNamed(const TXMLNode& parent, std::string_view name) {
  int count = 0;
  for (IXMLNode c = parent.FindChild(name); c; c = c->NextSibling())
    if (c->NodeName() == name) ++count;
  return count;
}

IXMLNode ChildNamed(const TXMLNode& parent, std::string_view name, int index) {
  if (index < 0) return nullptr;
  // The index is counted down only on a matching name, since && stops at the first false part.
  // Among Point, Constant, Point, index 1 for "Point" passes over the Constant and gives the last
  // element.
  for (IXMLNode c = parent.FindChild(name); c; c = c->NextSibling())
    if (c->NodeName() == name && index-- == 0) return c;
  return nullptr;
}

// Norm texts are read with the definition and the element named, so a bad file can be found.
double NormReal(const TXMLVariableDef& def, const std::string& element, std::string_view text) {
  try {
    return StrToFloatDot(text);
  } catch (const EConvertError& e) {
    throw EConvertError("the norm \"" + element + "\" of the measurement \"" + def.GetIdentifier() +
                        "\" is not a number: " + e.what());
  }
}

}  // namespace

// ---------------------------------------------------------------- TXMLCalculation

std::string TXMLCalculation::GetMethod() const { return ChildText("Method"); }

int TXMLCalculation::GetPointCount() const { return CountChildrenNamed(*this, "Point"); }
int TXMLCalculation::GetConstantCount() const { return CountChildrenNamed(*this, "Constant"); }
int TXMLCalculation::GetVariableCount() const { return CountChildrenNamed(*this, "Variable"); }

std::string TXMLCalculation::GetPoint(int Index) const {
  IXMLNode node = GetPointNode(Index);
  return node ? node->Text() : std::string();
}

std::string TXMLCalculation::GetConstant(int Index) const {
  IXMLNode node = GetConstantNode(Index);
  // A missing constant reads as the number zero, whereas a missing point or variable gives an
  // empty text. TDefinitionPlan::Constant keeps the same rule. An element that is there but empty
  // still gives its empty text.
  return node ? node->Text() : std::string("0");
}

std::string TXMLCalculation::GetVariable(int Index) const {
  IXMLNode node = GetVariableNode(Index);
  return node ? node->Text() : std::string();
}

IXMLNode TXMLCalculation::GetPointNode(int Index) const { return ChildNamed(*this, "Point", Index); }
IXMLNode TXMLCalculation::GetConstantNode(int Index) const { return ChildNamed(*this, "Constant", Index); }
IXMLNode TXMLCalculation::GetVariableNode(int Index) const { return ChildNamed(*this, "Variable", Index); }

// ---------------------------------------------------------------- TXMLVariableDef

void TXMLVariableDef::AfterConstruction() { RegisterChildNode<TXMLCalculation>("Calculation"); }

IXMLCalculation TXMLVariableDef::GetCalculation() const {
  IXMLNode node = FindChild("Calculation");
  return node ? node->As<TXMLCalculation>() : nullptr;
}

std::string TXMLVariableDef::GetIdentifier() const { return Attribute("Id"); }
std::string TXMLVariableDef::GetName() const { return ChildText("Name"); }
std::string TXMLVariableDef::GetDescription() const { return ChildText("Description"); }
std::string TXMLVariableDef::Reference() const { return ChildText("Reference"); }

// Three cases: without the element the answer is empty, an empty element gives "the norm", and any
// other text is returned as it stands.
std::string TXMLVariableDef::EstimatedNorm() const {
  if (!HasChild("EstimatedNorm")) return {};
  const std::string text = ChildText("EstimatedNorm");
  return text.empty() ? std::string("the norm") : text;
}

// Gives the numbers of one norm element, empty when it has no text. The cache is keyed by the
// element name alone, so an element must be asked for with the same tenMeans each time. Use the
// returned reference before the next call, which may replace the values. A missing norm is cached
// too, as an empty list.
const std::vector<double>& TXMLVariableDef::Norm(const std::string& element, bool tenMeans) const {
  TNorm* slot = nullptr;
  for (TNorm& norm : FNorms)
    if (norm.Element == element) {
      if (ChangeStamp() <= norm.At) return norm.Values;
      slot = &norm;
    }
  const std::uint64_t at = TakeChangeEpoch();
  const std::string text = ChildText(element);
  // The values are collected here first, so a malformed text raises before the cache is touched,
  // and the next call tries the text again.
  std::vector<double> values;
  if (!text.empty() && !tenMeans) {
    values.push_back(NormReal(*this, element, text));
  } else if (!text.empty()) {
    // Nine values each ended by one blank, then the rest: the means at 7, 8, ..., 16 years.
    std::size_t pos = 0;
    for (int k = 0; k < 9; ++k) {
      const std::size_t blank = text.find(' ', pos);
      if (blank == std::string::npos)
        throw EConvertError("the norm \"" + element + "\" of the measurement \"" + GetIdentifier() +
                            "\" does not hold ten means");
      // For "45.2 44.8 ..." the first round finds the blank at 4, takes "45.2" and goes on at 5.
      // Two blanks in a row give an empty part, which is reported as not a number.
      values.push_back(NormReal(*this, element, std::string_view(text).substr(pos, blank - pos)));
      pos = blank + 1;
    }
    // The tenth mean is everything after the ninth blank, so an eleventh value is not cut off but
    // ends up in this text.
    values.push_back(NormReal(*this, element, std::string_view(text).substr(pos)));
  }
  // A stale entry is overwritten, which keeps one entry per element.
  if (!slot) slot = &FNorms.emplace_back();
  *slot = {element, at, std::move(values)};
  return slot->Values;
}

// The norm mean for a sex and an age, or NoNorm. Sex becomes part of the element name: "M" reads
// "MeanMAdult" or "MeanM7_16". An age of exactly 16 still uses the table by years unless IsAdult
// is set.
double TXMLVariableDef::Mean(std::string_view Sex, double Age, bool IsAdult) const {
  const std::string sex(Sex);
  if (IsAdult || Age > 16) {
    const std::vector<double>& adult = Norm("Mean" + sex + "Adult", false);
    return adult.empty() ? NoNorm : adult[0];
  }
  const std::vector<double>& means = Norm("Mean" + sex + "7_16", true);
  if (means.empty()) return NoNorm;
  // Below the table the mean at 7 years is used as it is, without extrapolation.
  if (Age < 7) return means[0];
  if (!(Age <= 16)) return NoNorm;  // not a number
  const double year = std::floor(Age);
  const int i = static_cast<int>(year) - 7;
  // Exactly 16 years gives i = 9, the last entry; the interpolation below would read means[10],
  // past the end.
  if (i == 9) return means[9];
  // Linear between two birthdays: at 9.25 years i is 2, so means of 40 at 9 and 44 at 10 give 40 +
  // 0.25 * 4 = 41.
  return means[i] + (Age - year) * (means[i + 1] - means[i]);
}

// How many standard deviations Value lies above Mean, negative when below: Value 86, Mean 80 and a
// deviation of 4 give 1.5.
double TXMLVariableDef::Deviation(std::string_view Sex, double Mean, double Value) const {
  const std::vector<double>& norm = Norm("Std" + std::string(Sex), false);
  if (norm.empty()) return NoNorm;
  const double sd = norm[0];
  // A zero deviation has no meaning as a norm; dividing by it would store a non-finite text.
  if (sd == NoNorm || sd == 0) return NoNorm;
  const double result = (Value - Mean) / sd;
  // Catches an overflowing quotient and a Value or Mean that is itself not finite.
  return std::isfinite(result) ? result : NoNorm;
}

// ---------------------------------------------------------------- TXMLVariableDefGroup

void TXMLVariableDefGroup::AfterConstruction() { RegisterChildNode<TXMLVariableDef>("VariableDefinition"); }

IXMLVariableDef TXMLVariableDefGroup::GetFirst() const { return NextNodeOfClass<TXMLVariableDef>(FirstChild()); }

IXMLVariableDef TXMLVariableDefGroup::GetNext(const IXMLVariableDef& Current) const {
  return Current ? NextNodeOfClass<TXMLVariableDef>(Current->NextSibling()) : nullptr;
}

// ---------------------------------------------------------------- plans

namespace {

// The dot belongs to the test, so a variable whose Id merely starts with "ref" or "base" does not
// count.
bool ReadsOtherDataSet(std::string_view operand) { return operand.starts_with("ref.") || operand.starts_with("base."); }

// The analysis of the data set an operand of the analysis Own names by its prefix when that is
// another one (an analysis' name; other prefixes are nested groups, the photo, other data sets).
std::string_view OtherAnalysis(std::string_view operand, std::string_view own) {
  // Within "Lateral", both "x" and "Lateral.x" give an empty view. The result points into operand
  // and must not outlive it.
  const auto dot = operand.find('.');
  if (dot == std::string_view::npos) return {};
  const std::string_view prefix = operand.substr(0, dot);
  if (prefix == own || std::find(AnalysisNames.begin(), AnalysisNames.end(), prefix) == AnalysisNames.end()) return {};
  return prefix;
}

// The Id of the variable of the analysis Own that an operand reads; empty for another analysis'.
std::string_view OwnVariable(std::string_view operand, std::string_view own) {
  const auto dot = operand.find('.');
  // Within "Lateral", "x" and "Lateral.x" both give "x", while "ref.x" gives an empty view. Only
  // the first dot splits.
  if (dot == std::string_view::npos) return operand;
  return operand.substr(0, dot) == own ? operand.substr(dot + 1) : std::string_view();
}

}  // namespace

const std::string& TDefinitionPlan::Constant(std::size_t Index) const {
  // Static, because the function returns a reference that must stay valid after the call.
  static const std::string zero = "0";
  return Index < Constants.size() ? Constants[Index] : zero;
}

TDefinitionPlan MakeDefinitionPlan(const IXMLVariableDef& Def) {
  TDefinitionPlan plan;
  plan.Def = Def;
  plan.Id = Def->GetIdentifier();
  plan.Reference = Def->Reference();
  plan.Visible = Def->Attribute("Visible") != "False";
  const IXMLCalculation calc = Def->GetCalculation();
  plan.HasCalculation = calc != nullptr;
  // Without a calculation the operand lists stay empty, but Id, Reference and Visible are already
  // filled in.
  if (!calc) return plan;
  plan.Method = calc->GetMethod();
  // One pass collects all three kinds in document order; GetPoint(i) and its like would search
  // from the first match again for each index.
  for (IXMLNode c = calc->FirstChild(); c; c = c->NextSibling()) {
    const std::string name = c->NodeName();
    if (name == "Point") plan.Points.push_back(c->Text());
    else if (name == "Constant") plan.Constants.push_back(c->Text());
    else if (name == "Variable") plan.Variables.push_back(c->Text());
  }
  for (const std::string& v : plan.Variables) plan.ReadsItself = plan.ReadsItself || v == plan.Id;
  // Covers only operands that name another data set directly. MeasurementPlan later adds
  // definitions that do so through another variable.
  for (const auto* operands : {&plan.Points, &plan.Variables})
    for (const std::string& operand : *operands)
      plan.ReadsOtherDataSets = plan.ReadsOtherDataSets || ReadsOtherDataSet(operand);
  return plan;
}

// ---------------------------------------------------------------- TXMLVariableDefs

void TXMLVariableDefs::AfterConstruction() {
  RegisterChildNode<TXMLVariableDefGroup>("VariableDefinitionGroup");
}

IXMLVariableDefGroup TXMLVariableDefs::GetFirst() const { return NextNodeOfClass<TXMLVariableDefGroup>(FirstChild()); }

IXMLVariableDefGroup TXMLVariableDefs::GetNext(const IXMLVariableDefGroup& Current) const {
  return Current ? NextNodeOfClass<TXMLVariableDefGroup>(Current->NextSibling()) : nullptr;
}

void TXMLVariableDefs::Rehash() {
  FDefsById.Invalidate();
  // Zero means that no plan is held, so the next MeasurementPlan call builds one.
  FPlanAt = 0;
}

// Returns the cached plan while nothing has changed since it was built; with KeepDefinitionPlans
// off it is built anew on each call. The reference is to FPlan, which a later call may replace, so
// don't keep it across changes to the definitions.
const TMeasurementPlan& TXMLVariableDefs::MeasurementPlan() {
  if (RecomputeShortcuts().KeepDefinitionPlans && FPlanAt != 0 && ChangeStamp() <= FPlanAt) return FPlan;
  TMeasurementPlan plan;
  for (IXMLVariableDefGroup group = GetFirst(); group; group = GetNext(group))
    for (IXMLVariableDef def = group->GetFirst(); def; def = group->GetNext(def))
      plan.Definitions.push_back(MakeDefinitionPlan(def));
  // A variable operand of the analysis itself, "Lateral.x" within "Lateral" too, and a partner
  // read what the definitions of that Id wrote: the last measurement's when one comes later.
  const std::string own = Attribute("Id");
  // Maps each Id to the position of its last definition. The keys are views of the Ids inside
  // plan.Definitions, so that list must not grow or move while the maps are in use.
  std::unordered_map<std::string_view, std::size_t> last;
  for (std::size_t i = 0; i < plan.Definitions.size(); ++i)
    if (auto [it, added] = last.try_emplace(plan.Definitions[i].Id, i); !added) {
      plan.OrderMatters = true;
      it->second = i;
    }
  // Tells for each Id met so far whether one of its definitions reads another data set, directly
  // or through other variables.
  std::unordered_map<std::string_view, bool> otherSoFar;
  for (std::size_t i = 0; i < plan.Definitions.size(); ++i) {
    TDefinitionPlan& def = plan.Definitions[i];
    const auto reads = [&](std::string_view id) {
      if (id.empty()) return;
      // True when the Id is written by this definition or a later one. If definition 0 reads "b"
      // and "b" is definition 1, then 1 >= 0 and order matters; with "b" first, 0 >= 1 fails.
      if (auto it = last.find(id); it != last.end() && it->second >= i) plan.OrderMatters = true;
      // Passes the flag on: if "b" reads "ref.x" and a later "c" reads "b", "c" is marked as well.
      // The loop has to run in list order for this.
      if (auto it = otherSoFar.find(id); it != otherSoFar.end() && it->second) def.ReadsOtherDataSets = true;
    };
    for (const std::string& v : def.Variables) {
      reads(OwnVariable(v, own));
      // Looks up the Id behind the prefix among these same definitions: "ref.b" in definition 0
      // with "b" as definition 1 sets the flag. OwnVariable gives nothing for such an operand
      // unless the prefix is the analysis' own Id, so it needs its own test.
      if (ReadsOtherDataSet(v))
        if (auto it = last.find(std::string_view(v).substr(v.find('.') + 1)); it != last.end() && it->second >= i)
          plan.OrderMattersAsItsOwnReference = true;
    }
    // The first character of a reference is not part of the Id. The test for empty is needed
    // because substr(1) of an empty view throws.
    if (!def.Reference.empty()) reads(std::string_view(def.Reference).substr(1));
    // Comes after the reads above, which may still have set def.ReadsOtherDataSets. Once true for
    // an Id it stays true, even if a later definition of that Id reads nothing foreign.
    bool& other = otherSoFar[def.Id];
    other = other || def.ReadsOtherDataSets;
    plan.ReadsOtherDataSets = plan.ReadsOtherDataSets || def.ReadsOtherDataSets;
    // Collects each other analysis once, in the order in which the operands first name it.
    for (const auto* operands : {&def.Points, &def.Variables})
      for (const std::string& operand : *operands)
        if (const std::string_view other = OtherAnalysis(operand, own);
            !other.empty() && std::find(plan.OtherAnalyses.begin(), plan.OtherAnalyses.end(), other) ==
                                  plan.OtherAnalyses.end())
          plan.OtherAnalyses.emplace_back(other);
  }
  FPlan = std::move(plan);
  // Plan and stamp are stored only at the end, so an exception while building leaves the previous
  // pair together.
  FPlanAt = TakeChangeEpoch();
  return FPlan;
}

IXMLVariableDef TXMLVariableDefs::GetVariableDef(std::string_view Id) {
  const std::string key(Id);
  // The first function fills the map from all groups; the second tells whether a definition found
  // there still belongs to this node under that Id.
  return FDefsById.Find(
      key,
      [this](auto& map) {
        for (IXMLVariableDefGroup group = GetFirst(); group; group = GetNext(group))
          for (IXMLVariableDef def = group->GetFirst(); def; def = group->GetNext(def))
            map.try_emplace(def->GetIdentifier(), def);  // the first one wins
      },
      [this, &key](const TXMLVariableDef& def) {
        // Definitions sit two levels down, so it is the group's parent that must be this node. A
        // definition taken out of its group has no parent and fails here.
        IXMLNode group = def.ParentNode();
        return group && group->ParentNode().get() == this && def.GetIdentifier() == key;
      });
}

// ---------------------------------------------------------------- TXMLVariableDefsSet

void TXMLVariableDefsSet::AfterConstruction() { RegisterChildNode<TXMLVariableDefs>("VariableDefinitions"); }

void TXMLVariableDefsSet::Rehash() { FDefsById.Invalidate(); }

IXMLVariableDefs TXMLVariableDefsSet::GetVariableDefs(std::string_view Name) {
  const std::string key(Name);
  return FDefsById.Find(
      key,
      [this](auto& map) {
        for (auto defs = NextNodeOfClass<TXMLVariableDefs>(FirstChild()); defs;
             defs = NextNodeOfClass<TXMLVariableDefs>(defs->NextSibling()))
          map.insert_or_assign(defs->Attribute("Id"), defs);  // the last one wins
      },
      [this, &key](const TXMLVariableDefs& defs) {
        // The definitions are direct children here, so a single parent step is enough.
        return defs.ParentNode().get() == this && defs.Attribute("Id") == key;
      });
}

// ---------------------------------------------------------------- TXMLVariableDefsSets

TXMLVariableDefsSets::TXMLVariableDefsSets(const std::filesystem::path& Path) {
  std::error_code ec;
  // Without a folder there are no sets; the start-up decides whether that is fatal.
  const auto files = std::filesystem::is_directory(Path, ec) ? SortedXmlFiles(Path) : std::vector<std::filesystem::path>();

  for (const auto& file : files) {
    auto doc = std::make_unique<TXMLDocument>();
    // The binding must be in place before loading, so that the root element is created as the
    // class that As asks for below.
    doc->RegisterDocBinding("VariableDefinitionsSet", &MakeXMLNode<TXMLVariableDefsSet>);
    doc->LoadFromFile(file);
    IXMLNode root = doc->DocumentElement();
    // A file with another root element is passed over, and its document is freed at the end of the
    // round.
    if (!root || root->NodeName() != "VariableDefinitionsSet") continue;
    auto set = root->As<TXMLVariableDefsSet>();
    const std::string id = set->Attribute("Id");
    // The size before push_back is the position the new set will get. try_emplace keeps an
    // existing entry, so among sets sharing an Id the one loaded first is found.
    FFirstById.try_emplace(id, VariableDefsSets.size());
    VariableDefsSets.push_back(std::move(set));
    FVariableDefsSetNames.push_back(id);
    FDocuments.push_back(std::move(doc));
  }
}

TXMLVariableDefsSets::~TXMLVariableDefsSets() = default;

IXMLVariableDefsSet TXMLVariableDefsSets::GetVariableDefsSet(std::string_view Id) const {
  auto it = FFirstById.find(std::string(Id));
  // A later set with the same Id is not reached this way, but GetVariableDefsSetAt still returns
  // it by position.
  return it == FFirstById.end() ? nullptr : VariableDefsSets[it->second];
}

IXMLVariableDefsSet TXMLVariableDefsSets::GetVariableDefsSetAt(int Index) const {
  return Index >= 0 && Index < GetSize() ? VariableDefsSets[Index] : nullptr;
}
