// Checks the number texts (also under a comma locale), rounding, the personal-number test, the
// plane and space geometry with its degenerate cases, and the dental-arch curve.

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <locale>
#include <numbers>
#include <string>

#include "model/Errors.h"
#include "model/MathLib.h"
#include "model/RecomputeShortcuts.h"

namespace {

constexpr double kPi = std::numbers::pi;

TEST(RoundHalfEvenTest, HalvesGoToTheEvenNeighbour) {
  struct Case {
    double in, out;
  } cases[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {-0.5, 0}, {-1.5, -2}, {-2.5, -2},
               {2.4999, 2}, {2.5001, 3}, {-7.6, -8}, {1e15 + 0.5, 1e15}};
  for (const Case& c : cases) EXPECT_EQ(RoundHalfEven(c.in), c.out) << c.in;
}

TEST(StrToFloatDotTest, ReadsDecimalTexts) {
  struct Case {
    const char* text;
    double value;
  } cases[] = {{"0", 0},           {"12", 12},         {"-3.25", -3.25},  {"+4.5", 4.5},
               {".5", 0.5},        {"7.", 7},          {"1e3", 1000},     {"1.5E-2", 0.015},
               {"2E+5", 200000},   {"  6.5 ", 6.5},    {"\t-1\n", -1},    {"1e-400", 0},
               {"0.1", 0.1},       {"123456.789012345", 123456.789012345}};
  for (const Case& c : cases) EXPECT_EQ(StrToFloatDot(c.text), c.value) << c.text;
}

TEST(StrToFloatDotTest, RejectsMalformedText) {
  const char* bad[] = {"", "   ", "abc", "1,5", "1.5x", "1 2", "1e", "--1", "+-1", "++1",
                       "0x10", "inf", "-inf", "nan", "1e400", ".", "-", "1.2.3"};
  for (const char* text : bad) EXPECT_THROW(StrToFloatDot(text), EConvertError) << text;
}

TEST(FloatToStrDotTest, WritesGeneralFormat) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {{0, "0"},
               {-0.0, "0"},
               {0.1, "0.1"},
               {100, "100"},
               {-2.5, "-2.5"},
               {1.0 / 3, "0.333333333333333"},
               {2.0 / 3, "0.666666666666667"},
               {123456789012345, "123456789012345"},
               {1e15, "1E15"},
               {1e20, "1E20"},
               {-1.25e20, "-1.25E20"},
               {0.00001, "0.00001"},
               {0.0000015, "1.5E-6"},
               {1e-7, "1E-7"},
               {12345.678, "12345.678"},
               {999999999999999.9, "1E15"},
               {std::numeric_limits<double>::infinity(), "INF"},
               {std::numeric_limits<double>::quiet_NaN(), "NAN"}};
  for (const Case& c : cases) EXPECT_EQ(FloatToStrDot(c.value), c.text) << c.text;
}

TEST(FloatToStrDotTest, RoundTripsFifteenDigitValues) {
  const double values[] = {0.1, -1234.5678, 3.14159265358979, 1e-5, 98765.4321, 1e100, -7e-300};
  for (double v : values) EXPECT_EQ(StrToFloatDot(FloatToStrDot(v)), v) << FloatToStrDot(v);
}

// A locale whose decimal separator is a comma, built without any system locale.
struct CommaNumpunct : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
  char do_thousands_sep() const override { return '.'; }
  std::string do_grouping() const override { return "\3"; }
};

void ExpectDotTexts() {
  EXPECT_EQ(StrToFloatDot("1234.5"), 1234.5);
  EXPECT_THROW(StrToFloatDot("1234,5"), EConvertError);
  EXPECT_EQ(FloatToStrDot(1234.5), "1234.5");
  EXPECT_EQ(FloatToStrDot(1.5e-7), "1.5E-7");
  EXPECT_EQ(FormatFixedDecimals(2, 1234.5), "1234.50");
}

TEST(NumberTextTest, IgnoresACommaCppLocale) {
  const std::locale previous =
      std::locale::global(std::locale(std::locale::classic(), new CommaNumpunct));
  ExpectDotTexts();
  std::locale::global(previous);
}

TEST(NumberTextTest, IgnoresACommaCLocale) {
  const std::string previous = std::setlocale(LC_ALL, nullptr);
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "no de_DE.UTF-8 locale installed";
  ExpectDotTexts();
  std::setlocale(LC_ALL, previous.c_str());
}

TEST(RoundToDecimalsTest, RoundsHalvesToEven) {
  struct Case {
    int n;
    double x, out;
  } cases[] = {{0, 2.5, 2}, {0, 3.5, 4}, {1, 0.25, 0.2}, {1, 0.35, 0.4},
               {2, 1.005, 1.0}, {2, -3.14159, -3.14}, {3, 2.0625, 2.062}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(RoundToDecimals(c.n, c.x), c.out) << c.x;
  // The scale is a single: 10^-1 becomes 0.100000001490116.
  EXPECT_DOUBLE_EQ(RoundToDecimals(-1, 1234), 123 / static_cast<double>(0.1f));
}

TEST(FormatFixedDecimalsTest, PadsToTheDecimals) {
  struct Case {
    int n;
    double x;
    const char* text;
  } cases[] = {{2, 3.1, "3.10"},     {2, 3, "3.00"},     {0, 3.6, "4"},       {1, 0.25, "0.2"},
               {0, 2.5, "2"},        {3, -1.5, "-1.500"}, {2, 12.375, "12.38"}, {2, 0.004, "0.00"},
               {1, -0.04, "0.0"},    {6, 0.000001, "0.000001"}, {2, 1e20, "100000000000000000000.00"}};
  for (const Case& c : cases) EXPECT_EQ(FormatFixedDecimals(c.n, c.x), c.text) << c.x;
}

TEST(CheckCPRNumberTest, ModulusElevenAndZeroSerial) {
  struct Case {
    const char* text;
    bool acceptZero, valid;
  } cases[] = {
      {"010100-0006", false, false},  // weighted sum 16, serial 000x
      {"010100-0006", true, true},
      {"070761-4285", false, true},   // weighted sum 176 = 16 * 11
      {"010100-0045", false, false},  // weighted sum 23
      {"010100-5410", false, true},   // weighted sum 44
      {"010100-5411", true, false},
      {"010100x5410", false, true},   // the separator is not examined
      {"010100\xE2\x80\x93" "5410", false, true},  // nor is a multi-byte one
      {"0101005410", false, false},   // too short
      {"010100-541", false, false},
      {"", true, false},
      {"0a0100-5410", true, false},
      {"010100-54a0", true, false},
      {"010100-5410 and more", false, true},
  };
  for (const Case& c : cases) EXPECT_EQ(CheckCPRNumber(c.text, c.acceptZero), c.valid) << c.text;
}

// Numbers issued from October 2007 on need no modulus 11; the century comes from the first
// serial digit, and a birth date that does not exist gets no pass.
TEST(CheckCPRNumberTest, BirthFromOctober2007NeedsNoModulusEleven) {
  struct Case {
    const char* text;
    bool valid;
  } cases[] = {
      {"011007-4001", true},   // 1 October 2007, weighted sum 2 modulo 11
      {"011007-4002", true},   // an even last digit too
      {"311207-5001", true},   // 5 to 8: the 2000s for the years 00 to 57
      {"010136-9001", true},   // 9: the 2000s for the years 00 to 36
      {"150312-4006", true},
      {"300907-4001", false},  // 30 September 2007
      {"011007-0102", false},  // 0 to 3: the 1900s, so 1907
      {"011060-9001", false},  // 9 with the year 60: 1960
      {"011007-3001", false},  // 3: 1907
      {"310207-4001", false},  // 31 February is no date
      {"011307-4001", false},  // nor is a 13th month
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CheckCPRNumber(c.text, false), c.valid) << c.text;
    EXPECT_EQ(CheckCPRNumber(c.text, true), c.valid) << c.text;
  }
}

TEST(PlaneGeometryTest, SlopesAndAngles) {
  EXPECT_EQ(LineSlope(0, 5, 10, 5), 0);
  EXPECT_EQ(LineSlope(3, 0, 3.000001, 7), 1e11);
  EXPECT_EQ(LineSlope(1, 1, 1, 1), 0);
  EXPECT_DOUBLE_EQ(LineSlope(0, 0, 2, -3), -1.5);

  struct Case {
    double x2, y2, angle, fromVertical;
  } cases[] = {
      {0, 0, -kPi / 2, 0},     {1, 0, 0, 3 * kPi / 2},    {0, 1, kPi / 2, kPi},
      {-1, 0, kPi, kPi / 2},   {0, -1, 3 * kPi / 2, 0},  {1, 1, kPi / 4, 5 * kPi / 4},
      {-1, -1, 5 * kPi / 4, kPi / 4}, {1, -1, 7 * kPi / 4, 7 * kPi / 4},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(LineAngle(0, 0, c.x2, c.y2), c.angle, 1e-12) << c.x2 << "," << c.y2;
    EXPECT_NEAR(LineAngleFromVertical(0, 0, c.x2, c.y2), c.fromVertical, 1e-12) << c.x2 << "," << c.y2;
  }
}

TEST(PlaneGeometryTest, AngleBetweenLinesWrapsBelowMinusQuarterPi) {
  auto line = [](double angle, double& x, double& y) { x = std::cos(angle); y = std::sin(angle); };
  struct Case {
    double l, k, expected;
  } cases[] = {{0.5, 0.2, -0.3}, {1.5, 0.2, 2 * kPi - 1.3}, {0.2, 1.5, 1.3}, {1.0, 1.0, 0}};
  for (const Case& c : cases) {
    double lx, ly, kx, ky;
    line(c.l, lx, ly);
    line(c.k, kx, ky);
    EXPECT_NEAR(AngleBetweenLines(0, 0, lx, ly, 5, 5, 5 + kx, 5 + ky), c.expected, 1e-12);
  }
}

TEST(PlaneGeometryTest, DistanceAndSignedLength) {
  EXPECT_DOUBLE_EQ(Distance(1, 2, 4, 6), 5);
  // Point 2 beyond point 1 seen from point 3: positive; otherwise negative.
  EXPECT_DOUBLE_EQ(SignedLength(0, 0, 3, 0, 10, 0), 3);
  EXPECT_DOUBLE_EQ(SignedLength(0, 0, -3, 0, 10, 0), -3);
  EXPECT_DOUBLE_EQ(SignedLength(0, 0, 0, 3, 0, -3), -3);  // equally far counts as negative
}

TEST(PlaneGeometryTest, IntersectionsAndProjections) {
  struct Case {
    const char* what;
    double rx, ry, ex, ey;
  };
  double rx, ry;
  std::vector<Case> cases;
  LineIntersection(0, 0, 10, 10, 0, 10, 10, 0, rx, ry);
  cases.push_back({"crossing diagonals", rx, ry, 5, 5});
  LineIntersection(0, 0, 10, 0, 20, 10, 30, 10, rx, ry);
  cases.push_back({"parallel horizontals", rx, ry, 15, 0});
  LineIntersection(2, -5, 2, 5, 0, 1, 10, 1, rx, ry);
  cases.push_back({"vertical and horizontal", rx, ry, 2, 1});
  ProjectPointOnLine(5, 7, 0, 2, 10, 2, rx, ry);
  cases.push_back({"project on horizontal", rx, ry, 5, 2});
  ProjectPointOnLine(0, 2, 0, 0, 2, 2, rx, ry);
  cases.push_back({"project on diagonal", rx, ry, 1, 1});
  ProjectPointOnLine(7, 3, 4, 0, 4, 9, rx, ry);
  cases.push_back({"project on vertical", rx, ry, 4, 3});
  VertProjectPointOnLine(4, 99, 0, 1, 2, 2, rx, ry);
  cases.push_back({"vertical projection", rx, ry, 4, 3});
  HoriProjectPointOnLine(99, 3, 0, 1, 2, 2, rx, ry);
  cases.push_back({"horizontal projection", rx, ry, 4, 3});
  HoriProjectPointOnLine(99, 3, 0, 1, 2, 1, rx, ry);
  cases.push_back({"horizontal projection on horizontal line", rx, ry, 1e11, 3});
  ParProjectPointOnLine(0, 4, 0, 0, 10, 0, 0, 0, 1, 1, rx, ry);
  cases.push_back({"parallel projection", rx, ry, -4, 0});
  for (const Case& c : cases) {
    EXPECT_NEAR(c.rx, c.ex, 1e-6) << c.what;
    EXPECT_NEAR(c.ry, c.ey, 1e-6) << c.what;
  }
}

TEST(PlaneGeometryTest, IsBetweenIncludesBothEnds) {
  EXPECT_TRUE(IsBetween(1, 1, 3));
  EXPECT_TRUE(IsBetween(3, 1, 3));
  EXPECT_TRUE(IsBetween(2, 3, 1));
  EXPECT_FALSE(IsBetween(0.999, 1, 3));
  EXPECT_FALSE(IsBetween(4, 3, 1));
}

TEST(PlaneGeometryTest, RotationsAndFrames) {
  double rx, ry;
  RotatePoint(1, 0, 0, 0, 90, rx, ry);
  EXPECT_NEAR(rx, 0, 1e-12);
  EXPECT_NEAR(ry, 1, 1e-12);
  RotatePoint(3, 2, 2, 2, 180, rx, ry);
  EXPECT_NEAR(rx, 1, 1e-12);
  EXPECT_NEAR(ry, 2, 1e-12);

  // Rotated back first, then shifted: (10, 0) by -90 degrees is (0, -10).
  InverseTransformPoint(10, 0, 1, 1, 90, rx, ry);
  EXPECT_NEAR(rx, -1, 1e-9);
  EXPECT_NEAR(ry, -11, 1e-9);

  EXPECT_NEAR(RefCoordX(1, 2, 1, 1, 1, 5), 1, 1e-9);   // x axis along +y
  EXPECT_NEAR(RefCoordY(0, 1, 1, 1, 1, 5), 1, 1e-9);
  EXPECT_NEAR(RefCoordX(4, 4, 1, 1, 5, 5), std::sqrt(18.0), 1e-9);
  EXPECT_NEAR(RefCoordY(4, 4, 1, 1, 5, 5), 0, 1e-9);

  EXPECT_NEAR(RadToDegrees(kPi), 180, 1e-12);
  EXPECT_NEAR(DegreesToRad(90), kPi / 2, 1e-15);
  EXPECT_DOUBLE_EQ(LinearCombination(1, 2, 3, 4, 10, 1, 1, 1, 1), 20);
}

TEST(PlaneGeometryTest, RelokPointCarriesLineAOntoLineB) {
  struct Case {
    double a1x, a1y, a2x, a2y, b1x, b1y, b2x, b2y;
  } cases[] = {{0, 0, 10, 0, 5, 5, 5, 25},
               {1, 2, 4, 6, -3, 7, -30, 7},
               {0, 0, 0, 10, 0, 0, 10, 0},  // a turn of -90 degrees stays negative
               {2, 2, -5, 1, 100, -40, 90, -80}};
  for (const Case& c : cases) {
    double rx, ry;
    RelokPoint(c.a1x, c.a1y, c.a1x, c.a1y, c.a2x, c.a2y, c.b1x, c.b1y, c.b2x, c.b2y, rx, ry);
    EXPECT_NEAR(rx, c.b1x, 1e-9);
    EXPECT_NEAR(ry, c.b1y, 1e-9);
    RelokPoint(c.a2x, c.a2y, c.a1x, c.a1y, c.a2x, c.a2y, c.b1x, c.b1y, c.b2x, c.b2y, rx, ry);
    const double len = Distance(c.a1x, c.a1y, c.a2x, c.a2y);
    const double blen = Distance(c.b1x, c.b1y, c.b2x, c.b2y);
    EXPECT_NEAR(rx, c.b1x + (c.b2x - c.b1x) * len / blen, 1e-9);
    EXPECT_NEAR(ry, c.b1y + (c.b2y - c.b1y) * len / blen, 1e-9);
  }
}

TEST(SpaceGeometryTest, RotatePoint3DAboutAnAxis) {
  double rx, ry, rz;
  // A quarter turn about +z through (1, 1, 0) moves (2, 1, 5) to (1, 2, 5).
  RotatePoint3D(2, 1, 5, 1, 1, 0, 1, 1, 3, 90, rx, ry, rz);
  EXPECT_NEAR(rx, 1, 1e-12);
  EXPECT_NEAR(ry, 2, 1e-12);
  EXPECT_NEAR(rz, 5, 1e-12);
  // About +x: y goes to z (right-handed).
  RotatePoint3D(0, 1, 0, 0, 0, 0, 2, 0, 0, 90, rx, ry, rz);
  EXPECT_NEAR(rx, 0, 1e-12);
  EXPECT_NEAR(ry, 0, 1e-12);
  EXPECT_NEAR(rz, 1, 1e-12);
  // A third of a turn about the diagonal cycles the axes.
  RotatePoint3D(1, 0, 0, 0, 0, 0, 1, 1, 1, 120, rx, ry, rz);
  EXPECT_NEAR(rx, 0, 1e-12);
  EXPECT_NEAR(ry, 1, 1e-12);
  EXPECT_NEAR(rz, 0, 1e-12);
  // Zero axis and zero angle return the point untouched.
  RotatePoint3D(3, 4, 5, 1, 1, 1, 1, 1, 1, 45, rx, ry, rz);
  EXPECT_EQ(rx, 3);
  EXPECT_EQ(ry, 4);
  EXPECT_EQ(rz, 5);
  RotatePoint3D(3, 4, 5, 0, 0, 0, 0, 0, 1, 0, rx, ry, rz);
  EXPECT_EQ(rx, 3);
  EXPECT_EQ(ry, 4);
  EXPECT_EQ(rz, 5);
}

TEST(CatenaryTest, ValueAndInverse) {
  EXPECT_EQ(CatenaryValue(3, 0.01, 0), 0);
  EXPECT_NEAR(CatenaryValue(2, 0.5, 2), 2 * (std::exp(-1.0) + std::exp(1.0) - 2), 1e-12);
  EXPECT_DOUBLE_EQ(CatenaryValue(2, 0.5, -2), CatenaryValue(2, 0.5, 2));
  const double y = CatenaryValue(40, 0.02, 30);
  EXPECT_NEAR(CatenaryInverse(40, 0.02, 1, y), 30, 1e-9);
  EXPECT_NEAR(CatenaryInverse(40, 0.02, -1, -y), -30, 1e-9);
}

TEST(CatenaryTest, FitPassesThroughBAndSearchesTheGrid) {
  struct Case {
    double xa, ya, xb, yb;
  } cases[] = {{1500, 800, 2500, 2400}, {-1200, -500, 2000, -1800}, {300, 9000, 400, 50},
               {1000, 1, 2000, 5000}};
  for (const Case& c : cases) {
    double C, B;
    FitCatenary(c.xa, c.ya, c.xb, c.yb, C, B);
    const double steps = C * 10;
    EXPECT_GE(C, 1.0);
    EXPECT_LE(C, 1000.0);
    EXPECT_NEAR(steps, std::round(steps), 1e-6) << C;
    EXPECT_NEAR(CatenaryValue(C, B, c.xb), std::abs(c.yb), 1e-6 * std::abs(c.yb));
  }
  // A point A that lies on a grid curve is matched exactly.
  const double B0 = std::acosh(2400 / (2 * 52.3) + 1) / 2500;
  double C, B;
  FitCatenary(1500, CatenaryValue(52.3, B0, 1500), 2500, 2400, C, B);
  EXPECT_NEAR(C, 52.3, 1e-9);
  EXPECT_NEAR(B, B0, 1e-12);
  // XB = 0: nothing improves on the start.
  FitCatenary(10, 10, 0, 10, C, B);
  EXPECT_EQ(C, 0);
  EXPECT_FALSE(std::isfinite(B));
}

// The whole grid scanned, smallest C first: what the fit must answer, bit for bit.
void FitCatenaryByFullScan(double XA, double YA, double XB, double YB, double& C, double& B) {
  double bestError = 1e17;
  C = 0;
  for (int i = 10; i <= 10000; ++i) {
    const double c = i * 0.1;
    const double b = std::acosh(std::abs(YB) / (2 * c) + 1) * XA / XB;
    const double error = std::abs(c * (std::exp(-b) + std::exp(b) - 2) - std::abs(YA));
    if (error < bestError) {
      bestError = error;
      C = c;
    }
  }
  B = std::acosh(std::abs(YB) / (2 * C) + 1) / std::abs(XB);
}

void ExpectFitAsFullScan(double XA, double YA, double XB, double YB) {
  double c0, b0, c1, b1, c2, b2;
  FitCatenaryByFullScan(XA, YA, XB, YB, c0, b0);
  FitCatenary(XA, YA, XB, YB, c1, b1);
  FitCatenary(XA, YA, XB, YB, c2, b2);  // the second answer comes from the cache
  const auto same = [](double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; };
  EXPECT_TRUE(same(c1, c0) && same(b1, b0)) << XA << " " << YA << " " << XB << " " << YB << ": C " << c1
                                            << " instead of " << c0;
  EXPECT_TRUE(same(c2, c0) && same(b2, b0)) << "cached " << XA << " " << YA << " " << XB << " " << YB;
}

TEST(CatenaryTest, FitAnswersAsTheFullGridScan) {
  // The arches of the sample patient as its recomputation fits them.
  const double sample[][4] = {
      {1294.0822744996367, -696.8038624165481, 2119.6224880721666, -2626.5802391676921},
      {1028.6618508545926, -392.23767476205228, 1974.3937477294267, -2196.5123184677022},
      {-1293.9036182549517, -696.57133740236725, -2124.5771577004393, -2645.3696981428257},
      {-1035.9338310195726, -398.72042945022645, -1979.9255400335944, -2215.7009775343481},
      {959, -334, 1949, -2110},
      {1328, -742, 2134, -2681},
      {-971, -343, -1956, -2134},
      {-1331, -746, -2140, -2705},
      {965, -338.5, 1952.5, -2122},
      {1329.5, -744, 2137, -2693},
      {-965, -338.5, -1952.5, -2122},
      {-1329.5, -744, -2137, -2693}};
  for (const auto& f : sample) ExpectFitAsFullScan(f[0], f[1], f[2], f[3]);
  // Points on grid curves and just off them, the ends of the grid and beyond, canines beside and
  // beyond the molar, flat and degenerate arches.
  for (double c : {0.5, 1.0, 1.05, 77.77, 950.0, 999.95, 1000.0, 1e6})
    for (double xb : {500.0, -2140.0, 4000.0})
      for (double r : {0.0, 0.1, 0.5, 0.999, 1.0, 1.001, 1.5, -0.5})
        for (double yb : {0.0, 1.0, -300.0, 2681.0}) {
          const double xa = r * xb;
          const double b = std::acosh(std::abs(yb) / (2 * c) + 1) / std::abs(xb);
          const double ya = CatenaryValue(c, b, xa);
          ExpectFitAsFullScan(xa, ya, xb, yb);
          ExpectFitAsFullScan(std::round(xa), std::round(ya) + 1, xb, yb);
        }
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  for (double v : {0.0, nan, inf}) {
    ExpectFitAsFullScan(v, 700, 2100, -2600);
    ExpectFitAsFullScan(1300, v, 2100, -2600);
    ExpectFitAsFullScan(1300, 700, v, -2600);
    ExpectFitAsFullScan(1300, 700, 2100, v);
  }
}

TEST(CatenaryTest, FitWithoutCacheAnswersTheSame) {
  double c1, b1, c2, b2;
  FitCatenary(1328, -742, 2134, -2681, c1, b1);
  RecomputeShortcuts().CatenaryFitCache = false;
  FitCatenary(1328, -742, 2134, -2681, c2, b2);
  RecomputeShortcuts().CatenaryFitCache = true;
  EXPECT_EQ(c1, c2);
  EXPECT_EQ(b1, b2);
  // A remembered curve is answered only for the very inputs it was fitted to.
  ExpectFitAsFullScan(1328, -742, 2134, std::nextafter(-2681.0, 0.0));
  FitCatenary(1328, -742, 2134, -2600, c2, b2);
  EXPECT_NE(b1, b2);
}

TEST(CatenaryTest, LengthIsFiveChords) {
  EXPECT_EQ(CatenaryLength(0, 100, 500, 300, 0, 900), 0);
  double C, B;
  FitCatenary(1500, 800, 2500, 2400, C, B);
  double expected = 0;
  for (int i = 0; i < 5; ++i) {
    const double x0 = i * 500.0, x1 = (i + 1) * 500.0;
    expected += Distance(x0, CatenaryValue(C, B, x0), x1, CatenaryValue(C, B, x1));
  }
  // The vertex height is subtracted; the vertex x does not matter; the side of point 2 neither.
  EXPECT_NEAR(CatenaryLength(77, 100, 1500, 900, 2500, 2500), expected, 1e-9);
  EXPECT_NEAR(CatenaryLength(0, 100, 1500, 900, -2500, 2500), expected, 1e-9);
}

TEST(CatenaryTest, PointAtDistance) {
  double rx = -1, ry = -1;
  CatenaryPointAtDistance(40, 0.002, 5, 1, 12.5, -7.25, 0, rx, ry);
  EXPECT_EQ(rx, 12.5);
  EXPECT_EQ(ry, -7.25);

  const double C = 40, B = 0.002, offset = 100;
  const double sx = 200, sy = -CatenaryValue(C, B, sx) - offset;
  for (double dir : {1.0, -1.0}) {
    CatenaryPointAtDistance(C, B, offset, dir, sx, sy, 300, rx, ry);
    EXPECT_NEAR(Distance(sx, sy, rx, ry), 300, 0.0001);
    EXPECT_NEAR(ry, -CatenaryValue(C, B, rx) - offset, 1e-9);
    EXPECT_EQ(rx > sx, dir > 0);
  }
}

}  // namespace
