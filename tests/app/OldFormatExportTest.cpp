// The previous edition's ".qxd" file written by Export and read back by File > Import and by the
// batch import: every simulation keeps its frames and what it measures, and the file states no
// measurement of the photo landmarks it leaves out; and the patient's names come back through
// either export as they were typed.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/app/CommandWindow.h"
#include "exchange/BatchImport.h"
#include "model/Collections.h"
#include "model/PatientFile.h"
#include "model/Simulation.h"
#include "model/XMLNode.h"

namespace fs = std::filesystem;
using namespace command_window;

namespace {

constexpr const char* kFrames[] = {"GeneralData", "Orthopaedics", "Surgery", "ArchChange", "ToothAdjustment",
                                   "LipAdjustment"};

// The element's texts with their paths, without the editors' attributes.
std::string Texts(const IXMLNode& node) {
  if (!node->HasChildElements()) return node->NodeName() + "=" + node->Text() + ";";
  std::string text = node->NodeName() + "(";
  for (const IXMLNode& child : node->Children()) text += Texts(child);
  return text + ")";
}

// Per simulation: each frame's text and each simulated variable's value, but those of the photo
// landmarks, which the file leaves out.
std::map<std::string, std::string> Simulated(const IXMLPatient& patient) {
  std::map<std::string, std::string> out;
  IXMLSimulations simulations = patient->Simulations();
  for (IXMLSimulation s = simulations->GetFirst(); s; s = simulations->GetNext(s)) {
    for (const char* frame : kFrames)
      out[s->Identifier() + " " + frame] = s->FindChild(frame) ? Texts(s->FindChild(frame)) : "missing";
    for (const IXMLNode& analysis : s->Children()) {
      IXMLNode variables = analysis->FindChild("Variables");
      if (!variables) continue;
      for (const IXMLNode& v : variables->Children())
        if (!v->Attribute("Id").starts_with("photo "))
          out[s->Identifier() + " " + analysis->NodeName() + " " + v->Attribute("Id")] = v->ChildText("Value");
    }
  }
  return out;
}

// The Ids of the photo-derived points and variables of an analysis.
std::vector<std::string> PhotoDerived(const IXMLNode& analysis) {
  std::vector<std::string> ids;
  for (const char* set : {"CalculatedPoints", "Variables"})
    if (IXMLNode node = analysis->FindChild(set))
      for (const IXMLNode& child : node->Children())
        if (child->Attribute("Id").starts_with("photo")) ids.push_back(child->Attribute("Id"));
  return ids;
}

TEST(OldFormatExport, TheExportedFileReadsBackWithEverySimulationAsItWas) {
  Window w("Expert");
  w.Open(w.CopySample());
  ASSERT_TRUE(w.Prompt.Errors.empty()) << w.Prompt.Errors.front();
  const std::map<std::string, std::string> original = Simulated(w.Form.Context().Patient());
  ASSERT_GT(original.size(), 3 * std::size(kFrames) + 20);
  ASSERT_FALSE(PhotoDerived(w.Form.Context().Patient()->GetStageByNo(1)->FindChild("Lateral")).empty());

  const fs::path qxd = w.Inst.Root / "old" / "SP-0001.qxd";
  fs::create_directories(qxd.parent_path());
  w.Prompt.SaveNames = {qxd.string()};
  w.Trigger("FileExportAction");
  ASSERT_TRUE(w.Prompt.Errors.empty()) << w.Prompt.Errors.front();

  // The file holds no photo landmarks, nor anything constructed or measured from them.
  {
    TXMLDocument doc;
    doc.LoadFromFile(qxd);
    IXMLPatient exported = GetPatient(doc);
    for (IXMLStage stage = exported->Stages()->GetFirst(); stage; stage = exported->Stages()->GetNext(stage)) {
      if (IXMLNode lateral = stage->FindChild("Lateral")) {
        EXPECT_FALSE(lateral->FindChild("PhotoPoints")) << stage->No();
        EXPECT_EQ(PhotoDerived(lateral), std::vector<std::string>{}) << stage->No();
        EXPECT_TRUE(lateral->FindChild("CalculatedPoints")->HasChildElements()) << "the X-ray's constructions stay";
      }
    }
    // Nor do the simulations made from those stages.
    IXMLSimulations simulations = exported->Simulations();
    for (IXMLSimulation s = simulations->GetFirst(); s; s = simulations->GetNext(s)) {
      EXPECT_EQ(PhotoDerived(s->FindChild("Lateral")), std::vector<std::string>{}) << s->No();
      EXPECT_TRUE(s->FindChild("Lateral")->FindChild("Variables")->HasChildElements()) << s->No();
    }
  }

  // File > Import.
  w.Prompt.OpenNames = {qxd.string()};
  w.Trigger("FileImportAction");
  ASSERT_TRUE(w.Prompt.Errors.empty()) << w.Prompt.Errors.front();
  EXPECT_EQ(Simulated(w.Form.Context().Patient()), original);

  // The batch import, and the file it writes opened again, against the sample opened the same way.
  const std::map<std::string, std::string> opened = Simulated(GetPatient(*LoadPatientFile(kSample, Shipped().Refs)));
  TBatchImport batch(CollectImportFiles(qxd.parent_path()), Shipped().Refs, ShippedPatientSchema());
  EXPECT_EQ(batch.Step().Outcome, TBatchImport::EOutcome::Imported);
  const fs::path converted = ConvertedFileName(qxd);
  ASSERT_TRUE(fs::exists(converted));
  std::unique_ptr<TXMLDocument> reopened = LoadPatientFile(converted, Shipped().Refs);
  EXPECT_EQ(Simulated(GetPatient(*reopened)), opened);
}

TEST(OldFormatExport, NamesComeBackThroughEitherExportAsTyped) {
  Window w("Expert");
  // The code page holds the first; the Windows-1252 bytes of the next two are valid UTF-8 as well;
  // the code page lacks the last.
  const std::string texts[] = {"S\xC3\xB8ren \xC3\x85ge", "JOS\xC3\x89\xE2\x80\x99",
                               "\xC3\x98\xE2\x80\x99s \xC3\x86\xC2\xB0", "\xC5\x81ukasz"};
  struct Type {
    const char* Filter;  // the file type picked in the export dialog; empty keeps the archive
    const char* Suffix;
  };
  const Type types[] = {{"Quarn2005 file (*.qxd)", ".qxd"}, {"", ".q4xa"}};
  const fs::path out = w.Inst.Root / "out";
  fs::create_directories(out);
  int n = 0;
  for (const std::string& text : texts)
    for (const Type& type : types) {
      SCOPED_TRACE(text + type.Suffix);
      w.Open(w.CopySample());
      ASSERT_TRUE(w.Prompt.Errors.empty()) << w.Prompt.Errors.front();
      IXMLMaindata main = w.Form.Context().Patient()->Maindata();
      main->FirstNameNode()->SetText(text);  // typed, not yet saved: the export takes it as it is
      main->SetChildText("Keywords", text);

      const fs::path typed = out / ("p" + std::to_string(++n));  // the dialog's type gives the suffix
      w.Prompt.SaveTypes = {type.Filter};
      w.Prompt.SaveNames = {typed.string()};
      w.Trigger("FileExportAction");
      ASSERT_TRUE(w.Prompt.Errors.empty()) << w.Prompt.Errors.front();
      const fs::path file = typed.string() + type.Suffix;
      ASSERT_TRUE(fs::exists(file));

      w.Prompt.OpenNames = {file.string()};
      w.Trigger("FileImportAction");
      ASSERT_TRUE(w.Prompt.Errors.empty()) << w.Prompt.Errors.front();
      IXMLMaindata imported = w.Form.Context().Patient()->Maindata();
      EXPECT_EQ(imported->FirstNameNode()->Text(), text);
      EXPECT_EQ(imported->ChildText("Keywords"), text);
      EXPECT_EQ(imported->ChildText("Identifier"), "SP-0001");
    }
}

}  // namespace
