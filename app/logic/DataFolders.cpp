#include "app/logic/DataFolders.h"

#include <filesystem>
#include <system_error>

#include "model/Environment.h"
#include "model/Errors.h"

namespace fs = std::filesystem;

namespace {

// Whether Folder lies inside Home (lexically: "~/../x" does not).
bool BelowHome(const fs::path& Folder, const std::string& Home) {
  if (Home.empty() || !Folder.is_absolute()) return false;
  const fs::path home = fs::path(Home).lexically_normal();
  const fs::path inside = Folder.lexically_normal().lexically_relative(home);
  return !inside.empty() && *inside.begin() != ".." && inside != ".";
}

}  // namespace

std::vector<std::string> CreateDataFolders(const IXMLEnvironment& Environment, const std::string& Home) {
  std::vector<std::string> made;
  if (!Environment) return made;
  for (const std::string& key : DataFolderKeys) {
    std::string folder;
    try {
      folder = Environment->GetPropertyText(key);
    } catch (const EXMLError&) {
      continue;
    }
    const fs::path path(folder);
    std::error_code error;
    if (!fs::is_directory(path, error) && BelowHome(path, Home)) fs::create_directories(path, error);
    if (!folder.empty() && fs::is_directory(path, error)) made.push_back(folder);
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
