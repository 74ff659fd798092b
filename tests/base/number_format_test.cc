#include "base/number_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace pipsim {
namespace {

TEST(RoundHalfEven, RoundsHalvesToEvenAfterScaling) {
  struct Case {
    double value;
    int decimals;
    double expected;
  } cases[] = {
      {0.125, 2, 0.12},
      {0.375, 2, 0.38},
      {2.5, 0, 2},
      {3.5, 0, 4},
      {-2.5, 0, -2},
      {0.25, 1, 0.2},
      {10234.56, 1, 10234.6},
      {0.2500000001, 2, 0.25},
      {-0.005, 2, -0.0},
      {1e17, 2, 1e17},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RoundHalfEven(c.value, c.decimals), c.expected) << c.value << " to " << c.decimals;
  }
  EXPECT_TRUE(std::isnan(RoundHalfEven(std::nan(""), 2)));
}

TEST(FormatGeneral, WritesTheShortestPlainForm) {
  struct Case {
    double value;
    const char* expected;
  } cases[] = {
      {10000, "10000"},
      {5000, "5000"},
      {0.25, "0.25"},
      {2.5, "2.5"},
      {1.0 / 11 * 1000, "90.9090909090909"},
      {0.10000000149011612, "0.100000001490116"},
      {-12.5, "-12.5"},
      {1e20, "100000000000000000000"},
      {0.00001234, "0.00001234"},
      {0, "0"},
      {-0.0, "0"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatGeneral(c.value), c.expected) << c.value;
  EXPECT_EQ(FormatGeneral(std::numeric_limits<double>::quiet_NaN()), "NaN");
  EXPECT_EQ(FormatGeneral(-std::numeric_limits<double>::infinity()), "-Infinity");
}

TEST(FormatGeneral, SinglePrecisionKeepsSevenDigits) {
  EXPECT_EQ(FormatGeneral(0.1f), "0.1");
  EXPECT_EQ(FormatGeneral(1.5f), "1.5");
  EXPECT_EQ(FormatGeneral(1000.0f), "1000");
  EXPECT_EQ(FormatGeneral(2.5f), "2.5");
  EXPECT_EQ(FormatGeneral(0.25f), "0.25");
  EXPECT_EQ(FormatGeneral(42), "42");
}

TEST(FormatN, GroupsThousandsAndKeepsExactDecimals) {
  struct Case {
    double value;
    int decimals;
    const char* expected;
  } cases[] = {
      {0, 0, "0"},
      {0, 1, "0.0"},
      {1234.56, 1, "1,234.6"},
      {-1234.56, 1, "-1,234.6"},
      {1.1, 5, "1.10000"},
      {1234567.891, 5, "1,234,567.89100"},
      {909.0909, 1, "909.1"},
      {-0.04, 1, "0.0"},
      {0.25, 1, "0.2"},
      {999.95, 1, "1,000.0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatN(c.value, c.decimals), c.expected) << c.value << " N" << c.decimals;
  }
}

}  // namespace
}  // namespace pipsim
