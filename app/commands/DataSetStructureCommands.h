#pragma once
// The document side of adding stages, simulations and analyses: new elements built from the
// patient schema with the values the window gives them (the free numbers and the type a new
// stage takes are the patient's rules, model/Patient.h). The commands below add the selection,
// the editors and the repaints.

#include <string>

#include "model/XMLForward.h"

class TCommandDispatcher;
enum class EDataSetKind;
class TDataSetEditorCommands;
class TNavigationCommands;
class TToolCommands;
class TXMLTSchemaDoc;
struct TCommandContext;

// A "Stage" ("Simulation") appended with every mandatory child the schema gives, numbered No.
IXMLStage AppendNewStage(const IXMLPatient& Patient, const TXMLTSchemaDoc& Schema, int No);
IXMLSimulation AppendNewSimulation(const IXMLPatient& Patient, const TXMLTSchemaDoc& Schema, int No);

// The analysis Name ("Lateral" .. "Articulator") inserted into Stage at its schema position and
// filled from the schema: its date the stage's when that is a date, its row open, its picture's
// enlargement from the settings ("Stage.LateralEnlargement", "Stage.FrontalEnlargement",
// "Stage.ArchEnlargement"), an articulator's landmarks made from the stage's Lateral. Raises
// EQuarnError, changing nothing, when Stage has the analysis already (Name followed by
// " analysis already exists"), or when an articulator is asked for and the stage has no Lateral.
IXMLPointData InsertNewAnalysis(const IXMLStage& Stage, const std::string& Name, const TXMLTSchemaDoc& Schema,
                                const IXMLEnvironment& Environment);

// Adding and deleting stages, simulations, analyses and photos: the commands of the Stage and
// Simulation menus. The deletions themselves are the tool group's, which the file manager calls
// too.
class TDataSetStructureCommands {
public:
  TDataSetStructureCommands(TCommandContext& Ctx, TNavigationCommands& Navigation,
                            TToolCommands& Tools, TDataSetEditorCommands& DataSetEditor)
      : FCtx(Ctx), FNavigation(Navigation), FTools(Tools), FDataSetEditor(DataSetEditor) {}
  // The adding commands, the photo's deletion and the deletions of the current data sets.
  void Register(TCommandDispatcher& Dispatcher);

  // StageAddActionExecute and SimulationAddActionExecute: a new data set of the kind with the
  // lowest free number, made current and the patient marked modified. A stage's type follows the
  // stage numbered below it; a simulation starts from the current stage (else the schema's) with
  // its scenario's defaults. Run only while its action is on: whether one may be added is the
  // action states' rule (CanAddStage, CanAddSimulation), which always leaves a free number.
  void DataSetAddActionExecute(EDataSetKind Kind);
  // The analysis of the current view added to the current stage; an error when it exists.
  void AnalysisAddActionExecute();
  // The current analysis's photo and photo landmarks deleted, without a question.
  void PhotoDeleteActionExecute();

private:
  // The status line's word on what a new stage took from stage 1 (its RUS stages and number of
  // teeth with their dates); empty when it took nothing.
  std::string TakenFromStage1(const IXMLPatient& Patient, const IXMLStage& Stage) const;

  TCommandContext& FCtx;
  TNavigationCommands& FNavigation;
  TToolCommands& FTools;
  TDataSetEditorCommands& FDataSetEditor;
};
