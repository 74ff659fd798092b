// Whether a search's best choice has an edge or was lucky, as the report says it in words and
// as its JSON holds it for every window; and the texts of the figures it reads by, which the
// ranked table and the overfitting chart print too.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "replay/ranking.h"
#include "stats/histogram.h"
#include "stats/overfitting.h"

namespace pipsim::backtest {

// The report's lines on the best choice's edge: its probabilistic and deflated Sharpe ratios,
// the search's probability of overfitting and, with walk-forward, its efficiency. Needs a best
// choice (`report.best`).
std::vector<std::string> EdgeOrLuck(const replay::SearchReport& report);

// Each window's trials and its best choice's Sharpe figures, and the probability of overfitting
// with its degradation and logit histogram (or why it is missing).
nlohmann::ordered_json EdgeOrLuckJson(const replay::SearchReport& report);

// A probability as the reports print it: "48.11%", "<0.01%", ">99.99%", or "n/a" when absent.
std::string PercentText(std::optional<double> probability);
// A ratio to three significant digits (whole numbers from 100 on): "0.0123", "-4.56", "1234".
std::string SignificantText(double value);
// The line through the splits' in- and out-of-sample values: "out of sample = 0.0243 - 0.964 x in
// sample", or "" when there is none.
std::string DegradationText(const stats::Overfitting::Degradation& degradation);
// What the probability of overfitting judges each half by: "net profit", "Sharpe ratio per bar".
std::string OverfittingObjectiveText(stats::BlockObjective objective);

// The out-of-sample ranks of the judged splits' picks as logits, in kLogitBins bins from -ln N
// to ln N for N choices (the widest a logit reaches), so that 0, the median, is the edge between
// the middle two; a logit of 0 counts in the bin below it, with the overfit ones.
inline constexpr int kLogitBins = 20;
stats::Histogram LogitHistogram(const stats::Overfitting& overfitting);

}  // namespace pipsim::backtest
