// The search's files: the JSON of every finished choice under the search's description, and the
// CSV of every choice and window.
#include <cmath>

#include "market/trade_constants.h"
#include "replay/text.h"
#include "tools/backtest/edge_or_luck_output.h"
#include "tools/backtest/optimizer_output.h"
#include "tools/backtest/search_description.h"

namespace pipsim::backtest {

using namespace replay;

namespace {

using replay::text::At;

using Json = nlohmann::ordered_json;

Json ParametersJson(const SearchSpace& space, uint64_t grid) {
  Json j = Json::object();
  const std::vector<size_t> digits = space.Digits(grid);
  for (size_t i = 0; i < space.parameters().size(); ++i) {
    const SearchParameter& p = space.parameters()[i];
    if (p.words.empty()) {
      const double v = p.numbers[digits[i]];
      // Periods and pips read as the whole numbers they are.
      if (v == std::floor(v) && std::fabs(v) < 1e15) {
        j[p.Name()] = static_cast<long long>(v);
      } else {
        j[p.Name()] = v;
      }
    } else {
      j[p.Name()] = p.words[digits[i]];
    }
  }
  return j;
}

std::string CsvCell(const std::string& s) {
  if (s.find_first_of(",\"\n") == std::string::npos) return s;
  std::string out = "\"";
  for (char c : s) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

}  // namespace

Json SearchJson(const SearchReport& r, const Json& description) {
  const SearchSettings& s = r.settings;
  const size_t H = r.histories.size();
  Json root;
  root["fingerprint"] = Fingerprint(description);
  root["search"] = description;
  root["complete"] = r.complete;
  root["choicesInSearch"] = r.choicesInSearch;
  root["choicesFinished"] = r.choices.size();
  Json histories = Json::array();
  for (const SearchReport::History& h : r.histories) {
    Json j;
    j["instrument"] = At(TradeConstants::availableInstruments, h.instrumentIndex);
    j["timeframe"] = At(TradeConstants::timeFramePrefixes, h.timeFrameIndex);
    Json windows = Json::array();
    for (const BarRange& w : h.windows) windows.push_back({{"fromBar", w.from}, {"toBar", w.to}});
    j["windows"] = windows;
    histories.push_back(j);
  }
  root["histories"] = histories;
  Json parameters = Json::array();
  for (const SearchParameter& p : s.space.parameters()) parameters.push_back(p.Name());
  root["parameters"] = parameters;

  const auto choiceSummary = [&](size_t c, size_t window) {
    const ChoiceResult& choice = r.choices[c];
    Json j;
    j["choice"] = choice.number;
    j["label"] = s.space.Choice(choice.grid).dropdownLabel;
    j["parameters"] = ParametersJson(s.space, choice.grid);
    j["objective"] = FigureJson(r.windows[window].value[c]);
    j["figures"] = ChoiceFiguresJson(r.windows[window].figures[c]);
    return j;
  };
  root["best"] = r.best ? choiceSummary(*r.best, r.windows.size() - 1) : Json(nullptr);
  if (r.windows.size() > 1) {
    Json wf;
    wf["windows"] = r.windows.size();
    Json steps = Json::array();
    for (const WalkStep& step : r.steps) {
      Json j;
      j["inSampleWindow"] = step.inSample;
      j["outOfSampleWindow"] = step.inSample + 1;
      if (step.best) {
        j["best"] = choiceSummary(*step.best, static_cast<size_t>(step.inSample));
        j["inSample"] = ChoiceFiguresJson(step.inSampleFigures);
        j["outOfSample"] = ChoiceFiguresJson(*step.outOfSampleFigures);
        j["outOfSampleObjective"] =
            FigureJson(ObjectiveValue(*step.outOfSampleFigures, s.objective));
        j["efficiency"] = FigureJson(step.efficiency);
      } else {
        j["best"] = nullptr;
      }
      steps.push_back(j);
    }
    wf["steps"] = steps;
    Json stitched = Json::array();
    for (const Result& run : r.bestRuns) {
      Json j;
      j["instrument"] = At(TradeConstants::availableInstruments, run.job.instrumentIndex);
      j["timeframe"] = At(TradeConstants::timeFramePrefixes, run.job.timeFrameIndex);
      j["firstBar"] = run.firstBar;
      j["lastBar"] = run.lastBar;
      j["deposit"] = run.report.initialDeposit;
      j["trades"] = run.report.summary.trades;
      j["netProfit"] = run.report.netProfit;  // closed trades
      j["openAtWindowEnds"] = run.report.openTrades;
      j["openAtWindowEndsProfit"] = run.report.unrealisedProfit;
      j["finalEquity"] = run.report.finalEquity;
      j["maxDrawdownPercent"] = run.report.maxDrawdown.percent;
      j["maxDrawdownMoney"] = run.report.maxDrawdown.money;
      j["marginCalls"] = run.marginCalls;
      stitched.push_back(j);
    }
    wf["outOfSampleStitched"] = stitched;
    root["walkForward"] = wf;
  } else {
    root["walkForward"] = nullptr;
  }
  root["edgeOrLuck"] = EdgeOrLuckJson(r);
  Json ranking = Json::array();
  for (const RankedWindow& w : r.windows) {
    Json order = Json::array();
    for (size_t c : w.order) order.push_back(r.choices[c].number);
    ranking.push_back(order);
  }
  root["ranking"] = ranking;

  Json choices = Json::array();
  for (size_t c = 0; c < r.choices.size(); ++c) {
    const ChoiceResult& choice = r.choices[c];
    Json j;
    j["choice"] = choice.number;
    j["grid"] = choice.grid;
    j["label"] = s.space.Choice(choice.grid).dropdownLabel;
    j["parameters"] = ParametersJson(s.space, choice.grid);
    Json windows = Json::array();
    for (size_t w = 0; w < r.windows.size(); ++w) {
      const RankedWindow& rw = r.windows[w];
      Json wj;
      wj["rank"] = rw.rank[c] > 0 ? Json(rw.rank[c]) : Json(nullptr);
      wj["dropped"] = rw.dropped[c] ? Json(*rw.dropped[c]) : Json(nullptr);
      wj["objective"] = FigureJson(rw.value[c]);
      wj["figures"] = ChoiceFiguresJson(rw.figures[c]);
      const std::optional<stats::SharpeSample>& sample = rw.luck.sharpe[c];
      wj["sharpePerBar"] = FigureJson(sample ? std::optional(sample->sharpe) : std::nullopt);
      wj["probabilisticSharpe"] = FigureJson(rw.luck.probabilistic[c]);
      wj["deflatedSharpe"] = FigureJson(rw.luck.deflated[c]);
      Json runs = Json::array();
      for (size_t h = 0; h < H; ++h) runs.push_back(RunFiguresJson(choice.runs[w * H + h]));
      wj["runs"] = runs;
      windows.push_back(wj);
    }
    j["windows"] = windows;
    choices.push_back(j);
  }
  root["choices"] = choices;
  return root;
}

std::string SearchCsv(const SearchReport& r) {
  const SearchSpace& space = r.settings.space;
  std::vector<std::string> header = {"choice", "grid", "window", "rank", "dropped"};
  for (const SearchParameter& p : space.parameters()) header.push_back(p.Name());
  for (const char* n : {"objective", "trades", "wins", "losses", "openTrades", "marginCalls",
                        "netProfit", "grossProfit", "grossLoss", "profitFactor", "expectancy",
                        "sharpe", "sortino", "returnOverDrawdown", "maxDrawdownPercent",
                        "finalEquity", "sharpePerBar", "probabilisticSharpe", "deflatedSharpe"}) {
    header.push_back(n);
  }
  std::string out;
  for (size_t i = 0; i < header.size(); ++i) out += (i ? "," : "") + CsvCell(header[i]);
  out += "\n";
  for (size_t c = 0; c < r.choices.size(); ++c) {
    const ChoiceResult& choice = r.choices[c];
    const std::vector<size_t> digits = space.Digits(choice.grid);
    for (size_t w = 0; w < r.windows.size(); ++w) {
      const RankedWindow& rw = r.windows[w];
      const Figures& a = rw.figures[c];
      std::vector<std::string> row = {
          std::to_string(choice.number), std::to_string(choice.grid), std::to_string(w),
          rw.rank[c] > 0 ? std::to_string(rw.rank[c]) : "", rw.dropped[c].value_or("")};
      for (size_t p = 0; p < space.parameters().size(); ++p) {
        const SearchParameter& param = space.parameters()[p];
        row.push_back(param.words.empty() ? ExactText(param.numbers[digits[p]])
                                          : param.words[digits[p]]);
      }
      // A choice with a run that could not be made has no ratios.
      const auto ratio = [&a](std::optional<double> v) {
        return ExactText(a.error ? std::nullopt : v);
      };
      const std::vector<std::string> figures = {
          ExactText(rw.value[c]),   std::to_string(a.trades),     std::to_string(a.wins),
          std::to_string(a.losses), std::to_string(a.openTrades), std::to_string(a.marginCalls),
          ExactText(a.netProfit),   ExactText(a.grossProfit),     ExactText(a.grossLoss),
          ratio(a.profitFactor),    ratio(a.expectancy),          ratio(a.sharpe),
          ratio(a.sortino),         ratio(a.returnOverDrawdown),  ExactText(a.maxDrawdownPercent),
          ExactText(a.finalEquity)};
      const std::optional<stats::SharpeSample>& sample = rw.luck.sharpe[c];
      row.insert(row.end(), figures.begin(), figures.end());
      row.push_back(ExactText(sample ? std::optional(sample->sharpe) : std::nullopt));
      row.push_back(ExactText(rw.luck.probabilistic[c]));
      row.push_back(ExactText(rw.luck.deflated[c]));
      for (size_t i = 0; i < row.size(); ++i) out += (i ? "," : "") + CsvCell(row[i]);
      out += "\n";
    }
  }
  return out;
}

}  // namespace pipsim::backtest
