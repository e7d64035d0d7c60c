#pragma once
// The pin height that a surgical simulation writes into its articulator analysis after turning the
// articulator frame.

#include <string>

#include "model/XMLForward.h"

// The text of a pin height Length long in hundredths of a millimetre: millimetres rounded to one
// decimal, halves to the even digit, "." as the separator (1234 -> "12.3", 1235 -> "12.4",
// -500 -> "-5"). Empty for a length that is not finite.
std::string PinHeightText(double Length);

// PinHeightText(Length) becomes the text of Articulator's "PinHeight", which is appended when
// missing. Nothing for a null articulator or a length that is not finite.
void WritePinHeight(const IXMLArticulatorData& Articulator, double Length);
