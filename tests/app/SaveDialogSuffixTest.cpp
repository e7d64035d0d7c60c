// The save dialogs that complete a typed name with their suffix: the platform's dialog checked
// only the name as typed, so a file of the completed name is replaced only when the user says so
// (Save As, Export, Dump Main Window, Statistics Save As, Mean Patient Save); and the suffix is
// that of the file type chosen (Export in expert mode offers two), in the scripted dialog and in
// the real one.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>

#include "tests/exchange/StatisticsFixture.h"
#include "tests/app/CommandWindow.h"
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

// What Export wrote: an archive (a tar file), the previous edition's XML file, or nothing.
std::string Kind(const fs::path& File) {
  if (!fs::exists(File)) return "none";
  const std::string bytes = ReadText(File);
  if (bytes.size() > 262 && bytes.compare(257, 5, "ustar") == 0) return "archive";
  if (bytes.starts_with("<Patient>")) return "qxd";
  return "other";
}

constexpr const char* kArchiveType = "Quarn4 archive (*.q4xa)";
constexpr const char* kQxdType = "Quarn2005 file (*.qxd)";

TEST(SaveDialogSuffix, ExportCompletesANameWithTheSuffixOfTheTypeChosen) {
  Window w("Expert");
  w.Open(w.CopySample());
  struct Case {
    const char* Type;  // the file type picked; empty keeps the one shown (the archive)
    const char* Typed;
    const char* Written;
    const char* Kind;
  };
  const Case cases[] = {
      {"", "Bare", "Bare.q4xa", "archive"},
      {kArchiveType, "Archive", "Archive.q4xa", "archive"},
      {kQxdType, "Old", "Old.qxd", "qxd"},
      {kQxdType, "Dotted.v2", "Dotted.v2.qxd", "qxd"},
      {kQxdType, "Typed.q4xa", "Typed.q4xa", "archive"},  // a suffix typed is kept
      {kArchiveType, "Capitals.QXD", "Capitals.QXD", "qxd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Typed);
    w.Prompt.ShownTypes.clear();
    w.Prompt.SaveTypes = {c.Type};
    w.Prompt.SaveNames = {(w.Inst.Patients / c.Typed).string()};
    w.Trigger("FileExportAction");
    ASSERT_TRUE(w.Prompt.Errors.empty()) << w.Prompt.Errors.front();
    EXPECT_EQ(Kind(w.Inst.Patients / c.Written), c.Kind);
    EXPECT_EQ(w.Prompt.ShownTypes, std::vector<std::string>{""}) << "each export starts with the archive";
  }
  EXPECT_EQ(Kind(w.Inst.Patients / "Old.q4xa"), "none");
  EXPECT_EQ(Kind(w.Inst.Patients / "Bare.qxd"), "none");

  // A completed name of an existing file: No shows the dialog again with the type chosen and the
  // completed name; cancelled there, nothing is written.
  WriteText(w.Inst.Patients / "Old.qxd", "kept");
  w.Prompt.ShownTypes.clear();
  w.Prompt.DefaultSuffixes.clear();
  w.Prompt.SaveTypes = {kQxdType};
  w.Prompt.SaveNames = {(w.Inst.Patients / "Old").string()};
  w.Prompt.Answers = {EPromptAnswer::No};
  w.Trigger("FileExportAction");
  EXPECT_EQ(w.Prompt.ShownTypes, (std::vector<std::string>{"", kQxdType}));
  EXPECT_EQ(w.Prompt.DefaultSuffixes, (std::vector<std::string>{".q4xa", ".qxd"}));
  EXPECT_EQ(w.Prompt.Proposals.back(), (w.Inst.Patients / "Old.qxd").string());
  EXPECT_EQ(ReadText(w.Inst.Patients / "Old.qxd"), "kept");
  EXPECT_EQ(Kind(w.Inst.Patients / "Old.q4xa"), "none");
}

// The real file dialog of the running program, driven from the keyboard.
TEST(SaveDialogSuffix, TheRealExportDialogGivesTheSuffixOfTheTypeChosen) {
  Installation inst("Expert");
  TWidgetPrompt prompt;
  TQuarnForm form(prompt, inst.Settings());
  prompt.SetParent(&form);
  form.FormCreate();
  form.setGeometry(0, 0, 1600, 1000);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  const fs::path sample = inst.Patients / "SP-0001.q4xd";
  fs::copy_file(kSample, sample);
  form.Groups().Files().OpenPatientFile(sample.string());

  struct Case {
    const char* Typed;  // typed over the proposed name; null keeps "SP-0001.q4xa"
    int Type;           // the entry picked in the file-type box, 0 the archive
    bool TypeFirst;     // the type picked before the name is typed
    const char* Written;
    const char* Kind;
  };
  const Case cases[] = {
      {"Plain", 0, false, "Plain.q4xa", "archive"},
      {"Older", 1, true, "Older.qxd", "qxd"},
      {"Later", 1, false, "Later.qxd", "qxd"},
      {nullptr, 1, true, "SP-0001.qxd", "qxd"},  // the proposed name takes the new type's suffix
      {"Kept.q4xa", 1, true, "Kept.q4xa", "archive"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Written);
    bool driven = false;
    QTimer::singleShot(300, [&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (!dialog) return;
      auto* types = dialog->findChild<QComboBox*>("fileTypeCombo");
      auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
      if (!types || !name) {
        dialog->reject();
        return;
      }
      const auto pick = [&] {
        types->setFocus();
        for (int i = types->currentIndex(); i < c.Type; ++i) QTest::keyClick(types, Qt::Key_Down);
      };
      const auto type = [&] {
        name->setFocus();
        name->selectAll();
        QTest::keyClicks(name, c.Typed);
      };
      if (c.TypeFirst) pick();
      if (c.Typed) type();
      if (!c.TypeFirst) pick();
      driven = types->currentText() == (c.Type == 0 ? kArchiveType : kQxdType);
      name->setFocus();
      QTest::keyClick(name, Qt::Key_Return);
    });
    form.Action("FileExportAction")->trigger();
    ASSERT_TRUE(driven) << "the program's own file dialog with its file-type box";
    EXPECT_EQ(Kind(inst.Patients / c.Written), c.Kind);
  }
  EXPECT_EQ(Kind(inst.Patients / "Older.q4xa"), "none");
  EXPECT_EQ(Kind(inst.Patients / "Later.q4xa"), "none");
}

}  // namespace
