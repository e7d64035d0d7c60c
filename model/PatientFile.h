#pragma once
// Opening a patient file: the text is parsed into a new document, brought up to the current
// version and recomputed whole there; only a document that got through all of it is handed
// back, so the caller replaces the patient it shows only on success and an error leaves the
// patient that was open untouched.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "model/XMLForward.h"

class TPointSequenceSource;

// The reference documents a loaded patient is upgraded and recomputed with. Without a
// definition set no variable is measured; the simulation constants are needed by every patient
// with a stage holding "CDS" and by every simulation that runs.
struct TPatientReferences {
  IXMLVariableDefsSet VariableDefinitions;
  IXMLSimulationConstants SimulationConstants;
  IXMLPredefinedStructures PredefinedStructures;
  const TPointSequenceSource* Regimens = nullptr;  // null keeps the photo landmarks' order
};

// The patient document of FileName, upgraded (FixFileBugs; the simulations it asks to recompute
// are recomputed by UpdateSimulation once the upgrade is through, when their frames have the
// current names) and recomputed (UpdateAll). Raises EFileError when the file cannot be read, EXMLParseError when
// it is not well-formed, EXMLError when its root is not "Patient" or it lacks "MainData", "Stages"
// or "Simulations" or its stages or simulations do not fit (DataSetNumbersFault), and the error of the upgrade or recomputation (a conversion error as
// EConvertError) with the file named in front of the message.
std::unique_ptr<TXMLDocument> LoadPatientFile(const std::filesystem::path& FileName,
                                              const TPatientReferences& References);
// The same for text already read; SourceName stands for the file in the messages.
std::unique_ptr<TXMLDocument> LoadPatientText(std::string_view Xml, const std::string& SourceName,
                                              const TPatientReferences& References);
