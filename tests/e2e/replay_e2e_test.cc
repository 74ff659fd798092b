// The replay tools through the real app, as a player drives them with the keyboard, the mouse
// and the options menu.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>

#include "tools/drive/driver.h"

namespace pipsim::drive {
namespace {

class ReplayE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    work = std::filesystem::temp_directory_path() / ("pipsim_replay_" + std::to_string(rd()));
    std::filesystem::create_directories(work);
  }
  void TearDown() override { std::filesystem::remove_all(work); }

  // Runs a script as one run of the app on the test's data folder; 0 when every line held.
  int Run(const std::string& text, std::string* errors = nullptr) {
    DriverOptions options;
    options.dataFolder = work / "data";
    options.resourcesFolder = PIPSIM_RESOURCE_DIR;
    options.headless = true;
    options.scriptName = "replay.txt";
    std::ostringstream out, err;
    Driver driver(options, out, err);
    const int code = driver.Run(ParseScript(text));
    if (errors) *errors = err.str();
    return code;
  }

  std::filesystem::path work;
};

TEST_F(ReplayE2E, CountsOfTheDumpsListsAreExpected) {
  std::string err;
  EXPECT_EQ(Run("click \"New Game\"\nclick \"Start Trading!\"\nclick \"Buy\"\n"
                "expect count account.tradeController.openTrades 1\n"
                "expect count account.tradeController.closedTrades 0\n",
                &err),
            0)
      << err;
  EXPECT_EQ(Run("click \"Load Game\"\nexpect count savedUsers 2\n", &err), 1);
  EXPECT_NE(err.find("expected 2 entries in savedUsers; there are 1"), std::string::npos) << err;
  EXPECT_EQ(Run("expect count account.instrument 1\n", &err), 1);
  EXPECT_NE(err.find("the state has no list account.instrument"), std::string::npos) << err;
}

}  // namespace
}  // namespace pipsim::drive
