#pragma once
// The simulated photo: the facial photo of the simulation's reference stage warped so that its
// profile follows the predicted one.

class TDrawingSettings;
class TPatientSelector;
class TQOGLComponent;

class TQoglSimulationImage {
public:
  TPatientSelector* PS = nullptr;  // not owned
  TDrawingSettings* DS = nullptr;  // not owned

  // Draws the warped photo into the view (its context current, world transform loaded).
  void Render(TQOGLComponent& View);
  // Deletes what it made in the current context.
  void ReleaseTextures();
};
