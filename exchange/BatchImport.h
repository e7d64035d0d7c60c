#pragma once
// The batch import: every patient file of the two older editions below a folder (".qxd" of the
// previous edition, ".qrn" of the oldest) converted into a current ".q4xd" beside it, each
// converted patient marked with a keyword, and a log of what was done. Works on documents of its
// own; the shared reference documents are only read. Also the pieces the batch tools share: the
// walk of a folder tree and the result logs.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/ImportFormats.h"
#include "model/PatientFile.h"
#include "model/XMLForward.h"

class TXMLTSchemaDoc;

// The time stamp of a log's first line: the date in the process's short date format, a blank
// and the time "hh:nn:ss". Tests inject a fixed one.
using TLogClock = std::function<std::string()>;
std::string LogTimeStamp();

// Every file below Folder, depth first: the entries of each folder in name order (so a run is
// repeatable), a subfolder scanned where it stands. A folder that cannot be listed adds nothing;
// links to folders are not followed, so a loop of links cannot trap the walk. A subfolder that is
// the folder PassOver (by any spelling) is passed over with all it holds.
std::vector<std::filesystem::path> ListFolderTree(const std::filesystem::path& Folder,
                                                  const std::filesystem::path& PassOver = {});

// Writes a log: Title + " (" + Stamp + ")", then each line, every line ended by CR LF, UTF-8 as
// the file names are. Atomically; raises EFileError when the file cannot be written.
void WriteBatchLog(const std::filesystem::path& File, std::string_view Title, const std::string& Stamp,
                   const std::vector<std::string>& Lines);

// The old files of a folder tree that have no current twin yet, in the order of the run: kind by
// kind in the order of the table, each kind's files in the walk's order.
struct TImportFile {
  std::string File;
  const TImportFormat* Format = nullptr;
};
struct TImportFiles {
  std::vector<TImportFile> Files;
  // The files of the row of that extension, in the run's order.
  std::vector<std::string> Of(std::string_view Extension) const;
};
// The files of the kinds the table gives a batch keyword. Extensions are compared exactly:
// "C.QRN" is not an old patient file.
TImportFiles CollectImportFiles(const std::filesystem::path& Folder,
                                std::span<const TImportFormat> Formats = ImportFormats());

// The current patient file beside an old one: the same path with the extension ".q4xd".
std::filesystem::path ConvertedFileName(const std::filesystem::path& File);

// Keywords become Tag when empty, else Tag + "," + the old keywords.
void AddKeyword(const IXMLPatient& Patient, std::string_view Tag);

// An old file read by its kind's reader (a ".qxd" in the code page the older edition wrote it in;
// a ".qrn" built in the current structure, carrying the current version, so opening the result
// runs no upgrade step again), upgraded, recomputed, given its kind's batch keyword and written
// to Target once, atomically, at the end: an error leaves no file there. Raises the reader's and
// the recomputation's errors.
void ConvertOldFile(const TImportFormat& Format, const std::filesystem::path& Source,
                    const std::filesystem::path& Target, const TImportSources& Sources);

// Reads an older edition's XML patient file as UTF-8 text, its encoding decided for the whole
// file (see FileTextAsUtf8); a declaration of the code page it was converted from is dropped.
// Raises EFileError when the file cannot be read.
std::string ReadOldPatientText(const std::filesystem::path& File);

// One run over the collected files, in their order (the ".qxd" files first): the caller (the worker's pace) asks
// for one step at a time and may stop between steps.
class TBatchImport {
public:
  TBatchImport(TImportFiles Files, const TPatientReferences& References, const TXMLTSchemaDoc& PatientSchema);

  enum class EOutcome { Imported, Failed, PassedOver };
  struct TStep {
    EOutcome Outcome = EOutcome::PassedOver;
    std::string File;
    std::string Error;  // the reason of a failure
  };

  std::size_t Count() const { return FFiles.Files.size(); }
  std::size_t Done() const { return FDone; }
  bool Finished() const { return FDone >= Count(); }
  // Converts the next file; a file whose twin exists by now is passed over. Never raises for a
  // file: its error is the step's outcome. Nothing after the last file.
  TStep Step();

  const std::vector<std::string>& Imported() const { return FImported; }
  const std::vector<std::string>& ImportErrors() const { return FImportErrors; }

  // The log lines: each converted file + " (imported)", then each failed one + " (import error)".
  std::vector<std::string> LogLines() const;
  // "Quarn4Import.log" in Folder. Raises EFileError when it cannot be written.
  void WriteLog(const std::filesystem::path& Folder, const TLogClock& Clock = LogTimeStamp) const;

private:
  TImportFiles FFiles;
  TImportSources FSources;
  std::size_t FDone = 0;
  std::vector<std::string> FImported;
  std::vector<std::string> FImportErrors;
};

inline constexpr std::string_view ImportLogName = "Quarn4Import.log";
