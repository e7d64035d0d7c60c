#include "app/logic/WindowSizes.h"

#include <cmath>

#include "model/MathLib.h"

int RightPanelWidth(int ScreenWidth) { return static_cast<int>(std::nearbyint(ScreenWidth * 500.0 / 1920.0)); }

std::string MainWindowSizeText(int Width, int Height) {
  const double ratio = Height > 0 ? std::nearbyint(Width * 1000.0 / Height) / 1000.0 : 0;
  return "Main window size (" + std::to_string(Width) + "px," + std::to_string(Height) +
         "px) ratio: " + FloatToStrDot(ratio);
}
