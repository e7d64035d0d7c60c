#include "exchange/Statistics.h"

#include <system_error>

#include "model/Patient.h"
#include "model/XMLNode.h"

TStatisticsPatient& TStatistics::AddPatient(const std::string& AFilename) {
  Patients.push_back(std::make_unique<TStatisticsPatient>(AFilename));
  return *Patients.back();
}

void TStatistics::LoadPatients(const TPatientReferences& References) {
  for (const auto& member : Patients) {
    if (member->XMLPatientDoc) continue;
    std::error_code error;
    if (!std::filesystem::is_regular_file(member->Filename, error)) continue;
    std::unique_ptr<TXMLDocument> doc = LoadPatientFile(member->Filename, References);
    member->Patient = GetPatient(*doc);
    member->XMLPatientDoc = std::move(doc);
  }
}
