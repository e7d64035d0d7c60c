#pragma once
// What a command group asks of the window itself: its tool bars, and the start-up steps the
// options dialog runs again. The window implements it; a group holds a reference and never
// the window.

#include <string>

class IWindowServices {
public:
  virtual ~IWindowServices() = default;
  // The tool bars repainted (a data-set command shown or hidden).
  virtual void RepaintToolBars() = 0;
  // The measurement-definition set made active; an Id the settings do not hold raises.
  virtual void SelectVariableDefinitionSet(const std::string& Id) = 0;
  // The Variable menu built from the settings' set and designation.
  virtual void BuildVariableMenu() = 0;
  // The view switches and the face orientation taken from the settings.
  virtual void ApplyViewSettings() = 0;
};
