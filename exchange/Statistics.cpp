#include "exchange/Statistics.h"

#include <algorithm>
#include <cstdlib>
#include <bit>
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
#include <condition_variable>
#include <limits>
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
#include "model/Collections.h"
#include "model/Encoding.h"
#include "model/Errors.h"
#include "model/FileBugs.h"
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

// The children of an analysis the member keeps in its TMemberAnalysis instead.
bool LandmarksOrVariables(std::string_view name) {
  return name == "Points" || name == "PhotoPoints" || name == "CalculatedPoints" || name == "BackupPoints" ||
         name == "BackupCalculatedPoints" || name == "Variables";
}

// The Ids of the points of a set and of its nested sets, each nested one under its prefix.
void CollectPointIds(const IXMLPoints& set, const std::string& prefix, std::vector<std::string>& ids) {
  if (!set) return;
  // As many points in the index as children: the index names them all, without a walk.
  if (set->Count() == set->ChildCount()) {
    for (std::string& id : set->GetHashKeys()) ids.push_back(prefix.empty() ? std::move(id) : prefix + id);
    return;
  }
  for (IXMLNode child = set->FirstChild(); child; child = child->NextSibling()) {
    if (IXMLPoint point = child->TryAs<TXMLPoint>()) ids.push_back(prefix + point->GetId());
    else if (IXMLPoints nested = child->TryAs<TXMLPoints>()) CollectPointIds(nested, prefix + nested->Attribute("Id") + ".", ids);
  }
}

void SortUnique(std::vector<std::string>& ids) {
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
}

// Every Id the analysis may answer a valid landmark for, with that landmark as it answers it.
TMemberAnalysis TakeAnalysis(const IXMLPointData& analysis) {
  TMemberAnalysis result;
  std::vector<std::string> ids;
  CollectPointIds(analysis->Points(), "", ids);
  CollectPointIds(analysis->CalculatedPoints(), "", ids);
  CollectPointIds(analysis->PhotoPoints(), "photo.", ids);
  SortUnique(ids);
  for (std::string& id : ids)
    if (IXMLPoint point = analysis->GetValidPoint(id)) {
      const double x = point->GetX(), y = point->GetY();
      result.Landmarks.push_back({std::move(id), x, y});
    }
  result.Landmarks.shrink_to_fit();
  if (IXMLVariables variables = analysis->GetVariables()) {
    ids.clear();
    for (IXMLVariable v = variables->GetFirst(); v; v = variables->GetNext(v)) ids.push_back(v->Id());
    SortUnique(ids);
    for (std::string& id : ids)
      if (IXMLVariable v = variables->GetVariable(id)) result.Variables.push_back({std::move(id), v->VarValue(), v->Deviation()});
    result.Variables.shrink_to_fit();
  }
  return result;
}

// Copies Source's attributes and children into Target, down through the data sets and their
// analyses; the analyses' landmark sets and variables go to Analyses, by the copy's element.
void CopyLean(const IXMLNode& target, const IXMLNode& source,
              std::unordered_map<const TXMLNode*, TMemberAnalysis>& analyses) {
  for (const auto& [name, value] : source->Attributes()) target->SetAttribute(name, value);
  const IXMLPointData analysis = source->TryAs<TXMLPointData>();
  if (analysis) analyses.emplace(target.get(), TakeAnalysis(analysis));
  for (IXMLNode child = source->FirstChild(); child; child = child->NextSibling()) {
    const std::string name = child->NodeName();
    if (analysis && LandmarksOrVariables(name)) continue;
    if (child->TryAs<TXMLStages>() || child->TryAs<TXMLSimulations>() || child->TryAs<TXMLDataSet>() ||
        child->TryAs<TXMLPointData>())
      CopyLean(target->AddChild(name), child, analyses);
    else
      target->AppendCopy(child);
  }
}

// The children of an analysis that no drawing reads.
bool NotDrawn(std::string_view name) {
  return name == "Variables" || name == "BackupPoints" || name == "BackupCalculatedPoints";
}

// Removes what no drawing reads from the data sets' analyses, down from Node.
void StripUndrawn(const IXMLNode& node) {
  const IXMLPointData analysis = node->TryAs<TXMLPointData>();
  for (IXMLNode child = node->FirstChild(); child;) {
    IXMLNode next = child->NextSibling();
    if (analysis && NotDrawn(child->NodeName())) node->RemoveChild(child);
    else if (child->TryAs<TXMLStages>() || child->TryAs<TXMLSimulations>() || child->TryAs<TXMLDataSet>() ||
             child->TryAs<TXMLPointData>())
      StripUndrawn(child);
    child = std::move(next);
  }
}

// Calls Visit for every constructed point of the data sets' analyses below Node, in document
// order: only they keep fractions; a landmark is stored in whole units.
template <class F>
void ForEachConstructedPoint(const IXMLNode& node, const F& visit, bool constructed = false) {
  const bool analysis = !constructed && node->TryAs<TXMLPointData>();
  for (IXMLNode child = node->FirstChild(); child; child = child->NextSibling()) {
    if (constructed) {
      if (IXMLPoint point = child->TryAs<TXMLPoint>()) visit(*point);
      else if (child->TryAs<TXMLPoints>()) ForEachConstructedPoint(child, visit, true);
    } else if (analysis) {
      if (child->NodeName() == "CalculatedPoints") ForEachConstructedPoint(child, visit, true);
    } else if (child->TryAs<TXMLStages>() || child->TryAs<TXMLSimulations>() || child->TryAs<TXMLDataSet>() ||
               child->TryAs<TXMLPointData>()) {
      ForEachConstructedPoint(child, visit);
    }
  }
}

// The coordinates of the constructed points as the recomputation left them: their texts round them
// to whole units, the constructions and the drawing read their fractions.
std::vector<double> ExactCoordinates(const IXMLNode& patient) {
  std::vector<double> values;
  ForEachConstructedPoint(patient, [&](TXMLPoint& point) {
    values.push_back(point.GetX());
    values.push_back(point.GetY());
    values.push_back(point.GetZ());
  });
  return values;
}

// Gives the points read back from their texts the coordinates ExactCoordinates took. False when
// the document does not have the points they were taken of.
bool RestoreExactCoordinates(const IXMLNode& patient, const std::vector<double>& values) {
  std::size_t at = 0;
  bool fits = true;
  ForEachConstructedPoint(patient, [&](TXMLPoint& point) {
    if (at + 3 > values.size()) {
      fits = false;
      return;
    }
    const auto restore = [&](const char* name, double (TXMLPoint::*get)(), void (TXMLPoint::*set)(double)) {
      const double exact = values[at++];
      // A coordinate read as other than 0 has its child: the look-up only for those read as 0.
      const double read = (point.*get)();
      if (std::bit_cast<std::uint64_t>(read) != std::bit_cast<std::uint64_t>(exact) && (read != 0 || point.HasChild(name)))
        (point.*set)(exact);
    };
    restore("X", &TXMLPoint::GetX, &TXMLPoint::SetX);
    restore("Y", &TXMLPoint::GetY, &TXMLPoint::SetY);
    restore("Z", &TXMLPoint::GetZ, &TXMLPoint::SetZ);
  });
  return fits && at == values.size();
}

// The writer's text without the blanks between a tag's end and the next tag, about half of it:
// the writer's '<' and '>' are the tags' own (texts and attribute values escape theirs), it
// writes no text beside child elements and a text of blanks only with its first character as a
// reference, so those blanks are indentation only, which reading drops.
std::string WithoutIndentation(std::string text) {
  std::size_t out = 0;
  for (std::size_t in = 0; in < text.size();) {
    const char c = text[in++];
    text[out++] = c;
    if (c != '>') continue;
    std::size_t next = in;
    while (next < text.size() && (text[next] == ' ' || text[next] == '\n' || text[next] == '\r' || text[next] == '\t')) ++next;
    if (next < text.size() && text[next] == '<') in = next;
  }
  text.resize(out);
  text.shrink_to_fit();
  return text;
}

// What a member keeps of its file, made from the whole recomputed document, which goes.
struct TLoadedMember {
  std::unique_ptr<TXMLDocument> Lean;
  std::unordered_map<const TXMLNode*, TMemberAnalysis> Analyses;
  std::string Text;
  std::vector<double> Coordinates;
  std::vector<TStatisticsPatient::TDrawingPart> Parts;
  std::exception_ptr Error;
};

// Where the data sets' elements and their children's lie in Text (written without indentation;
// its '<' and '>' are the tags' own), in the document order of Patient's data sets, with their
// constructed points' share of the coordinates. Empty when the text does not read as the
// document: then the whole text is read for every drawing.
std::vector<TStatisticsPatient::TDrawingPart> DrawingParts(const std::string& text, const IXMLPatient& patient,
                                                           std::size_t coordinates) {
  using TPart = TStatisticsPatient::TDrawingPart;
  std::vector<TPart> parts;
  // The element children of each data set by name, and which of them are analyses.
  std::vector<std::vector<std::pair<std::string, bool>>> children;
  std::size_t counted = 0;
  for (IXMLNode list = patient->FirstChild(); list; list = list->NextSibling()) {
    const bool simulations = list->TryAs<TXMLSimulations>() != nullptr;
    if (!simulations && !list->TryAs<TXMLStages>()) continue;
    for (IXMLNode child = list->FirstChild(); child; child = child->NextSibling()) {
      if (!child->TryAs<TXMLDataSet>()) return {};
      TPart part;
      part.Simulation = simulations;
      part.No = child->ChildText("No");
      part.FirstCoordinate = counted;
      auto& named = children.emplace_back();
      for (IXMLNode c = child->FirstChild(); c; c = c->NextSibling()) {
        const bool analysis = c->TryAs<TXMLPointData>() != nullptr;
        named.emplace_back(c->NodeName(), analysis);
        if (!analysis) continue;
        TStatisticsPatient::TAnalysisPart a;
        a.Name = c->NodeName();
        a.FirstCoordinate = counted;
        ForEachConstructedPoint(c, [&](TXMLPoint&) { counted += 3; });
        a.Coordinates = counted - a.FirstCoordinate;
        part.Analyses.push_back(std::move(a));
      }
      part.Coordinates = counted - part.FirstCoordinate;
      parts.push_back(std::move(part));
    }
  }
  if (counted != coordinates) return {};
  // The elements in the data-set lists (the patient, its lists, their data sets and their
  // children), in text order.
  struct TElement {
    std::size_t Begin, End;
    std::string_view Name;
  };
  std::vector<TElement> sets;
  std::vector<std::vector<TElement>> inside;
  int depth = 0;
  bool inList = false;
  std::size_t begin = 0, childBegin = 0;
  std::string_view childName;
  const auto closed = [&](std::size_t end) {
    if (!inList) return;
    if (depth == 3) sets.push_back({begin, end, {}});
    if (depth == 4) {
      if (inside.size() < sets.size() + 1) inside.resize(sets.size() + 1);
      inside[sets.size()].push_back({childBegin, end, childName});
    }
  };
  for (std::size_t at = text.find('<'); at != std::string::npos; at = text.find('<', at + 1)) {
    const std::size_t close = text.find('>', at);
    if (close == std::string::npos || at + 1 >= text.size()) return {};
    const char kind = text[at + 1];
    if (kind == '?' || kind == '!') {
      if (text.compare(at, 4, "<!--") == 0 || text.compare(at, 9, "<![CDATA[") == 0) return {};
      continue;
    }
    if (kind == '/') {
      closed(close + 1);
      if (depth == 2) inList = false;
      --depth;
    } else {
      ++depth;
      const std::size_t name = at + 1;
      const std::size_t nameEnd = std::min(text.find_first_of(" />", name), close);
      const std::string_view tag(text.data() + name, nameEnd - name);
      if (depth == 2) inList = tag == "Stages" || tag == "Simulations";
      if (depth == 3) begin = at;
      if (depth == 4) {
        childBegin = at;
        childName = tag;
      }
      if (text[close - 1] == '/') {
        closed(close + 1);
        if (depth == 2) inList = false;
        --depth;
      }
    }
    at = close;
  }
  if (sets.size() != parts.size()) return {};
  inside.resize(sets.size());
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string_view tag = parts[i].Simulation ? "<Simulation" : "<Stage";
    const std::string number = "<No>" + parts[i].No + "</No>";
    const std::string_view span(text.data() + sets[i].Begin, sets[i].End - sets[i].Begin);
    if (span.substr(0, tag.size()) != tag || span.find(number) == std::string_view::npos) return {};
    parts[i].Begin = sets[i].Begin;
    parts[i].End = sets[i].End;
    // The analyses' spans, where the children read as the data set's; else it is read whole.
    bool paired = inside[i].size() == children[i].size();
    for (std::size_t c = 0; paired && c < children[i].size(); ++c) paired = inside[i][c].Name == children[i][c].first;
    if (!paired) {
      parts[i].Analyses.clear();
      continue;
    }
    std::size_t a = 0;
    for (std::size_t c = 0; c < children[i].size(); ++c)
      if (children[i][c].second) {
        parts[i].Analyses[a].Begin = inside[i][c].Begin;
        parts[i].Analyses[a].End = inside[i][c].End;
        ++a;
      }
  }
  return parts;
}

// The analyses of the data sets in document order, each with what TXMLPointData::BuiltFor
// answers, by data set.
std::vector<std::vector<std::optional<std::string>>> BuiltFor(const IXMLPatient& patient,
                                                              const IXMLPredefinedStructures& structures) {
  std::vector<std::vector<std::optional<std::string>>> result;
  for (IXMLNode list = patient->FirstChild(); list; list = list->NextSibling()) {
    if (!list->TryAs<TXMLSimulations>() && !list->TryAs<TXMLStages>()) continue;
    for (IXMLNode set = list->FirstChild(); set; set = set->NextSibling()) {
      std::vector<std::optional<std::string>>& analyses = result.emplace_back();
      for (IXMLNode child = set->FirstChild(); child; child = child->NextSibling())
        if (const IXMLPointData analysis = child->TryAs<TXMLPointData>()) analyses.push_back(analysis->BuiltFor(structures));
    }
  }
  return result;
}

// The analyses of Patient's data sets, whose BuiltFor answers as the loading's are Built (by data
// set in document order, by analysis in its), told that their constructed points are as the
// loading built them; a data set whose analyses do not pair with its answers is left to build
// its points again.
void TakeAsBuilt(const IXMLPatient& patient, const std::vector<std::vector<const std::optional<std::string>*>>& built,
                 const IXMLPredefinedStructures& structures) {
  std::size_t at = 0;
  for (IXMLNode list = patient->FirstChild(); list; list = list->NextSibling()) {
    if (!list->TryAs<TXMLSimulations>() && !list->TryAs<TXMLStages>()) continue;
    for (IXMLNode set = list->FirstChild(); set; set = set->NextSibling(), ++at) {
      if (at >= built.size()) return;
      std::vector<IXMLPointData> analyses;
      for (IXMLNode child = set->FirstChild(); child; child = child->NextSibling())
        if (IXMLPointData analysis = child->TryAs<TXMLPointData>()) analyses.push_back(std::move(analysis));
      if (analyses.size() != built[at].size()) continue;
      for (std::size_t a = 0; a < analyses.size(); ++a)
        if (*built[at][a]) analyses[a]->TakeAsBuilt(structures, **built[at][a]);
    }
  }
}

TLoadedMember LoadMember(const std::string& name, const TPatientReferences& references) {
  TLoadedMember result;
  std::unique_ptr<TXMLDocument> doc = LoadPatientFile(name, references);
  std::vector<std::vector<std::optional<std::string>>> built = BuiltFor(GetPatient(*doc), references.PredefinedStructures);
  result.Lean = std::make_unique<TXMLDocument>();
  CopyLean(GetPatient(*result.Lean), GetPatient(*doc), result.Analyses);
  // The recomputed landmarks, simulated ones among them, as text: reading it back is what drawing
  // the member costs, not a recomputation of the whole file.
  StripUndrawn(GetPatient(*doc));
  result.Text = WithoutIndentation(XmlNodeToString(doc->DocumentElement()));
  result.Coordinates = ExactCoordinates(GetPatient(*doc));
  result.Parts = DrawingParts(result.Text, GetPatient(*doc), result.Coordinates.size());
  if (built.size() == result.Parts.size())
    for (std::size_t i = 0; i < built.size(); ++i) {
      std::vector<TStatisticsPatient::TAnalysisPart>& analyses = result.Parts[i].Analyses;
      if (analyses.size() != built[i].size()) continue;
      for (std::size_t a = 0; a < analyses.size(); ++a) analyses[a].BuiltFor = std::move(built[i][a]);
    }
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

// The cores the process may run on.
std::size_t UsableCores() {
  std::size_t cores = std::thread::hardware_concurrency();
#ifdef __linux__
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) cores = std::size_t(CPU_COUNT(&set));
#endif
  return std::max<std::size_t>(cores, 1);
}

// Threads to work on Count members with: one a core the process may run on, no more than Most
// and no more than there are members.
std::size_t LoadingThreads(std::size_t count, std::size_t most) {
  return std::clamp<std::size_t>(std::min(UsableCores(), most), 1, std::max<std::size_t>(count, 1));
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
  std::size_t done = 0, running = 0;
  const auto work = [&](const TPatientReferences& refs) {
    for (std::size_t i; (i = next.fetch_add(1)) < count && i < limit.load();) {
      load(i, refs);
      {
        const std::lock_guard lock(mutex);
        ++done;
      }
      doneChanged.notify_all();
    }
  };
  const std::size_t threads = LoadingThreads(count, std::numeric_limits<std::size_t>::max());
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
          work(copy.References);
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
  // The calling thread loads too, and tells each member done, its own and the helpers', as it
  // waits for the last of them.
  std::size_t told = 0;
  const auto tell = [&](std::unique_lock<std::mutex>& lock) {
    if (done == told) return;
    told = done;
    if (!progress) return;
    lock.unlock();
    progress(told);
    lock.lock();
  };
  const auto ownWork = [&] {
    for (std::size_t i; (i = next.fetch_add(1)) < count && i < limit.load();) {
      load(i, references);
      std::unique_lock lock(mutex);
      ++done;
      tell(lock);
    }
  };
  ownWork();
  std::unique_lock lock(mutex);
  while (running > 0) {
    doneChanged.wait(lock, [&] { return running == 0 || done != told; });
    tell(lock);
  }
  tell(lock);
}

// Calls Work(I) for every I below Count, shared out among the loading threads.
void ShareOutPlain(std::size_t count, const std::function<void(std::size_t)>& work) {
  std::atomic<std::size_t> next{0};
  const auto run = [&] {
    for (std::size_t i; (i = next.fetch_add(1)) < count;) work(i);
  };
  std::vector<std::jthread> helpers;
  for (std::size_t t = 1; t < LoadingThreads(count, 4); ++t) {
    try {
      helpers.emplace_back(run);
    } catch (const std::system_error&) {
      break;  // the threads started share the rest
    }
  }
  run();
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

template <class T>
const T* FindById(const std::vector<T>& items, std::string_view id) {
  const auto found = std::lower_bound(items.begin(), items.end(), id, [](const T& item, std::string_view key) { return item.Id < key; });
  return found != items.end() && found->Id == id ? &*found : nullptr;
}

const TMemberAnalysis::TLandmark* TMemberAnalysis::ValidPoint(std::string_view Id) const { return FindById(Landmarks, Id); }

const TMemberAnalysis::TVariableTexts* TMemberAnalysis::Variable(std::string_view Id) const { return FindById(Variables, Id); }

TStatistics::TStatistics(std::string AFilename) : Filename(std::move(AFilename)), FGeneration(NextGeneration()) {}

TStatistics::~TStatistics() = default;

std::vector<std::size_t> TStatistics::VisibleMembers() const {
  std::vector<std::size_t> result;
  for (std::size_t i = 0; i < Patients.size(); ++i)
    if (Patients[i]->Patient && Patients[i]->Visible) result.push_back(i);
  return result;
}

std::vector<IXMLPatient> TStatistics::MemberPatients(const std::vector<std::size_t>& Members,
                                                    const std::vector<std::pair<bool, int>>& DataSets,
                                                    const std::string& Analysis) const {
  // The recomputed document the member was loaded as, read back from its text: of the data sets
  // and the analysis asked for only, where the text's parts are known.
  std::vector<TStatisticsPatient*> asked, pending;
  for (const std::size_t i : Members) {
    TStatisticsPatient* member = i < Patients.size() && Patients[i]->Patient ? Patients[i].get() : nullptr;
    asked.push_back(member);
    if (member && !member->DrawnDoc && !member->DrawingText.empty() &&
        std::find(pending.begin(), pending.end(), member) == pending.end())
      pending.push_back(member);
  }
  const auto wanted = [&](const TStatisticsPatient::TDrawingPart& part) {
    return DataSets.empty() || std::any_of(DataSets.begin(), DataSets.end(), [&](const std::pair<bool, int>& d) {
             return d.first == part.Simulation && std::atoi(part.No.c_str()) == d.second;
           });
  };
  const std::uint64_t structuresStamp = FReferences.PredefinedStructures ? FReferences.PredefinedStructures->ChangeStamp() : 0;
  ShareOutPlain(pending.size(), [&](std::size_t i) {
    const TStatisticsPatient& member = *pending[i];
    // Besides the analysis drawn, its data set's drawing conditions read the Lateral and whether
    // there is an Articulator. Points built for other structures are built again, and building
    // them may read any analysis: then the data sets are read whole.
    const bool asBuilt = structuresStamp == member.BuiltWithStamp;
    const auto keep = [&](const TStatisticsPatient::TAnalysisPart& a) {
      return Analysis.empty() || !asBuilt || a.Name == Analysis || a.Name == "Lateral" || a.Name == "Articulator";
    };
    try {
      auto doc = std::make_unique<TXMLDocument>();
      std::vector<double> coordinates;
      // The built-for answers of the analyses the document holds, by data set in its order.
      std::vector<std::vector<const std::optional<std::string>*>> built;
      const auto take = [&](const TStatisticsPatient::TSpan& span) {
        const auto first = member.DrawingCoordinates.begin() + std::ptrdiff_t(span.FirstCoordinate);
        coordinates.insert(coordinates.end(), first, first + std::ptrdiff_t(span.Coordinates));
      };
      if (member.DrawingParts.empty()) {
        doc->LoadFromString(member.DrawingText);
        coordinates = member.DrawingCoordinates;
      } else {
        // The text without the spans left out, which lie in text order.
        std::string text;
        std::size_t from = 0;
        const auto skip = [&](const TStatisticsPatient::TSpan& span) {
          text.append(member.DrawingText, from, span.Begin - from);
          from = span.End;
        };
        for (const TStatisticsPatient::TDrawingPart& part : member.DrawingParts) {
          if (!wanted(part)) {
            skip(part);
            continue;
          }
          std::vector<const std::optional<std::string>*>& answers = built.emplace_back();
          if (part.Analyses.empty()) {
            take(part);  // analyses not known apart: all of it, built again
            continue;
          }
          for (const TStatisticsPatient::TAnalysisPart& a : part.Analyses)
            if (keep(a)) {
              take(a);
              answers.push_back(&a.BuiltFor);
            } else {
              skip(a);
            }
        }
        text.append(member.DrawingText, from, std::string::npos);
        doc->LoadFromString(text);
      }
      if (IXMLPatient patient = GetPatient(*doc); patient && RestoreExactCoordinates(patient, coordinates)) {
        if (asBuilt) TakeAsBuilt(patient, built, FReferences.PredefinedStructures);
        pending[i]->DrawnDoc = std::move(doc);
      }
    } catch (...) {
      // Such a member is not drawn.
    }
  });
  std::vector<IXMLPatient> result;
  for (TStatisticsPatient* member : asked) result.push_back(member && member->DrawnDoc ? GetPatient(*member->DrawnDoc) : nullptr);
  return result;
}

void TStatistics::ReleaseMemberPatients() const {
  for (const auto& member : Patients) member->DrawnDoc.reset();
}

const TMemberAnalysis* TStatistics::MemberAnalysis(std::size_t Member, const IXMLPointData& Analysis) const {
  if (!Analysis || Member >= Patients.size()) return nullptr;
  const TXMLNode* key = Analysis.get();
  const auto& own = Patients[Member]->Analyses;
  if (const auto found = own.find(key); found != own.end()) return &found->second;
  if (const auto found = FMergedAnalyses.find(key); found != FMergedAnalyses.end()) return found->second;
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
  FReferences = references;
  std::vector<TStatisticsPatient*> pending;
  for (const auto& member : Patients) {
    std::error_code error;
    if (!member->XMLPatientDoc && std::filesystem::is_regular_file(member->Filename, error))
      pending.push_back(member.get());
  }
  if (pending.empty()) return;
  const std::uint64_t structuresStamp = references.PredefinedStructures ? references.PredefinedStructures->ChangeStamp() : 0;

  // Each member is loaded on its own documents, so the members are shared out among threads;
  // they are taken over in list order afterwards. Once one fails, none after it is loaded.
  std::vector<TLoadedMember> loaded(pending.size());
  std::atomic<std::size_t> failed{pending.size()};
  ShareOut(pending.size(), references, failed, [&](std::size_t i, const TPatientReferences& refs) {
    try {
      loaded[i] = LoadMember(pending[i]->Filename, refs);
    } catch (...) {
      loaded[i].Error = std::current_exception();
      for (std::size_t first = failed.load(); i < first && !failed.compare_exchange_weak(first, i);) {
      }
    }
  }, Progress ? std::function<void(std::size_t)>([&](std::size_t done) { Progress(done, pending.size()); }) : nullptr);
  for (std::size_t i = 0; i < pending.size(); ++i) {
    TLoadedMember& result = loaded[i];
    if (result.Error) std::rethrow_exception(result.Error);
    TStatisticsPatient& member = *pending[i];
    member.DrawingText = std::move(result.Text);
    member.DrawingCoordinates = std::move(result.Coordinates);
    member.DrawingParts = std::move(result.Parts);
    member.BuiltWithStamp = structuresStamp;
    member.Analyses = std::move(result.Analyses);
    member.Patient = GetPatient(*result.Lean);
    member.XMLPatientDoc = std::move(result.Lean);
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

std::string TStatistics::AgeText(const IXMLAge& Age) {
  if (!Age || !Age->Valid()) return "";
  if (Age->Adult()) return "18";
  return FloatToStrDot(RoundHalfEven(Age->Age() * 100 / 365.25) / 100);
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
  for (const auto& member : Patients) values.push_back(sexOf(member->Patient));
  WriteRow(Out, "Patient", "", "", "maindata.sex", values);
}

// The data sets of the table per patient (the mean first) and slot.
TStatistics::TDataSetSlots TStatistics::TableSlots(bool Simulations) const {
  TDataSetSlots slots(Patients.size() + 1);
  for (int s = 1; s <= 9; ++s)
    slots[0][s - 1] = Simulations ? IXMLDataSet(MeanPatient->GetSimulationByNo(s)) : IXMLDataSet(MeanPatient->GetStageByNo(s));
  for (std::size_t i = 0; i < Patients.size(); ++i)
    for (int s = 0; s < 9; ++s) {
      if (Simulations && i < FSimulationSlots.size()) slots[i + 1][s] = FSimulationSlots[i][s];
      if (!Simulations && i < FStageSlots.size()) slots[i + 1][s] = FStageSlots[i][s];
    }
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
        const IXMLDataSet& mean = Slots[0][s - 1];
        if (!mean || !mean->GetAnalysis(analysis)) continue;
        IXMLStage stage = mean->TryAs<TXMLStage>();
        blocks.push_back({s, analysis, true, RowIds(StoredRegimens, stage ? stage->RegimenName() : "Complete", analysis)});
      }
  for (const char* analysis : kVariableAnalyses)
    for (int s = 1; s <= 9; ++s) {
      IXMLPointData meanAnalysis = AnalysisOf(Slots[0][s - 1], analysis);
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
    if (!Slots[0][s - 1]) continue;
    const auto row = [&](const char* variable, auto value) {
      std::vector<std::string> values;
      for (const auto& patient : Slots) {
        IXMLStage stage = patient[s - 1] ? patient[s - 1]->As<TXMLStage>() : nullptr;
        values.push_back(stage ? value(stage) : "");
      }
      WriteRow(Out, "Stage", std::to_string(s), "", variable, values);
    };
    const auto age = [](IXMLAge (TXMLCDS::*getter)() const) {
      return [getter](const IXMLStage& stage) {
        IXMLCDS cds = stage->CDS();
        return cds ? AgeText(((*cds).*getter)()) : std::string();
      };
    };
    row("type", [](const IXMLStage& stage) { return stage->StageType(); });
    row("chronological_age", age(&TXMLCDS::ChronologicalAge));
    row("skeletal_age", age(&TXMLCDS::SkeletalAge));
    row("dental_age", age(&TXMLCDS::DentalAge));
    // "heigth" is the row name the groups' spreadsheets have always been keyed by.
    row("heigth", [](const IXMLStage& stage) {
      IXMLNode height = stage->HeightNode();
      return height ? height->Text() : std::string();
    });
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
  for (std::size_t p = 0; p < Slots.size(); ++p) {
    TTable::TColumn& column = Table.Columns[p];
    column.Ends.reserve(rows);
    const auto cell = [&](auto append) {
      column.Text += CommaSeparator;
      append();
      column.EndCell();
    };
    IXMLPointData set = AnalysisOf(Slots[p][Block.Slot - 1], Block.Analysis);
    // Column 0 is the mean's document; the members' analyses answer from what they kept.
    const TMemberAnalysis* member = p > 0 ? MemberAnalysis(p - 1, set) : nullptr;
    if (Block.Landmarks) {
      for (const std::string& id : Block.Ids) {
        if (p > 0) {
          const TMemberAnalysis::TLandmark* point = member ? member->ValidPoint(id) : nullptr;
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
    for (const std::string& id : Block.Ids) {
      std::string value, deviation;
      if (p > 0) {
        if (const TMemberAnalysis::TVariableTexts* variable = member ? member->Variable(id) : nullptr) {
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
