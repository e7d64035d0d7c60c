#pragma once
// The measured variables of an analysis: element "Variables" with one "Variable" per
// measurement that could be computed. Derived data, deleted and rebuilt by every recomputation.

#include <deque>
#include <memory>
#include <string>
#include <string_view>

#include "model/XMLNode.h"
#include "model/hash.h"

// Element "Variable" [Id, Visible] with the children "Value", "Mean", "Deviation" and
// "Interpretation". Values are reals with "." as the decimal separator: degrees for angles,
// millimetres for lengths and coordinates, plain numbers for proportions and combinations.
class TXMLVariable : public TXMLNode {
public:
  // Texts of the children "Value", "Mean", "Deviation", "Interpretation"; empty when missing.
  std::string VarValue() const;
  std::string Mean() const;
  std::string Deviation() const;
  // The texts as reals; raise EConvertError for an empty or malformed text.
  double RealValue() const;
  double RealMean() const;
  double RealDeviation() const;
  // Empty, "D" or "C".
  std::string Interpretation() const;

  // Set a child's text, appending the child when missing.
  void SetVarValue(std::string_view Value);
  void SetMean(std::string_view Value);
  void SetDeviation(std::string_view Value);
  void SetInterpretation(std::string_view Value);
  // The text a real is stored as: FloatToStrDot, empty for a non-finite value (no value).
  static std::string RealText(double Value);
  // Write Value with FloatToStrDot; a non-finite value leaves the text empty (no value).
  void SetRealValue(double Value);
  void SetRealMean(double Value);
  void SetRealDeviation(double Value);
  // Sets the attribute "Visible" to "True" or "False".
  void SetVisible(bool Value);

  // True unless the attribute "Visible" is exactly "False" (missing counts as visible).
  bool Visible() const;
  // The attribute "Id"; empty when missing.
  std::string Id() const;
};

// Element "Variables" [Expanded] of an analysis. Variables are found by Id through an index from
// Id to the child. The index follows AddVariable, DeleteVariable
// and DeleteAllVariables; code that adds or removes "Variable" elements otherwise calls Rehash.
class TXMLVariables : public TXMLNode {
public:
  // The variable the index holds for Id; null when Id is not indexed. An index entry that no
  // longer points at a variable of that Id is rebuilt first.
  IXMLVariable GetVariable(std::string_view Id);
  // Appends a variable of that Id with empty "Value", "Mean", "Deviation", "Interpretation"
  // and indexes it, without looking for one already there: a second variable of the same Id
  // takes over the index entry. Null when the node is unbound.
  IXMLVariable AddVariable(std::string_view Id);
  // Empties the value, mean and deviation of the variable; its interpretation and visibility
  // stay. Nothing when there is no such variable.
  void ClearVariable(std::string_view Id);
  // Removes the variable and re-indexes the rest; nothing when there is no such variable.
  void DeleteVariable(std::string_view Id);
  // Removes every child and empties the index.
  void DeleteAllVariables();
  // The variables in document order (other elements skipped); null after the last.
  IXMLVariable GetFirst() const;
  IXMLVariable GetNext(const IXMLNode& Current) const;
  // Rebuilds the index from the children: each element's "Id" to that element; where several
  // share an Id the last one wins.
  void Rehash();

protected:
  void AfterConstruction() override;

private:
  IXMLVariable IndexedVariable(std::string_view Id) const;

  // Id -> slot of the child. Weak, so that the index never keeps a removed element alive; a
  // slot whose element has left this set is found stale and the index rebuilt.
  std::unique_ptr<THash> HashedVariables = std::make_unique<THash>();
  std::deque<std::weak_ptr<TXMLNode>> FSlots;
};
