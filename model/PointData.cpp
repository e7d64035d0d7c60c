/*
 * Answers by Id where the points of one analysis lie, and builds the look-ups, measurements and
 * assignments on that. A look-up passes from PointPtr to Indexed, which remembers per Id what each
 * of the three sets found and searches the sets only for an Id it has not seen since they last
 * changed. Results go through CalculatedPtr, which adds a missing calculated point and tries to
 * keep that index alive across the addition. Update and its companions compare change stamps with
 * the epoch closed after the last build to decide whether the construction scripts must run again.
 */
#include "model/PointData.h"

#include <algorithm>
#include <bit>
#include <iterator>

#include "model/Date.h"
#include "model/MathLib.h"
#include "model/Picture.h"
#include "model/RecomputeShortcuts.h"
#include "model/Variable.h"

namespace {

// "photo.li" -> ("photo", "li"); an Id without "." has an empty head and is all rest.
void SplitHead(std::string_view id, std::string_view& head, std::string_view& rest) {
  // Only the first dot splits: "photo.a.b" gives "photo" and "a.b". Both results are views into
  // id, so they live no longer than its characters.
  const auto dot = id.find('.');
  if (dot == std::string_view::npos) {
    head = {};
    rest = id;
  } else {
    head = id.substr(0, dot);
    rest = id.substr(dot + 1);
  }
}

}  // namespace

bool IsAnalysisName(std::string_view Name) {
  for (const char* name : AnalysisNames)
    if (Name == name) return true;
  return false;
}

// The accessors below cast the child found under each name to the type registered here, so a type
// changed here has to change there as well.
void TXMLPointData::AfterConstruction() {
  RegisterChildNode<TXMLDate>("Date");
  RegisterChildNode<TXMLPicture>("Xray");
  RegisterChildNode<TXMLPicture>("Photo");
  RegisterChildNode<TXMLPicture>("Model");
  RegisterChildNode<TXMLPoints>("Points");
  RegisterChildNode<TXMLPoints>("PhotoPoints");
  RegisterChildNode<TXMLPoints>("CalculatedPoints");
  RegisterChildNode<TXMLPoints>("BackupPoints");
  RegisterChildNode<TXMLPoints>("BackupCalculatedPoints");
  RegisterChildNode<TXMLVariables>("Variables");
}

// The raw pointer is looked up once per set and reused until the child list version moves; then
// all three are forgotten together. A set that is absent is remembered too, as null with its bit
// set.
TXMLPoints* TXMLPointData::SetPtr(TSetIndex Which, bool Raise) const {
  if (!IsBound()) return nullptr;
  if (FSetsVersion != ChildListVersion()) {
    FSetsKnown = 0;
    FSetsVersion = ChildListVersion();
  }
  // One bit per set: Points is 1, CalculatedPoints 2, PhotoPoints 4. FSetsKnown at 5 means that
  // Points and PhotoPoints were looked for, whether or not they were found.
  const unsigned bit = 1u << Which;
  if (!(FSetsKnown & bit)) {
    // The order must follow TSetIndex, which indexes this table.
    static constexpr std::string_view kNames[kSetCount] = {"Points", "CalculatedPoints", "PhotoPoints"};
    IXMLNode child = FindChild(kNames[Which]);
    auto* set = dynamic_cast<TXMLPoints*>(child.get());
    // A child of the wrong type is not remembered, so a quiet request that got null does not keep
    // a later raising request from raising.
    if (child && !set) {
      if (!Raise) return nullptr;
      child->As<TXMLPoints>();  // raises, and is asked again next time
    }
    FSets[Which] = set;
    FSetsKnown |= bit;
  }
  return FSets[Which];
}

// Turns the borrowed pointer into an owning one, for callers that may hold the set while the
// document changes.
IXMLPoints TXMLPointData::PointSet(TSetIndex Which) const {
  TXMLPoints* set = SetPtr(Which);
  return set ? std::static_pointer_cast<TXMLPoints>(set->shared_from_this()) : nullptr;
}

IXMLPoints TXMLPointData::Points() { return PointSet(kPointsSet); }
IXMLPoints TXMLPointData::PhotoPoints() { return PointSet(kPhotoSet); }
IXMLPoints TXMLPointData::CalculatedPoints() { return PointSet(kCalculatedSet); }

IXMLDate TXMLPointData::Date() {
  IXMLNode child = FindChild("Date");
  return child ? child->As<TXMLDate>() : nullptr;
}

IXMLPicture TXMLPointData::GetPicture(std::string_view Name) {
  IXMLNode child = FindChild(Name);
  return child ? child->As<TXMLPicture>() : nullptr;
}

IXMLPicture TXMLPointData::Xray() { return GetPicture("Xray"); }
IXMLPicture TXMLPointData::Photo() { return GetPicture("Photo"); }
IXMLPicture TXMLPointData::Model() { return GetPicture("Model"); }

IXMLVariables TXMLPointData::GetVariables() {
  IXMLNode child = FindChild("Variables");
  return child ? child->As<TXMLVariables>() : nullptr;
}

void TXMLPointData::Clean() {
  for (const char* name : {"Xray", "Photo", "Model"})
    if (IXMLPicture picture = GetPicture(name)) picture->Clean();
  for (TSetIndex which : {kPhotoSet, kPointsSet, kCalculatedSet})
    if (TXMLPoints* set = SetPtr(which)) set->Clean();
  // The index holds pointers to slots inside the sets' own indexes, which Clean has just freed, so
  // it must go as well.
  ForgetIndex();
}

// ---------------------------------------------------------------- look-ups

// The point sets keep no reference to what they find; every point found is in the document's
// cache (or held by whoever removed it) until the document changes.
void TXMLPointData::SearchSets(TIndexed& Entry) const {
  // Points and CalculatedPoints are asked for the whole Id, so "photo.li" there means "li" in a
  // nested set "photo". PhotoPoints is asked only for that prefix, and for "li" alone, which needs
  // a hash of its own.
  const std::string_view id = Entry.Id;
  for (TSetIndex which : {kPointsSet, kCalculatedSet}) {
    TXMLPoints* set = SetPtr(which);
    const std::weak_ptr<TXMLPoint>* slot = set ? set->FindPointSlot(id, Entry.Hash) : nullptr;
    Entry.Sets[which] = {slot, slot ? slot->lock().get() : nullptr};
  }
  std::string_view head, rest;
  SplitHead(id, head, rest);
  TXMLPoints* photo = head == "photo" ? SetPtr(kPhotoSet) : nullptr;
  const std::weak_ptr<TXMLPoint>* slot = photo ? photo->FindPointSlot(rest, THash::HashOf(rest)) : nullptr;
  Entry.Sets[kPhotoSet] = {slot, slot ? slot->lock().get() : nullptr};
}

namespace {

// Fibonacci hashing: the high bits of the product mix every bit of the Id's hash.
std::size_t Home(std::uint32_t hash, std::size_t slots) {
  // Needs slots to be a power of two: with 64 slots the shift is 58, which leaves the top six
  // bits, a position from 0 to 63.
  return std::size_t((std::uint64_t(hash) * 0x9E3779B97F4A7C15ull) >> (64 - std::countr_zero(slots)));
}

}  // namespace

// Both stamps of a set are needed: its index can change, and its child list can change without the
// index being told. A set that was absent has a null key and passes, because its later arrival
// changes the analysis' own child list.
bool TXMLPointData::IndexHolds() const {
  // While the analysis' child list stays, its sets are those the index was built with.
  const auto current = [](const TIndexKey& k) {
    return !k.Set || (k.Set->IndexVersion() == k.Version && k.Set->ChildListStamp() == k.ChildList);
  };
  return !FIndexSlots.empty() && FIndexOwnList == ChildListVersion() &&
         std::all_of(std::begin(FIndexKey), std::end(FIndexKey), current);
}

// Finds or makes the entry of Id; an Id that no set knows gets an entry too, so repeated misses
// are cheap. The reference holds only until the next call, which may grow or rebuild FIndex.
TXMLPointData::TIndexed& TXMLPointData::Indexed(std::string_view Id) const {
  if (!IndexHolds()) {
    // The new key is gathered apart from FIndexKey because SetPtr can raise here; the old key then
    // stays, still stale, and the next look-up tries again. A PhotoPoints child of the wrong type
    // does not raise at this point.
    TIndexKey key[kSetCount];
    std::size_t points = 0;
    for (TSetIndex which : {kPointsSet, kCalculatedSet, kPhotoSet})
      if (TXMLPoints* set = SetPtr(which, which != kPhotoSet)) {
        key[which] = {set, set->IndexVersion(), set->ChildListStamp()};
        points += static_cast<std::size_t>(set->Count());
      }
    // Room for the sets' points from the start, and the room of an earlier index stays: the
    // analysis mostly asks for most of its Ids.
    FIndex.clear();
    FIndex.reserve(points);
    // The size starts at 64 and doubles until the points fill at most half: 100 points need room
    // for 200, so 64 becomes 128 and then 256.
    std::size_t slots = std::max<std::size_t>(64, FIndexSlots.size());
    while (points * 2 > slots) slots *= 2;
    FIndexSlots.assign(slots, {});
    FIndexOwnList = ChildListVersion();
    std::copy(std::begin(key), std::end(key), std::begin(FIndexKey));
  }
  const std::uint32_t hash = THash::HashOf(Id);
  const std::size_t mask = FIndexSlots.size() - 1;
  std::size_t i = Home(hash, FIndexSlots.size());
  // Linear probing ends at the first empty slot, which exists because the table is kept at most
  // half full. The hash is compared first, and the Id after it because different Ids can share a
  // hash.
  for (; FIndexSlots[i].Entry != 0; i = (i + 1) & mask) {
    if (FIndexSlots[i].Hash != hash) continue;
    TIndexed& entry = FIndex[FIndexSlots[i].Entry - 1];
    if (entry.Id == Id) return entry;
  }
  TIndexed& entry = FIndex.emplace_back();
  entry.Id = Id;
  entry.Hash = hash;
  SearchSets(entry);
  // Entry numbers are one higher than positions in FIndex, since 0 marks an empty slot.
  FIndexSlots[i] = {hash, std::uint32_t(FIndex.size())};
  // The 33rd entry in 64 slots makes 66 > 64, so the table doubles to 128. Positions depend on the
  // table size, so every entry is placed anew; the stored hashes spare hashing the Ids again.
  if (FIndex.size() * 2 > FIndexSlots.size()) {
    FIndexSlots.assign(FIndexSlots.size() * 2, {});
    const std::size_t wider = FIndexSlots.size() - 1;
    for (std::size_t e = 0; e < FIndex.size(); ++e) {
      std::size_t j = Home(FIndex[e].Hash, FIndexSlots.size());
      while (FIndexSlots[j].Entry != 0) j = (j + 1) & wider;
      FIndexSlots[j] = {FIndex[e].Hash, std::uint32_t(e + 1)};
    }
  }
  return FIndex.back();
}

// An empty slot table makes IndexHolds answer false, so the next look-up rebuilds the index
// whatever the keys say.
void TXMLPointData::ForgetIndex() const {
  FIndex.clear();
  FIndex.shrink_to_fit();
  FIndexSlots.clear();
  FIndexSlots.shrink_to_fit();
}

// A null slot means the set found nothing, and found.Point is null with it. An expired slot
// belongs to a freed point, whose pointer must not be used; the search is then repeated on a copy
// and the entry stays as it was.
TXMLPoint* TXMLPointData::IndexedPoint(const TIndexed& Entry, TSetIndex Which) const {
  const TFound& found = Entry.Sets[Which];
  if (!found.Slot || !found.Slot->expired()) return found.Point;
  // Gone behind the set's back: what the search finds now.
  TIndexed again = Entry;
  SearchSets(again);
  return again.Sets[Which].Point;
}

// Sets are tried in the order Points, CalculatedPoints, PhotoPoints. With ValidOnly an invalid
// digitised point is passed over in favour of a valid constructed one; without it the digitised
// one is the answer.
TXMLPoint* TXMLPointData::PointPtr(std::string_view Id, bool ValidOnly) const {
  if (!IsBound()) return nullptr;
  const TIndexed& entry = Indexed(Id);
  for (TSetIndex which : {kPointsSet, kCalculatedSet, kPhotoSet})
    if (TXMLPoint* point = IndexedPoint(entry, which); point && (!ValidOnly || point->IsValid2D())) return point;
  return nullptr;
}

namespace {

IXMLPoint Shared(TXMLPoint* point) {
  return point ? std::static_pointer_cast<TXMLPoint>(point->shared_from_this()) : nullptr;
}

}  // namespace

IXMLPoint TXMLPointData::GetPoint(std::string_view Id) { return Shared(PointPtr(Id)); }

IXMLPoint TXMLPointData::GetValidPoint(std::string_view Id) { return Shared(PointPtr(Id, true)); }

bool TXMLPointData::IsValid2D(std::string_view Id) { return PointPtr(Id, true) != nullptr; }

// Validity is tested per set, so a point in Points that lacks Z does not hide a complete one in
// CalculatedPoints.
bool TXMLPointData::IsValid3D(std::string_view Id) {
  if (!IsBound()) return false;
  const TIndexed& entry = Indexed(Id);
  if (TXMLPoint* point = IndexedPoint(entry, kPointsSet); point && point->IsValid3D()) return true;
  TXMLPoint* point = IndexedPoint(entry, kCalculatedSet);
  return point && point->IsValid3D();
}

bool TXMLPointData::Exists(std::string_view Id) { return PointPtr(Id) != nullptr; }

bool TXMLPointData::IsMirrored() {
  if (NodeName() != "Lateral") return false;
  TXMLPoint* re1 = PointPtr("re1", true);
  return re1 && re1->GetX() > 0;
}

IXMLPoint TXMLPointData::GetCalculatedPoint(std::string_view Id) {
  return IsBound() ? Shared(IndexedPoint(Indexed(Id), kCalculatedSet)) : nullptr;
}

// Returns a borrowed pointer; a caller that writes to the point takes a reference through Shared
// first, as SetResult does.
TXMLPoint* TXMLPointData::CalculatedPtr(std::string_view Id) {
  TXMLPoints* set = SetPtr(kCalculatedSet);
  if (!set) return nullptr;
  TIndexed& entry = Indexed(Id);
  if (TXMLPoint* point = IndexedPoint(entry, kCalculatedSet)) return point;
  // An Id without a "." is a direct point of the set: adding it changes what the set finds for
  // that Id alone. Whatever else changed the set meanwhile, the index is built again.
  const std::uint64_t version = set->IndexVersion();
  const std::uint32_t list = set->ChildListStamp();
  // Must be decided before AddPoint, while the index can still be checked against the unchanged
  // sets. An Id with a dot is left out because adding it may create a nested set or change one.
  const bool keep = RecomputeShortcuts().KeepIndexOnAdd && Id.find('.') == std::string_view::npos &&
                    FIndexKey[kCalculatedSet].Set == set && IndexHolds();
  IXMLPoint added = set->AddPoint(Id);
  if (!added) return nullptr;
  // Exactly one step in each stamp shows that the addition was the only change: index version 7 to
  // 8 with child list 12 to 13 keeps the index, while 7 to 9 leaves it stale for a rebuild.
  if (keep && set->IndexVersion() == version + 1 && set->ChildListStamp() == list + 1) {
    // The key is brought forward before Indexed is called, which would otherwise find it stale and
    // rebuild. The entry is then fetched afresh, and only its calculated part is replaced, as the
    // other two sets did not change.
    FIndexKey[kCalculatedSet].Version = set->IndexVersion();
    FIndexKey[kCalculatedSet].ChildList = set->ChildListStamp();
    TIndexed& again = Indexed(Id);
    const std::weak_ptr<TXMLPoint>* slot = set->FindPointSlot(Id, again.Hash);
    again.Sets[kCalculatedSet] = {slot, slot ? slot->lock().get() : nullptr};
  }
  // The set's index and the document's cache hold the new point.
  return added.get();
}

IXMLPoint TXMLPointData::GetOrAddCalculatedPoint(std::string_view Id) { return Shared(CalculatedPtr(Id)); }

void TXMLPointData::ClearCalculationPoint(std::string_view Id) {
  if (IXMLPoint point = GetCalculatedPoint(Id)) point->Clear();
}

// "photo.li" goes to PhotoPoints as "li", "li" to Points as "li", and "x.li" also to Points as
// "li". DeletePoint splits the same way and has to stay in step.
IXMLPoint TXMLPointData::AddPoint(std::string_view Id) {
  std::string_view head, rest;
  SplitHead(Id, head, rest);
  IXMLPoints set = head == "photo" ? PhotoPoints() : Points();
  return set ? set->AddPoint(rest) : nullptr;
}

void TXMLPointData::DeletePoint(std::string_view Id) {
  std::string_view head, rest;
  SplitHead(Id, head, rest);
  if (IXMLPoints set = head == "photo" ? PhotoPoints() : Points()) set->DeletePoint(rest);
}

void TXMLPointData::Update(const IXMLPredefinedStructures& PSS, const std::string& StageType) {
  const bool shortcut = RecomputeShortcuts().UpdateOnlyChangedAnalyses;
  // The scripts read nothing but the analysis, its parent's name, PSS and the stage type, and
  // they build the same points again from the points they built.
  if (shortcut && PointsCurrent() && StageType == FBuiltFor && FBuiltWith.lock() == PSS &&
      (!PSS || PSS->ChangeStamp() == FBuiltWithStamp))
    return;
  // The scripts write into this analysis and so move its change stamp. The epoch is therefore
  // taken last, after the re-indexing; taken earlier, the build's own writes would make the points
  // look outdated at once.
  CalculatePoints(PSS, StageType);
  if (IXMLPoints set = CalculatedPoints()) set->RehashWhenStale();
  FBuiltWith = PSS;
  FBuiltWithStamp = PSS ? PSS->ChangeStamp() : 0;
  FBuiltFor = StageType;
  FBuiltAt = TakeChangeEpoch();
}

// FBuiltAt of 0 means never built. Otherwise the points are current while no change carries a
// stamp later than the epoch closed after the build.
bool TXMLPointData::PointsCurrent() const { return FBuiltAt != 0 && IsBound() && ChangeStamp() <= FBuiltAt; }

// The same conditions under which Update skips its work, except for the stage type, which is the
// answer here.
std::optional<std::string> TXMLPointData::BuiltFor(const IXMLPredefinedStructures& PSS) const {
  if (!PointsCurrent() || FBuiltWith.lock() != PSS || (PSS && PSS->ChangeStamp() != FBuiltWithStamp)) return std::nullopt;
  return FBuiltFor;
}

// Records what Update records without running the scripts. Call it after the last copied point is
// stored, since a later write would outdate the epoch taken here.
void TXMLPointData::TakeAsBuilt(const IXMLPredefinedStructures& PSS, const std::string& StageType) {
  FBuiltWith = PSS;
  FBuiltWithStamp = PSS ? PSS->ChangeStamp() : 0;
  FBuiltFor = StageType;
  FBuiltAt = TakeChangeEpoch();
}

void TXMLPointData::DeleteAllVariables() {
  if (IXMLVariables variables = GetVariables()) {
    // Asked before the deletion, because removing variables changes the analysis and would make
    // the answer false.
    const bool current = PointsCurrent();
    variables->DeleteAllVariables();
    if (current) OnlyVariablesChanged();
  }
}

// Moves the epoch past the variables' changes. It covers every earlier change as well, so points
// that were already outdated would pass as current: call it only when they were current before the
// variables changed. An analysis never built stays at 0.
void TXMLPointData::OnlyVariablesChanged() {
  if (FBuiltAt != 0) FBuiltAt = TakeChangeEpoch();
}

// ---------------------------------------------------------------- coordinates

bool TXMLPointData::ValidXY(std::string_view Id, double& X, double& Y) {
  TXMLPoint* point = PointPtr(Id, true);
  if (!point) return false;
  X = point->GetX();
  Y = point->GetY();
  return true;
}

void TXMLPointData::AnyXY(std::string_view Id, double& X, double& Y) {
  // The valid point is preferred over the first one found. Failing that, the first one found still
  // gives its readable coordinate: X of 250 with an empty Y arrives as (250, 0).
  TXMLPoint* point = PointPtr(Id, true);
  if (!point) point = PointPtr(Id);
  X = point ? point->GetX() : 0;
  Y = point ? point->GetY() : 0;
}

void TXMLPointData::SetResult(std::string_view PRes, double X, double Y) {
  // Held while it is written: whoever is told of the change may remove it.
  IXMLPoint point = Shared(CalculatedPtr(PRes));
  if (!point) return;
  // A value such as 1e11 exceeds the 32-bit range, so SetXY empties that coordinate alone; the
  // Clear that follows removes the other, so no half-written result remains.
  point->SetXY(X, Y);
  if (!point->IsValid2D()) point->Clear();
}

// ---------------------------------------------------------------- measurements

double TXMLPointData::GetLength(std::string_view P1, std::string_view P2) {
  double x1, y1, x2, y2;
  if (!ValidXY(P1, x1, y1) || !ValidXY(P2, x2, y2)) return 0;
  return Distance(x1, y1, x2, y2);
}

double TXMLPointData::GetChangeLength(std::string_view P1, std::string_view P2,
                                      std::string_view RefP) {
  // Without this test an invalid RefP would make both distances 0, and 0 >= 0 would return the
  // length negated instead of 0.
  if (!IsValid2D(P1) || !IsValid2D(P2) || !IsValid2D(RefP)) return 0;
  const double length = GetLength(P1, P2);
  // Positive when P2 is nearer to RefP. With P1 at (0, 0), P2 at (300, 0) and RefP at (1000, 0)
  // the distances are 700 and 1000, giving 300; with P1 and P2 exchanged the result is -300.
  return GetLength(P2, RefP) >= GetLength(P1, RefP) ? -length : length;
}

double TXMLPointData::GetAngleFromLineLToK(std::string_view Pl1, std::string_view Pl2,
                                           std::string_view Pk1, std::string_view Pk2) {
  double l1x, l1y, l2x, l2y, k1x, k1y, k2x, k2y;
  // A missing landmark counts as the origin and still yields an angle, so a caller that must tell
  // the difference tests IsValid2D first.
  AnyXY(Pl1, l1x, l1y);
  AnyXY(Pl2, l2x, l2y);
  AnyXY(Pk1, k1x, k1y);
  AnyXY(Pk2, k2x, k2y);
  return RadToDegrees(AngleBetweenLines(l1x, l1y, l2x, l2y, k1x, k1y, k2x, k2y));
}

double TXMLPointData::GetAngleFromHorizontal(std::string_view Pl1, std::string_view Pl2) {
  double x1, y1, x2, y2;
  AnyXY(Pl1, x1, y1);
  AnyXY(Pl2, x2, y2);
  return RadToDegrees(LineAngle(x1, y1, x2, y2));
}

// ---------------------------------------------------------------- assignments

void TXMLPointData::AssignPoint(std::string_view Dest, std::string_view Source) {
  // The source is read before anything is written, so Dest may equal Source. An invalid source
  // clears an existing Dest but does not create one.
  double x, y;
  if (ValidXY(Source, x, y))
    SetResult(Dest, x, y);
  else
    ClearCalculationPoint(Dest);
}

void TXMLPointData::Assign3DPoint(std::string_view Dest, std::string_view Source) {
  // The source is held by reference because adding Dest changes the document.
  IXMLPoint source = GetValidPoint(Source);
  if (!source) {
    ClearCalculationPoint(Dest);
    return;
  }
  IXMLPoint dest = GetOrAddCalculatedPoint(Dest);
  if (!dest) return;
  dest->SetXY(source->GetX(), source->GetY());
  // A source without Z reads as 0 and is stored as a valid 0, so Dest becomes a three-dimensional
  // point. If any of the three values cannot be stored, all of them are cleared.
  dest->SetZ(source->GetZ());
  if (!dest->IsValid3D()) dest->Clear();
}

void TXMLPointData::Assign3DInputPoint(std::string_view Dest, std::string_view Source) {
  // Only the source has to be valid. Dest has to exist but may be invalid, so an empty digitised
  // point can be filled this way; it is not created when missing.
  IXMLPoint source = GetValidPoint(Source);
  IXMLPoint dest = GetPoint(Dest);
  if (!source || !dest) return;
  // Read first: Dest and Source may be one point.
  const double x = source->GetX(), y = source->GetY(), z = source->GetZ();
  dest->SetXY(x, y);
  dest->SetZ(z);
}

void TXMLPointData::AssignFArtPoint(std::string_view Dest, std::string_view Source) {
  // Only X and Y of the source are checked. Z 5000 and Y 200 give (1500, 200), while a missing Z
  // reads as 0 and puts the result at x = -3500.
  IXMLPoint source = GetValidPoint(Source);
  if (source)
    SetResult(Dest, source->GetZ() - 3500, source->GetY());
  else
    ClearCalculationPoint(Dest);
}
