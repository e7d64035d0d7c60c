#pragma once
// A patient's data sets as texts by place, to compare a document after a fast or partial road
// with the same document after the full one.

#include <map>
#include <string>

#include "model/Patient.h"
#include "model/XMLNode.h"

namespace patient_texts {

// Every text below the stages and the simulations by its place: the element names down to it,
// each with its "Id" ("Stages/Stage#3/Lateral/CalculatedPoints/Point[pg]/X"), so that points and
// variables compare by name whatever their order.
using TTexts = std::map<std::string, std::string>;

inline void Collect(const IXMLNode& Node, const std::string& Place, TTexts& Texts) {
  std::map<std::string, int> seen;
  bool children = false;
  for (const IXMLNode& child : Node->Children()) {
    children = true;
    std::string name = child->NodeName();
    if (const std::string id = child->Attribute("Id"); !id.empty()) name += "[" + id + "]";
    else if (const std::string no = child->ChildText("No"); !no.empty()) name += "#" + no;
    if (const int n = seen[name]++; n > 0) name += "(" + std::to_string(n) + ")";
    Collect(child, Place + "/" + name, Texts);
  }
  if (!children) Texts[Place] = Node->Text();
}

inline TTexts Texts(const IXMLPatient& Patient) {
  TTexts texts;
  Collect(Patient->Stages(), "Stages", texts);
  Collect(Patient->Simulations(), "Simulations", texts);
  return texts;
}

// The places whose texts differ (a place one side lacks counts), the first few written out.
inline int Differences(const TTexts& Fast, const TTexts& Full, std::string& Shown) {
  int count = 0;
  const auto note = [&](const std::string& place, const std::string& fast, const std::string& full) {
    if (++count <= 8) Shown += "\n  " + place + ": " + fast + " after the fast path, " + full + " after the full one";
  };
  for (const auto& [place, text] : Fast) {
    const auto other = Full.find(place);
    if (other == Full.end()) note(place, "\"" + text + "\"", "none");
    else if (other->second != text) note(place, text, other->second);
  }
  for (const auto& [place, text] : Full)
    if (!Fast.count(place)) note(place, "none", "\"" + text + "\"");
  return count;
}

}  // namespace patient_texts
