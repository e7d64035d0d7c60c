// Checks the window's fixer timer for the digitizing state: it fires once, a re-arm replaces the
// pending action, Stop cancels it; and the silent sounds accept every name.
#include <gtest/gtest.h>

#include <QTest>

#include "app/DigitizerServices.h"

TEST(DigitizerServices, FixerTimerFiresOnceAndTheLastArmingWins) {
  TQtDigitizerTimer timer;
  std::vector<int> fired;
  timer.Start(20, [&] { fired.push_back(1); });
  timer.Start(20, [&] { fired.push_back(2); });  // the user moved on to another row
  EXPECT_TRUE(timer.Active());
  QTest::qWait(120);
  EXPECT_EQ(fired, std::vector<int>{2});
  EXPECT_FALSE(timer.Active());

  timer.Start(20, [&] { fired.push_back(3); });
  timer.Stop();
  QTest::qWait(80);
  EXPECT_EQ(fired, std::vector<int>{2});

  // An action that arms the timer again runs its new action later, not at once.
  timer.Start(10, [&] {
    fired.push_back(4);
    timer.Start(10, [&] { fired.push_back(5); });
  });
  QTest::qWait(150);
  EXPECT_EQ(fired, (std::vector<int>{2, 4, 5}));

  TSilentDigitizerSounds sounds;
  for (const char* name : {"ding", "whoosh", "finish", "unknown"}) sounds.PlaySound(name);
}
