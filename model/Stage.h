#pragma once
// The data sets of a patient: stages (the records of one date, element "Stage") and simulations
// (predicted records, element "Simulation", simulation/Simulation.h), both TXMLDataSet.
//
// A data set holds its number "No", its "Date" and up to five analyses, which stand after its
// other children in the order "Lateral", "Frontal", "UpperArch", "LowerArch", "Articulator". Its
// visibility is kept in memory only: every node object starts invisible, so every load does.
//
// The relocations carry landmarks between coordinate frames by a rigid motion (rotation about
// the first line's start through the angle between the lines, then the translation from the first
// line's start to the second's). Coordinates are hundredths of a millimetre. Points are read
// where the analysis finds them valid (IsValid2D) and written as calculated points. A relocation
// whose line points are not all valid changes nothing; it never clears a point.

#include <string>
#include <string_view>
#include <vector>

#include "model/XMLNode.h"

class TXMLDataSet : public TXMLNode {
public:
  // "DataSet" followed by No; a stage and a simulation answer their own prefix.
  virtual std::string Identifier() const;
  // The text of "No" ("1" to "9" in practice); "0" when the element is missing.
  std::string No() const;
  // Sets the text of "No", appending the element when missing.
  void SetNo(std::string_view Value);
  // "Date"; null when missing.
  IXMLDate GetDate() const;

  // The display flag: false for every new node object, never stored.
  bool Visible() const { return FVisible; }
  void SetVisible(bool Value) { FVisible = Value; }

  // The first analysis of that name; null when missing.
  IXMLPointData Lateral() const;
  IXMLPointData Frontal() const;
  IXMLPointData UpperArch() const;
  IXMLPointData LowerArch() const;
  IXMLArticulatorData Articulator() const;
  // Moves Analysis (an element of this document, also a removed one) to the end of the children,
  // then OrderAnalyses. An analysis of the same name already there stays; nothing for null.
  // Raises EXMLError for an element of another document.
  void SetLateral(const IXMLPointData& Analysis);
  void SetFrontal(const IXMLPointData& Analysis);
  void SetUpperArch(const IXMLPointData& Analysis);
  void SetLowerArch(const IXMLPointData& Analysis);
  void SetArticulator(const IXMLArticulatorData& Analysis);
  // Moves the first "Frontal", "UpperArch", "LowerArch" and "Articulator" present, in this order,
  // to the end; "Lateral" stays where it is and so ends up in front of the other four.
  void OrderAnalyses();

  // Deletes the measured variables of every analysis present, the Articulator's included.
  void DeleteAllVariables();
  // The child of that element name as an analysis; null when missing. Raises EIntfCastError for
  // a child that is not an analysis ("Date", "No").
  IXMLPointData GetAnalysis(std::string_view Name) const;
  // Clean of the Lateral, Frontal, UpperArch and LowerArch present; the Articulator is left alone.
  void Clean();

  // Ref's landmark P, carried by the motion that maps Ref's line PBase->PDir onto Res's line
  // PBase->PDir, becomes Res's calculated point P. Nothing unless Res and Ref are given, Ref's
  // P, PBase, PDir and Res's PBase, PDir are valid.
  static void RelokXY(const IXMLPointData& Res, const IXMLPointData& Ref, std::string_view P,
                      std::string_view PBase, std::string_view PDir);
  // Each valid landmark of Ids moves by the motion that maps Analysis' line C->D onto its line
  // A->B, taken from their positions before the first move; invalid ones keep what they had.
  // Nothing unless Analysis is given, C, D, A, B are valid and neither line has zero length.
  static void RelokMXY(const IXMLPointData& Analysis, const std::vector<std::string>& Ids,
                       std::string_view A, std::string_view B, std::string_view C,
                       std::string_view D);
  // Each valid landmark SrcIds[i] of Src, carried by the motion that maps Src's line C->D onto
  // Res's line A->B, becomes Res's calculated point ResIds[i]. ResIds drives the loop; entries
  // missing from a shorter SrcIds count as invalid. Nothing unless Res and Src are given and
  // Src's C, D and Res's A, B are valid and neither line has zero length.
  static void RelokMCrossXY(const IXMLPointData& Res, const std::vector<std::string>& ResIds,
                            std::string_view A, std::string_view B, const IXMLPointData& Src,
                            const std::vector<std::string>& SrcIds, std::string_view C,
                            std::string_view D);

protected:
  void AfterConstruction() override;
  // The first child of that name as T; null when missing.
  template <class T>
  std::shared_ptr<T> ChildAs(std::string_view Name) const {
    IXMLNode child = FindChild(Name);
    return child ? child->As<T>() : nullptr;
  }

private:
  void AppendAnalysis(const IXMLNode& Analysis);

  bool FVisible = false;
};

// Element "Stage": a data set with its type, regimen, bone stages, tooth count, height, forced
// ages and the computed ages and heights ("CDS").
class TXMLStage : public TXMLDataSet {
public:
  // "Stage" followed by No ("Stage3").
  std::string Identifier() const override;

  // The computed ages and heights; null when missing.
  IXMLCDS CDS() const;
  // The ages entered by hand; null when missing.
  IXMLAge ForcedSkeletalAge() const;
  IXMLAge ForcedDentalAge() const;

  // The stage type ("MA", "GA", "TP", ...), text of "Type". Raises EXMLError, read or write, when
  // the stage has no "Type" (every stage made from the schema has one).
  std::string StageType() const;
  void SetStageType(std::string_view Value);

  // The consolidation of the stage's analyses after each has rebuilt its own points: the shadow
  // molars of the arches, the articulator's two constructions from the lateral landmarks and
  // back ("la" points), and the lateral "la" copies moved with the mandible. Runs only what the
  // analyses present allow (nothing without a Lateral); a missing landmark is never an error.
  // Raises what the articulator's construction raises for a missing or malformed setting. PSS
  // goes to that construction.
  void Update(const IXMLPredefinedStructures& PSS);

  // The date elements; null when missing. Date is the data set's GetDate.
  IXMLDate Date() const;
  IXMLDate DateOfRusStages() const;
  IXMLDate DateOfTeeth() const;
  IXMLDate DateOfHeight() const;
  // The plain children "RusStages" (13 bone stages), "NoOfTeeth" (erupted teeth) and "Height"
  // (centimetres, "." as the separator); null when missing.
  IXMLNode RusStagesNode() const;
  IXMLNode NoOfTeethNode() const;
  IXMLNode HeightNode() const;

  // The name of the stage's regimen, text of "Regimen". Raises EXMLError, read or write, when the
  // stage has no "Regimen".
  std::string RegimenName() const;
  void SetRegimenName(std::string_view Value);

protected:
  void AfterConstruction() override;

private:
  IXMLNode RequiredChild(std::string_view Name) const;
};
