#pragma once
// A landmark analysis: the element "Lateral", "Frontal", "UpperArch", "LowerArch" or
// "Articulator" of a stage or a simulation.
//
// It holds the digitised landmarks ("Points"), those placed on the facial photo ("PhotoPoints",
// under their plain Id), the constructed ones ("CalculatedPoints", the photo-based ones in its
// nested set "photo") and two backup sets that other parts keep. An Id "photo.<id>" names a photo
// landmark; every other Id a digitised or constructed one. Coordinates are in hundredths of a
// millimetre in the analysis' own frame; angles are in degrees.
//
// The constructions write their result into a calculated point, created on first use and never
// deleted; a construction whose inputs are not all valid clears its result instead. A result that
// cannot be computed (an infinity, a NaN, a value beyond the document's integer range) leaves the
// whole result point cleared, never a half-written one. Motions move the listed points wherever
// they live and skip the invalid ones; a point moved beyond what a coordinate holds is cleared
// the same way. Nothing here raises for a missing or invalid landmark. An analysis without
// "CalculatedPoints" (every analysis is made with one) keeps no results: constructions write
// nothing there.
//
// Where a digitised point of an Id is present but not valid and a constructed point of the same Id
// is valid, IsValid2D answers true while GetPoint answers the digitised one; the constructions and
// motions read and move the valid one.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/Point.h"
#include "model/PredefinedStructures.h"
#include "model/XMLNode.h"

// The analysis element names, in the order a data set keeps them.
inline constexpr std::array<const char*, 5> AnalysisNames = {"Lateral", "Frontal", "UpperArch", "LowerArch",
                                                             "Articulator"};
// Name is one of AnalysisNames (case-sensitive).
bool IsAnalysisName(std::string_view Name);

class TXMLPointData : public TXMLNode {
public:
  // Clean of each picture and point set present; the last call before the document goes away.
  void Clean();

  // The child of that name; null when absent.
  IXMLPoints Points();
  IXMLPoints PhotoPoints();
  IXMLPoints CalculatedPoints();
  IXMLDate Date();
  IXMLPicture Xray();
  IXMLPicture Photo();
  IXMLPicture Model();
  IXMLVariables GetVariables();
  // The child Name ("Xray", "Photo" or "Model"); null when absent. Raises EIntfCastError when
  // the child of that name is not a picture.
  IXMLPicture GetPicture(std::string_view Name);

  // The point of Id: from "Points", else from "CalculatedPoints", else (for "photo.<id>") from
  // "PhotoPoints"; the first one found, valid or not; null when none exists.
  IXMLPoint GetPoint(std::string_view Id);
  // Valid in two dimensions in the same order as GetPoint, moving on past a set whose point is
  // not valid; false when no set holds a valid one.
  bool IsValid2D(std::string_view Id);
  // Valid in three dimensions in "Points", else in "CalculatedPoints" (photo landmarks never).
  bool IsValid3D(std::string_view Id);
  // The point IsValid2D finds valid (where the constructions read Id); null when none is.
  IXMLPoint GetValidPoint(std::string_view Id);
  // Exists, valid or not, in the order of GetPoint.
  bool Exists(std::string_view Id);
  // True only for a "Lateral" analysis whose "re1" is valid with X > 0.
  bool IsMirrored();

  // "CalculatedPoints".GetPoint; null when absent (or when the analysis has no such set).
  IXMLPoint GetCalculatedPoint(std::string_view Id);
  // The calculated point, added when missing; null only when the analysis has no
  // "CalculatedPoints", which every analysis is made with.
  IXMLPoint GetOrAddCalculatedPoint(std::string_view Id);
  // Clears the calculated point when it exists (the element stays); nothing otherwise.
  void ClearCalculationPoint(std::string_view Id);

  // A new or the existing valid point: "photo.<id>" in "PhotoPoints" as <id>, any other Id in
  // "Points" under the part after its first "." (so another prefix is dropped). Null when the
  // set is absent.
  IXMLPoint AddPoint(std::string_view Id);
  // Removes the point from the set AddPoint would use; nothing when absent.
  void DeletePoint(std::string_view Id);

  // The construction scripts: the second rebuilds the constructed points after every change, the
  // first adds the osteotomy points before a surgical simulation.
  virtual void CalculateSimulationPoints();
  virtual void CalculatePoints(const IXMLPredefinedStructures& PSS, const std::string& StageType);
  // CalculatePoints, then the calculated points are re-indexed. The cached unrounded values stay.
  // With the shortcut UpdateOnlyChangedAnalyses nothing is done when nothing in the analysis,
  // in PSS and in the stage type changed since the last Update built the points.
  void Update(const IXMLPredefinedStructures& PSS, const std::string& StageType);
  // The constructed points still follow from what the analysis holds: nothing changed since the
  // last Update.
  bool PointsCurrent() const;
  // The stage type the last Update built the points for, while they are current and PSS (at its
  // present stamp) is what it read; none otherwise.
  std::optional<std::string> BuiltFor(const IXMLPredefinedStructures& PSS) const;
  // The constructed points as they stand are what Update builds for StageType and PSS: those of an
  // analysis that BuiltFor answered so, copied with their exact coordinates. The next Update for
  // the same keeps them, as it keeps the original's.
  void TakeAsBuilt(const IXMLPredefinedStructures& PSS, const std::string& StageType);
  // The variables are measured from the points, never the reverse: a caller that changed only
  // the variables since the last Update calls this, so the next Update need not rebuild the
  // points for that change.
  void OnlyVariablesChanged();
  // Deletes the measured variables; the points stay current when they were.
  void DeleteAllVariables();

  // What the evaluator last measured the variables from; the evaluator alone reads and writes it.
  struct TMeasured {
    // The change epoch closed after the measurement; 0: none to rely on.
    std::uint64_t At = 0;
    std::weak_ptr<TXMLNode> Definitions, DataSet, Reference, Base;
    bool HadReference = false, HadBase = false;
    std::string Sex;
    double AgeYears = -1;
    bool Adult = false;
  };
  TMeasured& Measured() { return FMeasured; }

  // --- measurements (document units, degrees) ---------------------------------------------------

  // Distance of the two points; 0 when either is not valid.
  double GetLength(std::string_view P1, std::string_view P2);
  // GetLength(P1, P2), negated when P2 is at least as far from RefP as P1; 0 when any of the
  // three is not valid.
  double GetChangeLength(std::string_view P1, std::string_view P2, std::string_view RefP);
  // Angle from line L to line K in [-45, 360). No validity test: an invalid coordinate, and
  // every coordinate of a point that exists nowhere, counts as 0.
  double GetAngleFromLineLToK(std::string_view Pl1, std::string_view Pl2, std::string_view Pk1,
                              std::string_view Pk2);
  // Direction of the line in [0, 360), -90 for a zero-length line; coordinates as above.
  double GetAngleFromHorizontal(std::string_view Pl1, std::string_view Pl2);

  // --- assignments ----------------------------------------------------------------------------

  // The calculated point Dest gets Source's X and Y when Source is valid; cleared otherwise.
  void AssignPoint(std::string_view Dest, std::string_view Source);
  // As AssignPoint with Z as well (a missing Z of Source arrives as 0).
  void Assign3DPoint(std::string_view Dest, std::string_view Source);
  // When Source is valid and Dest exists in any set, that point (the one GetPoint finds, also a
  // digitised one) gets X, Y and Z of Source; nothing otherwise.
  void Assign3DInputPoint(std::string_view Dest, std::string_view Source);
  // The calculated point Dest gets (Source.Z - 3500, Source.Y), an articulator point seen from
  // the front 35 mm to the side; cleared when Source is not valid.
  void AssignFArtPoint(std::string_view Dest, std::string_view Source);

  // --- constructions: result PRes (ResP) is a calculated point ------------------------------------
  // With an input that is not valid the result is cleared (the inverse projections excepted).

  // P1 + L2*d + L1*(d.y, -d.x) with d = P2 - P1: L2 the fraction along, L1 the fraction across.
  void CalculateTrans(std::string_view PRes, std::string_view P1, std::string_view P2, double L1,
                      double L2);
  void CalculateMean(std::string_view PRes, std::string_view P1, std::string_view P2);
  // P1 + Prop*(P2 - P1).
  void CalculatePropMean(std::string_view PRes, std::string_view P1, std::string_view P2,
                         double Prop);
  // Crossing of lines L and K; parallel lines give the point of L at the mean of the four x.
  void CalculateIntersection(std::string_view PRes, std::string_view Pl1, std::string_view Pl2,
                             std::string_view Pk1, std::string_view Pk2);
  // Crossing of line K with the outline of the tooth Style laid onto the axis Pl1->Pl2, searched
  // along the outline points at the positions Indices (counted after the reference points); the
  // plain crossing of the axis with K when it lies outside the axis' y range, when no outline
  // segment is crossed, or when the structure or one of its points is not there.
  void CalculateToothIntersection(std::string_view PRes, std::string_view Pl1,
                                  std::string_view Pl2, std::string_view Pk1,
                                  std::string_view Pk2, std::string_view Style,
                                  const IXMLPredefinedStructures& PSS,
                                  const std::vector<int>& Indices);
  // Foot of the perpendicular from P on line L.
  void CalculateProjection(std::string_view PRes, std::string_view P, std::string_view Pl1,
                           std::string_view Pl2);
  // The point of line L with P's x.
  void CalculateVertProjection(std::string_view PRes, std::string_view P, std::string_view Pl1,
                               std::string_view Pl2);
  // The point of line L with P's y; a horizontal line leaves the result cleared (x = 1e11 is
  // beyond what a coordinate holds).
  void CalculateHoriProjection(std::string_view PRes, std::string_view P, std::string_view Pl1,
                               std::string_view Pl2);
  // The outline point Coord of the tooth Style laid onto the axis P1->P2; cleared when the
  // structure, its first reference point or the point Coord is missing, or when the first
  // reference point lies at the structure's origin.
  void CalculateToothCoord(std::string_view PRes, std::string_view Coord, std::string_view P1,
                           std::string_view P2, std::string_view Style,
                           const IXMLPredefinedStructures& PSS);
  // The point Len beside RefP1, perpendicular to RefP1->RefP2: on the side of that direction
  // turned by +90 degrees (1) or -90 degrees (2); a negative Len goes to the other side, coinciding
  // reference points give RefP1. With a reference point not valid nothing changes.
  void CalculateInverseProjection1(std::string_view ResP, std::string_view RefP1,
                                   std::string_view RefP2, double Len);
  void CalculateInverseProjection2(std::string_view ResP, std::string_view RefP1,
                                   std::string_view RefP2, double Len);
  // Crossing of line L with the line through P parallel to K; cleared when L and K are parallel.
  void CalculateParProjection(std::string_view PRes, std::string_view P, std::string_view Pl1,
                              std::string_view Pl2, std::string_view Pk1, std::string_view Pk2);
  // P2 rotated about P1 by Angle degrees.
  void CalculateRotation(std::string_view PRes, std::string_view P1, std::string_view P2,
                         double Angle);

  // --- motions: the listed points move in place; invalid ones are skipped ------------------------

  // Every listed point moves by Len along the direction from RefP to the first listed point
  // (away from RefP for a positive Len); nothing when RefP or the first point is not valid, no
  // motion when they coincide.
  void Grow(const std::vector<std::string>& Pts, std::string_view RefP, double Len);
  // Rotation by Angle degrees about Center in the X-Y plane; nothing when Center is not valid.
  void Rotate(const std::vector<std::string>& Pts, std::string_view Center, double Angle);
  // The same in the X-Z plane (X as x, Z as y) and in the Y-Z plane (Y as x, Z as y).
  void RotateHoriz(const std::vector<std::string>& Pts, std::string_view Center, double Angle);
  void RotateVert(const std::vector<std::string>& Pts, std::string_view Center, double Angle);
  // Right-handed rotation by Angle degrees about the axis through A towards B; nothing when A or
  // B is not valid.
  void Rotate3D(const std::vector<std::string>& Pts, std::string_view A, std::string_view B,
                double Angle);
  // Moves by (DX, DY) in document units.
  void Translate(const std::vector<std::string>& Pts, double DX, double DY);
  // Z (created when missing) or Y grows by 100 * Dist, Dist in millimetres.
  void Shift(const std::vector<std::string>& Pts, double Dist);
  void ShiftVert(const std::vector<std::string>& Pts, double Dist);
  // Each calculated point Dest[i] becomes Source[i] carried by the rigid motion that takes
  // From1 onto To1 and the direction From1->From2 onto To1->To2; cleared when Source[i] is not
  // valid. With a line point not valid every Dest is cleared; with lists of unequal length
  // nothing changes.
  void AssignRelok(const std::vector<std::string>& Dest, const std::vector<std::string>& Source,
                   std::string_view To1, std::string_view To2, std::string_view From1,
                   std::string_view From2);
  // AssignRelok with Dest[i] = Prefix + Ids[i] and Source = Ids.
  void AssignRelokPrefix(std::string_view Prefix, const std::vector<std::string>& Ids,
                         std::string_view To1, std::string_view To2, std::string_view From1,
                         std::string_view From2);

  // --- teeth on the dental-arch curve y = -A*(e^(-Bx) + e^(Bx) - 2) - OffsetY ------------------

  // The calculated point p1 gets (X, Y); (X, Y) moves along the curve in direction S (+1, -1) to
  // the straight distance |refp1 refp2| and becomes the calculated point p2, ready for the next
  // tooth. Nothing (X, Y unchanged) when refp1 or refp2 is not valid.
  void PlaceToothOnArchCross(double& X, double& Y, double S, double A, double B, double OffsetY,
                             std::string_view p1, std::string_view p2, std::string_view refp1,
                             std::string_view refp2);
  // In this dental-arch analysis, res1 and res2 become the tooth whose length is that of lp1-lp2
  // seen along the line lrp1-lrp2 of Lateral, placed on the curve through ap2 and ap3 (relative
  // to ap1) with the width |ap4 ap5|. Nothing when Lateral is null or a point is not valid.
  void PlaceShadowToothOnArch(double S, const IXMLPointData& Lateral, std::string_view lp1,
                              std::string_view lp2, std::string_view lrp1, std::string_view lrp2,
                              std::string_view ap1, std::string_view ap2, std::string_view ap3,
                              std::string_view ap4, std::string_view ap5, std::string_view res1,
                              std::string_view res2);

protected:
  void AfterConstruction() override;

private:
  enum TSetIndex { kPointsSet, kCalculatedSet, kPhotoSet, kSetCount };
  // The child FindChild finds for the set's name, as a pointer kept while the child list stays
  // as it was: the element holds its node object alive in the document's cache. Null when absent
  // or unbound; raises EIntfCastError when that child is not a point set (null without Raise).
  TXMLPoints* SetPtr(TSetIndex Which, bool Raise = true) const;
  IXMLPoints PointSet(TSetIndex Which) const;
  // GetPoint (with ValidOnly GetValidPoint) without a reference of its own, for reads that end
  // before anything is removed from the document.
  TXMLPoint* PointPtr(std::string_view Id, bool ValidOnly = false) const;
  // What the three sets' searches find for an Id, each point with the slot that tells whether it
  // is still alive; null where a set finds none.
  struct TFound {
    const std::weak_ptr<TXMLPoint>* Slot = nullptr;
    TXMLPoint* Point = nullptr;
  };
  struct TIndexed {
    std::string Id;
    std::uint32_t Hash = 0;
    TFound Sets[kSetCount];
  };
  // The analysis' landmarks by Id, kept from the first look-up of each Id while none of the three
  // sets' indexes and child lists changed: the index is built again in Indexed alone, and kept
  // across a change only where CalculatedPtr brings it up to date itself. An entry
  // whose point has gone (a point removed without the Rehash its set asks for) is searched again.
  TIndexed& Indexed(std::string_view Id) const;
  // The index still answers as the sets' searches do.
  bool IndexHolds() const;
  // The calculated point, added when missing (the index kept, where it provably still holds);
  // null when the analysis has no "CalculatedPoints".
  TXMLPoint* CalculatedPtr(std::string_view Id);
  void SearchSets(TIndexed& Entry) const;
  void ForgetIndex() const;
  // The point set Which finds for Id through the index.
  TXMLPoint* IndexedPoint(const TIndexed& Entry, TSetIndex Which) const;
  // X and Y of the valid point; false (X, Y untouched) when there is none.
  bool ValidXY(std::string_view Id, double& X, double& Y);
  // Two lines given by their points, and where they cross.
  struct TLineCrossing {
    double l1x, l1y, l2x, l2y, k1x, k1y, k2x, k2y, rx, ry;
  };
  // False when a point of either line is not valid.
  bool CrossLines(std::string_view Pl1, std::string_view Pl2, std::string_view Pk1,
                  std::string_view Pk2, TLineCrossing& Lines);
  // X and Y of the valid point, else of the point found (0 where invalid), else 0.
  void AnyXY(std::string_view Id, double& X, double& Y);
  // Writes the calculated point PRes, clearing it when the value cannot be stored.
  void SetResult(std::string_view PRes, double X, double Y);
  // The three point-on-line projections differ only in the geometry routine they apply.
  using TLineProjection = void (*)(double, double, double, double, double, double, double&, double&);
  void ProjectOnLine(TLineProjection Projection, std::string_view PRes, std::string_view P,
                     std::string_view Pl1, std::string_view Pl2);
  void InverseProjection(std::string_view ResP, std::string_view RefP1, std::string_view RefP2,
                         double Len, double Side);
  // The listed points that are valid, each once per mention.
  std::vector<IXMLPoint> ValidPoints(const std::vector<std::string>& Pts);

  // What the last Update built the points from: the change epoch it closed (0: none yet), the
  // predefined structures (and their stamp then) and the stage type.
  std::uint64_t FBuiltAt = 0;
  std::weak_ptr<TXMLNode> FBuiltWith;
  std::uint64_t FBuiltWithStamp = 0;
  std::string FBuiltFor;
  TMeasured FMeasured;
  // What SetPtr found while the child list was at FSetsVersion; bit i of FSetsKnown: set i looked for.
  mutable TXMLPoints* FSets[kSetCount] = {};
  mutable unsigned FSetsKnown = 0;
  mutable std::uint32_t FSetsVersion = 0;
  // The index: open addressing by the Id's hash, at most half full; what it was built from.
  struct TIndexKey {
    TXMLPoints* Set = nullptr;
    std::uint64_t Version = 0;
    std::uint32_t ChildList = 0;
  };
  mutable std::vector<TIndexed> FIndex;
  struct TIndexSlot {
    std::uint32_t Hash = 0;
    std::uint32_t Entry = 0;  // 1 + the entry's position; 0 for an empty slot
  };
  mutable std::vector<TIndexSlot> FIndexSlots;
  mutable TIndexKey FIndexKey[kSetCount];
  mutable std::uint32_t FIndexOwnList = 0;
};
