#pragma once
// The patient documents the main window holds: the empty patient of New, the stamp of the
// document version, the proposed file name, the save question and the writing of the file; and
// the file commands, New, Open, Save and Save As, with what other commands use of them.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/XMLForward.h"

class TCommandDispatcher;
class TDigitizeCommands;
class TEditingCommands;
class TNavigationCommands;
class TStatisticsCommands;
class TVariableCommands;
class TViewCommands;
class TXMLTSchemaDoc;
struct TCommandContext;

// The personal number as its edit mask shows it unfilled: six blanks, "-", four blanks.
inline constexpr std::string_view BlankCPR = "      -    ";
// The unfilled form earlier builds wrote into new patients: eight blanks, "-", four blanks.
inline constexpr std::string_view OldBlankCPR = "        -    ";
// Either unfilled form.
bool IsBlankCPR(std::string_view Text);

// The main-data elements a new patient gets by "Main.IdSettings": "ID+Date" Identifier and
// BirthDate, "ID+CPR" Identifier and CPR, "CPR" CPR alone, any other value all three.
std::vector<std::string_view> NewPatientMainDataElements(std::string_view IdSettings);

// An empty patient: the root "Patient" with every child the schema makes mandatory (with its
// defaults), the main-data elements of IdSettings at their schema positions (a new "CPR" holds
// the unfilled mask), and the version stamp.
std::unique_ptr<TXMLDocument> NewPatientDocument(const TXMLTSchemaDoc& PatientSchema, std::string_view IdSettings);

// Sets "Properties"/"Version" of the patient to the version its documents are written in.
void StampDocumentVersion(const IXMLPatient& Patient);

// The patient file's filter in the open and save dialogs.
inline constexpr const char* PatientFileFilter = "Quarn4 XML file (*.q4xd)";

// The name Save As proposes, without folder and extension: the "Identifier" text when the main
// data has one (even empty); else the "CPR" text, unless the patient is a statistics mean
// ("Keywords" exactly "Statistics Mean"); else empty. The text is taken without its leading and
// trailing blanks, and one of nothing but blanks and dashes (an unfilled mask) proposes nothing.
std::string DefaultPatientFileName(const IXMLPatient& Patient);

// "Save changes to patient?", or with a file name "Save changes to " + name + "?".
std::string SaveChangesQuestion(const std::string& FileName);

// Writes the patient document in the system's form. The file is replaced atomically: a write
// that fails raises EFileError and leaves any old file as it was.
void WritePatientFile(const std::filesystem::path& FileName, const IXMLPatient& Patient);

// The patient file commands, the save question every command that replaces the patient asks,
// and the reading, showing and writing of the window's patient.
class TFileCommands {
public:
  TFileCommands(TCommandContext& Ctx, TViewCommands& View, TVariableCommands& Variables,
                TNavigationCommands& Navigation, TDigitizeCommands& Digitize, TEditingCommands& Editing,
                TStatisticsCommands& Statistics)
      : FCtx(Ctx), FView(View), FVariables(Variables), FNavigation(Navigation), FDigitize(Digitize),
        FEditing(Editing), FStatistics(Statistics) {}
  // New, Open, Save and Save As.
  void Register(TCommandDispatcher& Dispatcher);

  void FileNewActionExecute();
  void FileOpenActionExecute();
  void FileSaveActionExecute();
  // False when the dialog was cancelled.
  bool FileSaveAsActionExecute();
  // The save question; true when the calling command must end (Cancel, or Yes and the save did
  // not happen).
  bool QuerySaveChanges();
  // Reads and prepares the file: the patient is replaced only when the whole file could be read.
  void OpenPatientFile(const std::string& FileName);
  void LoadStageImages(bool RepaintAfterFirst);
  // The start-up timer's loading: every stage's pictures; one found elsewhere by the folder
  // search keeps its bitmap, one loaded before the view had its context gets its texture.
  void LoadStartupImages();

  // The empty patient of New (statistics mode left), shown with no file name and not modified.
  void NewPatientDocument();
  // The patient just put in the window shown: editors, data sets, views and pictures; Recomputed
  // when the loader has recomputed it already. Text is the status message shown at the end.
  void PreparePatient(const std::string& Text, bool Recomputed);
  // The window's patient swapped for Document (read whole), named FileName: a running sequence
  // ended, the displays reset, statistics mode left, the old patient cleaned. PreparePatient
  // follows.
  void ReplacePatientDocument(std::unique_ptr<TXMLDocument> Document, const std::string& FileName);
  // Writes the window's patient (without a running sequence's landmarks while the save question
  // before a stop is open) and takes FileName as its file name.
  void WritePatientFile(const std::string& FileName);

private:
  TCommandContext& FCtx;
  TViewCommands& FView;
  TVariableCommands& FVariables;
  TNavigationCommands& FNavigation;
  TDigitizeCommands& FDigitize;
  TEditingCommands& FEditing;
  TStatisticsCommands& FStatistics;
};
