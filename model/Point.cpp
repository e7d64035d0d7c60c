#include "model/Point.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

#include "model/MathLib.h"
#include "model/PointData.h"
#include "model/RecomputeShortcuts.h"

namespace {

// Coordinates are 32-bit integers in the documents; anything else reads as invalid.
bool ParseCoordinate(std::string_view text, double& result) {
  std::int32_t v = 0;
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, v);
  if (ec != std::errc() || p != end || text.empty()) return false;
  result = v;
  return true;
}

// A coordinate rounded halves to even has a text: finite and within the 32-bit range.
bool Storable(double rounded) {
  return std::isfinite(rounded) && rounded >= std::numeric_limits<std::int32_t>::min() &&
         rounded <= std::numeric_limits<std::int32_t>::max();
}

// V rounded halves to even as coordinate text; false (and no text) when V is not finite or
// rounds outside the 32-bit range, so no text is ever made from an infinity or NaN.
// The text of a storable rounded coordinate, made in Buffer.
std::string_view RoundedText(double rounded, char (&buffer)[16]) {
  auto [p, ec] = std::to_chars(buffer, buffer + sizeof buffer, static_cast<std::int32_t>(rounded));
  return ec == std::errc() ? std::string_view(buffer, static_cast<std::size_t>(p - buffer)) : std::string_view();
}

bool CoordinateText(double v, std::string& text) {
  const double r = RoundHalfEven(v);
  if (!Storable(r)) return false;
  char buffer[16];
  text = RoundedText(r, buffer);
  return true;
}

std::shared_ptr<TXMLNode> MakeLandmark() { return std::make_shared<TXMLPoint>(true); }

bool SplitId(std::string_view id, std::string_view& prefix, std::string_view& rest) {
  const auto dot = id.find('.');
  if (dot == std::string_view::npos) return false;
  prefix = id.substr(0, dot);
  rest = id.substr(dot + 1);
  return true;
}

}  // namespace

// ---------------------------------------------------------------- TXMLPoint

double TXMLPoint::ReadCoordinate(const char* name, double& value, bool& valid) {
  if (!IsBound()) return 0;
  if (valid) return value;
  if (!HasChild(name)) return 0;
  double v;
  if (!ParseCoordinate(ChildText(name), v)) return 0;
  value = v;
  valid = true;
  return v;
}

void TXMLPoint::StoreCoordinate(const char* name, double v, double& value, bool& valid, bool& written) {
  if (!IsBound()) return;
  const double rounded = RoundHalfEven(v);
  const bool storable = Storable(rounded);
  if (FLandmark && storable) v = rounded + 0.0;  // + 0.0: no -0, as the text reads back
  // Most constructed points land where they were: their texts stay as they are, and when this
  // node wrote the text itself it is not even read.
  if (storable && valid && written && RecomputeShortcuts().KeepUnchangedTexts &&
      RoundHalfEven(v) == RoundHalfEven(value)) {
    // What the constructions read next changes even where the text does not.
    if (std::bit_cast<std::uint64_t>(v) != std::bit_cast<std::uint64_t>(value)) ValueChanged();
    value = v;
    return;
  }
  // The text only where it may change.
  char buffer[16];
  const std::string_view text = storable ? RoundedText(rounded, buffer) : std::string_view();
  const double oldValue = value;
  const bool oldValid = valid;
  valid = written = storable;
  value = valid ? v : 0;
  if (oldValid != valid || std::bit_cast<std::uint64_t>(oldValue) != std::bit_cast<std::uint64_t>(value))
    ValueChanged();
  SetChildTextWhenChanged(*this, name, text);
}

void TXMLPoint::TakeStored(double X, double Y, const double* Z) {
  const auto take = [&](double v, double& value, bool& valid, bool& written) {
    value = FLandmark ? RoundHalfEven(v) + 0.0 : v;
    valid = written = true;
  };
  take(X, FX, BX, WX);
  take(Y, FY, BY, WY);
  if (Z) take(*Z, FZ, BZ, WZ);
}

void TXMLPoint::ScaleCoordinate(const char* name, double scale, double& value, bool& valid) {
  if (!HasChild(name)) return;
  const std::string old = ChildText(name);
  if (old.empty()) return;
  const double v = RoundHalfEven(StrToFloatDot(old) * scale) + 0.0;  // + 0.0: no "-0"
  std::string text;
  if (CoordinateText(v, text)) {
    value = v;
  } else {
    value = 0;
    valid = false;
  }
  SetChildText(name, text);
}

double TXMLPoint::GetX() { return ReadCoordinate("X", FX, BX); }
double TXMLPoint::GetY() { return ReadCoordinate("Y", FY, BY); }
double TXMLPoint::GetZ() { return ReadCoordinate("Z", FZ, BZ); }

std::string TXMLPoint::GetId() const { return Attribute("Id"); }

void TXMLPoint::SetX(double V) { StoreCoordinate("X", V, FX, BX, WX); }
void TXMLPoint::SetY(double V) { StoreCoordinate("Y", V, FY, BY, WY); }
void TXMLPoint::SetZ(double V) { StoreCoordinate("Z", V, FZ, BZ, WZ); }

void TXMLPoint::SetXY(double X, double Y) {
  SetX(X);
  SetY(Y);
}

bool TXMLPoint::IsValid2D() {
  GetX();
  GetY();
  return BX && BY;
}

bool TXMLPoint::IsValid3D() {
  GetX();
  GetY();
  GetZ();
  return BX && BY && BZ;
}

void TXMLPoint::Assign(const IXMLPoint& P) {
  if (!P) return;
  SetX(P->GetX());
  SetY(P->GetY());
  if (P->HasChild("Z")) SetZ(P->GetZ());
}

void TXMLPoint::Clear() {
  if (BX || BY || BZ) ValueChanged();
  BX = BY = BZ = false;
  WX = WY = WZ = false;
  for (const char* name : {"X", "Y", "Z"})
    if (HasChild(name)) SetChildTextWhenChanged(*this, name, "");
}

void TXMLPoint::Update() {
  if (BX || BY || BZ) ValueChanged();
  BX = BY = BZ = WX = WY = WZ = false;
}

void TXMLPoint::ScalePoint(double Scale) {
  if (!IsBound()) return;
  WX = WY = WZ = false;
  ScaleCoordinate("X", Scale, FX, BX);
  ScaleCoordinate("Y", Scale, FY, BY);
  ScaleCoordinate("Z", Scale, FZ, BZ);
}

void TXMLPoint::ScalePointXY(double ScaleX, double ScaleY) {
  if (!IsBound()) return;
  WX = WY = false;
  ScaleCoordinate("X", ScaleX, FX, BX);
  ScaleCoordinate("Y", ScaleY, FY, BY);
}

// ---------------------------------------------------------------- TXMLPoints

void TXMLPoints::AfterConstruction() {
  const std::string name = NodeName();
  const IXMLNode parent = ParentNode();
  if (const auto* outer = dynamic_cast<const TXMLPoints*>(parent.get()))
    FHoldsLandmarks = outer->HoldsLandmarks() && name == "Points";
  else
    FHoldsLandmarks = (name == "Points" || name == "PhotoPoints") && dynamic_cast<const TXMLPointData*>(parent.get());
  RegisterChildNode("Point", FHoldsLandmarks ? &MakeLandmark : &MakeXMLNode<TXMLPoint>);
  RegisterChildNode<TXMLPoints>("Points");
  Rehash();
}

void TXMLPoints::Clean() {
  FWholeAt = 0;
  HashedPoints.reset();
  HashedSets.reset();
  FPointSlots.clear();
  FSetSlots.clear();
  IndexChanged();
}

void TXMLPoints::IndexChanged() {
  ++FIndexVersion;
  for (auto* set = dynamic_cast<TXMLPoints*>(ParentObject()); set; set = dynamic_cast<TXMLPoints*>(set->ParentObject()))
    ++set->FIndexVersion;
}

void TXMLPoints::Rehash() {
  // The slots are rebuilt with the tables, so no table entry outlives its slot; stale Ids of
  // elements removed behind the set's back disappear here too.
  auto points = std::make_unique<THash>();
  auto sets = std::make_unique<THash>();
  std::deque<std::weak_ptr<TXMLPoint>> pointSlots;
  std::deque<std::weak_ptr<TXMLPoints>> setSlots;
  std::size_t children = 0;
  for (IXMLNode child = FirstChild(); child; child = child->NextSibling(), ++children) {
    if (auto point = child->TryAs<TXMLPoint>(); point && child->NameIs("Point")) {
      pointSlots.push_back(point);
      points->SetObject(point->AttributeView("Id"), &pointSlots.back());
    } else if (auto set = child->TryAs<TXMLPoints>(); set && child->NameIs("Points")) {
      set->Rehash();
      setSlots.push_back(set);
      sets->SetObject(set->AttributeView("Id"), &setSlots.back());
    }
  }
  HashedPoints = std::move(points);
  HashedSets = std::move(sets);
  FPointSlots = std::move(pointSlots);  // a moved deque keeps its elements where they are
  FSetSlots = std::move(setSlots);
  FWholeAt = children == FPointSlots.size() + FSetSlots.size() ? ChildListVersion() : 0;
  IndexChanged();
}

void TXMLPoints::RehashWhenStale() {
  if (!RecomputeShortcuts().RehashOnlyWhenStale ||
      ((!IsBound() || ChildListVersion() != FWholeAt) &&
       static_cast<std::size_t>(ChildCount()) != FPointSlots.size() + FSetSlots.size())) {
    Rehash();
    return;
  }
  for (const std::weak_ptr<TXMLPoints>& slot : FSetSlots)
    if (IXMLPoints set = slot.lock()) set->RehashWhenStale();
}

// The index maps Ids to nodes, not positions, so an element added anywhere (also the photo set
// in front of the points) only adds its own entry; a full Rehash per addition would make building
// a set quadratic.
void TXMLPoints::IndexPoint(const IXMLPoint& point) {
  if (!HashedPoints) HashedPoints = std::make_unique<THash>();
  FPointSlots.push_back(point);
  HashedPoints->SetObject(point->AttributeView("Id"), &FPointSlots.back());
  IndexChanged();
}

void TXMLPoints::IndexSet(const IXMLPoints& set) {
  if (!HashedSets) HashedSets = std::make_unique<THash>();
  FSetSlots.push_back(set);
  HashedSets->SetObject(set->AttributeView("Id"), &FSetSlots.back());
  IndexChanged();
}

IXMLPoint TXMLPoints::FindDirectPoint(std::string_view Id) const {
  if (!HashedPoints || !IsBound()) return nullptr;
  auto* slot = static_cast<std::weak_ptr<TXMLPoint>*>(HashedPoints->GetObject(Id));
  return slot ? slot->lock() : nullptr;
}

IXMLPoints TXMLPoints::FindPointSet(std::string_view Prefix) const {
  if (!HashedSets || !IsBound()) return nullptr;
  auto* slot = static_cast<std::weak_ptr<TXMLPoints>*>(HashedSets->GetObject(Prefix));
  return slot ? slot->lock() : nullptr;
}

IXMLPoint TXMLPoints::GetPoint(std::string_view Id) {
  if (IXMLPoint point = FindDirectPoint(Id)) return point;
  std::string_view prefix, rest;
  if (!SplitId(Id, prefix, rest)) return nullptr;
  IXMLPoints set = FindPointSet(prefix);
  return set ? set->GetPoint(rest) : nullptr;
}

TXMLPoint* TXMLPoints::FindPointPtr(std::string_view Id, std::uint32_t Hash) const {
  // The document's node cache, or whoever else keeps a point that left it, holds what a slot
  // still answers, so the pointer outlives the slot's lock.
  const std::weak_ptr<TXMLPoint>* slot = FindPointSlot(Id, Hash);
  return slot ? slot->lock().get() : nullptr;
}

const std::weak_ptr<TXMLPoint>* TXMLPoints::FindPointSlot(std::string_view Id, std::uint32_t Hash) const {
  if (!IsBound()) return nullptr;
  if (HashedPoints)
    if (auto* slot = static_cast<std::weak_ptr<TXMLPoint>*>(HashedPoints->GetObject(Id, Hash)); slot && !slot->expired())
      return slot;
  std::string_view prefix, rest;
  if (!HashedSets || HashedSets->Count() == 0 || !SplitId(Id, prefix, rest)) return nullptr;
  IXMLPoints set = FindPointSet(prefix);
  return set ? set->FindPointSlot(rest, THash::HashOf(rest)) : nullptr;
}

bool TXMLPoints::IsValid2D(std::string_view Id) {
  IXMLPoint point = GetPoint(Id);
  return point && point->IsValid2D();
}

bool TXMLPoints::IsValid3D(std::string_view Id) {
  IXMLPoint point = GetPoint(Id);
  return point && point->IsValid3D();
}

bool TXMLPoints::Exists(std::string_view Id) { return GetPoint(Id) != nullptr; }

void TXMLPoints::ClearPoint(std::string_view Id) {
  if (IXMLPoint point = GetPoint(Id)) point->Clear();
}

void TXMLPoints::ClearAllPoints() {
  for (IXMLNode child = LastChild(); child; child = child->PreviousSibling()) {
    if (auto point = child->TryAs<TXMLPoint>()) point->Clear();
    else if (auto set = child->TryAs<TXMLPoints>()) set->ClearAllPoints();
  }
}

void TXMLPoints::DeleteAllPoints() {
  for (IXMLNode child = LastChild(); child;) {
    IXMLNode previous = child->PreviousSibling();
    if (auto set = child->TryAs<TXMLPoints>()) set->DeleteAllPoints();
    else if (child->TryAs<TXMLPoint>()) RemoveChild(child);
    child = previous;
  }
  Rehash();
}

std::vector<std::string> TXMLPoints::GetHashKeys() const {
  return HashedPoints ? HashedPoints->Keys() : std::vector<std::string>();
}

void TXMLPoints::Update() {
  for (IXMLNode child = FirstChild(); child; child = child->NextSibling()) {
    if (auto point = child->TryAs<TXMLPoint>()) point->Update();
    else if (auto set = child->TryAs<TXMLPoints>()) set->Update();
  }
}

int TXMLPoints::Count() const { return HashedPoints ? HashedPoints->Count() : 0; }

IXMLPoint TXMLPoints::AddPoint(std::string_view Id) {
  if (!IsBound()) return nullptr;
  std::string_view prefix, rest;
  // One child and its entry added to an index that held every child still holds every child,
  // unless somebody told of the change changed the list as well.
  const std::uint32_t before = ChildListVersion();
  const bool whole = FWholeAt == before;
  const auto keepWhole = [&] {
    if (whole && ChildListVersion() == before + 1) FWholeAt = ChildListVersion();
  };
  if (!SplitId(Id, prefix, rest)) {
    if (IXMLPoint existing = FindDirectPoint(Id); existing && existing->IsValid2D()) return existing;
    auto point = AddChild("Point")->As<TXMLPoint>();
    point->SetAttribute("Id", Id);
    point->AddTextChild("X");
    point->AddTextChild("Y");
    IndexPoint(point);
    keepWhole();
    return point;
  }
  IXMLPoints set = FindPointSet(prefix);
  if (!set) {
    // The photo landmarks go first; the set's own points then move back by one position.
    set = (prefix == "photo" ? InsertChild(0, "Points") : AddChild("Points"))->As<TXMLPoints>();
    set->SetAttribute("Id", prefix);
    IndexSet(set);
    keepWhole();
  }
  return set->AddPoint(rest);
}

// The children the copies make in one set, in the order they are first named; the photo set
// goes first all the same.
struct TXMLPoints::TCopyBlock {
  struct TItem {
    std::string_view Id;
    std::unique_ptr<TCopyBlock> Set;      // null for a point
    const TCopiedPoint* Last = nullptr;   // the copy whose X and Y it ends with
    const TCopiedPoint* LastZ = nullptr;  // the copy whose Z it ends with; null: no "Z"
  };
  std::vector<TItem> Items;
  std::ptrdiff_t Photo = -1;

  explicit TCopyBlock(std::size_t Expected) {
    std::size_t slots = 16;
    while (slots < 2 * Expected) slots *= 2;
    FSlots.assign(slots, 0);
  }

  void Add(std::string_view Id, const TCopiedPoint& Copy) {
    std::string_view prefix, rest;
    const bool nested = SplitId(Id, prefix, rest);
    const std::string_view key = nested ? prefix : Id;
    std::size_t& slot = Slot(key, nested);
    if (slot == 0) {
      if (nested && key == "photo") Photo = static_cast<std::ptrdiff_t>(Items.size());
      Items.push_back({key, nested ? std::make_unique<TCopyBlock>(1) : nullptr});
      slot = Items.size();
      if (2 * Items.size() > FSlots.size()) Grow();
    }
    TItem& item = Items[Slot(key, nested) - 1];
    if (nested) {
      item.Set->Add(rest, Copy);
      return;
    }
    item.Last = &Copy;
    if (Copy.WithZ) item.LastZ = &Copy;
  }

private:
  // Open addressing over Items, a point and a nested set of one Id apart: position + 1, 0 free.
  std::vector<std::size_t> FSlots;

  std::size_t& Slot(std::string_view Key, bool Set) {
    const std::size_t mask = FSlots.size() - 1;
    for (std::size_t i = THash::HashOf(Key) & mask;; i = (i + 1) & mask) {
      std::size_t& slot = FSlots[i];
      if (slot == 0 || (Items[slot - 1].Id == Key && (Items[slot - 1].Set != nullptr) == Set)) return slot;
    }
  }
  void Grow() {
    FSlots.assign(FSlots.size() * 2, 0);
    for (std::size_t i = 0; i < Items.size(); ++i) Slot(Items[i].Id, Items[i].Set != nullptr) = i + 1;
  }
};

bool TXMLPoints::AppendCopiedPoints(const std::vector<TCopiedPoint>& Copies) {
  if (!IsBound() || HasChildElements() || !FPointSlots.empty() || !FSetSlots.empty()) return false;
  for (const TCopiedPoint& copy : Copies)
    if (!Storable(RoundHalfEven(copy.X)) || !Storable(RoundHalfEven(copy.Y)) ||
        (copy.WithZ && !Storable(RoundHalfEven(copy.Z))))
      return false;
  TCopyBlock block(Copies.size());
  for (const TCopiedPoint& copy : Copies) block.Add(copy.Id, copy);
  AppendBlock(block);
  return true;
}

void TXMLPoints::AppendBlock(const TCopyBlock& Block) {
  const std::uint32_t before = ChildListVersion();
  const bool whole = FWholeAt == before;
  std::uint32_t listChanges = 0;
  std::vector<const TCopyBlock::TItem*> run;
  const auto flush = [&] {
    if (run.empty()) return;
    std::vector<std::string> texts(run.size() * 3);
    std::vector<TLeafRecord> records(run.size());
    for (std::size_t i = 0; i < run.size(); ++i) {
      const TCopyBlock::TItem& item = *run[i];
      std::string* text = &texts[i * 3];
      CoordinateText(item.Last->X, text[0]);
      CoordinateText(item.Last->Y, text[1]);
      if (item.LastZ) CoordinateText(item.LastZ->Z, text[2]);
      records[i] = {item.Id, {text[0], text[1], text[2]}, item.LastZ ? 3 : 2};
    }
    const std::vector<IXMLNode> nodes = AppendLeafRecords("Point", "Id", {"X", "Y", "Z"}, records);
    ++listChanges;
    if (!HashedPoints) HashedPoints = std::make_unique<THash>();
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      const TCopyBlock::TItem& item = *run[i];
      IXMLPoint point = nodes[i]->As<TXMLPoint>();
      point->TakeStored(item.Last->X, item.Last->Y, item.LastZ ? &item.LastZ->Z : nullptr);
      FPointSlots.push_back(point);
      HashedPoints->SetObject(point->AttributeView("Id"), &FPointSlots.back());
    }
    IndexChanged();
    run.clear();
  };
  const auto addSet = [&](const TCopyBlock::TItem& item) {
    flush();
    // Into a set with nothing before it, where the photo set would be inserted first as well.
    IXMLPoints set = AddChild("Points")->As<TXMLPoints>();
    ++listChanges;
    set->SetAttribute("Id", item.Id);
    IndexSet(set);
    set->AppendBlock(*item.Set);
  };
  const TCopyBlock::TItem* photo = Block.Photo >= 0 ? &Block.Items[static_cast<std::size_t>(Block.Photo)] : nullptr;
  if (photo) addSet(*photo);
  for (const TCopyBlock::TItem& item : Block.Items) {
    if (!item.Set) run.push_back(&item);
    else if (&item != photo) addSet(item);
  }
  flush();
  if (whole && ChildListVersion() == before + listChanges) FWholeAt = ChildListVersion();
}

IXMLPoint TXMLPoints::Add3DPoint(std::string_view Id) {
  IXMLPoint point = AddPoint(Id);
  if (point) point->AddTextChild("Z");
  return point;
}

void TXMLPoints::DeletePoint(std::string_view Id) {
  if (IXMLPoint point = FindDirectPoint(Id)) {
    RemoveChild(point);
    Rehash();
    return;
  }
  // A nested point is removed by its own set; removing "its position" here would hit an
  // unrelated child of this set.
  std::string_view prefix, rest;
  if (!SplitId(Id, prefix, rest)) return;
  if (IXMLPoints set = FindPointSet(prefix)) set->DeletePoint(rest);
}

void TXMLPoints::ScalePoints(double Scale, bool Iterative) {
  for (IXMLNode child = FirstChild(); child; child = child->NextSibling()) {
    if (auto point = child->TryAs<TXMLPoint>()) point->ScalePoint(Scale);
    else if (auto set = child->TryAs<TXMLPoints>(); set && Iterative) set->ScalePoints(Scale, true);
  }
}

void TXMLPoints::ScalePointsXY(double ScaleX, double ScaleY, bool Iterative) {
  for (IXMLNode child = FirstChild(); child; child = child->NextSibling()) {
    if (auto point = child->TryAs<TXMLPoint>()) point->ScalePointXY(ScaleX, ScaleY);
    else if (auto set = child->TryAs<TXMLPoints>(); set && Iterative) set->ScalePointsXY(ScaleX, ScaleY, true);
  }
}

IXMLPoint TXMLPoints::GetFirst() {
  IXMLNode child = FirstChild();
  return child ? child->As<TXMLPoint>() : nullptr;
}

IXMLPoint TXMLPoints::GetNext(const IXMLNode& Current) {
  IXMLNode next = Current ? Current->NextSibling() : nullptr;
  return next ? next->As<TXMLPoint>() : nullptr;
}
