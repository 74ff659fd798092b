// A current account and a temporary resource folder for tests that need price history.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "base/atomic_file.h"
#include "market/data_loader.h"
#include "market/trade_constants.h"
#include "market/trading_user.h"

namespace pipsim::testing {

class MarketTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The process id keeps apart runs of the same test from several checkouts at once.
    folder_ = std::filesystem::temp_directory_path() /
              ("pipsim-market-" + std::string(info->test_suite_name()) + "-" + info->name() + "-" +
               std::to_string(getpid()));
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_ / "Data/alldata");
    DataLoader::SetResourceDirectories({folder_});
  }
  void TearDown() override {
    TradingUser::ResetStatics();
    DataLoader::SetResourceDirectories({});
    std::filesystem::remove_all(folder_);
  }

  // Makes a fresh account current and returns it.
  TradingUser& Account(int instrument, float deposit, int difficulty, int timeFrame) {
    TradingUser::currentUser =
        std::make_shared<TradingUser>(instrument, deposit, difficulty, timeFrame);
    return *TradingUser::currentUser;
  }

  // Writes `count` bars for the resource of (instrument, timeFrame); bar i closes at base + i/10000
  // with spread 0.0002 and time stamp 1000 * i.
  void WriteHistory(int instrument, int timeFrame, int count, double base = 1.1) {
    PriceHistory bars;
    for (int i = 0; i < count; ++i) {
      double c = base + i / 10000.0;
      bars.push_back({c, c + 0.001, c - 0.001, c, 0.0002, 10, 1000.0 * i});
    }
    WriteBytes(TradeConstants::ResourceName(instrument, timeFrame), DataLoader::Encode(bars));
  }

  void WriteBytes(const std::string& name, const std::vector<uint8_t>& bytes) {
    WriteFileAtomically(folder_ / name, bytes);
  }

  std::filesystem::path folder_;
};

}  // namespace pipsim::testing
