#pragma once
// What a tracing view's frame is drawn from, and the caches that keep what was drawn of it.
//
// TDrawnFrom says what a frame was drawn from: the data sets' recordings in drawing order and the
// statistics group's, the view's size, scale and place, the overlay, the selector's and the view
// state's fields that change pixels, and the patient's nodes and pictures the frame shows. The
// main view builds it in one function (TFrameCaches::DrawnFrom), the jaw view its own from the
// same view's part (ViewDrawnFrom) and its levelling. Every cache stores the TDrawnFrom of what it holds and compares the parts it depends on:
//
//   the layer at rest and the kept layers   Content, Size, Tracings (scale and overlay apart:
//                                           a layer is drawn scaled or under another overlay);
//                                           one prepared for another current stage holds the
//                                           Content the lists draw with that stage current
//   the frame kept for a pan                everything but Place
//   the members' recordings                 Members (without the members shown)
//   the members' texture                    Members, Size and Scale (a pan within it holds);
//                                           members that join after those it holds are drawn
//                                           over it
//   the jaw view's frame                    everything
//
// The data sets' own outline and fill lists (TDataSetLists) are the cache under these: each is
// kept by what it was recorded from (see DataSetLists.h), and its recording number is what the
// frames' Content holds.
//
// A new cache stores a TDrawnFrom and compares its parts; a new input to drawing becomes a field
// of a part, set where the part is built, and every cache that compares that part follows.
// ForgetDrawings forgets every cache at once: called when the lists go (the patient released, no
// drawing for the analysis, the view closed). Nothing else forgets a cache but its own keeping:
// the kept layers evict the oldest ones beyond their byte budget, and the frame kept for a pan holds only the last frame
// painted, forgotten once another is painted otherwise.
//
// No part holds a bare pointer: the nodes are held weakly (a node freed never equals a live one,
// as its control block outlives it in every weak reference), each with its change stamp where its
// content changes in place; the statistics group by its generation, unique to a group and to its
// members' state; a picture by its decode (its texture made anew has another stamp).
//
// Every call that makes or frees a texture or list needs the view's context current.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "display/interaction/ReferenceOverlay.h"
#include "display/render/GLTracing.h"
#include "display/views/DataSetLists.h"
#include "display/views/LayerTexture.h"
#include "display/views/NodeRef.h"
#include "model/XMLForward.h"

struct TMemberDataSet;

class TQOGLComponent;
class TPatientSelector;

struct TDrawnFrom {
  // What the lists draw: each data set's recording in drawing order (the current stage's last),
  // and the statistics members' recording (0: none).
  struct TContent {
    std::vector<std::uint64_t> Recordings;
    std::uint64_t Members = 0;
    bool operator==(const TContent&) const = default;
  };
  // The view's size in pixels, its pixel ratio and mirror.
  struct TSize {
    int Width = 0, Height = 0;
    double Ratio = 0, SignX = 1, SignY = 1;
    bool Mirrored = false;
    bool operator==(const TSize&) const = default;
  };
  // The zoom ratio and the world's turn.
  struct TScale {
    double Zoom = 0, Rotation = 0;
    bool operator==(const TScale&) const = default;
  };
  // Where the view looks: its translation.
  struct TPlace {
    double X = 0, Y = 0;
    bool operator==(const TPlace&) const = default;
  };
  // What the tracings are drawn with besides the lists: the reference tracings shown, the mean
  // patient's hidden in statistics mode.
  struct TTracings {
    bool Reference = false, MeanHidden = false;
    bool operator==(const TTracings&) const = default;
  };
  // What is shown of the patient and how: the selector's views and state, the view state's
  // switches that change pixels, the patient, stages and pictures drawn (a picture by its decode).
  struct TShown {
    int SelectView = 0, ImageView = 0, State = 0, AnalysisView = 0, TracingView = 0;
    int MasterAlpha = 0;
    std::uint32_t Background = 0;
    bool SimulationImage = false;
    TNodeRef<TXMLPatient> Patient;
    TNodeRef<TXMLStage> CurrentStage, ReferenceStage;
    TNodeRef<TXMLPicture> CurrentPicture, ReferencePicture;
    std::uint64_t CurrentDecode = 0, ReferenceDecode = 0;
    bool operator==(const TShown&) const = default;
  };
  // What the statistics members were recorded from: the group's generation, the members shown,
  // the mean patient's data sets drawn, the analysis, the drawing, the switches' conditions, the
  // predefined structures, the settings and the label font.
  struct TMembers {
    std::uint64_t Generation = 0;
    std::vector<std::size_t> Shown;
    TNodeRef<TXMLPatient> Mean;
    // (simulation, number).
    std::vector<std::pair<bool, int>> DataSets;
    std::string Analysis;
    TNodeRef<TXMLDrawing> Drawing;
    std::uint64_t DrawingStamp = 0;
    std::vector<std::string> Conditions;
    TNodeRef<TXMLPredefinedStructures> Structures;
    std::uint64_t StructuresStamp = 0;
    TNodeRef<TXMLEnvironment> Environment;
    std::uint64_t EnvironmentStamp = 0;
    unsigned FontBase = 0;
    bool operator==(const TMembers&) const = default;
    // The same recordings of each member: all but the members shown.
    bool SameRecordings(const TMembers& Other) const;
  };

  TContent Content;
  TSize Size;
  TScale Scale;
  TPlace Place;
  TOverlayTransform Overlay;
  TTracings Tracings;
  TShown Shown;
  // The view's own placement of what it draws, where it has one (the jaw view's levelling and
  // separation, the jaw overlay's transform).
  std::vector<double> Placement;
  // How many times the view drew a cache anew (a layer, the members' texture): a frame painted
  // over one drawn anew during it is not the same frame.
  std::uint64_t Drawings = 0;
  bool operator==(const TDrawnFrom&) const = default;
  // The same frame where the view looks elsewhere.
  bool SameButPlace(const TDrawnFrom& Other) const;
  // The view's size, scale and place of a geometry.
  void SetView(const TViewGeometry& View, double PixelRatio);
};

// What any view's frame is drawn from of the view itself: its size, scale and place, the overlay
// and the background.
TDrawnFrom ViewDrawnFrom(const TQOGLComponent& View);

// A framebuffer of the view's size whose pixels are laid out as the window's (blue, green, red,
// unused), so that a copy between them converts nothing.
struct TFrameCopy {
  unsigned Texture = 0, Framebuffer = 0;
  int Width = 0, Height = 0;
  TFrameCopy() = default;
  TFrameCopy(const TFrameCopy&) = delete;
  TFrameCopy& operator=(const TFrameCopy&) = delete;
  ~TFrameCopy() { Release(); }
  void Release();
  // Made (again) at this size; false where the driver cannot.
  bool Make(int W, int H);
};

// The main view's caches, what each holds and how often each was drawn.
class TFrameCaches {
public:
  // The tracings in a texture, and what they were drawn from.
  struct TTracingLayer : TLayerTexture {
    TDrawnFrom From;
    bool Smoothed = false;
    // Without the current stage's lists, for an overlay gesture.
    bool WorldOnly = false;
    // A frame kept for a gesture: what lies under the guides (background, pictures, tracings),
    // copied as it was painted, and what it was painted from. A pan's frame copies it moved by
    // whole pixels and paints anew only the bands it does not reach: the pictures and the layer
    // drawn over the whole view cost the software rasteriser three passes over it, more than a
    // 60 Hz frame.
    TFrameCopy Rest;
    std::optional<TDrawnFrom> RestFrom;
    // Its corners in the world, as Corners.
    TPoint2 RestCorners[4];
    bool RestSmoothed = false, RestFromCache = false;
    int RestDrawn = 0;
    // It holds what the last frame drew (moved): RestFrom is set.
    bool RestLatest() const { return RestFrom.has_value(); }
    void ForgetRest() { RestFrom.reset(); }
    // It was drawn from what the lists draw now, for this view's size, with the tracings shown
    // as now: its scale, turn and overlay aside.
    bool HoldsTheLists(const TDrawnFrom& Now) const;
  };
  // Each member's tracing of each data set, recorded once from what the group keeps of it, as it
  // is first drawn: the rasteriser draws the sets issued before while the next are recorded.
  struct TMemberRecordings {
    TDrawnFrom::TMembers From;
    // The drawing they are recorded with (From's).
    std::weak_ptr<TXMLDrawing> Drawing;
    struct TMember {
      // As the group answered for From's generation: read only while the group still answers it.
      const std::vector<TMemberDataSet>* DataSets = nullptr;
      // One recording a data set of From, in its order, and whether it was made.
      std::vector<TGLBatch> Sets;
      std::vector<bool> Recorded;
    };
    // By list index.
    std::unordered_map<std::size_t, TMember> Members;
    // Those shown, in drawing order: a member and one of its sets.
    struct TDrawnSet {
      TMember* Member = nullptr;
      std::size_t Set = 0;
    };
    std::vector<TDrawnSet> Drawn;
    TGLBatch Scratch;
  };
  // The statistics members in a texture, and what they were drawn from: the members hidden and
  // shown again with nothing else changed are the same picture, which is not drawn again.
  struct TMembersTexture : TLayerTexture {
    std::optional<TDrawnFrom::TMembers> Drawn;
    // The part of the texture any member lies in, as fractions of its width and height from the
    // bottom-left corner; the rest is clear and is not drawn.
    double U0 = 0, V0 = 0, U1 = 1, V1 = 1;
  };

  TFrameCaches() = default;
  TFrameCaches(const TFrameCaches&) = delete;
  TFrameCaches& operator=(const TFrameCaches&) = delete;

  // What the view would draw now, from the lists as last recorded; without a selector, nothing
  // of the patient.
  TDrawnFrom DrawnFrom(const TQOGLComponent& View, const TPatientSelector* PS) const;
  // Every cache forgets what it holds: the lists, the layers, the frame kept for a pan, the
  // members' recordings and texture. Their textures stay to be drawn into again.
  void ForgetDrawings();
  // The members' recordings and texture only (for tests and benchmarks).
  void ForgetMembers();
  // Every texture and list freed, for the view's context going.
  void Release();
  // A layer or the members' texture was drawn anew.
  void DrewAnew() { ++FDrawings; }

  // Each data set's own outline and fill lists.
  TDataSetLists Lists;
  // What the lists draw, as the last full render recorded them.
  TDrawnFrom::TContent Content;
  // Bumped by every full render: the members' recording of one render is not another's.
  std::uint64_t ListsGeneration = 0;
  std::unique_ptr<TTracingLayer> Layer;
  // Layers at rest set aside, the latest first (those prepared while idle after the others).
  std::vector<std::unique_ptr<TTracingLayer>> KeptLayers;
  // The bytes the kept layers may take: kKeptLayersBytes, or a quarter of the memory the system has
  // available when that is less (read when a layer is kept); tests set another.
  std::size_t KeptLayersBudget() const;
  std::optional<std::size_t> KeptLayersBudgetSet;
  static constexpr std::size_t kKeptLayersBytes = std::size_t(160) << 20;
  std::size_t KeptLayersBytes() const;
  // Each shown data set's lists as the last full render assembled them, in drawing order (the
  // stages', the current one among them, then the simulations'): what a layer for another current
  // stage is drawn from.
  struct TShownLists {
    TNodeRef<TXMLStage> Stage;  // none for a simulation
    unsigned Outline = 0, Fill = 0;
    int Recording = 0;
  };
  std::vector<TShownLists> Shown;
  // What the lists draw with the shown data set Stage (an index of Shown) current; none for an
  // index past them.
  std::optional<TDrawnFrom::TContent> ContentWithCurrent(std::size_t Stage) const;
  // What the members were last recorded for; none before the first recording.
  std::optional<TDrawnFrom::TMembers> MembersKey;
  std::unique_ptr<TMemberRecordings> Members;
  std::unique_ptr<TMembersTexture> MembersTexture;
  // The members are recorded for MembersKey (as vertex arrays, not a display list: recording 100
  // members into a list costs the driver more than drawing them).
  bool MembersRecorded = false;
  bool MembersFromTexture = false;

  // Counters, for tests and benchmarks, since the view was made: layers replayed whole, the
  // members' recordings, their texture drawn, members recorded from their documents (a member shown
  // again with nothing else changed is drawn from what was recorded of it).
  int LayerBuilds = 0, MemberListRecordings = 0, MembersTextureRenders = 0, MemberDocumentsRecorded = 0;
  // Layers drawn anew only where an edit's lists draw otherwise.
  int LayerPatches = 0;
  // Members that joined after the others drawn over their texture, and the primitives the last
  // of those drew.
  int MembersDrawnOver = 0, MemberPiecesDrawn = 0;
  // Layers drawn while idle for a stage not current.
  int LayersPrepared = 0;

private:
  std::uint64_t FDrawings = 0;
};

