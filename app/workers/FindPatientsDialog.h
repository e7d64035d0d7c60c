#pragma once
// Statistics / Find Patients...: the patient files below a source folder checked in the
// background against the criteria, the matches copied into a destination folder, and the logs
// "Quarn4Find.log" and "Quarn4Var.log" in the log folder of the settings.

#include <QString>

#include <memory>
#include <string>

#include "app/workers/BatchWorker.h"
#include "exchange/PatientSearch.h"
#include "model/PatientFile.h"
#include "model/XMLForward.h"

class IPrompt;
class QCheckBox;
class QComboBox;
class QLineEdit;

// The search's folders: "Data.FindCopyPath" for the copies and "Data.FindLogPath" for the logs;
// a settings file from before these keys gives "Found/" below the patient folder and the
// patient folder itself.
std::string FindCopyFolder(const IXMLEnvironment& Environment);
std::string FindLogFolder(const IXMLEnvironment& Environment);

class TFindPatientsDlg : public TBatchDialog {
public:
  TFindPatientsDlg(QWidget* Parent, const IXMLEnvironment& Environment, const TPatientReferences& References,
                   IPrompt& Prompt);
  ~TFindPatientsDlg() override;

  QLineEdit* EditSourcePath = nullptr;
  QLineEdit* EditDestinationPath = nullptr;
  QComboBox* ComboBoxSex = nullptr;
  QCheckBox* CheckBoxSkeletalAge = nullptr;
  QLineEdit* EditSkeletalAgeFrom = nullptr;
  QLineEdit* EditSkeletalAgeTo = nullptr;
  QCheckBox* CheckBoxSkeletalAgeAdult = nullptr;
  QCheckBox* CheckBoxChronologicalAge = nullptr;
  QLineEdit* EditChronologicalAgeFrom = nullptr;
  QLineEdit* EditChronologicalAgeTo = nullptr;
  QCheckBox* CheckBoxOverjet = nullptr;
  QLineEdit* EditOverjetFrom = nullptr;
  QLineEdit* EditOverjetTo = nullptr;
  QCheckBox* CheckBoxVariableDump = nullptr;
  TLogClock Clock = LogTimeStamp;
  // Where the logs go (the settings' log folder).
  std::string LogFolder;

  // The criteria of the dialog; raises EConvertError naming the field whose text is not a number.
  TSearchCriteria Criteria() const;

private:
  void StartRequested() override;
  void RunDone() override;

  TPatientReferences FReferences;
  IPrompt& FPrompt;
  std::unique_ptr<TPatientSearch> FRun;
};

// The main window's command: the dialog, shown modally and freed.
void RunFindPatientsDialog(QWidget* Parent, const IXMLEnvironment& Environment, const TPatientReferences& References,
                           IPrompt& Prompt);
