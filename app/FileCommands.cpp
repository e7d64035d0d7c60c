#include "app/FileCommands.h"

#include <string>
#include <vector>

#include "model/Collections.h"
#include "model/Patient.h"
#include "model/XMLNode.h"
#include "model/XMLTSchema.h"
#include "model/XMLWriter.h"

namespace {
// The unfilled personal-number mask: eight blanks, "-", four blanks.
constexpr std::string_view BlankCPR = "        -    ";
}  // namespace

std::vector<std::string_view> NewPatientMainDataElements(std::string_view IdSettings) {
  if (IdSettings == "ID+Date") return {"Identifier", "BirthDate"};
  if (IdSettings == "ID+CPR") return {"Identifier", "CPR"};
  if (IdSettings == "CPR") return {"CPR"};
  return {"Identifier", "BirthDate", "CPR"};
}

std::unique_ptr<TXMLDocument> NewPatientDocument(const TXMLTSchemaDoc& PatientSchema, std::string_view IdSettings) {
  auto document = std::make_unique<TXMLDocument>();
  IXMLPatient patient = GetPatient(*document);
  PatientSchema.CreateChildTree(patient);
  if (IXMLMaindata maindata = patient->Maindata()) {
    for (std::string_view name : NewPatientMainDataElements(IdSettings)) {
      if (maindata->HasChild(name)) continue;
      IXMLNode node = PatientSchema.InsertNode(maindata, name);
      if (name == "CPR") node->SetText(BlankCPR);
    }
  }
  StampDocumentVersion(patient);
  return document;
}

void StampDocumentVersion(const IXMLPatient& Patient) {
  if (!Patient) return;
  Patient->EnsureChild("Properties")->SetChildText("Version", "3.6");
}

std::string DefaultPatientFileName(const IXMLPatient& Patient) {
  IXMLMaindata maindata = Patient ? Patient->Maindata() : nullptr;
  if (!maindata) return {};
  if (maindata->HasChild("Identifier")) return maindata->ChildText("Identifier");
  if (!maindata->HasChild("CPR")) return {};
  if (maindata->ChildText("Keywords") == "Statistics Mean") return {};
  const std::string cpr = maindata->ChildText("CPR");
  return cpr == BlankCPR ? std::string() : cpr;
}

std::string SaveChangesQuestion(const std::string& FileName) {
  return FileName.empty() ? std::string("Save changes to patient?") : "Save changes to " + FileName + "?";
}

void WritePatientFile(const std::filesystem::path& FileName, const IXMLPatient& Patient) {
  WriteXmlFile(FileName, Patient);
}
