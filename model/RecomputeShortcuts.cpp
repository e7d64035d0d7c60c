#include "model/RecomputeShortcuts.h"

#include "model/XMLNode.h"

TRecomputeShortcuts& RecomputeShortcuts() {
  static TRecomputeShortcuts shortcuts;
  return shortcuts;
}

void SetChildTextWhenChanged(TXMLNode& Node, std::string_view Name, std::string_view Value) {
  // The writer writes an element's text and nothing beside its child elements, so a child
  // without elements whose text already reads Value would be written the same.
  if (RecomputeShortcuts().KeepUnchangedTexts) Node.SetChildTextUnlessSame(Name, Value);
  else Node.SetChildText(Name, Value);
}
