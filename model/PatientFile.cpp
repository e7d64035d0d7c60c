#include "model/PatientFile.h"

#include <vector>

#include "model/Errors.h"
#include "model/FileBugs.h"
#include "model/Patient.h"
#include "model/XMLNode.h"

namespace {

// Named like the document layer's own errors: the source first.
template <class E>
[[noreturn]] void Rethrow(const std::string& source, const E& e) {
  throw E(source + ": " + e.what());
}

void Prepare(TXMLDocument& doc, const std::string& source, const TPatientReferences& refs) {
  try {
    IXMLPatient patient = GetPatient(doc);
    for (const char* name : {"MainData", "Stages", "Simulations"})
      if (!patient->FindChild(name))
        throw EXMLError("not a patient file, \"Patient\" has no \"" + std::string(name) + "\"");
    // The window holds at most nine stages and nine simulations, each under one of the numbers 1
    // to 9: a file beyond that is refused whole, before anything is recomputed, rather than
    // opened in a wrong order with data sets no command reaches.
    if (const std::string fault = DataSetNumbersFault(patient); !fault.empty()) throw EXMLError("the file " + fault);
    // The upgrade asks for the simulations of the oldest files to be recomputed before its later
    // steps give their frames the current names, which the engine reads; so they are recomputed
    // once the whole upgrade is done.
    std::vector<IXMLSimulation> asked;
    FixFileBugs(patient, refs.SimulationConstants, refs.PredefinedStructures, refs.Regimens,
                [&asked](const IXMLSimulation& simulation, const IXMLSimulationConstants&,
                         const IXMLPredefinedStructures&) { asked.push_back(simulation); });
    for (const IXMLSimulation& simulation : asked)
      patient->UpdateSimulation(simulation, refs.SimulationConstants, refs.PredefinedStructures);
    patient->UpdateAll(refs.VariableDefinitions, refs.SimulationConstants, refs.PredefinedStructures);
  } catch (const EConvertError& e) {
    Rethrow(source, e);
  } catch (const EIntfCastError& e) {
    Rethrow(source, e);
  } catch (const EXMLError& e) {
    Rethrow(source, e);
  }
}

}  // namespace

std::unique_ptr<TXMLDocument> LoadPatientFile(const std::filesystem::path& FileName,
                                              const TPatientReferences& References) {
  auto doc = std::make_unique<TXMLDocument>();
  doc->LoadFromFile(FileName);
  Prepare(*doc, FileName.string(), References);
  return doc;
}

std::unique_ptr<TXMLDocument> LoadPatientText(std::string_view Xml, const std::string& SourceName,
                                              const TPatientReferences& References) {
  auto doc = std::make_unique<TXMLDocument>();
  doc->LoadFromString(Xml, SourceName);
  Prepare(*doc, SourceName, References);
  return doc;
}
