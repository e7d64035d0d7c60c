#include "app/Prompt.h"

#include <QFileDialog>
#include <QMessageBox>

void TWidgetPrompt::ShowError(const QString& Text) {
  QMessageBox::critical(FParent, QStringLiteral("Quarn4"), Text);
}

void TWidgetPrompt::ShowError(const QString& Text, const QString& Title) {
  QMessageBox::critical(FParent, Title, Text);
}

void TWidgetPrompt::ShowInformation(const QString& Text) {
  QMessageBox::information(FParent, QStringLiteral("Quarn4"), Text);
}

EPromptAnswer TWidgetPrompt::Ask(const QString& Text, bool WithCancel) {
  return AskDefault(Text, WithCancel, EPromptAnswer::Yes);
}

EPromptAnswer TWidgetPrompt::AskDefault(const QString& Text, bool WithCancel, EPromptAnswer Default) {
  QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No;
  if (WithCancel) buttons |= QMessageBox::Cancel;
  QMessageBox::StandardButton defaultButton = QMessageBox::Yes;
  if (Default == EPromptAnswer::No) defaultButton = QMessageBox::No;
  else if (Default == EPromptAnswer::Cancel && WithCancel) defaultButton = QMessageBox::Cancel;
  switch (QMessageBox::question(FParent, QStringLiteral("Quarn4"), Text, buttons, defaultButton)) {
    case QMessageBox::Yes: return EPromptAnswer::Yes;
    case QMessageBox::No: return EPromptAnswer::No;
    default: return WithCancel ? EPromptAnswer::Cancel : EPromptAnswer::No;
  }
}

QString TWidgetPrompt::GetOpenFileName(const QString& Caption, const QString& Folder, const QString& Filter) {
  return QFileDialog::getOpenFileName(FParent, Caption, Folder, Filter);
}

QString TWidgetPrompt::GetSaveFileName(const QString& Caption, const QString& Folder, const QString& Filter) {
  return QFileDialog::getSaveFileName(FParent, Caption, Folder, Filter);
}

QStringList TWidgetPrompt::GetOpenFileNames(const QString& Caption, const QString& Folder, const QString& Filter) {
  return QFileDialog::getOpenFileNames(FParent, Caption, Folder, Filter);
}
