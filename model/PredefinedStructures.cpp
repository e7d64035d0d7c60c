#include "model/PredefinedStructures.h"

#include <limits>
#include <string>

namespace {

bool IdEquals(const TXMLNode& node, std::string_view id) {
  return node.HasAttribute("Id") && node.Attribute("Id") == id;
}

}  // namespace

// ---------------------------------------------------------------- TXMLPredefinedStructure

void TXMLPredefinedStructure::AfterConstruction() {
  RegisterChildNode<TXMLPoint>("ReferencePoint");
  RegisterChildNode<TXMLPoint>("Point");
  RPCount = 0;
}

IXMLPoint TXMLPredefinedStructure::PointAt(long long index) {
  IXMLNode child = index >= 0 && index <= std::numeric_limits<int>::max() ? Child(static_cast<int>(index)) : nullptr;
  if (!child)
    throw EXMLError("structure \"" + Attribute("Id") + "\": no child at position " + std::to_string(index));
  return child->As<TXMLPoint>();
}

IXMLPoint TXMLPredefinedStructure::GetReferencePoint(int Index) { return PointAt(Index); }

IXMLPoint TXMLPredefinedStructure::GetPoint(int Index) {
  return PointAt(Index < 0 ? Index : static_cast<long long>(ReferencePointCount()) + Index);
}

IXMLPoint TXMLPredefinedStructure::GetPointById(std::string_view Id) {
  for (IXMLNode child = Child(ReferencePointCount()); child; child = child->NextSibling())
    if (IdEquals(*child, Id))
      if (auto point = child->TryAs<TXMLPoint>()) return point;
  return nullptr;
}

int TXMLPredefinedStructure::ReferencePointCount() {
  if (RPCount != 0) return RPCount;
  int count = 0;
  for (IXMLNode child = FirstChild(); child && child->NodeName() == "ReferencePoint"; child = child->NextSibling())
    ++count;
  RPCount = count;
  return count;
}

int TXMLPredefinedStructure::PointCount() { return ChildCount() - ReferencePointCount(); }

// ---------------------------------------------------------------- TXMLPredefinedStructures

void TXMLPredefinedStructures::AfterConstruction() { RegisterChildNode<TXMLPredefinedStructure>("Structure"); }

IXMLPredefinedStructure TXMLPredefinedStructures::GetStructure(std::string_view Id) {
  const std::string key(Id);
  return FStructuresById.Find(
      key,
      [this](auto& map) {
        for (IXMLNode child = FirstChild(); child; child = child->NextSibling())
          if (auto structure = child->TryAs<TXMLPredefinedStructure>();
              structure && child->NodeName() == "Structure" && child->HasAttribute("Id"))
            map.insert_or_assign(child->Attribute("Id"), structure);  // the last one wins
      },
      [this, &key](const TXMLPredefinedStructure& s) {
        return s.ParentNode().get() == this && s.NodeName() == "Structure" && IdEquals(s, key);
      });
}

IXMLPredefinedStructures GetPredefinedStructures(TXMLDocument& Doc) {
  return Doc.GetDocBinding<TXMLPredefinedStructures>("PredefinedStructures");
}
