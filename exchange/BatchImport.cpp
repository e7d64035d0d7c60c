/*
 * Converts a folder tree of old patient files into .q4xd files and logs the outcome.
 * CollectImportFiles pairs the files found with their formats, and each Step of TBatchImport then
 * takes one of them through ConvertOldFile, which reads it, adds a keyword and writes the target.
 * An existing target counts as done, both when collecting and again in Step, so a later run passes
 * over what was converted before. Step sorts its results into two lists, imported and failed, from
 * which the log is made.
 */
#include "exchange/BatchImport.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>

#include "exchange/PatientImport.h"
#include "model/AtomicFile.h"
#include "model/Collections.h"
#include "model/Date.h"
#include "model/Encoding.h"
#include "model/Errors.h"
#include "model/Patient.h"
#include "model/PlainFile.h"
#include "model/XMLNode.h"
#include "model/XMLWriter.h"

namespace fs = std::filesystem;

std::string LogTimeStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char time[16];
  std::strftime(time, sizeof time, "%H:%M:%S", &local);
  // tm_year counts from 1900 and tm_mon from 0, hence the additions.
  return DateToStr(EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday)) + " " + time;
}

namespace {

// Appends the files below a folder, descending into each subfolder at its place in the name order.
// A folder that cannot be opened adds nothing, and an error while iterating keeps the entries read
// until then.
void ListInto(const fs::path& folder, const fs::path& PassOver, std::vector<fs::path>& out) {
  std::error_code error;
  fs::directory_iterator it(folder, error);
  if (error) return;
  std::vector<fs::directory_entry> entries;
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (error) break;
    entries.push_back(*it);
  }
  // Directory iteration has no defined order; sorting by name makes the result repeatable.
  std::sort(entries.begin(), entries.end(),
            [](const fs::directory_entry& a, const fs::directory_entry& b) { return a.path().filename() < b.path().filename(); });
  for (const fs::directory_entry& entry : entries) {
    std::error_code e;
    // Links are tested first because is_directory follows them. A link to a regular file is
    // listed, but a link to a folder is not entered, so a link back to a parent cannot make the
    // recursion endless.
    if (entry.is_symlink(e)) {
      if (entry.is_regular_file(e)) out.push_back(entry.path());
    } else if (entry.is_directory(e)) {
      // Compares the folders themselves rather than their spelling, so a relative PassOver matches
      // too. The top folder is not tested.
      if (!PassOver.empty() && fs::equivalent(entry.path(), PassOver, e)) continue;
      ListInto(entry.path(), PassOver, out);
    } else if (entry.is_regular_file(e)) {
      out.push_back(entry.path());
    }
  }
}

std::string ReadBytes(const fs::path& file) {
  CheckPlainFile(file);
  std::ifstream in(file, std::ios::binary);
  if (!in) throw EFileError("Cannot open file \"" + file.string() + "\"");
  std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) throw EFileError("Cannot read file \"" + file.string() + "\"");
  return bytes;
}

}  // namespace

std::vector<fs::path> ListFolderTree(const fs::path& Folder, const fs::path& PassOver) {
  std::vector<fs::path> out;
  ListInto(Folder, PassOver, out);
  return out;
}

void WriteBatchLog(const fs::path& File, std::string_view Title, const std::string& Stamp,
                   const std::vector<std::string>& Lines) {
  std::string text = std::string(Title) + " (" + Stamp + ")\r\n";
  for (const std::string& line : Lines) text += line + "\r\n";
  WriteFileAtomically(File, text);
}

std::vector<std::string> TImportFiles::Of(std::string_view Extension) const {
  std::vector<std::string> of;
  for (const TImportFile& file : Files)
    if (file.Format->Extension == Extension) of.push_back(file.File);
  return of;
}

TImportFiles CollectImportFiles(const fs::path& Folder, std::span<const TImportFormat> Formats) {
  const std::vector<fs::path> tree = ListFolderTree(Folder);
  TImportFiles files;
  for (const TImportFormat& format : Formats) {
    // A format without a keyword takes no part in the batch.
    if (format.BatchKeyword.empty()) continue;
    for (const fs::path& file : tree) {
      // The match is exact and case-sensitive, and Extension must include the dot, as extension()
      // returns it.
      if (file.extension().string() != format.Extension) continue;
      std::error_code error;
      if (fs::exists(ConvertedFileName(file), error)) continue;
      // Only the address of the format is kept, so the array behind Formats must outlive the
      // returned files.
      files.Files.push_back({file.string(), &format});
    }
  }
  return files;
}

fs::path ConvertedFileName(const fs::path& File) {
  fs::path target = File;
  target.replace_extension(".q4xd");
  return target;
}

void AddKeyword(const IXMLPatient& Patient, std::string_view Tag) {
  IXMLMaindata main = Patient->Maindata();
  if (!main) throw EXMLError("the patient has no \"MainData\"");
  IXMLNode keywords = main->KeywordsNode();
  if (!keywords) keywords = main->EnsureChild("Keywords");
  const std::string old = keywords->Text();
  // The new tag goes in front: tag "a" on "b,c" gives "a,b,c", and on empty text just "a".
  keywords->SetText(old.empty() ? std::string(Tag) : std::string(Tag) + "," + old);
}

std::string ReadOldPatientText(const fs::path& File) {
  const std::string bytes = ReadBytes(File);
  std::string text = FileTextAsUtf8(bytes, true);
  // The text is UTF-8 now: a declaration naming another encoding would be read again.
  const std::size_t end = text.find("?>");
  // The whitespace test keeps an xml-stylesheet instruction from being taken for the declaration.
  if (text.starts_with("<?xml") && text.size() > 5 && std::isspace(static_cast<unsigned char>(text[5])) &&
      end != std::string::npos)
    text.erase(0, end + 2);
  return text;
}

void ConvertOldFile(const TImportFormat& Format, const fs::path& Source, const fs::path& Target,
                    const TImportSources& Sources) {
  // Read, upgraded and recomputed in memory, so the target is written only once.
  TImportedPatient imported = Format.Read(Source, Sources);
  if (!imported.Document) throw EFileError("\"" + Source.string() + "\" holds no patient");
  IXMLPatient patient = GetPatient(*imported.Document);
  AddKeyword(patient, Format.BatchKeyword);
  WriteXmlFile(Target, patient);
}

TBatchImport::TBatchImport(TImportFiles Files, const TPatientReferences& References, const TXMLTSchemaDoc& PatientSchema)
    : FFiles(std::move(Files)) {
  FSources.References = References;
  // Keeps a pointer, so PatientSchema must outlive this object.
  FSources.PatientSchema = &PatientSchema;
}

TBatchImport::TStep TBatchImport::Step() {
  TStep step;
  if (Finished()) return step;
  const TImportFile& file = FFiles.Files[FDone];
  step.File = file.File;
  // Advanced before any work, so a file that fails or is passed over is not tried again by the
  // next Step.
  ++FDone;
  const fs::path target = ConvertedFileName(step.File);
  std::error_code error;
  // The target may have appeared since the files were collected, for instance when two sources
  // differ only in their extension and so share one target. The first one converted wins; the
  // other keeps the step's default outcome and joins neither list, so the log does not name it.
  if (fs::exists(target, error)) return step;
  try {
    ConvertOldFile(*file.Format, step.File, target, FSources);
    step.Outcome = EOutcome::Imported;
    FImported.push_back(step.File);
  } catch (const std::exception& e) {
    step.Outcome = EOutcome::Failed;
    step.Error = e.what();
    FImportErrors.push_back(step.File);
  }
  return step;
}

// Imported files come first, then the failed ones, each group in the order it was processed.
std::vector<std::string> TBatchImport::LogLines() const {
  std::vector<std::string> lines;
  for (const std::string& file : FImported) lines.push_back(file + " (imported)");
  for (const std::string& file : FImportErrors) lines.push_back(file + " (import error)");
  return lines;
}

void TBatchImport::WriteLog(const fs::path& Folder, const TLogClock& Clock) const {
  WriteBatchLog(Folder / ImportLogName, "Quarn4Import", Clock(), LogLines());
}
