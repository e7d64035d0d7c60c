#pragma once
// Landmarks and the sets that hold them.
//
// A landmark is an element "Point" with the attribute "Id" and the children "X", "Y" (and "Z" for
// three-dimensional points), each holding a decimal integer in hundredths of a millimetre. A
// constructed point answers the exact real last stored until Update, while its text holds that
// value rounded, so a chain of constructions within one recomputation works on unrounded values.
// A landmark of an analysis' "Points" or "PhotoPoints" (nested sets included) is rounded when it
// is stored: the next opening reads its text, so what is measured now is what is measured then.
// A value stored again that rounds to the text already there leaves the text untouched; code
// that writes a coordinate text past the point calls Update, as it does for the reads.
//
// A set ("Points" and the analysis' other point sets) holds points and nested sets. A nested set
// carries its prefix as its "Id": the Id "photo.re1" given to the outer set names the point "re1"
// of the nested set "photo". Every set keeps an index from the Id of each direct point (and of each
// nested set) to its node, so look-ups never walk the children. Invariant: the index matches the
// children after construction, AddPoint, DeletePoint and Rehash; whoever changes the child list in
// any other way (inserting, removing or moving elements directly) calls Rehash afterwards.

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/XMLNode.h"
#include "model/hash.h"

class TXMLPoint : public TXMLNode {
public:
  // Landmark is set for the points of a set that holds landmarks (TXMLPoints::HoldsLandmarks).
  explicit TXMLPoint(bool Landmark = false) : FLandmark(Landmark) {}

  // The coordinate as last stored, else read from the text of "X" ("Y", "Z"); 0 and invalid when
  // the child is missing or its text is not a 32-bit decimal integer (empty, "12.5", "1e3").
  double GetX();
  double GetY();
  double GetZ();
  // The attribute "Id"; empty when missing.
  std::string GetId() const;
  // Writes V rounded (halves to even) as the text, appending the child when missing, and keeps V
  // for later reads (a landmark keeps the rounded value). A V that is not finite or rounds outside
  // the 32-bit range empties the text and leaves the coordinate invalid. Nothing when the point is
  // unbound.
  void SetX(double V);
  void SetY(double V);
  void SetZ(double V);
  void SetXY(double X, double Y);
  // X and Y (and Z) both readable.
  bool IsValid2D();
  bool IsValid3D();
  // Copies X and Y, and Z only when P has a "Z" child; an invalid coordinate of P arrives as a
  // valid 0. Nothing when P is null.
  void Assign(const IXMLPoint& P);
  // Empties the texts of the coordinate children present; the elements stay.
  void Clear();
  // Forgets the stored values, so the next read takes the text again.
  void Update();
  // Multiplies every coordinate with a non-empty text by Scale (X by ScaleX, Y by ScaleY, Z left
  // alone), rounded halves to even. The text is read as a real; one that is not a number raises
  // EConvertError and leaves this and the later coordinates unscaled. A result that is not
  // finite or leaves the 32-bit range empties the text.
  void ScalePoint(double Scale);
  void ScalePointXY(double ScaleX, double ScaleY);

private:
  friend class TXMLPoints;
  // The state StoreCoordinate leaves in a new point whose texts it wrote from these values.
  void TakeStored(double X, double Y, const double* Z);
  double ReadCoordinate(const char* name, double& value, bool& valid);
  void StoreCoordinate(const char* name, double v, double& value, bool& valid, bool& written);
  void ScaleCoordinate(const char* name, double scale, double& value, bool& valid);

  double FX = 0, FY = 0, FZ = 0;
  bool BX = false, BY = false, BZ = false;
  // A digitised landmark, whose text alone is kept: it holds what its text holds.
  const bool FLandmark;
  // The text was written from the value held, so a value that rounds the same needs no write.
  bool WX = false, WY = false, WZ = false;
};

class TXMLPoints : public TXMLNode {
public:
  // Frees the index; the set answers as empty until the next Rehash.
  void Clean();
  // The direct point of that Id, else (an Id with a ".") the rest of the Id in the nested set
  // named by the part before the first "."; null when absent or when the set is unbound.
  IXMLPoint GetPoint(std::string_view Id);
  // GetPoint without a reference of its own, for reads that end before anything is removed from
  // the document; Hash is THash::HashOf(Id), so one Id looked for in several sets is hashed once.
  TXMLPoint* FindPointPtr(std::string_view Id) const { return FindPointPtr(Id, THash::HashOf(Id)); }
  TXMLPoint* FindPointPtr(std::string_view Id, std::uint32_t Hash) const;
  // The slot of the point FindPointPtr finds, null when it finds none. A slot lives until the
  // index of its set changes (IndexVersion); it has expired once its point is freed.
  const std::weak_ptr<TXMLPoint>* FindPointSlot(std::string_view Id, std::uint32_t Hash) const;
  // Grows whenever the index of this set or of a set nested in it changes, so what was found in
  // it holds while it stays the same (and the set's child list with it).
  std::uint64_t IndexVersion() const { return FIndexVersion; }
  // Grows whenever the set's own child list changes, also behind the index's back.
  std::uint32_t ChildListStamp() const { return ChildListVersion(); }
  // The point exists and is valid in two (three) dimensions; false when absent.
  bool IsValid2D(std::string_view Id);
  bool IsValid3D(std::string_view Id);
  // The point exists, valid or not.
  bool Exists(std::string_view Id);
  // Rebuilds the index from the children, nested sets included. Of several points (or nested
  // sets) with one Id the last in document order is found.
  void Rehash();
  // Rehash, unless the index still holds as many entries as the set has children (nested sets
  // checked the same way), as it does after AddPoint and DeletePoint.
  void RehashWhenStale();
  // Clears the point when it exists; nothing otherwise.
  void ClearPoint(std::string_view Id);
  // Clears every point, nested sets included; no element is removed.
  void ClearAllPoints();
  // Removes every point element, nested sets included; the nested set elements stay, empty.
  void DeleteAllPoints();
  // The Ids of the direct points, in index order (bucket by bucket).
  std::vector<std::string> GetHashKeys() const;
  // Calls F with each of those Ids, in that order, without copying one.
  template <class F>
  void ForEachHashKey(F&& f) const {
    if (HashedPoints) HashedPoints->ForEachKey(f);
  }
  // The index holds every child of the set, each a point or a nested set, as the child list
  // stands: ForEachHashKey and ForEachNestedSet name them all.
  bool IndexHoldsEveryChild() const { return IsBound() && FWholeAt != 0 && FWholeAt == ChildListVersion(); }
  // Calls F with each nested set and its Id, in the order they were indexed.
  template <class F>
  void ForEachNestedSet(F&& f) const {
    for (const std::weak_ptr<TXMLPoints>& slot : FSetSlots)
      if (const std::shared_ptr<TXMLPoints> set = slot.lock()) f(set->AttributeView("Id"), *set);
  }
  // Update on every point, nested sets included.
  void Update();
  // Number of direct points in the index.
  int Count() const;
  // The existing point when it is valid in two dimensions; otherwise a new point with empty "X"
  // and "Y" appended (an invalid older element of the same Id stays and is no longer found).
  // An Id with a "." goes to the nested set of its prefix, which is created when missing: first
  // among the children for "photo", last for any other prefix. Null when the set is unbound.
  IXMLPoint AddPoint(std::string_view Id);
  // A point as a copy into a set stores it: its Id, X and Y, and Z where WithZ.
  struct TCopiedPoint {
    std::string Id;
    double X = 0, Y = 0, Z = 0;
    bool WithZ = false;
  };
  // What AddPoint(Id), SetX, SetY and (where WithZ) SetZ of each copy in turn make of a set with
  // no children, made in one pass: a point whose Id came before takes the later values in place,
  // the nested sets go where AddPoint puts them, and the index is built as the points are made.
  // False, changing nothing, where the set has children, is unbound, or a value has no text.
  bool AppendCopiedPoints(const std::vector<TCopiedPoint>& Copies);
  // AddPoint, then an empty "Z" appended to the point (also when it already had one).
  IXMLPoint Add3DPoint(std::string_view Id);
  // Removes the point: a direct point from this set, an Id with a "." from the nested set of its
  // prefix. Nothing when absent.
  void DeletePoint(std::string_view Id);
  // ScalePoint on every direct point, and with Iterative on the points of nested sets too.
  void ScalePoints(double Scale, bool Iterative);
  void ScalePointsXY(double ScaleX, double ScaleY, bool Iterative);
  // Iteration over the direct children of a set without nested sets: null at the end; a child
  // that is not a point (a nested set) raises EIntfCastError. GetNext of null is null.
  IXMLPoint GetFirst();
  IXMLPoint GetNext(const IXMLNode& Current);
  // The set holds digitised landmarks: it is the "Points" or "PhotoPoints" of an analysis, or a
  // set nested in one. Decided when the node is made; its points round what they store.
  bool HoldsLandmarks() const { return FHoldsLandmarks; }

protected:
  void AfterConstruction() override;

private:
  struct TCopyBlock;
  void AppendBlock(const TCopyBlock& Block);
  // The nested set whose "Id" equals Prefix (the last of several); null when none.
  IXMLPoints FindPointSet(std::string_view Prefix) const;
  IXMLPoint FindDirectPoint(std::string_view Id) const;
  void IndexPoint(const IXMLPoint& point);
  void IndexSet(const IXMLPoints& set);
  // Every change of the index passes here: the versions of this set and of the sets around it.
  void IndexChanged();

  // Id to a slot holding the node. The slots are weak so that the index never keeps a removed
  // element alive and never answers with a freed one, even when a caller forgot to Rehash.
  std::unique_ptr<THash> HashedPoints;
  std::unique_ptr<THash> HashedSets;
  std::deque<std::weak_ptr<TXMLPoint>> FPointSlots;
  std::deque<std::weak_ptr<TXMLPoints>> FSetSlots;
  bool FHoldsLandmarks = false;
  std::uint64_t FIndexVersion = 0;
  // The child list version at which the index held one entry for every child, so that while the
  // list stays the same RehashWhenStale need not count the children; 0: not known to.
  std::uint32_t FWholeAt = 0;
};
