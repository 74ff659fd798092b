// A search's report: its finished choices ranked by the objective in every window, the reason
// each choice that is not ranked is dropped, the walk-forward steps (the best of each window
// judged on the next), and the replays behind the best choice's curves. The same from one run
// and from merged shards.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "replay/figures.h"
#include "replay/replay.h"
#include "replay/search.h"
#include "stats/overfitting.h"
#include "stats/sharpe.h"

namespace pipsim::replay {

// The figure a choice is ranked by; absent when a run of it could not be made or the figure is
// undefined.
std::optional<double> ObjectiveValue(const Figures& figures, Objective objective);

// Whether the Sharpe ratios of a window's choices show skill or the luck of trying many: each
// choice's Sharpe ratio per bar with the probabilistic Sharpe ratio (the chance that its true
// Sharpe ratio is above 0) and the deflated one (above what the best of the window's trials shows
// by luck alone). The trials are every choice whose returns in the window spread, ranked or not:
// one dropped for too few trades was tried all the same, and one that never traded is no trial
// of a rule. They count as fewer independent trials the more their per-bar returns correlate
// (stats::EffectiveTrials of SearchCorrelation::Average).
struct WindowLuck {
  // Per choice: of its per-bar returns over the window's histories taken together; absent when a
  // run could not be made or the returns do not spread.
  std::vector<std::optional<stats::SharpeSample>> sharpe;
  std::vector<std::optional<double>> probabilistic;
  std::vector<std::optional<double>> deflated;
  size_t trials = 0;  // choices with a Sharpe sample
  std::optional<double> averageCorrelation;
  // The effective trials, the variance of the trials' Sharpe ratios per bar, the Sharpe ratio
  // the best of them shows by luck alone, and the best choice's deflated Sharpe ratio.
  stats::DeflatedSharpe deflation;
};

struct RankedWindow {
  std::vector<Figures> figures;                     // per choice of `choices`, in that order
  std::vector<std::optional<double>> value;         // the objective
  std::vector<std::optional<std::string>> dropped;  // why a choice is not ranked
  std::vector<size_t> order;                        // ranked choices (positions), best first
  std::vector<int> rank;                            // per choice: 1.., or 0 when not ranked
  WindowLuck luck;
};

// One step of a walk-forward: the best of window `inSample`, judged on window inSample + 1.
struct WalkStep {
  int inSample = 0;
  std::optional<size_t> best;  // position in `choices`; absent when no choice could be ranked
  Figures inSampleFigures;
  std::optional<Figures> outOfSampleFigures;
  // The walk-forward efficiency: the out-of-sample over the in-sample objective (per bar for net
  // profit); absent unless both are finite and the in-sample one is positive.
  std::optional<double> efficiency;
};

// The probability of backtest overfitting of a search (stats::ProbabilityOfOverfitting): the
// replayed bars of every history cut into `blocks` stretches, block k pooling the k-th of each,
// and the choices the search could pick (ranked in a window, with every run made) judged on
// every half of them.
struct SearchOverfitting {
  int blocks = 0;
  stats::BlockObjective objective = stats::BlockObjective::kSum;
  std::vector<size_t> choices;  // positions in the report's choices, as the splits number them
  std::optional<stats::Overfitting> result;
  std::string missing;  // why there is no result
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
  uint64_t choicesInSearch = 0;
  bool complete = true;
  std::vector<ChoiceResult> choices;  // the finished ones, in choice order
  std::vector<RankedWindow> windows;
  std::vector<WalkStep> steps;  // walk-forward only
  SearchOverfitting overfitting;
  // The choice the search recommends: the best of the whole range, or of the last window.
  std::optional<size_t> best;
  // Per history: the best choice's replay over the range, or with walk-forward the chained
  // out-of-sample record of each step's best (ChainOutOfSample).
  std::vector<Result> bestRuns;
};

// Ranks the finished choices, judges luck and overfitting, and replays what the report shows of
// the best. A choice is not ranked in a window, with the reason, when a run of it could not be
// made, when its indicators need more bars than the window's end gives (it would trade on their
// stand-ins), when it made fewer than minTrades trades, or when its objective is undefined or
// infinite (no loss for a profit factor, no drawdown for a return over drawdown). `correlation`
// is the search's (RunSearch); without runs in it the trials count as uncorrelated. The
// probability of overfitting's splits are judged on `threads` threads; the report is the same
// whatever their number.
SearchReport MakeReport(const SearchSettings& settings, const std::vector<SearchHistory>& histories,
                        uint64_t choicesInSearch, std::vector<ChoiceResult> choices,
                        const SearchCorrelation& correlation, bool complete, int threads = 1);

}  // namespace pipsim::replay
