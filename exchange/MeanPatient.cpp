// The mean patient of a statistics group: one stage per stage slot some member has, one
// simulation per simulation slot, numbers averaged over the members that have them, texts from
// the first member that has them, landmarks averaged point by point, and the consistency
// messages of the group in Errors, each opened by its level ("Error: ", "Warning: ", "Note: ").

#include <charconv>
#include <iterator>
#include <functional>
#include <optional>

#include "exchange/Statistics.h"
#include "model/CDS.h"
#include "model/Collections.h"
#include "model/Date.h"
#include "model/Errors.h"
#include "model/FileBugs.h"
#include "model/MathLib.h"
#include "model/Patient.h"
#include "model/Picture.h"
#include "model/Point.h"
#include "model/PointData.h"
#include "model/Simulation.h"
#include "model/Stage.h"
#include "model/StringLib.h"
#include "model/XMLNode.h"
#include "model/XMLTSchema.h"

namespace {

// The analyses a mean data set is built with, in the order of the computation.
constexpr const char* kMeanAnalyses[] = {"Lateral", "Frontal", "LowerArch", "UpperArch"};
// The analyses whose constructed points are rebuilt, in the recomputation's order.
constexpr const char* kRebuiltAnalyses[] = {"Lateral", "Frontal", "LowerArch", "UpperArch", "Articulator"};
// 18 years in days: a mean age from here on is "Adult", and an "Adult" member age without a
// chronological age counts as this.
constexpr double kAdultDays = 6574.5;
// The RusStages text of an unfilled edit mask.
constexpr const char* kBlankRusStages = "  -   -   -  -   ";
// The levels of the messages: an error where the group or a member is wrong (a missing birth
// date or stage date, a different stage type); a warning where a mean stands on fewer members than
// the group; a note where a member simply went without optional data.
const std::string kError = "Error: ", kWarning = "Warning: ", kNote = "Note: ";

// Mean divides by Count, so callers check that Count is above zero first; an empty sum would give
// not-a-number, not an error.
struct TSum {
  double Sum = 0;
  int Count = 0;
  void Add(double value) {
    Sum += value;
    ++Count;
  }
  double Mean() const { return Sum / Count; }
};

std::string Str(std::size_t n) { return std::to_string(n); }

// The slot of a data set: its number when 1 to 9, else 0. A number that is not an integer
// raises EConvertError naming the member's file.
int SlotOf(const TMemberSet& set, const std::string& source) {
  // The whole trimmed text must be one integer: " 3 " gives slot 3 and "12" gives 0, while "3a",
  // "+3", an empty text or a number too large for int raises.
  const std::string text = TrimBlanks(set.No);
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size())
    throw EConvertError(source + ": " + set.Identifier() + ": \"" + set.No + "\" is not a data set number");
  return value >= 1 && value <= 9 ? value : 0;
}

// The child Name of Node, inserted at its schema position with its mandatory children when
// missing.
IXMLNode Ensure(const TXMLTSchemaDoc& schema, const IXMLNode& node, const char* name) {
  if (IXMLNode child = node->FindChild(name)) return child;
  IXMLNode child = schema.InsertNode(node, name);
  schema.CreateChildTree(child);
  return child;
}

// The child of an analysis that holds its enlargement: the two X-ray analyses have it in "Xray",
// the arches in "Model".
const char* PictureOf(std::string_view analysis) {
  return analysis == "Lateral" || analysis == "Frontal" ? "Xray" : "Model";
}

// A conversion error of a member, named by its file.
template <class F>
auto Reading(const std::string& source, F&& read) {
  // Only EConvertError is caught and raised again with the file in front; other exceptions pass
  // through unchanged.
  try {
    return read();
  } catch (const EConvertError& e) {
    throw EConvertError(source + ": " + e.what());
  }
}

}  // namespace

// Starts an empty mean. The slots are cleared before FMergedStages because they may point at the
// copies it owns.
void TStatistics::CreateMean(const TXMLTSchemaDoc& PatientSchema) {
  MeanPatient.reset();
  XMLMeanPatientDoc.reset();
  FStageSlots.clear();
  FSimulationSlots.clear();
  FMergedStages.clear();
  auto doc = std::make_unique<TXMLDocument>();
  IXMLPatient mean = GetPatient(*doc);
  PatientSchema.CreateChildTree(mean);
  // The birth date is inserted explicitly when the tree of mandatory children did not bring it.
  if (IXMLNode maindata = mean->Maindata(); maindata && !maindata->FindChild("BirthDate"))
    PatientSchema.InsertNode(maindata, "BirthDate");
  // Handed over at the end, so an error while the tree is built leaves neither a document nor a
  // patient, and the next CalculateMean starts afresh.
  XMLMeanPatientDoc = std::move(doc);
  MeanPatient = mean;
}

// Runs the computation step by step over the members that have a document. Problems of the data
// are collected in Errors and the run goes on, while a conversion error in a member ends it with
// an exception.
void TStatistics::CalculateMean(const TXMLTSchemaDoc& PatientSchema, const TPointSequenceSource* Regimens,
                                const IXMLPredefinedStructures& PredefinedStructures) {
  // The steps read these instead of taking parameters. Schema and regimens are kept as plain
  // pointers, so both must outlive their use here.
  StoredPatientSchema = &PatientSchema;
  StoredRegimens = Regimens;
  StoredPredefinedStructures = PredefinedStructures;
  Updating = true;
  // Lowers the flag however the method is left: by an early return, at the end or by an exception
  // from a step.
  struct TClearUpdating {
    bool& Flag;
    ~TClearUpdating() { Flag = false; }
  } clearUpdating{Updating};
  Errors.clear();
  if (Patients.empty()) return;
  if (!MeanPatient) CreateMean(PatientSchema);

  // A member whose file was not found has no document: it takes no part.
  std::vector<std::size_t> members;
  // The list holds indexes into Patients, not consecutive numbers. With the second of three files
  // missing it is 0 and 2, and the slot tables are addressed with the same indexes.
  for (std::size_t i = 0; i < Patients.size(); ++i) {
    if (Patients[i]->Loaded()) members.push_back(i);
    else Errors.push_back("Error: " + Patients[i]->Filename + " was not found and is left out");
  }
  if (members.empty()) return;
  // The order counts. Pairing fills the slots the later steps read; the stages must exist before
  // their analyses and points are looked up by number, and their regimen names choose the points;
  // simulation points need the mean simulations; the rebuilding needs the averaged points.
  CalculateMeanMaindata(members);
  PairDataSets(members);
  CalculateMeanStages(members);
  CalculateMeanStageAnalyses(members);
  CalculateMeanPoints(false, members);
  CalculateMeanSimulations(members);
  CalculateMeanPoints(true, members);
  RebuildMeanConstructions();
}

// Fills the mean's main data. Members must not be empty, since the ethnic group is taken from its
// first entry; CalculateMean returns before this for an empty list.
void TStatistics::CalculateMeanMaindata(const std::vector<std::size_t>& Members) {
  const TXMLTSchemaDoc& schema = *StoredPatientSchema;
  IXMLMaindata maindata = MeanPatient->Maindata();
  if (IXMLNode identifier = maindata->IdentifierNode()) identifier->SetText("A");

  TSum birth;
  for (const std::size_t i : Members) {
    const TMemberRecord& member = *Patients[i]->Kept;
    // A date of -1 stands for no date. Such a member is reported and does not enter the average,
    // so it cannot pull the mean towards the start of the calendar.
    const double value = member.BirthDate.Get();
    if (value != -1) birth.Add(value);
    else Errors.push_back("Error: " + member.Identifier.Get() + " did not have a birthdate or CPR");
  }
  IXMLNode birthDate = Ensure(schema, maindata, "BirthDate");
  // No usable birth date at all leaves the mean without one.
  if (birth.Count > 0) birthDate->As<TXMLDate>()->SetDate(birth.Mean());
  else birthDate->SetText("");

  Ensure(schema, maindata, "Keywords")->SetText(StatisticsMeanKeywords);

  // Members of neither sex are counted on neither side, so they do not affect the mixed group
  // warning or the choice of the mean's sex.
  std::size_t females = 0, males = 0;
  for (const std::size_t i : Members) {
    const TMemberRecord& member = *Patients[i]->Kept;
    const std::string& text = member.Sex;
    if (text == "Male") ++males;
    else if (text == "Female") ++females;
    else
      Errors.push_back("Error: " + member.Identifier.Get() +
                       " is neither Male nor Female and is left out of the sex-dependent means");
  }
  if (females > 0 && males > 0)
    Errors.push_back("Warning: Mixed sex group with " + Str(females) + " female(s) and " + Str(males) + " male(s)");
  // The larger number decides and a tie goes to "Female": two and two give "Female", one female
  // and two males give "Male". With nobody counted the text stays empty.
  Ensure(schema, maindata, "Sex")->SetText(females + males == 0 ? "" : females >= males ? "Female" : "Male");

  Ensure(schema, maindata, "EthnicGroup")->SetText(Patients[Members.front()]->Kept->EthnicGroup);
}

// Points each member's numbered data sets at the slots 1 to 9 that the averaging steps walk.
// Errors and mean stages follow from these slots alone, so a data set not placed here is left out
// of the mean.
void TStatistics::PairDataSets(const std::vector<std::size_t>& Members) {
  // Sized by Patients, not by Members, because the slots are addressed by patient index; a member
  // without a document keeps an empty row. The old pointers go before the copies in FMergedStages
  // they may refer to.
  FStageSlots.assign(Patients.size(), {});
  FSimulationSlots.assign(Patients.size(), {});
  FMergedStages.clear();
  for (std::size_t k = 0; k < Members.size(); ++k) {
    const TStatisticsPatient& member = *Patients[Members[k]];
    const TMemberRecord& kept = *member.Kept;
    TSlots& stages = FStageSlots[Members[k]];
    // Merging lays the first stages of different members side by side: the first member's stage 1
    // becomes mean stage 1, the second member's becomes mean stage 2. Each slot then has at most
    // one member, and simulations are not paired.
    if (StageMerge) {
      // A tenth member would need slot 10, past the nine there are. The position k also counts
      // members without a stage 1, so their slot stays empty and the later ones do not move up.
      if (k >= 9) {
        Errors.push_back("Error: " + kept.Identifier.Get() + " is left out: merged mean stages take nine members only");
        continue;
      }
      const TMemberSet* first = nullptr;
      // The loop runs through to the end, so with several stages numbered 1 the last one is taken,
      // and a malformed number on another stage still raises.
      for (const TMemberSet& stage : kept.Stages)
        if (SlotOf(stage, member.Filename) == 1) first = &stage;
      if (!first) continue;
      // The member's own stage keeps its number and type; the mean works on a copy.
      auto copy = std::make_unique<TMemberSet>(*first);
      const int slot = static_cast<int>(k) + 1;
      copy->No = std::to_string(slot);
      // A stage without a type element raises here, as typing the element anew would.
      if (slot >= 2 && slot <= 4 && copy->Type.Error) std::rethrow_exception(copy->Type.Error);
      // Slots 2, 3 and 4 get the types TP, TA and SA in place of the member's own; slot 1 and
      // slots 5 to 9 keep the type that was read.
      if (slot == 2) copy->Type = {"TP", nullptr};
      else if (slot == 3) copy->Type = {"TA", nullptr};
      else if (slot == 4) copy->Type = {"SA", nullptr};
      // The raw pointer stays valid after the move below and when the vector grows, as only the
      // owning pointer moves and the copy stays where it is.
      stages[slot - 1] = copy.get();
      FMergedStages.push_back(std::move(copy));
      continue;
    }
    for (const TMemberSet& stage : kept.Stages) {
      const int slot = SlotOf(stage, member.Filename);
      // Slot 0, a number outside 1 to 9, must be skipped before the index is formed, or slot - 1
      // would be -1. StageOneOnly passes over the stages 2 to 9 too.
      if (slot == 0 || (StageOneOnly && slot != 1)) continue;
      // When two stages of a member share a number, the later one takes the slot.
      stages[slot - 1] = &stage;
    }
    // Without paired simulations the simulation steps find empty slots and add nothing to the
    // mean.
    if (StageOneOnly) continue;
    for (const TMemberSet& simulation : kept.Simulations)
      if (const int slot = SlotOf(simulation, member.Filename)) FSimulationSlots[Members[k]][slot - 1] = &simulation;
  }
}

namespace {

// One averaged quantity of a stage. Read answers nothing when the stage lacks it; Store writes
// the mean into the mean stage.
struct TQuantity {
  const char* Name;
  const char* Level;      // of the message for a slot where some stages lack it
  const char* Separator;  // between the missing count and the slot number in that message
  bool SexDependent;      // taken only from members whose sex has norm tables
  // Data a record may well go without (no hand-wrist film, teeth not counted, height not taken):
  // a stage without it gets a note, not an error.
  bool Optional;
  std::function<std::optional<double>(const IXMLStage&)> Read;
  std::function<void(const TXMLTSchemaDoc&, const IXMLStage&, double)> Store;
};

// A missing element and the date value -1 both count as no date.
std::optional<double> DateValue(const IXMLDate& date) {
  const double value = date ? date->Date() : -1;
  if (value == -1) return std::nullopt;
  return value;
}

void StoreDate(const TXMLTSchemaDoc& schema, const IXMLStage& stage, const char* name, double value) {
  Ensure(schema, stage, name)->As<TXMLDate>()->SetDate(value);
}

// Lets a missing element and an empty one be treated alike by the callers.
std::string NodeText(const IXMLNode& node) { return node ? node->Text() : ""; }

// An "Adult" age counts as the stage's chronological age, or 18 years without one.
std::optional<double> AgeDays(const IXMLStage& stage, IXMLAge (TXMLCDS::*getter)() const) {
  // The getter picks which age of the CDS element is read, so the dental and the skeletal age
  // share this code. A missing CDS, a missing age and an empty age all answer nothing.
  IXMLCDS cds = stage->CDS();
  IXMLAge age = cds ? ((*cds).*getter)() : nullptr;
  if (NodeText(age).empty()) return std::nullopt;
  if (!age->Adult()) return age->Age();
  IXMLAge chronological = cds->ChronologicalAge();
  // An "Adult" dental age beside a chronological age of 7300 days counts as 7300; without a
  // chronological age it counts as 6574.5.
  return NodeText(chronological).empty() ? kAdultDays : chronological->Age();
}

// Stores a mean age in days, creating CDS first when the stage has none. With mayBeAdult a mean of
// 6574.5 days or more becomes "Adult"; the chronological age passes false and stays a number
// however high.
void StoreAge(const TXMLTSchemaDoc& schema, const IXMLStage& stage, const char* name, double days,
              bool mayBeAdult) {
  IXMLAge age = Ensure(schema, Ensure(schema, stage, "CDS"), name)->As<TXMLAge>();
  if (mayBeAdult && days >= kAdultDays) age->SetAdult(true);
  else age->SetAge(days);
}

// Empty means no value, so it is not averaged as zero; other text goes to the number conversion,
// whose error the caller must expect.
std::optional<double> RealText(const IXMLNode& node) {
  const std::string text = NodeText(node);
  if (text.empty()) return std::nullopt;
  return StrToFloatDot(text);
}

// The file keeps one decimal: a mean of 152.36 is written as 152.4.
void StoreOneDecimal(const IXMLNode& node, double value) { node->SetText(FloatToStrDot(RoundToDecimals(1, value))); }

// The position in this list is a contract: ReadStageQuantities stores its readings in this order
// and CalculateMeanStages picks them by the same index. A new quantity needs nothing more than a
// row here, as both loop over the list.
const std::vector<TQuantity>& StageQuantities() {
  static const std::vector<TQuantity> quantities = {
      {"Date", "Error: ", "stage", false, false, [](const IXMLStage& s) { return DateValue(s->Date()); },
       [](const TXMLTSchemaDoc& schema, const IXMLStage& s, double v) { StoreDate(schema, s, "Date", v); }},
      {"DateOfRusStages", "Warning: ", "stage", false, true, [](const IXMLStage& s) { return DateValue(s->DateOfRusStages()); },
       [](const TXMLTSchemaDoc& schema, const IXMLStage& s, double v) { StoreDate(schema, s, "DateOfRusStages", v); }},
      {"RusStages", "Warning: ", " stage", false, true,
       [](const IXMLStage& s) -> std::optional<double> {
         const std::string text = NodeText(s->RusStagesNode());
         if (text.empty() || text == kBlankRusStages) return std::nullopt;
         // The value 0 merely marks the text as present, for the counts and messages. Such codes
         // have no average, so the Store below writes an empty text and ignores the number it is
         // given.
         return 0.0;
       },
       [](const TXMLTSchemaDoc& schema, const IXMLStage& s, double) { Ensure(schema, s, "RusStages")->SetText(""); }},
      {"DateOfTeeth", "Warning: ", " stage", false, true, [](const IXMLStage& s) { return DateValue(s->DateOfTeeth()); },
       [](const TXMLTSchemaDoc& schema, const IXMLStage& s, double v) { StoreDate(schema, s, "DateOfTeeth", v); }},
      {"NoOfTeeth", "Warning: ", " stage", false, true,
       [](const IXMLStage& s) -> std::optional<double> {
         const std::string text = NodeText(s->NoOfTeethNode());
         if (text.empty()) return std::nullopt;
         // Blanks around the number are accepted, "28 " being 28, but a text of blanks alone is
         // not empty and raises. The number is checked and counted, yet the mean stage gets an
         // empty text.
         const std::string digits = TrimBlanks(text);
         int value = 0;
         const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
         if (digits.empty() || error != std::errc() || end != digits.data() + digits.size())
           throw EConvertError("NoOfTeeth \"" + text + "\" is not an integer");
         return value;
       },
       [](const TXMLTSchemaDoc& schema, const IXMLStage& s, double) { Ensure(schema, s, "NoOfTeeth")->SetText(""); }},
      {"DateOfHeight", "Warning: ", " stage", false, true, [](const IXMLStage& s) { return DateValue(s->DateOfHeight()); },
       [](const TXMLTSchemaDoc& schema, const IXMLStage& s, double v) { StoreDate(schema, s, "DateOfHeight", v); }},
      {"Height", "Warning: ", " stage", false, true, [](const IXMLStage& s) { return RealText(s->HeightNode()); },
       [](const TXMLTSchemaDoc& schema, const IXMLStage& s, double v) { StoreOneDecimal(Ensure(schema, s, "Height"), v); }},
      {"ChronologicalAge", "Warning: ", " stage", false, false,
       [](const IXMLStage& s) -> std::optional<double> {
         IXMLCDS cds = s->CDS();
         IXMLAge age = cds ? cds->ChronologicalAge() : nullptr;
         if (NodeText(age).empty()) return std::nullopt;
         return age->Age();
       },
       [](const TXMLTSchemaDoc& schema, const IXMLStage& s, double v) { StoreAge(schema, s, "ChronologicalAge", v, false); }},
      {"DentalAge", "Warning: ", " stage", true, true, [](const IXMLStage& s) { return AgeDays(s, &TXMLCDS::DentalAge); },
       [](const TXMLTSchemaDoc& schema, const IXMLStage& s, double v) { StoreAge(schema, s, "DentalAge", v, true); }},
      {"SkeletalAge", "Warning: ", " stage", true, true, [](const IXMLStage& s) { return AgeDays(s, &TXMLCDS::SkeletalAge); },
       [](const TXMLTSchemaDoc& schema, const IXMLStage& s, double v) { StoreAge(schema, s, "SkeletalAge", v, true); }},
      {"MeanHeight", "Warning: ", " stage", true, true,
       [](const IXMLStage& s) { return RealText(s->CDS() ? s->CDS()->MeanHeightNode() : nullptr); },
       [](const TXMLTSchemaDoc& schema, const IXMLStage& s, double v) {
         // The inner Ensure supplies CDS, since the child can be inserted only below an existing
         // parent.
         StoreOneDecimal(Ensure(schema, Ensure(schema, s, "CDS"), "MeanHeight"), v);
       }},
      {"PredictedHeight", "Warning: ", " stage", true, true,
       [](const IXMLStage& s) { return RealText(s->CDS() ? s->CDS()->PredictedHeightNode() : nullptr); },
       [](const TXMLTSchemaDoc& schema, const IXMLStage& s, double v) {
         StoreOneDecimal(Ensure(schema, Ensure(schema, s, "CDS"), "PredictedHeight"), v);
       }},
  };
  return quantities;
}

}  // namespace

// Reads a stage once into one reading per quantity, in the order of the list. What a Read raises
// is stored in its reading, so one malformed value does not cost the others and the positions stay
// aligned.
std::vector<TMemberReading<std::optional<double>>> ReadStageQuantities(const IXMLStage& Stage) {
  std::vector<TMemberReading<std::optional<double>>> readings;
  for (const TQuantity& quantity : StageQuantities()) {
    // The reference is good for this round: the vector grows again only at the start of the next
    // one.
    TMemberReading<std::optional<double>>& reading = readings.emplace_back();
    try {
      reading.Value = quantity.Read(Stage);
    } catch (...) {
      reading.Error = std::current_exception();
    }
  }
  return readings;
}

// Builds one mean stage for each slot some member fills. The members' readings are summed first,
// with a message for each gap, and the means are stored afterwards together with the messages for
// the slot as a whole.
void TStatistics::CalculateMeanStages(const std::vector<std::size_t>& Members) {
  const TXMLTSchemaDoc& schema = *StoredPatientSchema;
  const std::size_t N = Members.size();
  const std::vector<TQuantity>& quantities = StageQuantities();
  for (int j = 1; j <= 9; ++j) {
    std::size_t n = 0;
    for (const std::size_t i : Members) n += FStageSlots[i][j - 1] != nullptr;
    // A slot nobody fills gets no mean stage, so the numbers may have gaps: members with stages 1
    // and 3 give a mean with 1 and 3.
    if (n == 0) continue;
    // Three of five members with a second stage give "Warning: Stage2 only include 3 of 5 Stage".
    if (n < N) Errors.push_back(kWarning + ("Stage" + Str(j)) + " only include " + Str(n) + " of " + Str(N) + " Stage");
    IXMLNode node = MeanPatient->Stages()->AddChild("Stage");
    schema.CreateChildTree(node);
    IXMLStage mean = node->As<TXMLStage>();
    mean->SetNo(std::to_string(j));

    std::vector<TSum> sums(quantities.size());
    // How many stages were asked for each quantity. It can be lower than n, because a
    // sex-dependent quantity does not ask members without norm tables, and those must not be
    // reported as missing.
    std::vector<std::size_t> taking(quantities.size());
    // Optional rather than empty strings, so that an empty type of the first member still counts
    // as the one the others are compared with.
    std::optional<std::string> type, regimen;
    for (const std::size_t i : Members) {
      const TMemberSet* stage = FStageSlots[i][j - 1];
      if (!stage) continue;
      const TMemberRecord& patient = *Patients[i]->Kept;
      const std::string identifier = patient.Identifier.Get();
      const std::string stageType = stage->Type.Get(), regimenName = stage->Regimen.Get();
      // The first member's type stands and the others are compared with it, not with their
      // neighbour: TP, TA, TP gives one message.
      if (!type) type = stageType;
      else if (stageType != *type) Errors.push_back("Error: different stagetypes " + *type + " and " + stageType);
      if (!regimen) regimen = regimenName;
      else if (regimenName != *regimen) Errors.push_back("Error: different regimens " + *regimen + " and " + regimenName);
      const bool sexNorms = patient.SexNorms;
      for (std::size_t q = 0; q < quantities.size(); ++q) {
        if (quantities[q].SexDependent && !sexNorms) continue;
        ++taking[q];
        // The stored reading may carry an error from the time the member was read; Reading puts
        // the file name in front of a conversion error.
        const std::optional<double> value = Reading(Patients[i]->Filename, [&] { return stage->Quantities[q].Get(); });
        if (value) sums[q].Add(*value);
        else
          Errors.push_back(std::string(quantities[q].Optional ? kNote : kError) + "(" + identifier + ") stage " +
                           stage->No + " has no " + quantities[q].Name);
      }
    }
    // Both have a value here, since n is above zero and so at least one stage went through the
    // loop.
    mean->SetStageType(*type);
    mean->SetRegimenName(*regimen);
    for (std::size_t q = 0; q < quantities.size(); ++q) {
      const TQuantity& quantity = quantities[q];
      const std::string missing = " stages have no " + std::string(quantity.Name) + " value";
      if (taking[q] == 0) continue;  // only members left out of a sex-dependent mean
      // Without this branch Mean would divide by zero. The mean stage keeps whatever its newly
      // created tree holds for the quantity.
      if (sums[q].Count == 0) {
        Errors.push_back(std::string(quantity.Optional ? kNote : kError) + "stage" + Str(j) + missing);
        continue;
      }
      // Compared with the stages asked, not with the group. If five were asked and three have a
      // height in slot 2, the text is "Warning: 2 stage2 stages have no Height value" and the mean
      // is that of the three.
      if (static_cast<std::size_t>(sums[q].Count) < taking[q])
        Errors.push_back(quantity.Level + Str(taking[q] - sums[q].Count) + quantity.Separator + Str(j) + missing);
      quantity.Store(schema, mean, sums[q].Mean());
    }
  }
}

// Averages the date and the enlargement of each analysis. The mean stages must exist already; the
// landmarks follow in CalculateMeanPoints.
void TStatistics::CalculateMeanStageAnalyses(const std::vector<std::size_t>& Members) {
  const TXMLTSchemaDoc& schema = *StoredPatientSchema;
  for (const char* analysis : kMeanAnalyses) {
    const std::string A = analysis;
    for (int j = 1; j <= 9; ++j) {
      // The number of stages in the slot that have this analysis. Gaps are counted against it, so
      // a stage without the analysis is not reported as lacking its date.
      std::size_t a = 0;
      for (const std::size_t i : Members)
        if (FStageSlots[i][j - 1] && FStageSlots[i][j - 1]->Analysis(A)) ++a;
      if (a == 0) continue;
      // Found by number because CalculateMeanStages made a stage for each filled slot, and a is
      // above zero only for such a slot.
      IXMLStage mean = MeanPatient->GetStageByNo(j);
      IXMLNode meanAnalysis = Ensure(schema, mean, analysis);
      TSum date, enlargement;
      for (const std::size_t i : Members) {
        const TMemberSet* stage = FStageSlots[i][j - 1];
        const TMemberSet::TAnalysis* data = stage ? stage->Analysis(A) : nullptr;
        if (!data) continue;
        const std::string prefix = "Error: (" + Patients[i]->Kept->Identifier.Get() + ") stage " + stage->No;
        if (const std::optional<double> value = data->Date.Get()) date.Add(*value);
        else Errors.push_back(prefix + " has no " + A + " Date");
        const std::string& text = data->Enlargement;
        // The text is converted only here, so a malformed enlargement raises during the averaging,
        // with the member's file named.
        if (!text.empty()) enlargement.Add(Reading(Patients[i]->Filename, [&] { return StrToFloatDot(text); }));
        else Errors.push_back(prefix + " has no " + A + " Enlargement");
      }
      const std::string missingDate = " stages have no " + A + " Date value";
      if (date.Count == 0) Errors.push_back("Error: stage" + Str(j) + missingDate);
      else if (static_cast<std::size_t>(date.Count) < a)
        Errors.push_back("Error: " + Str(a - date.Count) + " stage" + Str(j) + missingDate);
      if (date.Count > 0) Ensure(schema, meanAnalysis, "Date")->As<TXMLDate>()->SetDate(date.Mean());
      const std::string missingEnlargement = " stages have no " + A + " Enlargement value";
      // A level apart: with no enlargement at all it is an error, with some missing a warning, as
      // the mean then rests on the rest.
      if (enlargement.Count == 0) Errors.push_back("Error: stage" + Str(j) + missingEnlargement);
      else if (static_cast<std::size_t>(enlargement.Count) < a)
        Errors.push_back("Warning: " + Str(a - enlargement.Count) + " stage" + Str(j) + missingEnlargement);
      // The picture element is created only when there is a mean to put in it.
      if (enlargement.Count > 0)
        Ensure(schema, meanAnalysis, PictureOf(A))->As<TXMLPicture>()->SetEnlargement(enlargement.Mean());
    }
  }
}

// Averages landmarks for the stages in one call and for the simulations in another. The mean data
// sets of the chosen kind must exist before the call, as they are looked up by number.
void TStatistics::CalculateMeanPoints(bool Simulations, const std::vector<std::size_t>& Members) {
  const TXMLTSchemaDoc& schema = *StoredPatientSchema;
  const std::string kind = Simulations ? "simulation" : "stage";
  const auto memberSet = [&](std::size_t i, int j) -> const TMemberSet* {
    if (Simulations) return FSimulationSlots[i][j - 1];
    return FStageSlots[i][j - 1];
  };
  for (const char* analysis : kMeanAnalyses) {
    const std::string A = analysis;
    for (int j = 1; j <= 9; ++j) {
      // What each member that has the analysis kept of it (null: no landmark to give).
      std::vector<const TMemberAnalysis*> sets;
      // A null entry is kept on purpose: a member that has the analysis but no landmarks still
      // raises sets.size(), and so shows up as missing in the message for each point.
      for (const std::size_t i : Members)
        if (const TMemberSet* set = memberSet(i, j))
          if (const TMemberSet::TAnalysis* data = set->Analysis(A)) sets.push_back(data->Kept.get());
      if (sets.empty()) continue;
      IXMLDataSet mean = Simulations ? IXMLDataSet(MeanPatient->GetSimulationByNo(j)) : IXMLDataSet(MeanPatient->GetStageByNo(j));
      IXMLPointData meanAnalysis = Ensure(schema, mean, analysis)->As<TXMLPointData>();
      // Averages Ids over the member analyses into Target, under the Id without Strip.
      const auto average = [&](const std::vector<std::string>& ids, const char* setName, std::size_t strip) {
        IXMLPoints target = Ensure(schema, meanAnalysis, setName)->As<TXMLPoints>();
        // Member by member; every Id still adds its members in list order.
        std::vector<TSum> x(ids.size()), y(ids.size());
        // Built once for the whole list of Ids and then asked per member, which gives for each Id
        // the place of its landmark in that member, or kNone.
        TMemberLookup lookup(ids);
        for (const TMemberAnalysis* data : sets) {
          if (!data) continue;
          const std::vector<std::size_t>& at = lookup.Positions(data->Ids, data->Indexes);
          for (std::size_t k = 0; k < ids.size(); ++k)
            if (at[k] != TMemberLookup::kNone) {
              const TMemberAnalysis::TLandmark& point = data->Landmarks[at[k]];
              x[k].Add(point.X);
              y[k].Add(point.Y);
            }
        }
        for (std::size_t k = 0; k < ids.size(); ++k) {
          // A point that no member has is neither added nor reported; this also keeps Mean from
          // dividing by zero.
          if (x[k].Count == 0) continue;
          // With four members and re1 missing in one, slot 2 reports "Warning: 1 stage2 stages
          // have no Lateral point re1", and the point is the mean of the other three.
          if (static_cast<std::size_t>(x[k].Count) < sets.size())
            Errors.push_back(kWarning + Str(sets.size() - x[k].Count) + " " + kind + Str(j) + " " + kind + "s have no " +
                             A + " point " + ids[k]);
          // Members are searched under the full Id, while the mean stores it without its first
          // strip characters. An Id must not be shorter than strip, or substr raises.
          target->AddPoint(std::string_view(ids[k]).substr(strip))->SetXY(x[k].Mean(), y[k].Mean());
        }
      };
      std::vector<std::string> ids, sequence;
      // Simulations take the points of the "Complete" sequence whatever the regimen of the stages,
      // and keep them as calculated points. Without regimens the list is empty and no point is
      // added.
      if (Simulations) {
        if (StoredRegimens) StoredRegimens->GetPointSequenceIds("Complete", A, ids);
        average(ids, "CalculatedPoints", 0);
        continue;
      }
      // This is the regimen CalculateMeanStages wrote, that of the slot's first member; where
      // regimens differ, its sequence decides which points are averaged.
      const std::string regimen = mean->As<TXMLStage>()->RegimenName();
      // These three are averaged for every analysis, even when the regimen has no sequence for it.
      ids = {"re1", "re2", "re3"};
      if (StoredRegimens && StoredRegimens->GetPointSequenceIds(regimen, A, sequence))
        ids.insert(ids.end(), sequence.begin(), sequence.end());
      average(ids, "Points", 0);
      if (A != "Lateral") continue;
      std::vector<std::string> photo;
      if (StoredRegimens) StoredRegimens->GetPointSequenceIds(regimen, "photo.Lateral", photo);
      // The prefix is added where the sequence leaves it out, because the members' Ids are looked
      // up with it. The 6 below is the length of "photo.", which takes it off again for
      // PhotoPoints.
      for (std::string& id : photo)
        if (!StartsWith("photo.", id)) id = "photo." + id;
      average(photo, "PhotoPoints", 6);
    }
  }
}

namespace {

// One parameter of a simulation: a child of the simulation (Frame empty) or of one of its
// frames. Texts keep the first member's value; numbers are averaged.
struct TSimulationParameter {
  const char* Frame;
  const char* Element;
  // Decides how a row is combined: Text keeps the first filled value, Number is averaged to one
  // decimal, Months to a whole number.
  enum EKind { Text, Number, Months } Kind;
  const char* Message;  // for texts that differ within a slot
};

// Member simulations keep their texts by position in this table, so ReadSimulationParameters and
// CalculateMeanSimulations must both go by it. A Text row needs a Message, since a null one would
// be added to a string when the values differ.
const TSimulationParameter kSimulationParameters[] = {
    {"", "Type", TSimulationParameter::Text, "Different simulation types for simulation"},
    {"", "Reference1", TSimulationParameter::Text, "Different simulation Reference1s for simulation"},
    {"", "Reference2", TSimulationParameter::Text, "Different simulation Reference2s for simulation"},
    {"", "TreatmentScenario", TSimulationParameter::Text, "Different simulation TreatmentScenarios for simulation"},
    {"GeneralData", "Period", TSimulationParameter::Months, nullptr},
    {"GeneralData", "GrowthType", TSimulationParameter::Text, "Different simulation GrowthTypes for simulation"},
    {"GeneralData", "LoSpaceRight", TSimulationParameter::Number, nullptr},
    {"GeneralData", "LoSpaceLeft", TSimulationParameter::Number, nullptr},
    {"GeneralData", "CompensPrinciple", TSimulationParameter::Text, "Different simulation CompensPrincips for simulation"},
    {"Orthopaedics", "MaxSagInhib", TSimulationParameter::Number, nullptr},
    {"Orthopaedics", "MaxSagStim", TSimulationParameter::Number, nullptr},
    {"Orthopaedics", "InducMaxRot", TSimulationParameter::Number, nullptr},
    {"Orthopaedics", "MaxRotCent", TSimulationParameter::Text, "Different simulation MaxRotCents for simulation"},
    {"Orthopaedics", "MaxVertInhib", TSimulationParameter::Number, nullptr},
    {"Orthopaedics", "MaxTransStim", TSimulationParameter::Number, nullptr},
    {"Orthopaedics", "MandSagStim", TSimulationParameter::Number, nullptr},
    {"Surgery", "MaxSpaceToClose", TSimulationParameter::Number, nullptr},
    {"Surgery", "Autorot", TSimulationParameter::Number, nullptr},
    {"Surgery", "MaxSagLeFort", TSimulationParameter::Number, nullptr},
    {"Surgery", "MaxRotMolCen", TSimulationParameter::Number, nullptr},
    {"Surgery", "MaxRotIncCen", TSimulationParameter::Number, nullptr},
    {"Surgery", "MandSagSplit", TSimulationParameter::Number, nullptr},
    {"Surgery", "DisMandRotMolCen", TSimulationParameter::Number, nullptr},
    {"Surgery", "DisMandRotIncCen", TSimulationParameter::Number, nullptr},
    {"Surgery", "DisMaxVertAdjust", TSimulationParameter::Number, nullptr},
    {"Surgery", "DisMaxRot", TSimulationParameter::Number, nullptr},
    {"Surgery", "MandMaxSagAdjust", TSimulationParameter::Number, nullptr},
    {"Surgery", "MandMaxVertAdjust", TSimulationParameter::Number, nullptr},
    {"Surgery", "MandMaxRot", TSimulationParameter::Number, nullptr},
    {"Surgery", "ChinSagAdjust", TSimulationParameter::Number, nullptr},
    {"Surgery", "ChinVertAdjust", TSimulationParameter::Number, nullptr},
    {"Surgery", "ChinRot", TSimulationParameter::Number, nullptr},
    {"ArchChange", "ArchesSagAdjust", TSimulationParameter::Number, nullptr},
    {"ArchChange", "ArchesExpansion", TSimulationParameter::Number, nullptr},
    {"ArchChange", "Extractions", TSimulationParameter::Text, "Different simulation Extractions for simulation"},
    {"ArchChange", "InducMandRot", TSimulationParameter::Number, nullptr},
    {"ToothAdjustment", "OlfAdjust", TSimulationParameter::Number, nullptr},
    {"ToothAdjustment", "OlfAdjustCent", TSimulationParameter::Text, "Different simulation OlfAdjustCents for simulation"},
    {"ToothAdjustment", "LoIncAdjust", TSimulationParameter::Number, nullptr},
    {"ToothAdjustment", "UpIncAdjust", TSimulationParameter::Number, nullptr},
    {"ToothAdjustment", "LoMolAdjust", TSimulationParameter::Number, nullptr},
    {"ToothAdjustment", "UpMolAdjust", TSimulationParameter::Number, nullptr},
};

// Null when the simulation lacks the frame, which the caller must check.
IXMLNode ParameterParent(const IXMLSimulation& simulation, const TSimulationParameter& parameter) {
  if (!*parameter.Frame) return simulation;
  return simulation->FindChild(parameter.Frame);
}

}  // namespace

// Gives one text per table row. A missing frame adds an empty text instead of being skipped, or
// the later values would move to the wrong parameters.
std::vector<std::string> ReadSimulationParameters(const IXMLSimulation& Simulation) {
  std::vector<std::string> texts;
  for (const TSimulationParameter& parameter : kSimulationParameters) {
    IXMLNode parent = ParameterParent(Simulation, parameter);
    texts.push_back(parent ? parent->ChildText(parameter.Element) : "");
  }
  return texts;
}

// Builds one mean simulation for each filled slot: the texts are gathered and the numbers summed
// over the members, then both are written row by row.
void TStatistics::CalculateMeanSimulations(const std::vector<std::size_t>& Members) {
  const TXMLTSchemaDoc& schema = *StoredPatientSchema;
  const std::size_t N = Members.size();
  constexpr std::size_t count = std::size(kSimulationParameters);
  for (int j = 1; j <= 9; ++j) {
    std::size_t s = 0;
    for (const std::size_t i : Members) s += FSimulationSlots[i][j - 1] != nullptr;
    if (s == 0) continue;
    if (s < N)
      Errors.push_back(kWarning + ("Simulation" + Str(j)) + " only include " + Str(s) + " of " + Str(N) + " Simulation");
    IXMLNode node = MeanPatient->Simulations()->AddChild("Simulation");
    schema.CreateChildTree(node);
    IXMLSimulation mean = node->As<TXMLSimulation>();
    mean->SetNo(std::to_string(j));

    // Plain sums without counts: each simulation in the slot adds to each number, so s is the
    // divisor for all of them.
    std::vector<double> sums(count, 0);
    std::vector<std::string> firsts(count), lists(count);
    for (const std::size_t i : Members) {
      const TMemberSet* simulation = FSimulationSlots[i][j - 1];
      if (!simulation) continue;
      for (std::size_t p = 0; p < count; ++p) {
        const TSimulationParameter& parameter = kSimulationParameters[p];
        const std::string& value = simulation->Parameters[p];
        if (parameter.Kind != TSimulationParameter::Text) {
          sums[p] += Reading(Patients[i]->Filename, [&] {
            // The inner catch names the simulation, the parameter and its text; Reading then puts
            // the file in front, so the message leads to the exact element.
            try {
              return StrToFloatDot(value);
            } catch (const EConvertError&) {
              throw EConvertError(simulation->Identifier() + ": " + parameter.Element + " \"" + value +
                                  "\" is not a number");
            }
          });
        } else if (firsts[p].empty()) {
          // Empty texts before the first filled one are passed over: "", "A" gives "A" and no
          // message.
          firsts[p] = lists[p] = value;
        } else if (value.empty() || lists[p].find(value) == std::string::npos) {
          // An empty value after a filled one also lengthens the list, by a blank, so that the
          // difference is reported: "A", "", "B" gives "A", and the message ends in "A  B".
          lists[p] += " " + value;
        }
      }
    }
    for (std::size_t p = 0; p < count; ++p) {
      const TSimulationParameter& parameter = kSimulationParameters[p];
      IXMLNode parent = *parameter.Frame ? Ensure(schema, mean, parameter.Frame) : IXMLNode(mean);
      IXMLNode element = Ensure(schema, parent, parameter.Element);
      // Not a division by zero, as slots with s equal to zero were left above. For Text rows the
      // result is 0 and unused.
      const double average = sums[p] / static_cast<double>(s);
      switch (parameter.Kind) {
        case TSimulationParameter::Text:
          // The type goes through the simulation's own setter, the other texts straight into their
          // elements.
          if (std::string_view(parameter.Element) == "Type") mean->SetSimulationType(firsts[p]);
          else element->SetText(firsts[p]);
          if (firsts[p] != lists[p]) Errors.push_back(parameter.Message + Str(j) + ": " + lists[p]);
          break;
        case TSimulationParameter::Number:
          element->SetText(FloatToStrDot(RoundToDecimals(1, average)));
          break;
        case TSimulationParameter::Months:
          // Whole months, with halves going to the even neighbour: 4.5 becomes 4 and 5.5 becomes
          // 6.
          element->SetText(FloatToStrDot(RoundHalfEven(average)));
          break;
      }
    }
  }
}

// Lets each analysis of the mean derive its constructed points from the averaged landmarks. It
// comes last, because points constructed earlier would not rest on the finished means.
void TStatistics::RebuildMeanConstructions() {
  const auto rebuild = [&](const IXMLDataSet& set, const std::string& stageType) {
    // An analysis the data set lacks is passed over.
    for (const char* analysis : kRebuiltAnalyses)
      if (IXMLPointData data = set->GetAnalysis(analysis)) data->Update(StoredPredefinedStructures, stageType);
  };
  IXMLStages stages = MeanPatient->Stages();
  for (IXMLStage stage = stages->GetFirst(); stage; stage = stages->GetNext(stage)) rebuild(stage, stage->StageType());
  IXMLSimulations simulations = MeanPatient->Simulations();
  // The type for a simulation is that of the mean stage its Reference1 names: "1" takes the type
  // of mean stage 1. The references were written by CalculateMeanSimulations.
  for (IXMLSimulation simulation = simulations->GetFirst(); simulation; simulation = simulations->GetNext(simulation)) {
    const std::string reference = TrimBlanks(simulation->Reference1());
    int number = 0;
    const auto [end, error] = std::from_chars(reference.data(), reference.data() + reference.size(), number);
    // A reference that is empty or not wholly a number names no stage, so the simulation is not
    // rebuilt; the same holds when the mean has no stage of that number.
    if (reference.empty() || error != std::errc() || end != reference.data() + reference.size()) continue;
    if (IXMLStage stage = MeanPatient->GetStageByNo(number)) rebuild(simulation, stage->StageType());
  }
  // A simulation's points are no landmarks: they would keep the unrounded means for their reads
  // while the file holds them to the hundredth, and a mean opened again from its file is not
  // simulated anew. Read from their texts, they measure here as they will from the file.
  for (IXMLSimulation simulation = simulations->GetFirst(); simulation; simulation = simulations->GetNext(simulation))
    for (const char* analysis : kRebuiltAnalyses)
      if (IXMLPointData data = simulation->GetAnalysis(analysis))
        if (IXMLPoints points = data->CalculatedPoints()) points->Update();
}
