#pragma once
// The large view of the main window: the reference and current pictures as textures placed by
// their placement landmarks, the tracings of every visible stage and simulation (in statistics
// mode also the group's patients'), the current stage's tracing under the overlay transform, and
// the landmark-definition picture of the expected landmark in the bottom-right corner.
//
// A full render (RenderStd) rebuilds the display lists; every fast one (pan, zoom, overlay,
// guides) replays them. The statistics group's members are recorded again only when what they
// are drawn from changed, and are drawn without line smoothing: a hundred members replayed
// smoothed take the software rasteriser seconds.

#include <memory>
#include <string>

#include "display/views/OGLComponent.h"

class TQoglSimulationImage;

class TQOGLMainView : public TQOGLComponent {
public:
  explicit TQOGLMainView(QWidget* Parent = nullptr);
  ~TQOGLMainView() override;

  // Loads a BMP or JPEG file as the landmark-definition picture (the old one goes); no picture
  // when the file does not exist or cannot be read.
  void SetPointDefinitionImageFileName(const std::string& Filename);
  void ClearPointDefinitionImage();
  unsigned PointDefinitionImageTextureId() const { return FPointDefinitionImageTextureId; }

  // The callbacks the main window assigns: a full render rebuilds the lists first.
  void RenderStd();
  void RenderFast();
  // Also the gesture's and the statistics members' textures and the simulated photo's hold on the
  // patient; the landmark definition picture stays (it belongs to the regimen).
  void ReleasePatient() override;

  // The display lists, for tests: 0 while empty of any recording.
  unsigned DL = 0, DLCurrent = 0, DLFill = 0, DLCurrentFill = 0, DLStatistics = 0, DLStatisticsFill = 0;
  TQoglSimulationImage* SimulationImage() const { return FSimulationImage.get(); }
  // The last paint drew the simulated photo.
  bool SimulationImageDrawn() const { return FSimulationImageDrawn; }
  // The last paint drew the tracings from the gesture's texture instead of replaying the lists.
  bool TracingsFromCache() const { return FTracingsFromCache; }
  // The next full render records the statistics list anew.
  void InvalidateStatisticsList();
  // False: the statistics list is replayed on every paint instead of drawn from its texture.
  bool StatisticsTexture = true;
  // How many times the statistics list was recorded, and its texture made, for tests and benchmarks.
  int StatisticsRecordings() const { return FStatisticsRecordings; }
  int StatisticsTextureRenders() const { return FStatisticsTextureRenders; }

protected:
  TPoint2 GetDefaultTranslation() const override { return MainViewDefaultTranslation(PS); }
  ETransformationMode ModeFromShift(Qt::MouseButton Button, Qt::KeyboardModifiers Modifiers) override;

private:
  void UpdateDrawings();
  void ClearDrawings();
  void DrawPictures();
  void DrawPicture(const IXMLStage& Stage, const IXMLPicture& Picture, bool Blended);
  void DrawPointDefinitionImage();
  // The six lists in their order, each under its transform: those of the world (the other data
  // sets, the statistics), those of the overlay (the current stage), or both.
  void DrawTracings(bool World, bool Overlay);
  // While a gesture pans, rotates or zooms the view (or only moves guides over it), the tracings
  // are replayed once into a texture that covers the view and half of it again on every side, and
  // every further paint of the gesture draws that texture where the world puts it: replaying the
  // lists costs the software rasteriser more than a mouse move may take. The pictures, the
  // definition picture and the guides are drawn as always, so only the tracings come from it. An
  // overlay gesture keeps the others' tracings in it and replays the current stage's over it.
  // False when it cannot be used (full paints, no framebuffer).
  bool DrawTracingsFromCache();
  bool BuildTracingCache(bool WorldOnly);

  // Records DLStatistics unless it still holds the members for what is drawn now.
  void UpdateStatisticsList(const std::string& Analysis, const IXMLDrawing& Drawing);
  // The members are drawn from a texture of DLStatistics that covers the view and half of it again
  // on every side, made when the list was recorded anew or the view no longer lies within it, or
  // was zoomed, turned, mirrored or resized; pans within it replay nothing. Made before any
  // other drawing of a paint, so that it never interrupts another framebuffer's. False when it
  // cannot be made: the list is replayed instead.
  bool PrepareStatisticsTexture();
  void DrawStatisticsLayer();

  struct TTracingCache;
  struct TStatisticsKey;
  struct TStatisticsTexture;
  std::unique_ptr<TStatisticsKey> FStatisticsKey;
  std::unique_ptr<TStatisticsTexture> FStatisticsTexture;
  bool FStatisticsFromTexture = false;
  int FStatisticsRecordings = 0, FStatisticsTextureRenders = 0;
  std::unique_ptr<TQoglSimulationImage> FSimulationImage;
  std::unique_ptr<TTracingCache> FCache;
  unsigned FPointDefinitionImageTextureId = 0;
  unsigned FListsGeneration = 0;
  bool FSimulationImageDrawn = false;
  bool FFullRender = false;
  bool FTracingsFromCache = false;
};
