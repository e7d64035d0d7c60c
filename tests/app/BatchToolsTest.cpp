// The batch dialogs on their worker threads (import and search: lists, logs, Stop after N files,
// closing refused while running) and the patient tools' commands (image folders, window dump).

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/dialogs/Prompt.h"
#include "app/workers/FindPatientsDialog.h"
#include "app/workers/ImportFromDirectoryDialog.h"
#include "app/workers/PatientTools.h"
#include "display/views/MainView.h"
#include "model/Environment.h"
#include "model/XMLTSchema.h"
#include "tests/app/AddedImportFormat.h"
#include "tests/app/TempFolder.h"
#include "tests/common/ShippedReferences.h"

namespace fs = std::filesystem;

namespace {

class RecordingPrompt : public IPrompt {
public:
  void ShowError(const QString& Text) override { Errors.push_back(Text.toStdString()); }
  void ShowInformation(const QString&) override {}
  EPromptAnswer Ask(const QString&, bool) override { return EPromptAnswer::No; }
  QString GetOpenFileName(const QString&, const QString&, const QString&) override { return {}; }
  QString GetSaveFileName(const QString&, const QString& Folder, const QString&) override {
    Proposed = Folder.toStdString();
    return QString::fromStdString(SaveAs);
  }
  std::vector<std::string> Errors;
  std::string Proposed, SaveAs;
};

const fs::path kExchangeData = fs::path(QUARN_TEST_DATA).parent_path() / "exchange" / "data";

void Write(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << bytes;
}

struct Env {
  TXMLDocument Doc;
  IXMLEnvironment Environment;
  explicit Env(const fs::path& root, bool findKeys = true) {
    const std::string find = findKeys ? "<FindCopyPath>" + (root / "found").string() + "/</FindCopyPath><FindLogPath>" +
                                            (root / "logs").string() + "/</FindLogPath>"
                                      : "";
    Doc.LoadFromString("<Environment><Main><Mode>Standard</Mode></Main><Data><KorviPath>" + (root / "data").string() +
                       "/</KorviPath><XrayPath>" + (root / "xray").string() + "/</XrayPath><PhotoPath>" +
                       (root / "photo").string() + "/</PhotoPath><ModelPath>" + (root / "model").string() +
                       "/</ModelPath>" + find + "</Data></Environment>");
    Environment = GetEnvironment(Doc);
  }
};

// Serves events until Count runs have finished (a minute at most).
bool WaitFor(const int& Finished, int Count) {
  return QTest::qWaitFor([&] { return Finished >= Count; }, 60000);
}

std::string Stamp() { return "15-12-2026 10:11:12"; }

std::vector<std::string> Items(const QListWidget* list) {
  std::vector<std::string> items;
  for (int i = 0; i < list->count(); ++i) items.push_back(list->item(i)->text().toStdString());
  return items;
}

TEST(BatchTools, TheImportDialogConvertsATreeInTheBackground) {
  TempFolder tmp;
  const fs::path root = tmp.Path() / "old";
  const std::string qrn = FileBytes(kExchangeData / "WholePatient.qrn");
  Write(root / "a.qrn", qrn);
  Write(root / "sub/bad.qrn", "PATIENT\r\n");
  Write(root / "sub/C.QRN", qrn);
  Env env(tmp.Path());
  RecordingPrompt prompt;
  TImportFromDirectoryDlg dialog(nullptr, env.Environment, Shipped().Refs, ShippedPatientSchema(), prompt);
  EXPECT_EQ(dialog.EditDirectory->text().toStdString(), (tmp.Path() / "data/").string());
  dialog.PauseMs = 0;
  dialog.Clock = Stamp;
  dialog.EditDirectory->setText(QString::fromStdString(root.string()));
  dialog.show();
  int finished = 0;
  dialog.OnRunFinished = [&] { ++finished; };
  bool closedWhileRunning = true;
  dialog.OnFileDone = [&](int) {
    EXPECT_EQ(dialog.ButtonStart->text(), "Stop");
    EXPECT_FALSE(dialog.ButtonClose->isEnabled());
    closedWhileRunning = dialog.close();
  };
  QTest::mouseClick(dialog.ButtonStart, Qt::LeftButton);
  ASSERT_TRUE(WaitFor(finished, 1));
  EXPECT_FALSE(closedWhileRunning);
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(Items(dialog.ListBox), (std::vector<std::string>{(root / "a.qrn").string() + " (imported)",
                                                              (root / "sub/bad.qrn").string() + " (import error)"}));
  // A failed file's line tells why in its tool tip.
  EXPECT_TRUE(dialog.ListBox->item(0)->toolTip().isEmpty());
  EXPECT_FALSE(dialog.ListBox->item(1)->toolTip().isEmpty());
  EXPECT_EQ(FileBytes(root / "Quarn4Import.log"), "Quarn4Import (15-12-2026 10:11:12)\r\n" + (root / "a.qrn").string() +
                                                      " (imported)\r\n" + (root / "sub/bad.qrn").string() +
                                                      " (import error)\r\n");
  EXPECT_EQ(dialog.ButtonStart->text(), "Import");
  EXPECT_TRUE(dialog.ButtonClose->isEnabled());
  EXPECT_EQ(dialog.ProgressBar->value(), dialog.ProgressBar->maximum());
  QImage shot = dialog.grab().toImage();
  shot.save(QString::fromStdString((fs::current_path() / "import-directory-dialog.png").string()));
  EXPECT_TRUE(prompt.Errors.empty());
}

TEST(BatchTools, StopEndsTheImportAfterTheFileInWork) {
  TempFolder tmp;
  const fs::path root = tmp.Path() / "old";
  const std::string qrn = FileBytes(kExchangeData / "WholePatient.qrn");
  for (const char* name : {"a.qrn", "b.qrn", "c.qrn", "d.qrn"}) Write(root / name, qrn);
  Env env(tmp.Path());
  RecordingPrompt prompt;
  TImportFromDirectoryDlg dialog(nullptr, env.Environment, Shipped().Refs, ShippedPatientSchema(), prompt);
  dialog.PauseMs = 0;
  dialog.Clock = Stamp;
  dialog.EditDirectory->setText(QString::fromStdString(root.string()));
  int finished = 0;
  dialog.OnRunFinished = [&] { ++finished; };
  dialog.OnFileDone = [&](int done) {
    if (done == 2) {
      QTest::mouseClick(dialog.ButtonStart, Qt::LeftButton);
      EXPECT_FALSE(dialog.ButtonStart->isEnabled());
    }
  };
  QTest::mouseClick(dialog.ButtonStart, Qt::LeftButton);
  ASSERT_TRUE(WaitFor(finished, 1));
  EXPECT_EQ(FileBytes(root / "Quarn4Import.log"), "Quarn4Import (15-12-2026 10:11:12)\r\n" + (root / "a.qrn").string() +
                                                      " (imported)\r\n" + (root / "b.qrn").string() + " (imported)\r\n");
  EXPECT_FALSE(fs::exists(root / "c.q4xd"));
  EXPECT_TRUE(dialog.ButtonStart->isEnabled());

  // A log that cannot be written is reported; the dialog is idle again.
  dialog.EditDirectory->setText(QString::fromStdString((tmp.Path() / "missing").string()));
  QTest::mouseClick(dialog.ButtonStart, Qt::LeftButton);
  ASSERT_TRUE(WaitFor(finished, 2));
  ASSERT_EQ(prompt.Errors.size(), 1u);
  EXPECT_TRUE(prompt.Errors[0].starts_with("The import log could not be written: "));
  EXPECT_EQ(dialog.ButtonStart->text(), "Import");
  EXPECT_EQ(dialog.ListBox->count(), 0) << "each run starts with an empty list";
}

// The folder scan looks for the kinds of the table that carry a batch keyword: one added to it is
// found, read by its own reader and marked with its own keyword; archives are passed over.
TEST(BatchTools, TheImportDialogScansForTheKindsOfTheTable) {
  TempFolder tmp;
  const fs::path root = tmp.Path() / "old";
  Write(root / "a.qrn", FileBytes(kExchangeData / "WholePatient.qrn"));
  Write(root / "sub/b.q4cp", FileBytes(kExchangeData / "WholePatient.q4xd"));
  Write(root / "c.q4xa", "not read");
  Env env(tmp.Path());
  RecordingPrompt prompt;
  TImportFromDirectoryDlg dialog(nullptr, env.Environment, Shipped().Refs, ShippedPatientSchema(), prompt);
  dialog.PauseMs = 0;
  dialog.Clock = Stamp;
  dialog.Formats = added_import_format::Formats();
  dialog.EditDirectory->setText(QString::fromStdString(root.string()));
  int finished = 0;
  dialog.OnRunFinished = [&] { ++finished; };
  QTest::mouseClick(dialog.ButtonStart, Qt::LeftButton);
  ASSERT_TRUE(WaitFor(finished, 1));
  // The table's order: the ".qrn" row comes before the added one.
  EXPECT_EQ(Items(dialog.ListBox), (std::vector<std::string>{(root / "a.qrn").string() + " (imported)",
                                                              (root / "sub/b.q4cp").string() + " (imported)"}));
  TXMLDocument converted;
  converted.LoadFromFile(root / "sub/b.q4xd");
  EXPECT_TRUE(GetPatient(converted)->Maindata()->KeywordsNode()->Text().starts_with("copyimport")) << "its own keyword";
  EXPECT_FALSE(fs::exists(root / "c.q4xd"));
}

std::string FemalePatient(const std::string& skeletal) {
  std::string text = FileBytes(kExchangeData / "WholePatient.q4xd");
  auto replace = [&](const std::string& from, const std::string& to) { text.replace(text.find(from), from.size(), to); };
  replace("<Sex>Male</Sex>", "<Sex>Female</Sex>");
  replace("<DateOfRusStages>2021-03-08</DateOfRusStages>", "<DateOfRusStages>2021-03-10</DateOfRusStages>");
  replace("<ForcedSkeletalAge></ForcedSkeletalAge>", "<ForcedSkeletalAge>" + skeletal + "</ForcedSkeletalAge>");
  return text;
}

TEST(BatchTools, TheSearchDialogCopiesMatchesIntoTheSettingsFolders) {
  TempFolder tmp;
  const fs::path source = tmp.Path() / "data";
  Write(source / "a/yes.q4xd", FemalePatient("7:6"));
  Write(source / "b/no.q4xd", FemalePatient("8:6"));
  Write(source / "c/broken.q4xd", "<Patient>");
  Env env(tmp.Path());
  RecordingPrompt prompt;
  TFindPatientsDlg dialog(nullptr, env.Environment, Shipped().Refs, prompt);
  EXPECT_EQ(dialog.EditSourcePath->text().toStdString(), (tmp.Path() / "data/").string());
  EXPECT_EQ(dialog.EditDestinationPath->text().toStdString(), (tmp.Path() / "found/").string());
  EXPECT_EQ(dialog.LogFolder, (tmp.Path() / "logs/").string());
  dialog.PauseMs = 0;
  dialog.Clock = Stamp;
  dialog.CheckBoxVariableDump->setChecked(true);

  // A field that is not a number: the error, and nothing starts.
  dialog.EditSkeletalAgeTo->setText("8,5");
  QTest::mouseClick(dialog.ButtonStart, Qt::LeftButton);
  ASSERT_EQ(prompt.Errors.size(), 1u);
  EXPECT_NE(prompt.Errors[0].find("'8,5'"), std::string::npos);
  EXPECT_FALSE(dialog.ThreadRunning());
  dialog.EditSkeletalAgeTo->setText("8.5");

  int finished = 0;
  dialog.OnRunFinished = [&] { ++finished; };
  QTest::mouseClick(dialog.ButtonStart, Qt::LeftButton);
  ASSERT_TRUE(WaitFor(finished, 1));
  ASSERT_EQ(dialog.ListBox->count(), 2);
  EXPECT_EQ(dialog.ListBox->item(0)->text().toStdString(), (source / "a/yes.q4xd").string());
  EXPECT_EQ(dialog.ListBox->item(1)->text().toStdString(), (source / "c/broken.q4xd").string() + " (read error)");
  EXPECT_TRUE(dialog.ListBox->item(0)->toolTip().isEmpty());
  EXPECT_FALSE(dialog.ListBox->item(1)->toolTip().isEmpty());
  EXPECT_TRUE(fs::exists(tmp.Path() / "found/yes.q4xd"));
  const std::string find = FileBytes(tmp.Path() / "logs/Quarn4Find.log");
  EXPECT_TRUE(find.starts_with("Quarn4Find (15-12-2026 10:11:12)\r\n" + (source / "a/yes.q4xd").string() + "\r\n"));
  EXPECT_EQ(FileBytes(tmp.Path() / "logs/Quarn4Var.log"), "Quarn4Find (15-12-2026 10:11:12)\r\n7.5\r\n");
  EXPECT_EQ(prompt.Errors.size(), 1u);
  dialog.show();
  dialog.grab().toImage().save(QString::fromStdString((fs::current_path() / "find-patients-dialog.png").string()));

  // Settings from before the search's keys: the folders below the patient folder.
  Env old(tmp.Path(), false);
  EXPECT_EQ(FindCopyFolder(old.Environment), (tmp.Path() / "data/Found/").string());
  EXPECT_EQ(FindLogFolder(old.Environment), (tmp.Path() / "data/").string());
}

// The settings of before the search's keys put the copies below the patient folder searched: a
// second search finds and dumps the patients the first did, no copy counted as a patient.
TEST(BatchTools, ASecondSearchFindsWhatTheFirstFound) {
  TempFolder tmp;
  const fs::path source = tmp.Path() / "data";
  Write(source / "a/yes.q4xd", FemalePatient("7:6"));
  Write(source / "b/also.q4xd", FemalePatient("8"));
  Env env(tmp.Path(), false);
  RecordingPrompt prompt;
  TFindPatientsDlg dialog(nullptr, env.Environment, Shipped().Refs, prompt);
  ASSERT_EQ(dialog.EditDestinationPath->text().toStdString(), (source / "Found/").string());
  dialog.PauseMs = 0;
  dialog.Clock = Stamp;
  dialog.CheckBoxVariableDump->setChecked(true);
  int finished = 0;
  dialog.OnRunFinished = [&] { ++finished; };
  std::vector<std::vector<std::string>> lists;
  std::vector<std::string> finds, dumps;
  for (int run = 1; run <= 2; ++run) {
    QTest::mouseClick(dialog.ButtonStart, Qt::LeftButton);
    ASSERT_TRUE(WaitFor(finished, run));
    lists.push_back(Items(dialog.ListBox));
    finds.push_back(FileBytes(source / "Quarn4Find.log"));
    dumps.push_back(FileBytes(source / "Quarn4Var.log"));
  }
  EXPECT_EQ(lists[0], (std::vector<std::string>{(source / "a/yes.q4xd").string(), (source / "b/also.q4xd").string()}));
  // The same two patients, found again; their copies from the first run are kept.
  EXPECT_EQ(lists[1], (std::vector<std::string>{lists[0][0] + " (not copied)", lists[0][1] + " (not copied)"}));
  EXPECT_EQ(finds[1], "Quarn4Find (15-12-2026 10:11:12)\r\n" + lists[0][0] + " (not copied: \"" +
                          (source / "Found/yes.q4xd").string() + "\" exists already)\r\n" + lists[0][1] +
                          " (not copied: \"" + (source / "Found/also.q4xd").string() + "\" exists already)\r\n");
  EXPECT_EQ(dumps[0], "Quarn4Find (15-12-2026 10:11:12)\r\n7.5\r\n8\r\n");
  EXPECT_EQ(dumps[1], dumps[0]);
  EXPECT_TRUE(prompt.Errors.empty());
}

TEST(BatchTools, ThePatientToolsCommands) {
  TempFolder tmp;
  Env env(tmp.Path());
  TXMLDocument doc;
  doc.LoadFromString("<Patient><MainData><Identifier>4711</Identifier></MainData><Stages/><Simulations/></Patient>");
  RecordingPrompt prompt;
  const TPatientToolResult result = RunCreateImageFolders(nullptr, GetPatient(doc), "4711", env.Environment, prompt,
                                                          [&](TCreateImageFoldersDlg& dialog) {
                                                            EXPECT_EQ(dialog.EXray->text().toStdString(),
                                                                      (tmp.Path() / "xray/4711/").string());
                                                            EXPECT_TRUE(dialog.Stages[2]->isChecked());
                                                            EXPECT_FALSE(dialog.CheckPhoto->isChecked());
                                                            dialog.show();
                                                            dialog.grab().toImage().save(QString::fromStdString(
                                                                (fs::current_path() / "create-image-folders.png").string()));
                                                            return true;
                                                          });
  EXPECT_EQ(result.Hint, "");
  for (const char* folder : {"xray/4711/Stage1", "xray/4711/Stage2", "model/4711/Stage1", "model/4711/Stage2"})
    EXPECT_TRUE(fs::is_directory(tmp.Path() / folder)) << folder;
  EXPECT_FALSE(fs::exists(tmp.Path() / "photo"));
  EXPECT_TRUE(prompt.Errors.empty());

  TXMLDocument unnamed;
  unnamed.LoadFromString("<Patient><MainData><Identifier></Identifier></MainData><Stages/><Simulations/></Patient>");
  EXPECT_EQ(RunCreateImageFolders(nullptr, GetPatient(unnamed), "", env.Environment, prompt, [](auto&) { return true; }).Hint,
            "Identifier must be set before creating image folders");

  // Consolidation: the hints, and the new file name only when the patient file was written.
  struct Answers : IConsolidationPrompt {
    EReplaceAnswer Answer = EReplaceAnswer::No;
    EReplaceAnswer AskReplace(const std::string&) override { return Answer; }
    bool AskDeleteTemporary(const std::string&) override { return false; }
  } answers;
  auto write = [](const fs::path& file) { Write(file, "patient"); };
  EXPECT_EQ(RunConsolidatePatient(GetPatient(unnamed), "", env.Environment, answers, prompt, write).Hint,
            "Identifier must be set before consolidating patient");
  const TPatientToolResult first = RunConsolidatePatient(GetPatient(doc), "4711", env.Environment, answers, prompt, write);
  EXPECT_EQ(first.Hint, "Patient consolidated");
  EXPECT_EQ(first.PatientFile, (tmp.Path() / "data/4711.q4xd").string());
  const TPatientToolResult kept = RunConsolidatePatient(GetPatient(doc), "4711", env.Environment, answers, prompt, write);
  EXPECT_EQ(kept.PatientFile, "");
  EXPECT_EQ(kept.Hint, "");
  const TPatientToolResult refused = RunConsolidatePatient(GetPatient(doc), "..", env.Environment, answers, prompt, write);
  EXPECT_EQ(refused.PatientFile, "");
  ASSERT_EQ(prompt.Errors.size(), 1u);
  EXPECT_NE(prompt.Errors[0].find("cannot be used as a folder or file name"), std::string::npos);
  prompt.Errors.clear();

  TQOGLMainView view;
  view.resize(200, 150);
  view.show();
  if (!QTest::qWaitForWindowExposed(&view)) GTEST_SKIP() << "no window for the dump";
  fs::create_directories(tmp.Path() / "data");
  prompt.SaveAs = (tmp.Path() / "data/Dump/4711_Lateral").string();
  ASSERT_TRUE(RunDumpMainWindow(view, "4711", env.Environment, prompt, "Lateral", 2)) << prompt.Errors.back();
  EXPECT_EQ(prompt.Proposed, (tmp.Path() / "data/Dump/4711_Lateral.bmp").string());
  const std::string bmp = FileBytes(tmp.Path() / "data/Dump/4711_Lateral.bmp");
  ASSERT_GT(bmp.size(), 54u);
  EXPECT_EQ(bmp.substr(0, 2), "BM");
  // 127 / 2 dots per inch: 2500 pixels per metre.
  EXPECT_EQ(std::uint8_t(bmp[38]) | std::uint8_t(bmp[39]) << 8, 2500);
}

}  // namespace
