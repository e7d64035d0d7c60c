#pragma once
// The reference documents the program ships (resources/System/Quarn), read once per test
// program, and the shipped sample patient's path.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "model/PatientFile.h"
#include "model/PredefinedStructures.h"
#include "model/SimulationConstants.h"
#include "model/VariableDefinition.h"
#include "model/XMLNode.h"

inline const std::filesystem::path kResources = QUARN_RESOURCE_DIR;
inline const std::filesystem::path kSample = kResources / "examples" / "SP-0001.q4xd";
inline const std::filesystem::path kQuarnFolder = kResources / "System" / "Quarn";

inline std::string FileBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct ShippedReferences {
  TXMLDocument ConstantsDoc, StructuresDoc;
  TXMLVariableDefsSets Sets{kQuarnFolder};
  TPatientReferences Refs;
  ShippedReferences() {
    ConstantsDoc.LoadFromFile(kQuarnFolder / "SimulationConstants.xml");
    StructuresDoc.LoadFromFile(kQuarnFolder / "PredefinedStructures.xml");
    Refs.VariableDefinitions = Sets.GetVariableDefsSet("Scandinavian");
    Refs.SimulationConstants =
        ConstantsDoc.GetDocBinding<TXMLSimulationConstants>("SimulationConstants");
    Refs.PredefinedStructures = GetPredefinedStructures(StructuresDoc);
  }
};

inline const ShippedReferences& Shipped() {
  static const ShippedReferences shipped;
  return shipped;
}
