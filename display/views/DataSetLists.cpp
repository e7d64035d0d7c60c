#include "display/views/DataSetLists.h"

#include <algorithm>
#include <bit>
#include <exception>
#include <functional>
#include <optional>
#include <string_view>

#include "display/drawing/DrawingSettings.h"
#include "display/render/GLObjects.h"
#include "display/views/DataSetDrawer.h"
#include "model/Collections.h"
#include "model/Environment.h"
#include "model/Patient.h"
#include "model/Point.h"
#include "model/PointData.h"
#include "model/PredefinedStructures.h"
#include "model/Simulation.h"
#include "model/Stage.h"
#include "model/XMLNode.h"
#include "model/XMLWriter.h"

// One data set's recorded tracing in one analysis and drawing.
struct TDataSetLists::TEntry : TLists {
  IXMLDataSet Set;
  std::string Analysis;
  TNodeRef<TXMLDrawing> Drawing;
  std::uint64_t DrawingStamp = 0;
  // What they were drawn from beside the drawing: the analysis' elements, the data set's type and
  // drawing conditions. The change epoch closed once the lists were recorded: they hold while no
  // element of the analysis but its variables has a change stamp above it.
  TNodeRef<TXMLPointData> AnalysisNode;
  std::vector<const void*> Elements;
  std::string Type;
  std::vector<std::string> Conditions;
  std::uint64_t Epoch = 0;
  // Of the analysis' point sets as recorded.
  std::uint64_t Points = 0;
  // Of what the analysis held but its variables, by content alone (TDigests::Content).
  std::uint64_t Content = 0;
  bool Stale = false;
  bool Used = false;
  // With KeepFootprints: what the fill and outline lists draw, and the recording they replaced with
  // what that drew (Previous 0: none).
  std::vector<TGLMark> FillMarks, OutlineMarks, PreviousFillMarks, PreviousOutlineMarks;
  int Previous = 0;
};

namespace {

// Two digests of an analysis, taken in one walk. Nodes: the analysis' point sets, nested ones
// among them: each set's and point's node, each point's Id, coordinates and their validity. A
// recomputation stamps the sets it rewrote even where every coordinate came out as it was.
// Content: everything the analysis holds but its variables, whichever nodes hold it: its
// attributes, its other elements as written, each set's name and Id and each point's Id,
// coordinates and validity; a simulation run again builds its analyses in new nodes, most of them
// with what the old ones held.
struct TDigests {
  std::uint64_t Nodes = 1469598103934665603ull, Content = 1469598103934665603ull;
};

void Mix(std::uint64_t& h, std::uint64_t v) {
  h ^= v;
  h *= 1099511628211ull;
}

void MixPoints(const IXMLNode& Set, TDigests& d, bool content) {
  Mix(d.Nodes, std::uint64_t(std::uintptr_t(Set.get())));
  if (content) {
    Mix(d.Content, std::hash<std::string>{}(Set->NodeName()));
    Mix(d.Content, std::hash<std::string>{}(Set->Attribute("Id")));
  }
  for (const IXMLNode& c : Set->Children()) {
    if (c->TryAs<TXMLPoints>()) {
      MixPoints(c, d, content);
      continue;
    }
    const std::shared_ptr<TXMLPoint> p = c->TryAs<TXMLPoint>();
    if (!p) continue;
    std::uint64_t v = 1469598103934665603ull;
    Mix(v, std::hash<std::string>{}(p->GetId()));
    for (const double x : {p->GetX(), p->GetY(), p->GetZ()}) Mix(v, std::bit_cast<std::uint64_t>(x));
    Mix(v, std::uint64_t(p->IsValid2D()) | std::uint64_t(p->IsValid3D()) << 1);
    Mix(d.Nodes, std::uint64_t(std::uintptr_t(p.get())));
    Mix(d.Nodes, v);
    if (content) Mix(d.Content, v);
  }
}

TDigests WalkDigests(const IXMLPointData& Analysis, bool Content) {
  TDigests d;
  if (Content)
    for (const auto& [name, value] : Analysis->Attributes()) {
      Mix(d.Content, std::hash<std::string>{}(name));
      Mix(d.Content, std::hash<std::string>{}(value));
    }
  for (const IXMLNode& e : Analysis->Children()) {
    if (e->TryAs<TXMLPoints>())
      MixPoints(e, d, Content);
    else if (Content && e->NodeName() != "Variables")
      Mix(d.Content, std::hash<std::string>{}(XmlNodeToString(e)));
  }
  return d;
}

// The digests last taken of a few analyses, with the change epoch closed once each was taken:
// every view's lists of an analysis ask for them after the same recomputation.
struct TDigestsTaken {
  TNodeRef<TXMLPointData> Analysis;
  std::vector<const void*> Elements;
  std::uint64_t Epoch = 0;
  bool Content = false;
  TDigests Digests;
};
constexpr std::size_t kDigestsKept = 64;

TDigests DigestsOf(const IXMLPointData& Analysis, bool Content) {
  static std::list<TDigestsTaken> taken;
  std::vector<const void*> elements;
  std::uint64_t stamp = 0;
  for (const IXMLNode& e : Analysis->Children()) {
    elements.push_back(e.get());
    if (e->NodeName() != "Variables") stamp = std::max(stamp, e->ChangeStamp());
  }
  const TNodeRef<TXMLPointData> ref(Analysis);
  const auto it = std::find_if(taken.begin(), taken.end(), [&](const TDigestsTaken& t) { return t.Analysis == ref; });
  if (it != taken.end() && it->Elements == elements && stamp <= it->Epoch && (it->Content || !Content))
    return it->Digests;
  if (it != taken.end()) taken.erase(it);
  TDigestsTaken t{ref, std::move(elements), 0, Content, WalkDigests(Analysis, Content)};
  t.Epoch = TXMLNode::TakeChangeEpoch();
  taken.push_front(std::move(t));
  if (taken.size() > kDigestsKept) taken.pop_back();
  return taken.front().Digests;
}

}  // namespace

TDataSetLists::TKey TDataSetLists::KeyOf(const IXMLPatient& Patient, unsigned FontBase,
                                         const IXMLPredefinedStructures& Structures,
                                         const IXMLEnvironment& Environment, const TDrawingSettings* Switches) {
  TKey key{Patient, FontBase, Structures, Structures ? Structures->ChangeStamp() : 0, Environment,
           Environment ? Environment->ChangeStamp() : 0, {}};
  if (Switches) Switches->AddConditions(key.Conditions);
  return key;
}

TDataSetLists::TDataSetLists() = default;

TDataSetLists::~TDataSetLists() = default;

void TDataSetLists::Begin(const TKey& Key, bool Anew) {
  if (Anew || !(Key == FKey)) {
    Clear();
    FKey = Key;
  }
  // What a recording replaced is of use only to the render that made it.
  for (TEntry& l : FEntries) {
    l.Used = false;
    l.Previous = 0;
    l.PreviousFillMarks = {};
    l.PreviousOutlineMarks = {};
  }
}

const TDataSetLists::TLists& TDataSetLists::Of(const IXMLPatient& Patient, const IXMLDataSet& Set,
                                               const std::string& Name, const IXMLDrawing& Drawing,
                                               const IXMLPointData& Analysis, bool Trusted,
                                               TDataSetDrawer& Drawer) {
  auto it = std::find_if(FEntries.begin(), FEntries.end(), [&](const TEntry& l) {
    return l.Set == Set && l.Analysis == Name && l.Drawing == TNodeRef(Drawing);
  });
  if (it == FEntries.end()) {
    it = FEntries.insert(FEntries.end(), TEntry{});
    it->Set = Set;
    it->Analysis = Name;
    it->Drawing = Drawing;
    it->Stale = true;
  }
  TEntry& l = *it;
  l.Used = true;
  if (!l.Stale && Trusted) return l;
  // The variables change with every measurement and are not drawn.
  std::vector<const void*> elements;
  std::uint64_t stamp = 0, pointsStamp = 0;
  for (const IXMLNode& e : Analysis->Children()) {
    elements.push_back(e.get());
    if (e->NodeName() == "Variables") continue;
    std::uint64_t& s = e->TryAs<TXMLPoints>() ? pointsStamp : stamp;
    s = std::max(s, e->ChangeStamp());
  }
  std::string type;
  std::vector<std::string> conditions;
  bool known = true;
  try {
    TDataSetDrawer::TLook look = TDataSetDrawer::LookOf(*Patient, Set);
    type = std::move(look.Type);
    conditions = std::move(look.Conditions);
  } catch (const std::exception&) {
    // Recorded anew, which reports it.
    known = false;
  }
  if (known && !l.Stale && l.AnalysisNode == TNodeRef(Analysis) && l.DrawingStamp == Drawing->ChangeStamp() &&
      l.Elements == elements && stamp <= l.Epoch && l.Type == type && l.Conditions == conditions) {
    if (pointsStamp <= l.Epoch) return l;
    if (DigestsOf(Analysis, false).Nodes == l.Points) {
      l.Epoch = TXMLNode::TakeChangeEpoch();
      return l;
    }
  }
  // What the recorded nodes held, held again by them or by others (a simulation run again builds
  // over its earlier analyses or in new nodes), draws what it drew.
  if (known && !l.Stale && l.Recording != 0 && l.DrawingStamp == Drawing->ChangeStamp() && l.Type == type &&
      l.Conditions == conditions) {
    if (const TDigests d = DigestsOf(Analysis, true); d.Content == l.Content) {
      l.AnalysisNode = Analysis;
      l.Elements = std::move(elements);
      l.Epoch = TXMLNode::TakeChangeEpoch();
      l.Points = d.Nodes;
      return l;
    }
  }
  l.Stale = false;
  l.AnalysisNode = Analysis;
  l.DrawingStamp = Drawing->ChangeStamp();
  const bool marked = KeepFootprints && l.Recording != 0 && !(l.FillMarks.empty() && l.OutlineMarks.empty());
  l.Previous = marked ? l.Recording : 0;
  l.PreviousFillMarks = marked ? std::move(l.FillMarks) : std::vector<TGLMark>{};
  l.PreviousOutlineMarks = marked ? std::move(l.OutlineMarks) : std::vector<TGLMark>{};
  l.FillMarks.clear();
  l.OutlineMarks.clear();
  l.Recording = ++FRecorded;
  CompileGLList(l.Fill, [&] {
    std::optional<TGLFootprintRecording> marks;
    if (KeepFootprints) marks.emplace(l.FillMarks);
    Drawer.DataSetFill(Set, Drawing, Analysis);
  });
  CompileGLList(l.Outline, [&] {
    std::optional<TGLFootprintRecording> marks;
    if (KeepFootprints) marks.emplace(l.OutlineMarks);
    Drawer.DataSetOutline(Set, Drawing, false, Analysis);
  });
  // Recording rebuilt the analysis' constructed points (a new element among them, perhaps): what
  // it drew from is what the analysis holds now.
  l.Epoch = TXMLNode::TakeChangeEpoch();
  const TDigests digests = DigestsOf(Analysis, true);
  l.Points = digests.Nodes;
  l.Content = digests.Content;
  l.Elements.clear();
  for (const IXMLNode& e : Analysis->Children()) l.Elements.push_back(e.get());
  l.Type = type;
  l.Conditions = conditions;
  if (!known) l.Stale = true;
  return l;
}

void TDataSetLists::End(const IXMLPatient& Patient) {
  std::vector<const void*> held;
  for (IXMLStage s = Patient->Stages()->GetFirst(); s; s = Patient->Stages()->GetNext(s)) held.push_back(s.get());
  if (Patient->Simulations())
    for (IXMLSimulation s = Patient->Simulations()->GetFirst(); s; s = Patient->Simulations()->GetNext(s))
      held.push_back(s.get());
  for (TEntry& l : FEntries)
    l.Used = l.Used || std::find(held.begin(), held.end(), static_cast<const void*>(l.Set.get())) != held.end();
  for (TEntry& l : FEntries) {
    if (l.Used) continue;
    DeleteGLList(l.Outline);
    DeleteGLList(l.Fill);
  }
  std::erase_if(FEntries, [](const TEntry& l) { return !l.Used; });
}

void TDataSetLists::MarkStale(const std::vector<IXMLDataSet>& Sets) {
  for (TEntry& l : FEntries)
    for (const IXMLDataSet& s : Sets)
      if (s && l.Set == s) l.Stale = true;
}

void TDataSetLists::Clear() {
  for (TEntry& l : FEntries) {
    DeleteGLList(l.Outline);
    DeleteGLList(l.Fill);
  }
  FEntries.clear();
  FKey = {};
}

namespace {

// The marks of the primitives in which two recordings of one list differ, pairwise in their order.
void Differing(const std::vector<TGLMark>& Before, const std::vector<TGLMark>& After, std::vector<TGLMark>& Out) {
  if (Before.size() != After.size()) {
    Out.insert(Out.end(), Before.begin(), Before.end());
    Out.insert(Out.end(), After.begin(), After.end());
    return;
  }
  for (std::size_t i = 0; i < Before.size(); ++i)
    if (!(Before[i] == After[i])) {
      Out.push_back(Before[i]);
      Out.push_back(After[i]);
    }
}

}  // namespace

bool TDataSetLists::Difference(int Before, int After, std::vector<TGLMark>& Out) const {
  for (const TEntry& l : FEntries) {
    if (l.Recording != After) continue;
    if (l.Previous == 0 || l.Previous != Before) return false;
    Differing(l.PreviousFillMarks, l.FillMarks, Out);
    Differing(l.PreviousOutlineMarks, l.OutlineMarks, Out);
    return true;
  }
  return false;
}

int TDataSetLists::ListCount() const {
  int count = 0;
  for (const TEntry& l : FEntries) count += (l.Outline != 0) + (l.Fill != 0);
  return count;
}
