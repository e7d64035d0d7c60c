#include "app/workers/FindPatientsDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <charconv>
#include <filesystem>
#include <system_error>

#include "app/editors/Prompt.h"
#include "model/Environment.h"
#include "model/Errors.h"
#include "model/StringLib.h"

namespace {

// The setting Key, or Fallback below the patient folder when the settings predate the key.
std::string FolderSetting(const IXMLEnvironment& environment, std::string_view key, std::string_view fallback) {
  try {
    std::string folder = environment->GetPropertyText(key);
    if (!folder.empty()) return folder;
  } catch (const EXMLError&) {
  }
  return JoinPath(environment->GetPropertyText("Data.KorviPath"), fallback);
}

double Number(const QLineEdit* edit, const char* field) {
  const std::string text = edit->text().trimmed().toStdString();
  double value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size())
    throw EConvertError("'" + text + "' is not a valid number (" + field + ")");
  return value;
}

QLineEdit* AddRange(QGridLayout* grid, int row, QCheckBox* box, QLineEdit*& from, QLineEdit*& to, const char* a,
                    const char* b, QWidget* parent) {
  grid->addWidget(box, row, 0);
  from = new QLineEdit(a, parent);
  to = new QLineEdit(b, parent);
  grid->addWidget(from, row, 1);
  grid->addWidget(new QLabel("to", parent), row, 2);
  grid->addWidget(to, row, 3);
  return from;
}

}  // namespace

std::string FindCopyFolder(const IXMLEnvironment& Environment) {
  return FolderSetting(Environment, "Data.FindCopyPath", "Found/");
}

std::string FindLogFolder(const IXMLEnvironment& Environment) {
  return FolderSetting(Environment, "Data.FindLogPath", "");
}

TFindPatientsDlg::TFindPatientsDlg(QWidget* Parent, const IXMLEnvironment& Environment,
                                   const TPatientReferences& References, IPrompt& Prompt)
    : TBatchDialog(Parent), LogFolder(FindLogFolder(Environment)), FReferences(References), FPrompt(Prompt) {
  setWindowTitle("Find patients");
  auto* content = new QVBoxLayout;
  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel("Source Path", this), 0, 0);
  EditSourcePath = new QLineEdit(QString::fromStdString(Environment->GetPropertyText("Data.KorviPath")), this);
  grid->addWidget(EditSourcePath, 0, 1, 1, 3);
  grid->addWidget(new QLabel("Destination Path", this), 1, 0);
  EditDestinationPath = new QLineEdit(QString::fromStdString(FindCopyFolder(Environment)), this);
  grid->addWidget(EditDestinationPath, 1, 1, 1, 3);
  grid->addWidget(new QLabel("Sex", this), 2, 0);
  ComboBoxSex = new QComboBox(this);
  ComboBoxSex->addItems({"Female", "Male"});
  grid->addWidget(ComboBoxSex, 2, 1);
  CheckBoxSkeletalAge = new QCheckBox("Skeletal Age", this);
  CheckBoxSkeletalAge->setChecked(true);
  AddRange(grid, 3, CheckBoxSkeletalAge, EditSkeletalAgeFrom, EditSkeletalAgeTo, "7.5", "8.5", this);
  CheckBoxSkeletalAgeAdult = new QCheckBox(" Adult Skeletal", this);
  grid->addWidget(CheckBoxSkeletalAgeAdult, 4, 1);
  CheckBoxChronologicalAge = new QCheckBox("Chronological Age", this);
  AddRange(grid, 5, CheckBoxChronologicalAge, EditChronologicalAgeFrom, EditChronologicalAgeTo, "7.5", "8.5", this);
  CheckBoxOverjet = new QCheckBox("Overjet", this);
  AddRange(grid, 6, CheckBoxOverjet, EditOverjetFrom, EditOverjetTo, "1", "5", this);
  CheckBoxVariableDump = new QCheckBox("Variable Dump", this);
  grid->addWidget(CheckBoxVariableDump, 7, 0);
  content->addLayout(grid);
  AddRunControls(content, "Find");
  resize(634, 615);
}

TFindPatientsDlg::~TFindPatientsDlg() = default;

TSearchCriteria TFindPatientsDlg::Criteria() const {
  TSearchCriteria c;
  c.Sex = ComboBoxSex->currentText().toStdString();
  c.UseSkeletalAge = CheckBoxSkeletalAge->isChecked();
  if (c.UseSkeletalAge) {
    c.SkeletalAgeAdult = CheckBoxSkeletalAgeAdult->isChecked();
    c.SkeletalAgeFrom = Number(EditSkeletalAgeFrom, "Skeletal Age");
    c.SkeletalAgeTo = Number(EditSkeletalAgeTo, "Skeletal Age");
  }
  c.UseChronologicalAge = CheckBoxChronologicalAge->isChecked();
  if (c.UseChronologicalAge) {
    c.ChronologicalAgeFrom = Number(EditChronologicalAgeFrom, "Chronological Age");
    c.ChronologicalAgeTo = Number(EditChronologicalAgeTo, "Chronological Age");
  }
  c.UseOverjet = CheckBoxOverjet->isChecked();
  if (c.UseOverjet) {
    c.OverjetFrom = Number(EditOverjetFrom, "Overjet");
    c.OverjetTo = Number(EditOverjetTo, "Overjet");
  }
  c.UseVariableDump = CheckBoxVariableDump->isChecked();
  return c;
}

void TFindPatientsDlg::StartRequested() {
  TSearchCriteria criteria;
  try {
    criteria = Criteria();
  } catch (const EConvertError& e) {
    FPrompt.ShowError(QString::fromStdString(e.what()));
    return;
  }
  // The default folders lie below the patient folder and need not exist yet.
  std::error_code error;
  std::filesystem::create_directories(EditDestinationPath->text().toStdString(), error);
  std::filesystem::create_directories(LogFolder, error);
  const std::string destination = EditDestinationPath->text().toStdString();
  FRun = std::make_unique<TPatientSearch>(CollectPatientFiles(EditSourcePath->text().toStdString(), destination),
                                          criteria, destination, FReferences);
  StartRun(
      FRun->Count(), [this] { return FRun->Done(); },
      [this]() -> std::optional<TListLine> {
        const TPatientSearch::TStep step = FRun->Step();
        switch (step.Outcome) {
          case TPatientSearch::EOutcome::Copied: return TListLine{step.File};
          case TPatientSearch::EOutcome::NotCopied: return TListLine{step.File, " (not copied)", true, step.Error};
          case TPatientSearch::EOutcome::Unreadable: return TListLine{step.File, " (read error)", true, step.Error};
          case TPatientSearch::EOutcome::NoMatch: break;
        }
        return std::nullopt;
      });
}

void TFindPatientsDlg::RunDone() {
  try {
    FRun->WriteLogs(LogFolder, Clock);
  } catch (const std::exception& e) {
    FPrompt.ShowError(QString("The search logs could not be written: ") + QString::fromStdString(e.what()));
  }
}

void RunFindPatientsDialog(QWidget* Parent, const IXMLEnvironment& Environment, const TPatientReferences& References,
                           IPrompt& Prompt) {
  TFindPatientsDlg dialog(Parent, Environment, References, Prompt);
  dialog.exec();
}
