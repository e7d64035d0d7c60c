#include "model/XMLWriter.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include <pugixml.hpp>

#include "model/AtomicFile.h"
#include "model/XMLNode.h"

namespace {

constexpr std::string_view kLineEnd = "\r\n";

// What each byte becomes: kept, dropped (XML 1.0 cannot hold it), an entity or reference, the
// end of a stored value, or the start of a UTF-8 sequence to be checked.
enum : unsigned char { kKeep, kDrop, kEscape, kEnd, kCheck };

constexpr std::array<unsigned char, 256> MakeClasses(bool forAttribute) {
  std::array<unsigned char, 256> classes{};
  for (int c = 0; c < 0x20; ++c) classes[c] = kDrop;
  for (int c = 0x80; c < 0x100; ++c) classes[c] = kCheck;
  classes['&'] = classes['<'] = classes['>'] = classes['\r'] = kEscape;
  classes['\t'] = classes['\n'] = forAttribute ? kEscape : kKeep;
  if (forAttribute) classes['"'] = kEscape;
  return classes;
}

constexpr auto kTextClasses = MakeClasses(false);
constexpr auto kAttributeClasses = MakeClasses(true);

constexpr std::array<unsigned char, 256> Terminated(std::array<unsigned char, 256> classes) {
  classes[0] = kEnd;
  return classes;
}

constexpr auto kStoredTextClasses = Terminated(kTextClasses);
constexpr auto kStoredAttributeClasses = Terminated(kAttributeClasses);

std::string_view Reference(char c) {
  switch (c) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '"': return "&quot;";
    case '\t': return "&#9;";
    case '\n': return "&#10;";
    case '\r': return "&#13;";
    default: return "&#32;";
  }
}

// The output: pieces are copied into chunks that are never moved nor zeroed, and the chunks
// are joined once at the end. A buffer grown by doubling would touch about three times the
// output in fresh memory, which costs more than the escaping itself.
class TSink {
public:
  explicit TSink(std::string& out) : FOut(out) {}
  ~TSink() {
    std::size_t total = static_cast<std::size_t>(FAt - FBegin);
    for (const TChunk& chunk : FFull) total += chunk.Used;
    if (FOut.empty()) FOut.reserve(total);
    for (const TChunk& chunk : FFull) FOut.append(chunk.Data.get(), chunk.Used);
    if (FBegin) FOut.append(FBegin, static_cast<std::size_t>(FAt - FBegin));
  }

  char* Room(std::size_t n) {
    if (static_cast<std::size_t>(FEnd - FAt) < n) NewChunk(n);
    char* at = FAt;
    FAt += n;
    return at;
  }
  void Put(char c) { *Room(1) = c; }
  void Put(std::string_view s) { Copy(Room(s.size()), s.data(), s.size()); }
  void Blanks(std::size_t n) {
    static constexpr char kBlanks[] = "                                                                ";
    if (n < sizeof kBlanks) Copy(Room(n), kBlanks, n);
    else std::memset(Room(n), ' ', n);
  }

  // Most pieces are a few bytes: fixed-size moves the compiler inlines beat a library call.
  static void Copy(char* to, const char* from, std::size_t n) {
    if (n >= 8 && n <= 16) {
      std::memcpy(to, from, 8);
      std::memcpy(to + n - 8, from + n - 8, 8);
    } else if (n >= 4 && n < 8) {
      std::memcpy(to, from, 4);
      std::memcpy(to + n - 4, from + n - 4, 4);
    } else if (n > 0 && n < 4) {
      to[0] = from[0];
      to[n / 2] = from[n / 2];
      to[n - 1] = from[n - 1];
    } else if (n > 16) {
      std::memcpy(to, from, n);
    }
  }

private:
  struct TChunk {
    std::unique_ptr<char[]> Data;
    std::size_t Used;
  };
  static constexpr std::size_t kChunkSize = 1 << 16;
  void NewChunk(std::size_t atLeast) {
    if (FCurrent) FFull.push_back({std::move(FCurrent), static_cast<std::size_t>(FAt - FBegin)});
    const std::size_t size = std::max(kChunkSize, atLeast);
    FCurrent.reset(new char[size]);
    FBegin = FAt = FCurrent.get();
    FEnd = FBegin + size;
  }

  std::string& FOut;
  std::vector<TChunk> FFull;
  std::unique_ptr<char[]> FCurrent;
  char* FBegin = nullptr;
  char* FAt = nullptr;
  char* FEnd = nullptr;
};

// The length of the valid UTF-8 sequence at P (2 to 4 bytes; its first byte is above 0x7F), or 0.
// End null: the text ends at a NUL, which is no continuation byte, so nothing past it is read.
std::size_t Utf8Length(const char* p, const char* end) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(p[k]); };
  const unsigned char b0 = b(0);
  const std::size_t length = b0 >= 0xC2 && b0 <= 0xDF ? 2 : b0 >= 0xE0 && b0 <= 0xEF ? 3 : b0 >= 0xF0 && b0 <= 0xF4 ? 4 : 0;
  if (length == 0 || (end && static_cast<std::size_t>(end - p) < length)) return 0;
  for (std::size_t k = 1; k < length; ++k)
    if ((b(k) & 0xC0) != 0x80) return 0;
  // No overlong form, no surrogate, nothing beyond U+10FFFF.
  if ((b0 == 0xE0 && b(1) < 0xA0) || (b0 == 0xED && b(1) > 0x9F) || (b0 == 0xF0 && b(1) < 0x90) || (b0 == 0xF4 && b(1) > 0x8F))
    return 0;
  return length;
}

// Appends Text escaped; a stored value (Terminated classes) ends at its NUL, others at End. A byte
// that starts no valid UTF-8 sequence is written as U+FFFD: what the system writes is UTF-8, so
// that a reader never takes the whole file for Windows-1252.
void AppendEscaped(TSink& out, const char* text, const char* end, const std::array<unsigned char, 256>& classes) {
  const char* run = text;
  for (const char* p = text;; ++p) {
    const unsigned char kind = p == end ? static_cast<unsigned char>(kEnd) : classes[static_cast<unsigned char>(*p)];
    if (kind == kKeep) continue;
    if (kind == kCheck) {
      if (const std::size_t length = Utf8Length(p, end)) {
        p += length - 1;
        continue;
      }
    }
    out.Put(std::string_view(run, static_cast<std::size_t>(p - run)));
    if (kind == kEnd) return;
    if (kind == kEscape) out.Put(Reference(*p));
    if (kind == kCheck) out.Put("\xEF\xBF\xBD");
    run = p + 1;
  }
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// The first blank of a text that, once escaped, would be raw blanks only (every other character
// is a blank or one the writer drops); null for any other text.
const char* LoneBlanks(const char* text, const char* end) {
  const auto& classes = end ? kTextClasses : kStoredTextClasses;
  const char* first = nullptr;
  for (const char* p = text; p != end; ++p) {
    const unsigned char kind = classes[static_cast<unsigned char>(*p)];
    if (kind == kEnd) break;
    if (IsBlank(*p)) {
      if (!first) first = p;
    } else if (kind != kDrop) {
      return nullptr;
    }
  }
  return first;
}

void AppendText(TSink& out, const char* text, const char* end) {
  // Readers drop a text of raw blanks only; one reference keeps it.
  if (const char* blank = LoneBlanks(text, end)) {
    out.Put(Reference(*blank));
    text = blank + 1;
  }
  AppendEscaped(out, text, end, end ? kTextClasses : kStoredTextClasses);
}

bool IsText(pugi::xml_node_type type) { return type == pugi::node_pcdata || type == pugi::node_cdata; }

// The library's node handle keeps its pointer in a protected member; reading it spares a library
// call for every end-of-list test of the walk.
struct TNode : pugi::xml_node {
  TNode(const pugi::xml_node& n) : pugi::xml_node(n) {}
  explicit operator bool() const { return _root != nullptr; }
  bool operator!() const { return _root == nullptr; }
};

void AppendElement(TSink& out, TNode e, std::size_t indent);

void AppendChildElements(TSink& out, TNode first, std::size_t indent) {
  out.Put(kLineEnd);
  for (TNode c = first; c; c = c.next_sibling())
    if (c.type() == pugi::node_element) AppendElement(out, c, indent + 2);
  out.Blanks(indent);
}

void AppendElement(TSink& out, TNode e, std::size_t indent) {
  const std::string_view name = e.name();
  out.Blanks(indent);
  char* start = out.Room(name.size() + 1);
  *start = '<';
  TSink::Copy(start + 1, name.data(), name.size());
  for (pugi::xml_attribute a = e.first_attribute(); a; a = a.next_attribute()) {
    out.Put(' ');
    out.Put(a.name());
    out.Put("=\"");
    AppendEscaped(out, a.value(), nullptr, kStoredAttributeClasses);
    out.Put('"');
  }
  out.Put('>');
  const TNode first = e.first_child();
  if (!first) {
  } else if (const pugi::xml_node_type type = first.type(); type == pugi::node_element) {
    AppendChildElements(out, first, indent);
  } else if (const TNode second = first.next_sibling(); !second && IsText(type)) {
    AppendText(out, first.value(), nullptr);
  } else {
    bool hasElements = false;
    for (TNode c = second; c && !hasElements; c = c.next_sibling()) hasElements = c.type() == pugi::node_element;
    if (hasElements) {
      AppendChildElements(out, first, indent);
    } else {
      std::string joined;
      for (TNode c = first; c; c = c.next_sibling())
        if (IsText(c.type())) joined += c.value();
      AppendText(out, joined.data(), joined.data() + joined.size());
    }
  }
  char* end = out.Room(name.size() + 5);
  end[0] = '<';
  end[1] = '/';
  TSink::Copy(end + 2, name.data(), name.size());
  std::memcpy(end + 2 + name.size(), ">\r\n", 3);
}

}  // namespace

std::string EscapeXmlText(std::string_view text, bool forAttribute) {
  std::string out;
  {
    TSink sink(out);
    AppendEscaped(sink, text.data(), text.data() + text.size(), forAttribute ? kAttributeClasses : kTextClasses);
  }
  return out;
}

void AppendXmlNode(std::string& out, const TXMLNode& node, std::size_t indent) {
  if (!node.IsBound()) return;
  TSink sink(out);
  AppendElement(sink, pugi::xml_node(node.FElement), indent);
}

void WriteXmlNode(std::ostream& stream, const IXMLNode& node, const std::string& indent) {
  if (!node) return;
  std::string out;
  AppendXmlNode(out, *node, indent.size());
  stream << out;
}

std::string XmlNodeToString(const IXMLNode& node) {
  std::string out;
  if (node) AppendXmlNode(out, *node, 0);
  return out;
}

void WriteXmlFile(const std::filesystem::path& file, const IXMLNode& root) {
  WriteFileAtomically(file, XmlNodeToString(root));
}
