#pragma once
// Whether a document writes every coordinate as the program stores it: empty or a whole number
// of hundredths of a millimetre that fits 32 bits.

#include <charconv>
#include <cstdint>
#include <string>
#include <system_error>
#include <vector>

#include "model/XMLNode.h"

inline bool IsCoordinateText(const std::string& text) {
  if (text.empty()) return true;
  std::int32_t v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  return ec == std::errc() && end == text.data() + text.size();
}

// Appends "Id.X=text" for every X, Y or Z below Node whose text is not a coordinate text.
inline void CollectBadCoordinates(const IXMLNode& node, std::vector<std::string>& bad) {
  for (const IXMLNode& child : node->Children()) {
    const std::string name = child->NodeName();
    if ((name == "X" || name == "Y" || name == "Z") && !IsCoordinateText(child->Text()))
      bad.push_back(node->Attribute("Id") + "." + name + "=" + child->Text());
    CollectBadCoordinates(child, bad);
  }
}
