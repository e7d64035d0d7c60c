// The old-format writers: the ".qrn" lines, the round trip through the reader, the ".qxd" export's
// placement of the lateral pictures, and that neither export changes the open document.

#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "exchange/QuarnExporter.h"
#include "tests/exchange/ExchangeFixtures.h"
#include "model/Collections.h"
#include "model/Date.h"
#include "model/Errors.h"
#include "model/Frames.h"
#include "model/Picture.h"
#include "model/PointData.h"
#include "model/Simulation.h"
#include "model/Stage.h"
#include "model/PatientFile.h"
#include "tests/common/ShippedReferences.h"

namespace {

using namespace exchange_test;

const fs::path kWhole = kData / "WholePatient.qrn";
const fs::path kLists = kSystem / "Quarn2000";

bool HasLine(const std::string& text, const std::string& line) {
  return ("\r\n" + text).find("\r\n" + line + "\r\n") != std::string::npos;
}

TEST(QuarnExporter, TheTextLines) {
  auto imported = ImportFile(kWhole);
  IXMLPatient patient = imported->Patient;
  patient->GetStageByNo(1)->Date()->SetText("2000-01-01");
  patient->GetStageByNo(3)->Lateral()->AddPoint("s")->SetXY(10.6, -20.4);
  TQuarnExporter exporter(kLists);
  const std::string text = exporter.Quarn2000Text(patient);
  for (const char* line : {
           "PATIENT", "  ID SP-0002", "  NAME S\xC3\xB8ren", "  CPR 3324-0012"  /* the personal number places 050209-0012 in 1909 */,
           "      TYPE GA",                 // stage 2 is "GP"
           "      DATE 36526",              // 2000-01-01 as a day number
           "      DATE ",                   // an empty date keeps its key
           "      RUSSTAGES GFGFFGGGGGGGG",  // five groups joined again
           "        DATE 36526",            // the LATERAL block takes the stage's date
           "        ENLARGEMENT 10",
           "          re1 5000 7000",       // hardware coordinates, not the placed ones
           "          re2 5000 2000",
           "          ba [none]",
           "          s 11 -20",            // rounded
           "      REFERENCE_2",             // "None"
           "      MaxRotCent Pm", "      Extractions FourBicuspids", "      Extractions LowerBicuspids",
           "      OlfAdjustCent Mop", "      MandSagSplit -3.25", "  END", "END"})
    EXPECT_TRUE(HasLine(text, line)) << line;
  EXPECT_FALSE(HasLine(text, "  BIRTHDATE "));  // a CPR element means a CPR line
  EXPECT_EQ(text.find("UPPERBASAL"), std::string::npos);
  EXPECT_EQ(text.find("ARTICULATOR"), std::string::npos);
  // A patient without a personal number writes its birth date.
  IXMLNode main = patient->Maindata();
  main->RemoveChild(main->FindChild("CPR"));
  Schema().InsertNode(main, "BirthDate")->SetText("2000-01-01");
  EXPECT_TRUE(HasLine(exporter.Quarn2000Text(patient), "  BIRTHDATE 36526"));
}

// What the text format holds comes back through the reader unchanged. It cannot hold the arches,
// the articulator, photo landmarks, pictures, ages, the surgical "c" nasal-line points, tooth
// statuses other than both first premolars of an arch, nor a lip-adjustment frame.
TEST(QuarnExporter, ARoundTripKeepsWhatTheFormatHolds) {
  auto first = ImportFile(kWhole);
  const fs::path dir = Scratch("roundtrip");
  TQuarnExporter exporter(kLists);
  const std::string before = XmlNodeToString(first->Patient);
  exporter.ExportQuarn2000(dir / "p.qrn", first->Patient, nullptr);
  EXPECT_EQ(XmlNodeToString(first->Patient), before);  // the document is not touched
  auto second = ImportFile(dir / "p.qrn");
  EXPECT_TRUE(second->Messages.empty());

  IXMLPatient a = first->Patient, b = second->Patient;
  EXPECT_EQ(XmlNodeToString(b->Maindata()), XmlNodeToString(a->Maindata()));
  EXPECT_EQ(b->Maindata()->ChildText("CPR"), "050209-0012");
  ASSERT_EQ(b->Stages()->Count(), 3);
  for (IXMLStage sa = a->Stages()->GetFirst(), sb = b->Stages()->GetFirst(); sa && sb;
       sa = a->Stages()->GetNext(sa), sb = b->Stages()->GetNext(sb)) {
    SCOPED_TRACE(sa->Identifier());
    for (const char* child : {"No", "Type", "Date", "Regimen", "DateOfRusStages", "RusStages", "DateOfTeeth",
                              "NoOfTeeth", "DateOfHeight", "Height"})
      EXPECT_EQ(sb->ChildText(child), sa->ChildText(child)) << child;
    // The analyses carry the stage's date back; every landmark of the lists comes back as it was.
    for (const char* name : {"Lateral", "Frontal"}) {
      IXMLPointData la = sa->FindChild(name) ? sa->FindChild(name)->As<TXMLPointData>() : nullptr;
      IXMLPointData lb = sb->FindChild(name) ? sb->FindChild(name)->As<TXMLPointData>() : nullptr;
      ASSERT_EQ(!la, !lb) << name;
      if (!la) continue;
      EXPECT_EQ(lb->Xray()->GetEnlargement(), la->Xray()->GetEnlargement());
      for (IXMLPoint p = la->Points()->GetFirst(); p; p = la->Points()->GetNext(p)) {
        if (p->GetId().rfind("cnl", 0) == 0) continue;  // surgical nasal line: not in the format
        IXMLPoint q = lb->Points()->GetPoint(p->GetId());
        ASSERT_TRUE(q) << name << " " << p->GetId();
        EXPECT_EQ(XmlNodeToString(q), XmlNodeToString(p)) << name;
      }
    }
    EXPECT_FALSE(sb->UpperArch() || sb->LowerArch() || sb->Articulator());
  }
  ASSERT_EQ(b->Simulations()->Count(), 2);
  for (int no : {1, 2}) {
    IXMLSimulation sa = a->GetSimulationByNo(no), sb = b->GetSimulationByNo(no);
    for (const char* frame : {"GeneralData", "Orthopaedics", "Surgery", "ArchChange", "ToothAdjustment"})
      EXPECT_EQ(XmlNodeToString(sb->FindChild(frame)), XmlNodeToString(sa->FindChild(frame))) << no << frame;
    for (const char* child : {"No", "Type", "TreatmentScenario", "Reference1", "Reference2"})
      EXPECT_EQ(sb->ChildText(child), sa->ChildText(child)) << no << child;
  }
}

// A patient without a birth date, or with a personal number that holds none, is written so that
// the reader takes it back as such.
TEST(QuarnExporter, APatientWithoutABirthDateComesBack) {
  TQuarnExporter exporter(kLists);
  for (const char* removed : {"CPR", "BirthDate"}) {
    auto doc = NewImportPatientDocument(Schema());
    IXMLPatient patient = GetPatient(*doc);
    IXMLNode main = patient->Maindata();
    main->RemoveChild(main->FindChild(removed));
    if (std::string(removed) == "BirthDate") main->FindChild("CPR")->SetText("      -    ");
    const std::string text = exporter.Quarn2000Text(patient);
    auto back = ImportText(text);
    IXMLNode backMain = back->Patient->Maindata();
    EXPECT_EQ(backMain->HasChild("CPR"), std::string(removed) == "BirthDate") << text;
    EXPECT_EQ(backMain->ChildText("CPR") + backMain->ChildText("BirthDate"), "");
  }
}

// Numbers are read and written with "." whatever the locale.
TEST(QuarnExporter, TheTextIsTheSameUnderAGermanLocale) {
  TQuarnExporter exporter(kLists);
  const std::string plain = exporter.Quarn2000Text(ImportFile(kWhole)->Patient);
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "no de_DE.UTF-8 locale installed";
  const std::string german = exporter.Quarn2000Text(ImportFile(kWhole)->Patient);
  std::setlocale(LC_ALL, saved.c_str());
  EXPECT_EQ(german, plain);
  EXPECT_TRUE(HasLine(plain, "      MandSagSplit -3.25"));
}

TEST(QuarnExporter, AMissingListStopsTheTextExportBeforeAnythingIsWritten) {
  const fs::path dir = Scratch("lists");
  auto imported = ImportFile(kWhole);
  TQuarnExporter exporter(dir / "none");
  EXPECT_THROW(exporter.ExportQuarn2000(dir / "p.qrn", imported->Patient, nullptr), EFileError);
  EXPECT_FALSE(fs::exists(dir / "p.qrn"));
  // The XML export needs no list.
  EXPECT_NO_THROW(exporter.ExportQuarn2005(dir / "p.qxd", imported->Patient, nullptr));
  EXPECT_TRUE(fs::exists(dir / "p.qxd"));
}

TEST(QuarnExporter, ThePreviousEditionsXmlFile) {
  auto imported = ImportFile(kWhole);
  IXMLPatient patient = imported->Patient;
  // Stage 2's re1 lies 2000 right of and 1000 below the first stage's.
  patient->GetStageByNo(1)->Lateral()->AddPoint("photo.n")->SetXY(1, 2);
  patient->GetStageByNo(2)->Lateral()->GetPoint("re1")->SetXY(-8000, 7000);
  const std::string before = XmlNodeToString(patient);
  const fs::path dir = Scratch("qxd");
  TQuarnExporter(kLists).ExportQuarn2005(dir / "p.qxd", patient, nullptr);
  EXPECT_EQ(XmlNodeToString(patient), before);  // the open document is unchanged

  const std::string bytes = Bytes(dir / "p.qxd");
  EXPECT_NE(bytes.find("<FirstName>S\xF8ren</FirstName>"), std::string::npos);  // Windows-1252
  TXMLDocument doc;
  doc.LoadFromFile(dir / "p.qxd");
  IXMLPatient qxd = GetPatient(doc);
  IXMLNode xray1 = qxd->GetStageByNo(1)->Lateral()->FindChild("Xray");
  IXMLNode xray2 = qxd->GetStageByNo(2)->Lateral()->FindChild("Xray");
  EXPECT_EQ(xray2->FindChild("Translation")->ChildText("X"), "20");
  EXPECT_EQ(xray2->FindChild("Translation")->ChildText("Y"), "-10");
  EXPECT_EQ(xray1->FindChild("Translation")->ChildText("X"), "0");
  EXPECT_EQ(xray1->FindChild("Enlargement")->NextSibling()->NodeName(), "Translation");
  EXPECT_EQ(xray1->FindChild("Translation")->NextSibling()->NodeName(), "Rotation");
  // re1 (-10000, 6000) to re2 (-10000, 11000) points straight down the picture.
  EXPECT_EQ(xray1->ChildText("Rotation"), "-180");
  EXPECT_TRUE(xray1->FindChild("Filters"));
  IXMLNode photo = qxd->GetStageByNo(1)->Lateral()->FindChild("Photo");
  EXPECT_EQ(photo->ChildText("Rotation"), "0");
  EXPECT_FALSE(photo->FindChild("Filters"));
  EXPECT_FALSE(qxd->GetStageByNo(1)->Lateral()->FindChild("PhotoPoints"));
  EXPECT_TRUE(qxd->GetStageByNo(1)->Frontal()->FindChild("PhotoPoints"));  // only the lateral pictures
  IXMLNode sim = qxd->GetSimulationByNo(1);
  EXPECT_FALSE(sim->FindChild("ToothAdjustment"));
  EXPECT_EQ(sim->FindChild("TeethAdjustment")->ChildText("OlfAdjustCent"), "opc");
  EXPECT_EQ(sim->FindChild("TeethAdjustment")->PreviousSibling()->NodeName(), "ArchChange");
}

// A simulation made from a stage whose lateral photo landmarks are left out loses its own too,
// whatever blanks or leading zeros its "Reference1" holds: it names the stage as the engine reads it.
TEST(QuarnExporter, ASimulationLosesItsPhotoLandmarksWhateverItsReferenceTextHolds) {
  for (const char* reference : {"1", " 1", "1 ", " 01 "}) {
    SCOPED_TRACE(std::string("[") + reference + "]");
    std::unique_ptr<TXMLDocument> sample = LoadPatientFile(kSample, Shipped().Refs);
    IXMLPatient patient = GetPatient(*sample);
    IXMLSimulation simulation = patient->GetSimulationByNo(1);
    ASSERT_TRUE(simulation);
    simulation->Reference1Node()->SetText(reference);
    IXMLNode lateral = simulation->FindChild("Lateral");
    ASSERT_TRUE(lateral);
    lateral->EnsureChild("PhotoPoints")->AddChild("Point")->SetAttribute("Id", "photo.n");
    TXMLDocument doc;
    doc.LoadFromString(TQuarnExporter(kLists).Quarn2005Bytes(patient));
    EXPECT_FALSE(GetPatient(doc)->GetSimulationByNo(1)->FindChild("Lateral")->FindChild("PhotoPoints"));
    EXPECT_TRUE(simulation->FindChild("Lateral")->FindChild("PhotoPoints"));  // the open document keeps them
  }
}

}  // namespace
