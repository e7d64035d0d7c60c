#pragma once
// The root "Patient" of a patient document: the way into its main data, stages and simulations,
// and the patient's rules (what may be added or deleted, which stage is the reference of an
// analysis kind, which numbers a stage may take), the drawing conditions of a data set, the
// drawing regimen of an analysis and the landmark order of a point set.
//
// The analysis names, always in this order: "Lateral", "Frontal", "UpperArch", "LowerArch",
// "Articulator". A stage is the reference of an analysis kind when it is the first stage whose
// analysis of that name has a valid "re1" (any Articulator counts).
//
// A patient document always holds "MainData", "Stages" and "Simulations" (the schema creates
// them); where one is missing its getter answers null and every rule and look-up treats it as
// empty. The rules and look-ups never raise and never change the document.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "model/Collections.h"
#include "model/XMLNode.h"

class TRegimenSource;

// The keywords that mark the main data of a statistics mean patient.
inline constexpr std::string_view StatisticsMeanKeywords = "Statistics Mean";

class TXMLPatient : public TXMLNode {
public:
  // Cleans every stage and simulation and removes them, resets VariableStage1AsReference and
  // both Current. The root and "MainData" stay as they are.
  void Clean();
  // Removes the stage, its pictures and point sets released first. The lateral rotation belongs
  // to the stages' lateral X-rays: once no stage keeps a Lateral analysis it is 0, or it would
  // turn the next X-ray on screen and paper. Every road that removes a stage or a stage's analysis
  // passes here or through RemoveStageAnalysis.
  void RemoveStage(const IXMLStage& Stage);
  // Removes the stage's analysis Name (its pictures released), under the same rule; nothing when
  // the stage lacks it.
  void RemoveStageAnalysis(const IXMLStage& Stage, std::string_view Name);

  // The children of those names; null when missing.
  IXMLStages Stages() const;
  IXMLSimulations Simulations() const;
  IXMLMaindata Maindata() const;
  // The collections' look-ups; null when none.
  IXMLStage GetStageByNo(int No) const;
  IXMLSimulation GetSimulationByNo(int No) const;

  // The attribute Attr of the main data's child Id; empty when either is missing. The main-data
  // editor keeps its per-row state there.
  std::string GetValueAttribute(std::string_view Id, std::string_view Attr) const;
  // Nothing when the child is missing.
  void SetValueAttribute(std::string_view Id, std::string_view Attr, std::string_view Value);
  // The first visible stage, else the first visible simulation; null when none is visible.
  IXMLDataSet GetFirstVisibleDataSet() const;
  // The text of "Identifier" when that element exists (even empty), else of "CPR", else
  // "No Identifier".
  std::string GetPatientIdentifier() const;

  // The first stage whose analysis Name has a valid "re1" (for "Articulator": which has one);
  // null when none.
  IXMLStage FindStageWithValidAnalysis(std::string_view Name) const;
  // Number of stages with an analysis of that name.
  int CountStagesWithAnalysis(std::string_view Name) const;
  // Appends, ascending, the numbers the current stage may be given: "1" alone for stage 1;
  // else its own number and the free numbers, less those up to the reference stage of a kind
  // the current stage also has, and, where the current stage is a reference, the numbers from
  // the next stage with that kind on. Nothing without a current stage. Raises EConvertError
  // when the current or a reference stage's "No" is not a number.
  void AddValidStagesNumbers(std::vector<std::string>& Values) const;
  // The first stage that has an analysis named View; null when none.
  IXMLStage GetReferenceStage(std::string_view View) const;

  // Some stage has a Lateral analysis.
  bool CanSimulate() const;
  // The stage is given and has a Lateral analysis.
  bool CanSimulateFromStage(const IXMLStage& Stage) const;
  // No stage yet, or the first stage's Lateral has valid analysis data; never with 9 stages.
  bool CanAddStage() const;
  // The first stage's Lateral has valid analysis data; never with 9 simulations.
  bool CanAddSimulation() const;
  // False for null, for stage "1" while there are other stages, and for a stage a simulation
  // refers to.
  bool CanDeleteStage(const IXMLStage& Stage) const;
  // Always true.
  bool CanDeleteSimulation(const IXMLSimulation& Simulation) const;
  // False for null; for a stage's Lateral while the stage has another analysis, or while it is
  // the reference Lateral and another stage has a Lateral too; for the Articulator of a stage a
  // simulation refers to. True otherwise.
  bool CanDeleteAnalysis(const IXMLPointData& Analysis) const;
  // The analysis has a "PhotoPoints" set holding at least one point.
  bool CanDeletePhoto(const IXMLPointData& Analysis) const;
  // The analysis is given and its "re1" is valid.
  bool HasValidAnalysisData(const IXMLPointData& Analysis) const;
  // Some simulation's "Reference1" or "Reference2" text equals the stage's "No"; false for null.
  bool IsReferenceForSimulation(const IXMLStage& Stage) const;

  // Empties Conditions and fills it with the stage's drawing-condition words: "Stage", then
  // "Ortho" or the surgical words of its type, then the contour words of its Lateral. Nothing
  // is added for null. Raises EXMLError when the stage has no "Type".
  void DetermineDrawingConditionsFromStage(const IXMLStage& Stage,
                                           std::vector<std::string>& Conditions) const;
  // The same for a simulation, by its type, treatment scenario, Articulator and Lateral, with
  // the words of the surgical cuts. Raises EXMLError when it has no "Type", or, being
  // surgical, no "TreatmentScenario".
  void DetermineDrawingConditionsFromSimulation(const IXMLSimulation& Simulation,
                                                std::vector<std::string>& Conditions) const;
  // The regimen of the first visible stage having the analysis AnalysisName that Regimens
  // knows, else of the first such stage visible or not, else Regimens' "Standard"; simulations
  // never choose. Null only when Regimens has none of these. Raises EXMLError when a stage
  // consulted has no "Regimen".
  IXMLRegimen GetDrawingRegimen(std::string_view AnalysisName, const TRegimenSource& Regimens) const;

  // Moves each point of Points that SequenceIds names (a point sequence's identifiers in
  // digitizing order) and that is valid to the end of its set, in sequence order; the other
  // points end up in front in their old order. A point of a nested set ("LowerMain.iii") moves
  // within that set. Points is re-indexed. Nothing for null.
  void SortPoints(const IXMLPoints& Points, const std::vector<std::string>& SequenceIds);
  // The same for a photo point set: each identifier is taken after its first "." ("photo.n"
  // names "n"), whole when it has none.
  void SortPhotoPoints(const IXMLPoints& Points, const std::vector<std::string>& SequenceIds);

  // Whether difference variables of a stage are taken against the first stage instead of the
  // previous visible one. In memory only: false for every new node object and after Clean.
  bool GetVariableStage1AsReference() const { return FVariableStage1AsReference; }
  void SetVariableStage1AsReference(bool State) { FVariableStage1AsReference = State; }
  // Number of visible stages plus visible simulations that have an analysis of that name.
  int GetNoVisibleAnalyses(std::string_view AnalysisType) const;

  // The main data's "Keywords" are exactly StatisticsMeanKeywords (Exactly), or hold them
  // anywhere; false without main data or keywords.
  bool IsStatisticsMean(bool Exactly) const;

  // --- recomputation: everything derived from the landmarks, rebuilt in the document ----------
  // A statistics mean patient (the main data's "Keywords" relate to "Statistics Mean") keeps some
  // derived data from its file: the ages when the keywords are exactly those words, the
  // simulated analyses when they hold them anywhere. A missing collection counts as empty, a
  // stage without "CDS" gets no ages. Errors of the constructions, the engine and the evaluator
  // end the operation; what was recomputed before keeps its new values.

  // Per stage the constructed points of its analyses, the stage consolidation and the ages;
  // then every simulation emptied and simulated again; then every variable deleted and, with
  // VDefSet given, measured again. Raises EConvertError for a "Reference1" or "Reference2" that
  // is neither "None" nor a number, EXMLError for a stage without "Type"; without VDefSet also
  // for an age (or simulated period) of a data set with an analysis that the measurement could
  // not read.
  void UpdateAll(const IXMLVariableDefsSet& VDefSet, const IXMLSimulationConstants& SimulationConstants,
                 const IXMLPredefinedStructures& PSS);
  // UpdateSimulation for every simulation, keeping the analyses they hold.
  void UpdateAllSimulations(const IXMLSimulationConstants& SimulationConstants,
                            const IXMLPredefinedStructures& PredefinedStructures);
  // Simulates again from the stage "Reference1" names and rebuilds the simulated analyses'
  // points; nothing for null, for "None", a number that names no stage, a reference stage
  // without Lateral, and for a statistics mean patient. Analyses the engine does not produce
  // stay as they are. Raises EConvertError as UpdateAll.
  void UpdateSimulation(const IXMLSimulation& Simulation, const IXMLSimulationConstants& SimulationConstants,
                        const IXMLPredefinedStructures& PredefinedStructures);
  // UpdateSimulation from no simulated analyses, as UpdateAll simulates: on top of its old
  // analyses a simulation does not give what it gives from none. A statistics mean patient keeps
  // them.
  void UpdateSimulationAfresh(const IXMLSimulation& Simulation, const IXMLSimulationConstants& SimulationConstants,
                              const IXMLPredefinedStructures& PredefinedStructures);
  // Running the simulation again now would build what it holds: its last run of this session
  // ended, nothing it read but the main data changed since (its reference stage's analyses and
  // type, its own children, the reference documents), and no step of it read what follows the
  // main data. False where that cannot be told.
  bool LastRunHolds(const IXMLSimulation& Simulation, const IXMLSimulationConstants& SimulationConstants,
                    const IXMLPredefinedStructures& PredefinedStructures) const;
  // Runs Change, which sets the editor's row states ("Expanded") within the simulations and
  // nothing else: a simulation whose last run held before it still holds after it.
  void ChangeRowStates(const std::function<void()>& Change);
  // The simulations whose "Reference1" names Stage, in order: all that a change of the stage can
  // reach. One whose "Reference1" cannot be read is among them. Empty for null.
  std::vector<IXMLSimulation> SimulationsFromStage(const IXMLStage& Stage) const;
  // The stage the simulation starts from ("Reference1"); null for "None" or a number of no stage.
  IXMLStage SimulationReference(const IXMLSimulation& Simulation) const;
  // UpdateVariables for each analysis name in order; nothing without VDefSet.
  void UpdateAllVariables(const IXMLVariableDefsSet& VDefSet, const IXMLPredefinedStructures& PSS);
  // Rebuilds the points and measures the variables of the analysis VDefs is for (its "Id") in
  // every stage and simulation that has one; a simulation's points take the type of its
  // reference stage, empty when there is none. Nothing for null.
  void UpdateVariables(const IXMLVariableDefs& VDefs, const IXMLPredefinedStructures& PSS);
  // The quick update after one landmark of the analysis View: from the current stage on and in
  // every simulation, or in the current simulation alone. The whole UpdateAllVariables when the
  // current data set shows an analysis and its variables expanded ("Expanded" "True" on both).
  // Nothing without VDefSet or a current data set.
  void UpdateCurrentVariables(const IXMLVariableDefsSet& VDefSet, const IXMLPredefinedStructures& PSS,
                              std::string_view View);
  // Deletes the variables of every analysis of every stage and simulation.
  void DeleteAllVariables();

protected:
  void AfterConstruction() override;

private:
  std::string MaindataText(std::string_view Name) const;
  std::string SimulationStageType(const IXMLSimulation& Simulation) const;
  // DeleteAllVariables, then UpdateAllVariables, over the variables held where that writes the
  // same.
  void MeasureAllAfresh(const IXMLVariableDefsSet& VDefSet, const IXMLPredefinedStructures& PSS);
  // UpdateSimulation; with FromEarlierRun the simulation's analyses are an earlier run's, which
  // the engine builds over as if the simulation held none.
  void SimulateOver(const IXMLSimulation& Simulation, const IXMLSimulationConstants& SimulationConstants,
                    const IXMLPredefinedStructures& PredefinedStructures, bool FromEarlierRun);
  // The lateral rotation 0 when no stage has a Lateral analysis.
  void ForgetLateralRotationWithoutLateral();

  bool FVariableStage1AsReference = false;
};

// The root of Doc as the patient, binding "Patient" to TXMLPatient; an empty document gets a
// new root "Patient" (without children). Raises EXMLError when the root has another name.
IXMLPatient GetPatient(TXMLDocument& Doc);

// --- numbers and types of new data sets (a null patient has none) ----------------------------

// The lowest number from 1 to 9 that no stage (simulation) has; 0 when all nine are taken.
int LowestFreeStageNo(const IXMLPatient& Patient);
int LowestFreeSimulationNo(const IXMLPatient& Patient);
// A stage other than Except (a simulation other than Except) has the "No" text No.
bool IsStageNoTaken(const IXMLPatient& Patient, std::string_view No, const IXMLStage& Except);
bool IsSimulationNoTaken(const IXMLPatient& Patient, std::string_view No, const IXMLSimulation& Except);

// Why CanAddStage refuses, as the greyed Add Stage command explains it: the nine stages, or what
// the first stage's lateral X-ray still needs. Empty when a stage can be added, and for null.
std::string StageAddRefusal(const IXMLPatient& Patient);

// What keeps the patient's data sets from fitting the window's nine of each kind: more than 9
// stages (simulations), one whose "No" is not one of "1" to "9", or two sharing a number; the
// sentence names the first such fault, stages before simulations. Empty when they fit, and for
// a null patient.
std::string DataSetNumbersFault(const IXMLPatient& Patient);

// The type of a stage that follows a stage of type Previous (empty: no stage before it).
std::string NewStageType(std::string_view Previous);
// The type of the stage with the highest number below No; empty when there is none. A stage
// added into a gap follows the stage numbered just below it, not the one it is sorted behind.
std::string PreviousStageType(const IXMLPatient& Patient, int No);
