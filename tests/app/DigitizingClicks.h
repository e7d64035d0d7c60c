#pragma once
// Digitizing through the real main view with the mouse: clicks for the expected landmarks, and
// reference overlays moved with Shift and the left button, then accepted.

#include <QAction>
#include <QTest>
#include <algorithm>
#include <functional>
#include <string>

#include "app/window/MainWindow.h"
#include "display/drawing/Regimen.h"
#include "display/interaction/PatientSelector.h"
#include "display/views/MainView.h"
#include "display/views/ViewGeometry.h"
#include "model/Point.h"
#include "model/PointData.h"

// An overlay as it was accepted: its group and the main view's overlay transform.
struct TAcceptedOverlay {
  std::string Group, First, Last;
  EModeView Mode;
  double TranslationX, TranslationY, Rotation;
};

// A left click at a world position (kept inside the view).
inline void ClickWorld(TQuarnForm& Form, double X, double Y, Qt::KeyboardModifiers Modifiers = Qt::NoModifier) {
  const TPoint2 screen = Form.MainView()->Geometry().WorldToScreen({X, Y});
  const QPoint at(std::clamp(int(screen.X), 1, Form.MainView()->width() - 2),
                  std::clamp(int(screen.Y), 1, Form.MainView()->height() - 2));
  QTest::mouseClick(Form.MainView(), Qt::LeftButton, Modifiers, at);
}

// Moves the overlay with the mouse: Shift and the left button pressed in the middle of the view
// and released By pixels away.
inline void DragOverlay(TQuarnForm& Form, QPoint By) {
  const QPoint from(Form.MainView()->width() / 2, Form.MainView()->height() / 2);
  QTest::mousePress(Form.MainView(), Qt::LeftButton, Qt::ShiftModifier, from);
  QTest::mouseRelease(Form.MainView(), Qt::LeftButton, Qt::ShiftModifier, from + By);
}

// Clicks the expected landmark where Model has it (elsewhere when Model has none); skips a
// landmark the clicks do not move past. Each reference overlay is moved (the n-th by n x (7, -5)
// pixels) and accepted, and OnAccepted sees it right after. Stops after Limit steps (a click or
// an overlay each) or with the sequence; answers the steps taken.
inline int ClickLandmarks(TQuarnForm& Form, const IXMLPointData& Model, int Limit,
                          const std::function<void(const TAcceptedOverlay&)>& OnAccepted = {}) {
  TPatientSelector& ps = *Form.Context().PS;
  int steps = 0, stalled = 0, overlays = 0;
  IXMLPointSequencePoint last;
  while (ps.State == EState::SDigitize && steps < Limit) {
    ++steps;
    if (ps.IsOverlay) {
      ++overlays;
      DragOverlay(Form, QPoint(7 * overlays, -5 * overlays));
      const TAcceptedOverlay accepted{ps.Group->Attribute("Id"),
                                      ps.Group->GetFirst()->GetIdentifier(),
                                      ps.Group->GetLast()->GetIdentifier(),
                                      ps.ModeView,
                                      ps.Overlay.Position.TranslationX,
                                      ps.Overlay.Position.TranslationY,
                                      ps.Overlay.Position.Rotation};
      Form.Action("DigitizeAcceptReferenceAction")->trigger();
      if (OnAccepted) OnAccepted(accepted);
      last = nullptr;
      continue;
    }
    const std::string id = ps.Point ? ps.Point->GetIdentifier() : std::string();
    double x = (steps % 17) * 300.0 - 2400, y = (steps % 11) * 300.0 - 1500;
    if (IXMLPoint known = Model->GetValidPoint(id)) x = known->GetX(), y = known->GetY();
    ClickWorld(Form, x, y);
    if (ps.Point && ps.Point == last && ++stalled >= 3) {
      Form.Action("DigitizeSkipAction")->trigger();
      stalled = 0;
    }
    last = ps.Point;
  }
  return steps;
}
