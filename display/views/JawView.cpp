/*
 * Draws the jaws and arches in two stages. UpdateDrawings takes the data sets' recordings from
 * FLists, compiles the twelve lists that call them and writes FContent, a row of numbers standing
 * for what those lists draw. RenderFast joins FContent with the view, the levelling and the
 * overlay into a key: if the layer was drawn from an equal key it shows the layer, otherwise it
 * replays the lists through DrawTracings. FContent and FRecordingSlots must change together with
 * the lists, or a stale frame would pass for the present one.
 */
#include "display/views/JawView.h"

#include <GL/gl.h>

#include <bit>
#include <exception>

#include "display/drawing/Regimen.h"
#include "display/interaction/PatientSelector.h"
#include "display/render/GLObjects.h"
#include "display/render/GLTracing.h"
#include "display/views/LayerTexture.h"
#include "model/Collections.h"
#include "model/Patient.h"
#include "model/Point.h"
#include "model/PointData.h"
#include "model/Simulation.h"
#include "model/Stage.h"

TQOGLJawView::TQOGLJawView(QWidget* Parent) : TQOGLComponent(Parent) { FLists.KeepFootprints = true; }

TQOGLJawView::~TQOGLJawView() {
  // ClearDrawings deletes OpenGL objects, which needs this view's context current; when that fails
  // the call is left out.
  if (!MakeCurrentContext()) return;
  ClearDrawings();
  doneCurrent();
}

EJawOverlay TQOGLJawView::JawOverlay() const { return PS ? PS->Overlay.JawOverlay : EJawOverlay::JONone; }

void TQOGLJawView::OnCurrentJawWorldChange(TQOGLComponent&) {
  // The overlay is applied as a matrix in DrawTracings and is not recorded in the lists, so a move
  // needs no list compiled again.
  if (JawOverlay() != EJawOverlay::JONone) RepaintFast();
}

void TQOGLJawView::RenderStd() {
  UpdateDrawings();
  RenderFast();
}

void TQOGLJawView::ReleasePatient() {
  TQOGLComponent::ReleasePatient();
  ClearDrawings();
}

void TQOGLJawView::DeleteViewLists() {
  for (unsigned* h : {&DLUpperJaw, &DLUpperJawFill, &DLLowerJaw, &DLLowerJawFill, &DLUpperArch, &DLUpperArchFill,
                      &DLLowerArch, &DLLowerArchFill, &DLCurrentLowerJaw, &DLCurrentLowerJawFill, &DLCurrentUpperJaw,
                      &DLCurrentUpperJawFill})
    DeleteGLList(*h);
}

void TQOGLJawView::ClearDrawings() {
  DeleteViewLists();
  FLists.Clear();
  FContent.clear();
  FRecordingSlots.clear();
  // The layer and FLayerFrom go together, because FLayerFrom is read as the description of the
  // frame the layer holds.
  FLayer.reset();
  FLayerFrom.reset();
}

const TDataSetLists::TLists& TQOGLJawView::ListsOf(const IXMLDataSet& Set, const std::string& Name,
                                                   const IXMLDrawing& Drawing, const IXMLPointData& Analysis) {
  // Unless an edit named the data sets it changed, each list is checked against what it was drawn from.
  return FLists.Of(PS->Patient, Set, Name, Drawing, Analysis, !RebuildingAllLists(), Drawer());
}

void TQOGLJawView::RepaintDataSets(const std::vector<IXMLDataSet>& Sets) {
  // The marks must be set before the repaint: a render for named data sets does not check the
  // other lists, so an unmarked one is called as it stands.
  FLists.MarkStale(Sets);
  RepaintChanged();
}

void TQOGLJawView::UpdateDrawings() {
  // Deleted before anything can return early, so that a missing regimen leaves no old tracing on
  // the screen. The data sets' own lists outlive this and can be called again.
  DeleteViewLists();
  FContent.clear();
  FRecordingSlots.clear();
  if (!PS || !PS->Patient || !Regimens) {
    ClearDrawings();
    return;
  }
  IXMLRegimen regimen;
  try {
    regimen = PS->Patient->GetDrawingRegimen("Lateral", *Regimens);
  } catch (const std::exception& e) {
    Notify(e.what(), ENotification::NError);
  }
  if (!regimen) return;
  // Begin and End enclose the ListsOf calls of one render. The key covers what all the recordings
  // share, such as the font and the settings, so a change there records every one anew.
  FLists.Begin(TDataSetLists::KeyOf(PS->Patient, Drawer().FontBase(), PredefinedStructures, Environment, DS),
               !KeepRecordings);
  auto drawing = [&](const char* id) {
    IXMLDrawing d = regimen->GetDrawing(id);
    if (d) d->SetPredefinedStructures(PredefinedStructures);
    return d;
  };
  const auto jaw = [&](const char* id, EJawOverlay overlay, unsigned& outline, unsigned& fill, unsigned& current,
                       unsigned& currentFill) {
    IXMLDrawing d = drawing(id);
    if (!d) return;
    DrawJaw(d, JawOverlay() == overlay, outline, fill);
    DrawCurrentJaw(d, current, currentFill);
  };
  // The order of these calls fixes where each recording lies in FContent, which LayerHolds
  // compares index by index.
  jaw("LowerJaw", EJawOverlay::JOLower, DLLowerJaw, DLLowerJawFill, DLCurrentLowerJaw, DLCurrentLowerJawFill);
  jaw("UpperJaw", EJawOverlay::JOUpper, DLUpperJaw, DLUpperJawFill, DLCurrentUpperJaw, DLCurrentUpperJawFill);
  // The offsets read the laterals' constructed points, which recording the jaws has just rebuilt
  // where an analysis changed.
  std::vector<double> lower(18, 0.0), upper(18, 0.0);
  PS->CalculateArchOffsets(lower, upper);
  if (IXMLDrawing d = drawing("UpperArch")) DrawArch(d, true, upper, DLUpperArch, DLUpperArchFill);
  if (IXMLDrawing d = drawing("LowerArch")) DrawArch(d, false, lower, DLLowerArch, DLLowerArchFill);
  // The lists of the data sets hidden stay for when they are shown again; those of the data sets
  // the patient no longer holds go.
  FLists.End(PS->Patient);
}

namespace {

void Call(unsigned List) {
  if (List) glCallList(List);
}

// A data set's recording, its place in Key among Slots.
void Add(std::vector<std::uint64_t>& Key, std::vector<std::size_t>& Slots, const TDataSetLists::TLists* L) {
  // Taken before the push, so the size is the index the recording is about to get: with three
  // entries in Key the slot is 3.
  if (L) Slots.push_back(Key.size());
  // An absent recording is written as 0 and gets no slot, so LayerHolds cannot excuse a data set
  // that has gone as one merely recorded anew.
  Key.push_back(L ? std::uint64_t(L->Recording) : 0);
}

// The bits are kept rather than a rounded number, so the smallest change of an offset makes
// another key.
void Add(std::vector<std::uint64_t>& Key, double V) { Key.push_back(std::bit_cast<std::uint64_t>(V)); }

// Between the lists' parts of a key.
constexpr std::uint64_t kEndOfList = ~std::uint64_t(0);

}  // namespace

void TQOGLJawView::DrawJaw(const IXMLDrawing& Drawing, bool LeaveOutCurrent, unsigned& Outline, unsigned& Fill) {
  const IXMLPatient p = PS->Patient;
  const IXMLStage current = PS->CurrentStage();
  // These pointers are held across further ListsOf calls, so FLists must not move its entries
  // while a render collects them.
  std::vector<const TDataSetLists::TLists*> sets;
  // Under the overlay the current stage's jaw is drawn by DrawCurrentJaw's lists with a transform
  // of its own; kept here too, it would appear twice.
  for (IXMLStage s = p->Stages()->GetFirst(); s; s = p->Stages()->GetNext(s))
    if (s->Visible() && s->Lateral() && !(LeaveOutCurrent && s == current))
      sets.push_back(&ListsOf(s, "Lateral", Drawing, s->Lateral()));
  if (p->Simulations())
    for (IXMLSimulation s = p->Simulations()->GetFirst(); s; s = p->Simulations()->GetNext(s))
      if (s->Visible() && s->Lateral()) sets.push_back(&ListsOf(s, "Lateral", Drawing, s->Lateral()));
  for (const TDataSetLists::TLists* l : sets) Add(FContent, FRecordingSlots, l);
  // Without this mark the recordings 5, 7, 9 could mean two data sets with 9 as the current jaw,
  // or one data set with 7 as the current jaw and 9 in the next jaw.
  FContent.push_back(kEndOfList);
  // The recordings are all made before this point, because OpenGL does not allow one list to be
  // compiled inside another. The calls are stored by handle, so the data sets' lists must live as
  // long as this one.
  CompileGLList(Outline, [&] {
    for (const TDataSetLists::TLists* l : sets) Call(l->Outline);
  });
  CompileGLList(Fill, [&] {
    for (const TDataSetLists::TLists* l : sets) Call(l->Fill);
  });
}

void TQOGLJawView::DrawCurrentJaw(const IXMLDrawing& Drawing, unsigned& Outline, unsigned& Fill) {
  const IXMLStage s = PS->CurrentStage();
  const TDataSetLists::TLists* l =
      s && s->Visible() && s->Lateral() ? &ListsOf(s, "Lateral", Drawing, s->Lateral()) : nullptr;
  // Called only under the jaw overlay: without it the current stage is none of the frame's.
  Add(FContent, FRecordingSlots, JawOverlay() != EJawOverlay::JONone ? l : nullptr);
  FContent.push_back(kEndOfList);
  CompileGLList(Outline, [&] {
    if (l) Call(l->Outline);
  });
  CompileGLList(Fill, [&] {
    if (l) Call(l->Fill);
  });
}

void TQOGLJawView::DrawArch(const IXMLDrawing& Drawing, bool Upper, const std::vector<double>& Offsets,
                            unsigned& Outline, unsigned& Fill) {
  const IXMLPatient p = PS->Patient;
  const std::string name = Upper ? "UpperArch" : "LowerArch";
  struct TArch {
    const TDataSetLists::TLists* Lists;
    IXMLPointData Analysis;
    double Offset;
    TColor32 Color;
  };
  // Offsets are counted over the visible data sets with a lateral analysis, in the selector's order.
  std::vector<TArch> arches;
  std::size_t k = 0;
  auto one = [&](const IXMLDataSet& set) {
    if (!set->Visible() || !set->Lateral()) return;
    const double offset = k < Offsets.size() ? Offsets[k] : 0;
    // Counted before the arch is looked for, so a data set without this arch still uses up its
    // offset: with offsets 0, 120, 80 and no arch in the second data set, the third gets 80, not
    // 120.
    ++k;
    IXMLPointData arch = Upper ? set->UpperArch() : set->LowerArch();
    if (!arch) return;
    const TDataSetLists::TLists& lists = ListsOf(set, name, Drawing, arch);
    arches.push_back({&lists, arch, offset, DataSetColor(set, Drawing)});
  };
  for (IXMLStage s = p->Stages()->GetFirst(); s; s = p->Stages()->GetNext(s)) one(s);
  if (p->Simulations())
    for (IXMLSimulation s = p->Simulations()->GetFirst(); s; s = p->Simulations()->GetNext(s)) one(s);
  const bool guides = DS && DS->ShowGuideLines;
  for (const TArch& a : arches) {
    Add(FContent, FRecordingSlots, a.Lists);
    // The guide lines are drawn straight from the analysis and not from a recording, so its stamp
    // has to stand for their points in the key.
    FContent.push_back(a.Analysis->ChangeStamp());
    Add(FContent, a.Offset);
    // The colour matters here only to the guide lines; 0 without them keeps a colour change from
    // spoiling the key through this entry.
    FContent.push_back(guides ? a.Color : 0);
  }
  FContent.push_back(kEndOfList);
  for (const bool fill : {false, true})
    CompileGLList(fill ? Fill : Outline, [&] {
      // The turn stays on the matrix after the list has run, which is why DrawTracings sets the
      // place again. It sends local y to minus x, so an offset of 200 moves an arch 200 units to
      // the left before the view's own transform. The push and pop keep the offsets from adding
      // up.
      glRotated(90, 0, 0, 1);
      for (const TArch& a : arches) {
        glPushMatrix();
        glTranslated(0, a.Offset, 0);
        Call(fill ? a.Lists->Fill : a.Lists->Outline);
        if (!fill && guides) DrawArchGuideLines(a.Color, a.Analysis, Upper);
        glPopMatrix();
      }
    });
}

// Takes the settings' colour for the stage or simulation type, and the drawing's own colour for
// another kind of data set or when the lookup throws.
TColor32 TQOGLJawView::DataSetColor(const IXMLDataSet& Set, const IXMLDrawing& Drawing) {
  try {
    if (IXMLStage s = std::dynamic_pointer_cast<TXMLStage>(Set)) return Drawer().SettingsColor(EDataSetKind::Stage, s->StageType());
    if (IXMLSimulation s = std::dynamic_pointer_cast<TXMLSimulation>(Set))
      return Drawer().SettingsColor(EDataSetKind::Simulation, s->SimulationType());
  } catch (const std::exception&) {
    // Its recording has reported it.
  }
  return Drawing->Color();
}

// Draws a line along the arch's x axis from each valid point to a fixed end, positive for the
// upper arch and negative for the lower: l6m at (250, 900) in a lower arch gives a line to (-3500,
// 900). A missing point drops only its own line.
void TQOGLJawView::DrawArchGuideLines(TColor32 Color, const IXMLPointData& Arch, bool Upper) {
  GLSetColor(GetLighterColor32(Color));
  const double sign = Upper ? 1 : -1;
  glBegin(GL_LINES);
  for (const auto& [id, x] : {std::pair{"ref1", 3500.0}, std::pair{"l6m", 3500.0}, std::pair{"r6m", 3500.0},
                              std::pair{"lal6m", 4000.0}, std::pair{"lar6m", 4000.0}}) {
    IXMLPoint p = Arch->GetValidPoint(id);
    if (!p) continue;
    glVertex3d(p->GetX(), p->GetY(), 0.00002);
    glVertex3d(sign * x, p->GetY(), 0.00002);
  }
  glEnd();
}

double TQOGLJawView::Separation() const {
  if (!PS || !PS->Patient) return 3000;
  auto hasArch = [](const IXMLDataSet& s) {
    // Visibility is not asked, so a hidden data set's arch also moves the jaws out, and hiding or
    // showing it does not make them jump.
    for (const IXMLPointData& a : {s->UpperArch(), s->LowerArch()})
      if (a && a->IsValid2D("re1")) return true;
    return false;
  };
  const IXMLPatient p = PS->Patient;
  for (IXMLStage s = p->Stages()->GetFirst(); s; s = p->Stages()->GetNext(s))
    if (hasArch(s)) return 6500;
  if (p->Simulations())
    for (IXMLSimulation s = p->Simulations()->GetFirst(); s; s = p->Simulations()->GetNext(s))
      if (hasArch(s)) return 6500;
  return 3000;
}

// OpenGL applies the last call to a vertex first. With levelling X 100, Y 50 and a separation of
// 6500, the point (100, 50) goes to the origin, stays there through the turn and ends at (-3500,
// 6500) for the upper jaw. Callers must have checked PS and the patient.
void TQOGLJawView::ApplyJawTransform(bool Upper) {
  IXMLDataSet first = PS->Patient->GetFirstVisibleDataSet();
  const TJawLevelling l = JawLevelling(first ? first->Lateral() : nullptr, Upper);
  ApplyWorldTransform();
  glTranslated(-3500, Upper ? Separation() : -Separation(), 0);
  glRotated(-l.Angle, 0, 0, 1);
  glTranslated(-l.X, -l.Y, 0);
}

TDrawnFrom TQOGLJawView::FrameKey() {
  TDrawnFrom key = ViewDrawnFrom(*this);
  key.Content.Recordings = FContent;
  std::vector<double>& placement = key.Placement;
  // The layer is built only outside gestures, so its key starts with 0; one made during a gesture
  // starts with 1 and cannot match it.
  placement = {double(Gestures().InProgress()), Separation()};
  IXMLDataSet first = PS->Patient->GetFirstVisibleDataSet();
  for (const bool upper : {true, false}) {
    const TJawLevelling l = JawLevelling(first ? first->Lateral() : nullptr, upper);
    placement.insert(placement.end(), {l.X, l.Y, l.Angle});
  }
  placement.push_back(double(JawOverlay()));
  // The following jaw's transform, not the main view's overlay.
  key.Overlay = JawOverlay() != EJawOverlay::JONone ? PS->Overlay.JawTransform() : TOverlayTransform{};
  return key;
}

bool TQOGLJawView::LayerHolds(const TDrawnFrom& Key) {
  if (!FLayerFrom) return false;
  if (Key == *FLayerFrom) return true;
  const std::vector<std::uint64_t>& now = Key.Content.Recordings;
  const std::vector<std::uint64_t>& was = FLayerFrom->Content.Recordings;
  // The slots index both rows, so rows of different length must be turned away before the loop.
  if (now.size() != was.size()) return false;
  // Lists recorded anew (an edit named their data set) that draw what those they replaced drew.
  TDrawnFrom same = Key;
  std::vector<TGLMark> differ;
  for (const std::size_t i : FRecordingSlots) {
    if (now[i] == was[i]) continue;
    if (!FLists.Difference(int(was[i]), int(now[i]), differ) || !differ.empty()) return false;
    // If recording 12 replaced 9 and draws the same, 9 is put back here, so that the comparison
    // below fails only for a difference elsewhere, such as the view or an offset.
    same.Content.Recordings[i] = was[i];
  }
  if (!(same == *FLayerFrom)) return false;
  // From now on 12 is the recording to compare with; otherwise the next edit would be measured
  // against one replaced earlier.
  FLayerFrom = Key;
  return true;
}

bool TQOGLJawView::SceneHolds(bool Full) {
  if (!FrameLayer || !FLayer || !FLayer->Valid || !FLayerFrom || !PS || !PS->Patient) return false;
  // What a full paint would record first: the lists it would call.
  if (Full) UpdateDrawings();
  return LayerHolds(FrameKey());
}

void TQOGLJawView::RenderFast() {
  EnableLineSmoothing();
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glLineWidth(1.2f);
  glBindTexture(GL_TEXTURE_2D, 0);
  if (!PS || !PS->Patient) {
    FLayerFrom.reset();
    return;
  }
  // A gesture's frames change with every move: drawn straight, unsmoothed.
  if (!FrameLayer || Gestures().InProgress()) {
    // SceneHolds takes FLayerFrom as the frame on the screen. This frame bypasses the layer, so
    // the key must go even though the texture may still be valid.
    FLayerFrom.reset();
    DrawTracings();
    return;
  }
  TDrawnFrom key = FrameKey();
  if (!FLayer || !FLayer->Valid || !LayerHolds(key)) {
    // Emptied before Begin can fail: the frame is then drawn straight into the view, and the next
    // paint tries to build the layer again.
    FLayerFrom.reset();
    if (!FLayer) FLayer = std::make_unique<TLayerTexture>();
    // The layer holds the whole frame, the background under the tracings included: opaque, it is
    // drawn as it is, pixel for pixel.
    if (!FLayer->Begin(Geometry(), devicePixelRatioF(), 0, 0, defaultFramebufferObject(), true)) {
      DrawTracings();
      return;
    }
    ++FLayerBuilds;
    DrawTracings();
    FLayer->End(defaultFramebufferObject());
    // Begin replaced the viewport and the projection, and End does not restore them.
    SetupProjection();
    FLayerFrom = std::move(key);
  }
  // The layer's corners are world positions, so the quad fills the view only under the world
  // transform.
  ApplyWorldTransform();
  FLayer->Bind(GL_NEAREST);
  FLayer->DrawAtCorners();
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glBindTexture(GL_TEXTURE_2D, 0);
}

void TQOGLJawView::DrawTracings() {
  const auto call = Call;
  ApplyJawTransform(true);
  // Fill before outline, here and for the arches, so that the outline is not covered.
  call(DLUpperJawFill);
  call(DLUpperJaw);
  ApplyJawTransform(false);
  call(DLLowerJawFill);
  call(DLLowerJaw);
  // Each arch list turns the matrix itself, so the place is set again before each.
  for (const bool upper : {true, false})
    for (const unsigned list : {upper ? DLUpperArchFill : DLLowerArchFill, upper ? DLUpperArch : DLLowerArch}) {
      ApplyWorldTransform();
      // The arches stay at 3000 whatever Separation returns; at 6500 the jaws lie outside them.
      glTranslated(-3500, upper ? 3000 : -3000, 0);
      call(list);
    }
  if (JawOverlay() != EJawOverlay::JONone) {
    const bool upper = JawOverlay() == EJawOverlay::JOUpper;
    const TOverlayTransform t = PS->Overlay.JawTransform();
    ApplyJawTransform(upper);
    // Coming after the jaw's transform in the code, the overlay acts on the vertices before it, in
    // the lateral tracing's own coordinates.
    glRotated(t.Rotation, 0, 0, 1);
    glTranslated(t.TranslationX, t.TranslationY, 0);
    call(upper ? DLCurrentUpperJawFill : DLCurrentLowerJawFill);
    call(upper ? DLCurrentUpperJaw : DLCurrentLowerJaw);
  }
  ApplyWorldTransform();
}
