#pragma once
// A statistics group: a list of patient files (its members), each loaded, recomputed and kept as
// what the mean, the table and the drawing read of it, and the mean patient computed from them. While the main window is in statistics mode the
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
#include <exception>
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
  // The landmarks' slots are their positions in Landmarks, the same for every analysis of Indexes.
  std::shared_ptr<const void> SlotTable() const override { return Indexes; }
  std::size_t Slot(std::string_view Id) const override;
  TPoint2 SlotPoint(std::size_t Slot) const override { return {Landmarks[Slot].X, Landmarks[Slot].Y}; }
};

// Where the members' analyses keep the items of one list of Ids: each Id is looked up in the
// group's index once, and its position found once for each list of indexes the analyses share.
class TMemberLookup {
public:
  static constexpr std::size_t kNone = std::size_t(-1);
  explicit TMemberLookup(const std::vector<std::string>& Ids) : FIds(Ids), FNone(Ids.size(), kNone) {}
  // The position of each Id among the items kept by Indexes of Ids (as TMemberAnalysis keeps
  // them); kNone where there is none.
  const std::vector<std::size_t>& Positions(const TMemberIds* Ids,
                                            const std::shared_ptr<const std::vector<std::uint32_t>>& Indexes);

private:
  const std::vector<std::string>& FIds;
  const TMemberIds* FFor = nullptr;
  std::vector<std::optional<std::uint32_t>> FIndexes;
  std::unordered_map<const std::vector<std::uint32_t>*, std::vector<std::size_t>> FPositions;
  const std::vector<std::size_t> FNone;
};

// A value read of a member's document when it is loaded, for the mean or the table: what reading
// it raised, if anything, is raised again where it is used, as reading it there would.
template <class T>
struct TMemberReading {
  T Value{};
  std::exception_ptr Error;
  const T& Get() const {
    if (Error) std::rethrow_exception(Error);
    return Value;
  }
};

// What the mean and the table read of one stage or simulation of a member.
struct TMemberSet {
  bool Simulation = false;
  std::string No;  // the text of "No"; "0" without one
  // A stage's type and regimen, the quantities the mean averages (in its order) and the texts
  // of the table's ages and height.
  TMemberReading<std::string> Type, Regimen;
  std::vector<TMemberReading<std::optional<double>>> Quantities;
  TMemberReading<std::string> ChronologicalAge, SkeletalAge, DentalAge, Height;
  // A simulation's parameter texts, in the order the mean averages them.
  std::vector<std::string> Parameters;
  struct TAnalysis {
    std::string Name;
    TMemberReading<std::optional<double>> Date;
    std::string Enlargement;  // the text of its picture's "Enlargement"
    std::shared_ptr<const TMemberAnalysis> Kept;
  };
  // The analyses the data set's GetAnalysis finds, by name.
  std::vector<TAnalysis> Analyses;
  const TAnalysis* Analysis(std::string_view Name) const;
  std::string Identifier() const { return (Simulation ? "Simulation" : "Stage") + No; }
};

// What the mean and the table read of a member's recomputed document: its main data, and its
// stages and simulations in the order of the document.
struct TMemberRecord {
  TMemberReading<std::string> Identifier;
  TMemberReading<double> BirthDate;  // -1 without one
  std::string Sex, EthnicGroup;      // empty without one
  bool SexNorms = false;             // its sex has norm tables
  std::vector<TMemberSet> Stages, Simulations;
};

class TStatisticsPatient {
public:
  explicit TStatisticsPatient(std::string SFilename) : Filename(std::move(SFilename)) {}

  // What the mean and the table read of the member's recomputed document, which is not kept: a
  // whole recomputed document is some megabytes, and a group holds hundreds. None until
  // LoadPatients loads the file; stays none for a missing file.
  std::unique_ptr<TMemberRecord> Kept;
  bool Loaded() const { return Kept != nullptr; }
  std::string Filename;                         // full path of the member's patient file, as listed
  bool Visible = false;                         // the main view draws this member
  // The data sets the main view draws of the member, their analyses' landmarks those of Kept,
  // or, where the drawing builds the constructed points for another type than the loading did
  // (a simulation's are built for its reference stage's), in DrawnAnalyses.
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
  // The group owns what the members kept and the mean document: they go with the group.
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

  // Loads, upgrades (without regimens) and recomputes every member not yet loaded, on
  // a thread a core the process may use, each thread with copies of the references of its own.
  // A listed file that does not exist is left unloaded; of the files that cannot be
  // read or recomputed the first in list order raises the loader's error naming it, and the
  // members loaded before it keep theirs. Progress, when set, is called on the calling thread
  // with the number of files loaded of those to load, each time it grows.
  using TLoadProgress = std::function<void(std::size_t Done, std::size_t Total)>;
  void LoadPatients(const TPatientReferences& References, const TLoadProgress& Progress = {});

  // Releases the previous mean document and makes a new, empty mean patient: the schema's
  // mandatory children and a "BirthDate" in its main data.
  void CreateMean(const TXMLTSchemaDoc& PatientSchema);
  // Fills the mean patient made by CreateMean (once per CreateMean) from the loaded members
  // (members not loaded are left out and named in Errors) and rebuilds Errors. The
  // mean's variables are measured when it is prepared like an opened patient (UpdateAll, which
  // keeps its ages and simulations for the keywords "Statistics Mean"). Regimens give the landmark
  // Ids (null: only "re1", "re2", "re3"). What the members kept is never changed. A stage or
  // simulation number, NoOfTeeth, Height or simulation parameter that cannot be read raises
  // EConvertError naming the member; the mean keeps what was built so far.
  void CalculateMean(const TXMLTSchemaDoc& PatientSchema, const TPointSequenceSource* Regimens,
                     const IXMLPredefinedStructures& PredefinedStructures);

  // The visibility chosen in the group tree: the mean when ShowMean, and the members at the
  // given indexes (out-of-range ones ignored); every other member is hidden.
  void SetVisibility(bool ShowMean, const std::vector<std::size_t>& VisibleMembers);

private:
  // Main data, pairing, stages, simulations, landmarks, constructed points (MeanPatient.cpp).
  void CalculateMeanMaindata(const std::vector<std::size_t>& Members);
  void PairDataSets(const std::vector<std::size_t>& Members);
  void CalculateMeanStages(const std::vector<std::size_t>& Members);
  void CalculateMeanStageAnalyses(const std::vector<std::size_t>& Members);
  void CalculateMeanSimulations(const std::vector<std::size_t>& Members);
  void CalculateMeanPoints(bool Simulations, const std::vector<std::size_t>& Members);
  void RebuildMeanConstructions();

  // The table of the statistics file: the mean's data sets and the members' (list index) by slot.
  struct TBlock;
  struct TTable;
  struct TDataSetSlots {
    std::array<IXMLDataSet, 9> Mean;
    std::vector<std::array<const TMemberSet*, 9>> Members;
  };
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
  // Appends the text as one field, quoted when it holds the separator, a quote or a line break.
  void AppendField(std::string& Out, std::string_view Text) const;

  // The data sets of the last CalculateMean, per member (list index) and slot; under StageMerge
  // the stages are copies, in FMergedStages, numbered and typed by their slot.
  using TSlots = std::array<const TMemberSet*, 9>;
  std::vector<TSlots> FStageSlots;
  std::vector<TSlots> FSimulationSlots;
  std::vector<std::unique_ptr<TMemberSet>> FMergedStages;
  // The landmark and variable Ids of the members' kept analyses, which point to them.
  std::unique_ptr<TMemberIds> FLandmarkIds = std::make_unique<TMemberIds>();
  std::unique_ptr<TMemberIds> FVariableIds = std::make_unique<TMemberIds>();
  std::uint64_t FGeneration;
};

// What the mean reads of a member's stage and simulation, in the order it averages them
// (MeanPatient.cpp): the stage's quantities and the simulation's parameter texts.
std::vector<TMemberReading<std::optional<double>>> ReadStageQuantities(const IXMLStage& Stage);
std::vector<std::string> ReadSimulationParameters(const IXMLSimulation& Simulation);
