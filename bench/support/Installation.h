#pragma once
// An installation of the program for the window benchmarks: the shipped System/ and settings,
// the settings' data folders pointing below one temporary root, as the tests' own.

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/window/Startup.h"
#include "tests/app/TempFolder.h"
#include "tests/common/ShippedReferences.h"

namespace bench {

struct TInstallation {
  TempFolder Root;
  std::filesystem::path Program = Root / "program";
  std::filesystem::path Patients = Root / "patients";
  std::filesystem::path Xray = Root / "xray";
  std::filesystem::path Photo = Root / "photo";
  TInstallation() {
    for (const char* folder : {"program", "patients", "xray", "photo", "model"})
      std::filesystem::create_directories(Root / folder);
    std::filesystem::copy(kResources / "System", Program / "System", std::filesystem::copy_options::recursive);
    std::string settings = FileBytes(kResources / "Quarn.cfg");
    const char* const folders[][2] = {{"Patients", "patients"}, {"Xray", "xray"}, {"Photo", "photo"}, {"Model", "model"}};
    for (const auto& [setting, folder] : folders) {
      const std::string from = std::string("~/Quarn4/") + setting + "/";
      const auto at = settings.find(from);
      if (at == std::string::npos) std::abort();
      settings.replace(at, from.size(), (Root / folder).string() + "/");
    }
    WriteText(Program / "Quarn.cfg", settings);
  }
  std::filesystem::path CommonData() const { return Root / "xdg"; }
  TStartupSettings Settings() const { return {Program, CommonData(), {"quarn4"}}; }
};

}  // namespace bench
