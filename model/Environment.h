#pragma once
// The settings document: root "Environment" of the configuration file.
//
// Settings are read and written by dotted paths ("View.DefaultZoom", "Stage.Colors.MA"): each
// part selects, below the element reached so far, the first child of that name or else the first
// child whose attribute "Id" equals the part. Every key the system reads exists in a current
// document (the default configuration and the upgrade provide it), so a path that names nothing
// is an error, not a default.

#include <string>
#include <string_view>

#include "model/XMLNode.h"

enum class EMode { MStandard, MExpert };

class TXMLEnvironment : public TXMLNode {
public:
  // The settings version that UpdateEnvironment brings every document to.
  static constexpr std::string_view CurrentVersion = "2.7";

  // Text of the element the path names (empty when it holds no text). Raises EXMLError naming
  // the path when a part names neither a child nor a child's "Id"; an empty part names nothing.
  // A folder of the "Data" group that begins with "~/" is read below $HOME; without a HOME it
  // stays as stored. The document keeps the stored text.
  std::string GetPropertyText(std::string_view PropertyString) const;
  // Sets the text of the element the path names. Raises EXMLError naming the path when it names
  // nothing, and refuses (EXMLError, document unchanged) an element that holds child elements,
  // whose text would replace a whole settings group.
  void SetPropertyText(std::string_view PropertyString, std::string_view Value);
  // True exactly when the text is "True" (case-sensitive). A missing key raises as above.
  bool GetBoolean(std::string_view PropertyString) const;
  // The text read as a real with "." as decimal separator; text that is not a number raises
  // EConvertError naming the path and the text.
  double GetReal(std::string_view PropertyString) const;
  // The text read as a decimal integer; text that is not one (or beyond 32 bits) raises
  // EConvertError naming the path and the text.
  int GetInteger(std::string_view PropertyString) const;
  // A Windows colour value (red in the lowest byte, no alpha; drawn with full alpha), stored as
  // a decimal integer. Raises as GetInteger.
  int GetColor(std::string_view PropertyString) const;
  // MExpert when "Main.Mode" is exactly "Expert", else MStandard; raises when the key is missing.
  EMode GetMode() const;

  // Brings a document of an older version (attribute "Version", compared as text; missing reads
  // as "") up to CurrentVersion in place. True when it was already current and nothing changed;
  // false when it was upgraded (the caller then rewrites the file). Before any change it checks
  // the groups the pending steps need ("Simulation"/"TreatmentScenarios", "Main", "View",
  // "Stage", the old "Digitizer") and raises EXMLError naming the first one missing, leaving the
  // document as it was.
  bool UpdateEnvironment();

private:
  IXMLNode FindProperty(std::string_view PropertyString) const;
  IXMLNode NodeOfProperty(std::string_view PropertyString) const;
  void RequireGroups(std::string_view Version) const;

  void UpdateSimulationParameters2_2();
  void UpdateVariableParameters2_2();
  void UpdateParameters2_3();
  void UpdateSimulationParameters2_4();
  void UpdateSimulationParameters2_5();
  void UpdateViewParameters2_6();
  void UpdateStageParameters2_7();
};

// The settings root of Doc, binding roots named "Environment" to TXMLEnvironment; an empty
// document gets a new empty root. Raises EXMLError when the root has another name.
IXMLEnvironment GetEnvironment(TXMLDocument& Doc);
