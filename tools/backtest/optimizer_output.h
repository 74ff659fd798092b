// What a search writes: the ranked table on standard output, closed by whether the best choice's
// edge is luck (edge_or_luck_output.h), and the JSON and CSV of every choice.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "replay/ranking.h"
#include "tools/backtest/edge_or_luck_output.h"

namespace pipsim::backtest {

// The table of the `top` best choices (of each window, with walk-forward), the best choice's
// figures, and with walk-forward in-sample against out-of-sample figures side by side.
std::string SearchText(const replay::SearchReport& report, const std::string& fingerprint, int top);

// The choices SearchText shows, as choice numbers in ascending order: the ranked table's rows and
// the best of every window.
std::vector<uint64_t> ShownChoices(const replay::SearchReport& report, int top);

// Every finished choice with its parameters and figures, the ranking, the best choice and the
// walk-forward steps, under the search's description and fingerprint. The same bytes for the
// same search, however it was run.
nlohmann::ordered_json SearchJson(const replay::SearchReport& report,
                                  const nlohmann::ordered_json& description);

// One row per choice (and window): its parameters and figures.
std::string SearchCsv(const replay::SearchReport& report);

// "entry.CCIPeriod 20, exit.takeProfit 40"
std::string ChoiceText(const replay::SearchSpace& space, uint64_t grid);

}  // namespace pipsim::backtest
