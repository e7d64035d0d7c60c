#pragma once
// A statistics group: a list of patient files (its members), each loaded into a document of its
// own, and the mean patient computed from them. While the main window is in statistics mode the
// patient selector holds the group and the main view draws the visible members beside the mean.
//
// The group is stored in a statistics file, a comma-separated text file: a "sep=," line, the
// member list ("Patients,Filename", one "index,path" line a member, an empty line), then a table
// of the group's sex, stage ages, landmarks and variables with a "Mean" column and one column per
// member. Only the member list is read back; everything else is recomputed from the members.
// Fields holding the separator, a double quote or a line break are quoted (RFC 4180).
//
// A slot is a stage or simulation number 1 to 9; stages (simulations) of the mean and of the
// members are paired by slot.

#include <array>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "display/drawing/StatisticsGroup.h"
#include "display/drawing/TracingGeometry.h"
#include "model/PatientFile.h"
#include "model/XMLForward.h"

class TPointSequenceSource;
class TXMLTSchemaDoc;

// The landmark (or variable) Ids a group's members have, each given an index once: a member keeps
// its landmarks and variables by index, not a text each. Indexes are added while LoadPatients
// runs, on its threads; read while nothing is loaded.
class TMemberIds {
public:
  TMemberIds() = default;
  TMemberIds(const TMemberIds&) = delete;
  TMemberIds& operator=(const TMemberIds&) = delete;
  // The indexes of the Ids, each added when new.
  std::vector<std::uint32_t> Add(const std::vector<std::string>& Ids);
  // The list of indexes as kept: one for all the analyses whose landmarks (variables) have the
  // same Ids, as the members' analyses of one kind mostly have.
  std::shared_ptr<const std::vector<std::uint32_t>> Shared(std::vector<std::uint32_t> Indexes);
  // False when no member has the Id.
  bool Find(std::string_view Id, std::uint32_t& Index) const;
  const std::string& Id(std::uint32_t Index) const { return FIds[Index]; }

private:
  struct THash {
    using is_transparent = void;
    std::size_t operator()(std::string_view Id) const { return std::hash<std::string_view>{}(Id); }
  };
  struct TListHash {
    std::size_t operator()(const std::shared_ptr<const std::vector<std::uint32_t>>& List) const;
  };
  struct TListEqual {
    bool operator()(const std::shared_ptr<const std::vector<std::uint32_t>>& A,
                    const std::shared_ptr<const std::vector<std::uint32_t>>& B) const {
      return *A == *B;
    }
  };
  std::unordered_map<std::string, std::uint32_t, THash, std::equal_to<>> FIndexes;
  std::deque<std::string> FIds;
  std::unordered_set<std::shared_ptr<const std::vector<std::uint32_t>>, TListHash, TListEqual> FLists;
  std::mutex FMutex;
};

// What the mean, the table and the drawing read of one analysis of a member: the landmarks valid
// in two dimensions as the recomputed analysis answers them (digitised, else constructed, else on
// the photo, unrounded: the table writes them to 15 digits) and the texts of its variables.
struct TMemberAnalysis final : TLandmarkSource {
  struct TLandmark {
    double X, Y;
  };
  struct TVariableTexts {
    std::string Value, Deviation;
  };
  const TMemberIds* Ids = nullptr;
  // The indexes of the landmarks' Ids in Ids, ascending, and the landmarks in that order.
  std::shared_ptr<const std::vector<std::uint32_t>> Indexes;
  std::vector<TLandmark> Landmarks;
  // The same of the variables, by VariableIds.
  const TMemberIds* VariableIds = nullptr;
  std::shared_ptr<const std::vector<std::uint32_t>> VariableIndexes;
  std::vector<TVariableTexts> Variables;
  // Null when the analysis has no valid landmark (no variable) of that Id.
  const TLandmark* ValidPoint(std::string_view Id) const;
  const TVariableTexts* Variable(std::string_view Id) const;
  bool ValidPoint(std::string_view Id, TPoint2& P) const override;
};

class TStatisticsPatient {
public:
  explicit TStatisticsPatient(std::string SFilename) : Filename(std::move(SFilename)) {}

  // The member's recomputed document without the landmark sets and variables of its analyses,
  // which Analyses holds instead: a whole recomputed document is some megabytes, and a group
  // holds hundreds. None until LoadPatients loads the file.
  std::unique_ptr<TXMLDocument> XMLPatientDoc;
  IXMLPatient Patient;                          // null until loaded; stays null for a missing file
  std::string Filename;                         // full path of the member's patient file, as listed
  bool Visible = false;                         // the main view draws this member
  // By analysis element of XMLPatientDoc.
  std::unordered_map<const TXMLNode*, TMemberAnalysis> Analyses;
  // The data sets the main view draws of the member, their analyses' landmarks in Analyses, or,
  // where the drawing builds the constructed points for another type than the loading did (a
  // simulation's are built for its reference stage's), in DrawnAnalyses.
  std::vector<TMemberDataSet> DataSets;
  std::vector<std::unique_ptr<TMemberAnalysis>> DrawnAnalyses;
};

class TStatistics : public IStatisticsGroup {
public:
  explicit TStatistics(std::string AFilename);
  ~TStatistics();
  TStatistics(const TStatistics&) = delete;
  TStatistics& operator=(const TStatistics&) = delete;

  char CommaSeparator = ',';
  // The members in list order: the order of the file's member list and of the table's columns.
  // The group owns the members' documents and the mean document: they go with the group.
  std::vector<std::unique_ptr<TStatisticsPatient>> Patients;
  std::string Filename;  // the statistics file; empty for a new group
  std::string MeanPatientFilename;
  std::unique_ptr<TXMLDocument> XMLMeanPatientDoc;
  IXMLPatient MeanPatient;
  // The reference documents given to the last CalculateMean; the table writer takes its point
  // sequences from StoredRegimens. Not owned.
  const TXMLTSchemaDoc* StoredPatientSchema = nullptr;
  const TPointSequenceSource* StoredRegimens = nullptr;
  IXMLPredefinedStructures StoredPredefinedStructures;
  // Messages of the last mean computation, one a line, each opened by its level: "Error: " (the
  // group or a member is wrong), "Warning: " (a mean of fewer members than the group), "Note: "
  // (a member without optional data: RUS stages, teeth, height and what is computed from them).
  std::vector<std::string> Errors;
  bool Updating = false;            // set while CalculateMean runs
  bool Modified = false;            // changes not yet in the file; cleared by ReadFile, WriteFile
  bool MeanVisible = true;          // the main view draws the mean patient's own tracings
  bool StageMerge = false;          // "Merge Mean Stages"
  bool StageOneOnly = false;        // "Stage One Only"
  bool ShortDataSet = false;        // "Short Data Set": no landmark rows and no ".dev" rows

  // What the selector's users outside this layer read of the group.
  const std::string& GroupFilename() const override { return Filename; }
  bool GroupModified() const override { return Modified; }
  bool MeanTracingsVisible() const override { return MeanVisible; }
  const std::vector<TMemberDataSet>* MemberDataSets(std::size_t Member) const override;
  std::vector<std::size_t> VisibleMembers() const override;
  std::uint64_t MembersGeneration() const override { return FGeneration; }

  // True when the group already lists the file: the whole names are compared, after dropping
  // "." parts and doubled separators, never a part of one name against the other.
  bool IsListed(const std::string& AFilename) const;
  // Appends one member; nothing is loaded. Null, changing nothing, for a file already listed.
  TStatisticsPatient* AddPatient(const std::string& AFilename);
  // Appends each file not yet listed, in order, and answers those left out as already listed
  // (also a name repeated within Filenames). Marks the group modified when any was appended.
  std::vector<std::string> AddPatients(const std::vector<std::string>& Filenames);
  // Drops the members from list index Count on (those of an Add Patients that failed).
  void RemovePatientsFrom(std::size_t Count);

  // Appends the members a statistics file lists (AddPatient; files already listed are skipped)
  // and clears Modified. The member list ends at its empty line, or at the first line that is not
  // an index and a file name (the table header of a file whose empty line is missing). Reads the
  // quoted form and the older unquoted one, whose file name is the rest of the line. The file is
  // read as UTF-8 when all of it is (or it has a byte-order mark), else as Windows-1252. Raises EFileError when the file cannot be read.
  void ReadFile(const std::filesystem::path& AFilename);
  // Writes the statistics file (UTF-8, CR LF line ends) atomically and clears Modified. Raises
  // EFileError, leaving an old file untouched, when it cannot be written. The table rows come
  // from the mean patient and the pairing of the last CalculateMean; without a mean only the
  // member list and the table header are written.
  void WriteFile(const std::filesystem::path& AFilename);
  // The whole statistics file as WriteFile writes it.
  std::string FileText() const;

  // Loads, upgrades (without regimens) and recomputes every member that has no document yet, on
  // a thread a core the process may use, each thread with copies of the references of its own.
  // A listed file that does not exist is left without a document; of the files that cannot be
  // read or recomputed the first in list order raises the loader's error naming it, and the
  // members loaded before it keep theirs. Progress, when set, is called on the calling thread
  // with the number of files loaded of those to load, each time it grows.
  using TLoadProgress = std::function<void(std::size_t Done, std::size_t Total)>;
  void LoadPatients(const TPatientReferences& References, const TLoadProgress& Progress = {});

  // Releases the previous mean document and makes a new, empty mean patient: the schema's
  // mandatory children and a "BirthDate" in its main data.
  void CreateMean(const TXMLTSchemaDoc& PatientSchema);
  // Fills the mean patient made by CreateMean (once per CreateMean) from the loaded members
  // (members without a document are left out and named in Errors) and rebuilds Errors. The
  // mean's variables are measured when it is prepared like an opened patient (UpdateAll, which
  // keeps its ages and simulations for the keywords "Statistics Mean"). Regimens give the landmark
  // Ids (null: only "re1", "re2", "re3"). The members' documents are never changed. A stage or
  // simulation number, NoOfTeeth, Height or simulation parameter that cannot be read raises
  // EConvertError naming the member; the mean keeps what was built so far.
  void CalculateMean(const TXMLTSchemaDoc& PatientSchema, const TPointSequenceSource* Regimens,
                     const IXMLPredefinedStructures& PredefinedStructures);

  // The visibility chosen in the group tree: the mean when ShowMean, and the members at the
  // given indexes (out-of-range ones ignored); every other member is hidden.
  void SetVisibility(bool ShowMean, const std::vector<std::size_t>& VisibleMembers);

private:
  using TStageSlots = std::array<IXMLStage, 9>;
  using TSimulationSlots = std::array<IXMLSimulation, 9>;

  // Main data, pairing, stages, simulations, landmarks, constructed points (MeanPatient.cpp).
  void CalculateMeanMaindata(const std::vector<std::size_t>& Members);
  void PairDataSets(const std::vector<std::size_t>& Members);
  void CalculateMeanStages(const std::vector<std::size_t>& Members);
  void CalculateMeanStageAnalyses(const std::vector<std::size_t>& Members);
  void CalculateMeanSimulations(const std::vector<std::size_t>& Members);
  void CalculateMeanPoints(bool Simulations, const std::vector<std::size_t>& Members);
  void RebuildMeanConstructions();

  // The table of the statistics file.
  struct TBlock;
  struct TTable;
  using TDataSetSlots = std::vector<std::array<IXMLDataSet, 9>>;
  void WriteData(std::string& Out) const;
  void WriteMaindataRow(std::string& Out) const;
  TDataSetSlots TableSlots(bool Simulations) const;
  std::vector<TBlock> TableBlocks(const TDataSetSlots& Slots) const;
  std::size_t BlockRowsPerId(const TBlock& Block) const;
  void WriteStageTable(std::string& Out, TTable& Table, const TDataSetSlots& Slots,
                       const std::vector<TBlock>& Blocks) const;
  void WriteSimulationTable(std::string& Out, TTable& Table, const TDataSetSlots& Slots,
                            const std::vector<TBlock>& Blocks) const;
  void WriteBlock(std::string& Out, TTable& Table, const std::string& Data, const TDataSetSlots& Slots,
                  const TBlock& Block) const;
  // One row: its five leading fields, then one value a patient (the mean first).
  void WriteRow(std::string& Out, const std::string& Data, const std::string& Number,
                const std::string& Analysis, const std::string& Variable,
                const std::vector<std::string>& Values) const;
  void AppendRowStart(std::string& Out, const std::string& Data, const std::string& Number,
                      const std::string& Analysis, const std::string& Variable) const;
  static std::string RowKey(const std::string& Data, const std::string& Number,
                            const std::string& Analysis, const std::string& Variable);
  static std::string AgeText(const IXMLAge& Age);
  // Appends the text as one field, quoted when it holds the separator, a quote or a line break.
  void AppendField(std::string& Out, std::string_view Text) const;

  // The data sets of the last CalculateMean, per member (list index) and slot; the stages are
  // copies, in FMergedStages, under StageMerge.
  std::vector<TStageSlots> FStageSlots;
  std::vector<TSimulationSlots> FSimulationSlots;
  std::unique_ptr<TXMLDocument> FMergedStages;
  // The analyses of FMergedStages' copies, by element, answered as the member's they came from.
  std::unordered_map<const TXMLNode*, const TMemberAnalysis*> FMergedAnalyses;
  // What a member's analysis holds for the mean and the table; null for the mean's own.
  const TMemberAnalysis* MemberAnalysis(std::size_t Member, const IXMLPointData& Analysis) const;
  // The landmark and variable Ids of the members' kept analyses, which point to them.
  std::unique_ptr<TMemberIds> FLandmarkIds = std::make_unique<TMemberIds>();
  std::unique_ptr<TMemberIds> FVariableIds = std::make_unique<TMemberIds>();
  std::uint64_t FGeneration;
};
