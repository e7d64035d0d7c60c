// Checks the scoped flag: raised while its guard lives, lowered when the guard goes, also when an
// error leaves the scope.
#include <gtest/gtest.h>

#include <stdexcept>

#include "app/logic/RaisedFlag.h"

TEST(RaisedFlag, IsLoweredWhenItsScopeEndsAlsoByAnError) {
  bool flag = false;
  {
    const TRaisedFlag raised(flag);
    EXPECT_TRUE(flag);
  }
  EXPECT_FALSE(flag);
  try {
    const TRaisedFlag raised(flag);
    throw std::runtime_error("unreadable");
  } catch (const std::runtime_error&) {
    EXPECT_FALSE(flag);
  }
}
