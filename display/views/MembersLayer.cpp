#include "display/views/MembersLayer.h"

#include <GL/gl.h>
#include <QImage>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <deque>
#include <vector>

#include "display/drawing/StatisticsGroup.h"
#include "display/interaction/PatientSelector.h"
#include "display/render/GLTracing.h"
#include "display/views/MainView.h"
#include "model/Environment.h"
#include "model/Patient.h"
#include "model/PointData.h"
#include "model/Simulation.h"
#include "model/Stage.h"

namespace {

// How many of the members' vertices go to the rasteriser in one lot, and how many lots it may
// hold (see DrawBatches).
constexpr int kMemberVerticesPerFlush = 100000;
constexpr std::size_t kMemberLotsQueued = 2;

// The label glyphs' size in pixels (TGLLabelFont's).
constexpr int kLabelPixels = 12;

}  // namespace

void TMembersLayer::Forget() { FView.FCaches.ForgetMembers(); }

void TMembersLayer::Update(const std::string& Analysis, const IXMLDrawing& Drawing) {
  const IStatisticsGroup* st = FView.PS->IsStatistics ? FView.PS->Statistics : nullptr;
  const IXMLPatient patient = FView.PS->Patient;
  TDrawnFrom::TMembers key;
  if (st) {
    key.Generation = st->MembersGeneration();
    key.Shown = st->VisibleMembers();
    key.Mean = patient;
    for (IXMLStage s = patient->Stages()->GetFirst(); s; s = patient->Stages()->GetNext(s))
      if (s->Visible() && s->GetAnalysis(Analysis)) key.DataSets.emplace_back(false, std::atoi(s->No().c_str()));
    if (patient->Simulations())
      for (IXMLSimulation s = patient->Simulations()->GetFirst(); s; s = patient->Simulations()->GetNext(s))
        if (s->Visible() && s->GetAnalysis(Analysis)) key.DataSets.emplace_back(true, std::atoi(s->No().c_str()));
    key.Analysis = Analysis;
    key.Drawing = Drawing;
    key.DrawingStamp = Drawing ? Drawing->ChangeStamp() : 0;
    if (FView.DS) FView.DS->AddConditions(key.Conditions);
    key.Structures = FView.PredefinedStructures;
    key.StructuresStamp = FView.PredefinedStructures ? FView.PredefinedStructures->ChangeStamp() : 0;
    key.Environment = FView.Environment;
    key.EnvironmentStamp = FView.Environment ? FView.Environment->ChangeStamp() : 0;
    key.FontBase = FView.Drawer().FontBase();
  }
  if (FView.FCaches.MembersKey && *FView.FCaches.MembersKey == key &&
      (FView.FCaches.MembersRecorded || key.Shown.empty() || key.DataSets.empty()))
    return;
  ++FView.FCaches.MemberListRecordings;
  FView.FCaches.MembersKey = key;
  FView.FCaches.MembersRecorded = false;
  if (!FView.FCaches.Members || !FView.FCaches.Members->From.SameRecordings(key)) {
    FView.FCaches.Members = std::make_unique<TFrameCaches::TMemberRecordings>();
    // The texture drawn from the recordings before was drawn for another key: it is drawn again.
    FView.FCaches.Members->From = key;
  }
  TFrameCaches::TMemberRecordings& kept = *FView.FCaches.Members;
  kept.Drawn.clear();
  kept.Drawing = Drawing;
  if (!st || key.Shown.empty() || key.DataSets.empty()) return;
  // Each member not held yet is asked for once; its sets are recorded as they are first drawn.
  for (const std::size_t m : key.Shown) {
    if (kept.Members.contains(m)) continue;
    const std::vector<TMemberDataSet>* member = st->MemberDataSets(m);
    if (!member) continue;  // not loaded: nothing to draw, asked again next time
    ++FView.FCaches.MemberDocumentsRecorded;
    TFrameCaches::TMemberRecordings::TMember& held = kept.Members[m];
    held.DataSets = member;
    held.Sets.resize(key.DataSets.size());
    held.Recorded.assign(key.DataSets.size(), false);
  }
  // Data set by data set of the mean, and in each every member's: a later stage's tracings lie
  // over an earlier one's of every member, as the mean's own do.
  for (std::size_t d = 0; d < key.DataSets.size(); ++d)
    for (const std::size_t m : key.Shown)
      if (const auto found = kept.Members.find(m); found != kept.Members.end() && d < found->second.Sets.size())
        kept.Drawn.push_back({&found->second, d});
  FView.FCaches.MembersRecorded = true;
}

const TGLBatch& TMembersLayer::Recorded(const TFrameCaches::TMemberRecordings::TDrawnSet& Set) const {
  TFrameCaches::TMemberRecordings& kept = *FView.FCaches.Members;
  TFrameCaches::TMemberRecordings::TMember& member = *Set.Member;
  TGLBatch& batch = member.Sets[Set.Set];
  if (member.Recorded[Set.Set]) return batch;
  // Made for what the group answered: another generation of it (members added, another group)
  // holds no more what was asked, and the next full render asks anew.
  const IStatisticsGroup* st = FView.PS && FView.PS->IsStatistics ? FView.PS->Statistics : nullptr;
  const IXMLDrawing drawing = kept.Drawing.lock();
  if (!st || st->MembersGeneration() != kept.From.Generation || !drawing || !member.DataSets) return batch;
  member.Recorded[Set.Set] = true;
  const auto& [simulation, no] = kept.From.DataSets[Set.Set];
  const auto found = std::find_if(member.DataSets->begin(), member.DataSets->end(), [&](const TMemberDataSet& d) {
    return d.Simulation == simulation && d.No == no;
  });
  const TLandmarkSource* landmarks = found != member.DataSets->end() ? found->Analysis(kept.From.Analysis) : nullptr;
  if (!landmarks) return batch;
  kept.Scratch.Clear();
  {
    TGLBatchRecording recording(kept.Scratch);
    FView.Drawer().MemberOutline(*found, drawing, *landmarks);
  }
  // A copy holds the vertices without the scratch's room to grow.
  batch = kept.Scratch;
  return batch;
}

void TMembersLayer::DrawMembers() const {
  if (FView.FCaches.Members) DrawBatches(FView.FCaches.Members->Drawn);
}

void TMembersLayer::DrawBatches(const std::vector<TFrameCaches::TMemberRecordings::TDrawnSet>& Sets) const {
  // The software rasteriser keeps every primitive of a frame until it has drawn it, and the memory
  // of each lot queued stays with it: a hundred members' segments are hundreds of megabytes.
  // Each lot is handed to it as soon as it is issued, and the one before the last waited for: it
  // draws while the next lot is recorded and issued, and holds three at most.
  QOpenGLExtraFunctions* f = QOpenGLContext::currentContext()->extraFunctions();
  std::deque<GLsync> queued;
  const auto lotIssued = [&] {
    const GLsync issued = f->glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    glFlush();
    while (queued.size() >= kMemberLotsQueued) {
      GLenum waited = GL_TIMEOUT_EXPIRED;
      while (waited == GL_TIMEOUT_EXPIRED) waited = f->glClientWaitSync(queued.front(), 0, 1000000000);
      f->glDeleteSync(queued.front());
      queued.pop_front();
    }
    if (issued)
      queued.push_back(issued);
    else
      glFinish();
  };
  int since = 0;
  for (const auto& set : Sets) {
    const TGLBatch& b = Recorded(set);
    b.Draw();
    since += b.VertexCount();
    if (since >= kMemberVerticesPerFlush) {
      lotIssued();
      since = 0;
    }
  }
  for (const GLsync s : queued) f->glDeleteSync(s);
}

bool TMembersLayer::PrepareTexture() {
  if (!QOpenGLContext::currentContext()) return false;
  const TViewGeometry g = FView.Geometry();
  const double ratio = FView.devicePixelRatioF();
  const double w = g.Width, h = g.Height;
  const TFrameCaches::TMembersTexture* t = FView.FCaches.MembersTexture.get();
  // Drawn for this view's size and scale, and the view still lies within it.
  const auto holdsTheView = [&] {
    if (!t || !t->SameView(g, ratio) || t->Zoom != g.ZoomRatio || t->Rotation != g.Rotation) return false;
    const TPoint2 topLeft = g.WorldToScreen(t->Corners[3]), bottomRight = g.WorldToScreen(t->Corners[1]);
    const double slack = 1e-6;
    return std::min(topLeft.X, bottomRight.X) <= slack && std::min(topLeft.Y, bottomRight.Y) <= slack &&
           std::max(topLeft.X, bottomRight.X) >= w - slack && std::max(topLeft.Y, bottomRight.Y) >= h - slack;
  };
  if (t && t->Drawn && FView.FCaches.MembersKey && holdsTheView()) {
    if (*t->Drawn == *FView.FCaches.MembersKey) return true;
    if (t->Drawn->SameRecordings(*FView.FCaches.MembersKey) && DrawJoined()) return true;
  }
  if (!FView.FCaches.MembersTexture) FView.FCaches.MembersTexture = std::make_unique<TFrameCaches::TMembersTexture>();
  TFrameCaches::TMembersTexture& c = *FView.FCaches.MembersTexture;
  // Half a view more on every side, as the tracings' layer.
  if (!c.Begin(g, ratio, w / 2, h / 2, FView.defaultFramebufferObject())) return false;
  ++FView.FCaches.MembersTextureRenders;
  FView.FCaches.DrewAnew();
  glDisable(GL_LINE_SMOOTH);
  FView.ApplyWorldTransform();
  DrawMembers();
  FView.EnableLineSmoothing();
  MeasurePart(c);
  c.End(FView.defaultFramebufferObject());
  FView.SetupProjection();
  FView.ApplyWorldTransform();
  c.Drawn = FView.FCaches.MembersKey;
  return true;
}

void TMembersLayer::MeasurePart(TFrameCaches::TMembersTexture& c, const int* Within) {
  // Where the members lie: every later paint composes that part alone.
  const int width = c.PixelWidth(), height = c.PixelHeight();
  int x0 = width, y0 = height, x1 = -1, y1 = -1;
  int from[2] = {0, 0}, to[2] = {width, height};
  if (Within) {
    // Drawn over, a texel's alpha does not fall: the part measured before holds, and what was
    // clear and is not is where the members drawn over lie.
    if (c.U1 > c.U0 && c.V1 > c.V0) {
      x0 = int(std::lround(c.U0 * width));
      y0 = int(std::lround(c.V0 * height));
      x1 = int(std::lround(c.U1 * width)) - 1;
      y1 = int(std::lround(c.V1 * height)) - 1;
    }
    from[0] = std::clamp(Within[0], 0, width);
    from[1] = std::clamp(Within[1], 0, height);
    to[0] = std::clamp(Within[2], from[0], width);
    to[1] = std::clamp(Within[3], from[1], height);
  }
  const int w = to[0] - from[0], h = to[1] - from[1];
  if (w > 0 && h > 0) {
    std::vector<unsigned char> pixels(std::size_t(w) * std::size_t(h) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(from[0], from[1], w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    for (int y = 0; y < h; ++y) {
      const unsigned char* row = pixels.data() + std::size_t(y) * std::size_t(w) * 4;
      for (int x = 0; x < w; ++x)
        if (row[4 * x + 3]) {
          x0 = std::min(x0, from[0] + x);
          x1 = std::max(x1, from[0] + x);
          y0 = std::min(y0, from[1] + y);
          y1 = std::max(y1, from[1] + y);
        }
    }
  }
  if (x1 < 0) x0 = y0 = x1 = y1 = 0;  // nothing drawn: an empty part
  else ++x1, ++y1;
  c.U0 = double(x0) / width;
  c.U1 = double(x1) / width;
  c.V0 = double(y0) / height;
  c.V1 = double(y1) / height;
}

// The members are drawn unsmoothed, each fragment blended over those before it: where fragments
// of different colours meet, their order decides the pixel. Where the mean shows one data set,
// members that join after all those drawn are drawn over them, in the order of a texture drawn
// whole; of more data sets, each set's members lie under the next set's. One that joins amid them cannot
// be, nor can one that leaves be taken off what it was blended into: each pixel it reached would
// be drawn again from every member's fragments there, and the members' tracings, alike and in the
// same place, cross one another everywhere (half to nine tenths of all the members' primitives
// reach the pixels of one): the texture is drawn whole for less.
bool TMembersLayer::DrawJoined() {
  TFrameCaches::TMembersTexture& c = *FView.FCaches.MembersTexture;
  if (!FView.FCaches.Members || !FView.FCaches.MembersRecorded || !c.Valid) return false;
  TFrameCaches::TMemberRecordings& kept = *FView.FCaches.Members;
  const std::vector<std::size_t>&was = c.Drawn->Shown, &now = FView.FCaches.MembersKey->Shown;
  if (now.size() <= was.size() || !std::equal(was.begin(), was.end(), now.begin())) return false;
  // Of two data sets a member's first lies under every member's second: one that joins cannot be
  // drawn over them alone.
  if (FView.FCaches.MembersKey->DataSets.size() != 1) return false;
  std::vector<TFrameCaches::TMemberRecordings::TDrawnSet> joined;
  for (std::size_t i = was.size(); i < now.size(); ++i)
    if (const auto found = kept.Members.find(now[i]); found != kept.Members.end())
      for (std::size_t d = 0; d < found->second.Sets.size(); ++d) joined.push_back({&found->second, d});
  // The pixels the members drawn over may reach: their vertices' box and a line's width more, a
  // label's glyphs (at most two glyph heights from its position, as many wide a letter).
  double m[6];
  c.WorldToPixel(m);
  GLfloat lineWidth = 1, pointSize = 1;
  glGetFloatv(GL_LINE_WIDTH, &lineWidth);
  glGetFloatv(GL_POINT_SIZE, &pointSize);
  const double margin = 2 + std::ceil(std::max(lineWidth, pointSize)), glyph = 2.0 * kLabelPixels;
  double box[4] = {INFINITY, INFINITY, -INFINITY, -INFINITY};
  const auto reach = [&box](double x, double y, double left, double below, double right, double above) {
    box[0] = std::min(box[0], x - left), box[1] = std::min(box[1], y - below);
    box[2] = std::max(box[2], x + right), box[3] = std::max(box[3], y + above);
  };
  FView.FCaches.MemberPiecesDrawn = 0;
  for (const auto& set : joined)
    Recorded(set).Pieces([&](const TGLPiece& p) {
      ++FView.FCaches.MemberPiecesDrawn;
      if (p.Label()) {
        const double x = m[0] * p.Position[0] + m[1] * p.Position[1] + m[2];
        const double y = m[3] * p.Position[0] + m[4] * p.Position[1] + m[5];
        reach(x, y, glyph, glyph, glyph * double(p.Text->size() + 1), glyph);
        return;
      }
      for (int i = 0; i < p.Count; ++i)
        reach(m[0] * p.Vertices[i].X + m[1] * p.Vertices[i].Y + m[2],
              m[3] * p.Vertices[i].X + m[4] * p.Vertices[i].Y + m[5], margin, margin, margin, margin);
    });
  if (!joined.empty()) {
    if (!c.Resume(FView.defaultFramebufferObject())) return false;
    glDisable(GL_LINE_SMOOTH);
    DrawBatches(joined);
    FView.EnableLineSmoothing();
    // Not finite: a vertex the map cannot place; all of it measured.
    const bool placed = std::all_of(std::begin(box), std::end(box), [](double v) { return std::isfinite(v); });
    const int within[4] = {placed ? int(std::floor(std::max(box[0], -1.0))) : 0,
                           placed ? int(std::floor(std::max(box[1], -1.0))) : 0,
                           placed ? int(std::ceil(std::min(box[2], 1e9))) + 1 : c.PixelWidth(),
                           placed ? int(std::ceil(std::min(box[3], 1e9))) + 1 : c.PixelHeight()};
    MeasurePart(c, within);
    c.End(FView.defaultFramebufferObject());
    FView.SetupProjection();
    FView.ApplyWorldTransform();
  }
  ++FView.FCaches.MembersDrawnOver;
  FView.FCaches.DrewAnew();
  c.Drawn = FView.FCaches.MembersKey;
  return true;
}

QImage TMembersLayer::TextureImage() {
  if (!FView.FCaches.MembersTexture || !FView.FCaches.MembersTexture->Valid || !FView.MakeCurrentContext()) return {};
  return FView.FCaches.MembersTexture->Image();
}

std::array<double, 4> TMembersLayer::TexturePart() const {
  const TFrameCaches::TMembersTexture* c = FView.FCaches.MembersTexture.get();
  return c ? std::array<double, 4>{c->U0, c->V0, c->U1, c->V1} : std::array<double, 4>{};
}

std::vector<TGLVertex> TMembersLayer::Segments(int& Width, int& Height) const {
  Width = Height = 0;
  std::vector<TGLVertex> segments;
  const TFrameCaches::TMembersTexture* c = FView.FCaches.MembersTexture.get();
  if (!c || !c->Valid || !FView.FCaches.Members) return segments;
  Width = c->PixelWidth();
  Height = c->PixelHeight();
  double m[6];
  c->WorldToPixel(m);
  for (const auto& set : FView.FCaches.Members->Drawn)
    Recorded(set).Pieces([&](const TGLPiece& p) {
      if (p.Mode != GL_LINES) return;
      for (int i = 0; i < p.Count; ++i) {
        TGLVertex v = p.Vertices[i];
        const double x = v.X, y = v.Y;
        v.X = float(m[0] * x + m[1] * y + m[2]);
        v.Y = float(m[3] * x + m[4] * y + m[5]);
        v.Z = 0;
        segments.push_back(v);
      }
    });
  return segments;
}

void TMembersLayer::Draw() {
  if (!FView.FCaches.MembersRecorded) return;
  if (!FView.FCaches.MembersFromTexture || !FView.FCaches.MembersTexture || !FView.FCaches.MembersTexture->Valid) {
    glDisable(GL_LINE_SMOOTH);
    DrawMembers();
    FView.EnableLineSmoothing();
    return;
  }
  const TFrameCaches::TMembersTexture& c = *FView.FCaches.MembersTexture;
  // The blending of the framebuffer drawn into (the screen's, or the gesture's texture) comes back.
  // Where no member lies the texture is clear: those texels, which blend to nothing, are skipped.
  glPushAttrib(GL_COLOR_BUFFER_BIT);
  glEnable(GL_ALPHA_TEST);
  glAlphaFunc(GL_GREATER, 0);
  FView.ApplyWorldTransform();
  c.Bind(GL_NEAREST);
  if (c.U1 > c.U0 && c.V1 > c.V0) {
    // A point of the texture at (U, V) in the world: the corners are an affine frame.
    const auto at = [&c](double u, double v) {
      return TPoint2{c.Corners[0].X + u * (c.Corners[1].X - c.Corners[0].X) + v * (c.Corners[3].X - c.Corners[0].X),
                     c.Corners[0].Y + u * (c.Corners[1].Y - c.Corners[0].Y) + v * (c.Corners[3].Y - c.Corners[0].Y)};
    };
    glBegin(GL_QUADS);
    const double tex[4][2] = {{c.U0, c.V0}, {c.U1, c.V0}, {c.U1, c.V1}, {c.U0, c.V1}};
    for (const auto& [u, v] : tex) {
      const TPoint2 w = at(u, v);
      glTexCoord2d(u, v);
      glVertex2d(w.X, w.Y);
    }
    glEnd();
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  glPopAttrib();
}
