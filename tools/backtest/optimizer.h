// The search over an auto-trader's parameters: every choice of a search space replayed with the
// backtest's own replay over one or more histories, on every core, with each distinct indicator
// computed once per history and shared by the choices that use it. Choices are ranked by an
// objective; walk-forward windows judge the best of each window on the window after it. A search
// splits into deterministic shards whose results merge into the same report as one run.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "autotrader/strategy_report.h"
#include "tools/backtest/backtest.h"
#include "tools/backtest/search_space.h"

namespace pipsim::backtest {

enum class Objective {
  kNetProfit,
  kProfitFactor,
  kSharpe,
  kSortino,
  kExpectancy,
  kReturnOverDrawdown
};
// "net-profit", "profit-factor", "sharpe", "sortino", "expectancy", "return-over-drawdown".
const std::vector<std::string>& ObjectiveNames();
std::optional<Objective> ObjectiveNamed(const std::string& name);
std::string ObjectiveName(Objective objective);

// The figures of one replay that a search ranks, reports and merges.
struct RunFigures {
  std::optional<std::string> error;  // the run could not be made
  int firstBar = 0;
  int lastBar = 0;
  int trades = 0;  // closed
  int wins = 0;
  int losses = 0;
  int openTrades = 0;
  int marginCalls = 0;
  double deposit = 0;
  double netProfit = 0;
  double grossProfit = 0;
  double grossLoss = 0;
  double finalEquity = 0;  // realised and open trades at lastBar's close
  double maxDrawdownPercent = 0;
  double maxDrawdownMoney = 0;
  std::optional<double> sharpe;
  std::optional<double> sortino;

  static RunFigures Of(const Result& result);
  bool operator==(const RunFigures&) const = default;
};

// A choice's runs in one window, all histories taken together: trades and money summed, profit
// factor and expectancy over all trades, Sharpe and Sortino the mean of the runs that have one,
// the drawdown the deepest run's, and return over drawdown the summed net profit in percent of
// the summed deposits over that drawdown.
struct Aggregate {
  std::optional<std::string> error;  // the first run's that could not be made
  int trades = 0;
  int wins = 0;
  int losses = 0;
  int openTrades = 0;
  int marginCalls = 0;
  double deposit = 0;
  double netProfit = 0;
  double grossProfit = 0;
  double grossLoss = 0;
  double finalEquity = 0;
  double maxDrawdownPercent = 0;
  std::optional<double> profitFactor;
  std::optional<double> expectancy;
  std::optional<double> sharpe;
  std::optional<double> sortino;
  std::optional<double> returnOverDrawdown;

  static Aggregate Of(const RunFigures* runs, size_t count);
  std::optional<double> Value(Objective objective) const;
};

// Which histories and account a search replays on, and how it searches.
struct SearchSettings {
  SearchSpace space;
  Objective objective = Objective::kNetProfit;
  int minTrades = 0;
  std::optional<uint64_t> budget;  // a seeded random sample of this many choices; else the grid
  uint64_t seed = 1;
  int walkForward = 1;  // consecutive windows; 1: the whole range, no walk-forward
  // The account and bars of every run (instrument and timeframe are set per history).
  Job account;
  std::vector<std::pair<int, int>> histories;  // instrument and timeframe indices, in order
};

// A history of the search, loaded and measured once.
struct SearchHistory {
  int instrumentIndex = 0;
  int timeFrameIndex = 0;
  PriceHistory bars;
  Series close;
  ReportClock clock;
  std::string digest;             // SHA-256 of the bars, in hex
  std::vector<BarRange> windows;  // the replay's bars, split into the walk-forward windows
};

// Loads the settings' histories from the resource folders, several at a time, and splits their
// ranges into windows. Throws std::runtime_error naming the first history that cannot be used.
std::vector<SearchHistory> LoadHistories(const SearchSettings& settings, int threads);

// What the fingerprint covers: the auto-trader, the space, the objective and options, the account,
// and every history with the digest of its bars. Two runs with equal fingerprints make the same
// replays.
nlohmann::ordered_json SearchDescription(const SearchSettings& settings,
                                         const std::vector<SearchHistory>& histories);
// SHA-256 of the description, in hex.
std::string Fingerprint(const nlohmann::ordered_json& description);
// The settings a description was made from (the inverse of SearchDescription for merging);
// throws std::runtime_error when it cannot be read.
SearchSettings SettingsFromDescription(const nlohmann::ordered_json& description);

// The choices a search replays, as grid indices of its space in ascending order: the whole grid,
// or a sample of `budget` distinct ones drawn with the seed. Throws std::runtime_error when
// there are more than kMaxRuns runs.
std::vector<uint64_t> SearchChoices(const SearchSettings& settings);
inline constexpr uint64_t kMaxRuns = 10000000;  // choices x histories x windows

// The part of `count` choices that shard `index` of `shards` replays: [first, last).
std::pair<uint64_t, uint64_t> ShardRange(uint64_t count, int index, int shards);

struct ChoiceResult {
  uint64_t number = 0;  // position in SearchChoices
  uint64_t grid = 0;    // index in the space's grid
  bool done = false;    // every run made
  // Window-major: runs[window * histories + history].
  std::vector<RunFigures> runs;
};

struct SearchProgress {
  uint64_t runsDone = 0;
  uint64_t runsTotal = 0;
  double seconds = 0;
};

struct SearchStats {
  uint64_t runs = 0;                   // replays made
  uint64_t indicatorComputations = 0;  // distinct indicator series computed, all histories
  double indicatorSeconds = 0;         // summed over threads
  ReplayTimes times;                   // triggers (signals), replay and report, summed
  double wallSeconds = 0;
};

// Replays choices [first, last) of `choices` on every history, `threads` at a time. Stops taking
// new runs once `stop` is set (the choices not finished stay !done). `progress`, if set, is
// called about every `progressSeconds` from the calling thread.
std::vector<ChoiceResult> RunSearch(const SearchSettings& settings,
                                    const std::vector<SearchHistory>& histories,
                                    const std::vector<uint64_t>& choices, uint64_t first,
                                    uint64_t last, int threads, const std::atomic<bool>* stop,
                                    const std::function<void(const SearchProgress&)>& progress,
                                    double progressSeconds, SearchStats* stats);

// --- the report, the same from one run and from merged shards ---------------------------------

struct RankedWindow {
  std::vector<Aggregate> figures;                   // per choice of `choices`, in that order
  std::vector<std::optional<double>> value;         // the objective
  std::vector<std::optional<std::string>> dropped;  // why a choice is not ranked
  std::vector<size_t> order;                        // ranked choices (positions), best first
  std::vector<int> rank;                            // per choice: 1.., or 0 when not ranked
};

// One step of a walk-forward: the best of window `inSample`, judged on window inSample + 1.
struct WalkStep {
  int inSample = 0;
  std::optional<size_t> best;  // position in `choices`; absent when no choice could be ranked
  Aggregate inSampleFigures;
  std::optional<Aggregate> outOfSampleFigures;
};

struct SearchReport {
  SearchSettings settings;
  // Of each history, what the report names: which one it is and its windows.
  struct History {
    int instrumentIndex = 0;
    int timeFrameIndex = 0;
    std::vector<BarRange> windows;
  };
  std::vector<History> histories;
  nlohmann::ordered_json description;
  std::string fingerprint;
  uint64_t choicesInSearch = 0;
  bool complete = true;
  std::vector<ChoiceResult> choices;  // the finished ones, in choice order
  std::vector<RankedWindow> windows;
  std::vector<WalkStep> steps;  // walk-forward only
  // The choice the search recommends: the best of the whole range, or of the last window.
  std::optional<size_t> best;
  // Per history: the best choice's replays over the range (or, with walk-forward, the
  // out-of-sample replays of each step's best, their equity stitched end to end).
  std::vector<Result> bestRuns;
};

// Ranks the finished choices and replays what the report shows of the best.
SearchReport MakeReport(const SearchSettings& settings, const std::vector<SearchHistory>& histories,
                        uint64_t choicesInSearch, std::vector<ChoiceResult> choices, bool complete);

}  // namespace pipsim::backtest
