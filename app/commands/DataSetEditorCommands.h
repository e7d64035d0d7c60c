#pragma once
// The data-set editor's rules and events: what a committed value of the current stage or
// simulation brings about (ages, heights, pictures, landmarks, numbers, the simulation), the
// values its pick lists offer, the checks of a typed value, what selecting a row does and the
// choice of a picture file through a row's edit button. What depends on the document alone is
// in DataSetEditorEvents.h; the fixer a landmark row arms is the digitizing group's, and the
// sorting of a new regimen's landmarks the tool group's.

#include <string>
#include <vector>

#include "model/XMLForward.h"

class TCommandDispatcher;
class TDigitizeCommands;
class TToolCommands;
struct TCommandContext;
struct TEditorRow;
struct TSwitchState;

class TDataSetEditorCommands {
public:
  TDataSetEditorCommands(TCommandContext& Ctx, TToolCommands& Tools, TDigitizeCommands& Digitize)
      : FCtx(Ctx), FTools(Tools), FDigitize(Digitize) {}
  // The aspect-ratio lock the rescaling reads.
  void Register(TCommandDispatcher& Dispatcher);
  // The aspect-ratio lock with its state.
  void AddSwitches(std::vector<TSwitchState>& Switches) const;

  // A committed change of the data-set editor (the document holds the value already; Old is the
  // text the row's element held before, Node the row's element): by its key the ages, heights,
  // pictures, landmarks, numbers or simulation are brought in line; then both views are
  // repainted and the patient marked modified.
  void SndValueListEditorValueChanged(const std::string& KeyName, const std::string& Value, const std::string& Old,
                                      const IXMLNode& Node);
  // RenumberCurrentStage and RenumberCurrentSimulation in one: after the data set's "No" was
  // changed from OldNo to a free number, its list sorted again (the data-set list and commands
  // follow), and the simulations' references follow a stage.
  void RenumberDataSet(const IXMLDataSet& DataSet, const std::string& OldNo);
  // The picture exists and its bitmap is loaded.
  bool PictureHasBitmap(const IXMLPicture& Picture) const;
  // Loads the picture its file name now names; an analysis not digitised on it yet takes the
  // picture's resolution and has its placement landmarks put on the picture anew. Answers why
  // the file gave no picture (Unreadable: it is there but cannot be read), changing nothing
  // else; empty when it gave one or the name is empty.
  struct TPictureFailure {
    std::string Text;
    bool Unreadable = false;
  };
  TPictureFailure ReloadAnalysisImage(const IXMLPointData& Analysis, const IXMLPicture& Picture);
  // The file name the picture names now, replacing OldName, loaded as ReloadAnalysisImage does;
  // one that gives no picture is not taken: OldName and its picture come back, and the error box
  // (an unreadable file) or the status line (a missing one) says so. Then the editor, the zoom,
  // the digitizing command and the main view are brought in line with what the stage holds.
  void TakePictureFile(const IXMLPointData& Analysis, const IXMLPicture& Picture, const std::string& OldName);

  // The editor's pick list of a row adjusted to the document (free numbers, loaded regimens, ...).
  void SndValueListEditorGetPickList(const std::string& KeyName, std::vector<std::string>& Values);
  // False, after its error box, for a forced age that is no period; an emptied coordinate is
  // refused, or its landmark's deletion asked (EmptiedCoordinate); a new type or scenario that
  // would replace typed parameters is asked about (AgreedToScenarioDefaults).
  // Node is the row's element.
  bool SndValueListEditorCheckValue(const std::string& KeyName, const std::string& Value, const IXMLNode& Node);
  // Row selection: the row's hint, and for a landmark row of the current analysis the fixer.
  void SndValueListEditorSelectCell(const TEditorRow& Row);
  // A picture row's edit button (Node: the row's element, a picture's "Filename"): the picture
  // dialog, then the chosen file loaded and shown.
  void SndValueListEditorEditButtonClick(const IXMLNode& Node);

  // Whether a change of the current simulation's "Type" or "TreatmentScenario" to Value may put
  // the scenario's defaults in place of values the user typed: asked when it would replace any.
  bool AgreedToScenarioDefaults(const std::string& KeyName, const std::string& Value);

  // A landmark of the current stage deleted from its point set (after an emptied coordinate was
  // answered Yes), the stage recomputed and the views and the editor brought in line.
  void DeleteLandmark(const IXMLNode& Point);

  // The settings' defaults of the simulation's treatment scenario copied into it and its frame
  // rows opened to suit the scenario; an undefined scenario changes nothing.
  void ApplyTreatmentScenario(const IXMLSimulation& Simulation);

private:
  void StageValueChanged(const IXMLPatient& Patient, const IXMLStage& Stage, const std::string& Key,
                         const std::string& Old, const IXMLNode& Node);
  void PictureValueChanged(const IXMLStage& Stage, const std::string& Key, const std::string& Old);
  void SimulationValueChanged(const IXMLSimulation& Simulation, const std::string& Key, const std::string& Old);

  TCommandContext& FCtx;
  TToolCommands& FTools;
  TDigitizeCommands& FDigitize;
  // "Lock Pixel Aspect Ratio": a resolution changed takes the other along.
  bool FLockAspectRatio = true;
};
