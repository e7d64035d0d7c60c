// File Print into PDF files as a clinician meets it on a first start: the dialog proposes the
// patient's file in the patient folder the start made, several sheets go into files named after
// their sheets, which read back as those sheets, and the status line names them, the count and
// the names before the folder so that a narrow window and a deep folder leave them in sight
// (screenshots/print-status-line.png); an earlier print's files are replaced only after one
// question.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <regex>
#include <set>

#include "tests/app/CommandWindow.h"
#include "app/commands/PrintCommand.h"
#include "app/commands/PrintingCommands.h"
#include "app/dialogs/PrintDialog.h"

namespace fs = std::filesystem;
using namespace command_window;

namespace {

std::string PdfText(const fs::path& File) {
  std::string text;
  if (FILE* pipe = popen(("pdftotext -layout '" + File.string() + "' - 2>/dev/null").c_str(), "r")) {
    char buffer[4096];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
    pclose(pipe);
  }
  return text;
}

}  // namespace

TEST(PrintToPdf, SeveralSheetsGoIntoFilesNamedAfterThemAndTheStatusLineSaysWhere) {
  Window w;
  w.Open(w.CopySample());
  TQuarnPrintDialog* dialog = w.Form.Groups().Printing().PrintDialog();
  ASSERT_NE(dialog, nullptr);
  QString proposed;
  QTimer::singleShot(0, dialog, [&] {
    proposed = dialog->PdfFileName();
    dialog->PrinterList()->setCurrentIndex(dialog->PrinterList()->findText(TQuarnPrintDialog::PdfEntry));
    dialog->Box(EPrintBox::Tracing)->setChecked(true);
    dialog->Box(EPrintBox::Variables)->setChecked(true);
    QTest::mouseClick(dialog->PrintButton(), Qt::LeftButton);
  });
  w.Trigger("FilePrintAction");
  EXPECT_EQ(proposed.toStdString(), (w.Inst.Patients / "SP-0001.pdf").string());
  EXPECT_TRUE(w.Prompt.Errors.empty()) << w.Prompt.Errors.front();
  const fs::path tracing = w.Inst.Patients / "SP-0001 - Lateral.pdf";
  const fs::path variables = w.Inst.Patients / "SP-0001 - Variables.pdf";
  EXPECT_NE(PdfText(tracing).find("Enlargement: 10%"), std::string::npos) << "the tracing sheet";
  EXPECT_NE(PdfText(variables).find("NSL/ML"), std::string::npos) << "the variables sheet";
  EXPECT_FALSE(fs::exists(w.Inst.Patients / "SP-0001.pdf"));
  EXPECT_EQ(w.Form.Context().Status.Message(), PrintedFilesText({tracing.string(), variables.string()}));
  EXPECT_EQ(w.Form.Context().Status.Message(),
            "Printed 2 sheets into \"SP-0001 - Lateral.pdf\" and \"SP-0001 - Variables.pdf\" in \"" +
                w.Inst.Patients.string() + "/\"");
  EXPECT_EQ(PrintedFilesText({"/p/A - 1.pdf", "/p/A - 2.pdf", "/p/A - 3.pdf"}),
            "Printed 3 sheets into \"A - 1.pdf\", \"A - 2.pdf\" and \"A - 3.pdf\" in \"/p/\"");
  EXPECT_EQ(PrintedFilesText({variables.string()}), "Printed into \"" + variables.string() + "\"");

  // Three sheets into a folder deep in a practice's share, in a window no wider than a laptop's:
  // the status line still shows the files' names, the folder after them.
  const fs::path deep = w.Inst.Root / "Practice share" / "Orthodontics department" / "Patient records 2026" /
                        "Printed reports of the sample patients";
  fs::create_directories(deep);
  w.Form.resize(1024, 700);
  QApplication::processEvents();
  QTimer::singleShot(0, dialog, [&] {
    dialog->PdfFileEdit()->setText(QString::fromStdString((deep / "SP-0001.pdf").string()));
    dialog->Box(EPrintBox::Explanation)->setChecked(true);
    QTest::mouseClick(dialog->PrintButton(), Qt::LeftButton);
  });
  w.Trigger("FilePrintAction");
  EXPECT_TRUE(w.Prompt.Errors.empty()) << w.Prompt.Errors.front();
  QApplication::processEvents();
  QWidget* status = w.Form.findChild<QWidget*>("StatusBar");
  ASSERT_NE(status, nullptr);
  EXPECT_TRUE(status->grab().save("screenshots/print-status-line.png"));
  QFont bold = status->font();
  bold.setBold(true);
  const QString shown = QString::fromStdString(w.Form.Context().Status.Caption());
  const int namesEnd = shown.indexOf("Explanation.pdf\"");
  ASSERT_GT(namesEnd, 0) << shown.toStdString();
  EXPECT_LT(QFontMetrics(bold).horizontalAdvance(shown.left(namesEnd + 16)), status->width() - 4)
      << shown.toStdString();
  EXPECT_NE(shown.indexOf(QString::fromStdString(deep.string())), -1) << shown.toStdString();
}

namespace {

std::string Bytes(const fs::path& File) {
  std::string bytes;
  if (FILE* f = std::fopen(File.c_str(), "rb")) {
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.append(buffer, n);
    std::fclose(f);
  }
  return bytes;
}

}  // namespace

// An earlier print's files in the folder: one question before the first sheet naming them (their
// count past four), Yes replaces them, No writes nothing and leaves their bytes as they were; a
// folder without them is not asked about.
TEST(PrintToPdf, ExistingSheetFilesAreReplacedOnlyAfterOneQuestion) {
  const std::set<EPrintBox> two = {EPrintBox::Tracing, EPrintBox::Variables};
  const std::set<EPrintBox> six = {EPrintBox::Tracing,           EPrintBox::Variables,
                                   EPrintBox::Explanation,       EPrintBox::StructuredVariable,
                                   EPrintBox::FullHeadTracing,   EPrintBox::CephalometricCoordinates};
  struct Case {
    const char* Name;
    std::set<EPrintBox> Boxes;
    std::vector<std::string> Existing;  // the files there before the print
    std::vector<EPromptAnswer> Answers;
    std::string Question;  // "" when none is asked; "<folder>" stands for the case's folder
    std::vector<std::string> Written;  // the files the print writes
  };
  const std::string lateral = "SP-0001 - Lateral.pdf", variables = "SP-0001 - Variables.pdf";
  const std::vector<std::string> sixFiles = {lateral,
                                             "SP-0001 - Full head.pdf",
                                             "SP-0001 - Cephalometric coordinates.pdf",
                                             variables,
                                             "SP-0001 - Structured variables.pdf",
                                             "SP-0001 - Explanation.pdf"};
  const Case cases[] = {
      {"none there", two, {}, {}, "", {lateral, variables}},
      {"one there, Yes", two, {variables}, {EPromptAnswer::Yes},
       "\"SP-0001 - Variables.pdf\" already exists in \"<folder>/\".\nDo you want to replace it?", {lateral, variables}},
      {"one there, No", two, {variables}, {EPromptAnswer::No},
       "\"SP-0001 - Variables.pdf\" already exists in \"<folder>/\".\nDo you want to replace it?", {}},
      {"all there, Yes", two, {lateral, variables}, {EPromptAnswer::Yes},
       "2 files of this print already exist in \"<folder>/\":\n\"SP-0001 - Lateral.pdf\"\n"
       "\"SP-0001 - Variables.pdf\"\nDo you want to replace them?",
       {lateral, variables}},
      {"all there, No", two, {lateral, variables}, {EPromptAnswer::No},
       "2 files of this print already exist in \"<folder>/\":\n\"SP-0001 - Lateral.pdf\"\n"
       "\"SP-0001 - Variables.pdf\"\nDo you want to replace them?",
       {}},
      // Another patient's sheets beside them are none of this print's.
      {"others there", two, {"SP-0002 - Lateral.pdf", "SP-0001.pdf"}, {}, "", {lateral, variables}},
      // One sheet goes into the file as named.
      {"one sheet, its file there, No", {EPrintBox::Variables}, {"SP-0001.pdf"}, {EPromptAnswer::No},
       "\"SP-0001.pdf\" already exists in \"<folder>/\".\nDo you want to replace it?", {}},
      {"one sheet, its file there, Yes", {EPrintBox::Variables}, {"SP-0001.pdf"}, {EPromptAnswer::Yes},
       "\"SP-0001.pdf\" already exists in \"<folder>/\".\nDo you want to replace it?", {"SP-0001.pdf"}},
      {"six there, No", six, sixFiles, {EPromptAnswer::No},
       "6 files of this print already exist in \"<folder>/\".\nDo you want to replace them?", {}},
      {"six there, Yes", six, sixFiles, {EPromptAnswer::Yes},
       "6 files of this print already exist in \"<folder>/\".\nDo you want to replace them?", sixFiles},
  };
  Window w;
  w.Open(w.CopySample());
  TQuarnPrintDialog* dialog = w.Form.Groups().Printing().PrintDialog();
  ASSERT_NE(dialog, nullptr);
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const fs::path folder = w.Inst.Root / ("Earlier prints " + std::to_string(++n));
    fs::create_directories(folder);
    const std::string earlier = "%PDF-1.4 an earlier print";
    for (const std::string& name : c.Existing) {
      FILE* f = std::fopen((folder / name).c_str(), "wb");
      ASSERT_NE(f, nullptr);
      std::fputs(earlier.c_str(), f);
      std::fclose(f);
    }
    w.Prompt.Questions.clear();
    w.Prompt.Errors.clear();
    w.Prompt.Answers.assign(c.Answers.begin(), c.Answers.end());
    w.Form.Context().Status.ShowMessageText("");
    QTimer::singleShot(0, dialog, [&] {
      dialog->PrinterList()->setCurrentIndex(dialog->PrinterList()->findText(TQuarnPrintDialog::PdfEntry));
      dialog->PdfFileEdit()->setText(QString::fromStdString((folder / "SP-0001.pdf").string()));
      for (EPrintBox box : six) dialog->Box(box)->setChecked(c.Boxes.count(box) > 0);
      QTest::mouseClick(dialog->PrintButton(), Qt::LeftButton);
    });
    w.Trigger("FilePrintAction");
    EXPECT_TRUE(w.Prompt.Errors.empty()) << w.Prompt.Errors.front();
    std::vector<std::string> questions;
    if (!c.Question.empty())
      questions.push_back(std::regex_replace(c.Question, std::regex("<folder>"), folder.string()));
    EXPECT_EQ(w.Prompt.Questions, questions);
    std::set<std::string> there;
    for (const auto& entry : fs::directory_iterator(folder)) there.insert(entry.path().filename().string());
    std::set<std::string> expected(c.Existing.begin(), c.Existing.end());
    expected.insert(c.Written.begin(), c.Written.end());
    EXPECT_EQ(there, expected) << "no file beside the expected ones";
    for (const std::string& name : c.Existing) {
      const bool replaced = std::find(c.Written.begin(), c.Written.end(), name) != c.Written.end();
      EXPECT_EQ(Bytes(folder / name) == earlier, !replaced) << name;
    }
    for (const std::string& name : c.Written) EXPECT_GT(Bytes(folder / name).size(), 1000u) << name;
    // Declined, nothing is reported as printed.
    if (c.Written.empty()) {
      EXPECT_EQ(w.Form.Context().Status.Message(), "");
    }
  }

  // The question as the program's own box shows it (screenshots/print-replace-question.png).
  TWidgetPrompt prompt;
  bool shown = false;
  QTimer::singleShot(50, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_TRUE(box);
    shown = true;
    fs::create_directories("screenshots");
    EXPECT_TRUE(box->grab().save("screenshots/print-replace-question.png"));
    box->button(QMessageBox::No)->click();
  });
  const std::string folder = "/home/clinic/Patients";
  EXPECT_EQ(prompt.Ask(QString::fromStdString(ReplaceSheetFilesQuestion(
                           {folder + "/" + lateral, folder + "/SP-0001 - Full head.pdf", folder + "/" + variables})),
                       false),
            EPromptAnswer::No);
  EXPECT_TRUE(shown);
}
