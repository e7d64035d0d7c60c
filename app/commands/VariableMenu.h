#pragma once
// The Variable menu's commands, made in the window's menu from the settings' definition sets.

#include <QObject>
#include <functional>
#include <string>
#include <vector>

class QAction;
class QMenu;
class TXMLVariableDefsSets;

// The commands of the Variable menu: "D&esignation: Definition" and "&Designation: Name" (one
// radio group), "&Use Stage1 As DiffRef", a separator and one radio command per definition set
// ("Variable: " + its Id, object name "Variable" + Id + "Action"). The commands are children of
// the menu; their handlers are the main window's.
class TVariableMenu : public QObject {
public:
  struct THandlers {
    // The set chosen, by its Id.
    std::function<void(const std::string& SetName)> SelectSet;
    // "Definition" or "Name".
    std::function<void(const std::string& Designation)> SelectDesignation;
    // The new check state of "Use Stage1 As DiffRef".
    std::function<void(bool Checked)> Stage1AsReference;
  };

  // Fills Menu (emptied first). CurrentSet's command is checked, and the designation command of
  // Designation; every set remembers its command as its Action (a QAction*).
  TVariableMenu(QMenu& Menu, TXMLVariableDefsSets& Sets, const std::string& CurrentSet,
                const std::string& Designation, THandlers Handlers);

  // Checks "Designation: Name" unless Designation is "Definition".
  void CheckDesignationAction(const std::string& Designation);
  // Checks the first command of that set; nothing for an unknown name.
  void CheckSet(const std::string& Name);

  QAction* DesignationDefinitionAction() const { return FDefinition; }
  QAction* DesignationNameAction() const { return FName; }
  QAction* Stage1AsReferenceAction() const { return FStage1; }
  // The set commands in menu order.
  const std::vector<QAction*>& SetActions() const { return FSetActions; }

private:
  QAction* FDefinition = nullptr;
  QAction* FName = nullptr;
  QAction* FStage1 = nullptr;
  std::vector<QAction*> FSetActions;
};

