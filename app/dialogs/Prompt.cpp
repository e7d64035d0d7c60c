#include "app/dialogs/Prompt.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

#include "app/logic/DataFolders.h"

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

namespace {

// Qt's dialogs open a folder that does not exist in the working folder, where nobody looks.
QString StartPath(const QString& Proposal) {
  return QString::fromStdString(DialogStartPath(Proposal.toStdString(), QDir::homePath().toStdString()));
}

}  // namespace

QString TWidgetPrompt::GetOpenFileName(const QString& Caption, const QString& Folder, const QString& Filter) {
  return QFileDialog::getOpenFileName(FParent, Caption, StartPath(Folder), Filter);
}

QString TWidgetPrompt::GetSaveFileName(const QString& Caption, const QString& Folder, const QString& Filter) {
  return QFileDialog::getSaveFileName(FParent, Caption, StartPath(Folder), Filter);
}

QString TWidgetPrompt::GetSaveFileName(const QString& Caption, const QString& Folder, const QString& Filter,
                                       const QString& DefaultSuffix) {
  QFileDialog dialog(FParent, Caption, StartPath(Folder), Filter);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  QString suffix = DefaultSuffix;
  if (suffix.startsWith(QLatin1Char('.'))) suffix.remove(0, 1);
  dialog.setDefaultSuffix(suffix);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().constFirst();
}

QStringList TWidgetPrompt::GetOpenFileNames(const QString& Caption, const QString& Folder, const QString& Filter) {
  return QFileDialog::getOpenFileNames(FParent, Caption, StartPath(Folder), Filter);
}

QString ReplaceSavedFileQuestion(const QString& FileName) {
  return QStringLiteral("\"%1\" already exists.\nDo you want to replace it?").arg(FileName);
}

QString GetSaveFileNameWithSuffix(IPrompt& Prompt, const QString& Caption, const QString& Folder,
                                  const QString& Filter, const QStringList& Suffixes) {
  const QString suffix = Suffixes.isEmpty() ? QString() : Suffixes.constFirst();
  QString start = Folder;
  for (;;) {
    const QString chosen = Prompt.GetSaveFileName(Caption, start, Filter, suffix);
    if (chosen.isEmpty()) return {};
    for (const QString& known : Suffixes)
      if (chosen.endsWith(known, Qt::CaseInsensitive)) return chosen;
    const QString file = chosen + suffix;
    if (!QFileInfo::exists(file)) return file;
    if (Prompt.Ask(ReplaceSavedFileQuestion(file), false) == EPromptAnswer::Yes) return file;
    start = file;
  }
}
