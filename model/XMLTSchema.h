#pragma once
// The system's schema document: the schema reader plus the operations that build documents in the
// order and with the mandatory children that the schema gives.

#include <string_view>

#include "model/XMLForward.h"
#include "model/XMLSchema.h"

class TXMLTSchemaDoc : public TXMLSchemaDoc {
public:
  // The declaration of a document node, found by following its element names from the document
  // element down; a node below an element of simple type gets that element's declaration. Null
  // for a null or removed node, and where the path leaves the schema.
  IXMLElementDef DetermineNodeElementDef(const IXMLNode& node) const;
  // The data type of that declaration; null when the node has none.
  IXMLTypeDef DetermineNodeType(const IXMLNode& node) const;
  // Adds an empty child element Name to Node directly behind the last child whose name the
  // node's sequence declares before Name (first when there is none). Without a complex type
  // for Node, or for a name the sequence does not declare, the child is appended. Raises
  // EXMLError when Node is null or no longer bound.
  IXMLNode InsertNode(const IXMLNode& node, std::string_view name) const;
  // Appends to Node, in sequence order, one child for every declaration with minOccurs above 0,
  // its text the declaration's default, each filled the same way; existing children are not
  // looked at. A null TypeDef means Node's own type; a type that is not complex, and a null or
  // unbound Node, add nothing. Raises EXMLError, adding nothing, when the schema requires an
  // endless tree or one of more than 100,000 elements.
  void CreateChildTree(const IXMLNode& node, const IXMLTypeDef& typeDef = nullptr) const;
};
