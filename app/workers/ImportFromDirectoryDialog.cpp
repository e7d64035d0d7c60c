#include "app/workers/ImportFromDirectoryDialog.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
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
  AddRunControls(content, "Import");
  resize(634, 336);
}

TImportFromDirectoryDlg::~TImportFromDirectoryDlg() = default;

void TImportFromDirectoryDlg::StartRequested() {
  FFolder = EditDirectory->text();
  FRun = std::make_unique<TBatchImport>(CollectImportFiles(FFolder.toStdString(), Formats), FReferences, FSchema);
  StartRun(
      FRun->Count(), [this] { return FRun->Done(); },
      [this]() -> std::optional<TListLine> {
        const TBatchImport::TStep step = FRun->Step();
        switch (step.Outcome) {
          case TBatchImport::EOutcome::Imported: return TListLine{step.File, " (imported)"};
          case TBatchImport::EOutcome::Failed: return TListLine{step.File, " (import error)", true, step.Error};
          case TBatchImport::EOutcome::PassedOver: break;
        }
        return std::nullopt;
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
