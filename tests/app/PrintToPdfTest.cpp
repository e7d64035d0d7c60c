// File Print into PDF files as a clinician meets it on a first start: the dialog proposes the
// patient's file in the patient folder the start made, several sheets go into files named after
// their sheets, which read back as those sheets, and the status line names them, the count and
// the names before the folder so that a narrow window and a deep folder leave them in sight
// (screenshots/print-status-line.png).
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdio>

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
