#include "exchange/PatientImport.h"

#include "exchange/QuarnImporter.h"
#include "model/CDS.h"
#include "model/Collections.h"
#include "model/Date.h"
#include "model/Patient.h"
#include "model/Stage.h"
#include "model/XMLNode.h"
#include "model/XMLWriter.h"

TQuarn2000Import ImportQuarn2000Patient(const std::filesystem::path& File, const TXMLTSchemaDoc& PatientSchema,
                                        const IXMLSimulationConstants& SimulationConstants) {
  TQuarn2000Import result;
  result.Document = NewImportPatientDocument(PatientSchema);
  IXMLPatient patient = GetPatient(*result.Document);
  TQuarnImporter importer;
  importer.ImportQuarn2000(File, patient, nullptr, PatientSchema);
  result.Messages = importer.Messages();
  IXMLMaindata main = patient->Maindata();
  const std::string sex = main->SexNode() ? main->SexNode()->Text() : std::string();
  const std::string ethnic = main->EthnicGroupNode() ? main->EthnicGroupNode()->Text() : std::string();
  // A personal number's birth date leaves its own short-date settings behind; the process keeps its own.
  const TShortDateSettings saved = ShortDateSettings();
  try {
    for (IXMLStage stage = patient->Stages()->GetFirst(); stage; stage = patient->Stages()->GetNext(stage))
      if (IXMLCDS cds = stage->CDS()) cds->Update(main->BirthDateNode(), sex, ethnic, SimulationConstants);
  } catch (...) {
    ShortDateSettings() = saved;
    throw;
  }
  ShortDateSettings() = saved;
  return result;
}

TArchiveImport ImportPatientArchive(const std::filesystem::path& Archive, const IXMLEnvironment& Environment,
                                    IReplacePrompt* Prompt, const TPatientReferences& References) {
  TQuarnArchive archive(Archive);
  archive.Environment = Environment;
  archive.Prompt = Prompt;
  const TArchiveExtraction extraction = archive.ExtractArchive();
  TArchiveImport result;
  result.PatientFile = extraction.PatientFile;
  if (extraction.PatientFile.empty()) return result;
  if (!extraction.PatientExtracted) {
    result.Result = EArchiveImport::PatientNotExtracted;
    return result;
  }
  result.Document = LoadPatientFile(extraction.PatientFile, References);
  IXMLPatient patient = GetPatient(*result.Document);
  archive.UpdatePictureFileNames(patient);
  WriteXmlFile(extraction.PatientFile, patient);
  result.Result = EArchiveImport::Loaded;
  return result;
}
