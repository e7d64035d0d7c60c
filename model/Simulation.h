#pragma once
// Element "Simulation" of the patient's "Simulations": one planned treatment, a data set whose
// analyses the simulation engine predicts from a reference stage. It keeps no state: every read
// goes to the element's children by name.
//
// Its children besides the data set's: "Type" ("Growth", "Ortho", "Surgical"),
// "TreatmentScenario", "Reference1" and "Reference2" (a stage's No or "None"), "Description" and
// the six parameter frames (model/Frames.h). The frames of older documents ("Frame1" to
// "Frame4", "TeethAdjustment") are typed under those names too, but the frame getters know the
// current names only, so they answer null until the file upgrade renames the elements.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "model/Stage.h"

// The working state of a run, the simulation layer's (simulation/SimulationRun.h).
struct SimulationRun;

class TXMLSimulation : public TXMLDataSet {
public:
  // "Simulation" followed by No ("Simulation2"; "Simulation0" without "No").
  std::string Identifier() const override;

  // The simulation run, carried out by the simulation layer (model/SimulationEngine.h).
  // Copies the analyses Reference1 has into the simulation and moves their landmarks by the
  // frames; Reference2 is not read. Nothing when Reference1 is null or has no Lateral analysis.
  // Raises EXMLError, changing nothing, when SC is null; a "Period" or "AutoArticCorr" of
  // "GeneralData" that is missing or unreadable raises EConvertError once the copy is made.
  // Besides the simulation only Reference1's lateral point "acr" is written. With FromEarlierRun
  // the analyses the simulation holds are those of an earlier run, and it ends as it would from
  // none of them.
  void Simulate(const IXMLStage& Reference1, const IXMLStage& Reference2, const std::string& Sex,
                const std::string& Ethnic, const IXMLSimulationConstants& SC,
                const IXMLPredefinedStructures& PSS, bool FromEarlierRun = false);

  // Texts of "Type", "TreatmentScenario", "Reference1", "Reference2", stored as the caller gave
  // them. Each raises EXMLError when its element is missing (a simulation made from the schema
  // has them all).
  std::string SimulationType() const;
  std::string TreatmentScenario() const;
  std::string Reference1() const;
  std::string Reference2() const;
  void SetSimulationType(std::string_view Value);

  // The reference's stage number; nullopt for "None". Raises EConvertError for any other text
  // that is not a decimal integer (blanks around it allowed), EXMLError when the element is
  // missing.
  std::optional<int> Reference1No() const;
  std::optional<int> Reference2No() const;

  // The Boolean "AutoArticCorr" of "GeneralData": "True" or "False" in any letter case, or a
  // number (true unless 0). Raises EConvertError when the element is missing or holds neither.
  bool AutoArticCorr() const;

  // The frames under their current names; null when missing.
  IXMLGeneralDataFrame GeneralData() const;
  IXMLOrthopaedicsFrame Orthopaedics() const;
  IXMLSurgeryFrame Surgery() const;
  IXMLArchChangeFrame ArchChange() const;
  IXMLToothAdjustmentFrame ToothAdjustment() const;
  IXMLLipAdjustmentFrame LipAdjustment() const;
  // The plain children; null when missing.
  IXMLNode Description() const;
  IXMLNode TreatmentScenarioNode() const;
  IXMLNode Reference1Node() const;
  IXMLNode Reference2Node() const;

  // Called with the step's name and the run state just before each step of Simulate runs; for
  // tracing and tests.
  std::function<void(const std::string& Step, const SimulationRun& Run)> OnSimulationStep;

  // Set by the engine at the end of each run: whether one of its steps read what follows the main
  // data (the growth figures of the sex and of the reference stage's ages, or the sex itself).
  bool LastRunReadMaindata = true;

  // What the last run of this session was made from, beside the main data, kept in memory with
  // what it built (the recomputation's, PatientRecompute.cpp): the node objects of the
  // simulation's children, of its reference stage's and of the analyses of both, closed at the
  // change epoch At once the run and its analyses' update were done. At 0: none, or a run that
  // did not end. OwnAt, from At on, is the epoch the simulation's own children are compared at:
  // a change of the editor's row states alone moves it on.
  struct TRunRecord {
    std::uint64_t At = 0, OwnAt = 0;
    std::weak_ptr<TXMLNode> Reference;
    std::string ReferenceType;
    std::weak_ptr<TXMLNode> Constants, Structures;
    bool HadStructures = false;
    std::uint64_t ConstantsStamp = 0, StructuresStamp = 0;
    // In document order; an analysis' children follow it, closed by an empty entry.
    std::vector<std::weak_ptr<TXMLNode>> Simulation, ReferenceStage;
  };
  TRunRecord LastRun;

  // Has no effect: a simulation's analyses are rebuilt by Simulate.
  void Update(const IXMLPredefinedStructures& PSS);

  // "Period" or "AutoArticCorr" of "GeneralData" as text; EConvertError when missing.
  std::string GeneralDataText(std::string_view Name) const;

protected:
  void AfterConstruction() override;

private:
  IXMLNode RequiredChild(std::string_view Name) const;
  std::optional<int> ReferenceNo(std::string_view Name) const;
};

// Why the "Surgery" frame's value Name makes no move in Simulation: the points its move is made
// from (a centre, a direction) are missing from the simulated lateral analysis, because the
// reference stage lacks the landmarks they are built from (the sagittal split's "opa" without
// incisors); or there is no simulated lateral analysis. Empty when the move can be made, for a
// simulation that is not "Surgical", and for a name that is no surgical move.
std::string SurgeryMoveObstacle(const TXMLSimulation& Simulation, std::string_view Name);
