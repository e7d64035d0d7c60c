#pragma once
// The predefined structures: standard outlines (teeth and other shapes) laid onto two landmarks of
// a patient, read from the reference file "PredefinedStructures.xml" and never modified.
//
// Root "PredefinedStructures" with "Structure" children (attribute "Id"); a structure holds first
// its "ReferencePoint" children, then its outline "Point" children, both landmark points whose
// coordinates lie in the structure's own frame (origin at the first landmark of the tooth axis).
// A missing attribute is no value here: it matches no Id, not even the empty one.

#include <string_view>

#include "model/NodeIndex.h"
#include "model/Point.h"
#include "model/XMLNode.h"

class TXMLPredefinedStructure : public TXMLNode {
public:
  // The child at Index (0 is the first reference point); raises EXMLError outside the children
  // and EIntfCastError when that child is not a point.
  IXMLPoint GetReferencePoint(int Index);
  // The Index-th outline point (0 is the first after the reference points); errors as above.
  IXMLPoint GetPoint(int Index);
  // The first outline point whose attribute "Id" equals Id; null when none.
  IXMLPoint GetPointById(std::string_view Id);
  // The number of leading "ReferencePoint" children; remembered once it is not 0.
  int ReferencePointCount();
  // The number of children after the reference points.
  int PointCount();

protected:
  void AfterConstruction() override;

private:
  IXMLPoint PointAt(long long index);

  int RPCount = 0;
};

class TXMLPredefinedStructures : public TXMLNode {
public:
  // The last "Structure" child whose attribute "Id" equals Id exactly; null when none.
  IXMLPredefinedStructure GetStructure(std::string_view Id);

protected:
  void AfterConstruction() override;

private:
  // Every tooth of every analysis asks for its outline on each recomputation.
  TXMLNodeIndex<TXMLPredefinedStructure> FStructuresById;
};

// The root of a loaded predefined-structures document; raises EXMLError when the root has
// another name.
IXMLPredefinedStructures GetPredefinedStructures(TXMLDocument& Doc);
