// The folders a new user meets: the first start makes the patient and picture folders of the
// settings that lie below the home folder (a missing key or an unmakeable folder passed over,
// what is there kept), and a file dialog given a folder that is not there starts in the home folder, keeping
// the proposed file's name.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/app/TempFolder.h"
#include "app/logic/DataFolders.h"
#include "model/Environment.h"
#include "model/XMLNode.h"

namespace fs = std::filesystem;

TEST(DataFolders, TheFirstStartMakesTheConfiguredFoldersBelowTheHomeFolder) {
  TempFolder home, elsewhere;
  WriteText(home / "blocker", "a file where a folder should go");
  WriteText(home / "patients" / "SP-0001.q4xd", "kept");
  const std::string relative = "quarn4-relative-" + home.Path().filename().string() + "/";
  const auto settings = [](const std::string& Korvi, const std::string& Xray, const std::string& Photo,
                           const std::string& Model) {
    return "<Environment><Data><KorviPath>" + Korvi + "</KorviPath><XrayPath>" + Xray + "</XrayPath><PhotoPath>" +
           Photo + "</PhotoPath><ModelPath>" + Model + "</ModelPath></Data></Environment>";
  };
  TXMLDocument doc;
  doc.LoadFromString(settings((home / "patients").string() + "/", (home / "deep" / "er" / "xray").string() + "/",
                              relative, (home / "blocker" / "model").string() + "/"));
  const std::vector<std::string> made = CreateDataFolders(GetEnvironment(doc), home.Path().string());
  EXPECT_EQ(made, (std::vector<std::string>{(home / "patients").string() + "/", (home / "deep" / "er" / "xray").string() + "/"}));
  EXPECT_TRUE(fs::is_directory(home / "deep" / "er" / "xray"));
  EXPECT_EQ(ReadText(home / "patients" / "SP-0001.q4xd"), "kept");
  EXPECT_FALSE(fs::exists(relative)) << "a relative folder lands wherever the program was started";
  EXPECT_TRUE(fs::is_regular_file(home / "blocker"));

  // Outside the home folder (a share that may not be mounted) nothing is made; one that is there
  // is kept in the answer.
  fs::create_directories(elsewhere / "there");
  TXMLDocument outside;
  outside.LoadFromString(settings((elsewhere / "patients").string() + "/", (elsewhere / "there").string(),
                                  (home / ".." / elsewhere.Path().filename() / "photo").string(), "/"));
  EXPECT_EQ(CreateDataFolders(GetEnvironment(outside), home.Path().string()),
            (std::vector<std::string>{(elsewhere / "there").string(), "/"}));
  EXPECT_FALSE(fs::exists(elsewhere / "patients"));
  EXPECT_FALSE(fs::exists(elsewhere / "photo"));

  // Settings without some of the keys, and none at all.
  TXMLDocument partial;
  partial.LoadFromString("<Environment><Data><XrayPath>" + (home / "only").string() + "</XrayPath></Data></Environment>");
  EXPECT_EQ(CreateDataFolders(GetEnvironment(partial), home.Path().string()),
            std::vector<std::string>{(home / "only").string()});
  EXPECT_TRUE(CreateDataFolders(nullptr, home.Path().string()).empty());
}

TEST(DataFolders, ADialogStartsInTheHomeFolderWhenItsFolderIsMissing) {
  TempFolder root;
  fs::create_directories(root / "patients");
  fs::create_directories(root / "x.y");
  const std::string home = (root / "home").string();
  const std::string there = (root / "patients").string(), gone = (root / "gone").string();
  struct Case {
    std::string Proposal, Start;
  };
  const Case cases[] = {
      {there + "/", there + "/"},
      {there, there},
      {(root / "x.y").string(), (root / "x.y").string()},  // a folder, though it looks like a file
      {there + "/SP-0001.q4xd", there + "/SP-0001.q4xd"},
      {there + "/SP-0001", home},  // no suffix: a folder that is not there
      {gone + "/", home},
      {gone, home},
      {gone + "/SP-0001.q4xa", home + "/SP-0001.q4xa"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(DialogStartPath(c.Proposal, home), c.Start) << c.Proposal;
}
