#include "model/XMLNode.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <new>
#include <optional>
#include <sstream>
#include <typeinfo>

#include <pugixml.hpp>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "model/Encoding.h"
#include "model/PlainFile.h"
#include "model/XMLDepth.h"

namespace {

using NodeStruct = pugi::xml_node_struct;

// The change epoch of every document; it only moves on when somebody takes it, so within one
// epoch a stamp walk stops at the first ancestor already stamped.
std::atomic<std::uint64_t> gChangeEpoch{1};

pugi::xml_node Handle(NodeStruct* element) { return pugi::xml_node(element); }

bool IsElement(const pugi::xml_node& n) { return n.type() == pugi::node_element; }

pugi::xml_node FirstElement(pugi::xml_node n) {
  while (n && !IsElement(n)) n = n.next_sibling();
  return n;
}

pugi::xml_node LastElement(pugi::xml_node n) {
  while (n && !IsElement(n)) n = n.previous_sibling();
  return n;
}

bool NameIs(const char* stored, std::string_view name) {
  if (name.empty()) return stored[0] == '\0';
  return stored[0] == name[0] && std::strncmp(stored, name.data(), name.size()) == 0 && stored[name.size()] == '\0';
}

// The first child element named Name, compared in place (no key text is made). Text nodes have
// the empty name, so the name is compared first.
pugi::xml_node ChildNamed(pugi::xml_node e, std::string_view name) {
  for (pugi::xml_node c = e.first_child(); c; c = c.next_sibling())
    if (NameIs(c.name(), name) && IsElement(c)) return c;
  return {};
}

pugi::xml_attribute AttributeNamed(pugi::xml_node e, std::string_view name) {
  for (pugi::xml_attribute a = e.first_attribute(); a; a = a.next_attribute())
    if (NameIs(a.name(), name)) return a;
  return {};
}

// The text and CDATA children joined. Text beside child elements is not part of the system's
// documents: it is neither used nor written.
std::string ElementText(pugi::xml_node e) {
  pugi::xml_node c = e.first_child();
  if (!c) return {};
  if (!c.next_sibling()) return c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata ? c.value() : "";
  std::string text;
  for (; c; c = c.next_sibling()) {
    if (IsElement(c)) return {};
    if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) text += c.value();
  }
  return text;
}

// What a text needs before it can be parsed as the system reads it. Found in one pass over the
// text before the parse, so that the parsed tree is walked again only when the text asks for it.
struct TTextScan {
  // Bytes that are not UTF-8 (older editions wrote Windows-1252) or control characters that
  // XML 1.0 cannot hold: the text must be mended first.
  bool NeedsRepair = false;
  // Bytes that are not UTF-8: unless the file says it is UTF-8, all of it is Windows-1252.
  bool InvalidUtf8 = false;
  // Any byte above 0x7F.
  bool EightBit = false;
  // A character reference the parser would turn into bytes that are not UTF-8 or into a control
  // character the system's texts do not hold (see MendReferences).
  bool BadReference = false;
  // The elements may be nested deeper than kMaxElementDepth: a bound on the nesting (each start
  // tag opens a level, each end tag closes one) went beyond it, or the text holds comments, CDATA
  // sections, processing instructions or a document type, in whose content the bound cannot tell
  // markup from text. Only then is the parsed tree walked for its depth.
  bool MayNestTooDeep = false;
};

bool IsHeldControl(unsigned char c) { return c == '\t' || c == '\n' || c == '\r'; }

// A character XML 1.0 can hold and UTF-8 can write; the parser writes any other value it reads
// in a reference as bytes the system's texts must not hold (a surrogate as a three-byte form that
// is not UTF-8, a NUL that ends the text, a value beyond U+10FFFF as no character at all).
bool IsHoldableReference(std::uint32_t v) {
  return v == '\t' || v == '\n' || v == '\r' || (v >= 0x20 && v < 0xD800) || (v >= 0xE000 && v <= 0x10FFFF);
}

// The complete numeric character reference at Text[Pos] ("&#65;", "&#x41;"), read as the parser
// reads it: lower-case "x" only, at least one digit, ended by ";". Value saturates above
// U+10FFFF. Returns its length; 0 for anything else, which the parser keeps as text.
std::size_t CharacterReference(std::string_view text, std::size_t pos, std::uint32_t& value) {
  std::size_t i = pos + 2;
  if (text.size() < pos + 4 || text[pos] != '&' || text[pos + 1] != '#') return 0;
  const bool hex = text[i] == 'x';
  if (hex) ++i;
  const std::size_t digits = i;
  value = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    std::uint32_t d;
    if (c >= '0' && c <= '9') d = static_cast<std::uint32_t>(c - '0');
    else if (hex && (c | ' ') >= 'a' && (c | ' ') <= 'f') d = static_cast<std::uint32_t>((c | ' ') - 'a' + 10);
    else break;
    value = std::min<std::uint32_t>(value * (hex ? 16 : 10) + d, 0x110000);
  }
  if (i == digits || i >= text.size() || text[i] != ';') return 0;
  return i + 1 - pos;
}

// Copy, when given, receives the text as it is read (as many bytes as the text has): the pass
// that looks at every byte also makes the copy a parse in place needs.
TTextScan ScanText(std::string_view text, char* copy = nullptr) {
  TTextScan scan;
  const char* data = text.data();
  const std::size_t size = text.size();
  // A leading declaration ("<?xml version="1.0"?>") is no element and holds no markup.
  std::size_t from = 0;
  if (text.starts_with("<?")) {
    const std::size_t end = text.find("?>");
    if (end != std::string_view::npos && text.substr(1, end).find('<') == std::string_view::npos) from = end + 2;
  }
  long depth = 0;         // the bound on the nesting so far
  std::size_t taken = 0;  // bytes before this were looked at: a sequence or reference can reach past its block
  // A byte that needs a look of its own; a UTF-8 sequence or a reference is taken whole. Neither
  // holds a "<", so the bound on the nesting need not know about them.
  const auto look = [&](std::size_t i) {
    const auto c = static_cast<unsigned char>(data[i]);
    std::size_t length = 1;
    if (c >= 0x80) {
      scan.EightBit = true;
      char32_t codePoint;
      const int n = DecodeUtf8(text, i, codePoint);
      if (n == 0) scan.NeedsRepair = scan.InvalidUtf8 = true;
      else length = static_cast<std::size_t>(n);
    } else if (c < 0x20) {
      if (!IsHeldControl(c)) scan.NeedsRepair = true;
    } else if (c == '&') {
      std::uint32_t value;
      if (const std::size_t n = CharacterReference(text, i, value)) {
        if (!IsHoldableReference(value)) scan.BadReference = true;
        length = n;
      }
    }
    taken = i + length;
  };
  // Byte by byte: a "<" is told by the byte after it.
  const auto bytes = [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      const auto c = static_cast<unsigned char>(data[i]);
      if (c == '<' && i >= from) {
        const char after = i + 1 < size ? data[i + 1] : '\0';
        if (after == '/') {
          --depth;
        } else if (++depth > kMaxElementDepth || after == '!' || after == '?') {
          scan.MayNestTooDeep = true;
        }
      }
      if (i >= taken && (c >= 0x80 || (c < 0x20 && !IsHeldControl(c)) || c == '&')) look(i);
    }
  };
  const auto copied = [&](std::size_t begin, std::size_t end) {
    if (copy && end > begin) std::memcpy(copy + begin, data + begin, end - begin);
  };
  bytes(0, from);
  copied(0, from);
  std::size_t at = from;
#if defined(__SSE2__)
  // Blocks of 16 bytes, each "<" told by the byte after it (so 17 bytes must be readable). The
  // start and end tags are counted per lane and summed every 16 blocks: within such a stretch the
  // nesting rises by its start tags at most, which is the bound checked.
  constexpr std::size_t kBlock = 16;
  const __m128i zero = _mm_setzero_si128();
  __m128i opens = zero, closes = zero, others = zero;
  int counted = 0;
  for (;; at += kBlock) {
    const bool more = at + kBlock + 1 <= size;
    if (counted == 16 || (!more && counted > 0)) {
      const __m128i openHalves = _mm_sad_epu8(opens, zero), closeHalves = _mm_sad_epu8(closes, zero);
      const long open = long(_mm_cvtsi128_si32(openHalves)) + long(_mm_cvtsi128_si32(_mm_srli_si128(openHalves, 8)));
      const long close = long(_mm_cvtsi128_si32(closeHalves)) + long(_mm_cvtsi128_si32(_mm_srli_si128(closeHalves, 8)));
      if (_mm_movemask_epi8(others) != 0 || depth + open > kMaxElementDepth) scan.MayNestTooDeep = true;
      depth += open - close;
      opens = closes = others = zero;
      counted = 0;
    }
    if (!more) break;
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
    if (copy) _mm_storeu_si128(reinterpret_cast<__m128i*>(copy + at), v);
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at + 1));
    const __m128i lt = _mm_cmpeq_epi8(v, _mm_set1_epi8('<'));
    // "/", "!" and "?" (and bytes no name starts with) are the bytes that give 0x3F with 0x1E.
    const __m128i marked = _mm_and_si128(lt, _mm_cmpeq_epi8(_mm_or_si128(next, _mm_set1_epi8(0x1E)), _mm_set1_epi8(0x3F)));
    const __m128i slash = _mm_and_si128(marked, _mm_cmpeq_epi8(next, _mm_set1_epi8('/')));
    // A mask byte is -1: subtracting it counts one.
    opens = _mm_sub_epi8(opens, _mm_andnot_si128(slash, lt));
    closes = _mm_sub_epi8(closes, slash);
    others = _mm_or_si128(others, _mm_andnot_si128(slash, marked));
    ++counted;
    // Bytes above 0x7F, control characters other than tab, LF and CR, and ampersands; signed,
    // bytes above 0x7F count as below 0x20 too, which is what is wanted.
    const __m128i held = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\t')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\n'))),
                                      _mm_cmpeq_epi8(v, _mm_set1_epi8('\r')));
    const __m128i control = _mm_andnot_si128(held, _mm_cmplt_epi8(v, _mm_set1_epi8(0x20)));
    unsigned special = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(control, _mm_cmpeq_epi8(v, _mm_set1_epi8('&')))));
    // Bytes a sequence or reference of an earlier block took are not looked at again.
    while (special) {
      if (taken > at) special &= taken - at >= kBlock ? 0u : ~((1u << (taken - at)) - 1);
      if (!special) break;
      look(at + static_cast<std::size_t>(std::countr_zero(special)));
    }
  }
#endif
  bytes(at, size);
  copied(at, size);
  return scan;
}

// The encoding a text (without its byte-order mark) must be converted from before it is parsed
// as UTF-8; nullopt when it can be parsed as it stands. The encoding is decided for the whole
// text (see ETextEncoding).
std::optional<ETextEncoding> ConversionNeeded(std::string_view text, bool bom, const TTextScan& scan) {
  if (!scan.NeedsRepair && !scan.EightBit) return std::nullopt;
  const std::optional<ETextEncoding> marked = bom ? ETextEncoding::Utf8 : MarkedTextEncoding(text, true);
  const ETextEncoding encoding = marked.value_or(scan.InvalidUtf8 ? ETextEncoding::Ansi : ETextEncoding::Utf8);
  if (!scan.NeedsRepair && encoding == ETextEncoding::Utf8) return std::nullopt;
  return encoding;
}

// The text as UTF-8 (in a text marked UTF-8 a stray byte is read as Windows-1252); control
// characters XML 1.0 cannot hold are dropped, as the writer drops them.
std::string RepairText(std::string_view text, ETextEncoding encoding) {
  std::string out = encoding == ETextEncoding::Utf8 ? RepairUtf8(text) : AnsiToUtf8(text);
  std::erase_if(out, [](char ch) {
    const auto c = static_cast<unsigned char>(ch);
    return c < 0x20 && !IsHeldControl(c);
  });
  return out;
}

// Appends what the reference at Text[Pos] (Length bytes, naming Value) stands for in the system's
// texts and answers the bytes it took: a reference IsHoldableReference allows stays as it is; a
// surrogate followed by a reference to its low half (as UTF-16 writers store a character beyond
// U+FFFF, "&#xD83D;&#xDE00;") becomes that character; a control character is dropped, as the
// writer drops it; a lone surrogate or a value beyond U+10FFFF becomes U+FFFD.
std::size_t AppendMendedReference(std::string_view text, std::size_t pos, std::size_t length, std::uint32_t value,
                                  std::string& out) {
  if (IsHoldableReference(value)) {
    out.append(text.substr(pos, length));
    return length;
  }
  if (value >= 0xD800 && value <= 0xDBFF) {
    std::uint32_t low;
    if (const std::size_t n = CharacterReference(text, pos + length, low); n && low >= 0xDC00 && low <= 0xDFFF) {
      AppendUtf8(0x10000 + ((value - 0xD800) << 10) + (low - 0xDC00), out);
      return length + n;
    }
  }
  if (value >= 0x20) AppendUtf8(0xFFFD, out);
  return length;
}

bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The text with every reference that would not give UTF-8 text written out by
// AppendMendedReference, so that the parsed document holds UTF-8 throughout and nothing has to be
// mended after the parse. References stand in texts and quoted attribute values only: comments,
// CDATA sections, processing instructions and a document type are copied as they are. A text
// that the mending leaves of raw blanks only keeps its first blank as a reference, since the
// parser drops a text of raw blanks only and kept this one when the reference was in it.
std::string MendReferences(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  const auto copyThrough = [&](std::string_view end) {
    const std::size_t stop = text.find(end, i);
    const std::size_t next = stop == std::string_view::npos ? text.size() : stop + end.size();
    out.append(text.substr(i, next - i));
    i = next;
  };
  // The reference at J, mended; false when there is none there.
  const auto reference = [&](std::size_t& j) {
    std::uint32_t value;
    const std::size_t n = CharacterReference(text, j, value);
    if (n == 0) return false;
    j += AppendMendedReference(text, j, n, value, out);
    return true;
  };
  while (i < text.size()) {
    if (text[i] != '<') {
      const std::size_t stop = std::min(text.find('<', i), text.size());
      const std::size_t start = out.size();
      for (std::size_t j = i; j < stop;) {
        const std::size_t amp = std::min(text.substr(0, stop).find('&', j), stop);
        out.append(text.substr(j, amp - j));
        j = amp;
        if (j < stop && !reference(j)) out += text[j++];
      }
      const std::string_view before = text.substr(i, stop - i), after = std::string_view(out).substr(start);
      if (!after.empty() && std::all_of(after.begin(), after.end(), IsXmlSpace) &&
          !std::all_of(before.begin(), before.end(), IsXmlSpace)) {
        // As the parser reads it: CR LF and a lone CR are one LF.
        const char first = after[0];
        const std::size_t replaced = first == '\r' && after.size() > 1 && after[1] == '\n' ? 2 : 1;
        out.replace(start, replaced, first == ' ' ? "&#32;" : first == '\t' ? "&#9;" : "&#10;");
      }
      i = stop;
    } else if (i + 1 < text.size() && text[i + 1] != '!' && text[i + 1] != '?') {
      // A tag, its references in its quoted values.
      char quote = 0;
      std::size_t j = i + 1;
      out += '<';
      while (j < text.size()) {
        std::size_t k = j;
        if (quote)
          while (k < text.size() && text[k] != quote && text[k] != '&') ++k;
        else
          while (k < text.size() && text[k] != '"' && text[k] != '\'' && text[k] != '>') ++k;
        out.append(text.substr(j, k - j));
        if ((j = k) == text.size()) break;
        const char c = text[j];
        if (c == '&' && reference(j)) continue;
        out += c;
        ++j;
        if (c == '&') continue;
        if (quote) quote = 0;  // its closing quote
        else if (c == '>') break;
        else quote = c;
      }
      i = j;
    } else if (text.compare(i, 4, "<!--") == 0) {
      copyThrough("-->");
    } else if (text.compare(i, 9, "<![CDATA[") == 0) {
      copyThrough("]]>");
    } else if (text.compare(i, 2, "<?") == 0) {
      copyThrough("?>");
    } else if (text.compare(i, 2, "<!") == 0) {
      // A document type: up to its ">" outside brackets and quotes.
      int brackets = 0;
      char quote = 0;
      std::size_t j = i + 2;
      for (; j < text.size(); ++j) {
        const char c = text[j];
        if (quote) {
          if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
          quote = c;
        } else if (c == '[') {
          ++brackets;
        } else if (c == ']') {
          --brackets;
        } else if (c == '>' && brackets <= 0) {
          ++j;
          break;
        }
      }
      out.append(text.substr(i, j - i));
      i = j;
    } else {
      out += '<';  // the last byte of the text
      ++i;
    }
  }
  return out;
}

void LineAndColumn(std::string_view text, std::ptrdiff_t offset, int& line, int& column) {
  line = 1;
  column = 1;
  const auto end = std::min<std::size_t>(offset < 0 ? 0 : offset, text.size());
  for (std::size_t i = 0; i < end; ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
}

// WalkDepth: the text may nest deeper than the limit (TTextScan::MayNestTooDeep), so the tree is
// walked to find out.
void CheckParsed(const pugi::xml_document& doc, const pugi::xml_parse_result& result, std::string_view text,
                 const std::string& sourceName, bool walkDepth) {
  if (!result) {
    int line, column;
    LineAndColumn(text, result.offset, line, column);
    throw EXMLParseError(sourceName, line, column, result.description());
  }
  if (!doc.document_element()) throw EXMLParseError(sourceName, 1, 1, "no root element");
  if (const pugi::xml_node deep = walkDepth ? ElementDeeperThanLimit(doc) : pugi::xml_node()) {
    int line, column;
    LineAndColumn(text, deep.offset_debug(), line, column);
    throw EXMLParseError(sourceName, line, column,
                         "the elements are nested more than " + std::to_string(kMaxElementDepth) + " levels deep");
  }
}

// The factory for elements of that name, replacing an earlier one.
void RegisterFactory(std::vector<std::pair<std::string, TNodeFactory>>& factories, std::string name,
                     TNodeFactory factory) {
  for (auto& entry : factories)
    if (entry.first == name) {
      entry.second = factory;
      return;
    }
  factories.emplace_back(std::move(name), factory);
}

}  // namespace

// ---------------------------------------------------------------- TXMLNode

std::string TXMLNode::NodeName() const { return FElement ? Handle(FElement).name() : std::string(); }

bool TXMLNode::NameIs(std::string_view Name) const { return FElement ? ::NameIs(Handle(FElement).name(), Name) : Name.empty(); }

bool TXMLNode::IsInDocument() const {
  if (!FElement) return false;
  pugi::xml_node n = Handle(FElement);
  while (n.parent()) n = n.parent();
  if (n.type() != pugi::node_document) return false;
  // Removed elements live below the parking element, which is not part of the tree.
  for (pugi::xml_node p = Handle(FElement); p; p = p.parent())
    if (p.internal_object() == FDocument->FParking) return false;
  return true;
}

std::string TXMLNode::Text() const { return FElement ? ElementText(Handle(FElement)) : std::string(); }

void TXMLNode::SetText(std::string_view value) {
  if (!FElement) return;
  RemoveAllChildren();
  if (!value.empty()) Handle(FElement).append_child(pugi::node_pcdata).set_value(std::string(value).c_str());
  Changed();
}

bool TXMLNode::HasChildElements() const {
  return FElement && FirstElement(Handle(FElement).first_child());
}

bool TXMLNode::ChildElementsAre(std::initializer_list<std::string_view> Names, bool Leaves) const {
  if (!FElement) return false;
  pugi::xml_node c = FirstElement(Handle(FElement).first_child());
  for (std::string_view name : Names) {
    if (!c || !::NameIs(c.name(), name)) return false;
    if (Leaves) {
      if (c.first_attribute()) return false;
      const pugi::xml_node t = c.first_child();
      if (t && (t.next_sibling() || t.type() != pugi::node_pcdata)) return false;
    }
    c = FirstElement(c.next_sibling());
  }
  return !c;
}

bool TXMLNode::IsShapedAs(std::initializer_list<std::string_view> Attributes,
                          std::initializer_list<std::string_view> Leaves) const {
  if (!FElement) return false;
  const pugi::xml_node e = Handle(FElement);
  pugi::xml_attribute a = e.first_attribute();
  for (std::string_view name : Attributes) {
    if (!a || !::NameIs(a.name(), name)) return false;
    a = a.next_attribute();
  }
  if (a) return false;
  pugi::xml_node c = e.first_child();
  for (std::string_view name : Leaves) {
    if (!c || !IsElement(c) || !::NameIs(c.name(), name) || c.first_attribute()) return false;
    const pugi::xml_node t = c.first_child();
    if (t && (t.next_sibling() || t.type() != pugi::node_pcdata)) return false;
    c = c.next_sibling();
  }
  return !c;
}

bool TXMLNode::HoldsElementsOnly() const {
  if (!FElement) return false;
  for (pugi::xml_node c = Handle(FElement).first_child(); c; c = c.next_sibling())
    if (!IsElement(c)) return false;
  return true;
}

int TXMLNode::AttributeCount() const {
  int count = 0;
  if (FElement)
    for (pugi::xml_attribute a = Handle(FElement).first_attribute(); a; a = a.next_attribute()) ++count;
  return count;
}

bool TXMLNode::HasAttribute(std::string_view name) const {
  return FElement && AttributeNamed(Handle(FElement), name);
}

std::string TXMLNode::Attribute(std::string_view name) const {
  return FElement ? AttributeNamed(Handle(FElement), name).value() : std::string();
}

std::string_view TXMLNode::AttributeView(std::string_view name) const {
  return FElement ? AttributeNamed(Handle(FElement), name).value() : std::string_view();
}

void TXMLNode::SetAttribute(std::string_view name, std::string_view value) {
  if (!FElement) return;
  const std::string n(name);
  pugi::xml_node e = Handle(FElement);
  pugi::xml_attribute a = e.attribute(n.c_str());
  if (!a) a = e.append_attribute(n.c_str());
  a.set_value(std::string(value).c_str());
  Changed();
}

void TXMLNode::RemoveAttribute(std::string_view name) {
  if (FElement && Handle(FElement).remove_attribute(std::string(name).c_str())) Changed();
}

std::vector<std::pair<std::string, std::string>> TXMLNode::Attributes() const {
  std::vector<std::pair<std::string, std::string>> result;
  if (FElement)
    for (pugi::xml_attribute a : Handle(FElement).attributes()) result.emplace_back(a.name(), a.value());
  return result;
}

IXMLNode TXMLNode::Wrap(NodeStruct* element) const {
  return element && FDocument ? FDocument->NodeFor(element, nullptr) : nullptr;
}

IXMLNode TXMLNode::ParentNode() const {
  if (!FElement) return nullptr;
  pugi::xml_node p = Handle(FElement).parent();
  if (!IsElement(p) || p.internal_object() == FDocument->FParking) return nullptr;
  return Wrap(p.internal_object());
}

IXMLNode TXMLNode::FirstChild() const {
  if (!FElement) return nullptr;
  pugi::xml_node c = FirstElement(Handle(FElement).first_child());
  return c ? FDocument->NodeFor(c.internal_object(), this) : nullptr;
}

IXMLNode TXMLNode::LastChild() const {
  if (!FElement) return nullptr;
  pugi::xml_node c = LastElement(Handle(FElement).last_child());
  return c ? FDocument->NodeFor(c.internal_object(), this) : nullptr;
}

IXMLNode TXMLNode::NextSibling() const {
  if (!FElement) return nullptr;
  pugi::xml_node s = FirstElement(Handle(FElement).next_sibling());
  return s ? Wrap(s.internal_object()) : nullptr;
}

IXMLNode TXMLNode::PreviousSibling() const {
  if (!FElement) return nullptr;
  pugi::xml_node s = LastElement(Handle(FElement).previous_sibling());
  return s ? Wrap(s.internal_object()) : nullptr;
}

int TXMLNode::ChildCount() const {
  int count = 0;
  if (FElement)
    for (pugi::xml_node c = Handle(FElement).first_child(); c; c = c.next_sibling())
      if (IsElement(c)) ++count;
  return count;
}

IXMLNode TXMLNode::Child(int index) const {
  if (!FElement || index < 0) return nullptr;
  for (pugi::xml_node c = Handle(FElement).first_child(); c; c = c.next_sibling())
    if (IsElement(c) && index-- == 0) return FDocument->NodeFor(c.internal_object(), this);
  return nullptr;
}

std::vector<IXMLNode> TXMLNode::Children() const {
  std::vector<IXMLNode> result;
  if (FElement)
    for (pugi::xml_node c = Handle(FElement).first_child(); c; c = c.next_sibling())
      if (IsElement(c)) result.push_back(FDocument->NodeFor(c.internal_object(), this));
  return result;
}

int TXMLNode::IndexInParent() const {
  if (!ParentNode()) return -1;
  int index = 0;
  for (pugi::xml_node s = Handle(FElement).previous_sibling(); s; s = s.previous_sibling())
    if (IsElement(s)) ++index;
  return index;
}

IXMLNode TXMLNode::FindChild(std::string_view name) const {
  if (!FElement) return nullptr;
  if (FFoundVersion != FChildListVersion) {
    FFound.clear();
    FFoundVersion = FChildListVersion;
  }
  // A child found stays the first of its name, and its node object alive in the document's
  // cache, until the child list changes.
  for (const TFoundChild& found : FFound)
    if (found.Name == name) return found.Node ? found.Node->shared_from_this() : nullptr;
  pugi::xml_node c = ChildNamed(Handle(FElement), name);
  IXMLNode child = c ? FDocument->NodeFor(c.internal_object(), this) : nullptr;
  FFound.push_back({std::string(name), child.get()});
  return child;
}

IXMLNode TXMLNode::FindChildById(std::string_view id) const {
  if (!FElement) return nullptr;
  const std::string key(id);
  for (pugi::xml_node c = Handle(FElement).first_child(); c; c = c.next_sibling())
    if (IsElement(c) && key == c.attribute("Id").value()) return FDocument->NodeFor(c.internal_object(), this);
  return nullptr;
}

IXMLNode TXMLNode::EnsureChild(std::string_view name) {
  IXMLNode child = FindChild(name);
  return child ? child : AddChild(name);
}

bool TXMLNode::ChildTextIs(std::string_view name, std::string_view value) const {
  if (!FElement) return false;
  pugi::xml_node c = ChildNamed(Handle(FElement), name);
  if (!c) return false;
  pugi::xml_node t = c.first_child();
  if (!t) return value.empty();
  if (!t.next_sibling() && (t.type() == pugi::node_pcdata || t.type() == pugi::node_cdata)) return value == t.value();
  return !FirstElement(t) && ElementText(c) == value;
}

std::string TXMLNode::ChildText(std::string_view name) const {
  return FElement ? ElementText(ChildNamed(Handle(FElement), name)) : std::string();
}

bool TXMLNode::HasChild(std::string_view name) const {
  return FElement && ChildNamed(Handle(FElement), name);
}

void TXMLNode::SetChildText(std::string_view name, std::string_view value) { SetChildText(name, value, false); }

void TXMLNode::SetChildTextUnlessSame(std::string_view name, std::string_view value) {
  SetChildText(name, value, true);
}

void TXMLNode::SetChildText(std::string_view name, std::string_view value, bool unlessSame) {
  if (!FElement) return;
  // As SetText, the text ends at a NUL.
  const std::string_view text = value.substr(0, value.find('\0'));
  // A child holding one text or nothing takes the new text in place, as SetText would leave it.
  pugi::xml_node c = ChildNamed(Handle(FElement), name);
  if (c) {
    pugi::xml_node t = c.first_child();
    if (unlessSame) {
      const bool single = t && !t.next_sibling() && (t.type() == pugi::node_pcdata || t.type() == pugi::node_cdata);
      if (!t ? value.empty() : single ? value == t.value() : ChildTextIs(name, value)) return;
    }
    if (!t || (!t.next_sibling() && t.type() == pugi::node_pcdata)) {
      if (value.empty()) {
        if (t) c.remove_child(t);
      } else {
        (t ? t : c.append_child(pugi::node_pcdata)).set_value(text.data(), text.size());
      }
      const IXMLNode* child = FChildNodesMade ? FDocument->FNodes.Find(c.internal_object()) : nullptr;
      TXMLDocument::StampFrom(child ? child->get() : this);
      FDocument->NotifyChange();
      return;
    }
  }
  if (!c) {
    AddTextChild(name, text);
    return;
  }
  IXMLNode child = EnsureChild(name);
  child->SetText(value);
}

IXMLNode TXMLNode::Added(NodeStruct* element) {
  // Made before anybody told of the change could reach the new element.
  IXMLNode node = FDocument->MakeNode(element, this);
  ChildListChanged();
  Changed();
  return node;
}

IXMLNode TXMLNode::AddChild(std::string_view name) {
  if (!FElement) return nullptr;
  pugi::xml_node c = Handle(FElement).append_child(std::string(name).c_str());
  return Added(c.internal_object());
}

void TXMLNode::AddTextChild(std::string_view name, std::string_view value) {
  if (!FElement) return;
  const std::string_view text = value.substr(0, value.find('\0'));
  pugi::xml_node c = Handle(FElement).append_child(std::string(name).c_str());
  if (!text.empty()) c.append_child(pugi::node_pcdata).set_value(text.data(), text.size());
  ChildListChanged();
  Changed();
}

std::vector<IXMLNode> TXMLNode::AppendLeafRecords(std::string_view Name, std::string_view AttributeName,
                                                  std::initializer_list<const char*> LeafNames,
                                                  const std::vector<TLeafRecord>& Records) {
  std::vector<IXMLNode> nodes;
  if (!FElement || Records.empty()) return nodes;
  nodes.reserve(Records.size());
  const std::string name(Name), attribute(AttributeName);
  pugi::xml_node e = Handle(FElement);
  const std::uint64_t epoch = gChangeEpoch.load(std::memory_order_relaxed);
  for (const TLeafRecord& record : Records) {
    pugi::xml_node c = e.append_child(name.c_str());
    // As SetAttribute, the value ends at a NUL.
    const std::string_view value = record.Attribute.substr(0, record.Attribute.find('\0'));
    c.append_attribute(attribute.c_str()).set_value(value.data(), value.size());
    int i = 0;
    for (const char* leaf : LeafNames) {
      if (i == record.Leaves) break;
      const std::string_view text = record.Texts[i++];
      pugi::xml_node l = c.append_child(leaf);
      if (!text.empty()) l.append_child(pugi::node_pcdata).set_value(text.data(), text.size());
    }
    IXMLNode node = FDocument->MakeNode(c.internal_object(), this);
    // As the node's own changes would have stamped it.
    node->FStamp = epoch;
    nodes.push_back(std::move(node));
  }
  ChildListChanged();
  Changed();
  return nodes;
}

IXMLNode TXMLNode::InsertChild(int index, std::string_view name) {
  if (!FElement) return nullptr;
  return InsertChildBefore(name, index < 0 ? nullptr : Child(index));
}

IXMLNode TXMLNode::InsertChildBefore(std::string_view name, const IXMLNode& ref) {
  if (!FElement) return nullptr;
  pugi::xml_node e = Handle(FElement);
  const std::string n(name);
  pugi::xml_node c = ref && ref->FElement && Handle(ref->FElement).parent() == e
                         ? e.insert_child_before(n.c_str(), Handle(ref->FElement))
                         : e.append_child(n.c_str());
  return Added(c.internal_object());
}

void TXMLNode::AppendNode(const IXMLNode& node) { InsertNodeBefore(node, nullptr); }

void TXMLNode::InsertNodeBefore(const IXMLNode& node, const IXMLNode& ref) {
  if (!FElement || !node || !node->FElement) return;
  if (node->FDocument != FDocument) throw EXMLError("an element can only be moved within its own document");
  for (pugi::xml_node p = Handle(FElement); p; p = p.parent())
    if (p.internal_object() == node->FElement) throw EXMLError("an element cannot be moved into itself");
  pugi::xml_node e = Handle(FElement);
  // The element leaves its old parent: that one changes as well.
  if (TXMLNode* old = node->FParentNode) {
    TXMLDocument::StampFrom(old);
    old->ChildListChanged();
  }
  if (ref && ref->FElement && Handle(ref->FElement).parent() == e) {
    if (ref.get() != node.get()) e.insert_move_before(Handle(node->FElement), Handle(ref->FElement));
  } else {
    e.append_move(Handle(node->FElement));
  }
  node->FStamp = gChangeEpoch.load(std::memory_order_relaxed);
  node->FParentNode = this;
  FChildNodesMade = true;
  ChildListChanged();
  Changed();
}

IXMLNode TXMLNode::AppendCopy(const IXMLNode& source) {
  if (!FElement || !source || !source->FElement) return nullptr;
  pugi::xml_node c = Handle(FElement).append_copy(Handle(source->FElement));
  return Added(c.internal_object());
}

void TXMLNode::RemoveChild(const IXMLNode& child) {
  if (!FElement || !child || !child->FElement || Handle(child->FElement).parent() != Handle(FElement)) return;
  FDocument->Park(child->FElement);
  ChildListChanged();
  Changed();
}

void TXMLNode::RemoveAllChildren() {
  if (!FElement) return;
  pugi::xml_node e = Handle(FElement);
  bool changed = false;
  for (pugi::xml_node c = e.first_child(); c;) {
    pugi::xml_node next = c.next_sibling();
    if (IsElement(c)) FDocument->Park(c.internal_object(), FChildNodesMade);
    else e.remove_child(c);
    c = next;
    changed = true;
  }
  if (changed) {
    ChildListChanged();
    Changed();
  }
}

void TXMLNode::RegisterChildNode(std::string name, TNodeFactory factory) {
  RegisterFactory(FChildClasses, std::move(name), factory);
}

void TXMLNode::Changed() {
  if (!FDocument) return;
  TXMLDocument::StampFrom(this);
  FDocument->NotifyChange();
}

void TXMLNode::ValueChanged() {
  if (FDocument) TXMLDocument::StampFrom(this);
}

std::uint64_t TXMLNode::TakeChangeEpoch() { return gChangeEpoch.fetch_add(1, std::memory_order_relaxed); }

void TXMLNode::ThrowCastError(const char* wanted) const {
  throw EIntfCastError("the element \"" + NodeName() + "\" is not a node of class " + wanted);
}

// ---------------------------------------------------------------- TXMLNodeCache

void TXMLNodeCache::Insert(const NodeStruct* element, IXMLNode node) {
  if (2 * (FCount + 1) > FSlots.size()) Grow();
  std::size_t i = Home(element);
  while (FSlots[i].Key) i = (i + 1) & Mask();
  FSlots[i].Key = element;
  FSlots[i].Node = std::move(node);
  ++FCount;
}

void TXMLNodeCache::Erase(const NodeStruct* element) {
  std::size_t i = Home(element);
  while (FSlots[i].Key != element) {
    if (!FSlots[i].Key) return;
    i = (i + 1) & Mask();
  }
  // Moves later entries of the probe run back into the gap, so no run is ever broken.
  for (std::size_t j = (i + 1) & Mask(); FSlots[j].Key; j = (j + 1) & Mask()) {
    const std::size_t home = Home(FSlots[j].Key);
    if (((j - home) & Mask()) >= ((j - i) & Mask())) {
      FSlots[i] = std::move(FSlots[j]);
      i = j;
    }
  }
  FSlots[i].Key = nullptr;
  FSlots[i].Node.reset();
  --FCount;
}

void TXMLNodeCache::clear() {
  FSlots.assign(kInitialSlots, TSlot());
  FShift = 64 - 6;
  FCount = 0;
}

void TXMLNodeCache::Grow() {
  std::vector<TSlot> old(FSlots.size() * 2);
  old.swap(FSlots);
  --FShift;
  FCount = 0;
  for (TSlot& slot : old)
    if (slot.Key) Insert(slot.Key, std::move(slot.Node));
}

// ---------------------------------------------------------------- TXMLDocument

TXMLDocument::TXMLDocument() : FDoc(std::make_unique<pugi::xml_document>()) {}

TXMLDocument::~TXMLDocument() {
  // The document goes whole: a node object held elsewhere outlives it unbound, the others go with
  // the cache as they are, without being unbound first.
  FNodes.ReleaseEach([](const IXMLNode& node) {
    if (node.use_count() > 1) {
      node->FElement = nullptr;
      node->FDocument = nullptr;
    }
  });
}

void TXMLDocument::DetachAll() {
  FNodes.ReleaseEach([](const IXMLNode& node) {
    node->FElement = nullptr;
    node->FDocument = nullptr;
  });
  FNodes.clear();
  FParking = nullptr;
  FParkedSincePurge = 0;
}

void TXMLDocument::Adopt(std::unique_ptr<pugi::xml_document> doc, const std::filesystem::path& file) {
  DetachAll();
  FDoc = std::move(doc);
  FFileName = file;
}

void TXMLDocument::LoadFromString(std::string_view xml, const std::string& sourceName) {
  const bool bom = xml.substr(0, 3) == "\xEF\xBB\xBF";
  if (bom) xml.remove_prefix(3);
  // The copy the parser works in is made by the pass that looks at the text.
  const auto release = pugi::get_memory_deallocation_function();
  std::unique_ptr<char, decltype(release)> copy(
      static_cast<char*>(pugi::get_memory_allocation_function()(std::max<std::size_t>(xml.size(), 1))), release);
  if (!copy) throw std::bad_alloc();
  const TTextScan scan = ScanText(xml, copy.get());
  auto doc = std::make_unique<pugi::xml_document>();
  const std::optional<ETextEncoding> encoding = ConversionNeeded(xml, bom, scan);
  if (!encoding && !scan.BadReference) {
    CheckParsed(*doc, doc->load_buffer_inplace_own(copy.release(), xml.size(), pugi::parse_default, pugi::encoding_utf8),
                xml, sourceName, scan.MayNestTooDeep);
    Adopt(std::move(doc), {});
    return;
  }
  copy.reset();
  std::string repaired, mended;
  std::string_view text = xml;
  if (encoding) text = repaired = RepairText(xml, *encoding);
  std::string_view parsed = text;
  if (scan.BadReference) parsed = mended = MendReferences(text);
  const pugi::xml_parse_result result = doc->load_buffer(parsed.data(), parsed.size(), pugi::parse_default, pugi::encoding_utf8);
  if (!result && scan.BadReference) {
    // The mending neither makes nor mends an error, but it moves text: an error's place is found in
    // the text as it was.
    pugi::xml_document plain;
    CheckParsed(plain, plain.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8), text,
                sourceName, false);
  }
  CheckParsed(*doc, result, parsed, sourceName, scan.MayNestTooDeep);
  Adopt(std::move(doc), {});
}

namespace {

std::string ReadWholeFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw EFileError("cannot open \"" + file.string() + "\"");
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw EFileError("cannot read \"" + file.string() + "\"");
  return bytes;
}

}  // namespace

void TXMLDocument::LoadFromFile(const std::filesystem::path& file) {
  CheckPlainFile(file);
  std::ifstream in(file, std::ios::binary | std::ios::ate);
  if (!in) throw EFileError("cannot open \"" + file.string() + "\"");
  const std::streamoff end = in.tellg();
  if (end < 0) throw EFileError("cannot read \"" + file.string() + "\"");
  std::size_t size = static_cast<std::size_t>(end);
  // Read straight into a buffer the parser takes over, so the file is parsed where it was read.
  const auto release = pugi::get_memory_deallocation_function();
  std::unique_ptr<char, decltype(release)> buffer(
      static_cast<char*>(pugi::get_memory_allocation_function()(std::max<std::size_t>(size, 1))), release);
  if (!buffer) throw std::bad_alloc();
  in.seekg(0);
  in.read(buffer.get(), static_cast<std::streamsize>(size));
  if (in.bad() || static_cast<std::size_t>(in.gcount()) != size) throw EFileError("cannot read \"" + file.string() + "\"");
  std::string_view bytes(buffer.get(), size);
  const bool bom = bytes.substr(0, 3) == "\xEF\xBB\xBF";
  const TTextScan scan = ScanText(bytes.substr(bom ? 3 : 0));
  if (ConversionNeeded(bytes.substr(bom ? 3 : 0), bom, scan) || scan.BadReference || size == 0) {
    LoadFromString(bytes, file.string());
    FFileName = file;
    return;
  }
  if (bom) {
    size -= 3;
    std::memmove(buffer.get(), buffer.get() + 3, size);
  }
  auto doc = std::make_unique<pugi::xml_document>();
  const pugi::xml_parse_result result =
      doc->load_buffer_inplace_own(buffer.release(), size, pugi::parse_default, pugi::encoding_utf8);
  if (!result || !doc->document_element() || (scan.MayNestTooDeep && ElementDeeperThanLimit(*doc))) {
    // The parse changed the buffer; the error's position is found on the file's own bytes.
    LoadFromString(ReadWholeFile(file), file.string());
    FFileName = file;
    return;
  }
  Adopt(std::move(doc), file);
}

void TXMLDocument::Clear() { Adopt(std::make_unique<pugi::xml_document>(), {}); }

void TXMLDocument::RegisterDocBinding(std::string name, TNodeFactory factory) {
  RegisterFactory(FRootClasses, std::move(name), factory);
}

IXMLNode TXMLDocument::DocumentElement() {
  for (pugi::xml_node c = FDoc->first_child(); c; c = c.next_sibling())
    if (IsElement(c) && c.internal_object() != FParking) return NodeFor(c.internal_object(), nullptr);
  return nullptr;
}

IXMLNode TXMLDocument::CreateDocumentElement(std::string_view name) {
  Clear();
  pugi::xml_node root = FDoc->append_child(std::string(name).c_str());
  NotifyChange();
  return NodeFor(root.internal_object(), nullptr);
}

IXMLNode TXMLDocument::Rebind(const IXMLNode& root) {
  // A root reached before its binding was registered gets its bound class now; the old object
  // is detached, so it must not be held elsewhere.
  if (root.use_count() > 2) throw EIntfCastError("the root \"" + root->NodeName() + "\" is in use as another class");
  NodeStruct* element = root->FElement;
  const std::uint64_t stamp = root->FStamp;
  root->FElement = nullptr;
  root->FDocument = nullptr;
  FNodes.Erase(element);
  IXMLNode rebound = NodeFor(element, nullptr);
  rebound->FStamp = stamp;
  rebound->FChildNodesMade = true;
  for (pugi::xml_node c = Handle(element).first_child(); c; c = c.next_sibling())
    if (const IXMLNode* child = FNodes.Find(c.internal_object())) (*child)->FParentNode = rebound.get();
  return rebound;
}

IXMLNode TXMLDocument::NodeFor(NodeStruct* element, const TXMLNode* parentHint) {
  if (const IXMLNode* cached = FNodes.Find(element)) return *cached;
  return MakeNode(element, parentHint);
}

IXMLNode TXMLDocument::MakeNode(NodeStruct* element, const TXMLNode* parentHint) {
  pugi::xml_node e = Handle(element);
  const char* name = e.name();
  TNodeFactory factory = nullptr;
  pugi::xml_node parent = e.parent();
  TXMLNode* owner = nullptr;
  if (parent.type() == pugi::node_document) {
    for (const auto& [n, f] : FRootClasses)
      if (NameIs(name, n)) {
        factory = f;  // the names are unique (RegisterFactory)
        break;
      }
  } else if (IsElement(parent) && parent.internal_object() != FParking) {
    // Node objects never outlive their parent's while both are bound, so a plain pointer will do.
    owner = parentHint ? const_cast<TXMLNode*>(parentHint) : NodeFor(parent.internal_object(), nullptr).get();
    owner->FChildNodesMade = true;
    for (const auto& [n, f] : owner->FChildClasses)
      if (NameIs(name, n)) {
        factory = f;
        break;
      }
  }
  IXMLNode node = factory ? factory() : std::make_shared<TXMLNode>();
  node->FDocument = this;
  node->FElement = element;
  node->FParentNode = owner;
  FNodes.Insert(element, node);
  node->AfterConstruction();
  return node;
}

NodeStruct* TXMLDocument::ParkingElement() {
  if (!FParking) FParking = FDoc->append_child("quarn-removed").internal_object();
  return FParking;
}

bool TXMLDocument::SubtreeReferenced(NodeStruct* element, std::vector<TXMLNode*>& bound) const {
  const IXMLNode* cached = FNodes.Find(element);
  // Whatever has a node object has one above it too: below an element without one there is none.
  if (!cached) return false;
  // Only the cache holds a node nobody else refers to.
  if (cached->use_count() > 1) return true;
  bound.push_back(cached->get());
  for (pugi::xml_node c = Handle(element).first_child(); c; c = c.next_sibling())
    if (IsElement(c) && SubtreeReferenced(c.internal_object(), bound)) return true;
  return false;
}

void TXMLDocument::Park(NodeStruct* element, bool nodeMayExist) {
  // An element without a node object has none below it, and nobody can hold it: it goes at once.
  const IXMLNode* node = nodeMayExist ? FNodes.Find(element) : nullptr;
  if (!node) {
    Handle(element).parent().remove_child(Handle(element));
    return;
  }
  (*node)->FParentNode = nullptr;
  // The caller usually still holds the node it removes, so every removed element is parked and
  // freed later, once nothing refers to it any more. Purging every so often keeps it amortised.
  Handle(ParkingElement()).append_move(Handle(element));
  if (++FParkedSincePurge >= 64) PurgeRemoved();
}

void TXMLDocument::PurgeRemoved() {
  FParkedSincePurge = 0;
  if (!FParking) return;
  pugi::xml_node parking = Handle(FParking);
  std::vector<TXMLNode*> bound;
  for (pugi::xml_node c = parking.first_child(); c;) {
    pugi::xml_node next = c.next_sibling();
    bound.clear();
    if (!SubtreeReferenced(c.internal_object(), bound)) {
      for (TXMLNode* node : bound) {
        NodeStruct* element = node->FElement;
        node->FElement = nullptr;
        node->FDocument = nullptr;
        FNodes.Erase(element);  // frees the node
      }
      parking.remove_child(c);
    }
    c = next;
  }
}

void TXMLDocument::StampFrom(TXMLNode* node) {
  const std::uint64_t epoch = gChangeEpoch.load(std::memory_order_relaxed);
  // A node stamped in this epoch has its ancestors stamped as well.
  for (; node && node->FStamp != epoch; node = node->FParentNode) node->FStamp = epoch;
}

void TXMLDocument::NotifyChange() {
  if (OnChange) OnChange();
}
