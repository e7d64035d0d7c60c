/*
 * Helpers for text, paths, text lines and XML child names. The parsers cut their input with
 * SplitAt or at the first blank, convert the parts through ToInt and assign the results last, so a
 * conversion error leaves the caller's variables as they were. A blank is the space character
 * alone throughout; tabs are not trimmed. Line reading and writing work on ANSI bytes, and only
 * the writer converts, from UTF-8.
 */
#include "model/StringLib.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "model/Encoding.h"
#include "model/Errors.h"
#include "model/MathLib.h"
#include "model/XMLNode.h"

namespace {

// A backslash counts on every platform, whereas std::filesystem treats it as a separator on
// Windows only.
bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// The error_code overload makes a path that cannot be queried count as absent instead of throwing.
// Directories do not count as files.
bool FileExists(const std::string& name) {
  std::error_code ec;
  const std::filesystem::file_status st = std::filesystem::status(name, ec);
  return !ec && std::filesystem::exists(st) && !std::filesystem::is_directory(st);
}

// An integer part of a short text; surrounding blanks and a leading "+" are accepted, an empty
// part (when allowed) gives 0.
int ToInt(std::string_view part, bool emptyIsZero) {
  // The trimmed text needs a name of its own, because the view below points into it.
  const std::string trimmed = TrimBlanks(part);
  std::string_view t = trimmed;
  if (t.empty() && emptyIsZero) return 0;
  // std::from_chars does not accept a leading "+", so it is removed here. "+-5" keeps its sign and
  // is refused rather than read as -5, and so is a lone "+".
  if (t.size() > 1 && t.front() == '+' && t[1] != '-') t.remove_prefix(1);
  int value = 0;
  auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
  // The number must fill the whole text: "12a" raises, as does a value too large for int.
  if (t.empty() || ec != std::errc() || ptr != t.data() + t.size())
    throw EConvertError("\"" + std::string(part) + "\" is not a valid integer value");
  return value;
}

// Splits at the first Ch (dropped); without Ch all of S goes to Head (WholeToHead) or to Tail.
// S may view Head or Tail: both are built before either is assigned.
void SplitAt(char Ch, std::string_view S, std::string& Head, std::string& Tail, bool WholeToHead) {
  const std::size_t at = S.find(Ch);
  std::string head, tail;
  if (at == std::string_view::npos) {
    (WholeToHead ? head : tail) = S;
  } else {
    head = S.substr(0, at);
    tail = S.substr(at + 1);
  }
  Head = std::move(head);
  Tail = std::move(tail);
}

}  // namespace

// An empty Folder gives a path from the root: "x" becomes "/x".
std::string JoinPath(std::string_view Folder, std::string_view Name) {
  std::string path(Folder);
  if (path.empty() || path.back() != '/') path += '/';
  path += Name;
  return path;
}

// Tries FileName as it stands, then drops its leading folders one by one and looks for the rest
// under Folder. For "a/b/x.jpg" and "/pics" the candidates are "/pics/b/x.jpg" and "/pics/x.jpg".
// When nothing is found, Found still holds FileName.
bool FindFileInPath(std::string& Found, std::string_view FileName, std::string_view Folder) {
  Found = FileName;
  bool result = FileExists(Found);
  if (result) return true;
  std::string_view tail = FileName;
  for (;;) {
    std::size_t sep = 0;
    while (sep < tail.size() && !IsSeparator(tail[sep])) ++sep;
    if (sep >= tail.size()) break;
    tail.remove_prefix(sep + 1);
    if (tail.empty()) break;
    std::string candidate = JoinPath(Folder, tail);
    // Starts behind Folder, so only the part taken from FileName has its backslashes turned;
    // Folder is used as given.
    for (std::size_t i = Folder.size(); i < candidate.size(); ++i)
      if (candidate[i] == '\\') candidate[i] = '/';
    if (FileExists(candidate)) {
      // The search goes on after a hit, so the candidate with the fewest folders wins when several
      // exist.
      Found = candidate;
      result = true;
    }
  }
  return result;
}

// One pass drops a single blank before a separator, so passes repeat until nothing changes: "a",
// two blanks and "\b" become "a /b", then "a/b". Each changing pass shortens the text or removes
// backslashes, so the loop ends.
std::string NormalizePathSeparators(std::string_view S) {
  std::string text(S);
  for (;;) {
    std::string next;
    next.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
      const char c = text[i];
      if (c == ' ' && i + 1 < text.size() && IsSeparator(text[i + 1])) {
        next += '/';
        ++i;
      } else {
        next += c == '\\' ? '/' : c;
      }
    }
    if (next == text) return text;
    text = std::move(next);
  }
}

std::string NormalizeStoredPathSeparators(std::string_view S) {
  std::error_code ec;
  // An existing path is kept untouched, since on Unix a backslash or a blank before a slash can
  // belong to a real name.
  if (!S.empty() && std::filesystem::exists(std::filesystem::path(S), ec)) return std::string(S);
  return NormalizePathSeparators(S);
}

void SplitAtCharOrTail(char Ch, std::string_view S, std::string& Head, std::string& Tail) {
  SplitAt(Ch, S, Head, Tail, false);
}

void SplitAtChar(char Ch, std::string_view S, std::string& Head, std::string& Tail) {
  SplitAt(Ch, S, Head, Tail, true);
}

bool StartsWith(std::string_view Prefix, std::string_view S) { return S.starts_with(Prefix); }

bool EndsWith(std::string_view Suffix, std::string_view S) { return S.ends_with(Suffix); }

void ParseIntPair(int& A, int& B, std::string_view S) {
  const std::string t = TrimBlanks(S);
  const std::size_t blank = t.find(' ');
  // Text without an inner blank gives 0 and 0 without being parsed, so "7" does too and no error
  // is raised.
  if (blank == std::string::npos) {
    A = 0;
    B = 0;
    return;
  }
  const int a = ToInt(std::string_view(t).substr(0, blank), false);
  // Extra blanks between the numbers are trimmed by ToInt, but a third number raises: "3 4 5"
  // leaves "4 5" here.
  const int b = ToInt(std::string_view(t).substr(blank + 1), false);
  A = a;
  B = b;
}

void ParseIntTriple(int& A, int& B, int& C, std::string_view S) {
  std::string head1, tail1, head2, tail2;
  SplitAtCharOrTail(' ', S, head1, tail1);
  // Without a blank the text sits in the tail, so the last number given fills the places after it:
  // "5" gives 5, 5, 5 and "1 2" gives 1, 2, 2. Empty text gives three zeros.
  if (head1.empty()) head1 = tail1;
  SplitAtCharOrTail(' ', tail1, head2, tail2);
  if (head2.empty()) head2 = tail2;
  const int a = ToInt(head1, true);
  const int b = ToInt(head2, true);
  const int c = ToInt(tail2, true);
  A = a;
  B = b;
  C = c;
}

std::string YearsToYearMonthText(double Years) {
  if (!std::isfinite(Years)) return {};
  // Rounding down keeps the month part from being negative: -0.5 becomes year -1 and 6 months.
  const double whole = std::floor(Years);
  const double months = RoundHalfEven((Years - whole) * 12);
  const long long y = static_cast<long long>(whole);
  // Rounding can reach a full year: 7.99 leaves 11.88 months, which round to 12 and give "8:0"
  // instead of "7:12".
  if (months == 12) return std::to_string(y + 1) + ":0";
  return std::to_string(y) + ":" + std::to_string(static_cast<int>(months));
}

std::string TrimBlanks(std::string_view S) {
  const std::size_t first = S.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const std::size_t last = S.find_last_not_of(' ');
  return std::string(S.substr(first, last - first + 1));
}

void ReadAnsiTextLine(std::istream& Stream, std::string& Line) {
  using Traits = std::istream::traits_type;
  Line.clear();
  std::streambuf* buffer = Stream.rdbuf();
  if (!buffer) {
    Stream.setstate(std::ios::badbit);
    return;
  }
  for (;;) {
    const Traits::int_type c = buffer->sbumpc();
    if (Traits::eq_int_type(c, Traits::eof())) {
      // Text read before the end stays in Line, and failbit is not set, so callers have to test
      // for eof and still use that last line.
      Stream.setstate(std::ios::eofbit);
      return;
    }
    const char ch = Traits::to_char_type(c);
    if (ch == '\0') return;
    if (ch == '\r' || ch == '\n') {
      // Either pair ends one line; so do a lone CR or LF (files written on Unix or old Macs).
      const char partner = ch == '\r' ? '\n' : '\r';
      // Peeks without consuming, so a character that is not the partner starts the next line.
      // Reaching the end here sets eofbit at once, which spares callers an extra empty line after
      // a final line break.
      const Traits::int_type next = buffer->sgetc();
      if (Traits::eq_int_type(next, Traits::eof()))
        Stream.setstate(std::ios::eofbit);
      else if (Traits::to_char_type(next) == partner)
        buffer->sbumpc();
      return;
    }
    Line += ch == '\t' ? ' ' : ch;
  }
}

void WriteAnsiTextLine(std::ostream& Stream, std::string_view S) {
  std::string bytes = Utf8ToAnsi(S);
  // The line end is written out in full, so the stream should be binary; text mode on Windows
  // would add a second CR.
  bytes += "\r\n";
  Stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void RenameChildNode(const IXMLNode& Parent, std::string_view OldName, std::string_view NewName) {
  if (!Parent) return;
  const IXMLNode old = Parent->FindChild(OldName);
  if (!old) return;
  // The old element stays until its content has moved, because it marks the place where the new
  // one belongs. Only the first child named OldName is renamed.
  const IXMLNode renamed = Parent->InsertChildBefore(NewName, old);
  if (!renamed) return;
  if (old->HasChildElements()) {
    for (const IXMLNode& child : old->Children()) renamed->AppendNode(child);
  } else {
    // Text is carried over only when there are no child elements.
    const std::string text = old->Text();
    if (!text.empty()) renamed->SetText(text);
  }
  Parent->RemoveChild(old);
}
