#include "tools/backtest/edge_or_luck_output.h"

#include <algorithm>
#include <cmath>

#include "base/number_format.h"
#include "replay/text.h"

namespace pipsim::backtest {

using namespace replay;

namespace {

using Json = nlohmann::ordered_json;
using text::R2;

}  // namespace

std::vector<std::string> EdgeOrLuck(const SearchReport& r) {
  const size_t W = r.windows.size();
  const RankedWindow& last = r.windows.back();
  const WindowLuck& luck = last.luck;
  const size_t best = *r.best;
  std::vector<std::string> out;
  out.push_back("Edge or luck of choice " + std::to_string(r.choices[best].number) +
                (W > 1 ? " in window " + std::to_string(W) : std::string("")) + ":");
  const std::optional<stats::SharpeSample>& sample = luck.sharpe[best];
  if (!sample) {
    out.push_back(
        "  No Sharpe ratio of its per-bar returns: they do not spread, so neither the "
        "probabilistic nor the deflated Sharpe ratio is defined");
  } else {
    out.push_back("  Probabilistic Sharpe ratio " + PercentText(luck.probabilistic[best]) +
                  ": the chance that its true Sharpe ratio is above 0 (" +
                  SignificantText(sample->sharpe) + " a bar over " +
                  FormatN(sample->observations, 0) + " bars, skewness " +
                  SignificantText(sample->skewness) + ", kurtosis " +
                  SignificantText(sample->kurtosis) + ")");
    const stats::DeflatedSharpe& d = luck.deflation;
    std::string trials =
        std::to_string(luck.trials) + " choices that traded" + (W > 1 ? " in the window" : "");
    if (luck.averageCorrelation) {
      trials += ", whose per-bar returns correlate by " +
                SignificantText(*luck.averageCorrelation) + " on average";
    }
    out.push_back("  Deflated Sharpe ratio " + PercentText(d.probability) +
                  ": the chance that it is above " + SignificantText(d.benchmark) +
                  " a bar, the best that luck alone gives " + SignificantText(d.trials) +
                  " independent trials (the " + trials + "; their Sharpe ratios spread by " +
                  SignificantText(std::sqrt(d.trialVariance)) + " a bar)");
  }
  const SearchOverfitting& o = r.overfitting;
  if (!o.result) {
    out.push_back("  No probability of backtest overfitting: " + o.missing);
  } else {
    const stats::Overfitting& p = *o.result;
    size_t overfit = 0;
    for (const stats::OverfittingSplit& s : p.splits) overfit += s.best >= 0 && s.logit <= 0;
    std::string line =
        "  Probability of backtest overfitting " + PercentText(p.probability) + ": in " +
        FormatN(static_cast<double>(overfit), 0) + " of " +
        FormatN(static_cast<double>(p.judged), 0) + " splits of " + std::to_string(p.blocks) +
        " blocks into halves, the best of one by " + OverfittingObjectiveText(o.objective) +
        " was at or below the median on the other, among the " + std::to_string(p.choices) +
        (W > 1 ? " choices ranked in a window" : " ranked choices");
    const stats::Overfitting::Degradation& g = p.degradation;
    if (const std::string fit = DegradationText(g); !fit.empty()) line += "; " + fit;
    if (g.lossShare) line += "; " + PercentText(g.lossShare) + " of the picks lost out of sample";
    out.push_back(line);
  }
  if (W > 1) {
    std::string steps;
    double sum = 0;
    int defined = 0;
    for (const WalkStep& step : r.steps) {
      steps += (steps.empty() ? "" : ", ") +
               (step.efficiency ? SignificantText(*step.efficiency) : std::string("n/a"));
      if (step.efficiency) {
        sum += *step.efficiency;
        ++defined;
      }
    }
    out.push_back("  Walk-forward efficiency (out of sample over in sample" +
                  std::string(r.settings.objective == Objective::kNetProfit ? ", per bar" : "") +
                  ") by step: " + steps +
                  (defined > 0 ? "; mean " + SignificantText(sum / defined) : std::string("")));
  }
  return out;
}

Json EdgeOrLuckJson(const SearchReport& r) {
  Json windows = Json::array();
  for (const RankedWindow& w : r.windows) {
    const WindowLuck& luck = w.luck;
    Json j;
    j["trials"] = luck.trials;
    j["averageCorrelation"] = FigureJson(luck.averageCorrelation);
    j["effectiveTrials"] = FigureJson(luck.deflation.trials);
    j["trialSharpeVariance"] = FigureJson(luck.deflation.trialVariance);
    j["expectedMaximumSharpe"] = FigureJson(luck.deflation.benchmark);
    if (w.order.empty()) {
      j["best"] = nullptr;
    } else {
      const size_t c = w.order.front();
      const std::optional<stats::SharpeSample>& sample = luck.sharpe[c];
      Json best;
      best["choice"] = r.choices[c].number;
      if (sample) {
        best["sharpePerBar"] = FigureJson(sample->sharpe);
        best["observations"] = FigureJson(sample->observations);
        best["skewness"] = FigureJson(sample->skewness);
        best["kurtosis"] = FigureJson(sample->kurtosis);
      } else {
        best["sharpePerBar"] = nullptr;
      }
      best["probabilisticSharpe"] = FigureJson(luck.probabilistic[c]);
      best["deflatedSharpe"] = FigureJson(luck.deflated[c]);
      j["best"] = best;
    }
    windows.push_back(j);
  }
  const SearchOverfitting& o = r.overfitting;
  Json overfitting;
  overfitting["blocks"] = o.blocks;
  overfitting["objective"] = OverfittingObjectiveText(o.objective);
  overfitting["choices"] = o.choices.size();
  if (!o.result) {
    overfitting["missing"] = o.missing;
  } else {
    const stats::Overfitting& p = *o.result;
    overfitting["splits"] = p.splits.size();
    overfitting["judged"] = p.judged;
    overfitting["probability"] = FigureJson(p.probability);
    const stats::Overfitting::Degradation& g = p.degradation;
    overfitting["degradation"] = {{"pairs", g.pairs},
                                  {"slope", FigureJson(g.slope)},
                                  {"intercept", FigureJson(g.intercept)},
                                  {"lossShare", FigureJson(g.lossShare)}};
    const stats::Histogram h = LogitHistogram(p);
    overfitting["logits"] = {{"edges", h.edges}, {"counts", h.counts}};
  }
  return {{"windows", windows}, {"overfitting", overfitting}};
}

stats::Histogram LogitHistogram(const stats::Overfitting& overfitting) {
  const double reach = std::log(std::max(2.0, static_cast<double>(overfitting.choices)));
  std::vector<double> logits;
  for (const stats::OverfittingSplit& s : overfitting.splits) {
    // The best and the worst rank come out of the logarithm a rounding away from +-ln N.
    if (s.best >= 0) logits.push_back(std::clamp(s.logit, -reach, reach));
  }
  return stats::HistogramBetween(logits, -reach, reach, kLogitBins);
}

std::string PercentText(std::optional<double> p) {
  if (!p || std::isnan(*p)) return "n/a";
  if (*p == 0 || *p == 1) return FormatGeneral(100 * *p) + "%";
  if (*p < 0.0001) return "<0.01%";
  if (*p > 0.9999) return ">99.99%";
  return R2(100 * *p) + "%";
}

std::string DegradationText(const stats::Overfitting::Degradation& g) {
  if (!g.slope || !g.intercept) return "";
  return "out of sample = " + SignificantText(*g.intercept) + (*g.slope < 0 ? " - " : " + ") +
         SignificantText(std::fabs(*g.slope)) + " x in sample";
}

std::string SignificantText(double v) {
  if (!std::isfinite(v)) return v > 0 ? "inf" : v < 0 ? "-inf" : "n/a";
  const double magnitude = std::fabs(v);
  const int decimals =
      magnitude >= 100 || magnitude == 0
          ? 0
          : std::clamp(2 - static_cast<int>(std::floor(std::log10(magnitude))), 0, 10);
  return FormatGeneral(RoundHalfEven(v, decimals));
}

std::string OverfittingObjectiveText(stats::BlockObjective objective) {
  switch (objective) {
    case stats::BlockObjective::kSum:
      return "net profit";
    case stats::BlockObjective::kMean:
      return "mean per bar";
    case stats::BlockObjective::kSharpe:
      return "Sharpe ratio per bar";
  }
  return "";
}

}  // namespace pipsim::backtest
