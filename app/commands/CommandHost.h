#pragma once
// What a command group that is a class already still calls on the window: the methods of the
// groups that are still members of TQuarnForm. It shrinks as they become classes; a method
// leaves it once its group is one.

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
  // The main-data editor's rows shown anew (a main reference turned the lateral rotation).
  virtual void ShowMainData() = 0;
  // The files': the save question; true when the calling command must end.
  virtual bool QuerySaveChanges() = 0;
};
