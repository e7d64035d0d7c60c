#pragma once
// What a command group that is a class already still calls on the window: the methods of the
// groups that are still members of TQuarnForm. It shrinks as they become classes; a method
// leaves it once its group is one.

#include <memory>
#include <string>

#include "model/XMLForward.h"

class ICommandHost {
public:
  virtual ~ICommandHost() = default;
  // The tool bars repainted (a data-set command shown or hidden).
  virtual void RepaintToolBars() = 0;
  // The caption brought in line with the patient's file name.
  virtual void UpdateCaption() = 0;
  // The window's start-up steps the options dialog runs again: the measurement-definition set
  // made active, the Variable menu built, the view settings applied, the identifier's edit mask.
  virtual void SelectVariableDefinitionSet(const std::string& Id) = 0;
  virtual void BuildVariableMenu() = 0;
  virtual void ApplyViewSettings() = 0;
  virtual void ApplyIdentifierMask() = 0;
  // The files': the main-data editor bound to the patient, the patient file written.
  virtual void ShowMainData() = 0;
  virtual void WritePatientFile(const std::string& FileName) = 0;
  // The save question; true when the calling command must end.
  virtual bool QuerySaveChanges() = 0;
  // The patient swapped for Document (read whole), named FileName: a running sequence ended,
  // the displays reset, statistics mode left. PreparePatient follows: the editors, data sets,
  // views and pictures set up for the new patient, showing Text; recomputed first unless the
  // loader did.
  virtual void ReplacePatientDocument(std::unique_ptr<TXMLDocument> Document, const std::string& FileName) = 0;
  virtual void PreparePatient(const std::string& Text, bool Recomputed) = 0;
  // An empty patient in place of the open one, statistics mode left, not modified.
  virtual void NewPatientDocument() = 0;
  // The statistics': the mode left, the group saved (false when nothing was written).
  virtual void LeaveStatisticsMode() = 0;
  virtual bool StatisticsSaveActionExecute() = 0;
};
