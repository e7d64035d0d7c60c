// Checks the replace question on the real message box: its four buttons in order, each answer
// (the "to All" ones included), Escape keeping the file, and the archive's question shown line by
// line (left as replace-question.png).
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include "app/ReplacePrompt.h"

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
  const std::string question = TQuarnArchive::ReplaceQuestion("/data/P1/p.q4xd", "$Xray$/P1/a.bmp", 2048, 43831);
  EXPECT_EQ(AskReplaceQuestion(nullptr, QString::fromStdString(question)), EReplaceAnswer::No);
  EXPECT_EQ(buttons, (std::vector<QString>{"Yes", "No", "No to All", "Yes to All"}));
  EXPECT_FALSE(text.contains('\r'));
  EXPECT_TRUE(text.startsWith("The folder already contains this file\n\nWould you like to replace the existing file:\n  /data/P1/p.q4xd"))
      << text.toStdString();
}

}  // namespace
