#include "tools/backtest/report_output.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/number_format.h"
#include "market/trade_constants.h"
#include "replay/figures.h"
#include "replay/text.h"

namespace pipsim::backtest {

using namespace replay;

namespace {

using Json = nlohmann::ordered_json;
using text::Pad;
using text::R2;

using text::At;

double Pips(const Trade& t, double scale) {
  return t.IsSell() ? (t.entryPrice - t.exitPrice) / scale : (t.exitPrice - t.entryPrice) / scale;
}

Json TradeJson(const Trade& t, double scale, bool closed) {
  Json j;
  j["direction"] = t.direction == -1 ? "sell" : "buy";
  j["entryIndex"] = t.entryIndex;
  j["entryPrice"] = t.entryPrice;
  if (closed) {
    j["exitIndex"] = t.exitIndex;
    j["exitPrice"] = t.exitPrice;
    j["profit"] = t.IsSell() ? t.pipScale * (t.entryPrice - t.exitPrice) / scale
                             : t.pipScale * (t.exitPrice - t.entryPrice) / scale;
    j["pips"] = Pips(t, scale);
  }
  j["stopLoss"] = t.stopLoss;
  j["takeProfit"] = t.takeProfit;
  j["usedMargin"] = t.usedMargin;
  j["pipScale"] = t.pipScale;
  return j;
}

std::string Settings(const Job& job) {
  return At(TradeConstants::difficultyValues, job.difficultyIndex) + ", deposit " +
         FormatGeneral(job.deposit) + ", leverage " +
         At(TradeConstants::leverages, job.leverageIndex) + ", speed " + FormatGeneral(job.speed) +
         " (" + std::to_string(BarsPerStep(job.speed)) + " bars a step)" +
         (job.sizing ? ", entries " + SizingText(*job.sizing) : "");
}

std::string SlTp(float v) {
  return v == 0 ? "n/a" : FormatGeneral(v);
}

std::vector<std::string> RunBlock(const Result& r) {
  std::vector<std::string> out;
  out.push_back("== " + RunLabel(r.job) + " ==");
  if (r.error) {
    out.push_back("error: " + *r.error);
    return out;
  }
  out.push_back("Replay: live index " + std::to_string(r.firstBar) + " to " +
                std::to_string(r.lastBar) + " of " + std::to_string(r.barsInHistory) + " bars, " +
                std::to_string(r.frames) + " frames; stop loss " + SlTp(r.stopLoss) +
                ", take profit " + SlTp(r.takeProfit));
  out.push_back("");
  for (const std::string& line : StrategyReport::SummaryTexts(r.report.summary)) {
    out.push_back(line);
  }
  out.push_back("");
  for (const std::string& line : r.report.TextLines()) out.push_back(line);
  if (r.againstChance) {
    out.push_back("");
    for (const std::string& line : r.againstChance->TextLines()) out.push_back(line);
  }
  return out;
}

// The share of random traders who did better, for the table ("n/a" when there are none).
std::string ShareBetter(const Result& r) {
  if (!r.againstChance || r.againstChance->randomEntries.error) return "n/a";
  return R2(100 * r.againstChance->randomEntries.shareBetter);
}

Json IntervalJson(const std::optional<stats::Interval>& interval) {
  if (!interval) return nullptr;
  Json j;
  j["estimate"] = FigureJson(interval->estimate);
  j["lower"] = FigureJson(interval->lower);
  j["upper"] = FigureJson(interval->upper);
  return j;
}

Json AgainstChanceJson(const stats::AgainstChance& a) {
  const stats::RandomEntryTest& t = a.randomEntries;
  Json j;
  j["error"] = t.error ? Json(*t.error) : Json(nullptr);
  j["seed"] = a.settings.seed;
  j["trades"] = t.trades;
  j["firstBar"] = t.firstBar;
  j["lastDrawn"] = t.lastDrawn;
  j["draws"] = t.results.size();
  j["playerResult"] = t.playerResult;
  j["better"] = t.better;
  j["equal"] = t.equal;
  j["shareBetter"] = t.shareBetter;
  Json histogram;
  histogram["edges"] = t.histogram.edges;
  histogram["counts"] = t.histogram.counts;
  histogram["markedBin"] = t.histogram.markedBin ? Json(*t.histogram.markedBin) : Json(nullptr);
  j["histogram"] = histogram;
  Json bootstrap;
  bootstrap["resamples"] = a.bootstrap.resamples;
  bootstrap["level"] = a.bootstrap.level;
  bootstrap["expectancy"] = IntervalJson(a.bootstrap.expectancy);
  bootstrap["sharpePerTrade"] = IntervalJson(a.bootstrap.sharpe);
  j["bootstrap"] = bootstrap;
  j["lines"] = a.TextLines();
  return j;
}

}  // namespace

std::string TextReport(const std::vector<Result>& results, bool details) {
  std::vector<std::string> out;
  if (!results.empty()) {
    const Job& first = results.front().job;
    out.push_back("Auto-trader: " + first.autoTraderName +
                  (first.autoTrader ? ", " + first.autoTrader->dropdownLabel : ""));
    out.push_back("Account: " + Settings(first));
  }
  if (results.size() == 1 || details) {
    for (const Result& r : results) {
      out.push_back("");
      for (std::string& line : RunBlock(r)) out.push_back(std::move(line));
    }
  }
  if (results.size() > 1) {
    out.push_back("");
    std::string header = Pad("Run", 18, true) + Pad("Bars", 7) + Pad("Trades", 7) +
                         Pad("Win %", 7) + Pad("Net Profit", 14) + Pad("PF", 7) +
                         Pad("Expectancy", 12) + Pad("Max DD %", 9) + Pad("Exposure %", 11) +
                         Pad("Sharpe", 8) + Pad("Sortino", 8) + Pad("Margin Calls", 13) +
                         Pad("Random Better %", 16);
    out.push_back(header);
    for (const Result& r : results) {
      if (r.error) {
        out.push_back(Pad(RunLabel(r.job), 18, true) + "error: " + *r.error);
        continue;
      }
      const StrategyReport& s = r.report;
      out.push_back(
          Pad(RunLabel(r.job), 18, true) + Pad(std::to_string(s.lastBar - s.firstBar), 7) +
          Pad(std::to_string(s.summary.trades), 7) + Pad(R2(100 * s.summary.winningPercentage), 7) +
          Pad(R2(s.netProfit), 14) + Pad(StrategyReport::Figure(s.profitFactor), 7) +
          Pad(StrategyReport::Figure(s.expectancy), 12) + Pad(R2(s.maxDrawdown.percent), 9) +
          Pad(R2(100 * s.exposure), 11) + Pad(StrategyReport::Figure(s.sharpe), 8) +
          Pad(StrategyReport::Figure(s.sortino), 8) + Pad(std::to_string(r.marginCalls), 13) +
          Pad(ShareBetter(r), 16));
    }
    const Figures t = Figures::Of(results);
    const double winPercent = t.trades > 0 ? 100.0 * t.wins / t.trades : 0;
    out.push_back(Pad("Total", 18, true) + Pad(std::to_string(t.barsReplayed), 7) +
                  Pad(std::to_string(t.trades), 7) + Pad(R2(winPercent), 7) +
                  Pad(R2(t.netProfit), 14) + Pad(StrategyReport::Figure(t.profitFactor), 7) +
                  Pad(StrategyReport::Figure(t.expectancy), 12) + Pad(R2(t.maxDrawdownPercent), 9) +
                  Pad(R2(100 * t.exposure), 11) + Pad(StrategyReport::Figure(t.sharpe), 8) +
                  Pad(StrategyReport::Figure(t.sortino), 8) +
                  Pad(std::to_string(t.marginCalls), 13));
    out.push_back("Totals: " + std::to_string(t.runs) + " runs made, " + std::to_string(t.failed) +
                  " failed; trades, profits and bars are summed, Max "
                  "DD % is the deepest run's, Sharpe and Sortino are the mean of the runs'.");
    out.push_back(
        "Random Better %: the share of random traders, each making the run's closed trades at "
        "random bars, whose net profit beat the run's.");
  }
  std::string text;
  for (const std::string& line : out) text += line + "\n";
  return text;
}

nlohmann::ordered_json JsonReport(const std::vector<Result>& results) {
  Json root;
  if (!results.empty()) {
    const Job& first = results.front().job;
    Json at;
    at["name"] = first.autoTraderName;
    if (first.autoTrader) {
      const SavedAutoTrader& a = *first.autoTrader;
      at["label"] = a.dropdownLabel;
      at["entryIndicatorType"] = a.entryIndicatorType;
      at["exitIndicatorType"] = a.exitIndicatorType;
      at["entryThresholds"] = {a.entryThresholds[0], a.entryThresholds[1]};
      at["exitThresholds"] = {a.exitThresholds[0], a.exitThresholds[1]};
    }
    root["autoTrader"] = at;
    Json settings;
    settings["difficulty"] = At(TradeConstants::difficultyValues, first.difficultyIndex);
    settings["deposit"] = first.deposit;
    settings["leverage"] = At(TradeConstants::leverages, first.leverageIndex);
    settings["speed"] = first.speed;
    settings["barsPerStep"] = BarsPerStep(first.speed);
    settings["fromBar"] = first.fromBar ? Json(*first.fromBar) : Json(nullptr);
    settings["toBar"] = first.toBar ? Json(*first.toBar) : Json(nullptr);
    if (first.sizing) settings["sizing"] = SizingText(*first.sizing);
    root["settings"] = settings;
  }
  root["runs"] = Json::array();
  for (const Result& r : results) {
    Json run;
    run["instrument"] = At(TradeConstants::availableInstruments, r.job.instrumentIndex);
    run["instrumentLabel"] = At(TradeConstants::availableInstrumentLabels, r.job.instrumentIndex);
    run["timeframe"] = At(TradeConstants::timeFramePrefixes, r.job.timeFrameIndex);
    run["error"] = r.error ? Json(*r.error) : Json(nullptr);
    if (r.error) {
      root["runs"].push_back(run);
      continue;
    }
    const StrategyReport& s = r.report;
    const double scale =
        TradeConstants::instrumentScales.at(static_cast<size_t>(r.job.instrumentIndex));
    run["barsInHistory"] = r.barsInHistory;
    run["firstBar"] = r.firstBar;
    run["lastBar"] = r.lastBar;
    run["frames"] = r.frames;
    run["marginCalls"] = r.marginCalls;
    run["accountEquity"] = r.accountEquity;
    run["stopLoss"] = r.stopLoss;
    run["takeProfit"] = r.takeProfit;

    Json summary;
    summary["equity"] = s.summary.equity;
    summary["trades"] = s.summary.trades;
    summary["averageWinPips"] = s.summary.averageWinPips;
    summary["averageLossPips"] = s.summary.averageLossPips;
    summary["winningPercentage"] = s.summary.winningPercentage;
    summary["totalROI"] = s.summary.totalROI;
    summary["yearlyROI"] = s.summary.yearlyROI;
    summary["pipsGained"] = s.summary.pipsGained;
    summary["averageTradeDurationHours"] = s.summary.averageTradeDurationHours;
    summary["daysElapsed"] = s.summary.daysElapsed;
    summary["lines"] = StrategyReport::SummaryTexts(s.summary);
    run["summary"] = summary;

    Json report;
    report["netProfit"] = s.netProfit;
    report["grossProfit"] = s.grossProfit;
    report["grossLoss"] = s.grossLoss;
    report["wins"] = s.wins;
    report["losses"] = s.losses;
    report["breakEven"] = s.breakEven;
    report["profitFactor"] = FigureJson(s.profitFactor);
    report["expectancy"] = FigureJson(s.expectancy);
    report["expectancyPips"] = FigureJson(s.expectancyPips);
    report["largestWin"] = s.largestWin;
    report["largestLoss"] = s.largestLoss;
    report["longestWinRun"] = s.longestWinRun;
    report["longestLossRun"] = s.longestLossRun;
    report["openTrades"] = s.openTrades;
    report["unrealisedProfit"] = s.unrealisedProfit;
    report["finalEquity"] = s.finalEquity;
    report["exposure"] = s.exposure;
    Json dd;
    dd["money"] = s.maxDrawdown.money;
    dd["percent"] = s.maxDrawdown.percent;
    dd["peakBar"] = s.maxDrawdown.peakBar;
    dd["troughBar"] = s.maxDrawdown.troughBar;
    dd["endBar"] = s.maxDrawdown.endBar;
    dd["recovered"] = s.maxDrawdown.recovered;
    dd["durationBars"] = s.maxDrawdown.durationBars;
    dd["durationDays"] = s.maxDrawdown.durationDays;
    report["maxDrawdown"] = dd;
    report["returns"] = s.returnsCount;
    report["sharpe"] = FigureJson(s.sharpe);
    report["sortino"] = FigureJson(s.sortino);
    report["barsPerYear"] = s.barsPerYear;
    report["calendarClock"] = s.calendarClock;
    report["convention"] = s.Convention();
    run["report"] = report;

    run["againstChance"] = r.againstChance ? AgainstChanceJson(*r.againstChance) : Json(nullptr);
    run["closedTrades"] = Json::array();
    for (const Trade& t : r.closedTrades) run["closedTrades"].push_back(TradeJson(t, scale, true));
    run["openTrades"] = Json::array();
    for (const Trade& t : r.openTrades) run["openTrades"].push_back(TradeJson(t, scale, false));
    root["runs"].push_back(run);
  }
  root["totals"] = TotalsJson(Figures::Of(results));
  return root;
}

}  // namespace pipsim::backtest
