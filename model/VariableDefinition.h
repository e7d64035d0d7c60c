#pragma once
// Measurement-definition sets: which cephalometric measurements exist for each analysis, how
// each one is computed from landmarks and other measurements, and its norm by sex and age.
//
// A set is a read-only reference document (root "VariableDefinitionsSet"), one file per set.
// Look-ups by Id go through indexes built at the first look-up; the documents are not edited
// during a run, and after an edit Rehash brings an index up to date again.

#include <any>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "model/NodeIndex.h"
#include "model/XMLForward.h"
#include "model/XMLNode.h"

// "Calculation": the method and its operands. Each kind of operand ("Point", "Constant",
// "Variable") is counted and indexed among the children of its own name, in document order.
class TXMLCalculation : public TXMLNode {
public:
  // Text of "Method"; empty when missing.
  std::string GetMethod() const;
  int GetPointCount() const;
  int GetConstantCount() const;
  int GetVariableCount() const;
  // Text of the Index-th "Point" (from 0); empty when there is none.
  std::string GetPoint(int Index) const;
  // Text of the Index-th "Constant"; "0" when there is none, so an unlisted constant counts 0.
  std::string GetConstant(int Index) const;
  // Text of the Index-th "Variable"; empty when there is none.
  std::string GetVariable(int Index) const;
  // The Index-th child of that name itself (for the editors); null when there is none.
  IXMLNode GetPointNode(int Index) const;
  IXMLNode GetConstantNode(int Index) const;
  IXMLNode GetVariableNode(int Index) const;
};

// "VariableDefinition": one measurement with its texts, its calculation and its norms.
class TXMLVariableDef : public TXMLNode {
public:
  // Mean or deviation meaning that the definition holds no norm.
  static constexpr double NoNorm = 9999;

  // The child "Calculation"; null when missing.
  IXMLCalculation GetCalculation() const;
  // Attribute "Id": the Id of the measured variable; empty when missing.
  std::string GetIdentifier() const;
  // Texts of the children "Name", "Description", "Reference"; empty when missing.
  std::string GetName() const;
  std::string GetDescription() const;
  // Another variable of the analysis, preceded by a sign character ("-" compares reversed).
  std::string Reference() const;
  // What of the norm was estimated for the data set rather than read from a published table
  // (the child "EstimatedNorm": "the whole norm", "the child means, 7 to 16 years"); "the norm"
  // when that element is there without text; empty for a measured standard.
  std::string EstimatedNorm() const;

  // Norm mean for Sex ("Male", "Female") at Age years: "Mean"+Sex+"Adult" when IsAdult or
  // Age > 16; else from the ten means of "Mean"+Sex+"7_16" (ages 7..16), the 7-year mean below
  // 7 and linear between whole years. NoNorm when the element needed is missing or empty (or
  // Age is not a number). A norm text that is no real (or not ten of them) raises EConvertError.
  double Mean(std::string_view Sex, double Age, bool IsAdult) const;
  // (Value - Mean) in standard deviations of "Std"+Sex. NoNorm when that element is missing or
  // empty, when it is 0, or when the result is not finite. A text that is no real raises
  // EConvertError.
  double Deviation(std::string_view Sex, double Mean, double Value) const;

protected:
  void AfterConstruction() override;

private:
  // A norm text as read: its values, none when the text is empty or missing. Every variable of
  // every analysis asks for its norms, so each text is read once until the definition changes.
  struct TNorm {
    std::string Element;
    std::uint64_t At;
    std::vector<double> Values;
  };
  // Ten means ("7_16") or one value; raises as Mean and Deviation do.
  const std::vector<double>& Norm(const std::string& element, bool tenMeans) const;
  mutable std::deque<TNorm> FNorms;
};

// "VariableDefinitionGroup": definitions shown together in the variable grid.
class TXMLVariableDefGroup : public TXMLNode {
public:
  // The definitions in document order; null after the last (other elements are skipped).
  IXMLVariableDef GetFirst() const;
  IXMLVariableDef GetNext(const IXMLVariableDef& Current) const;

protected:
  void AfterConstruction() override;
};

// A definition as the evaluator reads it, its texts taken once.
struct TDefinitionPlan {
  IXMLVariableDef Def;
  // Its "Calculation" is there.
  bool HasCalculation = false;
  std::string Id, Method, Reference;
  // The texts of the "Point", "Constant" and "Variable" operands in document order.
  std::vector<std::string> Points, Constants, Variables;
  // The attribute "Visible" is not "False".
  bool Visible = true;
  // Its own Id is among its variable operands.
  bool ReadsItself = false;
  // What it measures can depend on an analysis of another data set: it has a "ref." or "base."
  // operand, or a variable operand or partner of its own analysis that is such a measurement.
  bool ReadsOtherDataSets = false;

  // The Index-th constant; "0" when there is none.
  const std::string& Constant(std::size_t Index) const;
};

// The definitions of one analysis as the evaluator runs them: groups in document order, each
// group's definitions in order.
struct TMeasurementPlan {
  std::vector<TDefinitionPlan> Definitions;
  // Some definition reads a variable of its own analysis (or a partner) that is measured at or
  // after it, or two definitions share an Id: what one measurement writes then depends on the
  // measurement before.
  bool OrderMatters = false;
  // Some definition reads an analysis of another data set ("ref.", "base.").
  bool ReadsOtherDataSets = false;
  // Some "ref." or "base." variable operand names a variable measured at or after its
  // definition: the order matters where the analysis is its own reference (the first stage).
  bool OrderMattersAsItsOwnReference = false;
  // The other analyses of the same data set that an operand names ("UpperArch.x" within
  // "LowerArch"), each once.
  std::vector<std::string> OtherAnalyses;
};

// The plan entry of one definition (ReadsOtherDataSets from its own operands only).
TDefinitionPlan MakeDefinitionPlan(const IXMLVariableDef& Def);

// "VariableDefinitions": the definitions of one analysis (Id "Lateral", "Frontal", ...).
class TXMLVariableDefs : public TXMLNode {
public:
  // The plan of the definitions, kept until something below this element changes (with the
  // shortcut KeepDefinitionPlans; else made again on every call).
  const TMeasurementPlan& MeasurementPlan();

  // The groups in document order; null after the last (other elements are skipped).
  IXMLVariableDefGroup GetFirst() const;
  IXMLVariableDefGroup GetNext(const IXMLVariableDefGroup& Current) const;
  // The first definition over all groups in order whose Id equals Id; null when none.
  IXMLVariableDef GetVariableDef(std::string_view Id);
  // Rebuilds the Id index after the definitions were edited.
  void Rehash();

protected:
  void AfterConstruction() override;

private:
  TXMLNodeIndex<TXMLVariableDef> FDefsById;
  TMeasurementPlan FPlan;
  // The change epoch the plan was made at; 0: none.
  std::uint64_t FPlanAt = 0;
};

// Root "VariableDefinitionsSet": one definition set, its Id being the name in the Variable menu.
class TXMLVariableDefsSet : public TXMLNode {
public:
  // The "VariableDefinitions" child whose Id equals Name (an analysis name); the last one when
  // several share it; null when none.
  IXMLVariableDefs GetVariableDefs(std::string_view Name);
  // Rebuilds the Id index after the set was edited.
  void Rehash();

  // The menu command the main window made for the set (a handle of its own type, kept here
  // without being part of the document); empty until set.
  const std::any& Action() const { return FAction; }
  void SetAction(std::any Value) { FAction = std::move(Value); }

protected:
  void AfterConstruction() override;

private:
  TXMLNodeIndex<TXMLVariableDefs> FDefsById;
  std::any FAction;
};

// Every definition set of a folder. Not a node: it owns the loaded documents, so the sets it
// answers become unbound once it is destroyed.
class TXMLVariableDefsSets {
public:
  // No sets.
  TXMLVariableDefsSets() = default;
  // Loads every "*.xml" file of Path (extension in any letter case) in sorted file-name order,
  // so which of two sets with one Id wins does not depend on the file system. Files whose root
  // is not "VariableDefinitionsSet" are skipped; a missing folder gives no sets. A file that
  // cannot be read or does not parse raises EFileError or EXMLParseError naming the file; a
  // folder that cannot be listed raises EFileError.
  explicit TXMLVariableDefsSets(const std::filesystem::path& Path);

  TXMLVariableDefsSets(TXMLVariableDefsSets&&) = default;
  TXMLVariableDefsSets& operator=(TXMLVariableDefsSets&&) = default;
  TXMLVariableDefsSets(const TXMLVariableDefsSets&) = delete;
  TXMLVariableDefsSets& operator=(const TXMLVariableDefsSets&) = delete;
  ~TXMLVariableDefsSets();

  // Number of loaded sets.
  int GetSize() const { return static_cast<int>(VariableDefsSets.size()); }
  // The first loaded set whose Id equals Id; null when none.
  IXMLVariableDefsSet GetVariableDefsSet(std::string_view Id) const;
  // The set at a load position (0 for the first); null outside the range. Reaches each of two
  // sets that share one Id.
  IXMLVariableDefsSet GetVariableDefsSetAt(int Index) const;
  // The sets' Ids in load order, duplicates included (the Variable menu's entries).
  const std::vector<std::string>& VariableDefsSetNames() const { return FVariableDefsSetNames; }

private:
  std::vector<std::unique_ptr<TXMLDocument>> FDocuments;
  std::vector<IXMLVariableDefsSet> VariableDefsSets;
  std::vector<std::string> FVariableDefsSetNames;
  std::unordered_map<std::string, std::size_t> FFirstById;
};
