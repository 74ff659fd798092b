#include "tools/backtest/search_command.h"

#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/atomic_file.h"
#include "base/number_format.h"
#include "host/resources.h"
#include "market/data_loader.h"
#include "persistence/auto_trader_store.h"
#include "persistence/save_load.h"
#include "replay/ranking.h"
#include "replay/search.h"
#include "tools/backtest/equity_chart.h"
#include "tools/backtest/heatmap.h"
#include "tools/backtest/optimizer_output.h"
#include "tools/backtest/overfitting_chart.h"
#include "tools/backtest/search_description.h"
#include "tools/backtest/shard_file.h"
#include "tools/backtest/stop_signals.h"

namespace pipsim::backtest {

using namespace replay;

namespace {

void WriteText(const std::filesystem::path& file, const std::string& text) {
  WriteFileAtomically(file, {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
}

std::string Duration(double seconds) {
  if (seconds < 90) {
    return FormatGeneral(RoundHalfEven(seconds, seconds < 1 ? 2 : seconds < 10 ? 1 : 0)) + " s";
  }
  if (seconds < 5400) return FormatGeneral(RoundHalfEven(seconds / 60, 0)) + " min";
  return FormatGeneral(RoundHalfEven(seconds / 3600, 1)) + " h";
}

// Progress on stderr: rewritten in place on a terminal, otherwise a line every few seconds.
class Progress {
 public:
  explicit Progress(bool quiet) : quiet_(quiet), terminal_(isatty(STDERR_FILENO) == 1) {}
  double Every() const { return terminal_ ? 0.25 : 1; }
  void operator()(const SearchProgress& p) {
    if (quiet_) return;
    if (!terminal_ && shown_ && p.seconds < lastShown_ + 5 && p.runsDone < p.runsTotal) return;
    lastShown_ = p.seconds;
    shown_ = true;
    const double rate = p.seconds > 0 ? static_cast<double>(p.runsDone) / p.seconds : 0;
    std::string line =
        "search: " + std::to_string(p.runsDone) + "/" + std::to_string(p.runsTotal) + " runs (" +
        FormatGeneral(RoundHalfEven(
            p.runsTotal ? 100.0 * static_cast<double>(p.runsDone) / static_cast<double>(p.runsTotal)
                        : 100.0,
            1)) +
        "%)";
    if (p.runsDone > 0) {
      line += ", " + FormatGeneral(RoundHalfEven(rate, rate < 10 ? 1 : 0)) + " a second, " +
              Duration(static_cast<double>(p.runsTotal - p.runsDone) / rate) + " left";
    }
    if (terminal_) {
      std::fprintf(stderr, "\r%-78s", line.c_str());
      wroteInPlace_ = true;
    } else {
      std::fprintf(stderr, "%s\n", line.c_str());
    }
    std::fflush(stderr);
  }
  void End() {
    if (wroteInPlace_) std::fputc('\n', stderr);
    wroteInPlace_ = false;
  }

 private:
  bool quiet_;
  bool terminal_;
  bool shown_ = false;
  bool wroteInPlace_ = false;
  double lastShown_ = 0;
};

// Every output file's folder exists and the heatmap has its two axes: what would otherwise be
// found only once the whole search has run. Empty when all is well.
std::string CheckOutputs(const SearchSpace& space, const Options& options) {
  for (const auto& [file, flag] :
       {std::pair{options.jsonFile, "--json"}, std::pair{options.csvFile, "--csv"},
        std::pair{options.heatmapFile, "--heatmap"}, std::pair{options.chartFile, "--chart"},
        std::pair{options.overfittingChartFile, "--pbo-chart"}}) {
    if (!file) continue;
    const std::filesystem::path folder =
        file->has_parent_path() ? file->parent_path() : std::filesystem::path(".");
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) {
      return std::string(flag) + ": there is no folder " + folder.string() + " to write " +
             file->filename().string() + " in";
    }
  }
  if (options.heatmapFile || !options.axes.empty()) {
    try {
      HeatmapAxes(space, options.axes);
    } catch (const std::exception& e) {
      return e.what();
    }
  }
  return "";
}

// Adds the recommended choice to the player's own auto-traders, holding the data folder's lock
// so that a running app cannot save its own list over it meanwhile.
int SaveBest(const SearchReport& report, const Options& options) {
  if (!report.complete) {
    std::cerr << "pipsim-backtest: the best choice was not saved: the search was stopped before "
                 "it finished\n";
    return 1;
  }
  if (!report.best) {
    std::cerr << "pipsim-backtest: no choice could be ranked, so none was saved\n";
    return 1;
  }
  // Pointing the stores at the folder takes its lock for the rest of this run; a folder another
  // process holds stays read-only.
  SaveLoad::SetDataFolder(options.dataFolder);
  if (!SaveLoad::WhyReadOnly().empty()) {
    std::cerr << "pipsim-backtest: the best choice was not saved: " << SaveLoad::WhyReadOnly()
              << "\n";
    return 1;
  }
  const ChoiceResult& best = report.choices[*report.best];
  auto record = std::make_shared<SavedAutoTrader>(report.settings.space.Choice(best.grid));
  try {
    try {
      AutoTraderStore::SaveSingle(record);
    } catch (const DamagedSaveFile& e) {
      // The damaged store is kept aside for the player; the list starts again with this one.
      std::cerr << "pipsim-backtest: " << e.what() << "\n";
      AutoTraderStore::SaveSingle(record);
    }
  } catch (const std::exception& e) {
    std::cerr << "pipsim-backtest: the best choice was not saved: " << e.what() << "\n";
    return 1;
  }
  const size_t index = AutoTraderStore::savedAutoTraders->size() - 1;
  std::cout << "Saved choice " << best.number << " as your auto-trader --saved " << index << " in "
            << options.dataFolder.string() << ": \"" << record->dropdownLabel
            << "\" (the workshop offers it under Select Pre-Optimized AutoTrader).\n";
  return 0;
}

// The outputs of a search, from one run or from merged shards alike.
int Report(const SearchReport& report, const nlohmann::ordered_json& description,
           const Options& options, const std::filesystem::path& resources) {
  std::cout << SearchText(report, Fingerprint(description), options.top);
  int status = 0;
  const auto attempt = [&status](auto&& write) {
    try {
      write();
    } catch (const std::exception& e) {
      std::cerr << "pipsim-backtest: " << e.what() << "\n";
      status = 1;
    }
  };
  if (options.jsonFile) {
    attempt([&] { WriteText(*options.jsonFile, SearchJson(report, description).dump(1) + "\n"); });
  }
  if (options.csvFile) attempt([&] { WriteText(*options.csvFile, SearchCsv(report)); });
  if (options.heatmapFile) {
    attempt([&] {
      const std::vector<size_t> axes = HeatmapAxes(report.settings.space, options.axes);
      WriteHeatmap(report, MakeHeatmap(report, report.windows.size() - 1, axes[0], axes[1]),
                   *options.heatmapFile, FindFont(resources));
    });
  }
  if (options.chartFile) {
    attempt([&] {
      if (report.bestRuns.empty()) throw std::runtime_error("no choice to chart");
      WriteEquityChart(report.bestRuns, *options.chartFile, FindFont(resources));
    });
  }
  if (options.overfittingChartFile) {
    attempt([&] {
      if (!report.overfitting.result) {
        throw std::runtime_error("--pbo-chart: no probability of overfitting to chart: " +
                                 report.overfitting.missing);
      }
      WriteOverfittingChart(report, *options.overfittingChartFile, FindFont(resources));
    });
  }
  if (options.saveBest && SaveBest(report, options) != 0) status = 1;
  if (!report.complete) status = StoppedStatus();
  return status;
}

}  // namespace

int Optimize(const Options& options) {
  // From here on a stop signal leaves what finished: the report, or the shard's file.
  CatchStopSignals();
  const std::filesystem::path resources = UseResources(options);
  SearchSettings settings;
  try {
    std::shared_ptr<const SavedAutoTrader> base;
    std::string name, error;
    if (options.source != Options::Source::kNone) {
      base = ResolveAutoTrader(options, name, error);
      if (!base) {
        std::cerr << "pipsim-backtest: " << error << "\n";
        return 2;
      }
    }
    SearchSpace::OwnAutoTraders own;
    if (!options.dataFolder.empty()) {
      own = [&options] {
        std::vector<std::shared_ptr<SavedAutoTrader>> list;
        for (auto& r : ReadOwnAutoTraders(options.dataFolder)) list.push_back(r);
        return list;
      };
    }
    const SpaceSource source = ReadSpace(*options.optimize);
    std::optional<SearchSpace> space = SearchSpace::Parse(
        source.text, base, name, own, error,
        source.fromFile ? SearchSpace::Places::kLines : SearchSpace::Places::kStatements);
    if (!space) {
      std::cerr << "pipsim-backtest: --optimize: " << error << "\n";
      return 2;
    }
    settings.space = std::move(*space);
  } catch (const std::exception& e) {
    std::cerr << "pipsim-backtest: --optimize: " << e.what() << "\n";
    return 2;
  }
  if (const std::string wrong = CheckOutputs(settings.space, options); !wrong.empty()) {
    std::cerr << "pipsim-backtest: " << wrong << "\n";
    return 2;
  }
  settings.objective = *ObjectiveNamed(options.objective);
  settings.minTrades = options.minTrades;
  settings.budget = options.budget;
  settings.seed = options.seed;
  settings.walkForward = options.walkForward;
  settings.overfittingBlocks = options.overfittingBlocks;
  settings.account.difficultyIndex = options.difficultyIndex;
  settings.account.deposit = options.deposit;
  settings.account.leverageIndex = options.leverageIndex;
  settings.account.speed = options.speed;
  settings.account.fromBar = options.fromBar;
  settings.account.toBar = options.toBar;
  settings.account.sizing = options.sizing;
  for (int instrument : options.instruments) {
    for (int timeFrame : options.timeFrames) settings.histories.emplace_back(instrument, timeFrame);
  }
  std::vector<uint64_t> choices;
  try {
    choices = SearchChoices(settings);
  } catch (const std::exception& e) {
    std::cerr << "pipsim-backtest: " << e.what() << "\n";
    return 2;
  }
  std::vector<SearchHistory> histories;
  try {
    histories = LoadHistories(settings, options.threads);
  } catch (const std::exception& e) {
    std::cerr << "pipsim-backtest: " << e.what() << "\n";
    return 1;
  }
  const auto [first, last] =
      options.shard ? ShardRange(choices.size(), options.shard->first, options.shard->second)
                    : std::pair<uint64_t, uint64_t>{0, choices.size()};
  Progress progress(options.quiet);
  SearchStats stats;
  SearchCorrelation correlation;
  std::vector<ChoiceResult> results = RunSearch(
      settings, histories, choices, first, last, options.threads, &StopRequested(),
      [&progress](const SearchProgress& p) { progress(p); }, progress.Every(), &stats,
      &correlation);
  progress.End();
  const bool stopped = StopRequested().load();
  if (!options.quiet) {
    std::cerr << "search: " << stats.runs << " runs in " << Duration(stats.wallSeconds) << " on "
              << options.threads << " threads; " << stats.indicatorComputations
              << " indicator series computed" << (stopped ? "; stopped by " + StopSignalName() : "")
              << "\n";
  }
  if (options.shard) {
    const ShardId id{options.shard->first, options.shard->second};
    const auto json = ShardJson(SearchDescription(settings, histories), id, choices.size(), results,
                                correlation, !stopped);
    try {
      WriteText(*options.jsonFile, json.dump(1) + "\n");
    } catch (const std::exception& e) {
      std::cerr << "pipsim-backtest: " << e.what() << "\n";
      return 1;
    }
    std::cout << "Shard " << id.index << " of " << id.count << ": choices " << first << " to "
              << (last > first ? last - 1 : first) << " of " << choices.size() << ", "
              << json["choices"].size() << " finished, written to " << options.jsonFile->string()
              << "\n";
    return json["complete"].get<bool>() ? 0 : StoppedStatus();
  }
  const SearchReport report = MakeReport(settings, histories, choices.size(), std::move(results),
                                         correlation, !stopped, options.threads);
  return Report(report, SearchDescription(settings, histories), options, resources);
}

int Merge(const Options& options) {
  const std::filesystem::path resources = UseResources(options);
  try {
    MergedShards merged = ReadShards(options.mergeFiles);
    if (const std::string wrong = CheckOutputs(merged.settings.space, options); !wrong.empty()) {
      std::cerr << "pipsim-backtest: " << wrong << "\n";
      return 2;
    }
    const std::vector<SearchHistory> histories = LoadHistories(merged.settings, options.threads);
    CheckHistories(merged.description, histories);
    const SearchReport report =
        MakeReport(merged.settings, histories, merged.choicesInSearch, merged.choices,
                   merged.correlation, true, options.threads);
    // The figures the report shows are replayed here and must be the files' own.
    VerifyShards(merged, histories, ShownChoices(report, options.top), options.threads);
    return Report(report, SearchDescription(merged.settings, histories), options, resources);
  } catch (const std::exception& e) {
    std::cerr << "pipsim-backtest: merge: " << e.what() << "\n";
    return 1;
  }
}

std::filesystem::path UseResources(const Options& options) {
  const std::filesystem::path resources = options.resourcesFolder
                                              ? *options.resourcesFolder
                                              : FindInstalledResources(ExecutableDirectory());
  // As in the app: history the player imported into the data folder wins over the built-in one.
  std::vector<std::filesystem::path> folders;
  if (!options.dataFolder.empty()) folders.push_back(options.dataFolder);
  if (!resources.empty()) folders.push_back(resources);
  DataLoader::SetResourceDirectories(folders);
  return resources;
}

}  // namespace pipsim::backtest
