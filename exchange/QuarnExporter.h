#pragma once
// Writing a patient in the two older editions' forms: the oldest edition's text file ("Quarn2000",
// ".qrn", read back by TQuarnImporter) and the previous edition's XML file ("Quarn2005", ".qxd").
// Both are Windows-1252 files, written atomically; the open patient document is never changed.
// The XML file names what the code page lacks, or what would read as UTF-8, by character
// references (see XmlToAnsi), so that it reads back as written.

#include <filesystem>
#include <string>
#include <vector>

#include "model/XMLForward.h"

class TQuarnExporter {
public:
  // Path: the folder of the landmark lists of the text format ("Lateral.dat", "Frontal.dat", ...),
  // read when the text file is first written; the XML export does not need them.
  explicit TQuarnExporter(std::filesystem::path Path);

  // The patient as a ".qrn" text file. Raises EFileError, writing nothing, when a landmark list
  // cannot be read or the file cannot be written; EConvertError when a simulation parameter is
  // not a number. Environment is not read.
  void ExportQuarn2000(const std::filesystem::path& Filename, const IXMLPatient& Patient,
                       const IXMLEnvironment& Environment);
  // The ".qrn" text as UTF-8 lines joined by CR LF (the file holds it in Windows-1252).
  std::string Quarn2000Text(const IXMLPatient& Patient);

  // The patient as a previous-edition ".qxd" file: a copy of the document with the lateral
  // pictures placed by their reference landmarks, no photo landmarks and photo filters, and the
  // tooth-adjustment frames under their old name "TeethAdjustment". Raises EFileError when the
  // file cannot be written. Environment is not read.
  void ExportQuarn2005(const std::filesystem::path& Filename, const IXMLPatient& Patient,
                       const IXMLEnvironment& Environment);
  // The bytes ExportQuarn2005 writes.
  std::string Quarn2005Bytes(const IXMLPatient& Patient);

private:
  void LoadLists();

  std::filesystem::path FPath;
  bool FListsLoaded = false;
  std::vector<std::string> LateralPoints;
  std::vector<std::string> FrontalPoints;
  std::vector<std::string> UpperArchPoints;
  std::vector<std::string> LowerArchPoints;
};

// A "yyyy-mm-dd" date text as its day number (days since 1899-12-30); the empty text when the
// text is empty or not a date.
std::string DayNumberText(const std::string& DateText);
