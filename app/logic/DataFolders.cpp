#include "app/logic/DataFolders.h"

#include <filesystem>
#include <system_error>

#include "model/Environment.h"
#include "model/Errors.h"

namespace fs = std::filesystem;

std::vector<std::string> CreateDataFolders(const IXMLEnvironment& Environment) {
  std::vector<std::string> made;
  if (!Environment) return made;
  for (const std::string& key : DataFolderKeys) {
    std::string folder;
    try {
      folder = Environment->GetPropertyText(key);
    } catch (const EXMLError&) {
      continue;
    }
    // A relative folder would land wherever the program happens to be started.
    const fs::path path(folder);
    if (folder.empty() || !path.is_absolute()) continue;
    std::error_code error;
    fs::create_directories(path, error);
    if (fs::is_directory(path, error)) made.push_back(folder);
  }
  return made;
}

std::string DialogStartPath(const std::string& Proposal, const std::string& Home) {
  if (Proposal.empty()) return Proposal;
  std::error_code error;
  const fs::path path(Proposal);
  if (fs::is_directory(path, error)) return Proposal;
  const bool folder = Proposal.back() == '/' || !path.has_extension();
  if (folder) return Home;
  const fs::path parent = fs::absolute(path, error).parent_path();
  if (!error && fs::is_directory(parent, error)) return Proposal;
  return (fs::path(Home) / path.filename()).string();
}
