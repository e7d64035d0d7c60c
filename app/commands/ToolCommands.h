#pragma once
// The tools: folder import and patient search, the patient tools, the file manager with the
// deletions of stages, analyses and simulations (which the Stage and Simulation menus run too),
// the options dialog and the digitizer structures.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/XMLForward.h"

class IConsolidationPrompt;
class QDialog;
class TCommandDispatcher;
class TNavigationCommands;
class TOpenPatient;
class TVariableCommands;
class TViewCommands;
struct TCommandContext;

class TToolCommands {
public:
  TToolCommands(TCommandContext& Ctx, TViewCommands& View, TVariableCommands& Variables,
                TNavigationCommands& Navigation, TOpenPatient& OpenPatient)
      : FCtx(Ctx), FView(View), FVariables(Variables), FNavigation(Navigation), FOpenPatient(OpenPatient) {}
  // The batch tools, the patient tools, the file manager, the options and the structures.
  void Register(TCommandDispatcher& Dispatcher);

  void ToolsImportDirectoryActionExecute();
  void StatisticsFindPatientsActionExecute();
  void ToolsConsolidatePatientActionExecute();
  void CreateImageFoldersActionExecute();
  void ManagerActionExecute();
  void EnvironmentActionExecute();
  void DigitizerStructuresActionExecute();
  // Each asks its confirmation and does nothing unless the answer is Yes; then the data set or
  // analysis goes, the patient is recomputed and marked modified, and the window shows a data set
  // that is still in the document (or none). DeleteDataSet is DeleteStage and DeleteSimulation in
  // one: a stage goes only where CanDeleteStage allows it, a simulation always may.
  void DeleteDataSet(const IXMLDataSet& DataSet);
  void DeleteAnalysis(const IXMLStage& Stage, const IXMLPointData& Analysis);
  // The current analysis's landmarks in the order of its regimen's point sequence; the data-set
  // editor rebuilt when it shows them.
  void SortCurrentStructurePoints();

  // Shows the tools' dialogs modally and answers their result; tests script the dialogs here.
  std::function<int(QDialog&)> ShowToolDialog;
  // Makes the consolidation's questions; by default message boxes over the window.
  std::function<std::unique_ptr<IConsolidationPrompt>()> ConsolidationPromptFactory;

private:
  int ExecToolDialog(QDialog& Dialog);
  // The options dialog's pick lists: the regimens and the measurement-definition sets.
  void EnvironmentGetPickList(const std::string& KeyName, std::vector<std::string>& Values);
  // The accepted options brought to the switches, the variable set, the views and the editors.
  void ApplyEnvironmentOptions();
  void ShowDataSetAfterDeletion();

  TCommandContext& FCtx;
  TViewCommands& FView;
  TVariableCommands& FVariables;
  TNavigationCommands& FNavigation;
  TOpenPatient& FOpenPatient;
};
