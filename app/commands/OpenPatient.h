#pragma once
// The open patient's life cycle, first of the command groups and holding none: the documents of a
// new patient (the empty patient of New, the version stamp, the proposed file name, the save
// question, the file's form), and the patient's life in the window: made new, replaced by one read
// whole, written, saved, asked about before it goes; a running sequence stopped, or withheld from a
// file written before the stop. Statistics mode (StatisticsMode.h) and the showing of a patient
// with its pictures (PatientPreparation.h) are later groups that use it.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "display/interaction/PointSetState.h"
#include "model/PictureFile.h"
#include "model/XMLForward.h"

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

// The patient file's and the statistics file's filters in the open and save dialogs.
inline constexpr const char* PatientFileFilter = "Quarn4 XML file (*.q4xd)";
inline constexpr const char* StatisticsFileFilter = "Quarn4 statistics file (*.csv)";

// The name Save As proposes, without folder and extension: the "Identifier" text when the main
// data has one (even empty); else the "CPR" text, unless the patient is a statistics mean
// ("Keywords" exactly "Statistics Mean"); else empty. The text is taken without its leading and
// trailing blanks, and one of nothing but blanks and dashes (an unfilled mask) proposes nothing.
std::string DefaultPatientFileName(const IXMLPatient& Patient);

// "Save changes to patient?", or with a file name "Save changes to " + name + "?".
std::string SaveChangesQuestion(const std::string& FileName);

// The question before a save replaces a patient file that another program (another window, the
// second workstation on a shared folder) has written since this window read or wrote it. Its
// buttons: OverwriteCaption, SaveElsewhereCaption and Cancel.
std::string ChangedFileQuestion(const std::string& FileName);
inline constexpr const char* OverwriteCaption = "&Overwrite";
inline constexpr const char* SaveElsewhereCaption = "Save &As...";

// Writes the patient document in the system's form. The file is replaced atomically: a write
// that fails raises EFileError and leaves any old file as it was.
void WritePatientFile(const std::filesystem::path& FileName, const IXMLPatient& Patient);

class TOpenPatient {
public:
  explicit TOpenPatient(TCommandContext& Ctx);
  ~TOpenPatient();
  TOpenPatient(const TOpenPatient&) = delete;
  TOpenPatient& operator=(const TOpenPatient&) = delete;

  // The one road by which a patient becomes the window's (New, Open and the command line, every
  // import, a statistics group's mean): the views and the editors let go of the old patient,
  // which is cleaned; the selector takes Patient and FileName, the window Document when it holds
  // the patient (a group's mean stays its group's); the patient is given the window's measurement
  // switches.
  // Read, when given, is the file's stamp taken before it was read; else it is taken now.
  void TakePatient(const IXMLPatient& Patient, std::unique_ptr<TXMLDocument> Document, const std::string& FileName,
                   const TFileStamp* Read = nullptr);
  // The window's patient named FileName, as the file is now (a name that is not there yet: a
  // file made there meanwhile by another program counts as written by it).
  void TakeFileName(const std::string& FileName, const TFileStamp* Read = nullptr);
  // The empty patient of New made the window's, with no file name and not modified: its input
  // pictures, its main data in the editor, its variables, no overlay commands, the version
  // stamped. Statistics mode is left, and the data sets' commands and views set, by the caller
  // (TPatientPreparation::ShowNewPatient).
  void NewPatientDocument();
  // The window's patient swapped for Document (read whole), named FileName: a running sequence
  // ended first (a caller that resets the displays ends it before), then TakePatient.
  void ReplacePatientDocument(std::unique_ptr<TXMLDocument> Document, const std::string& FileName,
                              const TFileStamp* Read = nullptr);
  // The identifier's edit mask (the editor panels' IdMask): the settings' mask for an empty
  // identifier, else one that fits it.
  void ApplyIdentifierMask();
  // The main-data editor bound to the patient's main data (CHMainData), as high as its rows.
  void ShowMainData();

  // Writes the window's patient (without a running sequence's landmarks while the save question
  // before a stop is open) and takes the file written as its file name. When FileName is the
  // patient's own file and another program has written it since, the user is asked first
  // (ChangedFileQuestion): overwrite it, save under another name, or write nothing. Answers
  // false when nothing was written.
  bool WritePatientFile(const std::string& FileName);
  // File Save (Save As for a patient without a file name) and File Save As; SaveAs answers false
  // when its dialog was cancelled.
  void Save();
  bool SaveAs();
  // The patient's save question (statistics mode asks about its group instead:
  // TStatisticsMode::QuerySaveChanges); true when the calling command must end (Cancel, or Yes and
  // the save did not happen).
  bool QuerySaveChanges();
  // The patient's save question of a command that ends a running sequence once it goes through
  // (New, Open, Import, statistics New and Open, closing): a patient saved here is written without
  // the landmarks the sequence placed, which the window keeps until the sequence is stopped.
  bool QuerySaveChangesBeforeStop();

  // The running sequence ended without a question (a command that lets go of the patient): the
  // stop of StopSequence in a command scope of its own.
  void ForceDigitizeStop();
  // The one stop of a running sequence, for Stop and the forced stop: its landmarks deleted and the
  // stage recomputed, once (a save before the stop has done both already), the sequence ended as
  // every way out ends it, the overlay commands withdrawn.
  void StopSequence();
  // The file written as the stop will leave the patient (RestorePatientBeforeSequence). The
  // sequence's landmarks and rotation stay out of the patient until the command stops the
  // sequence; one that ends without stopping it, or a write that fails, puts them back.
  void WritePatientFileWithoutSequence(const std::string& FileName);

private:
  // The file to write for FileName: itself, another the user chose in its place, or empty.
  std::string ConfirmReplacement(std::string FileName);
  // FileName names the file the patient was read from or last written to.
  bool IsOwnFile(const std::string& FileName) const;

  // The current analysis's constructed points built again from its landmarks alone.
  void RebuildCalculatedPoints();
  // The landmarks the running sequence placed deleted, what it moved put back (Points false: a save
  // before the stop has done that), the picture placed, the lateral rotation restored.
  void DeleteSequenceLandmarks(bool Points);
  // The patient as the stop leaves it, the window untouched: the landmarks the sequence placed
  // deleted and what it moved put back (not with Points false), the constructed points built
  // again, an unplaced picture placed, the lateral rotation it found. The stop and a save before
  // it both come here, so the file holds what the stop leaves. True when anything changed.
  bool RestorePatientBeforeSequence(bool Points);
  // The main data's "LateralRotation" text; none without that element.
  std::optional<std::string> LateralRotationText() const;
  // What a save before a stop withheld back in the patient, recomputed.
  void PutBackSequence();

  TCommandContext& FCtx;
  // A save question before a stop is open; the sequence's landmarks were left out of the file.
  bool FSaveBeforeStop = false;
  bool FSequenceWithheld = false;
  // The sequence's point set and the lateral rotation as the save before a stop found them, while
  // they are withheld.
  struct TWithheldSequence {
    TPointSetState Points;
    std::optional<std::string> Rotation;
  };
  std::optional<TWithheldSequence> FWithheld;
  // The patient's file as this window last read or wrote it.
  std::string FOwnFile;
  TFileStamp FOwnStamp;
};
