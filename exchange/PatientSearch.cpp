#include "exchange/PatientSearch.h"

#include <charconv>
#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>

#include "model/AtomicFile.h"
#include "model/CDS.h"
#include "model/Collections.h"
#include "model/Errors.h"
#include "model/Patient.h"
#include "model/PointData.h"
#include "model/Stage.h"
#include "model/Variable.h"
#include "model/XMLNode.h"

namespace fs = std::filesystem;

namespace {

constexpr double kDaysPerYear = 365.25;

// The age test of a first stage; Days receives the age when it passes.
bool AgeInRange(const IXMLAge& age, double from, double to, double& days) {
  if (!age || !age->Valid() || age->Adult()) return false;
  days = age->Age();
  return days >= from * kDaysPerYear && days < to * kDaysPerYear;
}

}  // namespace

std::string DumpNumber(double Value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, Value, std::chars_format::general, 15);
  return std::string(buffer, result.ptr);
}

TSearchOutcome MatchPatient(const IXMLPatient& Patient, const TSearchCriteria& Criteria) {
  TSearchOutcome out;
  IXMLMaindata main = Patient->Maindata();
  IXMLNode sex = main ? main->SexNode() : IXMLNode();
  if ((sex ? sex->Text() : std::string()) != Criteria.Sex) out.Match = false;
  IXMLStages stages = Patient->Stages();
  IXMLStage first = stages ? stages->GetFirst() : IXMLStage();
  IXMLCDS cds = first ? first->CDS() : IXMLCDS();
  auto dump = [&](double value) {
    if (Criteria.UseVariableDump && out.Match) out.Dump.push_back(DumpNumber(value));
  };
  if (Criteria.UseSkeletalAge) {
    IXMLAge age = cds ? cds->SkeletalAge() : IXMLAge();
    if (Criteria.SkeletalAgeAdult) {
      if (!age || !age->Valid() || !age->Adult()) out.Match = false;
      // An adult has no age in days to dump.
    } else {
      double days = -1;
      if (!AgeInRange(age, Criteria.SkeletalAgeFrom, Criteria.SkeletalAgeTo, days)) out.Match = false;
      dump(days / kDaysPerYear);
    }
  }
  if (Criteria.UseChronologicalAge) {
    double days = -1;
    if (!AgeInRange(cds ? cds->ChronologicalAge() : IXMLAge(), Criteria.ChronologicalAgeFrom,
                    Criteria.ChronologicalAgeTo, days))
      out.Match = false;
    dump(days / kDaysPerYear);
  }
  if (Criteria.UseOverjet) {
    IXMLPointData lateral = first ? first->Lateral() : IXMLPointData();
    IXMLVariables variables = lateral ? lateral->GetVariables() : IXMLVariables();
    IXMLVariable overjet = variables ? variables->GetVariable("Overjet") : IXMLVariable();
    double value = 0;
    if (!overjet || overjet->VarValue().empty()) {
      // A measurement that could not be computed has no value to compare.
      out.Match = false;
    } else {
      value = overjet->RealValue();
      if (!(value >= Criteria.OverjetFrom && value < Criteria.OverjetTo)) out.Match = false;
    }
    dump(value);
  }
  return out;
}

std::vector<std::string> CollectPatientFiles(const fs::path& Folder, const fs::path& Destination) {
  std::vector<std::string> files;
  for (const fs::path& file : ListFolderTree(Folder, Destination))
    if (file.extension().string() == ".q4xd") files.push_back(file.string());
  return files;
}

TPatientSearch::TPatientSearch(std::vector<std::string> Files, TSearchCriteria Criteria, fs::path Destination,
                               const TPatientReferences& References)
    : FFiles(std::move(Files)), FCriteria(std::move(Criteria)), FDestination(std::move(Destination)),
      FReferences(References) {}

TPatientSearch::TStep TPatientSearch::Step() {
  TStep step;
  if (Finished()) return step;
  step.File = FFiles[FDone++];
  TSearchOutcome outcome;
  try {
    std::unique_ptr<TXMLDocument> doc = LoadPatientText(ReadOldPatientText(step.File), step.File, FReferences);
    outcome = MatchPatient(GetPatient(*doc), FCriteria);
  } catch (const std::exception& e) {
    step.Outcome = EOutcome::Unreadable;
    step.Error = e.what();
    FFindLines.push_back(step.File + " (read error: " + step.Error + ")");
    return step;
  }
  FVariables.insert(FVariables.end(), outcome.Dump.begin(), outcome.Dump.end());
  if (!outcome.Match) return step;
  FFound.push_back(step.File);
  const fs::path target = FDestination / fs::path(step.File).filename();
  std::error_code error;
  try {
    if (fs::exists(target, error) || error)
      throw EFileError("\"" + target.string() + "\" exists already");
    std::ifstream in(step.File, std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!in.good() && !in.eof()) throw EFileError("Cannot read file \"" + step.File + "\"");
    if (!fs::is_directory(FDestination, error))
      throw EFileError("the folder \"" + FDestination.string() + "\" does not exist");
    WriteFileAtomically(target, bytes);
    step.Outcome = EOutcome::Copied;
    FFindLines.push_back(step.File);
  } catch (const std::exception& e) {
    step.Outcome = EOutcome::NotCopied;
    step.Error = e.what();
    FFindLines.push_back(step.File + " (not copied: " + step.Error + ")");
  }
  return step;
}

void TPatientSearch::WriteLogs(const fs::path& Folder, const TLogClock& Clock) const {
  const std::string stamp = Clock();
  std::string failure;
  try {
    WriteBatchLog(Folder / FindLogName, "Quarn4Find", stamp, FFindLines);
  } catch (const std::exception& e) {
    failure = e.what();
  }
  try {
    WriteBatchLog(Folder / VariableLogName, "Quarn4Find", stamp, FVariables);
  } catch (const std::exception& e) {
    if (failure.empty()) failure = e.what();
  }
  if (!failure.empty()) throw EFileError(failure);
}
