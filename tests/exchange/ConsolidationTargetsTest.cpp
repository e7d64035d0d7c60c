// Consolidation never loses a picture: pictures of one name from different folders get targets
// of their own, a file that two pictures share is copied for each, and an original is offered
// for deletion only when every picture that used it points at a copy holding its bytes.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/exchange/ExchangeFixtures.h"
#include "exchange/PatientTools.h"
#include "model/Collections.h"
#include "model/Picture.h"
#include "model/PointData.h"
#include "model/Stage.h"

namespace {

using namespace exchange_test;

struct Script : IConsolidationPrompt {
  std::vector<EReplaceAnswer> Replace;
  std::vector<std::string> Asked, Offered;
  EReplaceAnswer AskReplace(const std::string& text) override {
    Asked.push_back(text);
    EReplaceAnswer answer = Replace.empty() ? EReplaceAnswer::No : Replace.front();
    if (!Replace.empty()) Replace.erase(Replace.begin());
    return answer;
  }
  bool AskDeleteTemporary(const std::string& text) override {
    Offered.push_back(text);
    return true;
  }
};

struct Picture {
  int Stage;
  const char* Analysis;
  std::string File;  // below the test's root
};

struct Case {
  const char* Name;
  const char* Mode;
  std::map<std::string, std::string> Files;  // laid out first: file below the root -> bytes
  std::vector<Picture> Pictures;             // each an X-ray
  std::vector<EReplaceAnswer> Replace;
  std::vector<std::string> After;    // each picture's file afterwards, below the root
  std::vector<std::string> Offered;  // the originals offered for deletion, in order
};

const std::string S1 = "xray/4711/Stage1/", S2 = "xray/4711/Stage2/";

TEST(ConsolidationTargets, NoPictureIsLostOrLeftWithoutItsFile) {
  const Case cases[] = {
      {"one name from two folders in one stage", "Expert", {{"a/ceph.bmp", "lateral"}, {"b/ceph.bmp", "frontal"}},
       {{1, "Lateral", "a/ceph.bmp"}, {1, "Frontal", "b/ceph.bmp"}}, {},
       {S1 + "ceph.bmp", S1 + "ceph_2.bmp"}, {"a/ceph.bmp", "b/ceph.bmp"}},
      {"one file for two stages", "Standard", {{"a/ceph.bmp", "lateral"}},
       {{1, "Lateral", "a/ceph.bmp"}, {2, "Lateral", "a/ceph.bmp"}}, {},
       {S1 + "ceph.bmp", S2 + "ceph.bmp"}, {"a/ceph.bmp"}},
      {"one file for two stages, the second copy declined", "Standard",
       {{"a/ceph.bmp", "lateral"}, {S2 + "ceph.bmp", "older"}},
       {{1, "Lateral", "a/ceph.bmp"}, {2, "Lateral", "a/ceph.bmp"}}, {EReplaceAnswer::No},
       {S1 + "ceph.bmp", "a/ceph.bmp"}, {}},
      {"one file for both X-rays of a stage", "Standard", {{"a/ceph.bmp", "lateral"}},
       {{1, "Lateral", "a/ceph.bmp"}, {1, "Frontal", "a/ceph.bmp"}}, {},
       {S1 + "ceph.bmp", S1 + "ceph.bmp"}, {"a/ceph.bmp"}},
      {"a target that another stage's picture still uses", "Expert",
       {{"a/ceph.bmp", "first"}, {S1 + "ceph.bmp", "second"}},
       {{1, "Lateral", "a/ceph.bmp"}, {2, "Lateral", S1 + "ceph.bmp"}}, {},
       {S1 + "ceph_2.bmp", S2 + "ceph.bmp"}, {"a/ceph.bmp", S1 + "ceph.bmp"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const fs::path root = Scratch("targets");
    for (const auto& [file, bytes] : c.Files) WriteBytes(root / file, bytes);
    std::string stages;
    for (int no : {1, 2}) {
      stages += "<Stage><No>" + std::to_string(no) + "</No>";
      for (const char* analysis : {"Lateral", "Frontal"})
        for (const Picture& p : c.Pictures)
          if (p.Stage == no && std::string(p.Analysis) == analysis)
            stages += std::string("<") + analysis + "><Xray><Filename>" + (root / p.File).string() +
                      "</Filename></Xray></" + analysis + ">";
      stages += "</Stage>";
    }
    TXMLDocument doc;
    doc.LoadFromString("<Patient><MainData><Identifier>4711</Identifier></MainData><Stages>" + stages +
                       "</Stages><Simulations/></Patient>");
    IXMLPatient patient = GetPatient(doc);
    Settings env(root / "data", root / "xray", root / "photo", root / "model", c.Mode);
    auto xray = [&](const Picture& p) {
      IXMLStage stage = patient->Stages()->GetStageByNo(p.Stage);
      return (std::string(p.Analysis) == "Lateral" ? stage->Lateral() : stage->Frontal())->GetPicture("Xray");
    };
    std::vector<std::string> bytes;
    for (const Picture& p : c.Pictures) bytes.push_back(Bytes(root / p.File));
    auto consolidate = [&](Script& prompt) {
      ConsolidatePatient(patient, "4711", env.Env, prompt, [](const fs::path& f) { WriteBytes(f, "patient"); });
    };

    Script prompt;
    prompt.Replace = c.Replace;
    consolidate(prompt);
    std::vector<std::string> after;
    for (const Picture& p : c.Pictures) after.push_back(xray(p)->GetFilename());
    std::vector<std::string> expectedAfter, expectedOffered;
    for (const std::string& file : c.After) expectedAfter.push_back((root / file).string());
    for (const std::string& file : c.Offered) expectedOffered.push_back(DeleteTemporaryQuestion((root / file).string()));
    EXPECT_EQ(after, expectedAfter);
    EXPECT_EQ(prompt.Offered, expectedOffered);
    EXPECT_EQ(prompt.Asked.size(), c.Replace.size());
    // Every picture still has its own bytes behind its name; a declined target keeps its own.
    for (std::size_t i = 0; i < c.Pictures.size(); ++i) EXPECT_EQ(Bytes(after[i]), bytes[i]) << after[i];
    if (!c.Replace.empty()) {
      EXPECT_EQ(Bytes(root / S2 / "ceph.bmp"), "older");
    }

    // Again: the names hold, nothing more is copied or offered.
    Script again;
    consolidate(again);
    for (std::size_t i = 0; i < c.Pictures.size(); ++i) EXPECT_EQ(xray(c.Pictures[i])->GetFilename(), after[i]);
    EXPECT_TRUE(again.Offered.empty());
  }
}

}  // namespace
