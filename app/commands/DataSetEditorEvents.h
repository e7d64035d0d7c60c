#pragma once
// What the data-set editor asks the main window besides value changes, as far as it depends on
// the document alone: the values a row's pick list offers, the check of a typed forced age, and
// the landmark and fixer a selected row arms. TDataSetEditorCommands (DataSetEditorCommands.h)
// answers the editor with them.

#include <string>
#include <vector>

#include "display/interaction/PatientSelector.h"
#include "model/XMLForward.h"

// The picture dialog's filter, in Qt's form.
inline constexpr const char* PictureFileFilter =
    "Image File (*.jpg *.bmp);;JPEG Image File (*.jpg);;Bitmap Image File(*.bmp)";

// Adjusts Values (the schema's enumeration, or empty) for the row Key of the patient's current
// stage (State SStage) or simulation (SSimulation); other keys and states keep the schema's list.
void DataSetPickList(const IXMLPatient& Patient, EState State, const std::vector<std::string>& RegimenNames,
                     const std::string& Key, std::vector<std::string>& Values);

// The error box's text refusing a typed "ForcedSkeletalAge" or "ForcedDentalAge": years and
// months as "years:months", ":months" or "years", whole numbers, at most 12 months, none
// negative; empty and "Adult" pass. Empty when Value passes; other keys always pass.
std::string ForcedAgeMessage(const std::string& Key, const std::string& Value);

// The error box's text refusing a typed "No" of the current stage or simulation: a number
// another stage (or simulation) holds, or any change while the stage is digitized. Empty when
// Value passes; other keys always pass.
std::string DataSetNumberMessage(const IXMLPatient& Patient, EState State, const std::string& Key,
                                 const std::string& Value);

// Why a row of a simulation takes no value: the parameters of its "Surgery" frame act on a
// "Surgical" simulation only, so on another type they would be taken and do nothing. Empty for
// every other row, a stage's among them.
std::string UnusedParameterReason(const IXMLNode& Node);

// The scenario a simulation takes when its type becomes Type: "Standard" for "Ortho" and
// "Growth", "Ortho+Surgical" for "Surgical"; Current for any other type.
std::string TypeScenario(const std::string& Type, const std::string& Current);

// A frame parameter that a scenario's defaults would change: its row key ("GeneralData.Period"),
// its value now and the default. Typed: the value now is not the default of the simulation's
// current scenario either (the user's own, which the change would lose).
struct TScenarioReset {
  std::string Key, Old, New;
  bool Typed = false;
};
// What putting the defaults of Scenario (Scenarios: the settings' "TreatmentScenarios") into the
// simulation would change, in the scenario's order. Empty when nothing would, or when Scenario is
// not defined (nothing is then changed).
std::vector<TScenarioReset> ScenarioResets(const IXMLSimulation& Simulation, const std::string& Scenario,
                                           const IXMLNode& Scenarios);
// The question before the values typed among Resets are replaced by the change of Key ("Type" or
// "TreatmentScenario") to Value, which takes Scenario; empty when none of them is typed.
std::string ScenarioQuestion(const std::string& Key, const std::string& Value, const std::string& Scenario,
                             const std::vector<TScenarioReset>& Resets);
// What the status line says once Key was changed to Value and Scenario's defaults set in Resets.
std::string ScenarioReport(const std::string& Key, const std::string& Value, const std::string& Scenario,
                           const std::vector<TScenarioReset>& Resets);

// What an emptied coordinate cell asks for: Node is the row's element, Value the committed text.
// Only an "X" or "Y" of a "Point" whose text was not empty counts. A stage's landmark has no
// position without it: its deletion is asked. The placement landmarks (re1 to re3) are not
// deleted, and the points of a simulation or the constructed points are computed: for these the
// empty value is refused.
struct TEmptiedCoordinate {
  enum class EKind { None, AskDeletion, Refuse };
  EKind Kind = EKind::None;
  std::string Text;  // the question or the error box's text
  IXMLNode Point;    // the landmark
};
TEmptiedCoordinate EmptiedCoordinate(const IXMLNode& Node, const std::string& Value);

// The landmark a selected row arms a fixer for, and which fixer. Only the landmarks of the
// current analysis's "Points" (X-ray and model views) or "PhotoPoints" (photo view, named
// "photo.<id>") arm one; the placement landmarks never do.
struct TFixerChoice {
  std::string PointName;
  EModeView FixerType = EModeView::MVNormal;  // MVNormal: nothing to arm
};
TFixerChoice FixerForRow(const TPatientSelector& PS, const IXMLNode& Node, const std::string& CurrentAnalysisName);
