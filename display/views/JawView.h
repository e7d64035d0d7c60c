#pragma once
// The jaw view of the main window's right panel: the upper and lower jaws of every visible data
// set's lateral tracing, each jaw levelled on the first visible data set's incisor-molar line,
// and the dental arches shifted by how far each data set's incisor lies from the reference one.
// While a maxillary or mandibular reference line is fixed in the main view, the current stage's
// jaw follows the main view's overlay.

#include <vector>

#include "display/views/OGLComponent.h"

enum class EJawOverlay { JONone, JOLower, JOUpper };

class TQOGLJawView : public TQOGLComponent {
public:
  explicit TQOGLJawView(QWidget* Parent = nullptr);
  ~TQOGLJawView() override;

  EJawOverlay JawOverlay() const { return FJawOverlay; }
  // JONone also puts the overlay and base transforms back to 0.
  void SetJawOverlay(EJawOverlay Value);
  void StartJawOverlay(EJawOverlay Jaw, double TranslationX, double TranslationY, double Rotation);
  void EndJawOverlay();
  // The main view's overlay moved: the following jaw moves with it (nothing without an overlay).
  void OnCurrentJawWorldChange(TQOGLComponent& Sender, double TranslationX, double TranslationY, double Rotation);

  void RenderStd() override;
  void RenderFast() override;
  void ReleasePatient() override;

  // How far above and below the middle the jaws are drawn: 6500 when some data set has an arch
  // analysis with a valid "re1", else 3000.
  double Separation() const;

  unsigned DLUpperJaw = 0, DLUpperJawFill = 0, DLLowerJaw = 0, DLLowerJawFill = 0;
  unsigned DLUpperArch = 0, DLUpperArchFill = 0, DLLowerArch = 0, DLLowerArchFill = 0;
  unsigned DLCurrentLowerJaw = 0, DLCurrentLowerJawFill = 0, DLCurrentUpperJaw = 0, DLCurrentUpperJawFill = 0;
  double BaseRotation = 0, BaseTranslationX = 0, BaseTranslationY = 0;

protected:
  ETransformationMode ModeFromShift(Qt::MouseButton Button, Qt::KeyboardModifiers Modifiers) override {
    return JawViewGesture(Button, Modifiers);
  }

private:
  void UpdateDrawings();
  void ClearDrawings();
  void DrawJaw(const IXMLDrawing& Drawing, bool Fill, bool LeaveOutCurrent);
  void DrawCurrentJaw(const IXMLDrawing& Drawing, bool Fill);
  void DrawArch(const IXMLDrawing& Drawing, bool Fill, bool Upper, const std::vector<double>& Offsets);
  void DrawArchGuideLines(const IXMLDrawing& Drawing, const IXMLPointData& Arch, bool Upper);
  // The jaw's levelling: translate to its side, rotate by minus the reference line's angle, move
  // the reference incisor to the origin.
  void ApplyJawTransform(bool Upper);

  EJawOverlay FJawOverlay = EJawOverlay::JONone;
};
