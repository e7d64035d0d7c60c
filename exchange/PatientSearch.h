#pragma once
// The patient search: every current patient file below a source folder loaded and recomputed,
// its first stage tested against the criteria (sex, skeletal age, chronological age, overjet),
// each match copied into a destination folder, and two logs: the matches and the tested values.
// Patient files are only read; the search works on documents of its own.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/BatchImport.h"
#include "model/PatientFile.h"
#include "model/XMLForward.h"

// Ages in years, the overjet in the unit of the "Overjet" measurement; every range includes
// From and excludes To.
struct TSearchCriteria {
  std::string Sex = "Female";
  bool UseSkeletalAge = true;
  bool SkeletalAgeAdult = false;
  double SkeletalAgeFrom = 7.5;
  double SkeletalAgeTo = 8.5;
  bool UseChronologicalAge = false;
  double ChronologicalAgeFrom = 7.5;
  double ChronologicalAgeTo = 8.5;
  bool UseOverjet = false;
  double OverjetFrom = 1;
  double OverjetTo = 5;
  bool UseVariableDump = false;
};

struct TSearchOutcome {
  bool Match = true;
  // With the variable dump: the value of each test that passed while all earlier ones passed.
  std::vector<std::string> Dump;
};

// The tests in order (sex always, exactly; then each test that is on), all on the first stage.
// Raises EConvertError when an age text is not an age.
TSearchOutcome MatchPatient(const IXMLPatient& Patient, const TSearchCriteria& Criteria);

// A dump value: "." as the separator, up to 15 significant digits.
std::string DumpNumber(double Value);

// Every ".q4xd" file (extension compared exactly) below Folder, but for those below Destination
// when it lies inside Folder: there are the copies of earlier searches, not more patients.
std::vector<std::string> CollectPatientFiles(const std::filesystem::path& Folder,
                                             const std::filesystem::path& Destination = {});

class TPatientSearch {
public:
  TPatientSearch(std::vector<std::string> Files, TSearchCriteria Criteria, std::filesystem::path Destination,
                 const TPatientReferences& References);

  enum class EOutcome { NoMatch, Copied, NotCopied, Unreadable };
  struct TStep {
    EOutcome Outcome = EOutcome::NoMatch;
    std::string File;
    std::string Error;  // why a match was not copied, or why the file could not be checked
  };

  std::size_t Count() const { return FFiles.size(); }
  std::size_t Done() const { return FDone; }
  bool Finished() const { return FDone >= FFiles.size(); }
  // Checks the next file. A file that cannot be loaded or tested is logged and the search goes
  // on; a match is copied under its bare name unless a file of that name is in the destination.
  TStep Step();

  // The matches, copied or not, in the order found.
  const std::vector<std::string>& FoundFilenames() const { return FFound; }
  const std::vector<std::string>& FoundVariables() const { return FVariables; }
  // The lines of "Quarn4Find.log": each match (with " (not copied: " + reason + ")" when its copy
  // was not made), and each file that could not be checked + " (read error: " + reason + ")".
  const std::vector<std::string>& FindLogLines() const { return FFindLines; }

  // "Quarn4Find.log" and "Quarn4Var.log" in Folder, both headed "Quarn4Find (" + stamp + ")".
  // Both are attempted; raises EFileError after the second when either could not be written.
  void WriteLogs(const std::filesystem::path& Folder, const TLogClock& Clock = LogTimeStamp) const;

private:
  std::vector<std::string> FFiles;
  TSearchCriteria FCriteria;
  std::filesystem::path FDestination;
  TPatientReferences FReferences;
  std::size_t FDone = 0;
  std::vector<std::string> FFound;
  std::vector<std::string> FVariables;
  std::vector<std::string> FFindLines;
};

inline constexpr std::string_view FindLogName = "Quarn4Find.log";
inline constexpr std::string_view VariableLogName = "Quarn4Var.log";
