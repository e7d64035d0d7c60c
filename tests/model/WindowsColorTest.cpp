// Checks the conversion of the settings' Windows colour values (red in the low byte) to ARGB.
#include <gtest/gtest.h>

#include "model/Bitmap32.h"

TEST(WindowsColor, RedIsTheLowByteAndTheResultIsOpaque) {
  struct Case {
    int Windows;
    TColor32 Argb;
  } cases[] = {
      {0x0000FF, 0xFFFF0000u},   // red
      {0x00FF00, 0xFF00FF00u},   // green
      {0xFF0000, 0xFF0000FFu},   // blue
      {0xFFAAAA, 0xFFAAAAFFu},   // the status line's light blue
      {0xD6AED6, 0xFFD6AED6u},   // symmetric: unchanged but opaque
      {0, 0xFF000000u},          // black
      {0x01FFFFFF, 0xFFFFFFFFu},  // the byte above blue is no colour
  };
  for (const Case& c : cases) EXPECT_EQ(Color32FromWindowsColor(c.Windows), c.Argb) << std::hex << c.Windows;
  EXPECT_EQ(RedComponent(Color32FromWindowsColor(1262987)), 1262987 & 0xFF);
}
