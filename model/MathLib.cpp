#include "model/MathLib.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <system_error>

#include "model/Date.h"
#include "model/Errors.h"
#include "model/RecomputeShortcuts.h"

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kVerticalSlope = 1e11;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// "d.ddd...e[+-]xx" from to_chars split into its significant digits (trailing zeros dropped)
// and the decimal exponent of the first digit.
struct Decimal {
  bool negative = false;
  std::string digits;
  int exponent = 0;
};

Decimal ToDecimal(double x, int precision) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific, precision - 1);
  std::string_view text(buf, static_cast<std::size_t>(res.ptr - buf));
  Decimal d;
  if (!text.empty() && text.front() == '-') {
    d.negative = true;
    text.remove_prefix(1);
  }
  std::size_t e = text.find('e');
  for (char c : text.substr(0, e))
    if (c != '.') d.digits += c;
  std::string_view exp = text.substr(e + 1);
  if (!exp.empty() && exp.front() == '+') exp.remove_prefix(1);
  std::from_chars(exp.data(), exp.data() + exp.size(), d.exponent);
  while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
  return d;
}

// General format: fixed notation while the value has at most Precision integer digits and is
// at least 0.00001, otherwise d.dddE[-]x (1E20, 1.5E-7).
std::string FormatGeneral(double x, int precision) {
  if (std::isnan(x)) return "NAN";
  if (std::isinf(x)) return x < 0 ? "-INF" : "INF";
  if (x == 0) return "0";
  Decimal d = ToDecimal(x, precision);
  std::string out = d.negative ? "-" : "";
  if (d.exponent >= precision || d.exponent < -5) {
    out += d.digits[0];
    if (d.digits.size() > 1) {
      out += '.';
      out += d.digits.substr(1);
    }
    out += 'E';
    out += std::to_string(d.exponent);
    return out;
  }
  if (d.exponent < 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-d.exponent - 1), '0');
    out += d.digits;
    return out;
  }
  std::size_t intDigits = static_cast<std::size_t>(d.exponent) + 1;
  if (d.digits.size() <= intDigits) {
    out += d.digits;
    out.append(intDigits - d.digits.size(), '0');
  } else {
    out += d.digits.substr(0, intDigits);
    out += '.';
    out += d.digits.substr(intDigits);
  }
  return out;
}

}  // namespace

double RoundHalfEven(double X) { return std::nearbyint(X); }

double StrToFloatDot(std::string_view S) {
  std::string_view t = S;
  while (!t.empty() && IsBlank(t.front())) t.remove_prefix(1);
  while (!t.empty() && IsBlank(t.back())) t.remove_suffix(1);
  std::string_view number = t;
  if (!number.empty() && number.front() == '+') {
    number.remove_prefix(1);
    if (!number.empty() && number.front() == '-') number = {};
  }
  auto fail = [&]() -> double {
    throw EConvertError("\"" + std::string(S) + "\" is not a valid floating point value");
  };
  if (number.empty()) return fail();
  double value = 0;
  auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), value,
                                   std::chars_format::general);
  if (ptr != number.data() + number.size()) return fail();
  if (ec == std::errc::result_out_of_range) {
    // Underflow (a negative exponent) reads as zero; overflow is an error rather than an
    // infinity in a document.
    std::size_t e = number.find_first_of("eE");
    if (e != std::string_view::npos && e + 1 < number.size() && number[e + 1] == '-')
      return number.front() == '-' ? -0.0 : 0.0;
    return fail();
  }
  if (ec != std::errc() || !std::isfinite(value)) return fail();
  return value;
}

std::string FloatToStrDot(double X) { return FormatGeneral(X, 15); }

double RoundToDecimals(int N, double X) {
  const double scale = static_cast<float>(std::pow(10.0, N));
  return RoundHalfEven(X * scale) / scale;
}

std::string FormatFixedDecimals(int N, double X) {
  const double rounded = RoundToDecimals(N, X);
  std::string text = FormatGeneral(rounded, 14);
  if (N <= 0) return text;
  if (text.find('E') != std::string::npos) {
    // Padding "1E-6" would give a wrong number; write the rounded value in fixed notation.
    char buf[512];
    auto res = std::to_chars(buf, buf + sizeof buf, rounded, std::chars_format::fixed, N);
    if (res.ec == std::errc()) return std::string(buf, res.ptr);
    return text;
  }
  std::size_t dot = text.find('.');
  if (dot == std::string::npos) {
    text += '.';
    dot = text.size() - 1;
  }
  const std::size_t decimals = text.size() - dot - 1;
  if (decimals < static_cast<std::size_t>(N))
    text.append(static_cast<std::size_t>(N) - decimals, '0');
  return text;
}

bool CheckCPRNumber(std::string_view Text, bool AcceptZeroSerial) {
  // Positions are characters, not bytes: the separator at position 7 may be any character
  // (a typed en dash is three bytes of UTF-8).
  int digit[12] = {};
  std::size_t i = 0;
  for (int pos = 1; pos <= 11; ++pos) {
    if (i >= Text.size()) return false;
    const unsigned char c = static_cast<unsigned char>(Text[i++]);
    if (pos == 7) {
      if (c >= 0xC0)
        while (i < Text.size() && (static_cast<unsigned char>(Text[i]) & 0xC0) == 0x80) ++i;
      continue;
    }
    if (c < '0' || c > '9') return false;
    digit[pos] = c - '0';
  }
  const int sum = 4 * digit[1] + 3 * digit[2] + 2 * digit[3] + 7 * digit[4] + 6 * digit[5] +
                  5 * digit[6] + 4 * digit[8] + 3 * digit[9] + 2 * digit[10] + digit[11];
  if (sum % 11 == 0) return true;
  // Numbers of people born from 1 October 2007 on are issued without the modulus-11 property.
  double birth, first;
  const int year = CPRYear(10 * digit[5] + digit[6], static_cast<char>('0' + digit[8]));
  if (TryEncodeDate(year, 10 * digit[3] + digit[4], 10 * digit[1] + digit[2], birth) &&
      TryEncodeDate(2007, 10, 1, first) && birth >= first)
    return true;
  return AcceptZeroSerial && digit[8] == 0 && digit[9] == 0 && digit[10] == 0;
}

double Distance(double X1, double Y1, double X2, double Y2) {
  return std::sqrt((X1 - X2) * (X1 - X2) + (Y1 - Y2) * (Y1 - Y2));
}

double SignedLength(double X1, double Y1, double X2, double Y2, double X3, double Y3) {
  const double d12 = Distance(X1, Y1, X2, Y2);
  const double d13 = Distance(X1, Y1, X3, Y3);
  const double d23 = Distance(X2, Y2, X3, Y3);
  return d23 >= d13 ? -d12 : d12;
}

double LineSlope(double X1, double Y1, double X2, double Y2) {
  if (Y1 == Y2) return 0;
  if (std::abs(X2 - X1) < 0.00001) return kVerticalSlope;
  return (Y2 - Y1) / (X2 - X1);
}

double LineAngle(double X1, double Y1, double X2, double Y2) {
  const double dx = X2 - X1;
  const double dy = Y2 - Y1;
  double a;
  if (dx == 0)
    a = dy > 0 ? kPi / 2 : -kPi / 2;
  else
    a = std::atan(dy / dx);
  if (dx < 0) return a + kPi;
  if (dy < 0) return a + 2 * kPi;
  return a;
}

double LineAngleFromVertical(double X1, double Y1, double X2, double Y2) {
  const double dx = X2 - X1;
  const double dy = Y2 - Y1;
  double e;
  if (dx == 0)
    e = dy > 0 ? kPi / 2 : -kPi / 2;
  else
    e = -std::atan(dy / dx);
  return dx > 0 ? e + 3 * kPi / 2 : e + kPi / 2;
}

double AngleBetweenLines(double L1x, double L1y, double L2x, double L2y, double K1x, double K1y,
                         double K2x, double K2y) {
  const double d = LineAngle(K1x, K1y, K2x, K2y) - LineAngle(L1x, L1y, L2x, L2y);
  return d < -kPi / 4 ? d + 2 * kPi : d;
}

void LineIntersection(double L1x, double L1y, double L2x, double L2y, double K1x, double K1y,
                      double K2x, double K2y, double& RX, double& RY) {
  const double mL = LineSlope(L1x, L1y, L2x, L2y);
  const double mK = LineSlope(K1x, K1y, K2x, K2y);
  if (mL == mK)
    RX = (L1x + L2x + K1x + K2x) / 4;
  else
    RX = (mL * L1x - mK * K1x + K1y - L1y) / (mL - mK);
  RY = L1y + mL * (RX - L1x);
}

void VertProjectPointOnLine(double Px, double, double L1x, double L1y, double L2x, double L2y,
                            double& RX, double& RY) {
  const double m = LineSlope(L1x, L1y, L2x, L2y);
  RX = Px;
  RY = L1y + m * (Px - L1x);
}

void HoriProjectPointOnLine(double, double Py, double L1x, double L1y, double L2x, double L2y,
                            double& RX, double& RY) {
  const double m = LineSlope(L1x, L1y, L2x, L2y);
  RX = m == 0 ? kVerticalSlope : L1x + (Py - L1y) / m;
  RY = Py;
}

void ProjectPointOnLine(double Px, double Py, double L1x, double L1y, double L2x, double L2y,
                        double& RX, double& RY) {
  const double m = LineSlope(L1x, L1y, L2x, L2y);
  if (m == 0) {
    VertProjectPointOnLine(Px, Py, L1x, L1y, L2x, L2y, RX, RY);
    return;
  }
  RX = (m * (Py - L1y) + Px + m * m * L1x) / (m * m + 1);
  RY = L1y + m * (RX - L1x);
}

void ParProjectPointOnLine(double Px, double Py, double L1x, double L1y, double L2x, double L2y,
                           double K1x, double K1y, double K2x, double K2y, double& RX, double& RY) {
  const double mL = LineSlope(L1x, L1y, L2x, L2y);
  const double mK = LineSlope(K1x, K1y, K2x, K2y);
  RX = (mL * L1x - mK * Px + Py - L1y) / (mL - mK);
  RY = L1y + mL * (RX - L1x);
}

bool IsBetween(double V, double A, double B) {
  return (A <= V && V <= B) || (B <= V && V <= A);
}

void RotatePoint(double X, double Y, double CX, double CY, double Angle, double& RX, double& RY) {
  const double a = DegreesToRad(Angle);
  const double c = std::cos(a);
  const double s = std::sin(a);
  RX = CX + c * (X - CX) - s * (Y - CY);
  RY = CY + s * (X - CX) + c * (Y - CY);
}

void InverseTransformPoint(double X, double Y, double TX, double TY, double Angle, double& RX,
                           double& RY) {
  RotatePoint(X, Y, 0, 0, -Angle, RX, RY);
  RX -= TX;
  RY -= TY;
}

void RelokPoint(double X, double Y, double A1x, double A1y, double A2x, double A2y, double B1x,
                double B1y, double B2x, double B2y, double& RX, double& RY) {
  const double d = RadToDegrees(AngleBetweenLines(A1x, A1y, A2x, A2y, B1x, B1y, B2x, B2y));
  RotatePoint(X, Y, A1x, A1y, d, RX, RY);
  RX = RX - A1x + B1x;
  RY = RY - A1y + B1y;
}

double RefCoordX(double Px, double Py, double Ox, double Oy, double Ax, double Ay) {
  double rx, ry;
  RotatePoint(Px, Py, Ox, Oy, -RadToDegrees(LineAngle(Ox, Oy, Ax, Ay)), rx, ry);
  return rx - Ox;
}

double RefCoordY(double Px, double Py, double Ox, double Oy, double Ax, double Ay) {
  double rx, ry;
  RotatePoint(Px, Py, Ox, Oy, -RadToDegrees(LineAngle(Ox, Oy, Ax, Ay)), rx, ry);
  return ry - Oy;
}

double LinearCombination(double A1, double A2, double A3, double A4, double A0, double V1,
                         double V2, double V3, double V4) {
  return A0 + A1 * V1 + A2 * V2 + A3 * V3 + A4 * V4;
}

double RadToDegrees(double X) { return X * 57.295779513082320877L; }

double DegreesToRad(double X) { return X * 0.017453292519943295769L; }

void RotatePoint3D(double X, double Y, double Z, double AX, double AY, double AZ, double BX,
                   double BY, double BZ, double Angle, double& RX, double& RY, double& RZ) {
  const double a = DegreesToRad(Angle);
  double ux = BX - AX, uy = BY - AY, uz = BZ - AZ;
  const double n = std::sqrt(ux * ux + uy * uy + uz * uz);
  if (n == 0 || a == 0) {
    RX = X;
    RY = Y;
    RZ = Z;
    return;
  }
  ux /= n;
  uy /= n;
  uz /= n;
  const double c = std::cos(a);
  const double s = std::sin(a);
  const double t = 1 - c;
  const double vx = X - AX, vy = Y - AY, vz = Z - AZ;
  RX = AX + (ux * ux + (1 - ux * ux) * c) * vx + (ux * uy * t - uz * s) * vy +
       (ux * uz * t + uy * s) * vz;
  RY = AY + (ux * uy * t + uz * s) * vx + (uy * uy + (1 - uy * uy) * c) * vy +
       (uy * uz * t - ux * s) * vz;
  RZ = AZ + (ux * uz * t - uy * s) * vx + (uy * uz * t + ux * s) * vy +
       (uz * uz + (1 - uz * uz) * c) * vz;
}

double CatenaryValue(double C, double B, double X) {
  return C * (std::exp(-B * X) + std::exp(B * X) - 2);
}

double CatenaryInverse(double C, double B, double S, double Y) {
  return S * std::acosh(std::abs(Y) / (2 * C) + 1) / B;
}

namespace {

// The fitted curve's height at XA minus |YA| for the grid value C = I / 10, computed exactly as
// the grid search always has, so that every way of searching the grid meets the same numbers.
double CatenaryGap(int I, double XA, double YA, double XB, double YB) {
  const double c = I * 0.1;
  const double b = std::acosh(std::abs(YB) / (2 * c) + 1) * XA / XB;
  const double h = c * (std::exp(-b) + std::exp(b) - 2);
  return h - std::abs(YA);
}

// The grid index of the best C. The height at XA moves one way along the grid, so the crossing
// of |YA| is bracketed by bisection and only the grid values around it are compared, smallest
// first as in a scan of the whole grid. A height that does not move (XA = 0, YB = 0, |XA| = |XB|:
// every C fits equally, up to rounding) and non-finite input are searched on the whole grid.
int BestCatenaryGridIndex(double XA, double YA, double XB, double YB) {
  constexpr int first = 10, last = 10000;
  // Wide enough for the rounding noise of the height beside the crossing.
  constexpr int window = 32;
  int from = first, to = last;
  const double gapFirst = CatenaryGap(first, XA, YA, XB, YB);
  const double gapLast = CatenaryGap(last, XA, YA, XB, YB);
  if (std::abs(XA) != std::abs(XB) && std::isfinite(gapFirst) && std::isfinite(gapLast) && gapFirst != gapLast) {
    const bool rising = gapLast > gapFirst;
    int lo = first, hi = last;
    while (hi - lo > 1) {
      const int mid = lo + (hi - lo) / 2;
      if ((CatenaryGap(mid, XA, YA, XB, YB) < 0) == rising)
        lo = mid;
      else
        hi = mid;
    }
    from = std::max(first, lo - window);
    to = std::min(last, hi + window);
  }
  double bestError = 1e17;
  int best = 0;
  for (int i = from; i <= to; ++i)
    if (const double error = std::abs(CatenaryGap(i, XA, YA, XB, YB)); error < bestError) {
      bestError = error;
      best = i;
    }
  return best;
}

// The last curves fitted: one recomputation fits the same few arches again and again (the arch
// lengths, the arch steps of every simulation), and a landmark edit changes only some of them.
struct TCatenaryFit {
  double Input[4];
  double C, B;
};

bool SameInput(const TCatenaryFit& fit, const double (&input)[4]) {
  return std::memcmp(fit.Input, input, sizeof input) == 0;
}

}  // namespace

void FitCatenary(double XA, double YA, double XB, double YB, double& C, double& B) {
  constexpr std::size_t kRemembered = 16;
  thread_local std::array<TCatenaryFit, kRemembered> fits{};
  thread_local std::size_t used = 0, next = 0;
  const double input[4] = {XA, YA, XB, YB};
  const bool cached = RecomputeShortcuts().CatenaryFitCache;
  if (cached)
    for (std::size_t i = 0; i < used; ++i)
      if (SameInput(fits[i], input)) {
        C = fits[i].C;
        B = fits[i].B;
        return;
      }
  C = BestCatenaryGridIndex(XA, YA, XB, YB) * 0.1;
  B = std::acosh(std::abs(YB) / (2 * C) + 1) / std::abs(XB);
  if (!cached) return;
  TCatenaryFit& fit = fits[next];
  std::memcpy(fit.Input, input, sizeof input);
  fit.C = C;
  fit.B = B;
  next = (next + 1) % kRemembered;
  used = std::max(used, next == 0 ? kRemembered : next);
}

double CatenaryLength(double, double Y0, double X1, double Y1, double X2, double Y2) {
  double C, B;
  FitCatenary(X1, Y1 - Y0, X2, Y2 - Y0, C, B);
  const double w = std::abs(X2);
  if (w == 0) return 0;
  double length = 0;
  double px = 0, py = CatenaryValue(C, B, 0);
  for (int i = 1; i <= 5; ++i) {
    const double x = i * w / 5;
    const double y = CatenaryValue(C, B, x);
    length += Distance(px, py, x, y);
    px = x;
    py = y;
  }
  return length;
}

void CatenaryPointAtDistance(double C, double B, double OffsetY, double Dir, double SX, double SY,
                             double Dist, double& RX, double& RY) {
  if (Dist == 0) {
    RX = SX;
    RY = SY;
    return;
  }
  double step = Dir * Dist;
  double x = SX + step;
  double y = 0;
  double d = 0;
  for (int count = 0; std::abs(Dist - d) > 0.0001 && count < 100; ++count) {
    y = -C * (std::exp(-B * x) + std::exp(B * x) - 2) - OffsetY;
    d = Distance(SX, SY, x, y);
    if (std::abs(Dist - d) > 0.0001) {
      step /= 2;
      if (d > Dist)
        x -= step;
      else
        x += step;
    }
  }
  RX = x;
  RY = y;
}
