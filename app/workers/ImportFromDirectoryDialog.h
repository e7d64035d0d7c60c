#pragma once
// Tools / Import Directory...: the old patient files below a folder converted in the background,
// with a list of results, a progress bar, Stop, and the log "Quarn4Import.log" in that folder.

#include <QDialog>

#include <memory>
#include <span>

#include "app/workers/BatchWorker.h"
#include "exchange/BatchImport.h"
#include "model/PatientFile.h"
#include "model/XMLForward.h"

class IPrompt;
class QLineEdit;

class TImportFromDirectoryDlg : public TBatchDialog {
public:
  // The references and the schema are only read, and must outlive the dialog. The folder starts
  // as the patient folder "Data.KorviPath".
  TImportFromDirectoryDlg(QWidget* Parent, const IXMLEnvironment& Environment, const TPatientReferences& References,
                          const TXMLTSchemaDoc& PatientSchema, IPrompt& Prompt);
  ~TImportFromDirectoryDlg() override;

  QLineEdit* EditDirectory = nullptr;
  // The log's time stamp; tests inject a fixed one.
  TLogClock Clock = LogTimeStamp;
  // The kinds the scan looks for (those with a batch keyword) and their readers; tests add a kind.
  std::span<const TImportFormat> Formats = ImportFormats();

private:
  void StartRequested() override;
  void RunDone() override;

  TPatientReferences FReferences;
  const TXMLTSchemaDoc& FSchema;
  IPrompt& FPrompt;
  std::unique_ptr<TBatchImport> FRun;
  QString FFolder;
};

// The main window's command: the dialog, shown modally and freed.
void RunImportDirectoryDialog(QWidget* Parent, const IXMLEnvironment& Environment, const TPatientReferences& References,
                              const TXMLTSchemaDoc& PatientSchema, IPrompt& Prompt);
