#include "app/dialogs/PrintDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStandardPaths>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <filesystem>

#include "app/dialogs/PdfFilesDevice.h"
#include "app/dialogs/Prompt.h"
#include "app/editors/Fonts.h"
#include "model/Environment.h"
#include "model/MathLib.h"
#include "model/Patient.h"

namespace {

QString Q(const std::string& Text) { return QString::fromStdString(Text); }

// A file name from a patient identifier: characters no file name should hold become "_".
QString FileStem(const std::string& Identifier) {
  QString stem = Q(Identifier).trimmed();
  for (QChar& c : stem)
    if (c.unicode() < 32 || QStringLiteral("/\\:*?\"<>|").contains(c)) c = QLatin1Char('_');
  while (stem.startsWith(QLatin1Char('.'))) stem.remove(0, 1);
  return stem.isEmpty() ? QStringLiteral("Quarn4") : stem;
}

}  // namespace

const QString TQuarnPrintDialog::PdfEntry = QStringLiteral("Print to PDF file");

TQuarnPrintDialog::TQuarnPrintDialog(IPrompt& Prompt, QWidget* Parent) : QDialog(Parent), FPrompt(Prompt) {
  setObjectName(QStringLiteral("QuarnPrintDialog"));
  setWindowTitle(QStringLiteral("Print"));
  setFont(MappedFont(QStringLiteral("MS Sans Serif"), 8));

  auto* pages = new QTabWidget(this);
  pages->setObjectName(QStringLiteral("PageControl1"));
  auto* general = new QWidget(pages);
  general->setObjectName(QStringLiteral("General"));
  pages->addTab(general, QStringLiteral("General"));
  auto* page = new QVBoxLayout(general);

  auto* selectPrinter = new QGroupBox(QStringLiteral("Select Printer"), general);
  selectPrinter->setObjectName(QStringLiteral("SelectPrinter"));
  auto* printerGrid = new QGridLayout(selectPrinter);
  auto* printerLabel = new QLabel(QStringLiteral("Printer"), selectPrinter);
  FPrinterList = new QComboBox(selectPrinter);
  FPrinterList->setObjectName(QStringLiteral("CBPrinter"));
  QStringList printers = QPrinterInfo::availablePrinterNames();
  printers.sort(Qt::CaseInsensitive);
  FPrinterList->addItems(printers);
  FPrinterList->addItem(PdfEntry);
  const QString current = QPrinterInfo::defaultPrinterName();
  FPrinterList->setCurrentIndex(current.isEmpty() || FPrinterList->findText(current) < 0
                                    ? FPrinterList->count() - 1
                                    : FPrinterList->findText(current));
  printerLabel->setBuddy(FPrinterList);
  auto* pdfLabel = new QLabel(QStringLiteral("PDF file"), selectPrinter);
  FPdfFile = new QLineEdit(selectPrinter);
  FPdfFile->setObjectName(QStringLiteral("EPdfFile"));
  FPdfFile->setText(QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                        .filePath(QStringLiteral("Quarn4.pdf")));
  FPdfFile->setToolTip(QStringLiteral("One sheet goes into this file; several sheets go beside it, each into a file "
                                      "named after its sheet (\"SP-0001 - Variables.pdf\")"));
  FPdfBrowse = new QToolButton(selectPrinter);
  FPdfBrowse->setObjectName(QStringLiteral("BPdfFile"));
  FPdfBrowse->setText(QStringLiteral("..."));
  pdfLabel->setBuddy(FPdfFile);
  printerGrid->addWidget(printerLabel, 0, 0);
  printerGrid->addWidget(FPrinterList, 0, 1, 1, 2);
  printerGrid->addWidget(pdfLabel, 1, 0);
  printerGrid->addWidget(FPdfFile, 1, 1);
  printerGrid->addWidget(FPdfBrowse, 1, 2);
  printerGrid->setColumnStretch(1, 1);
  page->addWidget(selectPrinter);

  auto* sheets = new QGroupBox(QStringLiteral("Sheets"), general);
  sheets->setObjectName(QStringLiteral("Sheets"));
  auto* sheetGrid = new QGridLayout(sheets);
  const struct {
    EPrintBox Box;
    const char *Name, *Caption;
    bool Checked;
    int Row, Column;
  } boxes[] = {
      {EPrintBox::Tracing, "CBTracing", "&Tracing", true, 0, 0},
      {EPrintBox::Variables, "CBVariable", "&Variables", false, 1, 0},
      {EPrintBox::Explanation, "CBExplanation", "&Explanation", false, 2, 0},
      {EPrintBox::StructuredVariable, "CBStructuredVariable", "&Structured Variable", false, 0, 1},
      {EPrintBox::CephalometricCoordinates, "CBCephalometricCoordinates", "&Cephalometric Coordinates", false, 1, 1},
      {EPrintBox::FullHeadTracing, "CBFullHeadTracing", "&Full Head Tracing", false, 2, 1},
  };
  for (const auto& b : boxes) {
    auto* box = new QCheckBox(QString::fromLatin1(b.Caption), sheets);
    box->setObjectName(QString::fromLatin1(b.Name));
    box->setChecked(b.Checked);
    sheetGrid->addWidget(box, b.Row, b.Column);
    connect(box, &QCheckBox::toggled, this, &TQuarnPrintDialog::UpdatePrintButton);
    FBoxes[b.Box] = box;
  }
  auto* enlargementLabel = new QLabel(QStringLiteral("Enlargement"), sheets);
  FEnlargement = new QLineEdit(sheets);
  FEnlargement->setObjectName(QStringLiteral("EEnlargement"));
  // A real with "." as the separator, whatever the locale.
  FEnlargement->setValidator(new QRegularExpressionValidator(
      QRegularExpression(QStringLiteral("-?[0-9]{0,4}(\\.[0-9]{0,3})?")), FEnlargement));
  enlargementLabel->setBuddy(FEnlargement);
  sheetGrid->addWidget(enlargementLabel, 3, 0);
  sheetGrid->addWidget(FEnlargement, 4, 0);
  page->addWidget(sheets);

  FTree = new QTreeWidget(general);
  FTree->setObjectName(QStringLiteral("TreeView"));
  FTree->setHeaderHidden(true);
  FTree->setRootIsDecorated(false);
  FTree->setIndentation(19);
  FTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
  page->addWidget(FTree, 1);

  FPrint = new QPushButton(QStringLiteral("Print"), this);
  FPrint->setObjectName(QStringLiteral("Button1"));
  FPrint->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  cancel->setObjectName(QStringLiteral("Button2"));
  auto* setup = new QPushButton(QStringLiteral("PrinterSetup"), this);
  setup->setObjectName(QStringLiteral("Button4"));
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(setup);
  buttons->addStretch(1);
  buttons->addWidget(FPrint);
  buttons->addWidget(cancel);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(pages, 1);
  layout->addLayout(buttons);
  resize(394, 423);

  connect(FPrint, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(setup, &QPushButton::clicked, this, &TQuarnPrintDialog::PrinterSetup);
  connect(FPdfBrowse, &QToolButton::clicked, this, &TQuarnPrintDialog::ChoosePdfFile);
  connect(FPrinterList, &QComboBox::currentIndexChanged, this, &TQuarnPrintDialog::PrinterChanged);
  connect(FTree, &QTreeWidget::itemClicked, this, &TQuarnPrintDialog::TreeItemClicked);
  connect(FEnlargement, &QLineEdit::textChanged, this, &TQuarnPrintDialog::UpdatePrintButton);
  PrinterChanged();
}

TQuarnPrintDialog::~TQuarnPrintDialog() = default;

void TQuarnPrintDialog::PrinterChanged() {
  // A printer chosen anew starts from its own default settings.
  const bool pdf = PrinterName() == PdfEntry;
  if (pdf) {
    FPrinter = std::make_unique<QPrinter>(QPrinter::HighResolution);
    FPrinter->setOutputFormat(QPrinter::PdfFormat);
  } else {
    FPrinter = std::make_unique<QPrinter>(QPrinterInfo::printerInfo(PrinterName()), QPrinter::HighResolution);
  }
  FPdfFile->setEnabled(pdf);
  FPdfBrowse->setEnabled(pdf);
}

void TQuarnPrintDialog::PrinterSetup() {
  if (PrinterName() == PdfEntry) FPrinter->setOutputFileName(FPdfFile->text());
  QPrintDialog dialog(FPrinter.get(), this);
  if (dialog.exec() != QDialog::Accepted) return;
  const bool pdf = FPrinter->outputFormat() == QPrinter::PdfFormat;
  const QString file = FPrinter->outputFileName();
  const QString name = pdf ? PdfEntry : FPrinter->printerName();
  const int index = FPrinterList->findText(name);
  if (index >= 0 && index != FPrinterList->currentIndex()) {
    // Keep the settings just made: select the entry without starting from the defaults again.
    QSignalBlocker block(FPrinterList);
    FPrinterList->setCurrentIndex(index);
    FPdfFile->setEnabled(pdf);
    FPdfBrowse->setEnabled(pdf);
  }
  if (pdf && !file.isEmpty()) FPdfFile->setText(file);
}

void TQuarnPrintDialog::ChoosePdfFile() {
  const QString file = FPrompt.GetSaveFileName(QStringLiteral("Print to PDF file"), FPdfFile->text(),
                                               QStringLiteral("PDF file (*.pdf)"));
  if (!file.isEmpty()) FPdfFile->setText(file);
}

void TQuarnPrintDialog::Prepare(const TPrintSources& Sources, const TPrintOffer& Offer) {
  const std::string view = AnalysisViewName(Sources.AnalysisView);
  setWindowTitle(Q("Print - " + view));
  FEnlargement->setText(Q(FloatToStrDot(Offer.Enlargement)));
  // A box that prints nothing in this view is neither offered nor left checked.
  for (auto& [box, check] : FBoxes) {
    const bool offered = Offer.Boxes.count(box) > 0;
    check->setEnabled(offered);
    if (!offered) check->setChecked(false);
    check->setToolTip(offered ? QString() : Q("Not printed in the " + view + " view"));
  }
  ClearSheets();
  for (const std::string& name : Offer.Sheets) AddSheet(name);
  // One PDF per patient by default: the identifier in the folder used last, while it is there.
  if (Sources.Patient) {
    QString folder = QFileInfo(FPdfFile->text()).absolutePath();
    if (!QFileInfo(folder).isDir()) {
      folder = QDir::homePath();
      try {
        const QString patients = Sources.Environment ? Q(Sources.Environment->GetPropertyText("Data.KorviPath")) : QString();
        if (!patients.isEmpty() && QFileInfo(patients).isDir()) folder = patients;
      } catch (const std::exception&) {
      }
    }
    FPdfFile->setText(QDir(folder).filePath(FileStem(Sources.Patient->GetPatientIdentifier()) + ".pdf"));
  }
  UpdatePrintButton();
}

void TQuarnPrintDialog::ClearSheets() {
  FTree->clear();
  UpdatePrintButton();
}

void TQuarnPrintDialog::AddSheet(const std::string& Name) {
  auto* item = new QTreeWidgetItem(FTree, QStringList{Q(Name)});
  // Checked by a click anywhere on the item, not only on its box.
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  item->setData(0, Qt::CheckStateRole, Qt::Unchecked);
  UpdatePrintButton();
}

bool TQuarnPrintDialog::IsSheetChecked(const std::string& Name) const {
  for (int i = 0; i < FTree->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* item = FTree->topLevelItem(i);
    if (item->text(0) == Q(Name) && item->checkState(0) == Qt::Checked) return true;
  }
  return false;
}

void TQuarnPrintDialog::TreeItemClicked(QTreeWidgetItem* Item) {
  if (!Item) return;
  Item->setData(0, Qt::CheckStateRole, Item->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
  UpdatePrintButton();
}

bool TQuarnPrintDialog::EnlargementValue(double& Value) const {
  try {
    Value = StrToFloatDot(FEnlargement->text().toStdString());
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void TQuarnPrintDialog::UpdatePrintButton() {
  if (!FPrint || !FTree) return;
  const TPrintChoices choices = Choices();
  double enlargement = 0;
  FPrint->setEnabled((!choices.Boxes.empty() || !choices.Sheets.empty()) && EnlargementValue(enlargement));
}

TPrintChoices TQuarnPrintDialog::Choices() const {
  TPrintChoices choices;
  for (const auto& [box, check] : FBoxes)
    if (check->isEnabled() && check->isChecked()) choices.Boxes.insert(box);
  for (int i = 0; i < FTree->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* item = FTree->topLevelItem(i);
    if (item->checkState(0) == Qt::Checked) choices.Sheets.insert(item->text(0).toStdString());
  }
  if (!EnlargementValue(choices.Enlargement)) choices.Enlargement = 0;
  return choices;
}

QString TQuarnPrintDialog::PrinterName() const { return FPrinterList->currentText(); }

QString TQuarnPrintDialog::PdfFileName() const {
  QString file = FPdfFile->text().trimmed();
  if (!file.isEmpty() && !file.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) file += QStringLiteral(".pdf");
  return file;
}

QString TQuarnPrintDialog::PdfFileProblem() const {
  const QString typed = FPdfFile->text().trimmed();
  if (typed.isEmpty()) return QStringLiteral("No PDF file is named");
  if (typed.endsWith(QLatin1Char('/')) || QFileInfo(typed).isDir())
    return QStringLiteral("\"%1\" is a folder: name the PDF file in it").arg(typed);
  const QFileInfo folder(QFileInfo(PdfFileName()).absolutePath());
  if (!folder.isDir())
    return QStringLiteral("The folder \"%1\" of the PDF file does not exist").arg(folder.filePath());
  if (!folder.isWritable())
    return QStringLiteral("The folder \"%1\" of the PDF file cannot be written").arg(folder.filePath());
  return {};
}

void TQuarnPrintDialog::accept() {
  if (PrinterName() == PdfEntry) {
    const QString problem = PdfFileProblem();
    if (!problem.isEmpty()) {
      FPrompt.ShowError(problem);
      FPdfFile->setFocus();
      return;
    }
  }
  QDialog::accept();
}

std::unique_ptr<TPrintDevice> TQuarnPrintDialog::CreateDevice() {
  if (PrinterName() != PdfEntry) {
    if (PrinterName().isEmpty()) throw EPrintError("No printer is chosen");
    return std::make_unique<TQPrinterDevice>(*FPrinter);
  }
  // Checked when Print was pressed; the folder may have gone since.
  if (const QString problem = PdfFileProblem(); !problem.isEmpty()) throw EPrintError(problem.toStdString());
  return std::make_unique<TPdfFilesDevice>(std::filesystem::absolute(PdfFileName().toStdString()));
}
