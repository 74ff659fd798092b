// The backtest's results as a plain-text report (one block per run, or a table with one row per
// run and totals) and as JSON with the same figures and every trade.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/backtest/backtest.h"

namespace pipsim::backtest {

// All runs that were made, taken together.
struct Totals {
  int runs = 0;
  int failed = 0;
  long long barsReplayed = 0;
  int trades = 0;
  int wins = 0;
  int losses = 0;
  int breakEven = 0;
  int openTrades = 0;
  int marginCalls = 0;
  double netProfit = 0;
  double grossProfit = 0;
  double grossLoss = 0;
  std::optional<double> profitFactor;  // as for one run: inf without losses, absent without either
  std::optional<double> expectancy;    // net profit per closed trade
  double largestWin = 0;
  double largestLoss = 0;
  int longestWinRun = 0;
  int longestLossRun = 0;
  double worstDrawdownPercent = 0;    // the deepest of the runs' maximum drawdowns
  double exposure = 0;                // exposed bars over replayed bars, all runs together
  std::optional<double> meanSharpe;   // over the runs where it is a finite number
  std::optional<double> meanSortino;  // likewise
};

Totals Sum(const std::vector<Result>& results);

// The text on standard output. A single run gets its full report; several get a table (and,
// with `details`, each run's report before it).
std::string TextReport(const std::vector<Result>& results, bool details);

nlohmann::ordered_json JsonReport(const std::vector<Result>& results);

// A figure in JSON, which has no infinity: "inf" and "-inf" stand for them, null for an
// undefined figure.
nlohmann::ordered_json FigureJson(std::optional<double> value);

// "EURUSD 1 hour"
std::string RunLabel(const Job& job);

}  // namespace pipsim::backtest
