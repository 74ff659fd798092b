// The optimiser through its outputs: choices that cannot be computed are dropped with the reason,
// the result does not depend on the threads, choices are ranked by the objective and dropped for
// too few trades, walk-forward judges each window's best on the next, shards merge into the same
// report byte for byte, and the best choice saved is what the backtest and the workshop trade.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include <sstream>

#include <nlohmann/json.hpp>

#include "autotrader/presets.h"
#include "base/log.h"
#include "host/host.h"
#include "market/data_loader.h"
#include "market/trade_constants.h"
#include "market/trading_user.h"
#include "persistence/save_graph.h"
#include "persistence/save_load.h"
#include "persistence/store_file.h"
#include "replay/ranking.h"
#include "replay/search.h"
#include "tests/replay/search_fixture.h"
#include "tests/tools/run_tool.h"
#include "tests/tools/temp_folder.h"
#include "tools/backtest/heatmap.h"
#include "tools/backtest/optimizer_output.h"
#include "tools/backtest/options.h"
#include "tools/backtest/overfitting_chart.h"
#include "tools/backtest/search_description.h"
#include "tools/backtest/shard_file.h"

namespace pipsim {
namespace {

using namespace backtest;
using namespace replay;
using Json = nlohmann::json;
using ::testing::HasSubstr;
using testing::Quoted;
using testing::ReadText;
using testing::Shell;

using testing::JobOf;
using testing::k4Hours;
using testing::kEURUSD;
using testing::kGold;
using testing::kHour;
using testing::kSpace;
using testing::Made;
using testing::Settings;

std::string ReportJson(const SearchSettings& s, const std::vector<SearchHistory>& histories,
                       int threads) {
  const SearchReport report = testing::Searched(s, histories, threads);
  return SearchJson(report, SearchDescription(s, histories)).dump(1);
}

class OptimizerTest : public testing::SearchTest {
 protected:
  const std::filesystem::path tool_ = std::filesystem::path(PIPSIM_BINARY_DIR) / "pipsim-backtest";
  std::string Tool() const { return Quoted(tool_); }
};

// --- the search ---------------------------------------------------------------------------------

TEST_F(OptimizerTest, ChoicesThatCannotBeComputedAreDroppedWithTheReason) {
  // A damaged record of the player's own: a moving average without a kind.
  SavedIndicator average;
  average.indicatorType = "Moving Average";
  average.mvgPeriod = 20;
  const auto damaged =
      std::make_shared<SavedAutoTrader>(average, std::nullopt, "Moving Average", "Stop/TP",
                                        std::array<double, 2>{0, 1}, std::array<double, 2>{40, 20});
  std::string error;
  std::optional<SearchSpace> space = SearchSpace::Parse(
      "from saved 0; exit.takeProfit: 10, 20, 40", nullptr, "",
      [&] { return std::vector<std::shared_ptr<SavedAutoTrader>>{damaged}; }, error);
  ASSERT_TRUE(space) << error;
  SearchSettings s;
  s.space = std::move(*space);
  s.histories = {{kEURUSD, k4Hours}};
  const std::vector<SearchHistory> histories = LoadHistories(s, 1);
  SearchStats stats;
  const SearchReport r = testing::Searched(s, histories, 2, &stats);
  EXPECT_EQ(stats.indicatorComputations, 1u);  // tried once, for all three choices
  ASSERT_EQ(r.choices.size(), 3u);
  for (size_t c = 0; c < 3; ++c) {
    ASSERT_TRUE(r.windows[0].dropped[c]);
    EXPECT_THAT(*r.windows[0].dropped[c],
                HasSubstr("has an indicator or kind that cannot be computed"));
  }
  EXPECT_FALSE(r.best);
  EXPECT_THAT(SearchText(r, "", 10),
              HasSubstr("0 of 3 choices ranked; dropped 3 that could not be computed"));
  EXPECT_THAT(SearchText(r, "", 10), HasSubstr("No choice could be ranked."));
}

TEST_F(OptimizerTest, TheReportDoesNotDependOnTheThreads) {
  const SearchSettings s = Settings(kSpace, {{kEURUSD, k4Hours}, {kGold, k4Hours}}, 3);
  const std::vector<SearchHistory> histories = LoadHistories(s, 4);
  const std::string one = ReportJson(s, histories, 1);
  EXPECT_EQ(ReportJson(s, histories, 5), one);
  EXPECT_THAT(one, HasSubstr("\"walkForward\""));
}

// --- ranking ------------------------------------------------------------------------------------

TEST(OptimizerRanking, ChoicesRankByTheObjectiveAndTooFewTradesOrErrorsAreDropped) {
  // Five choices of one history; the replay of the best is made on these bars.
  SearchSettings s = Settings(
      "entry RSI; exit Stop/TP; entry.RSIPeriod: 14; entry.buy: 10, 20, 30, 40, 60; "
      "entry.sell: 70; exit.takeProfit: 10; exit.stopLoss: 10",
      {{kEURUSD, kHour}});
  SearchHistory h;
  h.instrumentIndex = kEURUSD;
  h.timeFrameIndex = kHour;
  for (int i = 0; i < 2000; ++i) {
    const double c = 1.1 + 0.001 * std::sin(i / 10.0);
    h.bars.push_back({c, c + 0.0005, c - 0.0005, c, 0.0001, 1, 3600.0 * i});
    h.close.push_back(c);
  }
  h.clock = StrategyReport::ClockOf(h.bars, kHour);
  h.windows = {{1300, 1999}};
  RunFigures failed;
  failed.error = "a damaged record";
  const std::vector<RunFigures> figures = {
      Made(100, 10, -100),  // profit factor 2
      Made(300, 2, -100),   // the most profit, from two trades
      failed,
      Made(200, 10, 0),     // no loss: an infinite profit factor
      Made(100, 10, -200),  // as much as the first, a lower profit factor
  };
  std::vector<ChoiceResult> choices;
  for (size_t c = 0; c < figures.size(); ++c) choices.push_back({c, c, true, {figures[c]}, {}, {}});

  struct Case {
    Objective objective;
    int minTrades;
    std::vector<uint64_t> order;
  } cases[] = {
      {Objective::kNetProfit, 0, {1, 3, 0, 4}},
      {Objective::kNetProfit, 5, {3, 0, 4}},  // equal figures keep the choices' order
      {Objective::kProfitFactor, 5, {0, 4}},  // an infinite profit factor is not a winner
      {Objective::kExpectancy, 0, {1, 3, 0, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ObjectiveName(c.objective) + " " + std::to_string(c.minTrades));
    s.objective = c.objective;
    s.minTrades = c.minTrades;
    const SearchReport r = MakeReport(s, {h}, choices.size(), choices, {}, true);
    std::vector<uint64_t> order;
    for (size_t i : r.windows[0].order) order.push_back(r.choices[i].number);
    EXPECT_EQ(order, c.order);
    EXPECT_EQ(r.windows[0].dropped[2], "error: a damaged record");
    EXPECT_EQ(r.windows[0].rank[2], 0);
    if (c.minTrades > 0) {
      EXPECT_EQ(r.windows[0].dropped[1], "fewer than 5 trades");
    }
    if (c.objective == Objective::kProfitFactor) {
      EXPECT_EQ(r.windows[0].dropped[3], "infinite profit-factor (no losing trade)");
    }
    ASSERT_TRUE(r.best);
    EXPECT_EQ(r.choices[*r.best].number, c.order[0]);
    // The best is replayed for its curve on the very bars of the search.
    ASSERT_EQ(r.bestRuns.size(), 1u);
    EXPECT_FALSE(r.bestRuns[0].error);
    EXPECT_EQ(r.bestRuns[0].report.equity.size(), 601u);  // bars 1300 to 1900
  }
  // A choice that finished is reported; one that did not is left out and the report says so.
  choices[4].done = false;
  const SearchReport partial = MakeReport(s, {h}, choices.size(), choices, {}, true);
  EXPECT_FALSE(partial.complete);
  EXPECT_EQ(partial.choices.size(), 4u);
  EXPECT_THAT(SearchText(partial, "", 3), HasSubstr("Stopped before the end: 4 of 5 choices"));
}

// --- walk-forward -------------------------------------------------------------------------------

TEST_F(OptimizerTest, WalkForwardJudgesEachWindowsBestOnTheNextAndStitchesItsEquity) {
  SearchSettings s = Settings(kSpace, {{kEURUSD, k4Hours}}, 3);
  const std::vector<SearchHistory> histories = LoadHistories(s, 1);
  const SearchHistory& h = histories[0];
  ASSERT_EQ(h.windows.size(), 3u);
  EXPECT_EQ(h.windows[0].from, DataHolder::StartIndexFor(240));
  EXPECT_EQ(h.windows[0].to, h.windows[1].from);  // each window starts where the last ended
  EXPECT_EQ(h.windows[2].to, static_cast<int>(h.bars.size()) - 1);

  const SearchReport r = testing::Searched(s, histories, 2);
  ASSERT_EQ(r.steps.size(), 2u);
  double growth = 1;
  for (const WalkStep& step : r.steps) {
    SCOPED_TRACE("window " + std::to_string(step.inSample));
    ASSERT_TRUE(step.best);
    const RankedWindow& in = r.windows[static_cast<size_t>(step.inSample)];
    EXPECT_EQ(*step.best, in.order.front());
    // Out of sample is the backtest of that choice over the next window, and nothing else.
    const uint64_t grid = r.choices[*step.best].grid;
    const Result next =
        RunOnHistory(JobOf(s, grid, h, h.windows[static_cast<size_t>(step.inSample) + 1]), h.bars);
    const RunFigures one = RunFigures::Of(next);
    EXPECT_EQ(step.outOfSampleFigures->netProfit, one.netProfit);
    EXPECT_EQ(step.outOfSampleFigures->trades, one.trades);
    EXPECT_EQ(step.outOfSampleFigures->maxDrawdownPercent, one.maxDrawdownPercent);
    growth *= next.report.finalEquity / s.account.deposit;
  }
  // The latest best is the last window's, the one a trader would trade next.
  EXPECT_EQ(*r.best, r.windows[2].order.front());
  // The out-of-sample equity, chained as one account through windows 2 and 3, runs from window 2
  // to the end without a jump; its closed trades and the trades left open at window ends make
  // up its change.
  ASSERT_EQ(r.bestRuns.size(), 1u);
  const StrategyReport& stitched = r.bestRuns[0].report;
  EXPECT_EQ(stitched.equity.front(), s.account.deposit);
  EXPECT_NEAR(stitched.finalEquity, s.account.deposit * growth, 1e-6);
  EXPECT_NEAR(stitched.netProfit + stitched.unrealisedProfit,
              stitched.finalEquity - s.account.deposit, 1e-6);
  EXPECT_EQ(r.bestRuns[0].windowStarts,
            std::vector<size_t>{static_cast<size_t>(h.windows[2].from - h.windows[1].from)});
  EXPECT_EQ(r.bestRuns[0].firstBar, h.windows[1].from);
  for (size_t k = 1; k < stitched.equity.size(); ++k) {
    ASSERT_LT(std::fabs(stitched.equity[k] - stitched.equity[k - 1]), 0.2 * s.account.deposit) << k;
  }
  const std::string text = SearchText(r, "", 5);
  EXPECT_THAT(text, HasSubstr("Walk-forward, 3 windows"));
  EXPECT_THAT(text, HasSubstr("in: net-profit"));
  EXPECT_THAT(text, HasSubstr("out: net-profit"));
  EXPECT_THAT(text, HasSubstr("Out of sample, chained:"));
  EXPECT_THAT(text, HasSubstr("  EURUSD 4 hour: equity 10000 -> "));
}

// --- the heatmap --------------------------------------------------------------------------------

TEST_F(OptimizerTest, TheHeatmapShowsTheBestOfEachPairAndNothingWhereNoneRanked) {
  SearchSettings s = Settings(kSpace, {{kEURUSD, k4Hours}});
  s.minTrades = 1;  // which the period longer than the history never makes
  const std::vector<SearchHistory> histories = LoadHistories(s, 1);
  const SearchReport r = testing::Searched(s, histories, 2);
  // Columns: the CCI period; rows: the Aroon period; each cell the best buy level.
  const HeatmapCells cells = MakeHeatmap(r, 0, 0, 2);
  ASSERT_EQ(cells.values.size(), 2u);
  ASSERT_EQ(cells.values[0].size(), 3u);
  double high = -1e300, low = 1e300;
  for (size_t y = 0; y < 2; ++y) {
    for (size_t x = 0; x < 2; ++x) {
      const double a = *r.windows[0].value[x * 4 + 0 * 2 + y];
      const double b = *r.windows[0].value[x * 4 + 1 * 2 + y];
      EXPECT_EQ(cells.values[y][x], std::max(a, b));
      high = std::max(high, std::max(a, b));
      low = std::min(low, std::max(a, b));
    }
    EXPECT_FALSE(cells.values[y][2]);  // the period that never trades
  }

  Host host;
  host.RegisterScreen("Map",
                      [&](Host& hst) { return std::make_unique<HeatmapScreen>(hst, r, cells); });
  InputTracker tracker;
  tracker.SetScreenSize(1280, 720);
  host.LoadScreen("Map");
  host.Step(tracker.NextFrame(0));
  ASSERT_TRUE(host.errors().empty()) << host.errors()[0];
  // The cells are the first quads, row by row: the highest at the ramp's top, the lowest at its
  // bottom, the empty column grey.
  const DrawBatch& quads = host.drawList().batches().at(0);
  ASSERT_GE(quads.vertices.size(), 6u * 4);
  for (size_t y = 0; y < 2; ++y) {
    for (size_t x = 0; x < 3; ++x) {
      const Color c = quads.vertices[(y * 3 + x) * 4].color;
      const auto& v = cells.values[y][x];
      if (!v) {
        EXPECT_EQ(c, HeatmapScreen::kEmpty);
      } else if (*v == high) {
        EXPECT_EQ(c, HeatmapScreen::Ramp(1));
      } else if (*v == low) {
        EXPECT_EQ(c, HeatmapScreen::Ramp(0));
      }
    }
  }
  const auto png = folder_ / "map.png";
  WriteHeatmap(r, cells, png, std::filesystem::path(PIPSIM_RESOURCE_DIR) / "fonts/DejaVuSans.ttf");
  EXPECT_EQ(ReadText(png).substr(0, 4), "\x89PNG");
}

TEST_F(OptimizerTest, TheOverfittingChartDrawsTheRanksOfEachHalfsBest) {
  SearchSettings s = Settings(kSpace, {{kEURUSD, k4Hours}});
  s.overfittingBlocks = 6;
  const SearchReport r = testing::Searched(s, LoadHistories(s, 1), 2);
  ASSERT_TRUE(r.overfitting.result) << r.overfitting.missing;
  const stats::Histogram logits = LogitHistogram(*r.overfitting.result);
  int counted = 0;
  for (int c : logits.counts) counted += c;
  EXPECT_EQ(counted, static_cast<int>(r.overfitting.result->judged));  // every split, ends too
  EXPECT_EQ(logits.edges[kLogitBins / 2], 0);

  for (const auto& [width, height] :
       {std::pair{1280, 720}, {1920, 1080}, {720, 1280}, {2048, 1536}}) {
    SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
    Host host;
    host.RegisterScreen("Ranks",
                        [&](Host& h) { return std::make_unique<OverfittingChartScreen>(h, r); });
    InputTracker tracker;
    tracker.SetScreenSize(width, height);
    host.LoadScreen("Ranks");
    host.Step(tracker.NextFrame(0));
    ASSERT_TRUE(host.errors().empty()) << host.errors()[0];
    // After the two panels, one bar a bin that holds splits, red left of the median and green
    // right of it, as tall as its count.
    const std::vector<DrawBatch>& batches = host.drawList().batches();
    size_t next = 2;
    const OverfittingChartScreen::Panel panel = OverfittingChartScreen::RanksPanel(height > width);
    const int tallest = *std::max_element(logits.counts.begin(), logits.counts.end());
    for (size_t i = 0; i < logits.counts.size(); ++i) {
      if (logits.counts[i] == 0) continue;
      ASSERT_LT(next, batches.size());
      const DrawBatch& bar = batches[next++];
      const Color want =
          logits.edges[i + 1] <= 0 ? Color{0.9f, 0.35f, 0.3f, 1} : Color{0.3f, 0.75f, 0.45f, 1};
      EXPECT_EQ(bar.vertices[0].color, want) << "bin " << i;
      float top = panel.bottom;
      for (const DrawVertex& v : bar.vertices) top = std::max(top, v.y);
      EXPECT_NEAR(top - panel.bottom,
                  (panel.top - panel.bottom) * static_cast<float>(logits.counts[i]) /
                      static_cast<float>(tallest),
                  1e-5)
          << "bin " << i;
    }
    const auto png = folder_ / "ranks.png";
    WriteOverfittingChart(
        r, png, std::filesystem::path(PIPSIM_RESOURCE_DIR) / "fonts/DejaVuSans.ttf", width, height);
    EXPECT_EQ(ReadText(png).substr(0, 4), "\x89PNG");
  }
}

TEST(OptimizerOverfitting, TheBlocksAreTheSearchsOwnAndTheShardsCarryThem) {
  const auto words = [](const std::string& line) {
    std::vector<std::string> out;
    std::istringstream in(line);
    for (std::string w; in >> w;) out.push_back(w);
    return out;
  };
  EXPECT_EQ(ParseOptions(words("--optimize s --all --pbo 8")).options.overfittingBlocks, 8);
  EXPECT_EQ(ParseOptions(words("--optimize s --all")).options.overfittingBlocks, 16);
  for (const char* line :
       {"--optimize s --all --pbo 7", "--optimize s --all --pbo 22", "--optimize s --all --pbo 0",
        "--preset 1 --all --pbo 8", "merge a.json --pbo 8",
        "--optimize s --all --shard 0/2 --json x "
        "--pbo-chart p.png"}) {
    EXPECT_FALSE(ParseOptions(words(line)).ok()) << line;
  }
  EXPECT_TRUE(ParseOptions(words("merge a.json --pbo-chart p.png")).ok());

  // The default keeps a search's fingerprint as it was; other blocks are part of it, and read
  // back. A description whose blocks or windows cannot be is refused.
  SearchSettings s = Settings(kSpace, {{kEURUSD, kHour}});
  SearchHistory h;
  h.instrumentIndex = kEURUSD;
  h.timeFrameIndex = kHour;
  const nlohmann::ordered_json plain = SearchDescription(s, {h});
  EXPECT_FALSE(plain.contains("overfittingBlocks"));
  s.overfittingBlocks = 8;
  nlohmann::ordered_json eight = SearchDescription(s, {h});
  EXPECT_NE(Fingerprint(eight), Fingerprint(plain));
  EXPECT_EQ(SettingsFromDescription(eight).overfittingBlocks, 8);
  EXPECT_EQ(SettingsFromDescription(plain).overfittingBlocks, 16);
  for (const auto& [key, value] : {std::pair{"overfittingBlocks", 7},
                                   {"overfittingBlocks", 40},
                                   {"walkForward", 0},
                                   {"walkForward", -3}}) {
    nlohmann::ordered_json bad = eight;
    bad[key] = value;
    EXPECT_THROW(SettingsFromDescription(bad), std::runtime_error) << key << " " << value;
  }

  // Every kind of sizing is written under a word of its own and read back as it was.
  std::set<std::string> fingerprints;
  for (const OrderSize size : {OrderSize::Lots(0.5), OrderSize::Units(5000),
                               OrderSize::RiskMoney(150), OrderSize::RiskPercent(1)}) {
    s.account.sizing = size;
    const nlohmann::ordered_json sized = SearchDescription(s, {h});
    EXPECT_EQ(SettingsFromDescription(sized).account.sizing, size);
    fingerprints.insert(Fingerprint(sized));
  }
  EXPECT_EQ(fingerprints.size(), 4u);
}

// --- the program: shards, saving the best, Ctrl+C ----------------------------------------------

const std::string kCommandSpace =
    "\"from preset 3; entry.CCIPeriod: 20, 40, 60; entry.buy: -150, -100; exit.AroonPeriod: "
    "300, 600\" --instrument EURUSD,Gold --timeframe \"4 hour\" --walk-forward 2 --quiet";

TEST_F(OptimizerTest, ShardsMergeIntoTheSingleRunByteForByteAndStrangersAreNamed) {
  const auto err = folder_ / "err.txt";
  const std::string quiet = " > /dev/null 2> " + Quoted(err);
  const auto single = folder_ / "single.json";
  ASSERT_EQ(Shell(Tool() + " --optimize " + kCommandSpace + " --threads 2 --json " +
                  Quoted(single) + " --csv " + Quoted(folder_ / "single.csv") + " > " +
                  Quoted(folder_ / "single.txt") + " 2> " + Quoted(err)),
            0)
      << ReadText(err);
  // Three processes at once, as a batch system would start them.
  std::string shards;
  for (int k = 0; k < 3; ++k) {
    shards += Tool() + " --optimize " + kCommandSpace + " --threads 1 --shard " +
              std::to_string(k) + "/3 --json " + Quoted(folder_ / ("s" + std::to_string(k))) +
              " > /dev/null 2>&1 & ";
  }
  ASSERT_EQ(Shell(shards + "wait"), 0);
  const auto merged = folder_ / "merged.json";
  const std::string files =
      Quoted(folder_ / "s0") + " " + Quoted(folder_ / "s1") + " " + Quoted(folder_ / "s2");
  ASSERT_EQ(Shell(Tool() + " merge " + files + " --json " + Quoted(merged) + " --csv " +
                  Quoted(folder_ / "merged.csv") + " > " + Quoted(folder_ / "merged.txt") + " 2> " +
                  Quoted(err)),
            0)
      << ReadText(err);
  const std::string one = ReadText(single);
  EXPECT_EQ(ReadText(merged), one);
  EXPECT_EQ(ReadText(folder_ / "merged.csv"), ReadText(folder_ / "single.csv"));
  EXPECT_EQ(ReadText(folder_ / "merged.txt"), ReadText(folder_ / "single.txt"));
  EXPECT_EQ(Json::parse(one)["choicesFinished"], 12);
  // With the figures of luck and overfitting, which the shards carry to the merge: the
  // correlation of all twelve choices' returns, and every choice's block cells.
  const Json edge = Json::parse(one)["edgeOrLuck"];
  EXPECT_TRUE(edge["overfitting"]["probability"].is_number()) << edge.dump();
  EXPECT_EQ(edge["overfitting"]["splits"], 12870);
  for (const Json& w : edge["windows"]) {
    EXPECT_TRUE(w["averageCorrelation"].is_number()) << w.dump();
    EXPECT_TRUE(w["best"]["deflatedSharpe"].is_number()) << w.dump();
  }
  EXPECT_THAT(ReadText(folder_ / "single.txt"), HasSubstr("Probability of backtest overfitting"));
  // Block cells changed in a shard are refused by the replay of the choices the report shows;
  // correlation sums that do not line up with the other shards' are refused as they are read.
  const std::string s0 = ReadText(folder_ / "s0");
  Json edited = Json::parse(s0);
  for (Json& c : edited["choices"]) c["blocks"]["sum"][0] = 1.5;
  WriteText("s0", edited.dump());
  EXPECT_EQ(Shell(Tool() + " merge " + files + quiet), 1);
  EXPECT_THAT(ReadText(err), HasSubstr("'s block cells are not its replay's"));
  edited = Json::parse(s0);
  edited.erase("correlation");  // as an older version wrote it
  WriteText("s0", edited.dump());
  EXPECT_EQ(Shell(Tool() + " merge " + files + quiet), 1);
  EXPECT_THAT(ReadText(err), HasSubstr("it was written by an older pipsim-backtest"));
  edited = Json::parse(s0);
  edited["correlation"][0]["sums"].erase(0);
  WriteText("s0", edited.dump());
  EXPECT_EQ(Shell(Tool() + " merge " + files + quiet), 1);
  EXPECT_THAT(ReadText(err), HasSubstr("its correlation does not add up with the other shards'"));
  WriteText("s0", s0);

  // A missing shard, a shard of another search and a shard that did not finish are refused.
  EXPECT_EQ(
      Shell(Tool() + " merge " + Quoted(folder_ / "s0") + " " + Quoted(folder_ / "s2") + quiet), 1);
  EXPECT_THAT(ReadText(err), HasSubstr("shard 1 of 3 is missing (it holds choices 4 to 7)"));
  ASSERT_EQ(Shell(Tool() + " --optimize " + kCommandSpace + " --objective sharpe --shard 1/3 " +
                  "--json " + Quoted(folder_ / "other") + quiet),
            0);
  EXPECT_EQ(Shell(Tool() + " merge " + Quoted(folder_ / "s0") + " " + Quoted(folder_ / "other") +
                  " " + Quoted(folder_ / "s2") + quiet),
            1);
  EXPECT_THAT(ReadText(err),
              HasSubstr((folder_ / "other").string() + " belongs to another search than"));
  EXPECT_THAT(ReadText(err), HasSubstr("(its objective differs)"));
  // Read and written again with the members in another order, which the fingerprint ignores.
  Json cut = Json::parse(ReadText(folder_ / "s2"));
  cut["choices"].erase(cut["choices"].size() - 1);
  cut["complete"] = false;
  WriteText("s2", cut.dump());
  EXPECT_EQ(Shell(Tool() + " merge " + files + quiet), 1);
  EXPECT_THAT(ReadText(err), HasSubstr("(shard 2 of 3): it is incomplete: 3 of 4 choices"));
  WriteText("s2", "{\"format\": \"something else\"}");
  EXPECT_EQ(Shell(Tool() + " merge " + files + quiet), 1);
  EXPECT_THAT(ReadText(err), HasSubstr("it is not a shard file"));
  // A shard number beyond any int is named as it stands, not read as another shard's.
  Json far = Json::parse(ReadText(folder_ / "s1"));
  far["shard"]["index"] = uint64_t{1} << 63;
  WriteText("s1", far.dump());
  EXPECT_EQ(Shell(Tool() + " merge " + files + quiet), 1);
  EXPECT_THAT(ReadText(err), HasSubstr("its shard number 9223372036854775808 of 3 is impossible"));
}

TEST_F(OptimizerTest, AMergeRefusesHistoriesThatAreNotTheSearchs) {
  const SearchSettings s = Settings(kSpace, {{kEURUSD, k4Hours}});
  const std::vector<SearchHistory> histories = LoadHistories(s, 1);
  const auto description = SearchDescription(s, histories);
  EXPECT_NO_THROW(CheckHistories(description, LoadHistories(s, 1)));
  // The same history imported again with one bar's spread changed.
  PriceHistory bars = histories[0].bars;
  bars[5000][bar::kSpread] += 0.0001;
  std::filesystem::create_directories(folder_ / "Data/alldata");
  WriteFileAtomically(folder_ / TradeConstants::ResourceName(kEURUSD, k4Hours),
                      DataLoader::Encode(bars));
  DataLoader::SetResourceDirectories({folder_});
  try {
    CheckHistories(description, LoadHistories(s, 1));
    FAIL() << "a changed history was accepted";
  } catch (const std::runtime_error& e) {
    EXPECT_THAT(e.what(), HasSubstr("the EURUSD 4 hour history found here is not the one the "
                                    "search ran on"));
  }
}

// The account the trading screen plays; the load screen lists it as
// "EURUSD, 1 hour, equity: 10000".
void SaveAccount(const std::filesystem::path& data) {
  auto user = std::make_shared<TradingUser>(kEURUSD, 10000.0f, 0, kHour);
  user->speedMultiplier = 1000;
  SaveLoad::SetDataFolder(data);
  SaveLoad::InitUsers();
  SaveLoad::savedUsers->push_back(user);
  SaveLoad::Save();
  SaveLoad::ResetStatics();
}

TEST_F(OptimizerTest, TheSavedBestIsWhatTheBacktestReplaysAndTheWorkshopTrades) {
  const std::filesystem::path data = folder_ / "data";
  std::filesystem::create_directories(data);
  SaveAccount(data);
  const auto err = folder_ / "err.txt", out = folder_ / "out.txt";
  const std::string redirect = " > " + Quoted(out) + " 2> " + Quoted(err);
  const std::string search =
      " --optimize \"from preset 3; entry.CCIPeriod: 20, 40; entry.buy: -150, -100\" "
      "--instrument EURUSD --timeframe \"1 hour\" --min-trades 10 --quiet --datadir " +
      Quoted(data);

  // While the app holds the data folder (this process, as the stores took its lock when they
  // were pointed at it), nothing is written into it.
  const std::string before = ReadText(data / "savedUsers.gd");
  ASSERT_EQ(SaveLoad::WhyReadOnly(), "");
  EXPECT_EQ(Shell(Tool() + search + " --save-best" + redirect), 1);
  EXPECT_THAT(ReadText(err), HasSubstr("the best choice was not saved: The data folder"));
  EXPECT_THAT(ReadText(err), HasSubstr("is in use by another copy of pipsim"));
  EXPECT_FALSE(std::filesystem::exists(data / "savedAutoTraders.gd"));
  // The app leaves the folder.
  SaveLoad::SetDataFolder(folder_ / "elsewhere");
  const auto found = folder_ / "search.json";
  ASSERT_EQ(Shell(Tool() + search + " --save-best --json " + Quoted(found) + redirect), 0)
      << ReadText(err);
  EXPECT_THAT(ReadText(out), HasSubstr("as your auto-trader --saved 0"));
  EXPECT_EQ(ReadText(data / "savedUsers.gd"), before);
  const Json best = Json::parse(ReadText(found))["best"];
  const std::string label = best["label"];

  // The backtest of the saved record gives the figures the search reported.
  const auto replayed = folder_ / "backtest.json";
  ASSERT_EQ(
      Shell(Tool() + " --saved 0 --datadir " + Quoted(data) +
            " --instrument EURUSD --timeframe \"1 hour\" --json " + Quoted(replayed) + redirect),
      0)
      << ReadText(err);
  const Json run = Json::parse(ReadText(replayed))["runs"][0];
  const Json& figures = best["figures"];
  EXPECT_EQ(Json::parse(ReadText(replayed))["autoTrader"]["label"], label);
  for (const char* key : {"netProfit", "grossProfit", "grossLoss", "profitFactor", "sharpe",
                          "sortino", "expectancy"}) {
    EXPECT_EQ(run["report"][key], figures[key]) << key;
  }
  EXPECT_EQ(run["report"]["finalEquity"], figures["finalEquity"]);
  EXPECT_EQ(run["report"]["maxDrawdown"]["percent"], figures["maxDrawdownPercent"]);
  EXPECT_EQ(run["summary"]["trades"], figures["trades"]);
  EXPECT_GE(figures["trades"].get<int>(), 10);

  // The workshop offers it after the presets; the trading screen trades it, trade for trade.
  const auto script = WriteText("workshop.txt",
                                "click \"Load Game\"\n"
                                "choose \"Load User\" \"EURUSD, 1 hour, equity: 10000\"\n"
                                "expect screen PlotScene\n"
                                "choose \"Options\" \"Autotrader Workshop\"\n"
                                "click \"Select Pre-Optimized AutoTrader\"\n"
                                "expect itemcount \"Pre-Optimized Autotrader\" 8\n"
                                "choose \"Pre-Optimized Autotrader\" \"" +
                                    label +
                                    "\"\n"
                                    "click \"Accept\"\n"
                                    "expect text \"Auto-Trader Parameters: " +
                                    label +
                                    "\"\n"
                                    "click \"▶\"\n"
                                    "frames 400\n"
                                    "dump workshop.json\n");
  const std::filesystem::path bin = PIPSIM_BINARY_DIR;
  ASSERT_EQ(Shell("cd " + Quoted(folder_) + " && " + Quoted(bin / "pipsim-drive") + " " +
                  Quoted(script) + " --datadir " + Quoted(data) + " --headless --quiet" + redirect),
            0)
      << ReadText(out) << ReadText(err);
  const Json screen = Json::parse(ReadText(folder_ / "workshop.json"));
  const Json& ledger = screen["account"]["tradeController"];
  EXPECT_EQ(screen["screenState"]["liveIndex"], run["lastBar"]);
  ASSERT_EQ(ledger["closedTrades"].size(), run["closedTrades"].size());
  for (size_t i = 0; i < ledger["closedTrades"].size(); ++i) {
    const Json& shown = ledger["closedTrades"][i];
    const Json& replay = run["closedTrades"][i];
    EXPECT_EQ(shown["entryIndex"], replay["entryIndex"]) << i;
    EXPECT_EQ(shown["entryPrice"], replay["entryPrice"]) << i;
    EXPECT_EQ(shown["exitIndex"], replay["exitIndex"]) << i;
    EXPECT_EQ(shown["exitPrice"], replay["exitPrice"]) << i;
  }
  EXPECT_EQ(screen["account"]["accountEquity"], run["accountEquity"]);
}

}  // namespace
}  // namespace pipsim
