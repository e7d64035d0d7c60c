#pragma once
// The large view of the main window: the reference and current pictures as textures placed by
// their placement landmarks, the tracings of every visible stage and simulation (in statistics
// mode also the group's patients'), the current stage's tracing under the overlay transform, and
// the landmark-definition picture of the expected landmark in the bottom-right corner.
//
// Each visible data set's tracing is recorded into display lists of its own, which the six lists
// call. A data set's lists are kept, for every analysis they were recorded in, while nothing
// they are drawn from changed since: the analysis but its variables (by change stamps), the data
// set's type and drawing conditions, the drawing, the switches, the settings and the label font.
// A full render (RenderStd) records only the data sets that changed or that an edit names, and
// going back to an analysis or showing a data set again replays what was recorded. An edit's
// paint shows its tracings at once unsmoothed and smoothed once the paints pause; a command's
// shows them smoothed at once. At rest the tracings are replayed smoothed once into a layer that later
// paints draw while only the view moves (pan, a zoom step, the pictures' switches); during a
// gesture, unsmoothed. The layers of the frames at rest before are kept within a byte budget: a
// command that comes back to what one holds (an analysis shown again, a stage shown again, a zoom
// step back) shows it at once, smoothed, without a draft; after an opening those of the other
// stages are drawn while the view is idle, so that a stage's first visit finds its layer too.
// The statistics group's members are recorded again only when what they are drawn from changed,
// and are drawn without line smoothing: a hundred members replayed smoothed take the software
// rasteriser seconds.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QElapsedTimer>

#include "display/views/FrameCaches.h"
#include "display/views/MembersLayer.h"
#include "display/views/OGLComponent.h"

class QTimer;
class TQoglSimulationImage;
class TGLBatch;

// Value: how far the simulated photo is built, in per cent; Text: what the status line shows.
using TOnSimulationImageProgress = std::function<void(TQOGLComponent& Sender, int Value, const std::string& Text)>;

// What a paint of the main view drew, and how.
struct TMainViewPaint {
  // The simulated photo.
  bool SimulationImageDrawn = false;
  // The tracings from the layer's texture instead of the lists replayed.
  bool TracingsFromCache = false;
  // And that layer scaled or turned: made for another zoom or rotation than the view's.
  bool LayerScaled = false;
};

class TQOGLMainView : public TQOGLComponent {
public:
  explicit TQOGLMainView(QWidget* Parent = nullptr);
  ~TQOGLMainView() override;

  TPoint2 DefaultTranslation() const override { return MainViewDefaultTranslation(PS); }

  // The opacity (out of 256) of the current picture over the reference picture: the selector's.
  int MasterAlpha() const;


  // The landmark-definition picture the selector names, loaded (a BMP or JPEG file) when it names
  // another one than the picture held; none when it names none, or a file that does not exist or
  // cannot be read.
  void UpdatePointDefinitionImage();
  unsigned PointDefinitionImageTextureId() const { return FPointDefinitionImageTextureId; }

  // A full render rebuilds the lists first.
  void RenderStd() override;
  void RenderFast() override;
  // Also the gesture's and the statistics members' textures and the simulated photo's hold on the
  // patient; the landmark definition picture stays (it belongs to the regimen).
  void ReleasePatient() override;

  void RepaintDataSets(const std::vector<IXMLDataSet>& Sets) override;
  // What the pause after a zoom step, an edit or a full repaint brings: the tracings replayed
  // smoothed where the frame showed them scaled or unsmoothed.
  void Settle();
  // A paint is waiting for the pause to be replayed smoothed.
  bool SettlePending() const;
  // False: every full repaint records every data set anew (the full path the kept lists stand for).
  bool KeepRecordings = true;
  // Set by the main window when the simulation changed: the next full paint rebuilds the simulated
  // photo and reports it through OnSimulationImageProgress.
  bool UpdateSimulationImage = false;
  TOnSimulationImageProgress OnSimulationImageProgress;

  // What is kept of the drawing and its counters (the members' recordings and texture, the layers,
  // the layers prepared while idle), for tests and benchmarks; tests set the kept layers' budget.
  const TFrameCaches& Caches() const { return FCaches; }
  TFrameCaches& Caches() { return FCaches; }
  // The display lists, for tests: 0 while empty of any recording.
  unsigned DL = 0, DLCurrent = 0, DLFill = 0, DLCurrentFill = 0, DLStatisticsFill = 0;
  TQoglSimulationImage* SimulationImage() const { return FSimulationImage.get(); }
  // What the last paint drew, and how.
  const TMainViewPaint& LastPaint() const { return FLastPaint; }
  // How many data sets' tracings were recorded, and how often the lists were replayed into the
  // layer, since the view was made.
  int DataSetsRecorded() const { return FCaches.Lists.Recorded(); }
  int LayerBuilds() const { return FCaches.LayerBuilds; }
  // Gesture frames drawn from the frame kept for them, moved.
  int KeptFramesDrawn() const;
  // What a pan's frames draw has been drawn once, off the screen.
  bool GestureFramesWarm() const { return FGestureFramesWarm; }
  // The data sets' own outline and fill lists alive now.
  int DataSetListCount() const { return FCaches.Lists.ListCount(); }
  // The statistics members' recordings and texture (forgotten, drawn whole, looked at by tests).
  TMembersLayer& Members() { return FMembers; }
  // After an opening, once its frame at rest is on the screen, the layers at rest of the other
  // stages shown made current are drawn while the view is idle, one a pass of the event loop, the
  // stages after the current one first, within the kept layers' budget: the first visit of a stage
  // draws its kept layer. Input (a press, a key, a wheel) or a frame asked for ends it until the
  // next frame at rest. False: nothing is prepared.
  bool PrepareWhileIdle = true;
  bool PreparingLayers() const;

protected:
  TViewWorld& WorldIn(TPatientSelector& Selector) const override { return Selector.World.Main; }
  ETransformationMode ModeFromShift(Qt::MouseButton Button, Qt::KeyboardModifiers Modifiers) override;
  bool SettleNow() override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  // The input's click stores the expected landmark (and, with Auto Focus Landmark, centres the view
  // on the next one's prediction); a fixer's goes to the selector's pending fixer (OnFixer:
  // TReferenceOverlay::ClickFixer), which tells the commands.
  void Clicked(ETransformationMode Mode, double X, double Y) override;

private:
  void UpdateDrawings();
  // The state every paint draws in: blended, lines 1.2 pixels wide.
  void TracingState();
  // The lists deleted and every cache forgotten.
  void ClearDrawings();
  void DrawPictures();
  void DrawPicture(const IXMLStage& Stage, const IXMLPicture& Picture, bool Blended);
  void DrawPointDefinitionImage();
  void ClearPointDefinitionImage();
  // The tracings' four lists of the patient's data sets: the others' outlines and fills, the
  // current stage's.
  struct TTracingLists {
    unsigned Others = 0, OthersFill = 0, Current = 0, CurrentFill = 0;
  };
  // Recorded to call the data sets' own lists: Others in their order, Current (none: empty).
  static void CompileTracingLists(TTracingLists& Lists, const std::vector<TFrameCaches::TShownLists>& Others,
                                  const TFrameCaches::TShownLists* Current);
  // The six lists in their order, each under its transform: those of the world (the other data
  // sets, the statistics), those of the overlay (the current stage), or both; the view's four
  // tracing lists, or Lists in their place.
  void DrawTracings(bool World, bool Overlay);
  void DrawTracings(bool World, bool Overlay, const TTracingLists& Lists);
  // DrawTracings unsmoothed for a draft; smoothed unless a gesture is in progress otherwise.
  void ReplayTracings(bool Draft, bool World, bool Overlay);
  void ReplayTracings(bool Draft, bool World, bool Overlay, const TTracingLists& Lists);
  // The tracings are replayed into a texture that covers the view and half of it again on every
  // side, and the paints draw that texture where the world puts it: replaying the lists, smoothed
  // above all, costs the software rasteriser more than a mouse move may take. The pictures, the
  // definition picture and the guides are drawn as always, so only the tracings come from it.
  // At rest the layer is smoothed and is drawn as it is while the view moves by whole pixels; a
  // zoom or turn at rest shows it scaled until the moves pause, then it is replayed anew. During
  // a gesture it is unsmoothed; an overlay gesture keeps the others' tracings in it and replays
  // the current stage's over it. False when it cannot be used (a gesture's full paints, no
  // framebuffer).
  bool DrawTracingsFromCache();
  bool BuildTracingCache(bool WorldOnly, bool Smoothed);
  // An edit recorded some data sets' lists anew (a fixer's click, a landmark placed): the layer at
  // rest, made for the view as it is from the lists as they were, is replayed only where the
  // primitives of those lists differ from what they drew before, within a rectangle cleared for it
  // (the others' lists replayed there too, so that every pixel is blended as from scratch); the
  // rest of the layer is what a replay would draw again. Smoothed at once, with no draft: it costs
  // the rasteriser the rectangle. False, nothing changed, where the layer was made otherwise or the
  // rectangle would hold half of it.
  bool PatchLayer(const TDrawnFrom& Now);
  // A layer's texture bound to be drawn into, and what it was drawn from once drawn.
  bool BeginLayer(TFrameCaches::TTracingLayer& Layer);
  void EndLayer(TFrameCaches::TTracingLayer& Layer, bool WorldOnly, bool Smoothed);
  // One stage's layer prepared while idle (see PrepareWhileIdle), the next pass asked for.
  void PrepareNextLayer();
  // The preparation runs (a pass asked for) or ends.
  void SetPreparing(bool On);
  // The pictures of the stages shown, after the current one first, asked to be decoded ahead for
  // the pictures drawn now (TPictureCache::Foresee), once for those; then one decoded picture
  // taken a pass (its texture made while idle). True when one was taken.
  bool PreparePictures();
  // Pictures are to be asked for, or some are being decoded or wait to be taken.
  bool PicturesDue() const;
  // The pictures drawn when the pictures ahead were last asked for.
  struct TPicturesFor {
    TNodeRef<TXMLPicture> Current, Reference;
    bool operator==(const TPicturesFor&) const = default;
  };
  TPicturesFor PicturesNow() const;
  // Layers at rest are kept, within their byte budget, once another takes their place: a command that
  // comes back to what was drawn before (an analysis shown again, a stage hidden and shown, a zoom
  // step back) draws its kept layer instead of replaying the lists. TakeKeptLayer makes the one that
  // holds what the lists draw now for the view as it is the layer (none: the layer as it was);
  // KeepLayer sets the layer aside before another is made.
  void TakeKeptLayer(const TDrawnFrom& Now);
  void KeepLayer();
  // The frame kept for a gesture (see TFrameCaches::TTracingLayer::Rest): what it is drawn from
  // (none where it cannot be kept), its copy after a frame if Wanted, and a gesture's frame drawn
  // from it, Scene painting what it does not reach; false when it does not serve.
  std::optional<TDrawnFrom> RestFrameKey() const;
  void KeepRestFrame(const std::optional<TDrawnFrom>& Key, bool Wanted);
  bool DrawFromRestFrame(const std::optional<TDrawnFrom>& Key, const std::function<void()>& Scene);
  // What a pan's first frame draws the first time in a process (the kept frame's copy both ways, a
  // band cleared, the layer composed), done once while the view is idle after its first frame at
  // rest: the software renderer compiles each of those the first time, longer than a frame.
  void WarmGestureFrames();


  // What is kept of the drawing, and what each was drawn from.
  TFrameCaches FCaches;
  // The members are drawn with the view's caches, drawer and transforms.
  friend class TMembersLayer;
  TMembersLayer FMembers{*this};
  QTimer* FSettle = nullptr;
  bool FSettleDue = false;
  // The last zoom step or turn at rest shown scaled.
  QElapsedTimer FLastStep;
  // The preparation of the other stages' layers: due after an opening until done, its passes, the
  // application's input watched while it runs.
  QTimer* FPrepare = nullptr;
  bool FPrepareDue = true, FPrepareFilter = false;
  TPicturesFor FPicturesFor;
  // The last paint was a gesture's; this one replays an edit's tracings unsmoothed.
  bool FAfterGesture = false, FDraftFrame = false;
  std::unique_ptr<TQoglSimulationImage> FSimulationImage;
  unsigned FPointDefinitionImageTextureId = 0;
  // The file the picture held was loaded from (or tried from).
  std::string FPointDefinitionImageFile;
  bool FFullRender = false;
  TMainViewPaint FLastPaint;
  bool FGestureFramesWarm = false, FWarmQueued = false;
};
