#pragma once
// The system's own XML form, used for every XML file it writes (patient files, the configuration,
// the statistics mean patient): no declaration, one element per line indented two blanks a level,
// CR LF line ends, UTF-8 throughout.

#include <cstddef>
#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>

#include "model/XMLForward.h"

// Writes Node and everything below it, its own line indented by Indent. A null node writes
// nothing. Only elements and the texts of elements without child elements are written (CDATA
// content as text, never as a section). Characters XML 1.0 cannot hold (control characters other
// than tab, LF and CR) are dropped; what a reader would change is written as a character
// reference: a CR in text, a tab, LF or CR in an attribute value, and the first character of a
// text of blanks only. A byte of a text or attribute value that starts no valid UTF-8 sequence is
// written as U+FFFD, so the file is UTF-8 throughout (element and attribute names are the
// schemas' and are written as they are).
void WriteXmlNode(std::ostream& stream, const IXMLNode& node, const std::string& indent);

// The whole element as the bytes WriteXmlNode writes.
std::string XmlNodeToString(const IXMLNode& node);

// Appends the element as WriteXmlNode writes it, its own line indented by Indent blanks.
void AppendXmlNode(std::string& out, const TXMLNode& node, std::size_t indent);

// Replaces File with the element in the system's form, atomically (see WriteFileAtomically).
void WriteXmlFile(const std::filesystem::path& file, const IXMLNode& root);

// Text escaped for element content (&, <, >, CR) or, with ForAttribute, for a quoted attribute
// value (also ", tab and LF), with the characters XML cannot hold dropped.
std::string EscapeXmlText(std::string_view text, bool forAttribute);
