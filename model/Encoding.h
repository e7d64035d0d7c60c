#pragma once
// Conversions between UTF-8, which the system uses throughout, and Windows-1252, the 8-bit code
// page of the older editions' files.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Length of the valid UTF-8 sequence that starts at S[Pos] (1 to 4) with its code point;
// 0 when the bytes there are not valid UTF-8 (overlong forms, surrogates and values beyond
// U+10FFFF included). Pos must be inside S.
int DecodeUtf8(std::string_view S, std::size_t Pos, char32_t& CodePoint);
// Appends the UTF-8 form of a code point (at most U+10FFFF).
void AppendUtf8(char32_t CodePoint, std::string& Out);
// The code points of UTF-8 text, one a character; a byte that is not valid UTF-8 becomes U+FFFD.
std::u32string Utf8ToUtf32(std::string_view S);
std::string Utf32ToUtf8(std::u32string_view S);

// Windows-1252 bytes as UTF-8. The five bytes the code page leaves undefined become the C1
// controls of the same value.
std::string AnsiToUtf8(std::string_view S);
// UTF-8 as Windows-1252 bytes; characters the code page lacks, and bytes that are not valid
// UTF-8, become "?".
std::string Utf8ToAnsi(std::string_view S);
// XML the system wrote (UTF-8) as Windows-1252 bytes that every reader takes back unchanged. In
// texts and attribute values a character the code page lacks becomes a character reference
// ("&#321;"); and when the 8-bit bytes would as a whole be valid UTF-8 ("JOS\xC9\x92" reads as
// "JOSɒ", not "JOSÉ’"), every character beyond ASCII does, so that no 8-bit byte is left to be
// misread. Names cannot hold references: there a character the code page lacks becomes "?".
std::string XmlToAnsi(std::string_view Xml);
// Valid UTF-8 sequences are kept; every other byte is read as Windows-1252. Text that is already
// UTF-8 comes back unchanged.
std::string RepairUtf8(std::string_view S);

// How a file's 8-bit text is read. It is decided once for the whole file, never byte sequence by
// byte sequence: Windows-1252 text can hold runs that happen to be valid UTF-8 ("\xD8\x92" is
// "Ø’"), and reading those as UTF-8 would turn them into other characters.
enum class ETextEncoding { Utf8, Ansi };

// True when the whole of S is valid UTF-8.
bool IsValidUtf8(std::string_view S);
// The encoding the start of a file names: a byte-order mark says UTF-8; for XML (Xml true) so does
// a declaration naming UTF-8, while one naming Windows-1252, ISO-8859-1 or ASCII says Windows-1252.
// Nullopt when the file names none.
std::optional<ETextEncoding> MarkedTextEncoding(std::string_view Head, bool Xml);
// The whole file's encoding: the one it names, otherwise UTF-8 when all of it is valid UTF-8 and
// Windows-1252 when it is not.
ETextEncoding FileTextEncoding(std::string_view Bytes, bool Xml);
// A whole file's text as UTF-8, without its byte-order mark. In a file marked UTF-8 a byte that is
// not UTF-8 is still read as Windows-1252 (see RepairUtf8), so nothing is lost.
std::string FileTextAsUtf8(std::string_view Bytes, bool Xml);

// A text given in pieces (a file read in blocks), read as RepairUtf8 reads the whole text; a
// sequence split between two pieces is joined. Out may be null to check validity only.
class TUtf8Pieces {
public:
  void Feed(std::string_view Piece, std::string* Out);
  // After the last piece: an unfinished sequence is read as Windows-1252.
  void Finish(std::string* Out);
  // No byte so far that is not UTF-8 (final after Finish).
  bool Valid() const { return FValid; }

private:
  std::string FCarry;
  bool FValid = true;
};
