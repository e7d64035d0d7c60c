#include "model/Date.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <ctime>

namespace {

using namespace std::chrono;

constexpr sys_days kEpoch = sys_days{year{1899} / December / 30};
constexpr long kFirstDay = (sys_days{year{1} / January / 1} - kEpoch).count();
constexpr long kLastDay = (sys_days{year{9999} / December / 31} - kEpoch).count();

constexpr std::string_view kXMLDateFormat = "yyyy-mm-dd";
constexpr char kXMLDateSeparator = '-';
constexpr std::string_view kUnfilledCPR = "      -    ";

enum class EDateOrder { MDY, DMY, YMD };

// Only the first date letter counts, as in the short-date settings of the older editions:
// "ddmmyy" and "dd-mm-yyyy" read alike.
EDateOrder GetDateOrder(std::string_view format) {
  for (const char c : format) {
    switch (c) {
      case 'y': case 'Y': return EDateOrder::YMD;
      case 'm': case 'M': return EDateOrder::MDY;
      case 'd': case 'D': return EDateOrder::DMY;
      default: break;
    }
  }
  return EDateOrder::MDY;
}

struct TScanner {
  std::string_view S;
  std::size_t Pos = 0;

  void Blanks() {
    while (Pos < S.size() && S[Pos] == ' ') ++Pos;
  }
  // Digits after blanks; stops once the number reaches 1000, so "20190" leaves its "0".
  bool Number(int& n, int& length) {
    Blanks();
    std::size_t i = Pos;
    n = 0;
    while (i < S.size() && S[i] >= '0' && S[i] <= '9' && n < 1000) n = n * 10 + (S[i++] - '0');
    if (i == Pos) return false;
    length = static_cast<int>(i - Pos);
    Pos = i;
    return true;
  }
  bool Char(char c) {
    Blanks();
    if (Pos < S.size() && S[Pos] == c) {
      ++Pos;
      return true;
    }
    return false;
  }
  bool AtEnd() const { return Pos >= S.size(); }
};

// The numbers of a date text before its year is placed in a century. YearLength is 0 when the
// text held a day and month only.
struct TDateParts {
  int Year = 0;
  int Month = 0;
  int Day = 0;
  int YearLength = 0;
};

bool ScanDateParts(std::string_view text, char separator, EDateOrder order, TDateParts& parts) {
  TScanner scan{text};
  int n1, n2, n3, l1, l2, l3;
  if (!(scan.Number(n1, l1) && scan.Char(separator) && scan.Number(n2, l2))) return false;
  if (scan.Char(separator)) {
    if (!scan.Number(n3, l3)) return false;
    switch (order) {
      case EDateOrder::MDY: parts = {n3, n1, n2, l3}; break;
      case EDateOrder::DMY: parts = {n3, n2, n1, l3}; break;
      case EDateOrder::YMD: parts = {n1, n2, n3, l1}; break;
    }
  } else if (order == EDateOrder::DMY) {
    parts = {0, n2, n1, 0};
  } else {
    parts = {0, n1, n2, 0};
  }
  scan.Char(separator);
  scan.Blanks();
  return scan.AtEnd();
}


bool IsDigit(char c) { return c >= '0' && c <= '9'; }

void AppendNumber(std::string& out, int value, int width) {
  char buffer[16];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  for (int pad = width - static_cast<int>(end - buffer); pad > 0; --pad) out += '0';
  out.append(buffer, end);
}

TShortDateSettings XMLDateSettings() {
  TShortDateSettings settings = ShortDateSettings();
  settings.ShortDateFormat = kXMLDateFormat;
  settings.DateSeparator = kXMLDateSeparator;
  return settings;
}

}  // namespace

// The official rule for the century of a Danish personal number, from its seventh digit.
int CPRYear(int twoDigitYear, char seventhDigit) {
  switch (seventhDigit) {
    case '0': case '1': case '2': case '3':
      return 1900 + twoDigitYear;
    case '4': case '9':
      return (twoDigitYear <= 36 ? 2000 : 1900) + twoDigitYear;
    default:  // '5' to '8'
      return (twoDigitYear <= 57 ? 2000 : 1800) + twoDigitYear;
  }
}

int WindowedYear(int twoDigitYear, int window, int currentYear) {
  const int centuryBase = currentYear - window;
  int result = twoDigitYear + centuryBase / 100 * 100;
  if (window > 0 && result < centuryBase) result += 100;
  return result;
}

// ---------------------------------------------------------------- conversions

TShortDateSettings& ShortDateSettings() {
  static TShortDateSettings settings;
  return settings;
}

int CurrentYear() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local.tm_year + 1900;
}

bool TryEncodeDate(int Year, int Month, int Day, double& Value) {
  if (Year < 1 || Year > 9999 || Month < 1 || Month > 12 || Day < 1 || Day > 31) return false;
  const year_month_day date{year{Year}, month{static_cast<unsigned>(Month)}, day{static_cast<unsigned>(Day)}};
  if (!date.ok()) return false;
  Value = static_cast<double>((sys_days{date} - kEpoch).count());
  return true;
}

double EncodeDate(int Year, int Month, int Day) {
  double value;
  if (!TryEncodeDate(Year, Month, Day, value))
    throw EConvertError("invalid date " + std::to_string(Year) + "-" + std::to_string(Month) + "-" +
                        std::to_string(Day));
  return value;
}

bool DecodeDate(double Value, int& Year, int& Month, int& Day) {
  if (!std::isfinite(Value)) return false;
  const double whole = std::trunc(Value);
  if (whole < kFirstDay || whole > kLastDay) return false;
  const year_month_day date{kEpoch + days{static_cast<long>(whole)}};
  Year = static_cast<int>(date.year());
  Month = static_cast<int>(static_cast<unsigned>(date.month()));
  Day = static_cast<int>(static_cast<unsigned>(date.day()));
  return true;
}

bool TryStrToDate(std::string_view Text, double& Value, const TShortDateSettings& Settings,
                  int CurrentYearValue) {
  TDateParts parts;
  if (!ScanDateParts(Text, Settings.DateSeparator, GetDateOrder(Settings.ShortDateFormat), parts))
    return false;
  if (parts.YearLength == 0)
    parts.Year = CurrentYearValue;
  else if (parts.YearLength <= 2)
    parts.Year = WindowedYear(parts.Year, Settings.TwoDigitYearCenturyWindow, CurrentYearValue);
  return TryEncodeDate(parts.Year, parts.Month, parts.Day, Value);
}

bool TryStrToDate(std::string_view Text, double& Value, const TShortDateSettings& Settings) {
  return TryStrToDate(Text, Value, Settings, CurrentYear());
}

TTypedDate ReadTypedDate(std::string_view Text, double Stored, const TShortDateSettings& Settings,
                         int CurrentYearValue) {
  TTypedDate result;
  TDateParts parts;
  if (!ScanDateParts(Text, Settings.DateSeparator, GetDateOrder(Settings.ShortDateFormat), parts)) return result;
  int storedYear, storedMonth, storedDay;
  if (parts.YearLength == 0) {
    parts.Year = CurrentYearValue;
  } else if (parts.YearLength <= 2) {
    if (Stored != -1 && DecodeDate(Stored, storedYear, storedMonth, storedDay) && storedYear % 100 == parts.Year) {
      parts.Year = storedYear;
    } else {
      parts.Year = WindowedYear(parts.Year, Settings.TwoDigitYearCenturyWindow, CurrentYearValue);
      result.Future = parts.Year > CurrentYearValue;
    }
  }
  result.Valid = TryEncodeDate(parts.Year, parts.Month, parts.Day, result.Value);
  if (!result.Valid) return TTypedDate{};
  result.Year = parts.Year;
  result.Month = parts.Month;
  result.Day = parts.Day;
  return result;
}

TTypedDate ReadTypedDate(std::string_view Text, double Stored, const TShortDateSettings& Settings) {
  return ReadTypedDate(Text, Stored, Settings, CurrentYear());
}

double TTypedDate::CenturyBefore() const {
  double value;
  return Valid && TryEncodeDate(Year - 100, Month, Day, value) ? value : -1;
}

double StrToDate(std::string_view Text, const TShortDateSettings& Settings) {
  double value;
  if (!TryStrToDate(Text, value, Settings))
    throw EConvertError("'" + std::string(Text) + "' is not a valid date");
  return value;
}

std::string DateToStr(double Value, const TShortDateSettings& Settings) {
  int y, m, d;
  if (!DecodeDate(Value, y, m, d)) throw EConvertError("the value is not a date");
  const std::string_view format = Settings.ShortDateFormat;
  std::string out;
  for (std::size_t i = 0; i < format.size();) {
    const char c = format[i];
    if (c == '\'' || c == '"') {
      const std::size_t close = format.find(c, i + 1);
      const std::size_t end = close == std::string_view::npos ? format.size() : close;
      out.append(format.substr(i + 1, end - i - 1));
      i = end + 1;
      continue;
    }
    const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    if (lower != 'd' && lower != 'm' && lower != 'y') {
      out += c == '/' ? Settings.DateSeparator : c;
      ++i;
      continue;
    }
    std::size_t count = 1;
    while (i + count < format.size() && (format[i + count] | 0x20) == lower) ++count;
    i += count;
    switch (lower) {
      case 'd': AppendNumber(out, d, count == 1 ? 1 : 2); break;
      case 'm': AppendNumber(out, m, count == 1 ? 1 : 2); break;
      default:
        if (count <= 2)
          AppendNumber(out, y % 100, 2);
        else
          AppendNumber(out, y, 4);
    }
  }
  return out;
}

// ---------------------------------------------------------------- TXMLDate

bool TXMLDate::Valid() const { return !Text().empty(); }

double TXMLDate::Date() const {
  const std::string text = Text();
  double value;
  if (text.empty() || !TryStrToDate(text, value, XMLDateSettings())) return -1;
  return value;
}

void TXMLDate::SetDate(double Value) {
  ShortDateSettings().TwoDigitYearCenturyWindow = 70;
  int y, m, d;
  if (!DecodeDate(Value, y, m, d)) return;
  SetText(DateToStr(Value, XMLDateSettings()));
}

std::string TXMLDate::GetDateString(std::string_view ADateFormat, char ADateSeparator,
                                    int ATwoDigitYearCenturyWindow) const {
  if (Text().empty()) return {};
  const double value = Date();
  if (value == -1) return {};
  TShortDateSettings& settings = ShortDateSettings();
  settings = {std::string(ADateFormat), ADateSeparator, ATwoDigitYearCenturyWindow};
  try {
    return DateToStr(value, settings);
  } catch (const EConvertError&) {
    return {};
  }
}

bool TXMLDate::SetDateString(std::string_view DateText, std::string_view ADateFormat,
                             char ADateSeparator, int ATwoDigitYearCenturyWindow) {
  TShortDateSettings& settings = ShortDateSettings();
  settings = {std::string(ADateFormat), ADateSeparator, ATwoDigitYearCenturyWindow};
  if (DateText.find_first_not_of(std::string{' ', ADateSeparator}) == std::string_view::npos) {
    SetText("");
    return true;
  }
  double value;
  if (!TryStrToDate(DateText, value, settings)) {
    SetText("");
    return false;
  }
  settings.ShortDateFormat = kXMLDateFormat;
  settings.DateSeparator = kXMLDateSeparator;
  SetText(DateToStr(value, settings));
  return true;
}

// ---------------------------------------------------------------- TXMLCPR

double TXMLCPR::Date() const {
  const std::string text = Text();
  if (text.size() <= 5 || text == kUnfilledCPR) return -1;
  TShortDateSettings& settings = ShortDateSettings();
  settings = {"ddmmyy", '-', 70};
  const std::string dateText =
      text.substr(0, 2) + "-" + text.substr(2, 2) + "-" + text.substr(4, 2);
  TDateParts parts;
  if (!ScanDateParts(dateText, settings.DateSeparator, GetDateOrder(settings.ShortDateFormat), parts) ||
      parts.YearLength == 0)
    return -1;
  // Counted by position like Code, so the seventh digit is the one after the dash.
  if (text.size() > 7 && IsDigit(text[7]))
    parts.Year = CPRYear(parts.Year, text[7]);
  else
    parts.Year = WindowedYear(parts.Year, settings.TwoDigitYearCenturyWindow, CurrentYear());
  double value;
  return TryEncodeDate(parts.Year, parts.Month, parts.Day, value) ? value : -1;
}

int TXMLCPR::Code() const {
  const std::string text = Text();
  if (text.size() <= 5 || text == kUnfilledCPR) return -1;
  std::string_view digits = text.size() > 7 ? std::string_view(text).substr(7, 4) : std::string_view();
  while (!digits.empty() && digits.front() == ' ') digits.remove_prefix(1);
  if (digits.size() > 1 && digits[0] == '+' && IsDigit(digits[1])) digits.remove_prefix(1);
  int value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size()) return -1;
  return value;
}
