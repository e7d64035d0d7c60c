#pragma once
// What a command group that is a class already still calls on the window: the methods of the
// groups that are still members of TQuarnForm. It shrinks as they become classes; a method
// leaves it once its group is one.

#include <string>

#include "display/interaction/PatientSelector.h"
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
  // The tool group's: the current analysis's landmarks in the order of its regimen.
  virtual void SortCurrentStructurePoints() = 0;
  // The digitizing's: a pending fixer ends; for a landmark row, the fixer it asks for starts
  // 300 ms later (MVNormal arms nothing).
  virtual void LeaveFixerMode() = 0;
  virtual void ChooseFixerPoint(const std::string& PointName, EModeView FixerType) = 0;
};
