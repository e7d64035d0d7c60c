#pragma once
// A document node held by what was drawn from it, without keeping it alive.

#include <memory>

// Equal to another reference to the same node only, never to a node made later at the same
// address: the node's control block outlives it in every weak reference.
template <class T>
class TNodeRef {
public:
  TNodeRef() = default;
  TNodeRef(const std::shared_ptr<T>& Node) : FNode(Node) {}
  bool operator==(const TNodeRef& Other) const {
    return !FNode.owner_before(Other.FNode) && !Other.FNode.owner_before(FNode);
  }

private:
  std::weak_ptr<T> FNode;
};
