#pragma once
// Plane and space geometry, the dental-arch curve, number texts and the personal-number check.
//
// Stateless free routines. Points are passed as separate coordinates (x before y before z);
// two- and three-component results come back in the by-reference parameters RX, RY (RZ).
// Coordinates are whatever the caller passes (landmarks: hundredths of a millimetre).
// Line angles are in radians; rotations (RotatePoint, RotatePoint3D, RelokPoint) in degrees.
// The geometric routines never raise: degenerate input yields the documented substitute, or an
// infinity or NaN from IEEE arithmetic.

#include <string>
#include <string_view>

// X rounded to the nearest integer, halves to the even neighbour (2.5 -> 2, 3.5 -> 4).
// Answers a real so that non-finite input stays non-finite; the caller converts.
double RoundHalfEven(double X);

// --- Conversions and formatting -------------------------------------------------------------

// S read as a real with "." as the decimal separator, whatever the locale. Blanks around the
// number are accepted; empty text, trailing garbage, "inf"/"nan" and values beyond the range of
// a double raise EConvertError. Values too small for a double read as 0.
double StrToFloatDot(std::string_view S);
// X in general format: up to 15 significant digits, no trailing zeros, "." as the separator,
// exponent form ("1E20", "1.5E-7") only below 0.00001 or from 15 integer digits on.
// Non-finite values give "NAN", "INF", "-INF"; zero of either sign gives "0".
std::string FloatToStrDot(double X);
// X rounded to N decimals, halves to even; 10^N is taken in single precision.
double RoundToDecimals(int N, double X);
// X rounded to N decimals and written with exactly N digits after "." (N <= 0: no separator).
// A value whose general form would need an exponent is written in fixed notation instead.
std::string FormatFixedDecimals(int N, double X);
// Modulus-11 test of a Danish personal number "DDMMYY-SSSS"; the 7th character is not examined.
// False for a text shorter than 11 characters or a non-digit where a digit belongs.
// A number whose birth date (the century from the first serial digit, see CPRYear) is
// 1 October 2007 or later needs no modulus 11; a date that does not exist gets no such pass.
// AcceptZeroSerial also accepts any number whose serial starts with "000".
bool CheckCPRNumber(std::string_view Text, bool AcceptZeroSerial);

// --- Plane geometry ---------------------------------------------------------------------------

double Distance(double X1, double Y1, double X2, double Y2);
// Distance from point 1 to point 2, negative when point 2 is at least as far from point 3 as
// point 1 is.
double SignedLength(double X1, double Y1, double X2, double Y2, double X3, double Y3);
// dy/dx from point 1 to point 2: 0 when Y1 = Y2 exactly (also a zero-length line), 1e11 for a
// line with |dx| < 0.00001.
double LineSlope(double X1, double Y1, double X2, double Y2);
// Direction from point 1 to point 2 in [0, 2pi), from +x towards +y; a zero-length line: -pi/2.
double LineAngle(double X1, double Y1, double X2, double Y2);
// Direction counted from -y, turning the other way, in [0, 2pi); a zero-length line gives 0.
double LineAngleFromVertical(double X1, double Y1, double X2, double Y2);
// Angle from line L to line K in radians, in [-pi/4, 2pi).
double AngleBetweenLines(double L1x, double L1y, double L2x, double L2y, double K1x, double K1y,
                         double K2x, double K2y);
// Intersection of lines L and K; parallel lines (equal slopes) give x = the mean of the four x
// values, on line L.
void LineIntersection(double L1x, double L1y, double L2x, double L2y, double K1x, double K1y,
                      double K2x, double K2y, double& RX, double& RY);
// Foot of the perpendicular from P on line L.
void ProjectPointOnLine(double Px, double Py, double L1x, double L1y, double L2x, double L2y,
                        double& RX, double& RY);
// The point of line L with x = Px.
void VertProjectPointOnLine(double Px, double Py, double L1x, double L1y, double L2x, double L2y,
                            double& RX, double& RY);
// The point of line L with y = Py; a horizontal line gives RX = 1e11.
void HoriProjectPointOnLine(double Px, double Py, double L1x, double L1y, double L2x, double L2y,
                            double& RX, double& RY);
// Intersection of line L with the line through P parallel to K; parallel L and K divide by zero.
void ParProjectPointOnLine(double Px, double Py, double L1x, double L1y, double L2x, double L2y,
                           double K1x, double K1y, double K2x, double K2y, double& RX, double& RY);
// V lies between A and B, both ends included, in either order.
bool IsBetween(double V, double A, double B);
// (X, Y) rotated about (CX, CY) by Angle degrees (counter-clockwise for +y up).
void RotatePoint(double X, double Y, double CX, double CY, double Angle, double& RX, double& RY);
// Inverse of a picture placement: (X, Y) rotated about the origin by -Angle degrees, then
// (TX, TY) subtracted.
void InverseTransformPoint(double X, double Y, double TX, double TY, double Angle, double& RX,
                           double& RY);
// (X, Y) carried by the rigid motion that takes A1 onto B1 and the direction A1->A2 onto B1->B2
// (lengths are not scaled).
void RelokPoint(double X, double Y, double A1x, double A1y, double A2x, double A2y, double B1x,
                double B1y, double B2x, double B2y, double& RX, double& RY);
// Coordinates of P in the frame with origin O whose x axis points from O towards A.
double RefCoordX(double Px, double Py, double Ox, double Oy, double Ax, double Ay);
double RefCoordY(double Px, double Py, double Ox, double Oy, double Ax, double Ay);
// A0 + A1*V1 + A2*V2 + A3*V3 + A4*V4.
double LinearCombination(double A1, double A2, double A3, double A4, double A0, double V1,
                         double V2, double V3, double V4);
double RadToDegrees(double X);
double DegreesToRad(double X);

// --- Space ------------------------------------------------------------------------------------

// (X, Y, Z) rotated right-handedly by Angle degrees about the axis through A towards B; the point
// comes back unchanged for a zero axis or a zero angle.
void RotatePoint3D(double X, double Y, double Z, double AX, double AY, double AZ, double BX,
                   double BY, double BZ, double Angle, double& RX, double& RY, double& RZ);

// --- Dental-arch curve y = C*(e^(-Bx) + e^(Bx) - 2) -------------------------------------------

double CatenaryValue(double C, double B, double X);
// The x at which the curve reaches height |Y|, on the side of the sign of S (+1 or -1).
double CatenaryInverse(double C, double B, double S, double Y);
// The curve through (XB, |YB|) whose height at XA comes closest to |YA|; C is searched on the
// grid 1.0, 1.1, ... 1000 (the smallest of equally good values wins). XB = 0 leaves C = 0 and a
// non-finite B.
void FitCatenary(double XA, double YA, double XB, double YB, double& C, double& B);
// Arch length from the vertex (height Y0, at x = 0; X0 is not used) to point 2 along the curve
// fitted through points 1 and 2, as the sum of five chords; 0 for X2 = 0.
double CatenaryLength(double X0, double Y0, double X1, double Y1, double X2, double Y2);
// The point of y = -C*(e^(-Bx) + e^(Bx) - 2) - OffsetY at straight distance Dist from (SX, SY),
// searched along x in direction Dir (+1 or -1) by at most 100 bisection steps (tolerance
// 0.0001); Dist = 0 gives (SX, SY).
void CatenaryPointAtDistance(double C, double B, double OffsetY, double Dir, double SX, double SY,
                             double Dist, double& RX, double& RY);
