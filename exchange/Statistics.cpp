#include "exchange/Statistics.h"

#include <algorithm>
#include <cstdlib>
#include <atomic>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <exception>
#include <fstream>
#include <functional>
#include <iterator>
#include <span>
#include <system_error>
#include <thread>
#include <type_traits>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <unordered_set>

#ifdef __GLIBC__
#include <malloc.h>
#endif
#ifdef __linux__
#include <sched.h>
#endif

#include "model/AtomicFile.h"
#include "model/CDS.h"
#include "model/Date.h"
#include "model/Collections.h"
#include "model/Encoding.h"
#include "model/Errors.h"
#include "model/FileBugs.h"
#include "model/hash.h"
#include "model/MathLib.h"
#include "model/Patient.h"
#include "model/PlainFile.h"
#include "model/Point.h"
#include "model/PointData.h"
#include "model/PredefinedStructures.h"
#include "model/Simulation.h"
#include "model/SimulationConstants.h"
#include "model/Stage.h"
#include "model/StringLib.h"
#include "model/Variable.h"
#include "model/VariableDefinition.h"
#include "model/XMLNode.h"
#include "model/XMLWriter.h"

namespace {

constexpr const char* kEndOfLine = "\r\n";
// The analyses of the landmark rows and of the variable rows, in table order.
constexpr const char* kPointAnalyses[] = {"Lateral", "Frontal", "LowerArch", "UpperArch"};
constexpr const char* kVariableAnalyses[] = {"Lateral", "Frontal", "LowerArch", "UpperArch", "Articulator"};
// The rows of one landmark and of one variable, in table order; ShortDataSet drops ".dev".
constexpr const char* kLandmarkRows[] = {".x", ".y"};
constexpr const char* kVariableRows[] = {".value", ".dev"};

std::string NormalName(const std::string& name) {
  return std::filesystem::path(name).lexically_normal().string();
}

// --- reading ----------------------------------------------------------------------------------

// A cursor over the file's text. Line ends are CR LF, LF CR, a lone CR or a lone LF, as the
// earlier editions' line reader took them.
struct TTextCursor {
  std::string_view Text;
  std::size_t Pos = 0;

  bool AtEnd() const { return Pos >= Text.size(); }
  bool AtLineEnd() const { return AtEnd() || Text[Pos] == '\r' || Text[Pos] == '\n'; }
  void SkipLineEnd() {
    if (AtEnd()) return;
    const char first = Text[Pos++];
    if (!AtEnd() && (Text[Pos] == '\r' || Text[Pos] == '\n') && Text[Pos] != first) ++Pos;
  }
  std::string RestOfLine() {
    const std::size_t start = Pos;
    while (!AtLineEnd()) ++Pos;
    std::string line(Text.substr(start, Pos - start));
    SkipLineEnd();
    return line;
  }
  // An unquoted field up to the separator or the line end; the separator is consumed.
  std::string PlainField(char separator, bool& endsLine) {
    const std::size_t start = Pos;
    while (!AtLineEnd() && Text[Pos] != separator) ++Pos;
    std::string field(Text.substr(start, Pos - start));
    endsLine = AtLineEnd();
    if (endsLine) SkipLineEnd();
    else ++Pos;
    return field;
  }
  // A quoted field starting at the opening quote: doubled quotes stand for one, line breaks
  // inside belong to the field. The rest of the line after the closing quote is dropped.
  std::string QuotedField() {
    std::string field;
    ++Pos;
    while (!AtEnd()) {
      const char c = Text[Pos++];
      if (c != '"') {
        field += c;
      } else if (!AtEnd() && Text[Pos] == '"') {
        field += '"';
        ++Pos;
      } else {
        break;
      }
    }
    RestOfLine();
    return field;
  }
};

// --- the members ------------------------------------------------------------------------------

std::uint64_t NextGeneration() {
  static std::uint64_t generation = 0;
  return ++generation;
}

// The Ids of the points of a set and of its nested sets, each nested one under its prefix, added to
// Walk each with a zero byte after it (no attribute's text holds one).
void WalkPointIds(TXMLPoints* set, std::string& prefix, std::string& walk) {
  if (!set) return;
  const auto add = [&](std::string_view id) {
    walk += prefix;
    walk += id;
    walk += '\0';
  };
  // The index names every child, without a walk over them.
  if (set->IndexHoldsEveryChild()) {
    set->ForEachHashKey(add);
    set->ForEachNestedSet([&](std::string_view id, TXMLPoints& nested) {
      const std::size_t size = prefix.size();
      prefix += id;
      prefix += '.';
      WalkPointIds(&nested, prefix, walk);
      prefix.resize(size);
    });
    return;
  }
  for (IXMLNode child = set->FirstChild(); child; child = child->NextSibling()) {
    if (IXMLPoint point = child->TryAs<TXMLPoint>()) {
      add(point->AttributeView("Id"));
    } else if (IXMLPoints nested = child->TryAs<TXMLPoints>()) {
      const std::size_t size = prefix.size();
      prefix += nested->AttributeView("Id");
      prefix += '.';
      WalkPointIds(nested.get(), prefix, walk);
      prefix.resize(size);
    }
  }
}

// What a list of Ids, as a walk over an analysis gave it, comes to: its distinct Ids, each with
// its index in the group's table (given to every Id of the list, answered or not), in the order
// of their indexes, so that what a member answers is kept in that order as it is found.
struct TIdPlan {
  struct TId {
    std::string Text;
    std::uint32_t Index = 0;
    std::uint32_t Hash = 0;
    // An Id of the photo set ("photo." and the Id there), with the hash of that Id.
    bool Photo = false;
    std::uint32_t PhotoHash = 0;
  };
  std::vector<TId> Ids;
  // The indexes a member answered last, and the group's list of them.
  std::vector<std::uint32_t> Last;
  std::shared_ptr<const std::vector<std::uint32_t>> LastShared;
};

// The plans of the Id lists one loading thread met, by their walk: the members' analyses of one
// kind mostly have the same Ids, found again here without copying or sorting them and without
// taking the group's lock.
struct TRecentIds {
  struct TTextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  using TPlans = std::unordered_map<std::string, TIdPlan, TTextHash, std::equal_to<>>;
  // A cache: past this many lists of one table it starts again.
  static constexpr std::size_t kKept = 256;
  std::vector<std::pair<const TMemberIds*, TPlans>> Plans;
  // Kept for the next analysis, so that a walk allocates nothing once they have grown.
  std::string Walk, Prefix;
  std::vector<std::uint32_t> Indexes;
  std::vector<TMemberAnalysis::TLandmark> Landmarks;

  TIdPlan& PlanFor(TMemberIds& memberIds, std::string_view walk);
};

TIdPlan& TRecentIds::PlanFor(TMemberIds& memberIds, std::string_view walk) {
  TPlans* plans = nullptr;
  for (auto& [ids, kept] : Plans)
    if (ids == &memberIds) plans = &kept;
  if (!plans) plans = &Plans.emplace_back(&memberIds, TPlans()).second;
  if (const auto found = plans->find(walk); found != plans->end()) return found->second;
  if (plans->size() >= kKept) plans->clear();
  std::vector<std::string> texts;
  for (std::size_t from = 0; from < walk.size();) {
    const std::size_t end = walk.find('\0', from);
    texts.emplace_back(walk.substr(from, end - from));
    from = end + 1;
  }
  std::sort(texts.begin(), texts.end());
  texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
  const std::vector<std::uint32_t> indexes = memberIds.Add(texts);
  TIdPlan plan;
  plan.Ids.reserve(texts.size());
  constexpr std::string_view kPhoto = "photo.";
  for (std::size_t i = 0; i < texts.size(); ++i) {
    TIdPlan::TId& id = plan.Ids.emplace_back();
    id.Text = std::move(texts[i]);
    id.Index = indexes[i];
    id.Hash = THash::HashOf(id.Text);
    id.Photo = std::string_view(id.Text).substr(0, kPhoto.size()) == kPhoto;
    if (id.Photo) id.PhotoHash = THash::HashOf(std::string_view(id.Text).substr(kPhoto.size()));
  }
  std::sort(plan.Ids.begin(), plan.Ids.end(), [](const TIdPlan::TId& a, const TIdPlan::TId& b) { return a.Index < b.Index; });
  return plans->emplace(std::string(walk), std::move(plan)).first->second;
}

// The group's list of the indexes a member answered of the plan; the plan's last when the same.
std::shared_ptr<const std::vector<std::uint32_t>> SharedList(TIdPlan& plan, TMemberIds& memberIds,
                                                             const std::vector<std::uint32_t>& indexes) {
  if (!plan.LastShared || indexes != plan.Last) {
    plan.Last = indexes;
    plan.LastShared = memberIds.Shared(indexes);
  }
  return plan.LastShared;
}

// The point the analysis' GetValidPoint answers for Id, asked of its sets directly: the
// analysis' own index of Ids, forgotten by the recomputation's last additions, would be built
// anew entry by entry for this one read of each Id.
TXMLPoint* ValidPointOf(TXMLPoints* points, TXMLPoints* calculated, TXMLPoints* photo, const TIdPlan::TId& id) {
  for (TXMLPoints* set : {points, calculated})
    if (TXMLPoint* point = set ? set->FindPointPtr(id.Text, id.Hash) : nullptr; point && point->IsValid2D()) return point;
  if (!photo || !id.Photo) return nullptr;
  TXMLPoint* point = photo->FindPointPtr(std::string_view(id.Text).substr(std::string_view("photo.").size()), id.PhotoHash);
  return point && point->IsValid2D() ? point : nullptr;
}

// The landmarks of every Id the analysis may answer a valid landmark for, as it answers them.
void TakeLandmarks(TXMLPointData& analysis, TMemberIds& landmarkIds, TRecentIds& recent, TMemberAnalysis& result) {
  const IXMLPoints points = analysis.Points(), calculated = analysis.CalculatedPoints(), photo = analysis.PhotoPoints();
  recent.Walk.clear();
  recent.Prefix.clear();
  WalkPointIds(points.get(), recent.Prefix, recent.Walk);
  WalkPointIds(calculated.get(), recent.Prefix, recent.Walk);
  recent.Prefix = "photo.";
  WalkPointIds(photo.get(), recent.Prefix, recent.Walk);
  TIdPlan& plan = recent.PlanFor(landmarkIds, recent.Walk);
  recent.Indexes.clear();
  recent.Landmarks.clear();
  for (const TIdPlan::TId& id : plan.Ids)
    if (TXMLPoint* point = ValidPointOf(points.get(), calculated.get(), photo.get(), id)) {
      recent.Landmarks.push_back({point->GetX(), point->GetY()});
      recent.Indexes.push_back(id.Index);
    }
  result.Indexes = SharedList(plan, landmarkIds, recent.Indexes);
  result.Landmarks.assign(recent.Landmarks.begin(), recent.Landmarks.end());
  result.Ids = &landmarkIds;
}

// What the mean and the table read of the analysis.
TMemberAnalysis TakeAnalysis(const IXMLPointData& analysis, TMemberIds& landmarkIds, TMemberIds& variableIds,
                             TRecentIds& recent) {
  TMemberAnalysis result;
  TakeLandmarks(*analysis, landmarkIds, recent, result);
  result.VariableIds = &variableIds;
  const IXMLVariables variables = analysis->GetVariables();
  recent.Walk.clear();
  if (variables)
    for (IXMLVariable v = variables->GetFirst(); v; v = variables->GetNext(v)) {
      recent.Walk += v->AttributeView("Id");
      recent.Walk += '\0';
    }
  TIdPlan& plan = recent.PlanFor(variableIds, recent.Walk);
  recent.Indexes.clear();
  result.Variables.reserve(plan.Ids.size());
  if (variables)
    for (const TIdPlan::TId& id : plan.Ids)
      if (IXMLVariable v = variables->GetVariable(id.Text)) {
        result.Variables.push_back({v->VarValue(), v->Deviation()});
        recent.Indexes.push_back(id.Index);
      }
  if (result.Variables.size() < plan.Ids.size()) result.Variables.shrink_to_fit();
  result.VariableIndexes = SharedList(plan, variableIds, recent.Indexes);
  return result;
}

// Reading, with what it raises kept to be raised where the value is used.
template <class F>
auto Keep(F&& read) {
  TMemberReading<std::decay_t<decltype(read())>> kept;
  try {
    kept.Value = read();
  } catch (...) {
    kept.Error = std::current_exception();
  }
  return kept;
}

// The table's text of an age: years to the hundredth, "18" for an adult, empty when not given.
std::string AgeText(const IXMLAge& age) {
  if (!age || !age->Valid()) return "";
  if (age->Adult()) return "18";
  return FloatToStrDot(RoundHalfEven(age->Age() * 100 / 365.25) / 100);
}

// What the mean and the table read of one stage or simulation, its analyses by name.
TMemberSet KeepSet(const IXMLDataSet& set, bool simulation, TMemberIds& landmarkIds, TMemberIds& variableIds,
                   TRecentIds& recent) {
  TMemberSet kept;
  kept.Simulation = simulation;
  kept.No = set->No();
  if (simulation) {
    kept.Parameters = ReadSimulationParameters(set->As<TXMLSimulation>());
  } else {
    const IXMLStage stage = set->As<TXMLStage>();
    kept.Type = Keep([&] { return stage->StageType(); });
    kept.Regimen = Keep([&] { return stage->RegimenName(); });
    kept.Quantities = ReadStageQuantities(stage);
    const auto age = [&](IXMLAge (TXMLCDS::*getter)() const) {
      return Keep([&] {
        IXMLCDS cds = stage->CDS();
        return cds ? AgeText(((*cds).*getter)()) : std::string();
      });
    };
    kept.ChronologicalAge = age(&TXMLCDS::ChronologicalAge);
    kept.SkeletalAge = age(&TXMLCDS::SkeletalAge);
    kept.DentalAge = age(&TXMLCDS::DentalAge);
    kept.Height = Keep([&] {
      IXMLNode height = stage->HeightNode();
      return height ? height->Text() : std::string();
    });
  }
  for (const char* name : AnalysisNames) {
    const IXMLPointData analysis = set->GetAnalysis(name);
    if (!analysis) continue;
    TMemberSet::TAnalysis& a = kept.Analyses.emplace_back();
    a.Name = name;
    a.Date = Keep([&]() -> std::optional<double> {
      IXMLDate date = analysis->Date();
      const double value = date ? date->Date() : -1;
      if (value == -1) return std::nullopt;
      return value;
    });
    const std::string_view n = name;
    IXMLNode picture = analysis->FindChild(n == "Lateral" || n == "Frontal" ? "Xray" : "Model");
    IXMLNode enlargement = picture ? picture->FindChild("Enlargement") : nullptr;
    a.Enlargement = enlargement ? enlargement->Text() : std::string();
    a.Kept = std::make_shared<const TMemberAnalysis>(TakeAnalysis(analysis, landmarkIds, variableIds, recent));
  }
  return kept;
}

// The data sets of the document by element, each as the position of its record.
using TKeptPositions = std::unordered_map<const TXMLNode*, std::size_t>;

TMemberRecord KeepRecord(const IXMLPatient& patient, TMemberIds& landmarkIds, TMemberIds& variableIds,
                         TRecentIds& recent, TKeptPositions& positions) {
  TMemberRecord kept;
  kept.Identifier = Keep([&] { return patient->GetPatientIdentifier(); });
  const IXMLMaindata maindata = patient->Maindata();
  kept.BirthDate = Keep([&] {
    IXMLDate date = maindata ? maindata->BirthDateNode() : nullptr;
    return date ? date->Date() : -1.0;
  });
  IXMLNode sex = maindata ? maindata->SexNode() : nullptr;
  kept.Sex = sex ? sex->Text() : "";
  kept.SexNorms = sex && HasNormTables(kept.Sex);
  IXMLNode ethnic = maindata ? maindata->EthnicGroupNode() : nullptr;
  kept.EthnicGroup = ethnic ? ethnic->Text() : "";
  IXMLStages stages = patient->Stages();
  for (IXMLStage stage = stages ? stages->GetFirst() : nullptr; stage; stage = stages->GetNext(stage)) {
    positions.emplace(stage.get(), kept.Stages.size());
    kept.Stages.push_back(KeepSet(stage, false, landmarkIds, variableIds, recent));
  }
  IXMLSimulations simulations = patient->Simulations();
  for (IXMLSimulation simulation = simulations ? simulations->GetFirst() : nullptr; simulation;
       simulation = simulations->GetNext(simulation)) {
    positions.emplace(simulation.get(), kept.Simulations.size());
    kept.Simulations.push_back(KeepSet(simulation, true, landmarkIds, variableIds, recent));
  }
  return kept;
}

// What a member keeps of its file, made from the whole recomputed document, which goes.
struct TLoadedMember {
  std::unique_ptr<TMemberRecord> Kept;
  std::vector<TMemberDataSet> DataSets;
  std::vector<std::unique_ptr<TMemberAnalysis>> Drawn;
  std::exception_ptr Error;
};

// The kept analysis of that name of the document's data set; null when none is kept.
const TMemberAnalysis* KeptAnalysis(const TMemberRecord& kept, const TKeptPositions& positions, bool simulation,
                                    const IXMLDataSet& set, const std::string& name) {
  const auto position = positions.find(set.get());
  if (position == positions.end()) return nullptr;
  const TMemberSet& record = (simulation ? kept.Simulations : kept.Stages)[position->second];
  const TMemberSet::TAnalysis* analysis = record.Analysis(name);
  return analysis ? analysis->Kept.get() : nullptr;
}

// The drawn data sets of the recomputed document, as the main view draws a patient's: the
// type and the conditions as the document stands, then each analysis's points built for that
// type (TDataSetDrawer::DrawDataSet), which for most is what the recomputation built.
void TakeDrawnDataSets(const IXMLPatient& patient, const IXMLPredefinedStructures& structures,
                       TMemberIds& landmarkIds, TRecentIds& recent, const TKeptPositions& positions,
                       TLoadedMember& result) {
  std::vector<IXMLDataSet> sets;
  for (const bool simulation : {false, true})
    for (int no = 1; no <= 9; ++no) {
      IXMLDataSet set = simulation ? IXMLDataSet(patient->GetSimulationByNo(no)) : IXMLDataSet(patient->GetStageByNo(no));
      if (!set) continue;
      TMemberDataSet kept;
      kept.Simulation = simulation;
      kept.No = no;
      try {
        if (simulation) {
          IXMLSimulation s = set->As<TXMLSimulation>();
          kept.Type = s->SimulationType();
          patient->DetermineDrawingConditionsFromSimulation(s, kept.Conditions);
        } else {
          IXMLStage s = set->As<TXMLStage>();
          kept.Type = s->StageType();
          patient->DetermineDrawingConditionsFromStage(s, kept.Conditions);
        }
      } catch (const std::exception&) {
        continue;  // a data set whose drawing conditions cannot be read is not drawn
      }
      result.DataSets.push_back(std::move(kept));
      sets.push_back(std::move(set));
    }
  for (std::size_t i = 0; i < sets.size(); ++i) {
    TMemberDataSet& kept = result.DataSets[i];
    for (IXMLNode child = sets[i]->FirstChild(); child; child = child->NextSibling()) {
      IXMLPointData analysis = child->TryAs<TXMLPointData>();
      if (!analysis) continue;
      const std::string name = analysis->NodeName();
      const bool built = analysis->BuiltFor(structures) == kept.Type;
      // The analysis the data set finds by its name reads the landmarks the mean reads; another
      // of the same name keeps its own.
      if (built && sets[i]->GetAnalysis(name) == analysis)
        if (const TMemberAnalysis* own = KeptAnalysis(*result.Kept, positions, kept.Simulation, sets[i], name)) {
          kept.Analyses.emplace_back(name, own);
          continue;
        }
      if (!built) {
        try {
          analysis->Update(structures, kept.Type);
        } catch (const std::exception&) {
          continue;  // as the main view leaves out an analysis whose points cannot be built
        }
      }
      auto drawn = std::make_unique<TMemberAnalysis>();
      TakeLandmarks(*analysis, landmarkIds, recent, *drawn);
      kept.Analyses.emplace_back(name, drawn.get());
      result.Drawn.push_back(std::move(drawn));
    }
  }
}

TLoadedMember LoadMember(const std::string& name, const TPatientReferences& references, TMemberIds& landmarkIds,
                         TMemberIds& variableIds, TRecentIds& recent) {
  TLoadedMember result;
  std::unique_ptr<TXMLDocument> doc = LoadPatientFile(name, references);
  const IXMLPatient patient = GetPatient(*doc);
  TKeptPositions positions;
  result.Kept = std::make_unique<TMemberRecord>(KeepRecord(patient, landmarkIds, variableIds, recent, positions));
  TakeDrawnDataSets(patient, references.PredefinedStructures, landmarkIds, recent, positions, result);
  // The whole document goes on the thread that made it, into that thread's allocator arena.
  doc.reset();
  return result;
}


// The reference documents as text, made once on the calling thread, so that every further
// loading thread parses copies of its own from it at the same time as the others.
struct TReferenceTexts {
  explicit TReferenceTexts(const TPatientReferences& from) : Regimens(from.Regimens) {
    Take(from.VariableDefinitions, Definitions);
    Take(from.SimulationConstants, Constants);
    Take(from.PredefinedStructures, Structures);
  }
  struct TText {
    std::string Name, Xml;
    bool Present = false;
  };
  TText Definitions, Constants, Structures;
  const TPointSequenceSource* Regimens;

private:
  // The writer's text holds all the node layer reads, so the copy reads as the original does.
  template <class T>
  static void Take(const std::shared_ptr<T>& root, TText& text) {
    if (!root) return;
    text.Name = root->NodeName();
    text.Xml = XmlNodeToString(root);
    text.Present = true;
  }
};

// The reference documents again, for one more loading thread: reading a reference fills caches
// kept in it (its node objects, the definitions' plans and norms, the constants' index), so no
// two threads read the same one.
class TReferenceCopies {
public:
  explicit TReferenceCopies(const TReferenceTexts& from) {
    References.VariableDefinitions = Copy<TXMLVariableDefsSet>(from.Definitions, FDefinitions);
    References.SimulationConstants = Copy<TXMLSimulationConstants>(from.Constants, FConstants);
    References.PredefinedStructures = Copy<TXMLPredefinedStructures>(from.Structures, FStructures);
    References.Regimens = from.Regimens;
  }
  TPatientReferences References;

private:
  template <class T>
  static std::shared_ptr<T> Copy(const TReferenceTexts::TText& text, TXMLDocument& doc) {
    if (!text.Present) return nullptr;
    doc.RegisterDocBinding(text.Name, &MakeXMLNode<T>);
    doc.LoadFromString(text.Xml, text.Name);
    return doc.GetDocBinding<T>(text.Name);
  }
  TXMLDocument FDefinitions, FConstants, FStructures;
};

// Threads to work on Count members with: one a core the process may run on, and no more than
// there are members.
std::size_t LoadingThreads(std::size_t count) {
  std::size_t cores = std::thread::hardware_concurrency();
#ifdef __linux__
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) cores = std::size_t(CPU_COUNT(&set));
#endif
  return std::clamp<std::size_t>(cores, 1, std::max<std::size_t>(count, 1));
}

// Calls Load(I, References) for every I below Count, shared out in increasing order among one
// thread a core, the others with copies of the references made on their own thread; Load catches
// what it raises. No I at or above Limit is begun once Limit has been lowered. Progress, when
// set, is called on the calling thread with the number of calls done each time it grows.
void ShareOut(std::size_t count, const TPatientReferences& references, const std::atomic<std::size_t>& limit,
              const std::function<void(std::size_t, const TPatientReferences&)>& load,
              const std::function<void(std::size_t)>& progress) {
  std::atomic<std::size_t> next{0};
  std::mutex mutex;
  std::condition_variable doneChanged;
  std::size_t done = 0, running = 0, told = 0;
  // Tells the members done, its own and the helpers', on the calling thread.
  const auto tell = [&](std::unique_lock<std::mutex>& lock) {
    if (done == told) return;
    told = done;
    if (!progress) return;
    lock.unlock();
    progress(told);
    lock.lock();
  };
  const auto work = [&](const TPatientReferences& refs, bool calling) {
    for (std::size_t i; (i = next.fetch_add(1)) < count && i < limit.load();) {
      load(i, refs);
      std::unique_lock lock(mutex);
      ++done;
      if (calling) {
        tell(lock);
      } else {
        lock.unlock();
        doneChanged.notify_all();
      }
    }
  };
  const std::size_t threads = LoadingThreads(count);
  std::optional<TReferenceTexts> texts;
  if (threads > 1) {
    try {
      texts.emplace(references);
    } catch (const std::exception&) {
      // one thread, then
    }
  }
  std::vector<std::jthread> helpers;
  for (std::size_t t = 1; texts && t < threads; ++t) {
    try {
      {
        const std::lock_guard lock(mutex);
        ++running;
      }
      helpers.emplace_back([&] {
        try {
          const TReferenceCopies copy(*texts);
          work(copy.References, false);
        } catch (...) {
          // a copy that cannot be made leaves its share to the others
        }
        {
          const std::lock_guard lock(mutex);
          --running;
        }
        doneChanged.notify_all();
      });
    } catch (const std::system_error&) {
      const std::lock_guard lock(mutex);
      --running;
      break;  // the threads started share the rest
    }
  }
  // The calling thread loads too, and tells each member done as it waits for the last helper.
  work(references, true);
  std::unique_lock lock(mutex);
  while (running > 0) {
    doneChanged.wait(lock, [&] { return running == 0 || done != told; });
    tell(lock);
  }
  tell(lock);
}

bool IsIndex(std::string_view field) {
  const std::string trimmed = TrimBlanks(field);
  if (trimmed.empty()) return false;
  for (const char c : trimmed)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

}  // namespace

// --- the group ----------------------------------------------------------------------------------

namespace {

// The item of the Id: Items are in the order of the ascending Indexes of their Ids in Ids.
template <class T>
const T* FindById(const TMemberIds* ids, const std::shared_ptr<const std::vector<std::uint32_t>>& indexes,
                  const std::vector<T>& items, std::string_view id) {
  std::uint32_t index = 0;
  if (!ids || !indexes || !ids->Find(id, index)) return nullptr;
  const auto found = std::lower_bound(indexes->begin(), indexes->end(), index);
  return found != indexes->end() && *found == index ? &items[std::size_t(found - indexes->begin())] : nullptr;
}

}  // namespace

std::vector<std::uint32_t> TMemberIds::Add(const std::vector<std::string>& Ids) {
  std::vector<std::uint32_t> indexes;
  indexes.reserve(Ids.size());
  std::lock_guard lock(FMutex);
  for (const std::string& id : Ids) {
    const auto [at, added] = FIndexes.try_emplace(id, std::uint32_t(FIds.size()));
    if (added) FIds.push_back(id);
    indexes.push_back(at->second);
  }
  return indexes;
}

std::shared_ptr<const std::vector<std::uint32_t>> TMemberIds::Shared(std::vector<std::uint32_t> Indexes) {
  auto list = std::make_shared<const std::vector<std::uint32_t>>(std::move(Indexes));
  std::lock_guard lock(FMutex);
  return *FLists.insert(std::move(list)).first;
}

std::size_t TMemberIds::TListHash::operator()(const std::shared_ptr<const std::vector<std::uint32_t>>& List) const {
  std::size_t hash = List->size();
  for (const std::uint32_t index : *List) hash = hash * 1000003u ^ index;
  return hash;
}

bool TMemberIds::Find(std::string_view Id, std::uint32_t& Index) const {
  const auto found = FIndexes.find(Id);
  if (found == FIndexes.end()) return false;
  Index = found->second;
  return true;
}

const TMemberAnalysis::TLandmark* TMemberAnalysis::ValidPoint(std::string_view Id) const {
  return FindById(Ids, Indexes, Landmarks, Id);
}

bool TMemberAnalysis::ValidPoint(std::string_view Id, TPoint2& P) const {
  const TLandmark* landmark = ValidPoint(Id);
  if (!landmark) return false;
  P = {landmark->X, landmark->Y};
  return true;
}

std::size_t TMemberAnalysis::Slot(std::string_view Id) const {
  const TLandmark* landmark = ValidPoint(Id);
  return landmark ? std::size_t(landmark - Landmarks.data()) : kNoSlot;
}

const TMemberAnalysis::TVariableTexts* TMemberAnalysis::Variable(std::string_view Id) const {
  return FindById(VariableIds, VariableIndexes, Variables, Id);
}

TStatistics::TStatistics(std::string AFilename) : Filename(std::move(AFilename)), FGeneration(NextGeneration()) {}

TStatistics::~TStatistics() = default;

std::vector<std::size_t> TStatistics::VisibleMembers() const {
  std::vector<std::size_t> result;
  for (std::size_t i = 0; i < Patients.size(); ++i)
    if (Patients[i]->Loaded() && Patients[i]->Visible) result.push_back(i);
  return result;
}

const std::vector<TMemberDataSet>* TStatistics::MemberDataSets(std::size_t Member) const {
  return Member < Patients.size() && Patients[Member]->Loaded() ? &Patients[Member]->DataSets : nullptr;
}

const std::vector<std::size_t>& TMemberLookup::Positions(const TMemberIds* Ids,
                                                         const std::shared_ptr<const std::vector<std::uint32_t>>& Indexes) {
  if (!Ids || !Indexes) return FNone;
  if (Ids != FFor) {
    FFor = Ids;
    FPositions.clear();
    FIndexes.assign(FIds.size(), std::nullopt);
    for (std::size_t k = 0; k < FIds.size(); ++k)
      if (std::uint32_t index = 0; Ids->Find(FIds[k], index)) FIndexes[k] = index;
  }
  const auto [at, added] = FPositions.try_emplace(Indexes.get());
  if (added) {
    std::vector<std::size_t>& positions = at->second;
    positions.assign(FIds.size(), kNone);
    for (std::size_t k = 0; k < FIds.size(); ++k) {
      if (!FIndexes[k]) continue;
      const auto found = std::lower_bound(Indexes->begin(), Indexes->end(), *FIndexes[k]);
      if (found != Indexes->end() && *found == *FIndexes[k]) positions[k] = std::size_t(found - Indexes->begin());
    }
  }
  return at->second;
}

const TMemberSet::TAnalysis* TMemberSet::Analysis(std::string_view Name) const {
  for (const TAnalysis& analysis : Analyses)
    if (analysis.Name == Name) return &analysis;
  return nullptr;
}

bool TStatistics::IsListed(const std::string& AFilename) const {
  const std::string name = NormalName(AFilename);
  for (const auto& member : Patients)
    if (NormalName(member->Filename) == name) return true;
  return false;
}

TStatisticsPatient* TStatistics::AddPatient(const std::string& AFilename) {
  if (IsListed(AFilename)) return nullptr;
  Patients.push_back(std::make_unique<TStatisticsPatient>(AFilename));
  FGeneration = NextGeneration();
  return Patients.back().get();
}

std::vector<std::string> TStatistics::AddPatients(const std::vector<std::string>& Filenames) {
  // Each name made normal once, not once for every member it is compared with.
  std::unordered_set<std::string> names;
  for (const auto& member : Patients) names.insert(NormalName(member->Filename));
  std::vector<std::string> listed;
  for (const std::string& name : Filenames) {
    if (!names.insert(NormalName(name)).second) {
      listed.push_back(name);
      continue;
    }
    Patients.push_back(std::make_unique<TStatisticsPatient>(name));
    FGeneration = NextGeneration();
    Modified = true;
  }
  return listed;
}

void TStatistics::RemovePatientsFrom(std::size_t Count) {
  if (Count >= Patients.size()) return;
  Patients.resize(Count);
  FGeneration = NextGeneration();
}

void TStatistics::SetVisibility(bool ShowMean, const std::vector<std::size_t>& VisibleMembers) {
  MeanVisible = ShowMean;
  for (const auto& member : Patients) member->Visible = false;
  for (const std::size_t i : VisibleMembers)
    if (i < Patients.size()) Patients[i]->Visible = true;
}

void TStatistics::LoadPatients(const TPatientReferences& References, const TLoadProgress& Progress) {
  // Members are upgraded without regimens: the photo landmarks keep the order of their file.
  TPatientReferences references = References;
  references.Regimens = nullptr;
  std::vector<TStatisticsPatient*> pending;
  for (const auto& member : Patients) {
    std::error_code error;
    if (!member->Loaded() && std::filesystem::is_regular_file(member->Filename, error))
      pending.push_back(member.get());
  }
  if (pending.empty()) return;

  // Each member is loaded on its own documents, so the members are shared out among threads;
  // they are taken over in list order afterwards. Once one fails, none after it is loaded.
  std::vector<TLoadedMember> loaded(pending.size());
  std::atomic<std::size_t> failed{pending.size()};
  {
    // Each loading thread keeps the plans of the Id lists it met for the members after; they go
    // before the allocator gives back what the loading freed.
    std::mutex recentMutex;
    std::unordered_map<std::thread::id, TRecentIds> recents;
    ShareOut(pending.size(), references, failed, [&](std::size_t i, const TPatientReferences& refs) {
      try {
        TRecentIds& recent = [&]() -> TRecentIds& {
          const std::lock_guard lock(recentMutex);
          return recents[std::this_thread::get_id()];
        }();
        loaded[i] = LoadMember(pending[i]->Filename, refs, *FLandmarkIds, *FVariableIds, recent);
      } catch (...) {
        loaded[i].Error = std::current_exception();
        for (std::size_t first = failed.load(); i < first && !failed.compare_exchange_weak(first, i);) {
        }
      }
    }, Progress ? std::function<void(std::size_t)>([&](std::size_t done) { Progress(done, pending.size()); }) : nullptr);
  }
  for (std::size_t i = 0; i < pending.size(); ++i) {
    TLoadedMember& result = loaded[i];
    if (result.Error) std::rethrow_exception(result.Error);
    TStatisticsPatient& member = *pending[i];
    member.DataSets = std::move(result.DataSets);
    member.DrawnAnalyses = std::move(result.Drawn);
    member.Kept = std::move(result.Kept);
    FGeneration = NextGeneration();
  }
#ifdef __GLIBC__
  // The whole documents were made and freed on the loading threads, whose allocator arenas keep
  // the pages they freed: for a large group hundreds of megabytes, which nothing here takes again.
  malloc_trim(0);
#endif
}

// --- the statistics file ------------------------------------------------------------------------

void TStatistics::ReadFile(const std::filesystem::path& AFilename) {
  CheckPlainFile(AFilename);
  std::error_code error;
  if (!std::filesystem::is_regular_file(AFilename, error))
    throw EFileError("cannot read \"" + AFilename.string() + "\": no such file");
  std::ifstream in(AFilename, std::ios::binary);
  std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (!in && !in.eof()) throw EFileError("cannot read \"" + AFilename.string() + "\"");
  const std::string text = FileTextAsUtf8(bytes, false);
  TTextCursor cursor{text};
  // "sep=" names Excel's separator; the group keeps its own.
  if (std::string_view(text).substr(0, 4) == "sep=") cursor.RestOfLine();
  cursor.RestOfLine();  // "Patients,Filename"
  std::vector<std::string> names;
  while (!cursor.AtEnd()) {
    bool endsLine = false;
    const std::string index = cursor.PlainField(CommaSeparator, endsLine);
    if (index.empty() || endsLine || !IsIndex(index)) break;
    std::string name;
    if (!cursor.AtEnd() && cursor.Text[cursor.Pos] == '"') name = cursor.QuotedField();
    else name = cursor.RestOfLine();  // older files did not quote: the name is the whole rest
    names.push_back(std::move(name));
  }
  AddPatients(names);
  Modified = false;
}

void TStatistics::AppendField(std::string& Out, std::string_view Text) const {
  const auto special = [this](char c) { return c == CommaSeparator || c == '"' || c == '\r' || c == '\n'; };
  if (std::none_of(Text.begin(), Text.end(), special)) {
    Out += Text;
    return;
  }
  Out += '"';
  for (const char c : Text) {
    if (c == '"') Out += '"';
    Out += c;
  }
  Out += '"';
}

std::string TStatistics::FileText() const {
  const std::string c(1, CommaSeparator);
  std::string out = "sep=" + c + kEndOfLine;
  out += "Patients" + c + "Filename" + kEndOfLine;
  for (std::size_t i = 0; i < Patients.size(); ++i) {
    out += std::to_string(i) + c;
    // A name whose bytes are not UTF-8 (a file from elsewhere) would make the whole file read as
    // 8-bit, every other name beyond ASCII turned: such bytes are written as U+FFFD, as the
    // system's other writers write them.
    AppendField(out, Utf32ToUtf8(Utf8ToUtf32(Patients[i]->Filename)));
    out += kEndOfLine;
  }
  out += kEndOfLine;
  WriteData(out);
  return out;
}

void TStatistics::WriteFile(const std::filesystem::path& AFilename) {
  WriteFileAtomically(AFilename, FileText());
  Modified = false;
}

// --- the table ----------------------------------------------------------------------------------

namespace {

// The landmark Ids of one table block: "re1", "re2", "re3" and the regimen's sequence.
std::vector<std::string> RowIds(const TPointSequenceSource* regimens, const std::string& regimen,
                                const std::string& analysis) {
  std::vector<std::string> ids{"re1", "re2", "re3"}, sequence;
  if (regimens && regimens->GetPointSequenceIds(regimen, analysis, sequence))
    ids.insert(ids.end(), sequence.begin(), sequence.end());
  return ids;
}

// The general real format. Whole numbers (the members' landmark coordinates) have the same text
// in it as in integer form, and numbers well inside its fixed-notation range the same as in the
// standard shortest form of 15 significant digits; both are much cheaper to produce.
void AppendNumber(std::string& out, double value) {
  char digits[32];
  const double magnitude = std::fabs(value);
  std::to_chars_result result{};
  if (value == std::trunc(value) && magnitude < 1e15)
    result = std::to_chars(digits, digits + sizeof digits, static_cast<long long>(value));
  else if (magnitude >= 1e-4 && magnitude < 1e14)
    result = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::general, 15);
  else {
    out += FloatToStrDot(value);
    return;
  }
  out.append(digits, result.ptr);
}

IXMLPointData AnalysisOf(const IXMLDataSet& dataSet, const char* name) {
  return dataSet ? dataSet->GetAnalysis(name) : nullptr;
}

}  // namespace

// The rows of one slot and analysis: two a landmark Id, or one or two a variable Id.
struct TStatistics::TBlock {
  int Slot;
  const char* Analysis;
  bool Landmarks;
  std::vector<std::string> Ids;
};

// The rows of one block in the making: their five leading fields, and one column a patient (the
// mean first) of cells each with its leading separator. A block is filled patient by patient,
// so that each patient's look-up tables are used while they are at hand, then joined row by row
// onto the file text.
struct TStatistics::TTable {
  struct TColumn {
    std::string Text;
    std::vector<std::size_t> Ends;  // where each cell ends in Text
    void EndCell() { Ends.push_back(Text.size()); }
    std::string_view Cell(std::size_t r) const {
      const std::size_t begin = r == 0 ? 0 : Ends[r - 1];
      return std::string_view(Text).substr(begin, Ends[r] - begin);
    }
    void Clear() {
      Text.clear();
      Ends.clear();
    }
  };
  explicit TTable(std::size_t patients) : Columns(patients) {}
  TColumn Starts;
  std::vector<TColumn> Columns;
  std::size_t RowsLeft = 0;  // rows of all blocks not yet joined, to size the file text once
  bool Sized = false;

  void AppendTo(std::string& Out) {
    const std::size_t rows = Starts.Ends.size();
    std::size_t size = Starts.Text.size() + rows * std::strlen(kEndOfLine);
    for (const TColumn& column : Columns) size += column.Text.size();
    if (!Sized && rows > 0) {
      // The remaining blocks' rows are much like the first's; a little more room spares a copy.
      Out.reserve(Out.size() + size + size / rows * (RowsLeft - rows) * 9 / 8);
      Sized = true;
    }
    for (std::size_t r = 0; r < rows; ++r) {
      Out += Starts.Cell(r);
      for (const TColumn& column : Columns) Out += column.Cell(r);
      Out += kEndOfLine;
    }
    RowsLeft -= rows;
    Starts.Clear();
    for (TColumn& column : Columns) column.Clear();
  }
};

std::string TStatistics::RowKey(const std::string& Data, const std::string& Number,
                                const std::string& Analysis, const std::string& Variable) {
  std::string key = Data;
  for (const std::string* part : {&Number, &Analysis, &Variable})
    if (!part->empty()) key.append(".").append(*part);
  return key;
}

void TStatistics::AppendRowStart(std::string& Out, const std::string& Data, const std::string& Number,
                                 const std::string& Analysis, const std::string& Variable) const {
  AppendField(Out, RowKey(Data, Number, Analysis, Variable));
  for (const std::string* part : {&Data, &Number, &Analysis, &Variable}) {
    Out += CommaSeparator;
    AppendField(Out, *part);
  }
}

void TStatistics::WriteRow(std::string& Out, const std::string& Data, const std::string& Number,
                           const std::string& Analysis, const std::string& Variable,
                           const std::vector<std::string>& Values) const {
  AppendRowStart(Out, Data, Number, Analysis, Variable);
  for (const std::string& value : Values) {
    Out += CommaSeparator;
    AppendField(Out, value);
  }
  Out += kEndOfLine;
}

void TStatistics::WriteData(std::string& Out) const {
  const char c = CommaSeparator;
  Out += std::string("Key") + c + "Data" + c + "Number" + c + "Analysis" + c + "Variable" + c + "Mean";
  for (std::size_t i = 0; i < Patients.size(); ++i) Out += c + std::to_string(i);
  Out += kEndOfLine;
  if (Patients.empty()) return;
  WriteMaindataRow(Out);
  if (!MeanPatient) return;
  const TDataSetSlots stages = TableSlots(false), simulations = TableSlots(true);
  const std::vector<TBlock> stageBlocks = TableBlocks(stages), simulationBlocks = TableBlocks(simulations);
  TTable table(Patients.size() + 1);
  for (const auto* blocks : {&stageBlocks, &simulationBlocks})
    for (const TBlock& block : *blocks) table.RowsLeft += block.Ids.size() * BlockRowsPerId(block);
  WriteStageTable(Out, table, stages, stageBlocks);
  WriteSimulationTable(Out, table, simulations, simulationBlocks);
}

void TStatistics::WriteMaindataRow(std::string& Out) const {
  const auto sexOf = [](const IXMLPatient& patient) -> std::string {
    IXMLMaindata maindata = patient ? patient->Maindata() : nullptr;
    IXMLNode sex = maindata ? maindata->SexNode() : nullptr;
    return sex ? sex->Text() : "";
  };
  std::vector<std::string> values{sexOf(MeanPatient)};
  for (const auto& member : Patients) values.push_back(member->Loaded() ? member->Kept->Sex : "");
  WriteRow(Out, "Patient", "", "", "maindata.sex", values);
}

// The data sets of the table: the mean's and each member's by slot.
TStatistics::TDataSetSlots TStatistics::TableSlots(bool Simulations) const {
  TDataSetSlots slots;
  for (int s = 1; s <= 9; ++s)
    slots.Mean[s - 1] = Simulations ? IXMLDataSet(MeanPatient->GetSimulationByNo(s)) : IXMLDataSet(MeanPatient->GetStageByNo(s));
  slots.Members.resize(Patients.size());
  const std::vector<TSlots>& members = Simulations ? FSimulationSlots : FStageSlots;
  for (std::size_t i = 0; i < Patients.size() && i < members.size(); ++i) slots.Members[i] = members[i];
  return slots;
}

// The landmark blocks (unless ShortDataSet) and the variable blocks of one table. The mean's data
// sets choose them: their analyses, their regimen's landmark Ids (simulations always those of
// "Complete") and their visible variables.
std::vector<TStatistics::TBlock> TStatistics::TableBlocks(const TDataSetSlots& Slots) const {
  std::vector<TBlock> blocks;
  if (!ShortDataSet)
    for (const char* analysis : kPointAnalyses)
      for (int s = 1; s <= 9; ++s) {
        const IXMLDataSet& mean = Slots.Mean[s - 1];
        if (!mean || !mean->GetAnalysis(analysis)) continue;
        IXMLStage stage = mean->TryAs<TXMLStage>();
        blocks.push_back({s, analysis, true, RowIds(StoredRegimens, stage ? stage->RegimenName() : "Complete", analysis)});
      }
  for (const char* analysis : kVariableAnalyses)
    for (int s = 1; s <= 9; ++s) {
      IXMLPointData meanAnalysis = AnalysisOf(Slots.Mean[s - 1], analysis);
      if (!meanAnalysis) continue;
      TBlock block{s, analysis, false, {}};
      IXMLVariables variables = meanAnalysis->GetVariables();
      for (IXMLVariable v = variables ? variables->GetFirst() : nullptr; v; v = variables->GetNext(v))
        if (v->Visible()) block.Ids.push_back(v->Id());
      blocks.push_back(std::move(block));
    }
  return blocks;
}

std::size_t TStatistics::BlockRowsPerId(const TBlock& Block) const { return Block.Landmarks || !ShortDataSet ? 2 : 1; }

void TStatistics::WriteStageTable(std::string& Out, TTable& Table, const TDataSetSlots& Slots,
                                  const std::vector<TBlock>& Blocks) const {
  for (int s = 1; s <= 9; ++s) {
    if (!Slots.Mean[s - 1]) continue;
    // The mean's text from its stage, each member's from what it kept of its own.
    const auto row = [&](const char* variable, auto mean, auto member) {
      IXMLStage meanStage = Slots.Mean[s - 1]->As<TXMLStage>();
      std::vector<std::string> values{mean(meanStage)};
      for (const auto& stages : Slots.Members) {
        const TMemberSet* stage = stages[s - 1];
        values.push_back(stage ? member(*stage) : "");
      }
      WriteRow(Out, "Stage", std::to_string(s), "", variable, values);
    };
    const auto age = [](IXMLAge (TXMLCDS::*getter)() const) {
      return [getter](const IXMLStage& stage) {
        IXMLCDS cds = stage->CDS();
        return cds ? AgeText(((*cds).*getter)()) : std::string();
      };
    };
    row("type", [](const IXMLStage& stage) { return stage->StageType(); },
        [](const TMemberSet& stage) { return stage.Type.Get(); });
    row("chronological_age", age(&TXMLCDS::ChronologicalAge),
        [](const TMemberSet& stage) { return stage.ChronologicalAge.Get(); });
    row("skeletal_age", age(&TXMLCDS::SkeletalAge), [](const TMemberSet& stage) { return stage.SkeletalAge.Get(); });
    row("dental_age", age(&TXMLCDS::DentalAge), [](const TMemberSet& stage) { return stage.DentalAge.Get(); });
    // "heigth" is the row name the groups' spreadsheets have always been keyed by.
    row("heigth", [](const IXMLStage& stage) {
      IXMLNode height = stage->HeightNode();
      return height ? height->Text() : std::string();
    }, [](const TMemberSet& stage) { return stage.Height.Get(); });
  }
  for (const TBlock& block : Blocks) WriteBlock(Out, Table, "Stage", Slots, block);
}

void TStatistics::WriteSimulationTable(std::string& Out, TTable& Table, const TDataSetSlots& Slots,
                                       const std::vector<TBlock>& Blocks) const {
  for (const TBlock& block : Blocks) WriteBlock(Out, Table, "Simulation", Slots, block);
}

void TStatistics::WriteBlock(std::string& Out, TTable& Table, const std::string& Data, const TDataSetSlots& Slots,
                             const TBlock& Block) const {
  const std::string number = std::to_string(Block.Slot), analysis = Block.Analysis;
  const std::span<const char* const> suffixes =
      Block.Landmarks ? std::span(kLandmarkRows) : std::span(kVariableRows).first(BlockRowsPerId(Block));
  for (const std::string& id : Block.Ids)
    for (const char* suffix : suffixes) {
      AppendRowStart(Table.Starts.Text, Data, number, analysis, id + suffix);
      Table.Starts.EndCell();
    }
  const std::size_t rows = Table.Starts.Ends.size();
  TMemberLookup landmarks(Block.Ids), texts(Block.Ids);
  for (std::size_t p = 0; p <= Slots.Members.size(); ++p) {
    TTable::TColumn& column = Table.Columns[p];
    column.Ends.reserve(rows);
    const auto cell = [&](auto append) {
      column.Text += CommaSeparator;
      append();
      column.EndCell();
    };
    // Column 0 is the mean's document; the members' analyses answer from what they kept.
    IXMLPointData set = p == 0 ? AnalysisOf(Slots.Mean[Block.Slot - 1], Block.Analysis) : nullptr;
    const TMemberSet* memberSet = p > 0 ? Slots.Members[p - 1][Block.Slot - 1] : nullptr;
    const TMemberSet::TAnalysis* memberAnalysis = memberSet ? memberSet->Analysis(Block.Analysis) : nullptr;
    const TMemberAnalysis* member = memberAnalysis ? memberAnalysis->Kept.get() : nullptr;
    if (Block.Landmarks) {
      const std::vector<std::size_t>* at = member ? &landmarks.Positions(member->Ids, member->Indexes) : nullptr;
      for (std::size_t k = 0; k < Block.Ids.size(); ++k) {
        const std::string& id = Block.Ids[k];
        if (p > 0) {
          const TMemberAnalysis::TLandmark* point =
              at && (*at)[k] != TMemberLookup::kNone ? &member->Landmarks[(*at)[k]] : nullptr;
          cell([&] { if (point) AppendNumber(column.Text, point->X); });
          cell([&] { if (point) AppendNumber(column.Text, point->Y); });
          continue;
        }
        IXMLPoint point = set ? set->GetValidPoint(id) : nullptr;
        cell([&] { if (point) AppendNumber(column.Text, point->GetX()); });
        cell([&] { if (point) AppendNumber(column.Text, point->GetY()); });
      }
      continue;
    }
    IXMLVariables variables = p == 0 && set ? set->GetVariables() : nullptr;
    const std::vector<std::size_t>* at = member ? &texts.Positions(member->VariableIds, member->VariableIndexes) : nullptr;
    for (std::size_t k = 0; k < Block.Ids.size(); ++k) {
      const std::string& id = Block.Ids[k];
      std::string value, deviation;
      if (p > 0) {
        if (const TMemberAnalysis::TVariableTexts* variable =
                at && (*at)[k] != TMemberLookup::kNone ? &member->Variables[(*at)[k]] : nullptr) {
          value = variable->Value;
          deviation = variable->Deviation;
        }
      } else if (IXMLVariable variable = variables ? variables->GetVariable(id) : nullptr) {
        value = variable->VarValue();
        deviation = variable->Deviation();
      }
      cell([&] { AppendField(column.Text, value); });
      if (!ShortDataSet) cell([&] { AppendField(column.Text, deviation); });
    }
  }
  Table.AppendTo(Out);
}
