#include "app/logic/MaskedInput.h"

#include "model/Encoding.h"

namespace {

// The letters the clinics type: ASCII and the Latin letters beyond (Æ Ø Å é ü ...).
bool IsLetter(char32_t C) {
  return (C >= U'A' && C <= U'Z') || (C >= U'a' && C <= U'z') || (C >= 0xC0 && C <= 0x24F && C != 0xD7 && C != 0xF7);
}

bool IsDigit(char32_t C) { return C >= U'0' && C <= U'9'; }

}  // namespace

TMaskedInput::TMaskedInput(std::string_view Mask, std::string_view Order, bool Date) : FDate(Date) {
  const std::u32string mask = Utf8ToUtf32(Mask);
  for (std::size_t i = 0; i < mask.size(); ++i) {
    const char32_t c = mask[i];
    TPosition position;
    switch (c) {
      case U';': i = mask.size(); continue;
      case U'>':
      case U'<':
      case U'!': continue;
      case U'\\':
        if (i + 1 >= mask.size()) continue;
        position.Literal = position.Shown = mask[++i];
        break;
      case U'L': position = {EClass::Letter, true, 0, U'L'}; break;
      case U'l': position = {EClass::Letter, false, 0, U'L'}; break;
      case U'A': position = {EClass::LetterOrDigit, true, 0, U'A'}; break;
      case U'a': position = {EClass::LetterOrDigit, false, 0, U'A'}; break;
      case U'C': position = {EClass::Any, true, 0, U'C'}; break;
      case U'c': position = {EClass::Any, false, 0, U'C'}; break;
      case U'0': position = {EClass::Digit, true, 0, U'9'}; break;
      case U'9': position = {EClass::Digit, false, 0, U'9'}; break;
      case U'#': position = {EClass::DigitOrSign, false, 0, U'#'}; break;
      case U'_': position.Literal = position.Shown = U' '; break;
      default: position.Literal = position.Shown = c;
    }
    FPositions.push_back(position);
  }
  const std::u32string order = Utf8ToUtf32(Order);
  if (order.size() == FPositions.size())
    for (std::size_t i = 0; i < order.size(); ++i)
      if (FPositions[i].Class != EClass::Literal) FPositions[i].Shown = order[i];
}

bool TMaskedInput::IsLiteral(int Pos) const {
  return Pos >= 0 && Pos < Length() && FPositions[std::size_t(Pos)].Class == EClass::Literal;
}

char32_t TMaskedInput::OrderAt(int Pos) const {
  return Pos >= 0 && Pos < Length() ? FPositions[std::size_t(Pos)].Shown : U' ';
}

std::string TMaskedInput::Order() const {
  std::u32string order;
  for (const TPosition& position : FPositions) order += position.Shown;
  return Utf32ToUtf8(order);
}

int TMaskedInput::FirstFree(std::u32string_view Shown) const {
  int free = 0;
  for (int i = 0; i < Length() && i < static_cast<int>(Shown.size()); ++i)
    if (!IsLiteral(i) && Shown[std::size_t(i)] != U' ') free = i + 1;
  return free;
}

bool TMaskedInput::Accepts(int Pos, char32_t C) const {
  if (Pos < 0 || Pos >= Length()) return false;
  const TPosition& position = FPositions[std::size_t(Pos)];
  if (C == U' ') return position.Class != EClass::Literal && !position.Required;
  switch (position.Class) {
    case EClass::Literal: return false;
    case EClass::Letter: return IsLetter(C);
    case EClass::LetterOrDigit: return IsLetter(C) || IsDigit(C);
    case EClass::Any: return C >= U' ' && C != 0x7F;
    case EClass::Digit: return IsDigit(C);
    case EClass::DigitOrSign: return IsDigit(C) || C == U'+' || C == U'-';
  }
  return false;
}

int TMaskedInput::NextBlank(int Pos) const {
  while (IsLiteral(Pos)) ++Pos;
  return Pos;
}

int TMaskedInput::Refuse() {
  FRefused = FRun;
  Reset();
  return -1;
}

void TMaskedInput::Reset() {
  FNext = -1;
  FPassed = FSkipped = false;
  FRun.clear();
}

int TMaskedInput::Type(int Pos, char32_t C) {
  if (Empty()) return Pos + 1;
  if (Pos != FNext) Reset();
  FRun += C;
  if (Pos < 0) return Refuse();
  int next;
  if (IsLiteral(Pos)) {
    // The cursor was put on a literal: typed, the literal is passed; anything else goes to the
    // position after it, which ends a group typed before it unasked (not so at the run's start).
    if (C == FPositions[std::size_t(Pos)].Literal) {
      if (FSkipped) return Refuse();
      next = NextBlank(Pos + 1);
      FPassed = false;
    } else {
      const int at = NextBlank(Pos);
      if (!Accepts(at, C)) return Refuse();
      if (FRun.size() > 1) FSkipped = true;
      next = NextBlank(at + 1);
      FPassed = next > at + 1;
    }
  } else if (Accepts(Pos, C)) {
    if (FPassed) FSkipped = true;
    next = NextBlank(Pos + 1);
    FPassed = next > Pos + 1;
  } else if (IsLiteral(Pos - 1) && C == FPositions[std::size_t(Pos - 1)].Literal) {
    // The literal the cursor has just stepped over, typed: it ends the group typed before it,
    // which is a group of the mask only when no literal was stepped over unasked.
    if (FSkipped) return Refuse();
    next = Pos;
    FPassed = false;
  } else {
    // A literal typed early ends its group short; the positions left are blank.
    int at = Pos;
    while (at < Length() && !IsLiteral(at)) {
      if (FPositions[std::size_t(at)].Required) return Refuse();
      ++at;
    }
    if (at >= Length() || C != FPositions[std::size_t(at)].Literal || FSkipped) return Refuse();
    next = NextBlank(at + 1);
    FPassed = false;
  }
  FNext = next;
  return next;
}

bool TMaskedInput::Fits(int Pos, std::u32string_view Text) {
  Reset();
  for (char32_t c : Text) {
    Pos = Type(Pos, c);
    if (Pos < 0) {
      FRefused = Text;
      return false;
    }
  }
  return true;
}

std::string TMaskedInput::Refusal() const {
  return "'" + Utf32ToUtf8(FRefused) + "' does not fit the " + (FDate ? "date format " : "format ") + Order();
}
