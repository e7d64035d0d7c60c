/*
 * Keeps the import kinds as rows of one constant table and answers questions about them: which row
 * fits a file name, and how the rows read in a dialog or a message. The readers behind the rows
 * turn different sources into one TImportedPatient. A caller finds a row by extension and calls
 * its Read with the file and a TImportSources; the archive and Quarn2000 readers raise EFileError
 * when the part they depend on is not set.
 */
#include "exchange/ImportFormats.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <stdexcept>

#include "exchange/QuarnArchive.h"
#include "model/Errors.h"
#include "model/Patient.h"
#include "model/XMLNode.h"
#include "model/XMLWriter.h"

namespace fs = std::filesystem;

namespace {

TImportedPatient ReadArchive(const fs::path& File, const TImportSources& Sources) {
  if (!Sources.Environment) throw EFileError("an archive is imported with the settings' folders");
  TArchiveImport archive = ImportPatientArchive(File, Sources.Environment, Sources.Prompt, Sources.References);
  TImportedPatient imported;
  imported.Result = archive.Result;
  imported.Document = std::move(archive.Document);
  imported.PatientFile = std::move(archive.PatientFile);
  return imported;
}

// Read as a patient file is opened: its encoding by its declaration, or by the whole file.
TImportedPatient ReadQuarn2005(const fs::path& File, const TImportSources& Sources) {
  TImportedPatient imported;
  imported.Document = LoadPatientFile(File, Sources.References);
  return imported;
}

// Read into a document of its own with the ages computed, then upgraded and recomputed as an
// opened file is.
TImportedPatient ReadQuarn2000(const fs::path& File, const TImportSources& Sources) {
  if (!Sources.PatientSchema) throw EFileError("a Quarn2000 file is imported with the patient schema");
  TQuarn2000Import read = ImportQuarn2000Patient(File, *Sources.PatientSchema, Sources.References.SimulationConstants);
  TImportedPatient imported;
  imported.Messages = std::move(read.Messages);
  // The patient goes out as text and is parsed again, so that it takes the same loading path as an
  // opened file; the old file's name goes along as the name of the source.
  imported.Document = LoadPatientText(XmlNodeToString(GetPatient(*read.Document)), File.string(), Sources.References);
  return imported;
}

// Extensions must stand in lower case, as FindImportFormat lowers the file's extension but not the
// row's.
constexpr std::array<TImportFormat, 4> kFormats{{
    {"Quarn4 archive", ".q4xa", ReadArchive, "", true},
    {"Quarn2005 archive", ".qxa", ReadArchive, "", true},
    {"Quarn2005 file", ".qxd", ReadQuarn2005, "2005import"},
    {"Quarn2000 file", ".qrn", ReadQuarn2000, "2000import"},
}};

std::string LowerExtension(const std::string& FileName) {
  std::string ext = fs::path(FileName).extension().string();
  // The unsigned char matters: std::tolower is undefined for the negative values a plain char can
  // have.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return ext;
}

}  // namespace

std::span<const TImportFormat> ImportFormats() { return kFormats; }

const TImportFormat* FindImportFormat(const std::string& FileName, std::span<const TImportFormat> Formats) {
  const std::string ext = LowerExtension(FileName);
  for (const TImportFormat& format : Formats)
    if (format.Extension == ext) return &format;
  return nullptr;
}

std::string FileTypeText(const TImportFormat& Format) {
  return std::string(Format.TypeName) + " (*" + std::string(Format.Extension) + ")";
}

// Compared exactly, unlike FindImportFormat: ".QXD" raises here.
const TImportFormat& ImportFormatOf(std::string_view Extension, std::span<const TImportFormat> Formats) {
  for (const TImportFormat& format : Formats)
    if (format.Extension == Extension) return format;
  throw std::logic_error("no import format has the extension " + std::string(Extension));
}

std::string ImportDialogFilter(std::span<const TImportFormat> Formats) {
  std::string filter;
  for (const TImportFormat& format : Formats) filter += (filter.empty() ? "" : ";;") + FileTypeText(format);
  return filter;
}

std::string ImportExtensionList(std::span<const TImportFormat> Formats) {
  std::string list;
  for (std::size_t i = 0; i < Formats.size(); ++i) {
    // With four rows the separators are ", ", ", " and " or "; a single row gets none.
    if (i > 0) list += i + 1 == Formats.size() ? " or " : ", ";
    list += Formats[i].Extension;
  }
  return list;
}
