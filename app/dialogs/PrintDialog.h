#pragma once
// The print dialog: the printer (every system printer, and printing into PDF files, which is
// always offered, also on a machine without printers), the six sheet check boxes, the
// enlargement of the tracing sheets and the tree of further sheets. One dialog lives for the
// whole run, so the check boxes and the printer keep their states between print commands; each
// command rewrites the caption, the enlargement proposal, which boxes are enabled and the tree.

#include <QDialog>
#include <QString>
#include <map>
#include <memory>
#include <string>

#include "app/logic/PrintChoices.h"
#include "printing/PrintDevice.h"
#include "printing/SheetTable.h"

class IPrompt;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPrinter;
class QPushButton;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

class TQuarnPrintDialog : public QDialog {
public:
  // The printer list entry that prints into PDF files.
  static const QString PdfEntry;

  // The system printers, the PDF entry last; the system's default printer chosen, else the PDF
  // entry. The PDF file is chosen through Prompt.
  explicit TQuarnPrintDialog(IPrompt& Prompt, QWidget* Parent = nullptr);
  ~TQuarnPrintDialog() override;

  // Before it is shown: caption "Print - " + the analysis name, Offer's enlargement proposed
  // afresh, the boxes enabled that Offer can print (the others disabled and unchecked, so
  // "Full Head Tracing" and "Structured Variable" outside the Lateral view, "Cephalometric
  // Coordinates" in the Articulator view), the tree rebuilt with Offer's sheets unchecked, and
  // the PDF file proposed from the patient's identifier in the last folder used, or, when that
  // folder is gone (or none was used yet), in the patient folder of the settings, else in the
  // home folder.
  void Prepare(const TPrintSources& Sources, const TPrintOffer& Offer);

  // "Print": with the PDF entry chosen, a PDF file must be named in a folder that exists and may
  // be written; otherwise an error box says why and the dialog stays open.
  void accept() override;

  // The sheet tree.
  void ClearSheets();
  void AddSheet(const std::string& Name);
  // Whether an item with exactly that text is checked.
  bool IsSheetChecked(const std::string& Name) const;

  // What the user chose: the checked boxes that are enabled, the checked tree items and the
  // enlargement (0 when the field holds no number, which also disables "Print").
  TPrintChoices Choices() const;
  // The device of the chosen printer, or the PDF files. Raises EPrintError when no printer is
  // chosen or the PDF file's folder does not exist.
  std::unique_ptr<TPrintDevice> CreateDevice();

  // The chosen printer's name, or PdfEntry.
  QString PrinterName() const;
  // The PDF file as named, ".pdf" added when missing: the file of a single sheet, the stem of
  // several sheets' files.
  QString PdfFileName() const;
  // Why the PDF file cannot be written ("The folder ... does not exist"); empty when it can.
  QString PdfFileProblem() const;

  // The controls, for the tests.
  QCheckBox* Box(EPrintBox Box) const { return FBoxes.at(Box); }
  QComboBox* PrinterList() const { return FPrinterList; }
  QLineEdit* EnlargementEdit() const { return FEnlargement; }
  QLineEdit* PdfFileEdit() const { return FPdfFile; }
  QTreeWidget* SheetTree() const { return FTree; }
  QPushButton* PrintButton() const { return FPrint; }

private:
  void PrinterChanged();
  void PrinterSetup();
  void ChoosePdfFile();
  void TreeItemClicked(QTreeWidgetItem* Item);
  // "Print" is enabled when some enabled box or tree item is checked and the enlargement is a
  // number.
  void UpdatePrintButton();
  bool EnlargementValue(double& Value) const;

  IPrompt& FPrompt;
  std::unique_ptr<QPrinter> FPrinter;
  std::map<EPrintBox, QCheckBox*> FBoxes;
  QComboBox* FPrinterList = nullptr;
  QLineEdit* FPdfFile = nullptr;
  QToolButton* FPdfBrowse = nullptr;
  QLineEdit* FEnlargement = nullptr;
  QTreeWidget* FTree = nullptr;
  QPushButton* FPrint = nullptr;
};
