// What a search writes: the ranked table on standard output, the JSON and CSV of every choice,
// and the shard files that `pipsim-backtest merge` checks and turns back into the same report.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/backtest/optimizer.h"

namespace pipsim::backtest {

// The table of the `top` best choices (of each window, with walk-forward), the best choice's
// figures, and with walk-forward in-sample against out-of-sample figures side by side.
std::string SearchText(const SearchReport& report, int top);

// Every finished choice with its parameters and figures, the ranking, the best choice and the
// walk-forward steps. The same bytes for the same search, however it was run.
nlohmann::ordered_json SearchJson(const SearchReport& report);

// One row per choice (and window): its parameters and figures.
std::string SearchCsv(const SearchReport& report);

// "entry.CCIPeriod 20, exit.takeProfit 40"
std::string ChoiceText(const SearchSpace& space, uint64_t grid);

// --- shards -------------------------------------------------------------------------------------

struct ShardId {
  int index = 0;  // 0 .. count - 1
  int count = 1;
};

// A shard's results: its part of the choices and their runs, with the search's description.
nlohmann::ordered_json ShardJson(const nlohmann::ordered_json& description, ShardId shard,
                                 uint64_t choicesInSearch, const std::vector<ChoiceResult>& results,
                                 bool complete);

// The shards of one search put back together.
struct MergedShards {
  nlohmann::ordered_json description;
  SearchSettings settings;
  uint64_t choicesInSearch = 0;
  std::vector<ChoiceResult> choices;  // all of them, in choice order
};

// Reads shard files and checks that they belong to one search and together hold all of it.
// Throws std::runtime_error naming the file (or the missing shard) when they do not.
MergedShards ReadShards(const std::vector<std::filesystem::path>& files);

// Throws std::runtime_error when `histories` are not the bars the description was made from.
void CheckHistories(const nlohmann::ordered_json& description,
                    const std::vector<SearchHistory>& histories);

}  // namespace pipsim::backtest
