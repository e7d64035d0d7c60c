#include "model/XMLTSchema.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "model/Errors.h"
#include "model/XMLNode.h"

namespace {

// True when a required element's type requires, directly or further down, an element of a type
// that is being filled already: such a tree would never end.
// Finite holds the types already known to end, so shared types are looked at once.
bool RequiresItself(const TXMLComplexTypeDef* type, std::vector<const TXMLComplexTypeDef*>& open,
                    std::set<const TXMLComplexTypeDef*>& finite) {
  if (!type || !type->HasSequence() || finite.count(type)) return false;
  if (std::find(open.begin(), open.end(), type) != open.end()) return true;
  open.push_back(type);
  for (const IXMLElementDef& def : type->ElementDefs())
    if (def->MinOccurs() > 0 && RequiresItself(def->DataType()->AsComplex().get(), open, finite))
      return true;
  open.pop_back();
  finite.insert(type);
  return false;
}

// Most elements one call may add. The system's own schemas need a few hundred for a whole
// patient; a schema that asks for more is refused instead of filling the memory.
constexpr std::size_t kMaxRequiredElements = 100000;

// Number of elements a fill of Type adds, at most kMaxRequiredElements + 1. Only for a type known
// to end; Counted keeps each type's figure, so shared types are counted once.
std::size_t RequiredElements(const TXMLComplexTypeDef* type, std::map<const TXMLComplexTypeDef*, std::size_t>& counted) {
  if (!type || !type->HasSequence()) return 0;
  if (auto it = counted.find(type); it != counted.end()) return it->second;
  std::size_t total = 0;
  for (const IXMLElementDef& def : type->ElementDefs()) {
    if (def->MinOccurs() <= 0) continue;
    total += 1 + RequiredElements(def->DataType()->AsComplex().get(), counted);
    if (total > kMaxRequiredElements) {
      total = kMaxRequiredElements + 1;
      break;
    }
  }
  counted.emplace(type, total);
  return total;
}

void AddRequiredChildren(const IXMLNode& node, const IXMLComplexTypeDef& type) {
  if (!type || !type->HasSequence()) return;
  for (const IXMLElementDef& def : type->ElementDefs()) {
    if (def->MinOccurs() <= 0) continue;
    IXMLNode child = node->AddChild(def->Name());
    child->SetText(def->Default());
    AddRequiredChildren(child, def->DataType()->AsComplex());
  }
}

}  // namespace

IXMLElementDef TXMLTSchemaDoc::DetermineNodeElementDef(const IXMLNode& node) const {
  if (!node || !node->IsInDocument()) return nullptr;
  std::vector<IXMLNode> path;
  for (IXMLNode n = node; n; n = n->ParentNode()) path.push_back(n);
  IXMLElementDef def = FindElementDef(path.back()->NodeName());
  for (auto n = path.rbegin() + 1; def && n != path.rend(); ++n) {
    IXMLComplexTypeDef type = def->DataType()->AsComplex();
    if (type) def = type->FindElementDef((*n)->NodeName());
  }
  return def;
}

IXMLTypeDef TXMLTSchemaDoc::DetermineNodeType(const IXMLNode& node) const {
  IXMLElementDef def = DetermineNodeElementDef(node);
  return def ? def->DataType() : nullptr;
}

IXMLNode TXMLTSchemaDoc::InsertNode(const IXMLNode& node, std::string_view name) const {
  if (!node || !node->IsBound()) throw EXMLError("no element to insert \"" + std::string(name) + "\" into");
  IXMLTypeDef type = DetermineNodeType(node);
  IXMLComplexTypeDef complex = type ? type->AsComplex() : nullptr;
  int k = complex ? complex->IndexOfElementDef(name) : -1;
  if (k < 0) return node->AddChild(name);
  std::set<std::string, std::less<>> before;
  for (int i = 0; i < k; ++i) before.insert(complex->ElementDef(i)->Name());
  std::vector<IXMLNode> children = node->Children();
  int last = -1;
  for (int i = 0; i < static_cast<int>(children.size()); ++i)
    if (before.count(children[static_cast<std::size_t>(i)]->NodeName())) last = i;
  if (last + 1 < static_cast<int>(children.size()))
    return node->InsertChildBefore(name, children[static_cast<std::size_t>(last + 1)]);
  return node->AddChild(name);
}

void TXMLTSchemaDoc::CreateChildTree(const IXMLNode& node, const IXMLTypeDef& typeDef) const {
  if (!node || !node->IsBound()) return;
  IXMLTypeDef type = typeDef ? typeDef : DetermineNodeType(node);
  IXMLComplexTypeDef complex = type ? type->AsComplex() : nullptr;
  std::vector<const TXMLComplexTypeDef*> open;
  std::set<const TXMLComplexTypeDef*> finite;
  // Checked before anything is added, so a refused call leaves the document as it was.
  if (RequiresItself(complex.get(), open, finite))
    throw EXMLError("the schema requires an endless tree below \"" + node->NodeName() + "\"");
  std::map<const TXMLComplexTypeDef*, std::size_t> counted;
  if (RequiredElements(complex.get(), counted) > kMaxRequiredElements)
    throw EXMLError("the schema requires more than " + std::to_string(kMaxRequiredElements) +
                    " elements below \"" + node->NodeName() + "\"");
  AddRequiredChildren(node, complex);
}
