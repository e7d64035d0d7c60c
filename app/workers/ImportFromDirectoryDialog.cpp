#include "app/workers/ImportFromDirectoryDialog.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QVBoxLayout>

#include "app/editors/Prompt.h"
#include "model/Environment.h"

TImportFromDirectoryDlg::TImportFromDirectoryDlg(QWidget* Parent, const IXMLEnvironment& Environment,
                                                 const TPatientReferences& References,
                                                 const TXMLTSchemaDoc& PatientSchema, IPrompt& Prompt)
    : TBatchDialog(Parent), FReferences(References), FSchema(PatientSchema), FPrompt(Prompt) {
  setWindowTitle("Import From Directory");
  auto* content = new QVBoxLayout;
  content->addWidget(new QLabel("Directory", this));
  EditDirectory = new QLineEdit(QString::fromStdString(Environment->GetPropertyText("Data.KorviPath")), this);
  content->addWidget(EditDirectory);
  ListBox = new QListWidget(this);
  content->addWidget(ListBox);
  AddButtons(content, "Import");
  resize(634, 336);
}

TImportFromDirectoryDlg::~TImportFromDirectoryDlg() = default;

void TImportFromDirectoryDlg::StartRequested() {
  ListBox->clear();
  FFolder = EditDirectory->text();
  FRun = std::make_unique<TBatchImport>(CollectImportFiles(FFolder.toStdString()), FReferences, FSchema);
  StartRun(FRun->Count(), [this](std::size_t) {
    ProgressBar->setValue(int(FRun->Done()));
    const TBatchImport::TStep step = FRun->Step();
    const QString file = QString::fromStdString(step.File);
    if (step.Outcome == TBatchImport::EOutcome::Imported) {
      ListBox->addItem(file + " (imported)");
    } else if (step.Outcome == TBatchImport::EOutcome::Failed) {
      auto* item = new QListWidgetItem(file + " (import error)", ListBox);
      item->setToolTip(QString::fromStdString(step.Error));
    }
    FileDone(int(FRun->Done()));
  });
}

void TImportFromDirectoryDlg::RunDone() {
  try {
    FRun->WriteLog(FFolder.toStdString(), Clock);
  } catch (const std::exception& e) {
    FPrompt.ShowError(QString("The import log could not be written: ") + QString::fromStdString(e.what()));
  }
}

void RunImportDirectoryDialog(QWidget* Parent, const IXMLEnvironment& Environment, const TPatientReferences& References,
                              const TXMLTSchemaDoc& PatientSchema, IPrompt& Prompt) {
  TImportFromDirectoryDlg dialog(Parent, Environment, References, PatientSchema, Prompt);
  dialog.exec();
}
