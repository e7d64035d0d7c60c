#pragma once
// The oldest edition's patient file ("Quarn2000", extension ".qrn"): a line-based 8-bit text file
// (Windows-1252) of keyword lines, key lines ("KEY value") and landmark lines ("id x y"), read
// strictly forward into a freshly made patient document. The reader recomputes nothing: the
// caller prepares the patient afterwards (ages, upgrade, recomputation).
//
// Landmark coordinates are hundredths of a millimetre; dates are day numbers (days since
// 1899-12-30, "." as the decimal separator).

#include <filesystem>
#include <istream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/XMLForward.h"

class TXMLTSchemaDoc;

// A new, empty patient document for an import: the root with the schema's mandatory children
// and the main-data elements "Identifier", "BirthDate" and "CPR", whatever the settings say
// (the settings are not read, so an import never changes them).
std::unique_ptr<TXMLDocument> NewImportPatientDocument(const TXMLTSchemaDoc& PatientSchema);

class TQuarnImporter {
public:
  // Reads the file into Patient, an empty patient document (see NewImportPatientDocument).
  // Raises EFileError when the file cannot be opened, or when it ends before an "END" it needs or
  // has a line out of place where the format allows none; EConvertError when a value that must be
  // a number is not one. Both messages name the file and the line. What was read before an error
  // stays in the document, so read into a fresh document and swap it in only on success.
  // Environment is not read.
  void ImportQuarn2000(const std::filesystem::path& Filename, const IXMLPatient& Patient,
                       const IXMLEnvironment& Environment, const TXMLTSchemaDoc& PatientSchema);
  // The same for an open stream; SourceName stands for the file in the messages.
  void ImportQuarn2000(std::istream& Stream, const std::string& SourceName, const IXMLPatient& Patient,
                       const TXMLTSchemaDoc& PatientSchema);

  // What was passed over without ending the import, one message a line naming the file and the
  // line: landmarks whose coordinates are not numbers (left out, never read as 0), an
  // articulator block in a stage without a Lateral analysis, an arch without its second grid
  // reference.
  const std::vector<std::string>& Messages() const { return FMessages; }

private:
  std::vector<std::string> FMessages;
};

// N below 0 gives "0000"; 0 to 999 are padded with zeros to four digits; 1000 and above as they are.
std::string ZeroPad4(int N);
