// Checks how a date typed in the editors' two-digit form is read against the date the element
// holds: the stored century kept for the same two digits, the window for others, and a year the
// window puts in the future flagged with the century before.
#include <gtest/gtest.h>

#include "model/Date.h"

namespace {

std::string Stored(double Value) { return Value == -1 ? std::string("none") : DateToStr(Value, TShortDateSettings{}); }

}  // namespace

TEST(TypedDate, TwoDigitYearsKeepTheStoredCenturyAndFlagTheFuture) {
  const TShortDateSettings shown{"dd-mm-yy", '-', 70};
  struct Case {
    const char* Typed;
    const char* Held;  // empty: no date stored
    const char* Read;
    bool Future;
    const char* Before;  // the century before
  } cases[] = {
      {"16-06-50", "1950-06-15", "1950-06-16", false, "1850-06-16"},  // the stored century
      {"16-06-50", "", "2050-06-16", true, "1950-06-16"},             // the window alone
      {"16-06-51", "1950-06-15", "2051-06-16", true, "1951-06-16"},   // other digits: the window
      {"01-03-56", "", "1956-03-01", false, "1856-03-01"},
      {"05-02-09", "1909-02-05", "1909-02-05", false, "1809-02-05"},
      {"05-02-26", "", "2026-02-05", false, "1926-02-05"},            // this year is no future
      {"29-02-28", "", "2028-02-29", true, "1928-02-29"},
      {"29-02-27", "", "none", false, "none"},
      {"05-02-2009", "1950-06-15", "2009-02-05", false, "1909-02-05"},  // four digits as typed
      {"31-12", "", "2026-12-31", false, "1926-12-31"},               // day and month: this year
  };
  for (const Case& c : cases) {
    double held = -1;
    if (*c.Held) {
      ASSERT_TRUE(TryStrToDate(c.Held, held, TShortDateSettings{}, 2026)) << c.Held;
    }
    const TTypedDate typed = ReadTypedDate(c.Typed, held, shown, 2026);
    EXPECT_EQ(Stored(typed.Valid ? typed.Value : -1), c.Read) << c.Typed << " " << c.Held;
    EXPECT_EQ(typed.Future, c.Future) << c.Typed << " " << c.Held;
    EXPECT_EQ(Stored(typed.CenturyBefore()), c.Before) << c.Typed << " " << c.Held;
  }
}
