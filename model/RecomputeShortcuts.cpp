#include "model/RecomputeShortcuts.h"

#include "model/XMLNode.h"

TRecomputeShortcuts& RecomputeShortcuts() {
  static TRecomputeShortcuts shortcuts;
  return shortcuts;
}

void SetChildTextWhenChanged(TXMLNode& Node, std::string_view Name, std::string_view Value) {
  if (RecomputeShortcuts().KeepUnchangedTexts)
    if (IXMLNode child = Node.FindChild(Name)) {
      const bool same = Value.empty() ? child->ContentCount() == 0 : child->HasTextOnly() && child->Text() == Value;
      if (same) return;
    }
  Node.SetChildText(Name, Value);
}
