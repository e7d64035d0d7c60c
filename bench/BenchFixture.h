#pragma once
// The patients the benchmarks work on: the sample as shipped and the sample grown to nine stages
// and nine simulations, with the reference documents the program opens them with.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "model/Collections.h"
#include "model/Patient.h"
#include "model/PatientFile.h"
#include "model/PredefinedStructures.h"
#include "model/SimulationConstants.h"
#include "model/Stage.h"
#include "model/VariableDefinition.h"
#include "model/XMLNode.h"
#include "model/XMLWriter.h"
#include "simulation/Simulation.h"

namespace bench {

inline const std::filesystem::path kResources = QUARN_RESOURCE_DIR;
inline const std::filesystem::path kSample = kResources / "examples" / "SP-0001.q4xd";
inline const std::filesystem::path kQuarnFolder = kResources / "System" / "Quarn";

struct References {
  TXMLDocument ConstantsDoc, StructuresDoc;
  TXMLVariableDefsSets Sets{kQuarnFolder};
  TPatientReferences Refs;
  References() {
    ConstantsDoc.LoadFromFile(kQuarnFolder / "SimulationConstants.xml");
    StructuresDoc.LoadFromFile(kQuarnFolder / "PredefinedStructures.xml");
    Refs.VariableDefinitions = Sets.GetVariableDefsSet("Scandinavian");
    Refs.SimulationConstants = ConstantsDoc.GetDocBinding<TXMLSimulationConstants>("SimulationConstants");
    Refs.PredefinedStructures = GetPredefinedStructures(StructuresDoc);
  }
};

inline const TPatientReferences& Refs() {
  static const References refs;
  return refs.Refs;
}

// Grown 0: the sample as shipped; 1: with copies of its last stage and simulation numbered on to
// nine of each, the copied simulations starting from the copied stages.
inline const std::string& PatientText(int grown) {
  static const std::string texts[2] = {
      [] {
        std::ifstream in(kSample, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      }(),
      [] {
        TXMLDocument doc;
        doc.LoadFromFile(kSample);
        IXMLPatient patient = GetPatient(doc);
        IXMLStages stages = patient->Stages();
        IXMLSimulations simulations = patient->Simulations();
        for (int no = stages->Count() + 1; no <= 9; ++no)
          stages->AppendCopy(stages->GetLast())->SetChildText("No", std::to_string(no));
        for (int no = simulations->Count() + 1; no <= 9; ++no) {
          IXMLNode copy = simulations->AppendCopy(simulations->GetLast());
          copy->SetChildText("No", std::to_string(no));
          copy->SetChildText("Reference1", std::to_string(no));
        }
        return XmlNodeToString(doc.DocumentElement());
      }(),
  };
  return texts[grown];
}

// The text as the program leaves it after an opening, with every derived element filled in.
inline const std::string& RecomputedText(int grown) {
  static std::string texts[2];
  if (texts[grown].empty())
    texts[grown] = XmlNodeToString(LoadPatientText(PatientText(grown), "bench", Refs())->DocumentElement());
  return texts[grown];
}

}  // namespace bench
