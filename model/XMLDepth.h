#pragma once
// The node layer's limit on nesting. The patient schema nests its elements eight deep and lets
// point groups hold point groups; no document of the system comes near this limit. A deeper one
// is refused when read: the writer, the editors and the recomputation walk the tree recursively,
// and every level adds two blanks to each line below it.
// For the node layer's sources only (pugixml types).

#include <pugixml.hpp>

constexpr int kMaxElementDepth = 256;

// The first element, in document order, nested deeper than kMaxElementDepth below Root (its
// children are at depth 1); empty when there is none. Walks without recursion.
inline pugi::xml_node ElementDeeperThanLimit(const pugi::xml_node& Root) {
  int depth = 0;
  pugi::xml_node n = Root;
  for (;;) {
    pugi::xml_node child = n.type() == pugi::node_element || n == Root ? n.first_child() : pugi::xml_node();
    while (child && child.type() != pugi::node_element) child = child.next_sibling();
    if (child) {
      if (++depth > kMaxElementDepth) return child;
      n = child;
      continue;
    }
    // Up to the next element sibling of n or of an ancestor below Root.
    for (;;) {
      if (n == Root) return {};
      pugi::xml_node next = n.next_sibling();
      while (next && next.type() != pugi::node_element) next = next.next_sibling();
      if (next) {
        n = next;
        break;
      }
      n = n.parent();
      --depth;
    }
  }
}
