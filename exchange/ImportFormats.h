#pragma once
// The files the import reads, in one table: each kind's name in the file dialog, its extension
// and its reader. File Import builds its dialog's filter and picks the reader from it; Import
// Directory converts the kinds that carry a batch keyword, found by the same extensions.

#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/PatientImport.h"
#include "model/PatientFile.h"
#include "model/XMLForward.h"

class TXMLTSchemaDoc;

// What a reader may need besides the file.
struct TImportSources {
  TPatientReferences References;
  const TXMLTSchemaDoc* PatientSchema = nullptr;  // the ".qrn" reader builds its patient by it
  IXMLEnvironment Environment;                    // an archive's folders
  IReplacePrompt* Prompt = nullptr;               // asked before an archive member replaces a file
};

// A patient read from an import file: upgraded and recomputed as an opened file is, in a document
// of its own, so an error leaves the open patient as it was.
struct TImportedPatient {
  EArchiveImport Result = EArchiveImport::Loaded;
  std::unique_ptr<TXMLDocument> Document;  // only when Loaded
  // An archive's extracted patient file, which then names the patient; empty for a file kind.
  std::string PatientFile;
  std::vector<std::string> Messages;  // what the reader passed over
};

using TImportReader = TImportedPatient (*)(const std::filesystem::path& File, const TImportSources& Sources);

// A kind of import file is one row: what sets it apart from the others is a field of its row.
struct TImportFormat {
  std::string_view TypeName;   // "Quarn2005 file"
  std::string_view Extension;  // ".qxd", in lower case
  TImportReader Read;
  // Import Directory converts files of this kind and marks their patients with the keyword;
  // empty: the folder scan passes them over.
  std::string_view BatchKeyword;
  // A patient archive: its reader extracts the pictures and the patient file beside the
  // settings' folders (asking before it replaces a file) and the patient is named by the
  // extracted file; the import says what it kept when it loads nothing.
  bool Archive = false;
};

// The shipped table, in the order of the import dialog's file types.
std::span<const TImportFormat> ImportFormats();

// The row of a file by its extension in any letter case; null when no row has it.
const TImportFormat* FindImportFormat(const std::string& FileName,
                                      std::span<const TImportFormat> Formats = ImportFormats());

// One file type as the dialogs write it: "Quarn2005 file (*.qxd)".
std::string FileTypeText(const TImportFormat& Format);
// The row of an extension; raises std::logic_error when the table has none.
const TImportFormat& ImportFormatOf(std::string_view Extension, std::span<const TImportFormat> Formats = ImportFormats());
// The import dialog's filter: every row's type, in the table's order, joined by ";;".
std::string ImportDialogFilter(std::span<const TImportFormat> Formats = ImportFormats());
// The extensions for a message: ".q4xa, .qxa, .qxd or .qrn".
std::string ImportExtensionList(std::span<const TImportFormat> Formats = ImportFormats());
