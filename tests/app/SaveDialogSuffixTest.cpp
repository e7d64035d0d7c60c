// The save dialogs that complete a typed name with their suffix: the platform's dialog checked
// only the name as typed, so a file of the completed name is replaced only when the user says so
// (Save As, Export, Dump Main Window, Statistics Save As, Mean Patient Save).
#include <gtest/gtest.h>

#include <QAction>

#include "../exchange/StatisticsFixture.h"
#include "CommandWindow.h"
#include "exchange/Statistics.h"

namespace fs = std::filesystem;
using namespace command_window;

namespace {

TEST(SaveDialogSuffix, ACompletedNameReplacesAFileOnlyWhenTheUserSaysSo) {
  Window w;
  w.Prompt.CheckTypedName = true;
  statistics_fixture::TMemberFiles files;
  const std::vector<std::string> members = statistics_fixture::WriteDesignedGroup(files);
  struct Case {
    const char* Action;
    fs::path Typed;  // the name as typed, without the suffix
    const char* Suffix;
  };
  const Case cases[] = {
      {"FileSaveAsAction", w.Inst.Patients / "Smith", ".q4xd"},
      {"FileExportAction", w.Inst.Patients / "Smith", ".q4xa"},
      {"ToolsDumpMainWindowAction", w.Inst.Patients / "Dump" / "Smith", ".bmp"},
      {"StatisticsSaveAsAction", w.Inst.Patients / "Group", ".csv"},
      {"StatisticsMeanPatientSaveAction", w.Inst.Patients / "Group", ".q4xd"},
  };
  w.Open(w.CopySample());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Action);
    if (std::string(c.Action) == "StatisticsSaveAsAction") {
      w.Trigger("StatisticsNewAction");
      w.Prompt.OpenLists = {members};
      w.Trigger("StatisticsAddPatientsAction");
      ASSERT_TRUE(w.Form.Groups().Statistics().Statistics());
      ASSERT_EQ(w.Form.Groups().Statistics().Statistics()->Patients.size(), 3u);
    }
    const fs::path existing = c.Typed.string() + c.Suffix;
    fs::create_directories(existing.parent_path());
    WriteText(existing, "kept");
    const std::string question = ReplaceSavedFileQuestion(QString::fromStdString(existing.string())).toStdString();

    // No: the dialog comes again, and cancelled there nothing is written.
    w.Prompt.Questions.clear();
    w.Prompt.DefaultSuffixes.clear();
    w.Prompt.SaveNames = {c.Typed.string()};
    w.Prompt.Answers = {EPromptAnswer::No};
    w.Trigger(c.Action);
    EXPECT_EQ(w.Prompt.DefaultSuffixes, std::vector<std::string>(2, c.Suffix));
    EXPECT_EQ(w.Prompt.Questions, std::vector<std::string>{question});
    EXPECT_EQ(w.Prompt.Proposals.back(), existing.string()) << "the dialog again, with the completed name";
    EXPECT_EQ(ReadText(existing), "kept");

    // Yes: the file is replaced.
    w.Prompt.Questions.clear();
    w.Prompt.SaveNames = {c.Typed.string()};
    w.Prompt.Answers = {EPromptAnswer::Yes};
    w.Trigger(c.Action);
    EXPECT_EQ(w.Prompt.Questions, std::vector<std::string>{question});
    EXPECT_NE(ReadText(existing), "kept");
    ASSERT_TRUE(w.Prompt.Errors.empty()) << w.Prompt.Errors.front();

    // A new name asks nothing.
    const fs::path fresh = c.Typed.string() + "2" + c.Suffix;
    w.Prompt.Questions.clear();
    w.Prompt.SaveNames = {(c.Typed.string() + "2")};
    w.Trigger(c.Action);
    EXPECT_TRUE(w.Prompt.Questions.empty());
    EXPECT_TRUE(fs::exists(fresh));
  }
  EXPECT_EQ(w.Form.Groups().Statistics().Statistics()->Filename, (w.Inst.Patients / "Group2.csv").string());
}

}  // namespace
