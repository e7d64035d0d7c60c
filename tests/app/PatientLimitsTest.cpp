// Checks that a patient file beyond the nine numbered stages is refused on every road a patient
// comes into the window by (File > Open, the command line, an archive's import, a statistics
// member), with a message naming the file and the limit, and that the patient shown, its file name
// and the file itself stay as they were.
#include <gtest/gtest.h>

#include <QTest>
#include <functional>

#include "tests/app/CommandWindow.h"
#include "app/commands/ExchangeCommands.h"
#include "app/commands/StatisticsCommands.h"
#include "exchange/QuarnArchive.h"
#include "exchange/Statistics.h"
#include "model/Collections.h"
#include "model/Patient.h"
#include "model/Stage.h"
#include "model/XMLWriter.h"

namespace fs = std::filesystem;
using namespace command_window;

namespace {

// The sample with stages 4 to 12 added as copies of stage 1.
void WriteTwelveStages(const fs::path& File) {
  TXMLDocument doc;
  doc.LoadFromFile(kSample);
  IXMLPatient patient = GetPatient(doc);
  for (int no = 4; no <= 12; ++no)
    patient->Stages()->AppendCopy(patient->Stages()->GetFirst())->SetChildText("No", std::to_string(no));
  WriteXmlFile(File, patient);
}

const std::string kLimit = "holds 12 stages; a patient has at most 9 stages, numbered 1 to 9";

}  // namespace

TEST(PatientLimits, AFileOfTwelveStagesIsRefusedOnEveryRoadIntoTheWindow) {
  Window w;
  const fs::path sample = w.CopySample();
  w.Open(sample);
  ASSERT_TRUE(w.Prompt.Errors.empty()) << w.Prompt.Errors.front();
  const fs::path twelve = w.Inst.Patients / "Twelve.q4xd";
  WriteTwelveStages(twelve);
  const std::string bytes = ReadText(twelve);

  // The archive of the twelve stages, made from the document as it is.
  const fs::path archive = w.Inst.Root / "SP-0012.q4xa";
  {
    TXMLDocument doc;
    doc.LoadFromFile(twelve);
    TQuarnArchive writer(archive);
    writer.Environment = w.Form.Context().Environment;
    writer.PatientFolderName = "SP-0012";
    writer.CreateArchive(GetPatient(doc), (w.Inst.Root / "SP-0012.q4xd").string());
  }
  const fs::path extracted = w.Inst.Patients / "SP-0012.q4xd";

  struct Road {
    const char* Name;
    std::function<void()> Load;
    fs::path File;  // named in the message
  } roads[] = {
      {"File > Open", [&] { w.Open(twelve); }, twelve},
      {"archive import",
       [&] {
         w.Prompt.OpenNames = {archive.string()};
         w.Trigger("FileImportAction");
       },
       extracted},
      {"statistics member",
       [&] {
         w.Trigger("StatisticsNewAction");
         w.Prompt.OpenLists = {{twelve.string()}};
         w.Trigger("StatisticsAddPatientsAction");
       },
       twelve},
  };
  for (const Road& road : roads) {
    SCOPED_TRACE(road.Name);
    const IXMLPatient shown = w.Form.Context().Patient();
    const std::string text = XmlNodeToString(shown);
    const std::string filename = w.Form.Context().PS->Filename;
    w.Prompt.Errors.clear();
    road.Load();
    ASSERT_EQ(w.Prompt.Errors.size(), 1u);
    EXPECT_NE(w.Prompt.Errors[0].find(road.File.string()), std::string::npos) << w.Prompt.Errors[0];
    EXPECT_NE(w.Prompt.Errors[0].find(kLimit), std::string::npos) << w.Prompt.Errors[0];
    if (std::string(road.Name) == "statistics member") {
      EXPECT_TRUE(w.Form.Groups().Statistics().Statistics()->Patients.empty()) << "the member joins nothing";
    } else {
      EXPECT_EQ(w.Form.Context().Patient(), shown);
      EXPECT_EQ(XmlNodeToString(w.Form.Context().Patient()), text);
      EXPECT_EQ(w.Form.Context().PS->Filename, filename);
      EXPECT_EQ(w.Form.Context().Patient()->Stages()->Count(), 3);
    }
  }
  EXPECT_TRUE(fs::exists(extracted)) << "the archive's files are unpacked; only the opening is refused";

  // The command line: the window starts with its empty patient and says why the file is not open.
  ScriptedPrompt prompt;
  TStartupSettings settings = w.Inst.Settings();
  settings.Arguments = {"quarn4", twelve.string()};
  TQuarnForm form{prompt, settings};
  form.FormCreate();
  form.show();
  QTest::qWait(50);
  ASSERT_EQ(prompt.Errors.size(), 1u);
  EXPECT_NE(prompt.Errors[0].find(twelve.string() + ": the file " + kLimit), std::string::npos) << prompt.Errors[0];
  EXPECT_EQ(form.Context().Patient()->Stages()->Count(), 0);
  EXPECT_EQ(form.Context().PS->Filename, "");
  EXPECT_EQ(ReadText(twelve), bytes) << "the file is not touched";
}
