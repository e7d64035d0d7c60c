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
  return DateToStr(EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday)) + " " + time;
}

namespace {

void ListInto(const fs::path& folder, std::vector<fs::path>& out) {
  std::error_code error;
  fs::directory_iterator it(folder, error);
  if (error) return;
  std::vector<fs::directory_entry> entries;
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (error) break;
    entries.push_back(*it);
  }
  std::sort(entries.begin(), entries.end(),
            [](const fs::directory_entry& a, const fs::directory_entry& b) { return a.path().filename() < b.path().filename(); });
  for (const fs::directory_entry& entry : entries) {
    std::error_code e;
    if (entry.is_symlink(e)) {
      if (entry.is_regular_file(e)) out.push_back(entry.path());
    } else if (entry.is_directory(e)) {
      ListInto(entry.path(), out);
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

std::vector<fs::path> ListFolderTree(const fs::path& Folder) {
  std::vector<fs::path> out;
  ListInto(Folder, out);
  return out;
}

void WriteBatchLog(const fs::path& File, std::string_view Title, const std::string& Stamp,
                   const std::vector<std::string>& Lines) {
  std::string text = std::string(Title) + " (" + Stamp + ")\r\n";
  for (const std::string& line : Lines) text += line + "\r\n";
  WriteFileAtomically(File, text);
}

TImportFiles CollectImportFiles(const fs::path& Folder) {
  TImportFiles files;
  for (const fs::path& file : ListFolderTree(Folder)) {
    const std::string extension = file.extension().string();
    if (extension != ".qxd" && extension != ".qrn") continue;
    std::error_code error;
    if (fs::exists(ConvertedFileName(file), error)) continue;
    (extension == ".qxd" ? files.Qxd : files.Qrn).push_back(file.string());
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
  keywords->SetText(old.empty() ? std::string(Tag) : std::string(Tag) + "," + old);
}

std::string ReadOldPatientText(const fs::path& File) {
  const std::string bytes = ReadBytes(File);
  std::string text = FileTextAsUtf8(bytes, true);
  // The text is UTF-8 now: a declaration naming another encoding would be read again.
  const std::size_t end = text.find("?>");
  if (text.starts_with("<?xml") && text.size() > 5 && std::isspace(static_cast<unsigned char>(text[5])) &&
      end != std::string::npos)
    text.erase(0, end + 2);
  return text;
}

void ConvertQuarn2005File(const fs::path& Source, const fs::path& Target, const TPatientReferences& References) {
  std::unique_ptr<TXMLDocument> doc = LoadPatientText(ReadOldPatientText(Source), Source.string(), References);
  IXMLPatient patient = GetPatient(*doc);
  AddKeyword(patient, "2005import");
  WriteXmlFile(Target, patient);
}

void ConvertQuarn2000File(const fs::path& Source, const fs::path& Target, const TPatientReferences& References,
                          const TXMLTSchemaDoc& PatientSchema) {
  TQuarn2000Import imported = ImportQuarn2000Patient(Source, PatientSchema, References.SimulationConstants);
  // The importer builds the patient in the current structure, and the new document carries the
  // current version from the schema; stamping an older one would run upgrade steps on content
  // that has them already. Written and read back in memory, so the target is written only once.
  const std::string text = XmlNodeToString(GetPatient(*imported.Document));
  std::unique_ptr<TXMLDocument> doc = LoadPatientText(text, Source.string(), References);
  IXMLPatient patient = GetPatient(*doc);
  AddKeyword(patient, "2000import");
  WriteXmlFile(Target, patient);
}

TBatchImport::TBatchImport(TImportFiles Files, const TPatientReferences& References, const TXMLTSchemaDoc& PatientSchema)
    : FFiles(std::move(Files)), FReferences(References), FSchema(PatientSchema) {}

TBatchImport::TStep TBatchImport::Step() {
  TStep step;
  if (Finished()) return step;
  const bool qxd = FDone < FFiles.Qxd.size();
  step.File = qxd ? FFiles.Qxd[FDone] : FFiles.Qrn[FDone - FFiles.Qxd.size()];
  ++FDone;
  const fs::path target = ConvertedFileName(step.File);
  std::error_code error;
  if (fs::exists(target, error)) return step;
  try {
    if (qxd)
      ConvertQuarn2005File(step.File, target, FReferences);
    else
      ConvertQuarn2000File(step.File, target, FReferences, FSchema);
    step.Outcome = EOutcome::Imported;
    FImported.push_back(step.File);
  } catch (const std::exception& e) {
    step.Outcome = EOutcome::Failed;
    step.Error = e.what();
    FImportErrors.push_back(step.File);
  }
  return step;
}

std::vector<std::string> TBatchImport::LogLines() const {
  std::vector<std::string> lines;
  for (const std::string& file : FImported) lines.push_back(file + " (imported)");
  for (const std::string& file : FImportErrors) lines.push_back(file + " (import error)");
  return lines;
}

void TBatchImport::WriteLog(const fs::path& Folder, const TLogClock& Clock) const {
  WriteBatchLog(Folder / ImportLogName, "Quarn4Import", Clock(), LogLines());
}
