#pragma once
// A prompt for the tests: answers questions and file dialogs from queues (No, and a cancelled
// dialog, when a queue is empty) and records every text it was shown.

#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/dialogs/Prompt.h"

class ScriptedPrompt : public IPrompt {
public:
  void ShowError(const QString& Text) override { Errors.push_back(Text.toStdString()); }
  void ShowError(const QString& Text, const QString& Title) override {
    ShowError(Text);
    ErrorTitles.push_back(Title.toStdString());
  }
  void ShowInformation(const QString& Text) override {
    Informations.push_back(Text.toStdString());
    if (OnInformation) OnInformation(Text.toStdString());
  }
  EPromptAnswer Ask(const QString& Text, bool WithCancel) override {
    return AskDefault(Text, WithCancel, EPromptAnswer::Yes);
  }
  EPromptAnswer AskDefault(const QString& Text, bool, EPromptAnswer Default) override {
    Questions.push_back(Text.toStdString());
    Defaults.push_back(Default);
    if (Answers.empty()) return EPromptAnswer::No;
    const EPromptAnswer answer = Answers.front();
    Answers.pop_front();
    return answer;
  }
  EPromptAnswer AskChoice(const QString& Text, const QString& YesCaption, const QString& NoCaption,
                          EPromptAnswer Default) override {
    Captions.push_back({YesCaption.toStdString(), NoCaption.toStdString()});
    return AskDefault(Text, true, Default);
  }
  QString GetOpenFileName(const QString&, const QString& Folder, const QString& Filter) override {
    Filters.push_back(Filter.toStdString());
    OpenFolders.push_back(Folder.toStdString());
    return Next(OpenNames);
  }
  QString GetSaveFileName(const QString&, const QString& Folder, const QString& Filter) override {
    Filters.push_back(Filter.toStdString());
    Proposals.push_back(Folder.toStdString());
    return Next(SaveNames);
  }
  // Like a platform's dialog: asks before replacing a file only under the name as typed (when
  // CheckTypedName is set), and records the default suffix and the file type it was shown with;
  // the user picks the next type of SaveTypes (an empty one keeps the type shown).
  QString GetSaveFileName(const QString& Caption, const QString& Folder, const QString& Filter,
                          const QString& DefaultSuffix, QString& SelectedFilter) override {
    DefaultSuffixes.push_back(DefaultSuffix.toStdString());
    ShownTypes.push_back(SelectedFilter.toStdString());
    if (const QString picked = Next(SaveTypes); !picked.isEmpty()) SelectedFilter = picked;
    for (;;) {
      const QString typed = GetSaveFileName(Caption, Folder, Filter);
      if (!CheckTypedName || typed.isEmpty() || !QFileInfo::exists(typed)) return typed;
      if (Ask(QStringLiteral("Platform: replace ") + typed + QStringLiteral("?"), false) == EPromptAnswer::Yes) return typed;
    }
  }
  QStringList GetOpenFileNames(const QString&, const QString&, const QString& Filter) override {
    Filters.push_back(Filter.toStdString());
    if (OpenLists.empty()) return {};
    QStringList files;
    for (const std::string& name : OpenLists.front()) files.push_back(QString::fromStdString(name));
    OpenLists.pop_front();
    return files;
  }
  static QString Next(std::deque<std::string>& names) {
    if (names.empty()) return {};
    const std::string name = names.front();
    names.pop_front();
    return QString::fromStdString(name);
  }
  std::deque<EPromptAnswer> Answers;
  std::deque<std::string> OpenNames, SaveNames;
  std::deque<std::vector<std::string>> OpenLists;
  std::vector<std::string> Errors, Informations, Questions, Filters, Proposals;
  // The folders the open dialogs were given.
  std::vector<std::string> OpenFolders;
  // The button that Return presses, one for each question.
  std::vector<EPromptAnswer> Defaults;
  // The two captioned buttons of each choice (beside Cancel).
  std::vector<std::pair<std::string, std::string>> Captions;
  // The titles of the error boxes that have their own.
  std::vector<std::string> ErrorTitles;
  bool CheckTypedName = false;
  // Runs while an information box would be up (a real one runs the event loop meanwhile).
  std::function<void(const std::string&)> OnInformation;
  std::vector<std::string> DefaultSuffixes;
  std::deque<std::string> SaveTypes;
  std::vector<std::string> ShownTypes;
};
