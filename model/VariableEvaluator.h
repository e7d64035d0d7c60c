#pragma once
// The measurement evaluator: turns the landmarks of one analysis into its measured variables,
// one per definition of the active definition set, with the norm for the patient's sex and the
// data set's age and an interpretation against a partner variable.
//
// Operands are resolved by the text before their first ".": none, the analysis itself; "photo"
// (points only), the analysis' photo landmarks under the whole text; "base", the analysis of the
// same name in the first stage (simulations have none); "ref", that analysis in the reference
// stage; any other prefix, the sister analysis of that name in the same data set, or, when the
// data set has none, for points the whole text in the analysis itself (nested groups such as
// "LowerMain.ciii"). A definition whose operands are not all there removes its variable; a value
// that cannot be computed (a zero denominator, a line or axis of zero length) leaves the
// variable with an empty value. Coordinates are hundredths of a millimetre; lengths and
// coordinates are stored in millimetres, angles in degrees.
//
// The evaluator keeps no state of the document between calls: it reads the stages' visibility
// and ages when it evaluates. A "Variable" operand or a "Reference" partner is found only when
// its own definition was evaluated before.

#include <cstddef>
#include <string>
#include <vector>

#include "model/XMLForward.h"

struct TDefinitionPlan;

class TVariableEvaluator {
public:
  // Stages: the patient's stages in document order (the first one is the base stage). Sex: the
  // main data's "Sex" text, which picks the norms ("Male", "Female"; any other text has none).
  // Stage1AsReference: the patient's VariableStage1AsReference.
  TVariableEvaluator(std::vector<IXMLStage> Stages, std::string Sex, bool Stage1AsReference);

  // The "Stage" children of the element "Stages" that are stage nodes, in document order;
  // empty for null.
  static std::vector<IXMLStage> StagesOf(const IXMLNode& Stages);

  // Rebuilds PD's constructed points (Update with PSS and StageType), then evaluates every
  // definition of VDefs, group by group in document order, three times in succession. With VDefs
  // null only the points are rebuilt; nothing for a null PD.
  void UpdatePointDataVariables(const IXMLPointData& PD, const IXMLVariableDefs& VDefs,
                                const IXMLPredefinedStructures& PSS,
                                const std::string& StageType) const;
  // One analysis as UpdateAll measures it: its definitions (null: none, its variables are only
  // deleted) and the stage type its points are built for.
  struct TStep {
    IXMLPointData Analysis;
    IXMLVariableDefs Defs;
    std::string StageType;
  };
  // Every variable of the steps' analyses deleted, then each step measured in order by
  // UpdatePointDataVariables. With the shortcut MeasureAfreshOverHeld an analysis whose variables
  // are shaped as that measurement leaves them is measured over them instead, where nothing
  // measured before it reads them and the order of its definitions cannot matter. Raises as the
  // measurements from none raise, leaving what they leave.
  void MeasureAfresh(const std::vector<TStep>& Steps, const IXMLPredefinedStructures& PSS) const;
  // For PD whose variables are those a measurement from none gave before something it reads
  // changed: its points rebuilt as UpdatePointDataVariables rebuilds them and its definitions
  // (OnlyOtherDataSets: only those that read another data set, where nothing else they read
  // changed) evaluated once each, in order, over the variables it holds, as a measurement from
  // none would leave them. Answers false where that would not give what a measurement from none
  // gives (the order of VDefs' definitions matters, the first stage reads itself as its
  // reference, or a variable PD lacked would be added after the others rather than in its
  // place); PD is then to be measured from none. The caller sees to it that no other analysis
  // of the data set reads PD's variables or is read by it. True for a null PD or VDefs.
  bool UpdateVariablesOverHeld(const IXMLPointData& PD, const IXMLVariableDefs& VDefs,
                               const IXMLPredefinedStructures& PSS, const std::string& StageType,
                               bool OnlyOtherDataSets) const;
  // Evaluates one definition for PD: the variable of the definition's Id is made or updated, or
  // removed when an operand is missing. Nothing for a null PD or VDef, a definition without
  // "Calculation" or without operands, or an analysis without "Variables". A norm text or a
  // constant that is no real, a stored operand value that is no real, an age text that is no
  // age and a simulation's unreadable "Reference1" or "Period" raise EConvertError.
  void UpdatePointDataVariable(const IXMLPointData& PD, const IXMLVariableDef& VDef) const;

  // The stage whose analyses "ref" operands read for data set DS. For a stage: the nearest
  // visible stage before it, or the first stage with Stage1AsReference, else the first stage
  // (the first stage is its own reference). For a simulation: the stage numbered by its
  // "Reference1" (the last of several), or the last visible stage when that one is missing or
  // hidden; null for "None". Null for null and when there are no stages.
  IXMLStage ReferenceStage(const IXMLDataSet& DS) const;

  // The age the norms of DS are taken at.
  struct TNormAge {
    double Years = -1;   // -1: no age known
    bool Adult = false;  // no age known, but "Adult"
  };
  // From the "CDS" of the stage (of a simulation's "Reference1" stage): the skeletal age, else
  // the chronological age, in years; else adult when either says "Adult". A simulation adds its
  // "GeneralData" period (months) to a known age. No age for a stage without "CDS" and for a
  // simulation whose "Reference1" is "None" or names no stage.
  TNormAge NormAge(const IXMLDataSet& DS) const;

private:
  struct TScope;
  TScope ScopeOf(const IXMLPointData& PD) const;
  // UpdatePointDataVariables; with OverHeld over the variables PD holds, answering false (PD
  // then to be measured from none) where a definition before position AddsFrom of the plan
  // would add a variable after those held.
  bool Measure(const IXMLPointData& PD, const IXMLVariableDefs& VDefs, const IXMLPredefinedStructures& PSS,
               const std::string& StageType, bool OverHeld, std::size_t AddsFrom) const;
  void Evaluate(TScope& Scope, const TDefinitionPlan& Def) const;

  std::vector<IXMLStage> FStages;
  std::string FSex;
  bool FStage1AsReference;
};
