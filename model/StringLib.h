#pragma once
// Path joining and the search of moved files, separator normalisation, splitting at a
// character, short integer texts, age texts, 8-bit text lines on streams, and the renaming of
// an element in place.
//
// Texts are UTF-8 unless stated. Paths use "/"; stored paths may still hold "\" from Windows.

#include <istream>
#include <ostream>
#include <string>
#include <string_view>

#include "model/XMLForward.h"

// Folder, a "/" unless Folder already ends with one, then Name (an empty Folder gives "/Name";
// a Name starting with "/" is not shortened).
std::string JoinPath(std::string_view Folder, std::string_view Name);
// True when FileName exists (Found = FileName), else when a tail of it exists below Folder:
// for "C:\a\b\c.jpg" the candidates are Folder/a/b/c.jpg, Folder/b/c.jpg, Folder/c.jpg, and the
// shortest existing one wins. Either separator splits the stored name. Never raises; without a
// match Found = FileName and the answer is false.
bool FindFileInPath(std::string& Found, std::string_view FileName, std::string_view Folder);
// Every "\" becomes "/" and blanks just before a separator are dropped ("a  \b" -> "a/b").
std::string NormalizePathSeparators(std::string_view S);
// NormalizePathSeparators for a stored name that may have been made on Windows, where "P1 \a.bmp"
// and "P1\a.bmp" name one file. Here they are two: a name that names a file or folder as it is
// stays as it is, so that two files that are there never become one; only another is normalised.
std::string NormalizeStoredPathSeparators(std::string_view S);
// Splits at the first Ch (dropped). Without Ch: Head is empty and Tail is all of S.
void SplitAtCharOrTail(char Ch, std::string_view S, std::string& Head, std::string& Tail);
// Splits at the first Ch (dropped). Without Ch: Head is all of S and Tail is empty.
void SplitAtChar(char Ch, std::string_view S, std::string& Head, std::string& Tail);
// Case-sensitive; false when S is shorter than the prefix (suffix).
bool StartsWith(std::string_view Prefix, std::string_view S);
bool EndsWith(std::string_view Suffix, std::string_view S);
// "A B" after trimming blanks; a text without a blank gives A = B = 0. A part that is not an
// integer raises EConvertError.
void ParseIntPair(int& A, int& B, std::string_view S);
// "A B C"; missing parts repeat the previous one ("1 2" -> 1 2 2, "5" -> 5 5 5), an empty part
// gives 0. A part that is not an integer raises EConvertError.
void ParseIntTriple(int& A, int& B, int& C, std::string_view S);
// Years as "years:months", months rounded halves to even (7.5 -> "7:6", 7.99 -> "8:0");
// the empty text for a non-finite value.
std::string YearsToYearMonthText(double Years);
// Without leading and trailing blanks (code 32 only).
std::string TrimBlanks(std::string_view S);
// Reads one line of 8-bit text; Line holds the raw bytes (see AnsiToUtf8). CR LF, LF CR, a lone
// CR or a lone LF end the line and are consumed; a zero byte ends it too; TAB is stored as a
// blank. At the end of the stream Line is empty and the stream's eofbit is set. Errors of the
// stream buffer propagate. Open files in binary mode.
void ReadAnsiTextLine(std::istream& Stream, std::string& Line);
// Writes S converted to Windows-1252 (unmappable characters as "?") followed by CR LF.
void WriteAnsiTextLine(std::ostream& Stream, std::string_view S);
// Replaces Parent's first child named OldName by a new element NewName at its position, with the
// old element's children (elements keep their node objects; a text-only element keeps its text).
// Attributes are not carried over. Nothing when Parent is null or has no such child.
void RenameChildNode(const IXMLNode& Parent, std::string_view OldName, std::string_view NewName);
