// The batch import on a tree of old files: what is found, the exact log, the keywords, a stop
// between files, failed files logged while the rest go on, and what a failed or repeated
// conversion must not leave behind.

#include <gtest/gtest.h>

#include <string>

#include "tests/exchange/ExchangeFixtures.h"
#include "exchange/BatchImport.h"
#include "model/Collections.h"
#include "model/Encoding.h"
#include "model/Errors.h"
#include "model/Patient.h"
#include "model/Picture.h"
#include "model/PointData.h"
#include "model/Stage.h"
#include "tests/common/ShippedReferences.h"

namespace {

using namespace exchange_test;

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// A previous-edition file: version 3.4 with one "Resolution" a picture, written in the code
// page, names with æ, ø and å.
std::string OldQxd() {
  std::string text = Bytes(kData / "WholePatient.q4xd");
  text = Replaced(text, "<Version>3.6</Version>", "<Version>3.4</Version>");
  text = Replaced(text, "<ResolutionX>72</ResolutionX>\r\n", "<Resolution>72</Resolution>\r\n");
  text = Replaced(text, "<ResolutionX>72</ResolutionX>\n", "<Resolution>72</Resolution>\n");
  for (const char* eol : {"\r\n", "\n"})
    for (const char* indent : {"          ", "        "})
      text = Replaced(text, std::string(indent) + "<ResolutionY>72</ResolutionY>" + eol, "");
  text = Replaced(text, "<FirstName>Søren</FirstName>", "<FirstName>Søren Bjørnå</FirstName>");
  return "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\r\n" + Utf8ToAnsi(text);
}

std::string Qrn() { return Bytes(kData / "WholePatient.qrn"); }

std::string Stamp() { return "15-12-2026 10:11:12"; }

// root/P.qxd and root/P.qrn (one patient), root/twin/T.qrn with T.q4xd already there,
// root/up/C.QRN, root/sub/bad.qrn (malformed) and root/sub/z.qrn.
fs::path Tree() {
  const fs::path root = Scratch("batch-tree");
  WriteBytes(root / "P.qxd", OldQxd());
  WriteBytes(root / "P.qrn", Qrn());
  WriteBytes(root / "twin/T.qrn", Qrn());
  WriteBytes(root / "twin/T.q4xd", "existing");
  WriteBytes(root / "up/C.QRN", Qrn());
  WriteBytes(root / "sub/bad.qrn", "PATIENT\r\n  ID X-1\r\n  STAGES\r\n");
  WriteBytes(root / "sub/z.qrn", Replaced(Qrn(), "KEYWORDS Class II activator\r\n", ""));
  return root;
}

TBatchImport ImportRun(const fs::path& root) {
  return TBatchImport(CollectImportFiles(root), Shipped().Refs, Schema());
}

TEST(BatchImport, ATreeIsImportedWithItsExactLogAndKeywords) {
  const fs::path root = Tree();
  const TImportFiles files = CollectImportFiles(root);
  EXPECT_EQ(files.Of(".qxd"), std::vector<std::string>{(root / "P.qxd").string()});
  // The twin is not listed at all, the upper-case extension is not found.
  EXPECT_EQ(files.Of(".qrn"), (std::vector<std::string>{(root / "P.qrn").string(), (root / "sub/bad.qrn").string(),
                                                 (root / "sub/z.qrn").string()}));

  TBatchImport run = ImportRun(root);
  ASSERT_EQ(run.Count(), 4u);
  std::vector<TBatchImport::EOutcome> outcomes;
  while (!run.Finished()) outcomes.push_back(run.Step().Outcome);
  using O = TBatchImport::EOutcome;
  // P.qrn is passed over silently: P.q4xd was written for P.qxd earlier in the run.
  EXPECT_EQ(outcomes, (std::vector<O>{O::Imported, O::PassedOver, O::Failed, O::Imported}));
  run.WriteLog(root, Stamp);
  EXPECT_EQ(Bytes(root / "Quarn4Import.log"), "Quarn4Import (15-12-2026 10:11:12)\r\n" + (root / "P.qxd").string() +
                                                  " (imported)\r\n" + (root / "sub/z.qrn").string() +
                                                  " (imported)\r\n" + (root / "sub/bad.qrn").string() +
                                                  " (import error)\r\n");
  EXPECT_EQ(Bytes(root / "twin/T.q4xd"), "existing");
  EXPECT_FALSE(fs::exists(root / "up/C.q4xd"));
  // A failed conversion leaves no half-prepared file behind.
  EXPECT_FALSE(fs::exists(root / "sub/bad.q4xd"));

  auto p = LoadPatientFile(root / "P.q4xd", Shipped().Refs);
  IXMLMaindata main = GetPatient(*p)->Maindata();
  EXPECT_EQ(main->KeywordsNode()->Text(), "2005import,Class II activator");
  // The code page of the older edition comes through.
  EXPECT_EQ(main->FirstNameNode()->Text(), "Søren Bjørnå");
  EXPECT_EQ(main->LastNameNode()->Text(), "Ærø");
  auto z = LoadPatientFile(root / "sub/z.q4xd", Shipped().Refs);
  EXPECT_EQ(GetPatient(*z)->Maindata()->KeywordsNode()->Text(), "2000import");
}

TEST(BatchImport, AConvertedQrnCarriesTheVersionOfItsContent) {
  const fs::path root = Scratch("batch-version");
  WriteBytes(root / "a.qrn", Qrn());
  TBatchImport run = ImportRun(root);
  EXPECT_EQ(run.Step().Outcome, TBatchImport::EOutcome::Imported);
  const std::string written = Bytes(root / "a.q4xd");
  // The oldest edition's code page comes through as well.
  EXPECT_NE(written.find("<FirstName>Søren</FirstName>"), std::string::npos);
  EXPECT_NE(written.find("<Version>3.6</Version>"), std::string::npos);
  EXPECT_EQ(GetPatient(*LoadPatientFile(root / "a.q4xd", Shipped().Refs))->Maindata()->KeywordsNode()->Text(),
            "2000import,Class II activator");
  // Opening it again runs no upgrade step: every picture keeps exactly one "ResolutionY".
  auto doc = LoadPatientFile(root / "a.q4xd", Shipped().Refs);
  IXMLStage stage = GetPatient(*doc)->Stages()->GetFirst();
  ASSERT_TRUE(stage && stage->Lateral() && stage->Lateral()->Xray());
  EXPECT_EQ(Count(written, "<ResolutionY>"), Count(written, "<ResolutionX>"));
  EXPECT_EQ(Count(XmlNodeToString(GetPatient(*doc)), "<ResolutionY>"), Count(written, "<ResolutionY>"));
  // A converted ".qxd" likewise holds one "ResolutionY" for each "ResolutionX" its upgrade made.
  WriteBytes(root / "b.qxd", OldQxd());
  TBatchImport qxd = ImportRun(root);
  EXPECT_EQ(qxd.Step().Outcome, TBatchImport::EOutcome::Imported);
  const std::string converted = Bytes(root / "b.q4xd");
  EXPECT_EQ(Count(converted, "<ResolutionY>"), Count(OldQxd(), "<Resolution>"));
}

TEST(BatchImport, AStopKeepsTheLogOfTheFilesHandledBeforeIt) {
  const fs::path root = Scratch("batch-stop");
  for (const char* name : {"a.qrn", "b.qrn", "c.qrn"}) WriteBytes(root / name, Qrn());
  TBatchImport run = ImportRun(root);
  run.Step();
  run.Step();
  run.WriteLog(root, Stamp);
  EXPECT_EQ(Bytes(root / "Quarn4Import.log"), "Quarn4Import (15-12-2026 10:11:12)\r\n" + (root / "a.qrn").string() +
                                                  " (imported)\r\n" + (root / "b.qrn").string() + " (imported)\r\n");
  EXPECT_FALSE(fs::exists(root / "c.q4xd"));

  // An empty folder: nothing to do, the log holds its header only.
  const fs::path empty = Scratch("batch-empty");
  TBatchImport none = ImportRun(empty);
  EXPECT_TRUE(none.Finished());
  none.WriteLog(empty, Stamp);
  EXPECT_EQ(Bytes(empty / "Quarn4Import.log"), "Quarn4Import (15-12-2026 10:11:12)\r\n");
  // A log folder that does not exist is an error the caller reports.
  EXPECT_THROW(none.WriteLog(empty / "missing", Stamp), EFileError);
}

TEST(BatchImport, AnOldFileThatFailsItsRecomputationLeavesNoFileAndSaysWhy) {
  const fs::path root = Scratch("batch-recompute-error");
  WriteBytes(root / "r.qxd", Replaced(OldQxd(), "<ForcedSkeletalAge></ForcedSkeletalAge>", "<ForcedSkeletalAge>x</ForcedSkeletalAge>"));
  TBatchImport run = ImportRun(root);
  const TBatchImport::TStep step = run.Step();
  EXPECT_EQ(step.Outcome, TBatchImport::EOutcome::Failed);
  EXPECT_NE(step.Error.find("r.qxd"), std::string::npos);
  EXPECT_FALSE(fs::exists(root / "r.q4xd"));
  EXPECT_EQ(run.LogLines(), std::vector<std::string>{(root / "r.qxd").string() + " (import error)"});
}

}  // namespace
