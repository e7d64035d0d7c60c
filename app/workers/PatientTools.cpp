#include "app/workers/PatientTools.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <system_error>

#include "app/dialogs/Prompt.h"
#include "display/views/OGLComponent.h"
#include "display/views/WindowDump.h"
#include "model/Errors.h"
#include "model/StringLib.h"

namespace fs = std::filesystem;

EReplaceAnswer TConsolidationMessagePrompt::AskReplace(const std::string& Text) {
  QMessageBox box(QMessageBox::Warning, "Quarn4", QString::fromStdString(Text),
                  QMessageBox::Yes | QMessageBox::No | QMessageBox::NoToAll | QMessageBox::YesToAll, FParent);
  switch (box.exec()) {
    case QMessageBox::Yes: return EReplaceAnswer::Yes;
    case QMessageBox::YesToAll: return EReplaceAnswer::YesToAll;
    case QMessageBox::NoToAll: return EReplaceAnswer::NoToAll;
    default: return EReplaceAnswer::No;
  }
}

bool TConsolidationMessagePrompt::AskDeleteTemporary(const std::string& Text) {
  QMessageBox box(QMessageBox::Information, "Quarn4", QString::fromStdString(Text), QMessageBox::Yes | QMessageBox::No,
                  FParent);
  return box.exec() == QMessageBox::Yes;
}

TPatientToolResult RunConsolidatePatient(const IXMLPatient& Patient, const std::string& PatientFileName,
                                         const IXMLEnvironment& Environment,
                                         IConsolidationPrompt& Answers, IPrompt& Prompt,
                                         const std::function<void(const fs::path&)>& WritePatient) {
  TPatientToolResult result;
  if (!Patient) return result;
  if (PatientFileName.empty()) {
    result.Hint = "Identifier must be set before consolidating patient";
    return result;
  }
  try {
    const TConsolidation done = ConsolidatePatient(Patient, PatientFileName, Environment, Answers, WritePatient);
    if (done.PatientWritten) {
      result.PatientFile = done.PatientFile;
      result.Hint = "Patient consolidated";
    }
  } catch (const std::exception& e) {
    Prompt.ShowError(QString::fromStdString(e.what()));
  }
  return result;
}

TCreateImageFoldersDlg::TCreateImageFoldersDlg(QWidget* Parent) : QDialog(Parent) {
  setWindowTitle("Create Image Folders");
  auto* layout = new QVBoxLayout(this);
  auto* stages = new QGroupBox("Stages", this);
  auto* stageGrid = new QGridLayout(stages);
  for (int i = 1; i <= 9; ++i) {
    Stages[std::size_t(i)] = new QCheckBox(QString("Stage%1").arg(i), stages);
    Stages[std::size_t(i)]->setChecked(i <= 2);
    stageGrid->addWidget(Stages[std::size_t(i)], (i - 1) / 3, (i - 1) % 3);
  }
  layout->addWidget(stages);
  auto* paths = new QGroupBox("Paths", this);
  auto* pathGrid = new QGridLayout(paths);
  auto row = [&](int at, const char* caption, bool on, QCheckBox*& box, QLineEdit*& edit) {
    box = new QCheckBox(caption, paths);
    box->setChecked(on);
    edit = new QLineEdit(paths);
    edit->setMinimumWidth(360);
    pathGrid->addWidget(box, at, 0);
    pathGrid->addWidget(edit, at, 1);
  };
  row(0, "Model", true, CheckModel, EModel);
  row(1, "Photo", false, CheckPhoto, EPhoto);
  row(2, "Xray", true, CheckXray, EXray);
  layout->addWidget(paths);
  auto* buttons = new QDialogButtonBox(this);
  QPushButton* create = buttons->addButton("Create", QDialogButtonBox::AcceptRole);
  create->setDefault(true);
  buttons->addButton(QDialogButtonBox::Cancel);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
}

void TCreateImageFoldersDlg::SetChoice(const TImageFolderChoice& Choice) {
  for (int i = 1; i <= 9; ++i) Stages[std::size_t(i)]->setChecked(Choice.Stages[std::size_t(i)]);
  CheckXray->setChecked(Choice.Xray);
  CheckPhoto->setChecked(Choice.Photo);
  CheckModel->setChecked(Choice.Model);
  EXray->setText(QString::fromStdString(Choice.XrayFolder));
  EPhoto->setText(QString::fromStdString(Choice.PhotoFolder));
  EModel->setText(QString::fromStdString(Choice.ModelFolder));
}

TImageFolderChoice TCreateImageFoldersDlg::Choice() const {
  TImageFolderChoice choice;
  for (int i = 1; i <= 9; ++i) choice.Stages[std::size_t(i)] = Stages[std::size_t(i)]->isChecked();
  choice.Xray = CheckXray->isChecked();
  choice.Photo = CheckPhoto->isChecked();
  choice.Model = CheckModel->isChecked();
  choice.XrayFolder = EXray->text().toStdString();
  choice.PhotoFolder = EPhoto->text().toStdString();
  choice.ModelFolder = EModel->text().toStdString();
  return choice;
}

TPatientToolResult RunCreateImageFolders(QWidget* Parent, const IXMLPatient& Patient, const std::string& PatientFileName,
                                         const IXMLEnvironment& Environment, IPrompt& Prompt, const std::function<bool(TCreateImageFoldersDlg&)>& Show) {
  TPatientToolResult result;
  if (!Patient) return result;
  if (PatientFileName.empty()) {
    result.Hint = "Identifier must be set before creating image folders";
    return result;
  }
  TImageFolderChoice defaults;
  try {
    defaults = DefaultImageFolderChoice(Patient, Environment);
  } catch (const EQuarnError& e) {
    Prompt.ShowError(QString::fromStdString(e.what()));
    return result;
  }
  TCreateImageFoldersDlg dialog(Parent);
  dialog.SetChoice(defaults);
  const bool create = Show ? Show(dialog) : dialog.exec() == QDialog::Accepted;
  if (!create) return result;
  const std::string failed = CreateImageFolders(dialog.Choice());
  if (!failed.empty()) Prompt.ShowError(QString::fromStdString("Invalid path: \"" + failed + "\""));
  return result;
}

bool RunDumpMainWindow(TQOGLComponent& MainView, const std::string& PatientFileName, const IXMLEnvironment& Environment,
                       IPrompt& Prompt, std::string_view AnalysisName, double ZoomRatio) {
  const std::string folder = DumpFolder(Environment);
  std::error_code error;
  fs::create_directory(folder, error);
  std::string proposed;
  try {
    proposed = DumpFileName(PatientFileName, AnalysisName);
  } catch (const EQuarnError&) {
    proposed = "Unknown_" + std::string(AnalysisName) + ".bmp";
  }
  const QString file = GetSaveFileNameWithSuffix(Prompt, "Save Image As", QString::fromStdString(JoinPath(folder, proposed)),
                                                 "Bitmaps (*.bmp)", {QStringLiteral(".bmp")});
  if (file.isEmpty()) return false;
  MainView.repaint();
  const double dpi = ZoomRatio > 0 ? 127.0 / ZoomRatio : 127.0;
  std::string why;
  if (SaveControlAsBitmap(file.toStdString(), MainView, why, dpi, dpi)) return true;
  Prompt.ShowError(QString::fromStdString("The view could not be saved as \"" + file.toStdString() + "\": " + why));
  return false;
}
