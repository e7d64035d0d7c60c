#pragma once
// The document node layer: an XML document whose elements are bound to node classes.
//
// A node object is made when its element is first reached and is cached by the document, so the
// same element always answers with the same object and side state kept in a node lasts. The class
// of a child is chosen by the parent's registrations (made in AfterConstruction); the class of the
// root by the document's binding. Navigation sees elements only; text nodes are not children.
//
// Every operation on a node that is no longer bound to a document (its document was discarded or
// reloaded) is defined: reads answer the empty text, null or 0, and writes do nothing.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/Errors.h"
#include "model/XMLForward.h"

namespace pugi {
struct xml_node_struct;
class xml_document;
}  // namespace pugi

using TNodeFactory = std::shared_ptr<TXMLNode> (*)();

template <class T>
std::shared_ptr<TXMLNode> MakeXMLNode() {
  return std::make_shared<T>();
}

class TXMLNode : public std::enable_shared_from_this<TXMLNode> {
public:
  TXMLNode() = default;
  TXMLNode(const TXMLNode&) = delete;
  TXMLNode& operator=(const TXMLNode&) = delete;
  virtual ~TXMLNode() = default;

  // False once the node's document was discarded or reloaded.
  bool IsBound() const { return FElement != nullptr; }
  // The document the node belongs to; null when unbound.
  TXMLDocument* OwnerDocument() const { return FDocument; }
  // The element name; empty when unbound.
  std::string NodeName() const;
  // NodeName() == Name, without a copy of the name.
  bool NameIs(std::string_view Name) const;
  // True while the element is part of its document's tree (false once removed).
  bool IsInDocument() const;

  // Text content: the text and CDATA children joined; empty when there is none, and for an element
  // with child elements (text beside elements is neither used nor written).
  std::string Text() const;
  // Replaces every child (elements included) by one text child; the empty text leaves no child.
  void SetText(std::string_view value);
  // True when the element has element children.
  bool HasChildElements() const;
  // True when the element's child elements are exactly Names, in order; with Leaves, each of
  // them also without attributes and holding nothing or one text.
  bool ChildElementsAre(std::initializer_list<std::string_view> Names, bool Leaves) const;
  // True when the element holds exactly the attributes Attributes, in order, and exactly the
  // child elements Leaves, in order, each without attributes and holding nothing or one text,
  // with no other node beside them.
  bool IsShapedAs(std::initializer_list<std::string_view> Attributes,
                  std::initializer_list<std::string_view> Leaves) const;
  // True when every child of the element is an element (none is a text, a comment, ...).
  bool HoldsElementsOnly() const;
  // The number of attributes.
  int AttributeCount() const;

  // Attributes. A missing attribute reads as the empty text.
  bool HasAttribute(std::string_view name) const;
  std::string Attribute(std::string_view name) const;
  // Attribute without a copy: valid until the element's attributes change or it is freed.
  std::string_view AttributeView(std::string_view name) const;
  void SetAttribute(std::string_view name, std::string_view value);
  void RemoveAttribute(std::string_view name);
  // Every attribute as (name, value), in document order.
  std::vector<std::pair<std::string, std::string>> Attributes() const;

  // Navigation over element children only. Each answers null at the end or when unbound.
  IXMLNode ParentNode() const;
  IXMLNode FirstChild() const;
  IXMLNode LastChild() const;
  IXMLNode NextSibling() const;
  IXMLNode PreviousSibling() const;
  // Number of element children (counts them: linear in the number of children).
  int ChildCount() const;
  // The element child at a position (0 for the first); null outside the range. Linear.
  IXMLNode Child(int index) const;
  std::vector<IXMLNode> Children() const;
  // Position among the parent's element children; -1 for a root or a removed element.
  int IndexInParent() const;

  // First element child of that name; null when there is none.
  IXMLNode FindChild(std::string_view name) const;
  // First element child whose attribute "Id" equals id (any name); null when none. Scans.
  IXMLNode FindChildById(std::string_view id) const;
  // The child of that name, appended when missing.
  IXMLNode EnsureChild(std::string_view name);
  // Text of the first child of that name; the empty text when there is no such child.
  std::string ChildText(std::string_view name) const;
  // True when a child of that name exists (whatever its text).
  bool HasChild(std::string_view name) const;
  // True when a child of that name exists, holds no element and its text is Value.
  bool ChildTextIs(std::string_view name, std::string_view value) const;
  // Sets the text of the first child of that name, appending the child when missing.
  void SetChildText(std::string_view name, std::string_view value);
  // SetChildText, but a child that already holds exactly Value (its one text, or nothing for the
  // empty text) is left as it is and no change is reported.
  void SetChildTextUnlessSame(std::string_view name, std::string_view value);

  // Appends a new element child.
  IXMLNode AddChild(std::string_view name);
  // Appends a new element child holding Value (none when empty) and makes no node object for
  // it: the texts of node classes are reached through their parent only.
  void AddTextChild(std::string_view name, std::string_view value = {});
  // One element AppendLeafRecords makes: the value of its one attribute, and the texts of its
  // first Leaves leaf children (a leaf with the empty text holds nothing).
  struct TLeafRecord {
    std::string_view Attribute;
    std::string_view Texts[3];
    int Leaves = 0;
  };
  // Appends, for each record in order, an element Name with the attribute AttributeName and the
  // leaf children LeafNames (at most three) holding the record's texts, as AddChild, SetAttribute
  // and SetChildText would build it, and answers their node objects. The leaves get none, and
  // the change is reported once for all of them.
  std::vector<IXMLNode> AppendLeafRecords(std::string_view Name, std::string_view AttributeName,
                                          std::initializer_list<const char*> LeafNames,
                                          const std::vector<TLeafRecord>& Records);
  // Inserts a new element child at an element position (at the end when index >= ChildCount).
  IXMLNode InsertChild(int index, std::string_view name);
  // Inserts a new element child before Ref (appends when Ref is null or not a child).
  IXMLNode InsertChildBefore(std::string_view name, const IXMLNode& ref);
  // Moves an element of the same document (also a removed one) to the end of this element.
  // The node object is kept.
  void AppendNode(const IXMLNode& node);
  // Moves an element of the same document before Ref (to the end when Ref is null).
  void InsertNodeBefore(const IXMLNode& node, const IXMLNode& ref);
  // Appends a deep copy of an element of any document; the copy gets fresh node objects.
  IXMLNode AppendCopy(const IXMLNode& source);

  // Removes a child. Its node object (and those below it) stays valid while anybody holds it;
  // nothing when Child is null or not a child of this element.
  void RemoveChild(const IXMLNode& child);
  // Removes every child, text included.
  void RemoveAllChildren();

  // Grows with every change of this element or of anything below it: texts, attributes, child
  // lists, elements moved in or out, and values node classes hold beside their texts. 0 for a
  // node object nothing has changed under yet. A result derived from the subtree at the epoch
  // TakeChangeEpoch answered still holds while ChangeStamp() is not above that epoch.
  std::uint64_t ChangeStamp() const { return FStamp; }
  // Closes the current change epoch and answers it: every change made before has a stamp not
  // above it, every change made after one above it. Shared by all documents.
  static std::uint64_t TakeChangeEpoch();

  // The node as class T; raises EIntfCastError when it is not one.
  template <class T>
  std::shared_ptr<T> As() {
    T* result = dynamic_cast<T*>(this);
    if (!result) ThrowCastError(typeid(T).name());
    return std::shared_ptr<T>(shared_from_this(), result);
  }
  // The node as class T, or null when it is not one.
  template <class T>
  std::shared_ptr<T> TryAs() {
    T* result = dynamic_cast<T*>(this);
    return result ? std::shared_ptr<T>(shared_from_this(), result) : nullptr;
  }

protected:
  // Called once the node is bound to its element; node classes register their children here.
  virtual void AfterConstruction() {}
  // Children named Name become objects of the class the factory makes.
  void RegisterChildNode(std::string name, TNodeFactory factory);
  template <class T>
  void RegisterChildNode(std::string name) {
    RegisterChildNode(std::move(name), &MakeXMLNode<T>);
  }
  // Hook for every change made through this node's own editing calls.
  void Changed();
  // A value the node class holds beside its texts changed: stamps the node and its ancestors
  // without reporting a change of the document.
  void ValueChanged();
  // Grows whenever the element's child list changes; what a node class found among its children
  // holds while it stays the same.
  std::uint32_t ChildListVersion() const { return FChildListVersion; }
  // The node object ParentNode answers, without a look-up in the document's cache and without a
  // reference of its own.
  TXMLNode* ParentObject() const { return FElement ? FParentNode : nullptr; }

private:
  friend class TXMLDocument;
  // The system's writer walks the tree itself rather than through node objects.
  friend void AppendXmlNode(std::string& out, const TXMLNode& node, std::size_t indent);
  IXMLNode Wrap(pugi::xml_node_struct* element) const;
  // The node object of a child element just made, made before the change is reported.
  IXMLNode Added(pugi::xml_node_struct* element);
  void SetChildText(std::string_view name, std::string_view value, bool unlessSame);
  [[noreturn]] void ThrowCastError(const char* wanted) const;

  TXMLDocument* FDocument = nullptr;
  // The element's child list changed: the children found by name are looked for again.
  void ChildListChanged() { ++FChildListVersion; }

  pugi::xml_node_struct* FElement = nullptr;
  // The node object of the parent element; null for the root and for a removed element. Every
  // node object has one above it, so a change is stamped up the tree without cache look-ups.
  TXMLNode* FParentNode = nullptr;
  // Whether a child element ever got a node object: until then no child has one, and none is
  // looked for in the cache. Never reset, so it may stay set when none is left.
  bool FChildNodesMade = false;
  std::vector<std::pair<std::string, TNodeFactory>> FChildClasses;
  std::uint64_t FStamp = 0;
  // The children FindChild found (null: none of that name) while the child list was at
  // FFoundVersion; typed nodes ask for the same few children over and over.
  struct TFoundChild {
    std::string Name;
    TXMLNode* Node;
  };
  mutable std::vector<TFoundChild> FFound;
  mutable std::uint32_t FFoundVersion = 0;
  std::uint32_t FChildListVersion = 1;
};

// Node or the first of its following element siblings that is a T; null when none is.
template <class T>
std::shared_ptr<T> NextNodeOfClass(IXMLNode node) {
  for (; node; node = node->NextSibling())
    if (auto result = node->TryAs<T>()) return result;
  return nullptr;
}

// Node or the first of its preceding element siblings that is a T; null when none is.
template <class T>
std::shared_ptr<T> PreviousNodeOfClass(IXMLNode node) {
  for (; node; node = node->PreviousSibling())
    if (auto result = node->TryAs<T>()) return result;
  return nullptr;
}

// The node objects of a document by element: open addressing with linear probing, so a look-up
// is one multiplication and, at most half full, mostly one probe.
class TXMLNodeCache {
public:
  TXMLNodeCache() : FSlots(kInitialSlots) {}

  // The node of Element; null when none was made.
  const IXMLNode* Find(const pugi::xml_node_struct* element) const {
    for (std::size_t i = Home(element);; i = (i + 1) & Mask()) {
      const TSlot& slot = FSlots[i];
      if (slot.Key == element) return &slot.Node;
      if (!slot.Key) return nullptr;
    }
  }
  // Element must not be there yet.
  void Insert(const pugi::xml_node_struct* element, IXMLNode node);
  // Nothing when Element is not there.
  void Erase(const pugi::xml_node_struct* element);
  std::size_t size() const { return FCount; }
  void clear();
  template <class F>
  void ForEach(F&& f) {
    for (TSlot& slot : FSlots)
      if (slot.Key) f(slot.Node);
  }
  // Lets go of every node, F called with each just before, in one pass: a node nobody else holds
  // goes while it is still in the processor's cache from F's look.
  template <class F>
  void ReleaseEach(F&& f) {
    for (TSlot& slot : FSlots)
      if (slot.Key) {
        f(slot.Node);
        slot.Node.reset();
        slot.Key = nullptr;
      }
    FCount = 0;
  }

private:
  struct TSlot {
    const pugi::xml_node_struct* Key = nullptr;
    IXMLNode Node;
  };
  static constexpr std::size_t kInitialSlots = 64;
  std::size_t Mask() const { return FSlots.size() - 1; }
  std::size_t Home(const pugi::xml_node_struct* element) const {
    // Fibonacci hashing: the high bits of the product mix every bit of the address.
    return static_cast<std::size_t>((reinterpret_cast<std::uintptr_t>(element) * 0x9E3779B97F4A7C15ull) >> FShift);
  }
  void Grow();

  std::vector<TSlot> FSlots;
  std::size_t FCount = 0;
  int FShift = 64 - 6;
};

class TXMLDocument {
public:
  TXMLDocument();
  ~TXMLDocument();
  TXMLDocument(const TXMLDocument&) = delete;
  TXMLDocument& operator=(const TXMLDocument&) = delete;

  // Parses a file, its encoding decided once for the whole file (FileTextEncoding): UTF-8 with or
  // without a byte-order mark, or Windows-1252 of the older editions. Control characters XML 1.0
  // cannot hold (other than tab, LF and CR), raw or as character references, are dropped, as the
  // writer drops them. Every text and value read is UTF-8: a reference to a pair of surrogates
  // ("&#xD83D;&#xDE00;", as UTF-16 writers store a character beyond U+FFFF) gives that character,
  // one to a lone surrogate or beyond U+10FFFF gives U+FFFD. Elements nested more than
  // kMaxElementDepth deep are refused. On failure raises EXMLParseError (file, line, column) or
  // EFileError, and the document keeps what it held.
  void LoadFromFile(const std::filesystem::path& file);
  // Parses text, as LoadFromFile; SourceName names it in error messages.
  void LoadFromString(std::string_view xml, const std::string& sourceName = "string");
  // Empties the document; every node object made so far becomes unbound.
  void Clear();
  // The file last loaded; empty for a document built in memory or from a string.
  const std::filesystem::path& FileName() const { return FFileName; }

  // Root elements named Name are made by this factory.
  void RegisterDocBinding(std::string name, TNodeFactory factory);
  // The root element; null for an empty document.
  IXMLNode DocumentElement();
  // Replaces the whole tree by a new root element named Name.
  IXMLNode CreateDocumentElement(std::string_view name);
  // Binds roots named Name to class T and answers the root as T, creating the root when the
  // document is empty. Raises EXMLError when the root has another name.
  template <class T>
  std::shared_ptr<T> GetDocBinding(const std::string& name) {
    RegisterDocBinding(name, &MakeXMLNode<T>);
    IXMLNode root = DocumentElement();
    if (!root) root = CreateDocumentElement(name);
    if (root->NodeName() != name)
      throw EXMLError("the document root is \"" + root->NodeName() + "\", not \"" + name + "\"");
    if (!std::dynamic_pointer_cast<T>(root)) root = Rebind(root);
    return root->As<T>();
  }

  // Called after every change made through the node layer (not during loading).
  std::function<void()> OnChange;

  // Number of node objects alive in the cache (for tests of the caching rules).
  std::size_t CachedNodeCount() const { return FNodes.size(); }
  // Frees removed elements nobody refers to any more.
  void PurgeRemoved();

private:
  friend class TXMLNode;
  IXMLNode NodeFor(pugi::xml_node_struct* element, const TXMLNode* parentHint);
  // The node object of an element that has none yet (a new one).
  IXMLNode MakeNode(pugi::xml_node_struct* element, const TXMLNode* parentHint);
  IXMLNode Rebind(const IXMLNode& root);
  // Takes over a parsed tree.
  void Adopt(std::unique_ptr<pugi::xml_document> doc, const std::filesystem::path& file);
  void DetachAll();
  // Removes Element; NodeMayExist false says the element has no node object.
  void Park(pugi::xml_node_struct* element, bool nodeMayExist = true);
  // Whether anybody but the cache holds a node object of Element's subtree; collects the
  // node objects of the subtree.
  bool SubtreeReferenced(pugi::xml_node_struct* element, std::vector<TXMLNode*>& bound) const;
  pugi::xml_node_struct* ParkingElement();
  void NotifyChange();
  // Stamps Node and its ancestors with the current epoch.
  static void StampFrom(TXMLNode* node);

  std::unique_ptr<pugi::xml_document> FDoc;
  TXMLNodeCache FNodes;
  std::vector<std::pair<std::string, TNodeFactory>> FRootClasses;
  pugi::xml_node_struct* FParking = nullptr;
  std::size_t FParkedSincePurge = 0;
  std::filesystem::path FFileName;
};
