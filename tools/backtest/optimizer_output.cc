#include "tools/backtest/optimizer_output.h"

#include <algorithm>
#include <limits>

#include "base/number_format.h"
#include "market/trade_constants.h"
#include "replay/text.h"

namespace pipsim::backtest {

using namespace replay;

namespace {

using replay::text::At;

using text::R2;

// The search's tables leave two spaces between their columns.
std::string Pad(const std::string& s, size_t width, bool left = false) {
  return text::Pad(s, width, left, 2);
}

std::vector<std::string> FigureTexts(const Figures& a, std::optional<double> objective,
                                     std::optional<double> deflated) {
  if (a.error) return {"error", "", "", "", "", "", "", "", "", ""};
  return {StrategyReport::Figure(objective),
          std::to_string(a.trades),
          R2(a.netProfit),
          StrategyReport::Figure(a.profitFactor),
          StrategyReport::Figure(a.expectancy),
          StrategyReport::Figure(a.sharpe),
          StrategyReport::Figure(a.sortino),
          StrategyReport::Figure(a.returnOverDrawdown),
          R2(a.maxDrawdownPercent),
          PercentText(deflated)};
}

const std::vector<std::string> kFigureNames = {
    "Trades", "Net Profit", "PF", "Expectancy", "Sharpe", "Sortino", "Ret/DD", "Max DD %", "DSR"};

// The searched parameters that take more than one value: the table's parameter columns.
std::vector<size_t> VaryingParameters(const SearchSpace& space) {
  std::vector<size_t> out;
  for (size_t i = 0; i < space.parameters().size(); ++i) {
    if (space.parameters()[i].Count() > 1) out.push_back(i);
  }
  return out;
}

std::string Row(const std::vector<std::string>& cells, const std::vector<size_t>& widths,
                size_t leftAligned) {
  std::string line;
  for (size_t i = 0; i < cells.size(); ++i) line += Pad(cells[i], widths[i], i < leftAligned);
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

// A table of choices: position, choice number, the varying parameters, then `figures` columns.
std::vector<std::string> Table(const SearchReport& r, const std::vector<std::string>& lead,
                               const std::vector<std::vector<std::string>>& leadCells,
                               const std::vector<size_t>& choices,
                               const std::vector<std::vector<std::string>>& figureCells,
                               const std::vector<std::string>& figureNames) {
  const SearchSpace& space = r.settings.space;
  const std::vector<size_t> varying = VaryingParameters(space);
  std::vector<std::string> header = lead;
  header.push_back("Choice");
  for (size_t p : varying) header.push_back(space.parameters()[p].Name());
  for (const std::string& n : figureNames) header.push_back(n);
  std::vector<std::vector<std::string>> rows;
  for (size_t i = 0; i < choices.size(); ++i) {
    std::vector<std::string> row = leadCells[i];
    if (choices[i] == std::numeric_limits<size_t>::max()) {
      row.push_back("-");
      for (size_t k = 0; k < varying.size(); ++k) row.push_back("");
    } else {
      const ChoiceResult& c = r.choices[choices[i]];
      row.push_back(std::to_string(c.number));
      const std::vector<size_t> digits = space.Digits(c.grid);
      for (size_t p : varying) row.push_back(space.parameters()[p].ValueText(digits[p]));
    }
    for (const std::string& cell : figureCells[i]) row.push_back(cell);
    rows.push_back(std::move(row));
  }
  std::vector<size_t> widths(header.size());
  for (size_t k = 0; k < header.size(); ++k) {
    widths[k] = header[k].size();
    for (const auto& row : rows) widths[k] = std::max(widths[k], row[k].size());
  }
  const size_t left = lead.size() + 1 + varying.size();
  std::vector<std::string> out = {Row(header, widths, left)};
  for (const auto& row : rows) out.push_back(Row(row, widths, left));
  return out;
}

std::string FiguresSentence(const Figures& a) {
  if (a.error) return "error: " + *a.error;
  return "net profit " + R2(a.netProfit) + " over " + std::to_string(a.trades) + " trades (" +
         std::to_string(a.wins) + " wins, " + std::to_string(a.losses) +
         " losses), profit factor " + StrategyReport::Figure(a.profitFactor) + ", expectancy " +
         StrategyReport::Figure(a.expectancy) + ", Sharpe " + StrategyReport::Figure(a.sharpe) +
         ", Sortino " + StrategyReport::Figure(a.sortino) + ", return over drawdown " +
         StrategyReport::Figure(a.returnOverDrawdown) + ", max drawdown " +
         R2(a.maxDrawdownPercent) + "%";
}

std::string Dropped(const RankedWindow& w) {
  int errors = 0, warmUp = 0, few = 0, undefined = 0, infinite = 0;
  for (const auto& d : w.dropped) {
    if (!d) continue;
    if (d->starts_with("error")) {
      ++errors;
    } else if (d->starts_with("needs")) {
      ++warmUp;
    } else if (d->starts_with("fewer")) {
      ++few;
    } else if (d->find("infinite") != std::string::npos) {
      ++infinite;
    } else {
      ++undefined;
    }
  }
  std::string out = std::to_string(w.order.size()) + " of " + std::to_string(w.figures.size()) +
                    " choices ranked";
  if (few + errors + warmUp + undefined + infinite == 0) return out;
  std::vector<std::string> parts;
  if (few) parts.push_back(std::to_string(few) + " with too few trades");
  if (errors) parts.push_back(std::to_string(errors) + " that could not be computed");
  if (warmUp) {
    parts.push_back(std::to_string(warmUp) +
                    " whose indicators need more bars than the history has");
  }
  if (undefined) parts.push_back(std::to_string(undefined) + " whose objective is undefined");
  if (infinite) parts.push_back(std::to_string(infinite) + " whose objective is infinite");
  out += "; dropped ";
  for (size_t i = 0; i < parts.size(); ++i) out += (i ? ", " : "") + parts[i];
  return out;
}

}  // namespace

std::string ChoiceText(const SearchSpace& space, uint64_t grid) {
  std::string out;
  const std::vector<size_t> digits = space.Digits(grid);
  for (size_t i = 0; i < space.parameters().size(); ++i) {
    const SearchParameter& p = space.parameters()[i];
    out += (i ? ", " : "") + p.Name() + " " + p.ValueText(digits[i]);
  }
  return out;
}

std::vector<uint64_t> ShownChoices(const SearchReport& r, int top) {
  std::vector<uint64_t> shown;
  const RankedWindow& last = r.windows.back();
  const size_t rows = std::min(last.order.size(), static_cast<size_t>(std::max(0, top)));
  for (size_t i = 0; i < rows; ++i) shown.push_back(r.choices[last.order[i]].number);
  for (const RankedWindow& w : r.windows) {
    if (!w.order.empty()) shown.push_back(r.choices[w.order.front()].number);
  }
  std::sort(shown.begin(), shown.end());
  shown.erase(std::unique(shown.begin(), shown.end()), shown.end());
  return shown;
}

std::string SearchText(const SearchReport& r, const std::string& fingerprint, int top) {
  const SearchSettings& s = r.settings;
  const SearchSpace& space = s.space;
  std::vector<std::string> out;
  out.push_back("Search: " + space.Description());
  std::string params;
  for (const SearchParameter& p : space.parameters()) {
    params += (params.empty() ? "" : ", ") + p.Name() + " (" + std::to_string(p.Count()) +
              (p.Count() == 1 ? " value)" : " values)");
  }
  out.push_back("Space: " + (params.empty() ? std::string("no parameter") : params) + "; " +
                std::to_string(space.Size()) + " choices in the grid, " +
                (s.budget ? std::to_string(r.choicesInSearch) + " drawn at random (seed " +
                                std::to_string(s.seed) + ")"
                          : std::string("all searched")));
  out.push_back("Objective: " + ObjectiveName(s.objective) +
                (s.minTrades > 0
                     ? ", choices with at least " + std::to_string(s.minTrades) + " trades"
                     : std::string("")));
  std::string histories;
  for (const SearchReport::History& h : r.histories) {
    histories += (histories.empty() ? "" : "; ") +
                 HistoryLabel(h.instrumentIndex, h.timeFrameIndex) + " bars " +
                 std::to_string(h.windows.front().from) + " to " +
                 std::to_string(h.windows.back().to);
  }
  out.push_back("Histories: " + histories);
  const Job& a = s.account;
  out.push_back("Account: " + At(TradeConstants::difficultyValues, a.difficultyIndex) +
                ", deposit " + FormatGeneral(a.deposit) + ", leverage " +
                At(TradeConstants::leverages, a.leverageIndex) + ", speed " +
                FormatGeneral(a.speed) + " (" + std::to_string(BarsPerStep(a.speed)) +
                " bars a step)" + (a.sizing ? ", entries " + SizingText(*a.sizing) : ""));
  out.push_back("Fingerprint: " + fingerprint);
  if (!r.complete) {
    out.push_back("Stopped before the end: " + std::to_string(r.choices.size()) + " of " +
                  std::to_string(r.choicesInSearch) +
                  " choices finished; the report covers those.");
  }

  const size_t W = r.windows.size();
  const RankedWindow& last = r.windows.back();
  std::vector<std::string> figureNames = {ObjectiveName(s.objective)};
  figureNames.insert(figureNames.end(), kFigureNames.begin(), kFigureNames.end());
  {
    out.push_back("");
    const size_t shown = std::min(last.order.size(), static_cast<size_t>(std::max(0, top)));
    out.push_back((W > 1 ? "Window " + std::to_string(W) + " of " + std::to_string(W) + ", best "
                         : std::string("Best ")) +
                  std::to_string(shown) + " by " + ObjectiveName(s.objective) + " (" +
                  Dropped(last) + "):");
    std::vector<std::vector<std::string>> lead, cells;
    std::vector<size_t> choices;
    for (size_t i = 0; i < shown; ++i) {
      const size_t c = last.order[i];
      lead.push_back({std::to_string(i + 1)});
      choices.push_back(c);
      cells.push_back(FigureTexts(last.figures[c], last.value[c], last.luck.deflated[c]));
    }
    for (std::string& line : Table(r, {"Rank"}, lead, choices, cells, figureNames)) {
      out.push_back(std::move(line));
    }
  }
  if (W > 1) {
    out.push_back("");
    out.push_back("Walk-forward, " + std::to_string(W) +
                  " windows: the best of each window (in sample) replayed on the next (out of "
                  "sample)");
    std::vector<std::vector<std::string>> lead, cells;
    std::vector<size_t> choices;
    const std::vector<std::string> side = {ObjectiveName(s.objective), "Trades", "Net Profit",
                                           "Max DD %"};
    std::vector<std::string> names;
    for (const char* when : {"in: ", "out: "}) {
      for (const std::string& n : side) names.push_back(when + n);
    }
    names.push_back("in: DSR");
    names.push_back("WFE");
    for (const WalkStep& step : r.steps) {
      lead.push_back(
          {std::to_string(step.inSample + 1) + " -> " + std::to_string(step.inSample + 2)});
      choices.push_back(step.best ? *step.best : std::numeric_limits<size_t>::max());
      std::vector<std::string> row;
      const auto add = [&](const std::optional<Figures>& a) {
        if (!step.best || !a) {
          row.insert(row.end(), {"n/a", "", "", ""});
          return;
        }
        if (a->error) {
          row.insert(row.end(), {"error", "", "", ""});
          return;
        }
        row.push_back(StrategyReport::Figure(ObjectiveValue(*a, s.objective)));
        row.push_back(std::to_string(a->trades));
        row.push_back(R2(a->netProfit));
        row.push_back(R2(a->maxDrawdownPercent));
      };
      add(step.best ? std::optional<Figures>(step.inSampleFigures) : std::nullopt);
      add(step.outOfSampleFigures);
      const WindowLuck& luck = r.windows[static_cast<size_t>(step.inSample)].luck;
      row.push_back(step.best ? PercentText(luck.deflated[*step.best]) : "");
      row.push_back(step.efficiency ? SignificantText(*step.efficiency) : "n/a");
      cells.push_back(std::move(row));
    }
    for (std::string& line : Table(r, {"Windows"}, lead, choices, cells, names)) {
      out.push_back(std::move(line));
    }
    // One account through the windows: the money of its closed trades, and apart from it that
    // of the trades a window left open, closed at its last bar for the next window's choice.
    out.push_back(
        "Out of sample, chained: each window's best trades the next window with the equity the "
        "one before it ended with; trades open at a window's end close at its last bar");
    const auto line = [](const std::string& who, const Figures& f) {
      return "  " + who + ": equity " + R2(f.deposit) + " -> " + R2(f.finalEquity) + ": " +
             R2(f.netProfit) + " from " + std::to_string(f.trades) + " closed trades, " +
             R2(f.finalEquity - f.deposit - f.netProfit) + " from " + std::to_string(f.openTrades) +
             " left open at window ends; max drawdown " + R2(f.maxDrawdownPercent) + "%";
    };
    // Many histories make lines no one reads: each one's figures are in the JSON.
    if (r.bestRuns.size() <= 4) {
      for (const Result& run : r.bestRuns) {
        out.push_back(line(RunLabel(run.job), Figures::Of(std::vector<Result>{run})));
      }
    } else {
      out.push_back(line(std::to_string(r.bestRuns.size()) + " histories, each its own account",
                         Figures::Of(r.bestRuns)) +
                    " (the deepest; each history in the JSON)");
    }
  }
  out.push_back("");
  if (r.best) {
    const ChoiceResult& c = r.choices[*r.best];
    const SavedAutoTrader record = space.Choice(c.grid);
    out.push_back(std::string(W > 1 ? "Latest best (window " + std::to_string(W) + ")" : "Best") +
                  ": choice " + std::to_string(c.number) + ": " + ChoiceText(space, c.grid));
    out.push_back("  " + record.dropdownLabel + "; entry thresholds " +
                  FormatGeneral(record.entryThresholds[0]) + ", " +
                  FormatGeneral(record.entryThresholds[1]) + "; exit thresholds " +
                  FormatGeneral(record.exitThresholds[0]) + ", " +
                  FormatGeneral(record.exitThresholds[1]));
    out.push_back("  " + FiguresSentence(last.figures[*r.best]));
    for (std::string& line : EdgeOrLuck(r)) out.push_back(std::move(line));
  } else {
    out.push_back("No choice could be ranked.");
  }
  std::string text;
  for (const std::string& line : out) text += line + "\n";
  return text;
}

}  // namespace pipsim::backtest
