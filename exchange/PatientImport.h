#pragma once
// The Qt-free part of the File Import command: a patient from an older edition's text file or
// from an archive, each read into a new document that the command shows only on success, so an
// error leaves the open patient as it was. Neither reads nor changes the settings beyond the
// folders, and neither gives the document a file name of its own.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "exchange/QuarnArchive.h"
#include "model/PatientFile.h"
#include "model/XMLForward.h"

class TXMLTSchemaDoc;

// A ".qrn" patient with the ages and heights of every stage computed; the command prepares it
// (upgrade and recomputation) and leaves it without a file name, so its first Save asks for one.
struct TQuarn2000Import {
  std::unique_ptr<TXMLDocument> Document;
  // What the reader passed over, for the command to show.
  std::vector<std::string> Messages;
};
// Raises what TQuarnImporter raises, and EXMLError or EConvertError from the age computation.
TQuarn2000Import ImportQuarn2000Patient(const std::filesystem::path& File, const TXMLTSchemaDoc& PatientSchema,
                                        const IXMLSimulationConstants& SimulationConstants);

enum class EArchiveImport {
  Loaded,               // the patient file was extracted, loaded and rewritten with local pictures
  NoPatient,            // the archive holds pictures only; they stay on disk, nothing is loaded
  PatientNotExtracted,  // the user kept the existing patient file: nothing is loaded
};

struct TArchiveImport {
  EArchiveImport Result = EArchiveImport::NoPatient;
  std::string PatientFile;                  // the extracted (or kept) patient file; empty for NoPatient
  std::unique_ptr<TXMLDocument> Document;   // only for Loaded
};

// Extracts the archive (asking Prompt before replacing a file), loads the patient file it held
// (upgraded and recomputed), turns its picture names into paths of this installation and writes
// it back over the extracted file. Raises what ExtractArchive and LoadPatientFile raise; the files
// extracted before an error stay on disk.
TArchiveImport ImportPatientArchive(const std::filesystem::path& Archive, const IXMLEnvironment& Environment,
                                    IReplacePrompt* Prompt, const TPatientReferences& References);
