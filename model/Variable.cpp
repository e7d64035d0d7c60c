/*
 * Stores the measured variables of an analysis as child elements with texts and finds them by Id
 * through a hash index. The hash maps an Id to a slot in a deque, and the slot holds a weak
 * pointer to the element, so the methods that change one container change the other with it.
 * GetVariable checks an entry before using it and rebuilds the index once when the entry is stale.
 * Reals go in through RealText and come out through StrToFloatDot, so a non-finite result is
 * stored as an empty text.
 */
#include "model/Variable.h"

#include <cmath>

#include "model/MathLib.h"
#include "model/RecomputeShortcuts.h"

namespace {

constexpr std::string_view kValue = "Value";
constexpr std::string_view kMean = "Mean";
constexpr std::string_view kDeviation = "Deviation";
constexpr std::string_view kInterpretation = "Interpretation";

// The first variable from Node on, skipping elements of other classes.
IXMLVariable VariableFrom(IXMLNode node) {
  for (; node; node = node->NextSibling())
    if (auto variable = node->TryAs<TXMLVariable>()) return variable;
  return nullptr;
}

}  // namespace

// ---------------------------------------------------------------- TXMLVariable

std::string TXMLVariable::VarValue() const { return ChildText(kValue); }
std::string TXMLVariable::Mean() const { return ChildText(kMean); }
std::string TXMLVariable::Deviation() const { return ChildText(kDeviation); }
double TXMLVariable::RealValue() const { return StrToFloatDot(VarValue()); }
double TXMLVariable::RealMean() const { return StrToFloatDot(Mean()); }
double TXMLVariable::RealDeviation() const { return StrToFloatDot(Deviation()); }
std::string TXMLVariable::Interpretation() const { return ChildText(kInterpretation); }

// Every recomputation measures every variable again, mostly to the texts it already has.
void TXMLVariable::SetVarValue(std::string_view Value) { SetChildTextWhenChanged(*this, kValue, Value); }
void TXMLVariable::SetMean(std::string_view Value) { SetChildTextWhenChanged(*this, kMean, Value); }
void TXMLVariable::SetDeviation(std::string_view Value) { SetChildTextWhenChanged(*this, kDeviation, Value); }
void TXMLVariable::SetInterpretation(std::string_view Value) {
  SetChildTextWhenChanged(*this, kInterpretation, Value);
}
// A measurement that could not be computed has no value; "INF" or "NAN" would not read back.
std::string TXMLVariable::RealText(double Value) { return std::isfinite(Value) ? FloatToStrDot(Value) : std::string(); }

void TXMLVariable::SetRealValue(double Value) { SetVarValue(RealText(Value)); }
void TXMLVariable::SetRealMean(double Value) { SetMean(RealText(Value)); }
void TXMLVariable::SetRealDeviation(double Value) { SetDeviation(RealText(Value)); }
void TXMLVariable::SetVisible(bool Value) {
  const char* text = Value ? "True" : "False";
  // A missing attribute is written even for True, although Visible() reads both states alike.
  if (RecomputeShortcuts().KeepUnchangedTexts && HasAttribute("Visible") && Attribute("Visible") == text) return;
  SetAttribute("Visible", text);
}

bool TXMLVariable::Visible() const { return Attribute("Visible") != "False"; }
std::string TXMLVariable::Id() const { return Attribute("Id"); }

// ---------------------------------------------------------------- TXMLVariables

void TXMLVariables::AfterConstruction() {
  RegisterChildNode<TXMLVariable>("Variable");
  Rehash();
}

void TXMLVariables::Rehash() {
  // Hash and slots are built aside, so an exception during the walk leaves the old index whole.
  auto index = std::make_unique<THash>();
  std::deque<std::weak_ptr<TXMLNode>> slots;
  for (IXMLNode child = FirstChild(); child; child = child->NextSibling()) {
    // The hash keeps the address of the slot. A deque's push_back leaves existing elements in
    // place; a vector would move them and break the earlier entries.
    slots.push_back(child);
    index->SetObject(child->Attribute("Id"), &slots.back());
  }
  HashedVariables = std::move(index);
  FSlots = std::move(slots);  // a moved deque keeps its elements where they are
}

IXMLVariable TXMLVariables::IndexedVariable(std::string_view Id) const {
  auto* slot = static_cast<std::weak_ptr<TXMLNode>*>(HashedVariables->GetObject(Id));
  IXMLNode child = slot ? slot->lock() : nullptr;
  // An entry is stale when its element is gone, has left this node or has been given another Id.
  if (!child || !IsBound() || child->ParentNode().get() != this || child->Attribute("Id") != Id) return nullptr;
  return child->TryAs<TXMLVariable>();
}

IXMLVariable TXMLVariables::GetVariable(std::string_view Id) {
  // An Id the index does not know gives null at once, without a rebuild.
  if (!HashedVariables->KeyExists(Id)) return nullptr;
  if (IXMLVariable variable = IndexedVariable(Id)) return variable;
  // Elements were added or removed behind the index's back.
  Rehash();
  return HashedVariables->KeyExists(Id) ? IndexedVariable(Id) : nullptr;
}

IXMLVariable TXMLVariables::AddVariable(std::string_view Id) {
  if (!IsBound()) return nullptr;
  auto variable = AddChild("Variable")->As<TXMLVariable>();
  variable->SetAttribute("Id", Id);
  // Empty children, appended without node objects of their own.
  for (std::string_view name : {kValue, kMean, kDeviation, kInterpretation}) variable->AddTextChild(name);
  // With a second "a" the first keeps its slot but loses the hash entry. DeleteVariable("a") then
  // removes the second, and its Rehash makes the first one findable again.
  FSlots.push_back(variable);
  HashedVariables->SetObject(Id, &FSlots.back());
  return variable;
}

void TXMLVariables::ClearVariable(std::string_view Id) {
  if (IXMLVariable variable = GetVariable(Id)) {
    variable->SetVarValue("");
    variable->SetMean("");
    variable->SetDeviation("");
  }
}

void TXMLVariables::DeleteVariable(std::string_view Id) {
  IXMLVariable variable = GetVariable(Id);
  if (!variable) return;
  RemoveChild(variable);
  // A full rebuild, since dropping just the entry would hide an earlier variable of the same Id.
  Rehash();
}

void TXMLVariables::DeleteAllVariables() {
  RemoveAllChildren();
  // The hash goes first, because its entries point into FSlots.
  HashedVariables = std::make_unique<THash>();
  FSlots.clear();
}

IXMLVariable TXMLVariables::GetFirst() const { return VariableFrom(FirstChild()); }

IXMLVariable TXMLVariables::GetNext(const IXMLNode& Current) const {
  return Current ? VariableFrom(Current->NextSibling()) : nullptr;
}
