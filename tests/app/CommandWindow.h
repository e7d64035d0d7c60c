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

#include "tests/common/ShippedReferences.h"
#include "tests/app/TempFolder.h"
#include "app/dialogs/Prompt.h"
#include "app/window/MainWindow.h"
#include "tests/app/ScriptedPrompt.h"

namespace command_window {

namespace fs = std::filesystem;

using ::ScriptedPrompt;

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

// A suite whose tests share one started window (a start costs seconds); each test opens its own
// file in SetUp.
class SharedWindowTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { W = new Window; }
  static void TearDownTestSuite() {
    delete W;
    W = nullptr;
  }
  static inline Window* W = nullptr;
};

}  // namespace command_window
