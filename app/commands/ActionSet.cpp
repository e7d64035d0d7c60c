#include "app/commands/ActionSet.h"

#include <QAction>

void TActionSet::Add(QAction* Action) {
  FActions[Action->objectName()] = Action;
  FHints[Action] = Action->toolTip();
}

void TActionSet::SetWhy(QAction* Action, const std::string& Why) {
  const auto hint = FHints.find(Action);
  if (hint == FHints.end()) return;
  // A command without a hint of its own is named by its caption before the reason.
  const QString named = hint->second.isEmpty() ? QString(Action->text()).remove(QLatin1Char('&')).trimmed() : hint->second;
  const QString text =
      Why.empty() ? hint->second : named + QStringLiteral(" (") + QString::fromStdString(Why) + QLatin1Char(')');
  if (Action->toolTip() == text) return;
  Action->setToolTip(text);
  Action->setStatusTip(text);
}

QAction* TActionSet::Action(const QString& Name) const {
  const auto found = FActions.find(Name);
  return found == FActions.end() ? nullptr : found->second;
}

QAction* TActionSet::Action(std::string_view Name) const {
  return Action(QString::fromUtf8(Name.data(), qsizetype(Name.size())));
}

void TActionSet::SetEnabled(std::string_view Name, bool Value) {
  if (Name == "ActiveDatasetCombo") {
    if (FComboEnable) FComboEnable(Value);
    return;
  }
  if (QAction* action = Action(Name)) action->setEnabled(Value);
}

void TActionSet::SetVisible(std::string_view Name, bool Value) {
  if (Name == "OverlaySeparator") {
    if (FOverlaySeparator) FOverlaySeparator->setVisible(Value);
    return;
  }
  if (QAction* action = Action(Name)) action->setVisible(Value);
}

void TActionSet::SetChecked(std::string_view Name, bool Value) {
  if (QAction* action = Action(Name)) action->setChecked(Value);
}

void TActionSet::Apply(const std::vector<TActionState>& States) {
  for (const TActionState& state : States) {
    if (state.Enabled) SetEnabled(state.Action, *state.Enabled);
    if (state.Enabled)
      if (QAction* action = Action(state.Action)) SetWhy(action, state.Why);
    if (state.Visible) SetVisible(state.Action, *state.Visible);
    if (state.Checked && !*state.Checked) SetChecked(state.Action, false);
  }
  for (const TActionState& state : States)
    if (state.Checked && *state.Checked) SetChecked(state.Action, true);
}
