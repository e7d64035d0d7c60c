#pragma once
// The OpenGL control on which tracings and pictures are drawn: an orthographic projection scaled
// by the zoom ratio, the world transform (pan, rotation, mirror), the overlay transform that lays
// the current tracing over another, the guides drawn on top, and the mouse gestures. It draws
// nothing of the patient itself: the main and jaw views record their tracings into display lists
// through the per-data-set helpers and replay them.
//
// A widget with a native OpenGL window of its own over it (a compatibility-profile context: OpenGL
// 1.1 fixed pipeline, display lists, GLU). The view draws into a framebuffer object of its size,
// as a QOpenGLWidget does, and each frame is copied to that window and swapped there: the main
// window around it is not composed again for a frame of the view. The window takes no input: the
// mouse, the keys and the cursor are the widget's. Clicks become world coordinates here and go to
// the patient selector, which decides.

#include <QImage>
#include <QSurfaceFormat>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "display/drawing/Drawing.h"
#include "display/drawing/DrawingSettings.h"
#include "display/drawing/ReferenceLine.h"
#include "display/interaction/ViewNotification.h"
#include "display/render/GLTracing.h"
#include "display/views/ViewGeometry.h"
#include "model/XMLForward.h"

class QOffscreenSurface;
class QOpenGLContext;
class QOpenGLFramebufferObject;
class TPatientSelector;
class TRegimenSource;

class TQOGLComponent : public QWidget {
public:
  using TOnRenderEvent = std::function<void()>;
  using TOnFixerEvent = std::function<void(TQOGLComponent& Sender, double X, double Y)>;
  using TOnMeasureLengthEvent =
      std::function<void(TQOGLComponent& Sender, double X1, double Y1, double X2, double Y2, double Length)>;
  using TOnCurrentWorldChange =
      std::function<void(TQOGLComponent& Sender, double TranslationX, double TranslationY, double Rotation)>;
  // Value: how far the simulated photo is built, in per cent; Text: what the status line shows.
  using TOnSimulationImageProgress = std::function<void(TQOGLComponent& Sender, int Value, const std::string& Text)>;
  using TOnNotificationEvent =
      std::function<void(TQOGLComponent& Sender, const std::string& Text, ENotification Notification)>;

  explicit TQOGLComponent(QWidget* Parent = nullptr);
  ~TQOGLComponent() override;

  // The surface format of every tracing view: compatibility profile, double buffered, depth.
  static QSurfaceFormat ViewFormat();

  // The context is made on first use; false where none can be made (no OpenGL display).
  bool MakeCurrentContext();
  // As a QOpenGLWidget has them: the context (null before first use), making it current with the
  // view's framebuffer object bound, that object's name, and a paint into it read back.
  QOpenGLContext* context() const { return FContext.get(); }
  void makeCurrent();
  void doneCurrent();
  unsigned defaultFramebufferObject() const;
  QImage grabFramebuffer();
  // The frame at rest: a paint pending is run, and the replay a pause would bring after it (the
  // main view's smoothed tracings) at once; what a saved picture of the view holds.
  QImage SettledFrame();
  TColor32 BackgroundColor() const { return FBackgroundColor; }
  void SetBackgroundColor(TColor32 Color);
  int MasterAlpha() const { return FMasterAlpha; }
  void SetMasterAlpha(int Value);
  double ZoomRatio() const { return FView.ZoomRatio; }
  void SetZoomRatio(double Value);
  double ScaleX() const { return FView.Scale(); }
  double ScaleY() const { return FView.Scale(); }
  double SignX() const { return FView.SignX; }
  void SetSignX(double Value) { FView.SignX = Value; }
  double SignY() const { return FView.SignY; }
  void SetSignY(double Value) { FView.SignY = Value; }
  double Rotation() const { return FView.Rotation; }
  void SetRotation(double Value) { FView.Rotation = Value; }
  double TranslationX() const { return FView.TranslationX; }
  void SetTranslationX(double Value) { FView.TranslationX = Value; }
  double TranslationY() const { return FView.TranslationY; }
  void SetTranslationY(double Value) { FView.TranslationY = Value; }
  double CurrentRotation() const { return FCurrentRotation; }
  void SetCurrentRotation(double Value) { FCurrentRotation = Value; }
  double CurrentTranslationX() const { return FCurrentTranslationX; }
  void SetCurrentTranslationX(double Value) { FCurrentTranslationX = Value; }
  double CurrentTranslationY() const { return FCurrentTranslationY; }
  void SetCurrentTranslationY(double Value) { FCurrentTranslationY = Value; }
  TPoint2 DefaultTranslation() const { return GetDefaultTranslation(); }
  ETransformationMode TransformationMode() const { return FTransformationMode; }
  // The view's geometry as it stands (size, zoom, transform, mirror by the selector).
  TViewGeometry Geometry() const;

  void ResetWorld();
  void ScreenToAbsoluteTransform(double& ResX, double& ResY, double X, double Y) const;
  // A full repaint rebuilds the display lists (after data changes); a fast one replays them. A
  // full repaint asked for and not yet done is never turned into a fast one.
  void Repaint();
  void RepaintFast();
  // The patient is about to be freed: what the view drew from it (display lists, cached layers,
  // references to its nodes) goes now, in the view's context, and the next paint is a full one.
  // Leaves the view's context current.
  virtual void ReleasePatient();
  void ClearGuideReferences();
  void ZoomIn();
  void ZoomOut();
  void CenterAt(double X, double Y);
  void Notify(const std::string& Text, ENotification Kind);
  // "photo." in the photo image view, else empty.
  std::string PointPrefix() const;
  // Text at a world position through the glyph lists.
  void DrawText(const std::string& Text, double X, double Y);
  // Runs the pending paint now into the view's framebuffer, shows it in the window and waits for
  // OpenGL to finish (for benchmarks).
  void PaintNow();
  // How many full and fast paints ran, for tests and benchmarks.
  int FullPaints() const { return FFullPaints; }
  int FastPaints() const { return FFastPaints; }
  // A mouse gesture is in progress: a button is held and the mouse has moved since the press.
  bool GestureInProgress() const { return FGesture; }
  // The last paint drew the tracings with smoothed lines: the paints at rest do; the paints of a
  // gesture in progress and the main view's previews of a zoom step do not.
  bool LastPaintSmoothed() const { return FLastPaintSmoothed; }

  TOnRenderEvent OnRender, OnRenderFast;
  // A frame of the view has been swapped onto the screen.
  TOnRenderEvent OnFrameSwapped;
  TOnFixerEvent OnFixer;
  TOnNotificationEvent OnNotification;
  TOnCurrentWorldChange OnCurrentWorldChange;
  TOnMeasureLengthEvent OnMeasureLength;
  TOnSimulationImageProgress OnSimulationImageProgress;
  double DefaultZoom = 1.0;
  // The main view draws the simulated photo of the current simulation (photo view, lateral).
  bool ViewSimulationImage = false;
  // Set by the main window when the simulation changed: the next full paint rebuilds the simulated
  // photo and reports it through OnSimulationImageProgress.
  bool UpdateSimulationImage = false;
  TDrawingSettings* DS = nullptr;                    // not owned
  IXMLPredefinedStructures PredefinedStructures;
  IXMLEnvironment Environment;
  double ImgToScreenRatio = 2.0;
  double TracingToScreenRatio = 0.04;
  const TRegimenSource* Regimens = nullptr;          // not owned
  TReferenceLine ReferenceLine;
  TReferenceGrid ReferenceGrid;
  TReferencePoint ReferencePoint;
  bool AutoFocusLandmark = true;
  TPatientSelector* PS = nullptr;                    // not owned

protected:
  virtual ETransformationMode ModeFromShift(Qt::MouseButton Button, Qt::KeyboardModifiers Modifiers) = 0;
  virtual void PaintFull();
  virtual void PaintFast();
  // Clears, sets the world transform, draws through Render (a placeholder without one), then the guides.
  void PaintScene(const TOnRenderEvent& Render);
  virtual TPoint2 GetDefaultTranslation() const { return {0, 0}; }
  // Asks now for the paint a pause after the last one would bring; false when none is waiting.
  virtual bool SettleNow() { return false; }
  // A full repaint that rebuilds only the display lists the view was told are out of date; one
  // asked for by Repaint before the paint runs still rebuilds them all.
  void RepaintChanged();
  // The full paint under way rebuilds every list: asked for by Repaint, or by Qt (a first show, an
  // expose, a grab), not by RepaintChanged alone.
  bool RebuildingAllLists() const { return FRebuildAll; }
  // The full paint under way was asked for by Repaint or RepaintChanged, not by Qt alone.
  bool FullPaintAskedFor() const { return FAskedFor; }
  void SetLastPaintSmoothed(bool Value) { FLastPaintSmoothed = Value; }

  void initializeGL();
  void paintGL();
  void paintEvent(QPaintEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;

  void SetupProjection();
  void ApplyWorldTransform();
  void ApplyOverlayTransform();

  // Record one data set's tracing into the display list being compiled: the analysis rebuilds
  // its constructed points, the drawing takes the data set's colour (faded: alpha $3F) and draws
  // with the data set's conditions and the switches'.
  void DrawStageOutline(const IXMLStage& Stage, const IXMLDrawing& Drawing, bool Faded, const IXMLPointData& Analysis);
  void DrawStageFill(const IXMLStage& Stage, const IXMLDrawing& Drawing, const IXMLPointData& Analysis);
  void DrawSimulationOutline(const IXMLSimulation& Simulation, const IXMLDrawing& Drawing, bool Faded,
                             const IXMLPointData& Analysis);
  void DrawSimulationFill(const IXMLSimulation& Simulation, const IXMLDrawing& Drawing, const IXMLPointData& Analysis);
  // A fresh display list in Handle (the old one deleted), compiled from Record.
  static void CompileList(unsigned& Handle, const std::function<void()>& Record);
  static void DeleteList(unsigned& Handle);
  // Line smoothing on for the tracings, except while a gesture is in progress or a draft is drawn:
  // the software rasteriser draws smoothed lines several times slower than plain ones, too slow to
  // follow the mouse. The release, or the pause after the draft, paints once more smoothed.
  void EnableLineSmoothing();
  void SetDraft(bool Value) { FDraft = Value; }
  // The settings colour of a key ("Stage.Colors.GA"), opaque; black without settings or key.
  TColor32 SettingsColor(const std::string& Key) const;

  unsigned FontBase = 0;

private:
  class TViewWindow;
  // Paints into the framebuffer object, then shows it in the window where it is on the screen;
  // ToWindow paints straight into the window's back buffer where it is on the screen, and Grab, if
  // given, receives that frame as it goes to the screen.
  void PaintFrame(bool ToWindow = false, QImage* Grab = nullptr);
  QImage ReadBackBuffer();
  void PresentFrame();
  void ScheduleFrame();
  void DrawPlaceholderScene();
  void DrawGuides();
  void ShowLandmarkGuides(double X, double Y);
  void ShowToothGuides(double X, double Y, Qt::KeyboardModifiers Modifiers);
  void ShowGridGuides(double X, double Y, Qt::KeyboardModifiers Modifiers);
  // The overlay follows the pointer from the last drag point to (X, Y), the new drag point.
  void MoveOverlay(double X, double Y);
  void RotateOverlay(double X, double Y);
  void RaiseWorldChange();
  // One data set's tracing of its type (TypeOf) in its colour from the settings (ColorKey + type).
  // A failure, reading the type included, is reported, never raised: it may happen while a display
  // list is recorded.
  void DrawDataSet(const std::function<std::string()>& TypeOf, const char* ColorKey,
                   const std::function<void(std::vector<std::string>&)>& Conditions, const IXMLDrawing& Drawing,
                   const IXMLPointData& Analysis, bool Faded, bool Fill);
  void DrawData(const IXMLDrawing& Drawing, const IXMLPointData& Analysis, std::vector<std::string>& Conditions,
                TColor32 Color, bool Faded, bool Fill);

  TColor32 FBackgroundColor = 0xFFFFFFFF;
  int FMasterAlpha = 128;
  TViewGeometry FView;
  double FCurrentRotation = 0, FCurrentTranslationX = 0, FCurrentTranslationY = 0;
  ETransformationMode FTransformationMode = ETransformationMode::TSNone;
  double FDragX1 = 0, FDragY1 = 0, FDragX2 = 0, FDragY2 = 0;
  bool FFastRepaint = false;
  bool FFullPending = false;
  bool FChangedOnly = false;
  bool FRebuildAll = true, FAskedFor = false;
  int FFullPaints = 0, FFastPaints = 0;
  bool FGesture = false, FDraft = false;
  bool FLastPaintSmoothed = false;
  std::unique_ptr<TGLLabelFont> FFont;
  TViewWindow* FWindow = nullptr;  // owned by its container, a child widget
  QWidget* FContainer = nullptr;
  // Where the context is current before the window is on the screen.
  std::unique_ptr<QOffscreenSurface> FOffscreen;
  std::unique_ptr<QOpenGLContext> FContext;
  std::unique_ptr<QOpenGLFramebufferObject> FFrame;
  bool FContextFailed = false, FInitialized = false, FPainting = false, FFramePainted = false, FFrameDue = false;
  bool FFramePosted = false;
  // A paint goes into the window's back buffer; the frame object does not hold the frame shown.
  bool FToWindow = false, FFrameStale = false;
  // The analyses whose points this full paint has rebuilt already (only while it runs).
  std::vector<const TXMLPointData*> FRebuilt;
  bool FRebuiltValid = false;
};
