// File Print into PDF files as a clinician meets it on a first start: the dialog proposes the
// patient's file in the patient folder the start made, several sheets go into files named after
// their sheets, which read back as those sheets, and the status line names them.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdio>

#include "CommandWindow.h"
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
  EXPECT_EQ(w.Form.Context().Status.Message(), "2 sheets printed into \"" + w.Inst.Patients.string() +
                                                   "/\": \"SP-0001 - Lateral.pdf\", \"SP-0001 - Variables.pdf\"");
  EXPECT_EQ(PrintedFilesText({variables.string()}), "Printed into \"" + variables.string() + "\"");
}
