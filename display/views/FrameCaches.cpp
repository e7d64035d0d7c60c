/*
 * Describes what a view's frame is drawn from and manages the textures and lists kept for it.
 * DrawnFrom extends ViewDrawnFrom's view part with the recordings in Content, the redraw count and
 * the selector's fields, and a cache can be reused while the parts it depends on compare equal.
 * Forgetting and freeing are separate steps: ForgetDrawings invalidates the layer and the members'
 * texture but leaves them allocated, and Release runs it before dropping them.
 */
#include "display/views/FrameCaches.h"

#include <GL/gl.h>

#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include "display/drawing/StatisticsGroup.h"
#include "display/interaction/PatientSelector.h"
#include "display/views/OGLComponent.h"
#include "model/Patient.h"
#include "model/Picture.h"
#include "model/Stage.h"

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>

bool TDrawnFrom::TMembers::SameRecordings(const TMembers& Other) const {
  // Copying and overwriting the one ignored field leaves the rest to the defaulted comparison, so
  // a field added to TMembers later is compared without a change here.
  TMembers a = *this;
  a.Shown = Other.Shown;
  return a == Other;
}

bool TDrawnFrom::SameButPlace(const TDrawnFrom& Other) const {
  TDrawnFrom a = *this;
  a.Place = Other.Place;
  return a == Other;
}

void TDrawnFrom::SetView(const TViewGeometry& View, double PixelRatio) {
  Size = {View.Width, View.Height, PixelRatio, View.SignX, View.SignY, View.Mirrored};
  Scale = {View.ZoomRatio, View.Rotation};
  Place = {View.TranslationX, View.TranslationY};
}

void TFrameCopy::Release() {
  if (QOpenGLContext* context = QOpenGLContext::currentContext()) {
    if (Framebuffer) context->functions()->glDeleteFramebuffers(1, &Framebuffer);
    if (Texture) glDeleteTextures(1, &Texture);
  }
  // Zeroed names make a second Release harmless, such as the destructor's after a failed Make, and
  // keep Make from reusing a freed framebuffer.
  Texture = Framebuffer = 0;
  Width = Height = 0;
}

bool TFrameCopy::Make(int W, int H) {
  if (Framebuffer && W == Width && H == Height) return true;
  Release();
  QOpenGLContext* context = QOpenGLContext::currentContext();
  if (!context) return false;
  QOpenGLFunctions* f = context->functions();
  GLint framebuffer = 0;
  // The caller may be in the middle of a paint into another framebuffer, so its binding is
  // remembered and put back before either return below.
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
  glGenTextures(1, &Texture);
  glBindTexture(GL_TEXTURE_2D, Texture);
  // The default minifying filter expects mipmaps, and only level 0 is allocated here.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, W, H, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
  glBindTexture(GL_TEXTURE_2D, 0);
  f->glGenFramebuffers(1, &Framebuffer);
  f->glBindFramebuffer(GL_FRAMEBUFFER, Framebuffer);
  f->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, Texture, 0);
  const bool complete = f->glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  f->glBindFramebuffer(GL_FRAMEBUFFER, GLuint(framebuffer));
  if (!complete) {
    Release();
    return false;
  }
  Width = W;
  Height = H;
  return true;
}

bool TFrameCaches::TTracingLayer::HoldsTheLists(const TDrawnFrom& Now) const {
  return Valid && From.Content == Now.Content && From.Size == Now.Size && From.Tracings == Now.Tracings;
}

TDrawnFrom ViewDrawnFrom(const TQOGLComponent& View) {
  TDrawnFrom d;
  d.SetView(View.Geometry(), View.devicePixelRatioF());
  d.Overlay = View.OverlayPosition();
  d.Shown.Background = View.BackgroundColor();
  return d;
}

TDrawnFrom TFrameCaches::DrawnFrom(const TQOGLComponent& View, const TPatientSelector* PS) const {
  TDrawnFrom d = ViewDrawnFrom(View);
  d.Content = Content;
  d.Drawings = FDrawings;
  if (!PS) return d;
  d.Tracings.Reference = PS->ShowReferenceTracing;
  // True only in statistics mode with a group whose mean tracings are hidden; elsewhere it stays
  // false, so that switch cannot invalidate a layer.
  d.Tracings.MeanHidden = PS->IsStatistics && PS->Statistics && !PS->Statistics->MeanTracingsVisible();
  TDrawnFrom::TShown& s = d.Shown;
  s.SelectView = int(PS->SelectView);
  s.ImageView = int(PS->ImageView);
  s.State = int(PS->State);
  s.AnalysisView = int(PS->AnalysisView);
  s.TracingView = int(PS->TracingView);
  s.MasterAlpha = PS->View.MasterAlpha;
  s.SimulationImage = PS->View.ViewSimulationImage;
  s.Patient = PS->Patient;
  s.CurrentStage = PS->CurrentStage();
  s.ReferenceStage = PS->ReferenceStage;
  s.CurrentPicture = PS->CurrentPicture;
  s.ReferencePicture = PS->ReferencePicture;
  s.CurrentDecode = PS->CurrentPicture ? PS->CurrentPicture->TextureStamp() : 0;
  s.ReferenceDecode = PS->ReferencePicture ? PS->ReferencePicture->TextureStamp() : 0;
  return d;
}

namespace {

// What the system could give without swapping (MemAvailable); 0 where it does not say.
std::size_t AvailableMemory() {
  std::ifstream meminfo("/proc/meminfo");
  std::string name;
  std::size_t kb = 0;
  // Reads a name and a number per line, then skips the unit. A missing file or a line without a
  // number ends the loop and leaves the answer to sysconf.
  while (meminfo >> name >> kb) {
    if (name == "MemAvailable:") return kb << 10;
    meminfo.ignore(256, '\n');
  }
  const long pages = sysconf(_SC_AVPHYS_PAGES), page = sysconf(_SC_PAGESIZE);
  return pages > 0 && page > 0 ? std::size_t(pages) * std::size_t(page) : 0;
}

}  // namespace

std::size_t TFrameCaches::KeptLayersBudget() const {
  // Presence decides, not the value: a budget set to 0 is returned as 0.
  if (KeptLayersBudgetSet) return *KeptLayersBudgetSet;
  const std::size_t available = AvailableMemory();
  // With 400 MiB available the budget is 100 MiB; from 640 MiB up it is the full 160 MiB. An
  // unknown amount, reported as 0, also gives the full budget.
  return available ? std::min(kKeptLayersBytes, available / 4) : kKeptLayersBytes;
}

std::size_t TFrameCaches::KeptLayersBytes() const {
  std::size_t bytes = 0;
  for (const std::unique_ptr<TTracingLayer>& l : KeptLayers) bytes += l->Bytes();
  return bytes;
}

void TFrameCaches::ForgetMembers() {
  MembersKey.reset();
  Members.reset();
  if (MembersTexture) MembersTexture->Drawn.reset();
  MembersRecorded = false;
}

// Raising ListsGeneration on each call makes every forgotten Content differ from the one before,
// so a layer stamped after one call does not match after the next.
void TFrameCaches::ForgetDrawings() {
  Lists.Clear();
  // Nothing recorded: no layer made before holds what is drawn next.
  Content = {{~std::uint64_t(0), ++ListsGeneration}, 0};
  KeptLayers.clear();
  Shown.clear();
  // The layer's framebuffer stays to be drawn into (made anew, each is the size of four views
  // cleared by the driver); only what it holds goes.
  if (Layer) {
    Layer->Valid = false;
    Layer->ForgetRest();
  }
  ForgetMembers();
  if (MembersTexture) MembersTexture->Valid = false;
}

void TFrameCaches::Release() {
  ForgetDrawings();
  Layer.reset();
  MembersTexture.reset();
}

std::optional<TDrawnFrom::TContent> TFrameCaches::ContentWithCurrent(std::size_t Stage) const {
  const std::vector<TShownLists>& shown = Shown;
  // Also covers an empty Shown, as ForgetDrawings leaves it: every index then gives none.
  if (Stage >= shown.size()) return std::nullopt;
  // As the full render orders them: the others as shown, the current stage last.
  TDrawnFrom::TContent content;
  for (std::size_t i = 0; i < shown.size(); ++i)
    if (i != Stage) content.Recordings.push_back(std::uint64_t(shown[i].Recording));
  // Order counts in the comparison: recordings 5, 6, 7 with Stage 1 give 5, 7, 6.
  content.Recordings.push_back(std::uint64_t(shown[Stage].Recording));
  content.Members = Content.Members;
  return content;
}
