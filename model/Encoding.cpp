#include "model/Encoding.h"

#include <algorithm>

namespace {

// Windows-1252 from 0x80 to 0x9F; the undefined bytes map to the C1 control of their value.
constexpr char16_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char32_t AnsiCodePoint(unsigned char b) {
  return b >= 0x80 && b <= 0x9F ? kHighControls[b - 0x80] : b;
}

// The Windows-1252 byte of a code point, or '?' when the code page lacks it.
char AnsiByte(char32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<char>(cp);
  for (int i = 0; i < 32; ++i)
    if (kHighControls[i] == cp) return static_cast<char>(0x80 + i);
  return '?';
}

}  // namespace

int DecodeUtf8(std::string_view S, std::size_t Pos, char32_t& CodePoint) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(S[k]); };
  const unsigned char b0 = byte(Pos);
  std::size_t len;
  char32_t cp, min;
  if (b0 < 0x80) {
    CodePoint = b0;
    return 1;
  } else if ((b0 & 0xE0) == 0xC0) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (Pos + len > S.size()) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    if ((byte(Pos + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (byte(Pos + k) & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  CodePoint = cp;
  return static_cast<int>(len);
}

void AppendUtf8(char32_t CodePoint, std::string& Out) {
  const auto put = [&](char32_t v) { Out += static_cast<char>(v); };
  if (CodePoint < 0x80) {
    put(CodePoint);
  } else if (CodePoint < 0x800) {
    put(0xC0 | (CodePoint >> 6));
    put(0x80 | (CodePoint & 0x3F));
  } else if (CodePoint < 0x10000) {
    put(0xE0 | (CodePoint >> 12));
    put(0x80 | ((CodePoint >> 6) & 0x3F));
    put(0x80 | (CodePoint & 0x3F));
  } else {
    put(0xF0 | (CodePoint >> 18));
    put(0x80 | ((CodePoint >> 12) & 0x3F));
    put(0x80 | ((CodePoint >> 6) & 0x3F));
    put(0x80 | (CodePoint & 0x3F));
  }
}

std::u32string Utf8ToUtf32(std::string_view S) {
  std::u32string out;
  for (std::size_t pos = 0; pos < S.size();) {
    char32_t c;
    const int length = DecodeUtf8(S, pos, c);
    out += length ? c : U'\uFFFD';
    pos += length ? length : 1;
  }
  return out;
}

std::string Utf32ToUtf8(std::u32string_view S) {
  std::string out;
  for (char32_t c : S) AppendUtf8(c, out);
  return out;
}

std::string AnsiToUtf8(std::string_view S) {
  std::string out;
  out.reserve(S.size());
  for (char c : S) AppendUtf8(AnsiCodePoint(static_cast<unsigned char>(c)), out);
  return out;
}

namespace {

// Walks S sequence by sequence: Decoded(code point, its bytes) for each well-formed one,
// Stray(byte) for each byte that starts none.
template <class Decoded, class Stray>
void WalkUtf8(std::string_view S, Decoded&& decoded, Stray&& stray) {
  for (std::size_t i = 0; i < S.size();) {
    char32_t cp;
    const int len = DecodeUtf8(S, i, cp);
    if (len == 0) {
      stray(static_cast<unsigned char>(S[i]));
      ++i;
    } else {
      decoded(cp, S.substr(i, static_cast<std::size_t>(len)));
      i += static_cast<std::size_t>(len);
    }
  }
}

}  // namespace

std::string Utf8ToAnsi(std::string_view S) {
  std::string out;
  out.reserve(S.size());
  WalkUtf8(
      S, [&](char32_t cp, std::string_view) { out += AnsiByte(cp); }, [&](unsigned char) { out += '?'; });
  return out;
}

namespace {

bool HoldsEightBit(std::string_view S) {
  return std::any_of(S.begin(), S.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

std::string XmlToAnsi(std::string_view Xml, bool AllReferenced) {
  std::string out;
  out.reserve(Xml.size());
  bool inTag = false, inValue = false;  // markup between "<" and ">"; a quoted value within it
  WalkUtf8(
      Xml,
      [&](char32_t cp, std::string_view) {
        if (cp == '<' && !inTag) inTag = true;
        else if (cp == '>' && inTag && !inValue) inTag = false;
        else if (cp == '"' && inTag) inValue = !inValue;
        const char byte = AnsiByte(cp);
        const bool referable = !inTag || inValue;
        if (cp >= 0x80 && referable && (AllReferenced || (byte == '?'))) out += "&#" + std::to_string(cp) + ";";
        else out += byte;
      },
      [&](unsigned char) { out += '?'; });
  return out;
}

}  // namespace

std::string XmlToAnsi(std::string_view Xml) {
  std::string out = XmlToAnsi(Xml, false);
  if (HoldsEightBit(out) && IsValidUtf8(out)) out = XmlToAnsi(Xml, true);
  return out;
}

std::string RepairUtf8(std::string_view S) {
  std::string out;
  out.reserve(S.size());
  WalkUtf8(
      S, [&](char32_t, std::string_view bytes) { out.append(bytes); },
      [&](unsigned char b) { AppendUtf8(AnsiCodePoint(b), out); });
  return out;
}

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The bytes from Pos to the end are the start of a sequence that more bytes could complete.
bool UnfinishedUtf8(std::string_view S, std::size_t Pos) {
  const auto b0 = static_cast<unsigned char>(S[Pos]);
  const std::size_t len = b0 >= 0xC2 && b0 <= 0xDF ? 2 : b0 >= 0xE0 && b0 <= 0xEF ? 3 : b0 >= 0xF0 && b0 <= 0xF4 ? 4 : 0;
  if (len == 0 || Pos + len <= S.size()) return false;
  for (std::size_t k = Pos + 1; k < S.size(); ++k)
    if ((static_cast<unsigned char>(S[k]) & 0xC0) != 0x80) return false;
  return true;
}

std::string Lower(std::string_view S) {
  std::string out(S);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The encoding named in an XML declaration at the very start of Head; empty without one.
std::string DeclaredXmlEncoding(std::string_view Head) {
  if (!Head.starts_with("<?xml") || Head.size() < 6 || (Head[5] != ' ' && Head[5] != '\t' && Head[5] != '\r' && Head[5] != '\n'))
    return {};
  const std::string declaration = Lower(Head.substr(0, Head.find("?>")));
  const std::size_t at = declaration.find("encoding");
  if (at == std::string::npos) return {};
  std::size_t i = declaration.find_first_not_of(" \t\r\n", at + 8);
  if (i == std::string::npos || declaration[i] != '=') return {};
  i = declaration.find_first_not_of(" \t\r\n", i + 1);
  if (i == std::string::npos || (declaration[i] != '"' && declaration[i] != '\'')) return {};
  const std::size_t close = declaration.find(declaration[i], i + 1);
  if (close == std::string::npos) return {};
  return declaration.substr(i + 1, close - i - 1);
}

}  // namespace

bool IsValidUtf8(std::string_view S) {
  for (std::size_t i = 0; i < S.size();) {
    if (static_cast<unsigned char>(S[i]) < 0x80) {
      ++i;
      continue;
    }
    char32_t cp;
    const int len = DecodeUtf8(S, i, cp);
    if (len == 0) return false;
    i += static_cast<std::size_t>(len);
  }
  return true;
}

std::optional<ETextEncoding> MarkedTextEncoding(std::string_view Head, bool Xml) {
  if (Head.starts_with(kByteOrderMark)) return ETextEncoding::Utf8;
  if (!Xml) return std::nullopt;
  const std::string declared = DeclaredXmlEncoding(Head);
  if (declared == "utf-8" || declared == "utf8") return ETextEncoding::Utf8;
  for (const char* eightBit : {"windows-1252", "cp1252", "iso-8859-1", "iso8859-1", "latin1", "iso-8859-15", "us-ascii"})
    if (declared == eightBit) return ETextEncoding::Ansi;
  return std::nullopt;
}

ETextEncoding FileTextEncoding(std::string_view Bytes, bool Xml) {
  if (const auto marked = MarkedTextEncoding(Bytes, Xml)) return *marked;
  return IsValidUtf8(Bytes) ? ETextEncoding::Utf8 : ETextEncoding::Ansi;
}

std::string FileTextAsUtf8(std::string_view Bytes, bool Xml) {
  const ETextEncoding encoding = FileTextEncoding(Bytes, Xml);
  if (Bytes.starts_with(kByteOrderMark)) Bytes.remove_prefix(kByteOrderMark.size());
  return encoding == ETextEncoding::Utf8 ? RepairUtf8(Bytes) : AnsiToUtf8(Bytes);
}

void TUtf8Pieces::Feed(std::string_view Piece, std::string* Out) {
  std::string joined;
  if (!FCarry.empty()) {
    joined = std::move(FCarry);
    FCarry.clear();
    joined.append(Piece);
    Piece = joined;
  }
  std::size_t plain = 0;  // start of the bytes not yet appended
  for (std::size_t i = 0; i < Piece.size();) {
    if (static_cast<unsigned char>(Piece[i]) < 0x80) {
      ++i;
      continue;
    }
    char32_t cp;
    const int len = DecodeUtf8(Piece, i, cp);
    if (len > 0) {
      i += static_cast<std::size_t>(len);
      continue;
    }
    if (Out) Out->append(Piece.substr(plain, i - plain));
    if (UnfinishedUtf8(Piece, i)) {
      FCarry.assign(Piece.substr(i));
      return;
    }
    FValid = false;
    if (Out) AppendUtf8(AnsiCodePoint(static_cast<unsigned char>(Piece[i])), *Out);
    plain = ++i;
  }
  if (Out) Out->append(Piece.substr(plain));
}

void TUtf8Pieces::Finish(std::string* Out) {
  if (FCarry.empty()) return;
  FValid = false;
  if (Out) Out->append(RepairUtf8(FCarry));
  FCarry.clear();
}
