#pragma once
// What a command group that is a class already still calls on the window: the methods of the
// groups that are still members of TQuarnForm. It shrinks as they become classes; a method
// leaves it once its group is one.

#include <string>

#include "model/XMLForward.h"

class ICommandHost {
public:
  virtual ~ICommandHost() = default;
  // The tool bars repainted (a data-set command shown or hidden).
  virtual void RepaintToolBars() = 0;
  // The tool group's deletions: each asks its confirmation first.
  virtual void DeleteStage(const IXMLStage& Stage) = 0;
  virtual void DeleteAnalysis(const IXMLStage& Stage, const IXMLPointData& Analysis) = 0;
  virtual void DeleteSimulation(const IXMLSimulation& Simulation) = 0;
  // The editors': the scenario's defaults copied into a simulation, the data-set editor rebuilt.
  virtual void ApplyTreatmentScenario(const IXMLSimulation& Simulation) = 0;
  virtual void RefreshDataSetEditor() = 0;
  // The main-data editor bound to the patient's main data; its identifier mask fitted to it.
  virtual void ShowMainData() = 0;
  virtual void ApplyIdentifierMask() = 0;
  // The digitizing's: the sequence stopped and its landmarks deleted without a question; the
  // patient written without the landmarks the sequence placed, and whether the last such write
  // left any out (the answer clears it).
  virtual void ForceDigitizeStop() = 0;
  virtual void WritePatientFileWithoutSequence(const std::string& FileName) = 0;
  virtual bool TakeSequenceWithheld() = 0;
  // The statistics': the mode left, the group saved (false when nothing was written).
  virtual void LeaveStatisticsMode() = 0;
  virtual bool StatisticsSaveActionExecute() = 0;
};
