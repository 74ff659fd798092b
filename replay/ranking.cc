#include "replay/ranking.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <span>

#include "replay/walk_forward.h"
#include "replay/warm_up.h"

namespace pipsim::replay {

namespace {

// Why a choice needs more bars than window `w` gives on some history: "needs 40001 bars, the
// history has 25035" (each window's indicators may warm up on the bars before it).
std::optional<std::string> Shortfall(long long needed, const std::vector<SearchHistory>& histories,
                                     size_t w) {
  for (const SearchHistory& h : histories) {
    const long long has = static_cast<long long>(h.windows[w].to) + 1;
    if (needed <= has) continue;
    return "needs " + std::to_string(needed) + " bars, the " +
           (histories.size() > 1 ? HistoryLabel(h.instrumentIndex, h.timeFrameIndex) + " " : "") +
           "history has " + std::to_string(has);
  }
  return std::nullopt;
}

// What makes an objective infinite.
std::string InfiniteBecause(Objective objective) {
  switch (objective) {
    case Objective::kProfitFactor:
      return " (no losing trade)";
    case Objective::kReturnOverDrawdown:
      return " (no drawdown)";
    default:
      return "";
  }
}

// The Sharpe sample of choice `c`'s per-bar returns over window w's H histories taken together.
std::optional<stats::SharpeSample> SampleOf(const ChoiceResult& c, size_t w, size_t H) {
  if (c.returns.size() != c.runs.size()) return std::nullopt;
  stats::MomentSums sums;
  for (size_t h = 0; h < H; ++h) {
    const std::optional<stats::MomentSums>& run = c.returns[w * H + h];
    if (!run) return std::nullopt;
    sums = stats::MomentSums::Combine(sums, *run);
  }
  return stats::SharpeSampleOf(stats::MomentsFromSums(sums));
}

WindowLuck LuckOf(const RankedWindow& rw, const std::vector<ChoiceResult>& choices, size_t w,
                  size_t H, const SearchCorrelation& correlation) {
  WindowLuck luck;
  const size_t n = choices.size();
  luck.sharpe.resize(n);
  luck.probabilistic.resize(n);
  luck.deflated.resize(n);
  for (size_t c = 0; c < n; ++c) luck.sharpe[c] = SampleOf(choices[c], w, H);
  std::vector<double> sharpes;
  for (size_t c = 0; c < n; ++c) {
    if (luck.sharpe[c]) sharpes.push_back(luck.sharpe[c]->sharpe);
  }
  luck.trials = sharpes.size();
  luck.averageCorrelation = correlation.Average(w);
  const double effective =
      stats::EffectiveTrials(static_cast<double>(luck.trials), luck.averageCorrelation.value_or(0));
  luck.deflation.trials = effective;
  luck.deflation.trialVariance = stats::TrialVariance(sharpes);
  luck.deflation.benchmark = stats::ExpectedMaximumSharpe(effective, luck.deflation.trialVariance);
  for (size_t c = 0; c < n; ++c) {
    if (!luck.sharpe[c]) continue;
    luck.probabilistic[c] = stats::ProbabilisticSharpe(*luck.sharpe[c]);
    luck.deflated[c] = stats::ProbabilisticSharpe(*luck.sharpe[c], luck.deflation.benchmark);
  }
  if (!rw.order.empty()) luck.deflation.probability = luck.deflated[rw.order.front()];
  return luck;
}

SearchOverfitting OverfittingOf(const SearchReport& report, int threads) {
  const SearchSettings& settings = report.settings;
  SearchOverfitting o;
  o.blocks = settings.overfittingBlocks;
  o.objective = BlockObjectiveOf(settings.objective);
  for (size_t c = 0; c < report.choices.size(); ++c) {
    bool ranked = false;
    for (const RankedWindow& w : report.windows) ranked = ranked || w.rank[c] > 0;
    if (ranked && report.choices[c].blocks) o.choices.push_back(c);
  }
  if (o.choices.size() < 2) {
    o.missing = "it needs two ranked choices; the search has " + std::to_string(o.choices.size());
    return o;
  }
  const stats::BlockCells& first = *report.choices[o.choices.front()].blocks;
  if (std::any_of(first.count.begin(), first.count.end(), [](double n) { return n < 2; })) {
    o.missing = "the replayed bars are too few to cut into " + std::to_string(o.blocks) +
                " blocks of two bars or more";
    return o;
  }
  try {
    stats::BlockPerformance performance(o.blocks, static_cast<int>(o.choices.size()));
    for (size_t k = 0; k < o.choices.size(); ++k) {
      performance.SetChoice(static_cast<int>(k), *report.choices[o.choices[k]].blocks);
    }
    o.result = stats::ProbabilityOfOverfitting(performance, o.objective, threads);
  } catch (const std::invalid_argument& e) {
    o.missing = e.what();
  }
  return o;
}

}  // namespace

std::optional<double> ObjectiveValue(const Figures& f, Objective objective) {
  if (f.error) return std::nullopt;
  switch (objective) {
    case Objective::kNetProfit:
      return f.netProfit;
    case Objective::kProfitFactor:
      return f.profitFactor;
    case Objective::kSharpe:
      return f.sharpe;
    case Objective::kSortino:
      return f.sortino;
    case Objective::kExpectancy:
      return f.expectancy;
    case Objective::kReturnOverDrawdown:
      return f.returnOverDrawdown;
  }
  return std::nullopt;
}

SearchReport MakeReport(const SearchSettings& settings, const std::vector<SearchHistory>& histories,
                        uint64_t choicesInSearch, std::vector<ChoiceResult> choices,
                        const SearchCorrelation& correlation, bool complete, int threads) {
  SearchReport report;
  report.settings = settings;
  for (const SearchHistory& h : histories) {
    report.histories.push_back({h.instrumentIndex, h.timeFrameIndex, h.windows});
  }
  report.choicesInSearch = choicesInSearch;
  std::erase_if(choices, [](const ChoiceResult& c) { return !c.done; });
  std::sort(choices.begin(), choices.end(),
            [](const ChoiceResult& a, const ChoiceResult& b) { return a.number < b.number; });
  report.complete = complete && choices.size() == choicesInSearch;
  report.choices = std::move(choices);

  const size_t H = histories.size();
  const size_t W = static_cast<size_t>(settings.walkForward);
  const size_t n = report.choices.size();
  std::vector<long long> needed(n);
  for (size_t c = 0; c < n; ++c) {
    needed[c] = BarsNeeded(settings.space.Choice(report.choices[c].grid));
  }
  for (size_t w = 0; w < W; ++w) {
    RankedWindow rw;
    rw.figures.reserve(n);
    rw.value.resize(n);
    rw.dropped.resize(n);
    rw.rank.assign(n, 0);
    for (size_t c = 0; c < n; ++c) {
      rw.figures.push_back(
          Figures::Of(std::span<const RunFigures>(&report.choices[c].runs[w * H], H)));
      const Figures& a = rw.figures.back();
      rw.value[c] = ObjectiveValue(a, settings.objective);
      const std::string name = ObjectiveName(settings.objective);
      if (a.error) {
        rw.dropped[c] = "error: " + *a.error;
      } else if (auto shortfall = Shortfall(needed[c], histories, w)) {
        rw.dropped[c] = std::move(shortfall);
      } else if (a.trades < settings.minTrades) {
        rw.dropped[c] = "fewer than " + std::to_string(settings.minTrades) + " trades";
      } else if (!rw.value[c] || std::isnan(*rw.value[c])) {
        rw.dropped[c] = "no " + name + " (undefined)";
      } else if (std::isinf(*rw.value[c])) {
        rw.dropped[c] = std::string(*rw.value[c] > 0 ? "infinite " : "minus infinite ") + name +
                        InfiniteBecause(settings.objective);
      } else {
        rw.order.push_back(c);
      }
    }
    // Best first; equal figures keep the choice order.
    std::stable_sort(rw.order.begin(), rw.order.end(),
                     [&rw](size_t a, size_t b) { return *rw.value[a] > *rw.value[b]; });
    for (size_t i = 0; i < rw.order.size(); ++i) rw.rank[rw.order[i]] = static_cast<int>(i) + 1;
    rw.luck = LuckOf(rw, report.choices, w, H, correlation);
    report.windows.push_back(std::move(rw));
  }
  if (!report.windows.back().order.empty()) report.best = report.windows.back().order.front();
  report.overfitting = OverfittingOf(report, threads);

  // The replays behind the report's curves, through the backtest's own path.
  const auto replay = [&](size_t choice, const SearchHistory& h, const BarRange& range) {
    Job job = settings.account;
    job.autoTrader =
        std::make_shared<const SavedAutoTrader>(settings.space.Choice(report.choices[choice].grid));
    job.autoTraderName = "choice " + std::to_string(report.choices[choice].number);
    job.instrumentIndex = h.instrumentIndex;
    job.timeFrameIndex = h.timeFrameIndex;
    job.fromBar = range.from;
    job.toBar = range.to;
    job.againstChance = false;
    return RunOnHistory(job, h.bars);
  };
  if (W == 1) {
    if (report.best) {
      for (const SearchHistory& h : histories) {
        report.bestRuns.push_back(replay(*report.best, h, h.windows[0]));
      }
    }
    return report;
  }
  for (size_t w = 0; w + 1 < W; ++w) {
    WalkStep step;
    step.inSample = static_cast<int>(w);
    const RankedWindow& in = report.windows[w];
    if (!in.order.empty()) {
      step.best = in.order.front();
      step.inSampleFigures = in.figures[*step.best];
      step.outOfSampleFigures = report.windows[w + 1].figures[*step.best];
      const std::optional<double> is = ObjectiveValue(step.inSampleFigures, settings.objective);
      const std::optional<double> oos =
          ObjectiveValue(*step.outOfSampleFigures, settings.objective);
      if (is && oos) {
        // Net profit grows with the bars it is made over; the other objectives do not.
        const bool perBar = settings.objective == Objective::kNetProfit;
        step.efficiency = stats::WalkForwardEfficiency(
            *is, *oos, perBar ? static_cast<double>(step.inSampleFigures.barsReplayed) : 1,
            perBar ? static_cast<double>(step.outOfSampleFigures->barsReplayed) : 1);
      }
    }
    report.steps.push_back(std::move(step));
  }
  // Out of sample, history by history: each step's best on the window after its own, chained as
  // one account.
  for (const SearchHistory& h : histories) {
    report.bestRuns.push_back(ChainOutOfSample(
        settings, h, report.steps,
        [&](size_t choice, const BarRange& range) { return replay(choice, h, range); }));
  }
  return report;
}

}  // namespace pipsim::replay
