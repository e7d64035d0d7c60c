#include "app/dialogs/Prompt.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

#include "app/logic/DataFolders.h"

namespace {

// The suffix of a file type's first pattern: ".qxd" for "Quarn2005 file (*.qxd)"; empty for "*".
QString FilterSuffix(const QString& NameFilter) {
  const qsizetype open = NameFilter.lastIndexOf(QLatin1Char('('));
  const qsizetype close = NameFilter.lastIndexOf(QLatin1Char(')'));
  const QString patterns = open >= 0 && close > open ? NameFilter.mid(open + 1, close - open - 1) : NameFilter;
  const QString first = patterns.trimmed().section(QLatin1Char(' '), 0, 0);
  if (!first.startsWith(QLatin1String("*.")) || first.size() < 3 || first.indexOf(QLatin1Char('*'), 1) >= 0 ||
      first.contains(QLatin1Char('?')))
    return {};
  return first.mid(1);
}

}  // namespace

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

EPromptAnswer TWidgetPrompt::AskChoice(const QString& Text, const QString& YesCaption, const QString& NoCaption,
                                       EPromptAnswer Default) {
  QMessageBox box(QMessageBox::Warning, QStringLiteral("Quarn4"), Text, QMessageBox::NoButton, FParent);
  QPushButton* yes = box.addButton(YesCaption, QMessageBox::YesRole);
  QPushButton* no = box.addButton(NoCaption, QMessageBox::NoRole);
  QPushButton* cancel = box.addButton(QMessageBox::Cancel);
  box.setDefaultButton(Default == EPromptAnswer::Yes ? yes : Default == EPromptAnswer::No ? no : cancel);
  box.setEscapeButton(cancel);
  box.exec();
  if (box.clickedButton() == yes) return EPromptAnswer::Yes;
  if (box.clickedButton() == no) return EPromptAnswer::No;
  return EPromptAnswer::Cancel;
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
                                       const QString& DefaultSuffix, QString& SelectedFilter) {
  QFileDialog dialog(FParent, Caption, StartPath(Folder), Filter);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  const auto useSuffix = [&dialog](QString Suffix) {
    if (Suffix.startsWith(QLatin1Char('.'))) Suffix.remove(0, 1);
    dialog.setDefaultSuffix(Suffix);
  };
  useSuffix(DefaultSuffix);
  if (!SelectedFilter.isEmpty()) {
    dialog.selectNameFilter(SelectedFilter);
    if (const QString suffix = FilterSuffix(SelectedFilter); !suffix.isEmpty()) useSuffix(suffix);
  }
  // A bare name takes the suffix of the type chosen, not that of the type shown first.
  QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&](const QString& Chosen) {
    if (const QString suffix = FilterSuffix(Chosen); !suffix.isEmpty()) useSuffix(suffix);
  });
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  SelectedFilter = dialog.selectedNameFilter();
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
  const QStringList types = Filter.split(QStringLiteral(";;"));
  // The suffix of the file type chosen; the first suffix for a type not known by its place.
  const auto suffixOf = [&](const QString& Type) {
    const qsizetype at = types.indexOf(Type);
    if (at >= 0 && at < Suffixes.size()) return Suffixes.at(at);
    return Suffixes.isEmpty() ? QString() : Suffixes.constFirst();
  };
  QString type, start = Folder;
  for (;;) {
    const QString chosen = Prompt.GetSaveFileName(Caption, start, Filter, suffixOf(type), type);
    if (chosen.isEmpty()) return {};
    for (const QString& known : Suffixes)
      if (chosen.endsWith(known, Qt::CaseInsensitive)) return chosen;
    const QString file = chosen + suffixOf(type);
    if (!QFileInfo::exists(file)) return file;
    if (Prompt.Ask(ReplaceSavedFileQuestion(file), false) == EPromptAnswer::Yes) return file;
    start = file;
  }
}
