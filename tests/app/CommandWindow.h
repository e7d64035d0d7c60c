#pragma once
// The real main window of an installation of its own (shipped System/ and settings, its patient,
// X-ray, photo and model folders below one temporary root), driven through a scripted prompt.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "../common/ShippedReferences.h"
#include "TempFolder.h"
#include "app/MainWindow.h"
#include "app/Prompt.h"

namespace command_window {

namespace fs = std::filesystem;

// Answers the questions and dialogs from queues (No, and a cancelled dialog, when empty) and
// records every text.
class ScriptedPrompt : public IPrompt {
public:
  void ShowError(const QString& Text) override { Errors.push_back(Text.toStdString()); }
  void ShowInformation(const QString& Text) override { Informations.push_back(Text.toStdString()); }
  EPromptAnswer Ask(const QString& Text, bool) override {
    Questions.push_back(Text.toStdString());
    if (Answers.empty()) return EPromptAnswer::No;
    const EPromptAnswer answer = Answers.front();
    Answers.pop_front();
    return answer;
  }
  QString GetOpenFileName(const QString&, const QString&, const QString& Filter) override {
    Filters.push_back(Filter.toStdString());
    return Next(OpenNames);
  }
  QString GetSaveFileName(const QString&, const QString& Folder, const QString& Filter) override {
    Filters.push_back(Filter.toStdString());
    Proposals.push_back(Folder.toStdString());
    return Next(SaveNames);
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
};

// An installation whose settings point its four data folders below its own root.
struct Installation {
  TempFolder Root;
  fs::path Program = Root / "program";
  fs::path Patients = Root / "patients";
  fs::path Xray = Root / "xray";
  fs::path Photo = Root / "photo";
  fs::path Model = Root / "model";
  explicit Installation(const std::string& Mode = "Standard") {
    for (const fs::path& folder : {Program, Patients, Xray, Photo, Model}) fs::create_directories(folder);
    fs::copy(kResources / "System", Program / "System", fs::copy_options::recursive);
    std::string settings = ReadText(kResources / "Quarn.cfg");
    const auto replace = [&](const std::string& from, const std::string& to) {
      const auto at = settings.find(from);
      ASSERT_NE(at, std::string::npos) << from;
      settings.replace(at, from.size(), to);
    };
    replace("~/Quarn4/Patients/", Patients.string() + "/");
    replace("~/Quarn4/Xray/", Xray.string() + "/");
    replace("~/Quarn4/Photo/", Photo.string() + "/");
    replace("~/Quarn4/Model/", Model.string() + "/");
    replace("<Mode>Standard</Mode>", "<Mode>" + Mode + "</Mode>");
    WriteText(Program / "Quarn.cfg", settings);
  }
  TStartupSettings Settings() const { return {Program, Root / "xdg", {"quarn4"}}; }
};

// The form built and started as the program does, shown on the screen.
struct Window {
  Installation Inst;
  ScriptedPrompt Prompt;
  TQuarnForm Form{Prompt, Inst.Settings()};
  explicit Window(const std::string& Mode = "Standard") : Inst(Mode) {
    Form.FormCreate();
    Form.setGeometry(0, 0, 1600, 1000);
    Form.show();
    Form.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&Form));
  }
  void Trigger(const char* Action) {
    QAction* action = Form.Action(Action);
    ASSERT_TRUE(action) << Action;
    ASSERT_TRUE(action->isEnabled()) << Action;
    action->trigger();
  }
  void Open(const fs::path& File) {
    Prompt.OpenNames.push_back(File.string());
    Trigger("FileOpenAction");
  }
  // The shipped sample copied into the patient folder.
  fs::path CopySample(const std::string& Name = "SP-0001.q4xd") const {
    const fs::path file = Inst.Patients / Name;
    fs::copy_file(kSample, file, fs::copy_options::overwrite_existing);
    return file;
  }
};

}  // namespace command_window
