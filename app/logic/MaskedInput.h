#pragma once
// Typing into a masked cell, position by position, as the cell's line fills it: a character goes
// into the position under the cursor when the mask takes it there, and the cursor then steps
// over the literals that follow. What the line would otherwise do with a character that does not
// fit (jump ahead to a later position where it does, or swallow it) rearranges what was typed
// without a word: "2012-03-14" into "dd-mm-yy" would become 20-12-03. Such input is refused here
// instead, with a message naming the format.

#include <string>
#include <string_view>
#include <vector>

class TMaskedInput {
public:
  // Mask in the editors' mask language (PropertyRows.h); an empty mask takes anything. Order is
  // what the unfilled cell shows, one character per position ("dd-mm-yy" for a date row); when
  // its length differs from the mask's, the mask's own letters are shown ("LL-9999").
  explicit TMaskedInput(std::string_view Mask = {}, std::string_view Order = {}, bool Date = false);

  bool Empty() const { return FPositions.empty(); }
  // Positions, literals included.
  int Length() const { return static_cast<int>(FPositions.size()); }
  bool IsLiteral(int Pos) const;
  // The character shown at Pos while it is unfilled (the literal itself at a literal).
  char32_t OrderAt(int Pos) const;
  // The order as text, UTF-8: "dd-mm-yy", "LL-9999".
  std::string Order() const;
  // Shown is the cell's text with its blanks, one character per position: the first position
  // after the last one filled, 0 when none is; where typing goes on.
  int FirstFree(std::u32string_view Shown) const;

  // The character C typed with the cursor at Pos (the start of a selection). Answers the cursor
  // position after it, or -1 when it does not fit: a character the position cannot take, one
  // beyond the last position, a group ended by its literal after a literal had been stepped over
  // (the typed groups are longer than the mask's), or a literal that would leave a required
  // position blank. A character typed where the previous one left the cursor continues the run;
  // anywhere else it starts a new one.
  int Type(int Pos, char32_t C);
  // Whether Text typed from Pos fits as a whole (a paste); the run starts anew, and a refusal
  // names the whole text.
  bool Fits(int Pos, std::u32string_view Text);
  // Ends the run (the cell's text was set anew).
  void Reset();
  // The refusal of the characters of the run up to the one that did not fit, and of those typed
  // after it that were passed over with it (AddRefused).
  std::string Refusal() const;
  void AddRefused(char32_t C) { FRefused += C; }

private:
  enum class EClass { Literal, Letter, LetterOrDigit, Any, Digit, DigitOrSign };
  struct TPosition {
    EClass Class = EClass::Literal;
    bool Required = false;
    char32_t Literal = 0;
    char32_t Shown = 0;
  };
  bool Accepts(int Pos, char32_t C) const;
  int NextBlank(int Pos) const;
  int Refuse();

  std::vector<TPosition> FPositions;
  bool FDate = false;
  // The run: where it expects the next character, whether the cursor last stepped over a literal
  // on its own, whether a character went past a literal without typing it, and what was typed.
  int FNext = -1;
  bool FPassed = false;
  bool FSkipped = false;
  std::u32string FRun;
  std::u32string FRefused;
};
