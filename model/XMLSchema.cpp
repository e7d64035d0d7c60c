#include "model/XMLSchema.h"

#include <pugixml.hpp>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>

#include "model/Errors.h"
#include "model/PlainFile.h"
#include "model/XMLDepth.h"

namespace xmlschema_detail {

// Owns every definition of one loaded schema. Definitions point at each other with plain
// pointers (recursive types would otherwise form reference cycles); what is handed out are
// shared_ptrs that share the store's ownership.
struct TSchemaStore {
  std::vector<std::unique_ptr<TXMLTypeDef>> Types;
  std::vector<std::unique_ptr<TXMLElementDef>> Elements;
  std::vector<std::unique_ptr<TXMLAttributeDef>> AttributeDefs;
  std::vector<const TXMLElementDef*> TopElements;
  std::vector<const TXMLTypeDef*> NamedTypes;
  std::map<std::string, const TXMLTypeDef*, std::less<>> BuiltIns;
  std::string TargetNamespace;
};

}  // namespace xmlschema_detail

using xmlschema_detail::TSchemaStore;

namespace {

const char* const XSDNamespace = "http://www.w3.org/2001/XMLSchema";

const char* const BuiltInTypeNames[] = {
    "anyType", "anySimpleType", "string", "normalizedString", "token", "language", "Name",
    "NCName", "ID", "IDREF", "IDREFS", "ENTITY", "ENTITIES", "NMTOKEN", "NMTOKENS", "boolean",
    "decimal", "integer", "nonPositiveInteger", "negativeInteger", "long", "int", "short", "byte",
    "nonNegativeInteger", "unsignedLong", "unsignedInt", "unsignedShort", "unsignedByte",
    "positiveInteger", "float", "double", "duration", "dateTime", "time", "date", "gYearMonth",
    "gYear", "gMonthDay", "gDay", "gMonth", "hexBinary", "base64Binary", "anyURI", "QName",
    "NOTATION"};

// Facets kept by name; enumeration is kept as a list of its own.
const char* const SingleFacetNames[] = {
    "pattern",   "minInclusive", "maxInclusive", "minExclusive", "maxExclusive", "fractionDigits",
    "totalDigits", "length",     "minLength",    "maxLength",    "whiteSpace"};

template <class T>
std::shared_ptr<T> Alias(const std::weak_ptr<TSchemaStore>& store, const T* def) {
  if (!def) return nullptr;
  std::shared_ptr<TSchemaStore> owner = store.lock();
  if (!owner) return nullptr;
  // Nothing in the public interface mutates a definition; the alias is non-const only because
  // the reference types are.
  return std::shared_ptr<T>(owner, const_cast<T*>(def));
}

std::string_view LocalPart(std::string_view qname) {
  auto colon = qname.find(':');
  return colon == std::string_view::npos ? qname : qname.substr(colon + 1);
}

std::string_view PrefixPart(std::string_view qname) {
  auto colon = qname.find(':');
  return colon == std::string_view::npos ? std::string_view() : qname.substr(0, colon);
}

std::string Trim(std::string_view text) {
  const char* ws = " \t\r\n";
  auto first = text.find_first_not_of(ws);
  if (first == std::string_view::npos) return {};
  auto last = text.find_last_not_of(ws);
  return std::string(text.substr(first, last - first + 1));
}

const std::string* FindValue(const TXMLAttributeList& list, std::string_view name) {
  for (const auto& [key, value] : list)
    if (key == name) return &value;
  return nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Reading

class TXMLSchemaReader {
public:
  TXMLSchemaReader(std::shared_ptr<TSchemaStore> store, std::string source, std::string_view text)
      : FStore(std::move(store)), FSource(std::move(source)), FText(text) {}

  void Read(pugi::xml_node root) {
    if (XsdName(root) != "schema")
      Fail(root, "the root element \"" + std::string(root.name()) + "\" is not an XML Schema");
    FStore->TargetNamespace = root.attribute("targetNamespace").value();
    CollectTopLevel(root);
    for (const auto& [node, type] : FNamedTypeNodes) {
      if (type->IsComplex())
        ReadComplexType(node, static_cast<TXMLComplexTypeDef*>(type));
      else
        ReadSimpleType(node, type);
    }
    for (const auto& [node, element] : FTopElementNodes) ReadElement(node, element, true);
    ResolveReferences();
    CheckDerivations();
  }

private:
  struct TPendingRef {
    pugi::xml_node Node;
    TXMLElementDef* Site;
  };

  [[noreturn]] void Fail(pugi::xml_node node, const std::string& message) const {
    std::string where = FSource;
    std::ptrdiff_t offset = node.offset_debug();
    if (offset >= 0 && static_cast<std::size_t>(offset) <= FText.size())
      where += ":" + std::to_string(1 + std::count(FText.begin(), FText.begin() + offset, '\n'));
    throw EXMLError(where + ": " + message);
  }

  [[noreturn]] void Unsupported(pugi::xml_node node) const {
    Fail(node, "unsupported schema construct \"" + std::string(node.name()) + "\"");
  }

  // The namespace bound to Prefix where Scope stands.
  std::string NamespaceOf(pugi::xml_node scope, std::string_view prefix) const {
    std::string attr = prefix.empty() ? std::string("xmlns") : "xmlns:" + std::string(prefix);
    for (pugi::xml_node n = scope; n && n.type() == pugi::node_element; n = n.parent())
      if (pugi::xml_attribute a = n.attribute(attr.c_str())) return a.value();
    if (prefix == "xml") return "http://www.w3.org/XML/1998/namespace";
    if (!prefix.empty()) Fail(scope, "undeclared namespace prefix \"" + std::string(prefix) + "\"");
    return {};
  }

  // The local name of an element of the XML Schema namespace; empty for any other element.
  std::string XsdName(pugi::xml_node node) const {
    std::string_view name = node.name();
    if (NamespaceOf(node, PrefixPart(name)) != XSDNamespace) return {};
    return std::string(LocalPart(name));
  }

  // The element children of a schema construct; text there is an error, comments are skipped.
  std::vector<pugi::xml_node> ElementChildren(pugi::xml_node node) const {
    std::vector<pugi::xml_node> result;
    for (pugi::xml_node child : node.children()) {
      if (child.type() == pugi::node_element)
        result.push_back(child);
      else if ((child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) &&
               !Trim(child.value()).empty())
        Fail(child, "unexpected text in \"" + std::string(node.name()) + "\"");
    }
    return result;
  }

  // Child elements that belong to the XML Schema namespace; any other element is refused.
  std::vector<std::pair<std::string, pugi::xml_node>> XsdChildren(pugi::xml_node node) const {
    std::vector<std::pair<std::string, pugi::xml_node>> result;
    for (pugi::xml_node child : ElementChildren(node)) {
      std::string name = XsdName(child);
      if (name.empty()) Unsupported(child);
      result.emplace_back(std::move(name), child);
    }
    return result;
  }

  template <class T>
  T* NewDef(std::vector<std::unique_ptr<T>>& list) {
    list.push_back(std::unique_ptr<T>(new T));
    list.back()->FStore = FStore;
    return list.back().get();
  }

  TXMLTypeDef* NewSimpleType() {
    FStore->Types.push_back(std::unique_ptr<TXMLTypeDef>(new TXMLTypeDef));
    FStore->Types.back()->FStore = FStore;
    return FStore->Types.back().get();
  }

  TXMLComplexTypeDef* NewComplexType() {
    auto* type = new TXMLComplexTypeDef;
    FStore->Types.push_back(std::unique_ptr<TXMLTypeDef>(type));
    type->FStore = FStore;
    type->FComplex = true;
    return type;
  }

  const TXMLTypeDef* BuiltIn(std::string_view name) {
    auto found = FStore->BuiltIns.find(name);
    if (found != FStore->BuiltIns.end()) return found->second;
    TXMLTypeDef* type = NewSimpleType();
    type->FName = std::string(name);
    type->FBuiltIn = true;
    FStore->BuiltIns.emplace(type->FName, type);
    return type;
  }

  std::string RequiredName(pugi::xml_node node) const {
    std::string name = node.attribute("name").value();
    if (name.empty()) Fail(node, "\"" + std::string(node.name()) + "\" without a name");
    return name;
  }

  void CollectTopLevel(pugi::xml_node root) {
    for (const auto& [kind, node] : XsdChildren(root)) {
      if (kind == "annotation") {
        TXMLAnnotation ignored;
        ReadAnnotation(node, ignored);
      } else if (kind == "element") {
        std::string name = RequiredName(node);
        if (FTopElements.count(name)) Fail(node, "element \"" + name + "\" is declared twice");
        TXMLElementDef* def = NewDef(FStore->Elements);
        def->FName = name;
        FTopElements.emplace(name, def);
        FTopElementNodes.emplace_back(node, def);
        FStore->TopElements.push_back(def);
      } else if (kind == "complexType" || kind == "simpleType") {
        std::string name = RequiredName(node);
        if (FNamedTypes.count(name)) Fail(node, "type \"" + name + "\" is declared twice");
        TXMLTypeDef* def = kind == "complexType" ? NewComplexType() : NewSimpleType();
        def->FName = name;
        FNamedTypes.emplace(name, def);
        FNamedTypeNodes.emplace_back(node, def);
        FStore->NamedTypes.push_back(def);
      } else {
        Unsupported(node);
      }
    }
  }

  // A QName attribute's local name, checked to name something of this schema or of XML Schema.
  // True when it names an XML Schema built-in.
  bool ResolveQName(pugi::xml_node node, std::string_view qname, std::string& local) const {
    local = std::string(LocalPart(qname));
    std::string ns = NamespaceOf(node, PrefixPart(qname));
    if (ns == XSDNamespace) return true;
    if (ns != FStore->TargetNamespace)
      Fail(node, "\"" + std::string(qname) + "\" names another namespace (\"" + ns + "\")");
    return false;
  }

  const TXMLTypeDef* ResolveType(pugi::xml_node node, std::string_view qname) {
    std::string local;
    if (ResolveQName(node, qname, local)) {
      if (std::find_if(std::begin(BuiltInTypeNames), std::end(BuiltInTypeNames),
                       [&](const char* n) { return local == n; }) == std::end(BuiltInTypeNames))
        Fail(node, "unknown built-in type \"" + std::string(qname) + "\"");
      return BuiltIn(local);
    }
    auto found = FNamedTypes.find(local);
    if (found == FNamedTypes.end()) Fail(node, "unknown type \"" + std::string(qname) + "\"");
    return found->second;
  }

  const TXMLTypeDef* ResolveSimpleType(pugi::xml_node node, std::string_view qname) {
    const TXMLTypeDef* type = ResolveType(node, qname);
    if (type->IsComplex())
      Fail(node, "\"" + std::string(qname) + "\" is a complex type where a simple type is needed");
    return type;
  }

  int ReadCount(pugi::xml_node node, const char* attr, bool unboundedAllowed) const {
    pugi::xml_attribute a = node.attribute(attr);
    if (!a) return 1;
    std::string_view text = a.value();
    if (unboundedAllowed && text == "unbounded") return -1;
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < 0)
      Fail(node, std::string(attr) + " \"" + std::string(text) + "\" is not a count");
    return value;
  }

  void ReadAnnotation(pugi::xml_node node, TXMLAnnotation& annotation) {
    for (const auto& [kind, child] : XsdChildren(node)) {
      if (kind == "appinfo") {
        TXMLAppInfo info;
        std::string text;
        for (pugi::xml_node part : child.children()) {
          if (part.type() == pugi::node_pcdata || part.type() == pugi::node_cdata) {
            text += part.value();
          } else if (part.type() == pugi::node_element) {
            TXMLAppInfoElement element;
            element.Name = part.name();
            for (pugi::xml_attribute a : part.attributes())
              element.Attributes.emplace_back(a.name(), a.value());
            element.Text = Trim(part.text().get());
            info.Elements.push_back(std::move(element));
          }
        }
        info.Text = Trim(text);
        annotation.FAppInfo.push_back(std::move(info));
      } else if (kind == "documentation") {
        std::string text = Trim(child.text().get());
        if (!annotation.FDocumentation.empty() && !text.empty()) annotation.FDocumentation += '\n';
        annotation.FDocumentation += text;
      } else {
        Unsupported(child);
      }
    }
  }

  void ReadElement(pugi::xml_node node, TXMLElementDef* def, bool topLevel) {
    for (pugi::xml_attribute a : node.attributes()) {
      std::string_view name = a.name();
      if (name == "xmlns" || name.starts_with("xmlns:")) continue;
      if (name == "abstract" || name == "substitutionGroup")
        Fail(node, "unsupported schema construct \"" + std::string(node.name()) + " " +
                       std::string(name) + "\"");
      def->FAttributes.emplace_back(a.name(), a.value());
    }
    pugi::xml_attribute ref = node.attribute("ref");
    pugi::xml_attribute type = node.attribute("type");
    if (topLevel) {
      if (ref || node.attribute("minOccurs") || node.attribute("maxOccurs"))
        Fail(node, "a top-level element takes no ref, minOccurs or maxOccurs");
    } else {
      def->FMinOccurs = ReadCount(node, "minOccurs", false);
      def->FMaxOccurs = ReadCount(node, "maxOccurs", true);
      if (def->FMaxOccurs != -1 && def->FMaxOccurs < def->FMinOccurs)
        Fail(node, "maxOccurs is less than minOccurs");
      if (ref) {
        if (node.attribute("name") || type)
          Fail(node, "an element reference takes no name or type");
      } else {
        def->FName = RequiredName(node);
      }
    }
    if (pugi::xml_attribute d = node.attribute("default")) {
      def->FDefault = d.value();
      def->FHasDefault = true;
    }
    if (type) def->FType = ResolveType(node, type.value());
    for (const auto& [kind, child] : XsdChildren(node)) {
      if (kind == "annotation") {
        ReadAnnotation(child, def->FAnnotation);
      } else if ((kind == "complexType" || kind == "simpleType") && !ref) {
        if (def->FType) Fail(child, "element \"" + def->FName + "\" has two types");
        if (child.attribute("name")) Fail(child, "a local type takes no name");
        if (kind == "complexType") {
          TXMLComplexTypeDef* local = NewComplexType();
          ReadComplexType(child, local);
          def->FType = local;
        } else {
          TXMLTypeDef* local = NewSimpleType();
          ReadSimpleType(child, local);
          def->FType = local;
        }
      } else {
        Unsupported(child);
      }
    }
    if (ref)
      FPendingRefs.push_back({node, def});
    else if (!def->FType)
      def->FType = BuiltIn("anyType");
  }

  void ReadComplexType(pugi::xml_node node, TXMLComplexTypeDef* def) {
    std::string_view mixed = node.attribute("mixed").value();
    def->FMixed = mixed == "true" || mixed == "1";
    std::string_view abstract = node.attribute("abstract").value();
    if (abstract == "true" || abstract == "1")
      Fail(node, "unsupported schema construct \"" + std::string(node.name()) + " abstract\"");
    for (const auto& [kind, child] : XsdChildren(node)) {
      if (kind == "annotation") {
        ReadAnnotation(child, def->FAnnotation);
      } else if (kind == "sequence") {
        if (def->FHasSequence || !def->FAttributes.empty())
          Fail(child, "misplaced \"" + std::string(child.name()) + "\"");
        ReadSequence(child, def);
      } else if (kind == "attribute") {
        TXMLAttributeDef* attribute = NewDef(FStore->AttributeDefs);
        ReadAttribute(child, attribute);
        for (const TXMLAttributeDef* other : def->FAttributes)
          if (other->FName == attribute->FName)
            Fail(child, "attribute \"" + attribute->FName + "\" is declared twice");
        def->FAttributes.push_back(attribute);
      } else {
        Unsupported(child);
      }
    }
  }

  void ReadSequence(pugi::xml_node node, TXMLComplexTypeDef* def) {
    if (ReadCount(node, "minOccurs", false) != 1 ||
        ReadCount(node, "maxOccurs", true) != 1)
      Fail(node, "unsupported schema construct \"" + std::string(node.name()) +
                     "\" with minOccurs or maxOccurs other than 1");
    def->FHasSequence = true;
    for (const auto& [kind, child] : XsdChildren(node)) {
      if (kind == "annotation") {
        TXMLAnnotation ignored;
        ReadAnnotation(child, ignored);
      } else if (kind == "element") {
        TXMLElementDef* element = NewDef(FStore->Elements);
        ReadElement(child, element, false);
        def->FElements.push_back(element);
      } else {
        Unsupported(child);
      }
    }
  }

  void ReadAttribute(pugi::xml_node node, TXMLAttributeDef* def) {
    if (node.attribute("ref"))
      Fail(node, "unsupported schema construct \"" + std::string(node.name()) + " ref\"");
    def->FName = RequiredName(node);
    if (pugi::xml_attribute d = node.attribute("default")) {
      def->FDefault = d.value();
      def->FHasDefault = true;
    }
    if (pugi::xml_attribute use = node.attribute("use")) {
      std::string_view text = use.value();
      if (text == "optional")
        def->FUse = EXMLAttributeUse::Optional;
      else if (text == "required")
        def->FUse = EXMLAttributeUse::Required;
      else if (text == "prohibited")
        def->FUse = EXMLAttributeUse::Prohibited;
      else
        Fail(node, "use \"" + std::string(text) + "\" is not optional, required or prohibited");
    }
    if (pugi::xml_attribute type = node.attribute("type"))
      def->FType = ResolveSimpleType(node, type.value());
    for (const auto& [kind, child] : XsdChildren(node)) {
      if (kind == "annotation") {
        ReadAnnotation(child, def->FAnnotation);
      } else if (kind == "simpleType") {
        if (def->FType) Fail(child, "attribute \"" + def->FName + "\" has two types");
        TXMLTypeDef* local = NewSimpleType();
        ReadSimpleType(child, local);
        def->FType = local;
      } else {
        Unsupported(child);
      }
    }
    if (!def->FType) def->FType = BuiltIn("anySimpleType");
  }

  void ReadSimpleType(pugi::xml_node node, TXMLTypeDef* def) {
    bool restricted = false;
    for (const auto& [kind, child] : XsdChildren(node)) {
      if (kind == "annotation") {
        ReadAnnotation(child, def->FAnnotation);
      } else if (kind == "restriction" && !restricted) {
        ReadRestriction(child, def);
        restricted = true;
      } else {
        Unsupported(child);
      }
    }
    if (!restricted) Fail(node, "simple type without \"restriction\"");
  }

  void ReadRestriction(pugi::xml_node node, TXMLTypeDef* def) {
    if (pugi::xml_attribute base = node.attribute("base"))
      def->FBase = ResolveSimpleType(node, base.value());
    for (const auto& [kind, child] : XsdChildren(node)) {
      if (kind == "annotation") {
        TXMLAnnotation ignored;
        ReadAnnotation(child, ignored);
      } else if (kind == "simpleType" && !def->FBase) {
        TXMLTypeDef* local = NewSimpleType();
        ReadSimpleType(child, local);
        def->FBase = local;
      } else if (kind == "enumeration") {
        def->FEnumerations.push_back(FacetValue(child));
      } else if (std::find(std::begin(SingleFacetNames), std::end(SingleFacetNames), kind) !=
                 std::end(SingleFacetNames)) {
        if (FindValue(def->FFacets, kind))
          Fail(child, "facet \"" + std::string(child.name()) + "\" is given twice");
        std::string value = FacetValue(child);
        if (kind == "fractionDigits") {
          int digits = 0;
          auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), digits);
          if (ec != std::errc() || end != value.data() + value.size() || digits < 0)
            Fail(child, "fractionDigits \"" + value + "\" is not a count");
        }
        def->FFacets.emplace_back(kind, std::move(value));
      } else {
        Unsupported(child);
      }
    }
    if (!def->FBase) Fail(node, "restriction without a base type");
  }

  std::string FacetValue(pugi::xml_node node) {
    pugi::xml_attribute value = node.attribute("value");
    if (!value) Fail(node, "facet \"" + std::string(node.name()) + "\" without a value");
    for (const auto& [kind, child] : XsdChildren(node)) {
      if (kind != "annotation") Unsupported(child);
      TXMLAnnotation ignored;
      ReadAnnotation(child, ignored);
    }
    return value.value();
  }

  void ResolveReferences() {
    for (const TPendingRef& pending : FPendingRefs) {
      std::string_view qname = pending.Node.attribute("ref").value();
      std::string local;
      if (ResolveQName(pending.Node, qname, local))
        Fail(pending.Node, "unknown element \"" + std::string(qname) + "\"");
      auto found = FTopElements.find(local);
      if (found == FTopElements.end())
        Fail(pending.Node, "unknown element \"" + std::string(qname) + "\"");
      const TXMLElementDef* target = found->second;
      TXMLElementDef* site = pending.Site;
      site->FName = target->FName;
      site->FType = target->FType;
      site->FDefault = target->FDefault;
      site->FHasDefault = target->FHasDefault;
      // The referenced declaration's attributes, then what the reference itself states.
      TXMLAttributeList merged = target->FAttributes;
      for (const auto& attribute : site->FAttributes) {
        if (attribute.first == "ref") continue;
        auto same = std::find_if(merged.begin(), merged.end(),
                                 [&](const auto& entry) { return entry.first == attribute.first; });
        if (same != merged.end())
          same->second = attribute.second;
        else
          merged.push_back(attribute);
      }
      site->FAttributes = std::move(merged);
      if (site->FAnnotation.AppInfo().empty() && site->FAnnotation.Documentation().empty())
        site->FAnnotation = target->FAnnotation;
    }
  }

  void CheckDerivations() const {
    const std::size_t limit = FStore->Types.size();
    for (const auto& [node, type] : FNamedTypeNodes) {
      std::size_t steps = 0;
      for (const TXMLTypeDef* t = type->FBase; t; t = t->FBase)
        if (t == type || ++steps > limit)
          Fail(node, "type \"" + type->FName + "\" is derived from itself");
    }
  }

  std::shared_ptr<TSchemaStore> FStore;
  std::string FSource;
  std::string_view FText;
  std::map<std::string, TXMLElementDef*, std::less<>> FTopElements;
  std::map<std::string, TXMLTypeDef*, std::less<>> FNamedTypes;
  std::vector<std::pair<pugi::xml_node, TXMLElementDef*>> FTopElementNodes;
  std::vector<std::pair<pugi::xml_node, TXMLTypeDef*>> FNamedTypeNodes;
  std::vector<TPendingRef> FPendingRefs;
};

// ---------------------------------------------------------------------------------------------
// Definitions

std::string TXMLAppInfoElement::Attribute(std::string_view name) const {
  const std::string* value = FindValue(Attributes, name);
  return value ? *value : std::string();
}

bool TXMLAppInfoElement::HasAttribute(std::string_view name) const {
  return FindValue(Attributes, name) != nullptr;
}

bool TXMLAnnotation::UIStyle(std::string_view feature) const {
  for (const TXMLAppInfo& info : FAppInfo)
    if (!info.Elements.empty() && info.Elements.front().Name == "ui_style" &&
        info.Elements.front().Attribute(feature) == "true")
      return true;
  return false;
}

IXMLTypeDef TXMLTypeDef::BaseType() const { return Alias(FStore, FBase); }

IXMLComplexTypeDef TXMLTypeDef::AsComplex() const {
  return FComplex ? Alias(FStore, static_cast<const TXMLComplexTypeDef*>(this)) : nullptr;
}

const std::vector<std::string>& TXMLTypeDef::Enumerations() const {
  const TXMLTypeDef* t = this;
  while (t->FEnumerations.empty() && t->FBase) t = t->FBase;
  return t->FEnumerations;
}

std::string TXMLTypeDef::Facet(std::string_view name) const {
  for (const TXMLTypeDef* t = this; t; t = t->FBase)
    if (const std::string* value = FindValue(t->FFacets, name)) return *value;
  return {};
}

int TXMLTypeDef::FractionDigits() const {
  std::string text = Facet("fractionDigits");
  int digits = -1;
  if (!text.empty()) std::from_chars(text.data(), text.data() + text.size(), digits);
  return digits;
}

std::vector<IXMLElementDef> TXMLComplexTypeDef::ElementDefs() const {
  std::vector<IXMLElementDef> result;
  result.reserve(FElements.size());
  for (const TXMLElementDef* def : FElements) result.push_back(Alias(FStore, def));
  return result;
}

IXMLElementDef TXMLComplexTypeDef::ElementDef(int index) const {
  if (index < 0 || index >= ElementDefCount()) return nullptr;
  return Alias(FStore, FElements[static_cast<std::size_t>(index)]);
}

int TXMLComplexTypeDef::IndexOfElementDef(std::string_view name) const {
  for (std::size_t i = 0; i < FElements.size(); ++i)
    if (FElements[i]->Name() == name) return static_cast<int>(i);
  return -1;
}

IXMLElementDef TXMLComplexTypeDef::FindElementDef(std::string_view name) const {
  return ElementDef(IndexOfElementDef(name));
}

std::vector<IXMLAttributeDef> TXMLComplexTypeDef::AttributeDefs() const {
  std::vector<IXMLAttributeDef> result;
  result.reserve(FAttributes.size());
  for (const TXMLAttributeDef* def : FAttributes) result.push_back(Alias(FStore, def));
  return result;
}

IXMLAttributeDef TXMLComplexTypeDef::FindAttributeDef(std::string_view name) const {
  for (const TXMLAttributeDef* def : FAttributes)
    if (def->Name() == name) return Alias(FStore, def);
  return nullptr;
}

IXMLTypeDef TXMLElementDef::DataType() const { return Alias(FStore, FType); }

std::string TXMLElementDef::Attribute(std::string_view name) const {
  const std::string* value = FindValue(FAttributes, name);
  return value ? *value : std::string();
}

bool TXMLElementDef::HasAttribute(std::string_view name) const {
  return FindValue(FAttributes, name) != nullptr;
}

IXMLTypeDef TXMLAttributeDef::DataType() const { return Alias(FStore, FType); }

// ---------------------------------------------------------------------------------------------
// The schema document

TXMLSchemaDoc::TXMLSchemaDoc() = default;
TXMLSchemaDoc::~TXMLSchemaDoc() = default;

void TXMLSchemaDoc::LoadFromFile(const std::filesystem::path& file) {
  CheckPlainFile(file);
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  if (in) bytes << in.rdbuf();
  if (!in || in.bad()) throw EFileError("cannot read the schema file \"" + file.string() + "\"");
  LoadFromString(bytes.str(), file.string());
  FFileName = file;
}

void TXMLSchemaDoc::LoadFromString(std::string_view xsd, const std::string& sourceName) {
  pugi::xml_document doc;
  pugi::xml_parse_result parsed = doc.load_buffer(xsd.data(), xsd.size());
  const auto fail = [&](std::ptrdiff_t at, const std::string& reason) {
    std::size_t offset = std::min(static_cast<std::size_t>(std::max<std::ptrdiff_t>(at, 0)), xsd.size());
    int line = 1 + static_cast<int>(std::count(xsd.begin(), xsd.begin() + offset, '\n'));
    std::size_t lineEnd = xsd.substr(0, offset).rfind('\n');
    int column = static_cast<int>(lineEnd == std::string_view::npos ? offset + 1 : offset - lineEnd);
    throw EXMLParseError(sourceName, line, column, reason);
  };
  if (!parsed) fail(parsed.offset, parsed.description());
  pugi::xml_node root = doc.document_element();
  if (!root) throw EXMLError(sourceName + ": the schema has no root element");
  if (const pugi::xml_node deep = ElementDeeperThanLimit(doc))
    fail(deep.offset_debug(), "the elements are nested more than " + std::to_string(kMaxElementDepth) + " levels deep");
  auto store = std::make_shared<TSchemaStore>();
  TXMLSchemaReader(store, sourceName, xsd).Read(root);
  FStore = std::move(store);
  FFileName.clear();
}

std::vector<IXMLElementDef> TXMLSchemaDoc::ElementDefs() const {
  std::vector<IXMLElementDef> result;
  if (FStore)
    for (const TXMLElementDef* def : FStore->TopElements)
      result.push_back(IXMLElementDef(FStore, const_cast<TXMLElementDef*>(def)));
  return result;
}

IXMLElementDef TXMLSchemaDoc::FindElementDef(std::string_view name) const {
  if (FStore)
    for (const TXMLElementDef* def : FStore->TopElements)
      if (def->Name() == name) return IXMLElementDef(FStore, const_cast<TXMLElementDef*>(def));
  return nullptr;
}

std::vector<IXMLTypeDef> TXMLSchemaDoc::TypeDefs() const {
  std::vector<IXMLTypeDef> result;
  if (FStore)
    for (const TXMLTypeDef* def : FStore->NamedTypes)
      result.push_back(IXMLTypeDef(FStore, const_cast<TXMLTypeDef*>(def)));
  return result;
}

IXMLTypeDef TXMLSchemaDoc::FindTypeDef(std::string_view name) const {
  if (FStore)
    for (const TXMLTypeDef* def : FStore->NamedTypes)
      if (def->Name() == name) return IXMLTypeDef(FStore, const_cast<TXMLTypeDef*>(def));
  return nullptr;
}
