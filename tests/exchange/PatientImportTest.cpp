// The import command's Qt-free part: a ".qrn" patient with its ages, and an archive loaded with
// local picture paths written back, kept when the user declines, or holding no patient at all.

#include <gtest/gtest.h>

#include <string>

#include "tests/exchange/ExchangeFixtures.h"
#include "exchange/PatientImport.h"
#include "model/CDS.h"
#include "model/Collections.h"
#include "model/Picture.h"
#include "model/PointData.h"
#include "model/Stage.h"
#include "tests/common/ShippedReferences.h"

namespace {

using namespace exchange_test;

TEST(PatientImport, AQuarn2000PatientComesWithItsAgesAndNoFileName) {
  TQuarn2000Import imported =
      ImportQuarn2000Patient(kData / "WholePatient.qrn", Schema(), Shipped().Refs.SimulationConstants);
  IXMLPatient patient = GetPatient(*imported.Document);
  EXPECT_EQ(imported.Document->FileName(), fs::path());
  EXPECT_NE(patient->GetStageByNo(1)->CDS()->ChildText("ChronologicalAge"), "");
  EXPECT_EQ(imported.Messages.size(), 2u);
}

TEST(PatientImport, AnArchiveIsLoadedWithLocalPictures) {
  const fs::path root = Scratch("import");
  Settings settings(root / "data", root / "xray", root / "photo", root / "model");
  std::string patient = Bytes(kData / "WholePatient.q4xd");
  const std::string empty = "<Filename></Filename>";
  patient.replace(patient.find(empty), empty.size(), "<Filename>$Xray$/P1/a.bmp</Filename>");
  const fs::path archive = root / "p.q4xa";
  WriteBytes(archive, MakeTar({{"$Xray$/P1/a.bmp", "picture"}, {"P1/p.q4xd", patient}}));

  TArchiveImport loaded = ImportPatientArchive(archive, settings.Env, nullptr, Shipped().Refs);
  ASSERT_EQ(loaded.Result, EArchiveImport::Loaded);
  const std::string local = (root / "xray/P1/a.bmp").string();
  EXPECT_EQ(GetPatient(*loaded.Document)->GetStageByNo(1)->Lateral()->Xray()->GetFilename(), local);
  EXPECT_NE(Bytes(loaded.PatientFile).find("<Filename>" + local + "</Filename>"), std::string::npos);
  EXPECT_EQ(Bytes(root / "xray/P1/a.bmp"), "picture");

  // The user keeps the existing patient file: nothing is loaded, and the result says so.
  struct Declining : IReplacePrompt {
    EReplaceAnswer AskReplace(const std::string&) override { return EReplaceAnswer::NoToAll; }
  } declining;
  TArchiveImport kept = ImportPatientArchive(archive, settings.Env, &declining, Shipped().Refs);
  EXPECT_EQ(kept.Result, EArchiveImport::PatientNotExtracted);
  EXPECT_FALSE(kept.Document);
  EXPECT_EQ(kept.PatientFile, (root / "data/P1/p.q4xd").string());

  // Pictures only: they are extracted, nothing is loaded.
  WriteBytes(archive, MakeTar({{"$Photo$/only.bmp", "photo"}}));
  TArchiveImport pictures = ImportPatientArchive(archive, settings.Env, nullptr, Shipped().Refs);
  EXPECT_EQ(pictures.Result, EArchiveImport::NoPatient);
  EXPECT_FALSE(pictures.Document);
  EXPECT_EQ(Bytes(root / "photo/only.bmp"), "photo");
}

}  // namespace
