// Checks the print dialog on the real widget: the printer list with the PDF entry, the proposals
// of each command (caption, enlargement also for a first stage without X-ray, the boxes a view
// cannot print: the Lateral-only ones, the coordinates in the Articulator view), check boxes that keep their states while the tree is rebuilt unchecked, and the Print
// rule over boxes, tree clicks and the enlargement text, the PDF file proposed in a folder that
// exists, and Print refused (with the reason, the dialog open) while the PDF file cannot be
// written. The picture is left in the build tree: screenshots/print-dialog.png.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <filesystem>
#include <unistd.h>

#include "tests/app/TempFolder.h"
#include "app/commands/PrintCommand.h"
#include "app/dialogs/PrintDialog.h"
#include "app/dialogs/Prompt.h"
#include "model/PointData.h"
#include "tests/printing/PrinterFixture.h"

namespace fs = std::filesystem;

namespace {

class FilePrompt : public IPrompt {
public:
  void ShowError(const QString& Text) override { Errors.push_back(Text.toStdString()); }
  void ShowInformation(const QString&) override {}
  EPromptAnswer Ask(const QString&, bool) override { return EPromptAnswer::No; }
  QString GetOpenFileName(const QString&, const QString&, const QString&) override { return {}; }
  QString GetSaveFileName(const QString&, const QString& Folder, const QString&) override {
    Asked = Folder;
    return Answer;
  }
  QString Asked, Answer;
  std::vector<std::string> Errors;
};

struct DialogFixture : TPrinterFixture {
  FilePrompt Prompt;
  TQuarnPrintDialog Dialog{Prompt};
  TPrintSources Sources;
  DialogFixture() {
    Sources.Patient = Patient;
    Sources.Environment = Printer.Environment;
    Sources.DS = &DS;
    Sources.VariableDefinitions = Shipped().Refs.VariableDefinitions;
  }
  void Prepare(EAnalysisView View) {
    Sources.AnalysisView = View;
    Dialog.Prepare(Sources, PrintOffer(Sources));
  }
  // A click on the box itself (the centre of a wide check box is past its caption).
  void ClickBox(EPrintBox Box) {
    QCheckBox* box = Dialog.Box(Box);
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
  }
  void ClickItem(int Index) {
    QTreeWidget* tree = Dialog.SheetTree();
    const QRect r = tree->visualItemRect(tree->topLevelItem(Index));
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, r.center());
  }
};

}  // namespace

TEST(PrintDialog, ProposalsOfEachCommandAndBoxesThatKeepTheirStates) {
  DialogFixture f;
  f.Dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.Dialog));
  QComboBox* printers = f.Dialog.PrinterList();
  ASSERT_GE(printers->count(), 1);
  EXPECT_EQ(printers->itemText(printers->count() - 1), TQuarnPrintDialog::PdfEntry) << "always offered";
  EXPECT_FALSE(printers->currentText().isEmpty());

  f.Prepare(EAnalysisView::AVLateral);
  EXPECT_EQ(f.Dialog.windowTitle(), "Print - Lateral");
  EXPECT_EQ(f.Dialog.EnlargementEdit()->text(), "10");
  EXPECT_TRUE(f.Dialog.Box(EPrintBox::Tracing)->isChecked());
  EXPECT_TRUE(f.Dialog.Box(EPrintBox::Tracing)->isEnabled());
  EXPECT_TRUE(f.Dialog.Box(EPrintBox::FullHeadTracing)->isEnabled());
  EXPECT_TRUE(f.Dialog.PrintButton()->isEnabled());
  EXPECT_TRUE(f.Dialog.PdfFileName().endsWith("/SP-0001.pdf")) << f.Dialog.PdfFileName().toStdString();

  // A value typed in is not kept: the next command proposes again. The boxes keep their states.
  f.Dialog.EnlargementEdit()->setText("25");
  f.ClickBox(EPrintBox::FullHeadTracing);
  EXPECT_TRUE(f.Dialog.Box(EPrintBox::FullHeadTracing)->isChecked());
  f.Prepare(EAnalysisView::AVLateral);
  EXPECT_EQ(f.Dialog.EnlargementEdit()->text(), "10");
  EXPECT_TRUE(f.Dialog.Box(EPrintBox::FullHeadTracing)->isChecked());

  // Frontal: the Lateral-only boxes are disabled and unchecked, and stay unchecked when the
  // Lateral view comes back.
  f.Prepare(EAnalysisView::AVFrontal);
  EXPECT_EQ(f.Dialog.windowTitle(), "Print - Frontal");
  EXPECT_EQ(f.Dialog.EnlargementEdit()->text(), "8");
  EXPECT_FALSE(f.Dialog.Box(EPrintBox::FullHeadTracing)->isEnabled());
  EXPECT_FALSE(f.Dialog.Box(EPrintBox::FullHeadTracing)->isChecked());
  EXPECT_FALSE(f.Dialog.Box(EPrintBox::StructuredVariable)->isEnabled());
  f.Prepare(EAnalysisView::AVLateral);
  EXPECT_TRUE(f.Dialog.Box(EPrintBox::FullHeadTracing)->isEnabled());
  EXPECT_FALSE(f.Dialog.Box(EPrintBox::FullHeadTracing)->isChecked());
  EXPECT_TRUE(f.Dialog.Box(EPrintBox::Tracing)->isChecked());

  // Articulator: no coordinates sheet there, so the box is neither offered nor left checked, and
  // says why.
  f.ClickBox(EPrintBox::CephalometricCoordinates);
  ASSERT_TRUE(f.Dialog.Box(EPrintBox::CephalometricCoordinates)->isChecked());
  f.Prepare(EAnalysisView::AVArticulator);
  EXPECT_FALSE(f.Dialog.Box(EPrintBox::CephalometricCoordinates)->isEnabled());
  EXPECT_FALSE(f.Dialog.Box(EPrintBox::CephalometricCoordinates)->isChecked());
  EXPECT_EQ(f.Dialog.Box(EPrintBox::CephalometricCoordinates)->toolTip(), "Not printed in the Articulator view");
  EXPECT_EQ(f.Dialog.Choices().Boxes.count(EPrintBox::CephalometricCoordinates), 0u);
  EXPECT_TRUE(f.Dialog.Box(EPrintBox::Variables)->isEnabled());
  f.Prepare(EAnalysisView::AVLateral);
  EXPECT_TRUE(f.Dialog.Box(EPrintBox::CephalometricCoordinates)->isEnabled());
  EXPECT_TRUE(f.Dialog.Box(EPrintBox::CephalometricCoordinates)->toolTip().isEmpty());

  // A patient whose first stage has no X-ray: the dialog still opens with a proposal.
  IXMLPointData lateral = f.Patient->GetStageByNo(1)->Lateral();
  lateral->RemoveChild(lateral->FindChild("Xray"));
  f.Patient->GetStageByNo(2)->Lateral()->Xray()->SetEnlargement(12.5);
  f.Prepare(EAnalysisView::AVLateral);
  EXPECT_EQ(f.Dialog.EnlargementEdit()->text(), "12.5");
  f.Patient->GetStageByNo(1)->RemoveChild(f.Patient->GetStageByNo(1)->Lateral());
  f.Prepare(EAnalysisView::AVLateral);
  EXPECT_EQ(f.Dialog.EnlargementEdit()->text(), "12.5");

  // The PDF file: chosen through the prompt, from the folder of the last one.
  const QString elsewhere = QDir::temp().filePath(QStringLiteral("quarn4-print-elsewhere"));
  QDir().mkpath(elsewhere);
  f.Dialog.PrinterList()->setCurrentIndex(printers->count() - 1);
  f.Prompt.Answer = elsewhere + "/report.pdf";
  QTest::mouseClick(f.Dialog.findChild<QToolButton*>("BPdfFile"), Qt::LeftButton);
  EXPECT_TRUE(f.Prompt.Asked.endsWith("SP-0001.pdf"));
  EXPECT_EQ(f.Dialog.PdfFileName(), elsewhere + "/report.pdf");
  f.Prepare(EAnalysisView::AVLateral);
  EXPECT_EQ(f.Dialog.PdfFileName(), elsewhere + "/SP-0001.pdf");
  f.Dialog.PdfFileEdit()->setText("/tmp/report");
  EXPECT_EQ(f.Dialog.PdfFileName(), "/tmp/report.pdf");
}

TEST(PrintDialog, ThePdfFileIsProposedInAFolderThatExistsAndCheckedBeforeTheDialogCloses) {
  DialogFixture f;
  TempFolder root;
  const fs::path patients = root / "patients";
  fs::create_directories(patients);
  // Settings of their own: the patient folder below the test's folder.
  TXMLDocument settings;
  settings.LoadFromFile(kResources / "Quarn.cfg");
  IXMLEnvironment environment = GetEnvironment(settings);
  environment->SetPropertyText("Data.KorviPath", patients.string() + "/");
  f.Sources.Environment = environment;
  const auto proposed = [&](const fs::path& Folder) { return QString::fromStdString((Folder / "SP-0001.pdf").string()); };

  // The folder used last is gone: the patient folder, and without it the home folder.
  f.Dialog.PdfFileEdit()->setText(QString::fromStdString((root / "gone" / "old.pdf").string()));
  f.Prepare(EAnalysisView::AVLateral);
  EXPECT_EQ(f.Dialog.PdfFileName(), proposed(patients));
  fs::remove(patients);
  f.Dialog.PdfFileEdit()->setText(QString::fromStdString((root / "gone" / "old.pdf").string()));
  f.Prepare(EAnalysisView::AVLateral);
  EXPECT_EQ(f.Dialog.PdfFileName(), proposed(QDir::homePath().toStdString()));
  fs::create_directories(patients);

  // Print with the PDF entry: refused with the reason while the file cannot be written.
  f.Dialog.PrinterList()->setCurrentIndex(f.Dialog.PrinterList()->findText(TQuarnPrintDialog::PdfEntry));
  const fs::path locked = root / "locked";
  fs::create_directories(locked);
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
  const bool mayWriteAnywhere = geteuid() == 0;
  struct Case {
    std::string Typed, Error;  // no error: the dialog closes
  };
  const std::vector<Case> cases = {
      {"", "No PDF file is named"},
      {"   ", "No PDF file is named"},
      {(root / "gone" / "x.pdf").string(), "The folder \"" + (root / "gone").string() + "\" of the PDF file does not exist"},
      {patients.string() + "/", "\"" + patients.string() + "/\" is a folder: name the PDF file in it"},
      {patients.string(), "\"" + patients.string() + "\" is a folder: name the PDF file in it"},
      {(locked / "x.pdf").string(),
       mayWriteAnywhere ? "" : "The folder \"" + locked.string() + "\" of the PDF file cannot be written"},
      {(patients / "report").string(), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Typed);
    f.Prompt.Errors.clear();
    f.Dialog.setResult(QDialog::Rejected);
    f.Dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.Dialog));
    f.Dialog.PdfFileEdit()->setText(QString::fromStdString(c.Typed));
    ASSERT_TRUE(f.Dialog.PrintButton()->isEnabled());
    QTest::mouseClick(f.Dialog.PrintButton(), Qt::LeftButton);
    if (c.Error.empty()) {
      EXPECT_TRUE(f.Prompt.Errors.empty()) << f.Prompt.Errors.front();
      EXPECT_EQ(f.Dialog.result(), QDialog::Accepted);
      EXPECT_FALSE(f.Dialog.isVisible());
    } else {
      EXPECT_EQ(f.Prompt.Errors, std::vector<std::string>{c.Error});
      EXPECT_NE(f.Dialog.result(), QDialog::Accepted);
      EXPECT_TRUE(f.Dialog.isVisible()) << "the dialog stays for the name to be put right";
    }
  }
  EXPECT_EQ(f.Dialog.PdfFileName().toStdString(), (patients / "report.pdf").string());
  fs::permissions(locked, fs::perms::owner_all);
  f.Dialog.hide();
}

TEST(PrintDialog, PrinterSetupCancelledChangesNothingAndConfirmedKeepsItsChoice) {
  DialogFixture f;
  f.Prepare(EAnalysisView::AVLateral);
  f.Dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.Dialog));
  f.Dialog.PrinterList()->setCurrentIndex(f.Dialog.PrinterList()->findText(TQuarnPrintDialog::PdfEntry));
  const QString file = QDir::temp().filePath("quarn4-setup-never-written.pdf");
  QFile::remove(file);
  f.Dialog.PdfFileEdit()->setText(file);
  // The platform's set-up dialog, answered as soon as it shows.
  const auto answer = [&](bool accept) {
    QTimer::singleShot(0, &f.Dialog, [accept] {
      auto* setup = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(setup, nullptr);
      if (accept)
        setup->accept();
      else
        setup->reject();
    });
    QTest::mouseClick(f.Dialog.findChild<QPushButton*>("Button4"), Qt::LeftButton);
  };
  answer(false);
  EXPECT_EQ(f.Dialog.PrinterName(), TQuarnPrintDialog::PdfEntry);
  EXPECT_EQ(f.Dialog.PdfFileName(), file);
  answer(true);
  EXPECT_EQ(f.Dialog.PrinterName(), TQuarnPrintDialog::PdfEntry);
  EXPECT_EQ(f.Dialog.PdfFileName(), file);
  EXPECT_FALSE(QFile::exists(file)) << "setting up prints nothing";
  f.Dialog.hide();
}

TEST(PrintDialog, PrintRuleOverBoxesTreeClicksAndTheEnlargement) {
  DialogFixture f;
  f.Prepare(EAnalysisView::AVLateral);
  f.Dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.Dialog));
  f.ClickBox(EPrintBox::Tracing);
  EXPECT_FALSE(f.Dialog.Box(EPrintBox::Tracing)->isChecked());
  EXPECT_FALSE(f.Dialog.PrintButton()->isEnabled()) << "nothing chosen";

  // The tree's published operations on a tree of two items.
  f.Dialog.ClearSheets();
  f.Dialog.AddSheet("Lateral - OneStage");
  f.Dialog.AddSheet("Upper/Lower Arch");
  EXPECT_FALSE(f.Dialog.IsSheetChecked("Lateral - OneStage"));
  f.ClickItem(1);
  EXPECT_TRUE(f.Dialog.IsSheetChecked("Upper/Lower Arch"));
  EXPECT_FALSE(f.Dialog.IsSheetChecked("Lateral - OneStage"));
  EXPECT_TRUE(f.Dialog.PrintButton()->isEnabled());
  EXPECT_EQ(f.Dialog.Choices().Sheets, std::set<std::string>{"Upper/Lower Arch"});
  std::filesystem::create_directories("screenshots");
  f.ClickBox(EPrintBox::FullHeadTracing);
  EXPECT_TRUE(f.Dialog.grab().save("screenshots/print-dialog.png"));
  f.ClickBox(EPrintBox::FullHeadTracing);
  f.ClickItem(1);
  EXPECT_FALSE(f.Dialog.IsSheetChecked("Upper/Lower Arch"));
  EXPECT_FALSE(f.Dialog.PrintButton()->isEnabled()) << "the same click again";

  // A text that is no number disables Print; a number with "." enables it again.
  f.ClickBox(EPrintBox::Tracing);
  EXPECT_TRUE(f.Dialog.PrintButton()->isEnabled());
  f.Dialog.EnlargementEdit()->setText("");
  EXPECT_FALSE(f.Dialog.PrintButton()->isEnabled());
  f.Dialog.EnlargementEdit()->setText("-");
  EXPECT_FALSE(f.Dialog.PrintButton()->isEnabled());
  f.Dialog.EnlargementEdit()->clear();
  QTest::keyClicks(f.Dialog.EnlargementEdit(), "7,5");  // a decimal comma is not taken
  EXPECT_EQ(f.Dialog.EnlargementEdit()->text(), "75");
  QTest::keyClicks(f.Dialog.EnlargementEdit(), ".5");
  EXPECT_TRUE(f.Dialog.PrintButton()->isEnabled());
  EXPECT_DOUBLE_EQ(f.Dialog.Choices().Enlargement, 75.5);

  // The tree is rebuilt at the next command, unchecked.
  f.Dialog.AddSheet("Lateral - OneStage");
  f.ClickItem(0);
  f.Prepare(EAnalysisView::AVLateral);
  EXPECT_EQ(f.Dialog.SheetTree()->topLevelItemCount(), int(OfferedSheets(f.Sources).size()));
  EXPECT_FALSE(f.Dialog.IsSheetChecked("Lateral - OneStage"));
  EXPECT_EQ(f.Dialog.Choices().Boxes, std::set<EPrintBox>{EPrintBox::Tracing});
  f.Dialog.hide();
}
