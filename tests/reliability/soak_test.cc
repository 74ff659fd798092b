// Seeded random input through the real app: no escaped error, no stuck screen, no label showing
// a number that is not finite, and every file left behind loads again. A failing seed is named
// in the failure and replays the same events with `pipsim-drive --soak SEED --events N`.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <sstream>
#include <string>

#include "base/atomic_file.h"
#include "base/log.h"
#include "tools/drive/driver.h"

namespace pipsim::drive {
namespace {

namespace fs = std::filesystem;

class Soak : public ::testing::Test {
 protected:
  void SetUp() override {
    Log::SetEcho(false);
    std::random_device rd;
    work = fs::temp_directory_path() / ("pipsim_soak_" + std::to_string(rd()));
  }
  void TearDown() override { fs::remove_all(work); }

  // Runs one seed on its own fresh folder; returns the driver's output.
  std::string Run(uint64_t seed, int events, const std::string& folder) {
    DriverOptions options;
    options.dataFolder = work / folder;
    options.resourcesFolder = PIPSIM_RESOURCE_DIR;
    options.headless = true;
    options.scriptName = "soak";
    std::ostringstream out, err;
    Driver driver(options, out, err);
    EXPECT_EQ(driver.Soak(seed, events), 0) << err.str();
    return out.str();
  }

  fs::path work;
};

TEST_F(Soak, ThreeSeedsOfRandomInputLeaveTheAppWorking) {
  for (uint64_t seed : {11u, 22u, 33u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const std::string report = Run(seed, 3000, "seed" + std::to_string(seed));
    // The input reaches every screen, not only the main menu.
    for (const char* screen :
         {"MainMenuScene", "CreateNewGame", "LoadTradingUser", "HelpScene", "PlotScene"}) {
      EXPECT_NE(report.find(std::string(" ") + screen + " "), std::string::npos) << report;
    }
  }
}

TEST_F(Soak, ASeedReplaysTheSameEvents) {
  const std::string first = Run(7, 1500, "a");
  const std::string second = Run(7, 1500, "b");
  EXPECT_EQ(first, second);
  for (const char* file : {"savedUsers.gd", "savedAutoTraders.gd"}) {
    const bool inA = fs::exists(work / "a" / file);
    ASSERT_EQ(inA, fs::exists(work / "b" / file)) << file;
    if (inA) {
      EXPECT_EQ(ReadWholeFile(work / "a" / file), ReadWholeFile(work / "b" / file)) << file;
    }
  }
}

}  // namespace
}  // namespace pipsim::drive
