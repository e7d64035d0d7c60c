#include "model/DataSetColor.h"

#include <string>

#include "model/Environment.h"

int DataSetColor(const IXMLEnvironment& Environment, EDataSetKind Kind, std::string_view Type) {
  const std::string_view group = Kind == EDataSetKind::Stage ? "Stage.Colors." : "Simulation.Colors.";
  return Environment->GetColor(std::string(group) + std::string(Type));
}
