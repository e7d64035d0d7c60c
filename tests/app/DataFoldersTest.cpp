// The folders a new user meets: the first start makes the patient and picture folders of the
// settings (absolute ones only, a missing key or an unmakeable folder passed over, what is there
// kept), and a file dialog given a folder that is not there starts in the home folder, keeping
// the proposed file's name.
#include <gtest/gtest.h>

#include <filesystem>

#include "TempFolder.h"
#include "app/logic/DataFolders.h"
#include "model/Environment.h"
#include "model/XMLNode.h"

namespace fs = std::filesystem;

TEST(DataFolders, TheFirstStartMakesTheConfiguredFoldersItCan) {
  TempFolder root;
  WriteText(root / "blocker", "a file where a folder should go");
  WriteText(root / "patients" / "SP-0001.q4xd", "kept");
  const std::string relative = "quarn4-relative-" + root.Path().filename().string() + "/";
  TXMLDocument doc;
  doc.LoadFromString("<Environment><Data><KorviPath>" + (root / "patients").string() + "/</KorviPath><XrayPath>" +
                     (root / "deep" / "er" / "xray").string() + "/</XrayPath><PhotoPath>" + relative +
                     "</PhotoPath><ModelPath>" + (root / "blocker" / "model").string() +
                     "/</ModelPath></Data></Environment>");
  const std::vector<std::string> made = CreateDataFolders(GetEnvironment(doc));
  EXPECT_EQ(made, (std::vector<std::string>{(root / "patients").string() + "/", (root / "deep" / "er" / "xray").string() + "/"}));
  EXPECT_TRUE(fs::is_directory(root / "deep" / "er" / "xray"));
  EXPECT_EQ(ReadText(root / "patients" / "SP-0001.q4xd"), "kept");
  EXPECT_FALSE(fs::exists(relative)) << "a relative folder lands wherever the program was started";
  EXPECT_TRUE(fs::is_regular_file(root / "blocker"));

  // Settings without some of the keys, and none at all.
  TXMLDocument partial;
  partial.LoadFromString("<Environment><Data><XrayPath>" + (root / "only").string() + "</XrayPath></Data></Environment>");
  EXPECT_EQ(CreateDataFolders(GetEnvironment(partial)), std::vector<std::string>{(root / "only").string()});
  EXPECT_TRUE(CreateDataFolders(nullptr).empty());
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
