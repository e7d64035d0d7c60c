// Checks the replace question on the real message box: its four buttons in order, each answer
// (the "to All" ones included), Escape keeping the file, the archive's question shown line by
// line (left as replace-question.png), and an extraction over existing files answered on the box.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include "tests/app/TempFolder.h"
#include "app/dialogs/ReplacePrompt.h"
#include "model/Bitmap32.h"
#include "model/Environment.h"
#include "model/Picture.h"
#include "model/PictureFile.h"
#include "model/PointData.h"
#include "tests/common/ShippedReferences.h"

namespace {

// Runs Action on the replace box once it is up.
void WhenShown(std::function<void(QMessageBox&)> Action) {
  QTimer::singleShot(10, [Action] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box && box->isVisible())
      Action(*box);
    else
      WhenShown(Action);
  });
}

void Press(const char* Name) {
  WhenShown([Name](QMessageBox& box) { QTest::mouseClick(box.findChild<QPushButton*>(Name), Qt::LeftButton); });
}

TEST(ReplacePromptTest, EachButtonGivesItsAnswer) {
  const std::pair<const char*, EReplaceAnswer> cases[] = {{"Yes", EReplaceAnswer::Yes},
                                                          {"No", EReplaceAnswer::No},
                                                          {"NoToAll", EReplaceAnswer::NoToAll},
                                                          {"YesToAll", EReplaceAnswer::YesToAll}};
  for (const auto& [button, answer] : cases) {
    TReplacePrompt prompt;
    Press(button);
    EXPECT_EQ(prompt.AskReplace("The folder already contains this file"), answer) << button;
  }
}

TEST(ReplacePromptTest, ShowsTheQuestionWithItsFourButtonsAndEscapeKeepsTheFile) {
  std::vector<QString> buttons;
  QString text;
  WhenShown([&](QMessageBox& box) {
    for (QAbstractButton* button : box.buttons()) buttons.push_back(button->text());
    text = box.text();
    EXPECT_EQ(box.icon(), QMessageBox::Warning);
    EXPECT_TRUE(box.grab().save("replace-question.png"));
    QTest::keyClick(&box, Qt::Key_Escape);
  });
  const std::string question =
      TQuarnArchive::ReplaceQuestion("/data/P1/p.q4xd", "$Xray$/P1/a.bmp", 2048, 1592215860, "/data/SP-0001.q4xa");
  EXPECT_EQ(AskReplaceQuestion(nullptr, QString::fromStdString(question)), EReplaceAnswer::No);
  EXPECT_EQ(buttons, (std::vector<QString>{"&Yes", "&No", "N&o to All", "Yes to &All"}));
  EXPECT_FALSE(text.contains('\r'));
  EXPECT_TRUE(text.startsWith("The folder already contains this file.\n\nWould you like to replace the existing file:\n  /data/P1/p.q4xd"))
      << text.toStdString();
  EXPECT_TRUE(text.contains("\n\nwith this one from the archive \"/data/SP-0001.q4xa\":\n  P1/a.bmp\n  2kB  "))
      << text.toStdString();
}

// The keyboard letters press their buttons.
TEST(ReplacePromptTest, EachButtonHasItsKeyboardLetter) {
  const std::pair<Qt::Key, EReplaceAnswer> cases[] = {{Qt::Key_Y, EReplaceAnswer::Yes},
                                                      {Qt::Key_N, EReplaceAnswer::No},
                                                      {Qt::Key_O, EReplaceAnswer::NoToAll},
                                                      {Qt::Key_A, EReplaceAnswer::YesToAll}};
  for (const auto& [key, answer] : cases) {
    WhenShown([key](QMessageBox& box) {
      for (QAbstractButton* button : box.buttons())
        if (button->shortcut() == QKeySequence(Qt::ALT | key)) button->animateClick();
      // A letter that no button has leaves the box to Escape, and the answer shows it.
      QTimer::singleShot(500, &box, [&box] { QTest::keyClick(&box, Qt::Key_Escape); });
    });
    EXPECT_EQ(AskReplaceQuestion(nullptr, "The folder already contains this file."), answer) << key;
  }
}

// An archive of the sample with three pictures unpacked where its files already are: "Yes" to
// the first question replaces that file, "No to All" to the second keeps it and every later
// file, the patient file too, without asking again.
TEST(ReplacePromptTest, ExtractionOverExistingFilesAnsweredOnTheBox) {
  TempFolder folder;
  const std::filesystem::path root = folder.Path();
  TXMLDocument settings;
  settings.LoadFromString("<Environment><Main><Mode>Standard</Mode></Main><Data><KorviPath>" + (root / "data").string() +
                          "/</KorviPath><XrayPath>" + (root / "xray").string() + "/</XrayPath><PhotoPath>" +
                          (root / "photo").string() + "/</PhotoPath><ModelPath>" + (root / "model").string() +
                          "/</ModelPath></Data></Environment>");
  TXMLDocument doc;
  doc.LoadFromFile(kSample);
  IXMLPatient patient = GetPatient(doc);
  std::vector<std::filesystem::path> files;
  std::uint32_t colour = 0xFF102030;
  for (const auto& [stage, analysis] : {std::pair{1, "Lateral"}, {1, "Frontal"}, {2, "Lateral"}}) {
    const std::filesystem::path file = root / "xray" / ("stage" + std::to_string(stage) + analysis + ".bmp");
    std::filesystem::create_directories(file.parent_path());
    WriteBmpFile(TBitmap32(4, 3, colour++), file.string());
    IXMLPicture picture = patient->GetStageByNo(stage)->GetAnalysis(analysis)->Xray();
    picture->SetFilename(file.string());
    picture->Load();
    ASSERT_TRUE(picture->IsLoaded()) << file;
    files.push_back(file);
  }
  const std::filesystem::path patientFile = root / "data" / "SP-0001.q4xd";
  std::filesystem::create_directories(patientFile.parent_path());
  std::ofstream(patientFile) << "existing";
  TQuarnArchive archive(root / "SP-0001.q4xa");
  archive.Environment = GetEnvironment(settings);
  archive.PatientFolderName = "SP-0001";
  archive.CreateArchive(patient, patientFile.string());
  for (const auto& file : files) std::ofstream(file, std::ios::binary | std::ios::trunc) << "existing";

  std::vector<QString> questions;
  std::function<void(const char*, std::function<void()>)> answer = [&](const char* name, std::function<void()> next) {
    WhenShown([&, name, next](QMessageBox& box) {
      // The box just answered may still be up; a new one has no mark.
      if (box.property("answered").toBool()) {
        answer(name, next);
        return;
      }
      box.setProperty("answered", true);
      questions.push_back(box.text());
      QTest::mouseClick(box.findChild<QPushButton*>(name), Qt::LeftButton);
      if (next) next();
    });
  };
  answer("Yes", [&] { answer("NoToAll", nullptr); });
  TReplacePrompt prompt;
  TQuarnArchive reader(root / "SP-0001.q4xa");
  reader.Environment = GetEnvironment(settings);
  reader.Prompt = &prompt;
  const TArchiveExtraction extraction = reader.ExtractArchive();
  ASSERT_EQ(questions.size(), 2u);
  EXPECT_TRUE(questions[0].contains(QString::fromStdString(files[0].string()))) << questions[0].toStdString();
  EXPECT_NE(FileBytes(files[0]), "existing");
  EXPECT_EQ(FileBytes(files[1]), "existing");
  EXPECT_EQ(FileBytes(files[2]), "existing");
  EXPECT_EQ(FileBytes(patientFile), "existing");
  EXPECT_FALSE(extraction.PatientExtracted);
}

}  // namespace
