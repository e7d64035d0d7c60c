#include "app/commands/VariableMenu.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>

#include "model/VariableDefinition.h"

TVariableMenu::TVariableMenu(QMenu& Menu, TXMLVariableDefsSets& Sets, const std::string& CurrentSet,
                             const std::string& Designation, THandlers Handlers)
    : QObject(&Menu) {
  Menu.clear();
  const auto command = [&](const char* Name, const char* Caption) {
    auto* action = new QAction(QString::fromUtf8(Caption), &Menu);
    action->setObjectName(QString::fromLatin1(Name));
    action->setCheckable(true);
    Menu.addAction(action);
    return action;
  };
  FDefinition = command("VariableDesignationDefinitionAction", "D&esignation: Definition");
  FName = command("VariableDesignationNameAction", "&Designation: Name");
  auto* designations = new QActionGroup(&Menu);
  designations->addAction(FDefinition);
  designations->addAction(FName);
  FStage1 = command("VariableStage1AsReferenceAction", "&Use Stage1 As DiffRef");
  Menu.addSeparator();

  connect(FDefinition, &QAction::triggered, this, [h = Handlers.SelectDesignation] {
    if (h) h("Definition");
  });
  connect(FName, &QAction::triggered, this, [h = Handlers.SelectDesignation] {
    if (h) h("Name");
  });
  connect(FStage1, &QAction::triggered, this, [h = Handlers.Stage1AsReference](bool checked) {
    if (h) h(checked);
  });

  auto* sets = new QActionGroup(&Menu);
  const std::vector<std::string>& names = Sets.VariableDefsSetNames();
  for (int i = 0; i < int(names.size()); ++i) {
    const std::string& name = names[std::size_t(i)];
    auto* action = new QAction(QString::fromStdString("Variable: " + name), &Menu);
    action->setObjectName(QString::fromStdString("Variable" + name + "Action"));
    action->setCheckable(true);
    action->setChecked(name == CurrentSet);
    sets->addAction(action);
    Menu.addAction(action);
    FSetActions.push_back(action);
    if (IXMLVariableDefsSet set = Sets.GetVariableDefsSetAt(i)) set->SetAction(std::any(action));
    connect(action, &QAction::triggered, this, [h = Handlers.SelectSet, name] {
      if (h) h(name);
    });
  }
  // Two sets of one Id: only the first is checked.
  CheckSet(CurrentSet);
  CheckDesignationAction(Designation);
}

void TVariableMenu::CheckDesignationAction(const std::string& Designation) {
  (Designation != "Definition" ? FName : FDefinition)->setChecked(true);
}

void TVariableMenu::CheckSet(const std::string& Name) {
  for (QAction* action : FSetActions)
    if (action->text() == QString::fromStdString("Variable: " + Name)) {
      action->setChecked(true);
      return;
    }
}
