#pragma once
// The shipped import table with one kind added ("Quarn4 copy", ".q4cp": a current patient file
// under another name), to check that every caller reads the table rather than a list of its own.

#include <array>
#include <span>

#include "exchange/ImportFormats.h"
#include "model/PatientFile.h"

namespace added_import_format {

inline int Reads = 0;

inline TImportedPatient ReadCopy(const std::filesystem::path& File, const TImportSources& Sources) {
  ++Reads;
  TImportedPatient imported;
  imported.Document = LoadPatientFile(File, Sources.References);
  return imported;
}

inline std::span<const TImportFormat> Formats() {
  static const std::array<TImportFormat, 5> formats = [] {
    std::array<TImportFormat, 5> all{};
    std::copy(ImportFormats().begin(), ImportFormats().end(), all.begin());
    all[4] = {"Quarn4 copy", ".q4cp", ReadCopy, "copyimport"};
    return all;
  }();
  return formats;
}

}  // namespace added_import_format
