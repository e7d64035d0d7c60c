#pragma once
// The window's actions by name, and the setters the action states are applied with.

#include <QString>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/logic/ActionStates.h"

class QAction;

class TActionSet {
public:
  void Add(QAction* Action);
  // Null when none has that objectName.
  QAction* Action(const QString& Name) const;
  QAction* Action(std::string_view Name) const;
  QAction* Action(const char* Name) const { return Action(std::string_view(Name)); }
  const std::map<QString, QAction*>& All() const { return FActions; }

  // "ActiveDatasetCombo" names the data-set combo, which the window enables with the commands
  // (through Enable), and "OverlaySeparator" the tool bar's separator before the overlay commands.
  void SetCombo(std::function<void(bool)> Enable) { FComboEnable = std::move(Enable); }
  void SetOverlaySeparator(QAction* Separator) { FOverlaySeparator = Separator; }
  void SetEnabled(std::string_view Name, bool Value);
  void SetVisible(std::string_view Name, bool Value);
  void SetChecked(std::string_view Name, bool Value);
  // The parts each state gives; the check marks that come on last, so that a group of exclusive
  // commands ends with the one the state chose.
  void Apply(const std::vector<TActionState>& States);

private:
  // A command's hint, with the reason it is disabled when the state gives one.
  void SetWhy(QAction* Action, const std::string& Why);

  std::map<QString, QAction*> FActions;
  // The hints the commands were made with.
  std::map<QAction*, QString> FHints;
  std::function<void(bool)> FComboEnable;
  QAction* FOverlaySeparator = nullptr;
};
