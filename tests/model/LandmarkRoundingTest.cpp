// Checks which points of an analysis round what they store: the digitised landmarks (the point
// sets the patient file is read back from) hold what their texts hold, while constructed points
// keep the exact value for the constructions that follow until they are read again.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "model/Point.h"
#include "model/PointData.h"

namespace {

TEST(LandmarkRounding, DigitisedLandmarksHoldTheirTextConstructedPointsTheExactValue) {
  TXMLDocument doc;
  doc.LoadFromString(
      "<Lateral><Points><Points Id=\"LowerMain\"/></Points><PhotoPoints/>"
      "<CalculatedPoints><Points Id=\"photo\"/></CalculatedPoints><BackupPoints/></Lateral>");
  IXMLPointData a = doc.GetDocBinding<TXMLPointData>("Lateral");
  struct Case {
    const char* Where;
    std::function<IXMLPoint()> Point;
    bool Rounds;
  } cases[] = {
      {"Points", [&] { return a->AddPoint("n"); }, true},
      {"PhotoPoints", [&] { return a->AddPoint("photo.li"); }, true},
      {"a set nested in Points", [&] { return a->Points()->Add3DPoint("LowerMain.ciii"); }, true},
      {"a set made in Points", [&] { return a->Points()->AddPoint("UpperMain.cisi"); }, true},
      {"CalculatedPoints", [&] { return a->GetOrAddCalculatedPoint("cim"); }, false},
      {"a set nested in CalculatedPoints", [&] { return a->CalculatedPoints()->AddPoint("photo.lie"); }, false},
      {"BackupPoints", [&] { return a->FindChild("BackupPoints")->As<TXMLPoints>()->AddPoint("n"); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Where);
    IXMLPoint point = c.Point();
    ASSERT_TRUE(point);
    point->SetXY(12.5, -3.5);
    point->SetZ(-0.4);
    EXPECT_EQ(point->ChildText("X"), "12");
    EXPECT_EQ(point->ChildText("Y"), "-4");
    EXPECT_EQ(point->ChildText("Z"), "0");
    EXPECT_EQ(point->GetX(), c.Rounds ? 12 : 12.5);
    EXPECT_EQ(point->GetY(), c.Rounds ? -4 : -3.5);
    EXPECT_EQ(point->GetZ(), c.Rounds ? 0 : -0.4);
    EXPECT_FALSE(std::signbit(point->GetZ()) && c.Rounds) << "a rounded -0.4 reads as the text's 0";
    // A value that rounds to the text already there still reaches a constructed point's readers.
    point->SetX(12.25);
    EXPECT_EQ(point->GetX(), c.Rounds ? 12 : 12.25);
    point->Update();
    EXPECT_EQ(point->GetX(), 12);
  }
}

}  // namespace
