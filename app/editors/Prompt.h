#pragma once
// Every message box, question and file dialog of the application goes through one prompt, so
// tests answer them and read their exact texts. The interface sits with the editors, the lowest
// widgets that ask; the program's prompt of Qt's boxes is app/dialogs/Prompt.h.

#include <QString>
#include <QStringList>

enum class EPromptAnswer { Yes, No, Cancel, Ok };

class IPrompt {
public:
  virtual ~IPrompt() = default;
  // The application's standard error box (OK button).
  virtual void ShowError(const QString& Text) = 0;
  // An error box with its own title; a prompt without titles shows the standard box.
  virtual void ShowError(const QString& Text, const QString& /*Title*/) { ShowError(Text); }
  // An information box (OK button).
  virtual void ShowInformation(const QString& Text) = 0;
  // A question with Yes and No, and Cancel when WithCancel; answers the button pressed.
  virtual EPromptAnswer Ask(const QString& Text, bool WithCancel) = 0;
  // As Ask, with Default the button that Return presses (Ask's is Yes); a prompt without
  // default buttons asks as Ask does.
  virtual EPromptAnswer AskDefault(const QString& Text, bool WithCancel, EPromptAnswer /*Default*/) {
    return Ask(Text, WithCancel);
  }
  // A question with Cancel whose Yes and No buttons carry their own captions, keyboard letters
  // marked with "&" ("&Overwrite", "Save &As..."); a prompt without its own asks as AskDefault.
  virtual EPromptAnswer AskChoice(const QString& Text, const QString& /*YesCaption*/, const QString& /*NoCaption*/,
                                  EPromptAnswer Default) {
    return AskDefault(Text, true, Default);
  }
  // The chosen file; empty when the dialog was cancelled. Filter in Qt's form ("Quarn4 XML
  // file (*.q4xd)").
  virtual QString GetOpenFileName(const QString& Caption, const QString& Folder, const QString& Filter) = 0;
  virtual QString GetSaveFileName(const QString& Caption, const QString& Folder, const QString& Filter) = 0;
  // The same dialog shown with the file type SelectedFilter (one of Filter's, "Quarn2005 file
  // (*.qxd)"; the first when empty), which receives the type chosen. A name typed without a
  // suffix gets that type's suffix (DefaultSuffix, ".q4xd", for the type shown first) before the
  // dialog's own overwrite check, where the platform's dialog can. A prompt without its own
  // ignores both and leaves SelectedFilter as it was.
  virtual QString GetSaveFileName(const QString& Caption, const QString& Folder, const QString& Filter,
                                  const QString& /*DefaultSuffix*/, QString& /*SelectedFilter*/) {
    return GetSaveFileName(Caption, Folder, Filter);
  }
  // Several existing files at once, in the dialog's order; empty when cancelled. A prompt
  // without its own asks for one file.
  virtual QStringList GetOpenFileNames(const QString& Caption, const QString& Folder, const QString& Filter) {
    const QString file = GetOpenFileName(Caption, Folder, Filter);
    return file.isEmpty() ? QStringList() : QStringList{file};
  }
};
