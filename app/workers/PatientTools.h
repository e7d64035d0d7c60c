#pragma once
// The patient tools of the main window: Consolidate Patient Files, Create Image Folders and
// Dump Main Window. Each runs on the open patient handed in; the window applies the result
// (file name, modified flag, status line, editors, caption).

#include <QDialog>

#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "exchange/PatientTools.h"
#include "model/XMLForward.h"

class IPrompt;
class QCheckBox;
class QLineEdit;
class TQOGLComponent;

// The consolidation's questions as message boxes over Parent: the replace question with Yes,
// No, No to All and Yes to All, the delete question with Yes and No.
class TConsolidationMessagePrompt : public IConsolidationPrompt {
public:
  explicit TConsolidationMessagePrompt(QWidget* Parent) : FParent(Parent) {}
  EReplaceAnswer AskReplace(const std::string& Text) override;
  bool AskDeleteTemporary(const std::string& Text) override;

private:
  QWidget* FParent;
};

struct TPatientToolResult {
  // For the status line as a hint; empty when there is none.
  std::string Hint;
  // Consolidation: the patient file written (the patient's new file name); empty when the
  // patient file was not written, so the patient keeps its file name and stays modified.
  std::string PatientFile;
};

// PatientFileName below is the window's default patient file name (what Save As proposes).
//
// Consolidate Patient Files. Answers asks the questions; WritePatient writes the patient file
// (the window's writer). Errors are shown through Prompt's error box; pictures copied before an
// error keep their new names.
TPatientToolResult RunConsolidatePatient(const IXMLPatient& Patient, const std::string& PatientFileName,
                                         const IXMLEnvironment& Environment,
                                         IConsolidationPrompt& Answers, IPrompt& Prompt,
                                         const std::function<void(const std::filesystem::path&)>& WritePatient);

class TCreateImageFoldersDlg : public QDialog {
public:
  explicit TCreateImageFoldersDlg(QWidget* Parent);
  // Index 1 to 9; index 0 is unused.
  std::array<QCheckBox*, 10> Stages{};
  QCheckBox* CheckModel = nullptr;
  QCheckBox* CheckPhoto = nullptr;
  QCheckBox* CheckXray = nullptr;
  QLineEdit* EModel = nullptr;
  QLineEdit* EPhoto = nullptr;
  QLineEdit* EXray = nullptr;

  void SetChoice(const TImageFolderChoice& Choice);
  TImageFolderChoice Choice() const;
};

// Create Image Folders. Show runs the dialog and answers true for "Create" (by default it is
// shown modally); a folder that cannot be made is reported as "Invalid path: " + folder.
TPatientToolResult RunCreateImageFolders(QWidget* Parent, const IXMLPatient& Patient, const std::string& PatientFileName,
                                         const IXMLEnvironment& Environment, IPrompt& Prompt,
                                         const std::function<bool(TCreateImageFoldersDlg&)>& Show = {});

// Dump Main Window: the save dialog in the dump folder proposing DumpFileName, then the main
// view's pixels as a BMP at 127 / ZoomRatio dots per inch. False when cancelled or failed (the
// failure shown through Prompt).
bool RunDumpMainWindow(TQOGLComponent& MainView, const std::string& PatientFileName, const IXMLEnvironment& Environment,
                       IPrompt& Prompt, std::string_view AnalysisName, double ZoomRatio);
