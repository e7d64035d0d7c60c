#pragma once
// The jaw view of the main window's right panel: the upper and lower jaws of every visible data
// set's lateral tracing, each jaw levelled on the first visible data set's incisor-molar line,
// and the dental arches shifted by how far each data set's incisor lies from the reference one.
// While a maxillary or mandibular reference line is fixed in the main view, the current stage's
// jaw follows the main view's overlay: which jaw, and the overlay it follows, are the selector's
// (TReferenceOverlay's JawOverlay, JawBase and Position).
//
// Each data set's jaws and arches are recorded into display lists of its own, kept by the
// mechanism the main view keeps its own by (TDataSetLists): while nothing they are drawn from
// changed, a full render only calls them again in the twelve lists, which also hold what comes
// and goes with the other data sets (the arches' offsets and their guide lines, the current
// stage left out under the overlay). After an edit that names its data sets only theirs are
// recorded anew, the others called as they are, as the main view does; where what they record
// draws what they drew before, primitive for primitive, the frame kept is the frame. The frame drawn is kept in a layer of the view's size, and
// a paint that would draw the same again draws that layer instead of replaying the lists smoothed.
// One asked for while that frame is on the screen (a change of analysis or of the current stage,
// which the jaw view does not show) is left out.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "display/views/FrameCaches.h"
#include "display/views/OGLComponent.h"

class TLayerTexture;

class TQOGLJawView : public TQOGLComponent {
public:
  explicit TQOGLJawView(QWidget* Parent = nullptr);
  ~TQOGLJawView() override;

  // The selector's jaw overlay; JONone without a selector.
  EJawOverlay JawOverlay() const;
  // The main view's overlay moved: the following jaw moves with it (nothing without a jaw overlay).
  void OnCurrentJawWorldChange(TQOGLComponent& Sender);

  // Its lists are recorded anew without asking each whether what it was drawn from changed;
  // Repaint asks every one.
  void RepaintDataSets(const std::vector<IXMLDataSet>& Sets) override;

  void RenderStd() override;
  void RenderFast() override;
  void ReleasePatient() override;
  bool SceneHolds(bool Full) override;

  // How far above and below the middle the jaws are drawn: 6500 when some data set has an arch
  // analysis with a valid "re1", else 3000.
  double Separation() const;

  // False: every full render records every data set anew (the full path the kept lists stand for).
  bool KeepRecordings = true;
  // How many data sets' lists (one data set in one drawing) were recorded since the view was made,
  // and how many of their outline and fill lists are alive now.
  int DataSetsRecorded() const { return FLists.Recorded(); }
  int DataSetListCount() const { return FLists.ListCount(); }
  // False: every paint replays the lists (the full path the kept frame stands for).
  bool FrameLayer = true;
  // How many times the frame was drawn into its layer since the view was made.
  int LayerBuilds() const { return FLayerBuilds; }

  unsigned DLUpperJaw = 0, DLUpperJawFill = 0, DLLowerJaw = 0, DLLowerJawFill = 0;
  unsigned DLUpperArch = 0, DLUpperArchFill = 0, DLLowerArch = 0, DLLowerArchFill = 0;
  unsigned DLCurrentLowerJaw = 0, DLCurrentLowerJawFill = 0, DLCurrentUpperJaw = 0, DLCurrentUpperJawFill = 0;

protected:
  TViewWorld& WorldIn(TPatientSelector& Selector) const override { return Selector.World.Jaw; }
  ETransformationMode ModeFromShift(Qt::MouseButton Button, Qt::KeyboardModifiers Modifiers) override {
    return JawViewGesture(Button, Modifiers);
  }

private:
  void UpdateDrawings();
  // The twelve lists; ClearDrawings also every data set's own.
  void DeleteViewLists();
  void ClearDrawings();
  // The data set's own lists of Analysis in Drawing, recorded unless they still hold.
  const TDataSetLists::TLists& ListsOf(const IXMLDataSet& Set, const std::string& Name, const IXMLDrawing& Drawing,
                                       const IXMLPointData& Analysis);
  void DrawJaw(const IXMLDrawing& Drawing, bool LeaveOutCurrent, unsigned& Outline, unsigned& Fill);
  void DrawCurrentJaw(const IXMLDrawing& Drawing, unsigned& Outline, unsigned& Fill);
  void DrawArch(const IXMLDrawing& Drawing, bool Upper, const std::vector<double>& Offsets, unsigned& Outline,
                unsigned& Fill);
  // The colour the data set's tracing is drawn in, opaque: its guide lines are a lighter shade of it.
  TColor32 DataSetColor(const IXMLDataSet& Set, const IXMLDrawing& Drawing);
  void DrawArchGuideLines(TColor32 Color, const IXMLPointData& Arch, bool Upper);
  // The jaw's levelling: translate to its side, rotate by minus the reference line's angle, move
  // the reference incisor to the origin.
  void ApplyJawTransform(bool Upper);
  // The jaws, the arches and the following jaw from the lists, under their transforms.
  void DrawTracings();
  // What a paint draws from: the lists' contents, the view, the levelling, the overlay.
  TDrawnFrom FrameKey();
  // The layer holds the frame drawn from Key: Key is what it was drawn from, or differs only in
  // lists recorded anew in this render whose every primitive is what the list it replaced drew
  // (then Key becomes what it was drawn from).
  bool LayerHolds(const TDrawnFrom& Key);

  TDataSetLists FLists;
  // What the twelve lists call, as the last full render recorded them: the data sets' lists, the
  // arches' offsets and guide lines, the recordings made so far.
  std::vector<std::uint64_t> FContent;
  // Where in FContent the data sets' recordings lie.
  std::vector<std::size_t> FRecordingSlots;
  std::unique_ptr<TLayerTexture> FLayer;
  // Of the frame the layer holds; none while it holds none.
  std::optional<TDrawnFrom> FLayerFrom;
  int FLayerBuilds = 0;
};
