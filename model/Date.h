#pragma once
// Date values, the short-date settings they are converted with, and the date and
// personal-number nodes.
//
// A date value is a day count as a real: whole days since 30 December 1899 (so 1 January 1900
// is 2); -1 stands for "no date". Documents hold dates as "yyyy-mm-dd"; the editors and the
// printed sheets show them in a short-date form of their own, set in the process-wide settings
// before they convert. No conversion here depends on the C locale.

#include <string>
#include <string_view>

#include "model/XMLNode.h"

// How short dates are shown and read.
struct TShortDateSettings {
  // Letters d, m, y (either case) pick day, month and year; see DateToStr and TryStrToDate.
  std::string ShortDateFormat = "yyyy-mm-dd";
  // Written for "/" in the format; the only separator accepted between numbers when reading.
  char DateSeparator = '-';
  // A two-digit year yy lands between the current year minus the window and 99 years later
  // (window 70 in 2026: 56..99 are 1956..1999, 00..55 are 2000..2055). With 0 it stays in
  // the current century.
  int TwoDigitYearCenturyWindow = 70;
};

// The process-wide settings, used by every conversion not given settings of its own. Only the
// user-interface thread converts dates.
TShortDateSettings& ShortDateSettings();

// The year of today's local date.
int CurrentYear();

// The four-digit year of a two-digit year placed by the window relative to CurrentYearValue, as
// the date conversions place it (window 70 in 2026: 99 is 1999, 07 is 2007).
int WindowedYear(int TwoDigitYear, int Window, int CurrentYearValue);

// The four-digit year of a personal number's two-digit year, by the century its seventh digit
// (the first one after the dash) stands for: 0-3 the 1900s; 4 and 9 the 2000s for years 00-36,
// else the 1900s; 5-8 the 2000s for years 00-57, else the 1800s.
int CPRYear(int TwoDigitYear, char SeventhDigit);

// The day count of a calendar date; false (Value untouched) unless the year is 1..9999 and the
// month and day exist.
bool TryEncodeDate(int Year, int Month, int Day, double& Value);
// As TryEncodeDate; raises EConvertError when the date does not exist.
double EncodeDate(int Year, int Month, int Day);
// The calendar date of a day count (its fraction ignored); false when it is not finite or lies
// outside the years 1..9999.
bool DecodeDate(double Value, int& Year, int& Month, int& Day);

// Text as a date. The order of the numbers comes from the format's first d, m or y letter
// (day-month-year, month-day-year or year-month-day; month-day-year when it has none), not from
// the widths: the numbers are separated by the settings' separator, blanks may stand around
// them and one separator may follow the last. A year of one or two digits is placed by the
// window relative to CurrentYearValue; two numbers alone are a day and month of that year.
// False (Value untouched) for anything else or a date that does not exist.
bool TryStrToDate(std::string_view Text, double& Value, const TShortDateSettings& Settings,
                  int CurrentYearValue);
// TryStrToDate relative to the current year.
bool TryStrToDate(std::string_view Text, double& Value,
                  const TShortDateSettings& Settings = ShortDateSettings());
// A date typed in a short form for an element that holds Stored (a day count; -1 for none). A
// year of one or two digits that equals the stored year's last two digits keeps the stored
// year, so an edited day leaves a 1950 birth date in 1950; any other short year is placed by
// the window relative to CurrentYearValue. Future: the window put the year after
// CurrentYearValue, where the century before may well be meant.
struct TTypedDate {
  bool Valid = false;
  double Value = -1;
  bool Future = false;
  int Year = 0, Month = 0, Day = 0;
  // The same day a hundred years earlier; -1 when that day does not exist.
  double CenturyBefore() const;
};
TTypedDate ReadTypedDate(std::string_view Text, double Stored, const TShortDateSettings& Settings,
                         int CurrentYearValue);
TTypedDate ReadTypedDate(std::string_view Text, double Stored, const TShortDateSettings& Settings);
// As TryStrToDate; raises EConvertError naming the text when it is not a date.
double StrToDate(std::string_view Text, const TShortDateSettings& Settings = ShortDateSettings());

// A date in the settings' format: d and dd the day without and with a leading zero, m and mm
// the month likewise (longer runs as two digits), y and yy the year's last two digits, three or
// more y the year in four digits, "/" the separator; text in single or double quotes and every
// other character are copied. Raises EConvertError when DecodeDate fails.
std::string DateToStr(double Value, const TShortDateSettings& Settings = ShortDateSettings());

// A date element: "BirthDate", "Date", "DateOfRusStages", "DateOfTeeth", "DateOfHeight".
// Its text is "yyyy-mm-dd"; the empty text is no date. No operation raises.
class TXMLDate : public TXMLNode {
public:
  // True when the text is not empty (whether or not it is a date).
  bool Valid() const;
  // The date of the text; -1 when it is empty or not a date in the form year-month-day (read
  // with the process-wide window; the process-wide format and separator stay as they were).
  virtual double Date() const;
  // Writes Value as "yyyy-mm-dd"; the text stays as it was when Value is not a date. Leaves the
  // process-wide window at 70.
  void SetDate(double Value);
  // The date in the editors' form; the empty text when there is no date or it cannot be
  // written. Otherwise leaves the three arguments as the process-wide settings.
  std::string GetDateString(std::string_view ADateFormat, char ADateSeparator,
                            int ATwoDigitYearCenturyWindow) const;
  // Stores a date typed in the editors' form as "yyyy-mm-dd" and answers true; a text of
  // nothing but blanks and separators (an unfilled mask) empties the element and answers true;
  // a text that is not a date empties the element and answers false. Leaves the arguments as
  // the process-wide settings, and after a stored date the format "yyyy-mm-dd" and "-".
  bool SetDateString(std::string_view DateText, std::string_view ADateFormat, char ADateSeparator,
                     int ATwoDigitYearCenturyWindow);
};

// The personal number "DDMMYY-SSSS" (element "CPR"); its date is the birth date it encodes.
// The unfilled number is the edit mask "      -    ".
class TXMLCPR : public TXMLDate {
public:
  // The birth date; -1 for a text of five characters or fewer, the unfilled mask or digits
  // that are not a date. The century comes from the first serial digit (the character after
  // the dash): 0-3 the 1900s; 4 and 9 the 2000s for years 00-36, else the 1900s; 5-8 the 2000s
  // for years 00-57, else the 1800s. When that character is not a digit the window 70 places
  // the year. Leaves the process-wide settings at "ddmmyy", "-" and 70.
  double Date() const override;
  // Characters 8 to 11 as an integer (read by position, whether or not there is a dash);
  // -1 for a text of five characters or fewer, the unfilled mask or no integer there.
  int Code() const;
};
