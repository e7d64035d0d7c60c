#pragma once
// The prompt of the running program, and the save dialog's completion of typed names. Everything
// asks through the interface IPrompt (app/editors/Prompt.h), so tests answer in its place.

#include <QString>
#include <QStringList>

#include "app/editors/Prompt.h"

class QWidget;

// The prompt of the running program: Qt's message boxes and file dialogs over Parent (the main
// window; null before it exists).
class TWidgetPrompt : public IPrompt {
public:
  explicit TWidgetPrompt(QWidget* Parent = nullptr) : FParent(Parent) {}
  void SetParent(QWidget* Parent) { FParent = Parent; }

  void ShowError(const QString& Text) override;
  void ShowError(const QString& Text, const QString& Title) override;
  void ShowInformation(const QString& Text) override;
  EPromptAnswer Ask(const QString& Text, bool WithCancel) override;
  EPromptAnswer AskDefault(const QString& Text, bool WithCancel, EPromptAnswer Default) override;
  EPromptAnswer AskChoice(const QString& Text, const QString& YesCaption, const QString& NoCaption,
                          EPromptAnswer Default) override;
  QString GetOpenFileName(const QString& Caption, const QString& Folder, const QString& Filter) override;
  QString GetSaveFileName(const QString& Caption, const QString& Folder, const QString& Filter) override;
  QString GetSaveFileName(const QString& Caption, const QString& Folder, const QString& Filter,
                          const QString& DefaultSuffix, QString& SelectedFilter) override;
  QStringList GetOpenFileNames(const QString& Caption, const QString& Folder, const QString& Filter) override;

private:
  QWidget* FParent;
};

// The file a save dialog chose for files ending in one of Suffixes (".q4xd"), one for each file
// type of Filter in its order; empty when it was cancelled. A name typed without one gets the
// suffix of the file type chosen, and since a platform's dialog may have checked only the typed
// name, a file of the completed name is replaced only when the user says Yes; No shows the dialog
// again, with the same type.
QString GetSaveFileNameWithSuffix(IPrompt& Prompt, const QString& Caption, const QString& Folder,
                                  const QString& Filter, const QStringList& Suffixes);

// The question before a save dialog's completed name replaces an existing file.
QString ReplaceSavedFileQuestion(const QString& FileName);
