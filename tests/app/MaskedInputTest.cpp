// Checks typing into a masked cell without widgets: what fits the date, identifier and
// personal-number masks as typed or pasted from the first position, what is refused and how the
// refusal names the format, the order an unfilled cell shows and where typing goes on.
#include <gtest/gtest.h>

#include "app/logic/MaskedInput.h"

namespace {

// Text typed key by key from position 0; the refusal, or empty when every key fits.
std::string Typed(TMaskedInput& Input, std::u32string_view Text) {
  int pos = 0;
  for (char32_t c : Text) {
    pos = Input.Type(pos, c);
    if (pos < 0) return Input.Refusal();
  }
  return {};
}

}  // namespace

TEST(MaskedInput, KeysThatFitAndKeysThatWouldBeRearranged) {
  struct Case {
    const char* Mask;
    const char* Order;
    bool Date;
    std::u32string Keys;
    std::string Refusal;  // empty: fits
  } cases[] = {
      {"99-99-99", "dd-mm-yy", true, U"140312", ""},
      {"99-99-99", "dd-mm-yy", true, U"14-03-12", ""},
      {"99-99-99", "dd-mm-yy", true, U"1-3-12", ""},  // short groups ended by their dash
      // A year first: the line would make 20-12-03 of it.
      {"99-99-99", "dd-mm-yy", true, U"2012-03-14", "'2012-' does not fit the date format dd-mm-yy"},
      {"99-99-99", "dd-mm-yy", true, U"1403-12", "'1403-' does not fit the date format dd-mm-yy"},
      // A four-digit year: the line would keep 14-03-20.
      {"99-99-99", "dd-mm-yy", true, U"14-03-2012", "'14-03-201' does not fit the date format dd-mm-yy"},
      {"99-99-99", "dd-mm-yy", true, U"14.03.12", "'14.' does not fit the date format dd-mm-yy"},
      {"99-99-99", "dd-mm-yy", true, U"1a", "'1a' does not fit the date format dd-mm-yy"},
      {"9999-99-99", "yyyy-mm-dd", true, U"2012-03-14", ""},
      {">LL-9999", "", false, U"ab1234", ""},
      {">LL-9999", "", false, U"AB-12", ""},
      {">LL-9999", "", false, U"æø-7", ""},
      // A digit where a letter goes: the line would put it behind the dash.
      {">LL-9999", "", false, U"A1", "'A1' does not fit the format LL-9999"},
      {">LL-9999", "", false, U"A-12", "'A-' does not fit the format LL-9999"},  // a letter left out
      {">LL-9999", "", false, U"AB-12345", "'AB-12345' does not fit the format LL-9999"},
      {"999999-9999", "", false, U"1203851029", ""},
      {"999999-9999", "", false, U"120385-1029", ""},
      {"999999-9999", "", false, U"12038-51029", "'12038-51029' does not fit the format 999999-9999"},
      // Literals at both ends: the first may be left out, the last typed or not.
      {"\\(999\\)", "", false, U"123)", ""},
      {"\\(999\\)", "", false, U"(123)", ""},
      {"\\(999\\)", "", false, U"123", ""},
      {"\\(999\\)", "", false, U"1234", "'1234' does not fit the format (999)"},
      {"99-99-99", "dd-mm-yy", true, U"14-03-12-", "'14-03-12-' does not fit the date format dd-mm-yy"},
  };
  for (const Case& c : cases) {
    TMaskedInput input(c.Mask, c.Order, c.Date);
    EXPECT_EQ(Typed(input, c.Keys), c.Refusal) << c.Mask << " " << c.Keys.size();
    // Pasted as a whole, the same text fits or not, and a refusal names all of it.
    TMaskedInput pasted(c.Mask, c.Order, c.Date);
    EXPECT_EQ(pasted.Fits(0, c.Keys), c.Refusal.empty()) << c.Mask;
  }
  TMaskedInput date("99-99-99", "dd-mm-yy", true);
  EXPECT_FALSE(date.Fits(0, U"2012-03-14"));
  EXPECT_EQ(date.Refusal(), "'2012-03-14' does not fit the date format dd-mm-yy");
}

TEST(MaskedInput, ARunEndsWhereTheCursorWasMoved) {
  TMaskedInput date("99-99-99", "dd-mm-yy", true);
  // "20" then "12" beyond the dash: a literal was stepped over, so its dash typed is refused ...
  EXPECT_EQ(date.Type(0, U'2'), 1);
  EXPECT_EQ(date.Type(1, U'0'), 3);
  EXPECT_EQ(date.Type(3, U'1'), 4);
  EXPECT_EQ(date.Type(4, U'2'), 6);
  EXPECT_EQ(date.Type(6, U'-'), -1);
  // ... but the same keys after a click in front of the month start afresh.
  EXPECT_EQ(date.Type(3, U'1'), 4);
  EXPECT_EQ(date.Type(4, U'2'), 6);
  EXPECT_EQ(date.Type(6, U'-'), 6) << "the dash just stepped over, typed";
  EXPECT_EQ(date.Type(6, U'0'), 7);
  EXPECT_EQ(date.Type(7, U'3'), 8);
  EXPECT_EQ(date.Type(8, U'1'), -1) << "beyond the last position";
  // A cursor put on a literal: the literal typed is passed, a digit goes behind it.
  date.Reset();
  EXPECT_EQ(date.Type(2, U'-'), 3);
  date.Reset();
  EXPECT_EQ(date.Type(2, U'0'), 4);
}

TEST(MaskedInput, OrderAndWhereTypingGoesOn) {
  EXPECT_EQ(TMaskedInput("99-99-99", "dd-mm-yy", true).Order(), "dd-mm-yy");
  EXPECT_EQ(TMaskedInput(">LL-9999").Order(), "LL-9999");
  EXPECT_EQ(TMaskedInput("999999-9999").Order(), "999999-9999");
  EXPECT_EQ(TMaskedInput(">L\\x-0;1;_").Order(), "Lx-9") << "escapes, controls and the mask's other fields";
  EXPECT_EQ(TMaskedInput("99-99-99", "yyyy-mm-dd", true).Order(), "99-99-99") << "an order of another length";
  EXPECT_TRUE(TMaskedInput("").Empty());
  EXPECT_EQ(TMaskedInput("").Type(5, U'x'), 6) << "without a mask anything goes";

  const TMaskedInput id(">LL-9999");
  EXPECT_EQ(id.FirstFree(U"  -    "), 0);
  EXPECT_EQ(id.FirstFree(U"AB-    "), 2);
  EXPECT_EQ(id.FirstFree(U"AB-12  "), 5);
  EXPECT_EQ(id.FirstFree(U"AB-1234"), 7);
  EXPECT_EQ(id.FirstFree(U"A -  3 "), 6);
}
