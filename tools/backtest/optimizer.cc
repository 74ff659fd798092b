#include "tools/backtest/optimizer.h"

#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "autotrader/trigger_builder.h"
#include "market/data_loader.h"
#include "market/trade_constants.h"
#include "tools/record_json.h"

namespace pipsim::backtest {
namespace {

using Json = nlohmann::ordered_json;
using records::IndicatorFromJson;
using records::IndicatorJson;
using Clock = std::chrono::steady_clock;

constexpr double kInf = std::numeric_limits<double>::infinity();

double Since(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

const std::string& At(const std::vector<std::string>& list, int index) {
  return list.at(static_cast<size_t>(index));
}

// SHA-256 of what `feed` hands to its sink, in lower-case hex.
template <typename Feed>
std::string Sha256(Feed&& feed) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                  &EVP_MD_CTX_free);
  if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("SHA-256 is not available");
  }
  feed([&context](const void* data, size_t size) { EVP_DigestUpdate(context.get(), data, size); });
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(context.get(), digest, &length);
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < length; ++i) {
    out += hex[digest[i] >> 4];
    out += hex[digest[i] & 15];
  }
  return out;
}

// The bars as big-endian IEEE doubles, seven a bar: the same digest on any machine.
std::string DigestOf(const PriceHistory& bars) {
  return Sha256([&bars](auto&& sink) {
    std::vector<unsigned char> buffer;
    buffer.reserve(56 * 1024);
    for (const PriceBar& b : bars) {
      for (double v : b) {
        uint64_t bits = 0;
        static_assert(sizeof bits == sizeof v);
        std::memcpy(&bits, &v, sizeof bits);
        for (int shift = 56; shift >= 0; shift -= 8) {
          buffer.push_back(static_cast<unsigned char>(bits >> shift));
        }
      }
      if (buffer.size() >= 56 * 1023) {
        sink(buffer.data(), buffer.size());
        buffer.clear();
      }
    }
    sink(buffer.data(), buffer.size());
  });
}

// --- records as JSON (the fingerprint holds the auto-trader itself, not how it was named) ------

Json RecordJson(const SavedAutoTrader& r) {
  Json j;
  j["entryIndicator"] = IndicatorJson(r.entryIndicator);
  j["exitIndicator"] = r.exitIndicator ? IndicatorJson(*r.exitIndicator) : Json(nullptr);
  j["entryIndicatorType"] = r.entryIndicatorType;
  j["exitIndicatorType"] = r.exitIndicatorType;
  j["entryThresholds"] = {r.entryThresholds[0], r.entryThresholds[1]};
  j["exitThresholds"] = {r.exitThresholds[0], r.exitThresholds[1]};
  return j;
}

SavedAutoTrader RecordFromJson(const Json& j) {
  std::optional<SavedIndicator> exit;
  if (!j.at("exitIndicator").is_null()) exit = IndicatorFromJson(j.at("exitIndicator"));
  return SavedAutoTrader(
      IndicatorFromJson(j.at("entryIndicator")), exit,
      j.at("entryIndicatorType").get<std::string>(), j.at("exitIndicatorType").get<std::string>(),
      {j.at("entryThresholds").at(0).get<double>(), j.at("entryThresholds").at(1).get<double>()},
      {j.at("exitThresholds").at(0).get<double>(), j.at("exitThresholds").at(1).get<double>()});
}

// --- the search's runs --------------------------------------------------------------------------

// An indicator's series over one history, computed by the first run that needs it and dropped
// after the last one has used it.
struct IndicatorSlot {
  std::once_flag once;
  std::optional<std::vector<Series>> data;  // absent: the parameters cannot be computed
  std::atomic<int> uses{0};

  const std::optional<std::vector<Series>>& Get(const SavedIndicator& record,
                                                const SearchHistory& history,
                                                std::atomic<uint64_t>& computed, double& seconds) {
    std::call_once(once, [&] {
      const auto started = Clock::now();
      data = TriggerBuilder::IndicatorSeries(record, history.bars, history.close);
      seconds += Since(started);
      ++computed;
    });
    return data;
  }
  void Release() {
    if (uses.fetch_sub(1) == 1) data.reset();
  }
};

struct Unit {
  uint32_t choice;  // position in the shard's range
  uint32_t history;
  IndicatorSlot* entry;
  IndicatorSlot* exit;  // null for a "Stop/TP" exit
  uint64_t order;       // sort key: keeps the runs that share indicators together
};

// What one thread keeps from run to run: a holder whose bars are a prefix of one history.
struct Workspace {
  int history = -1;
  DataHolder holder{PriceHistory(), 0};
  ReplayTimes times;
  double indicatorSeconds = 0;

  // Makes the holder hold bars 0 .. to of `h` (number `index`), growing or cutting the prefix.
  void Prepare(const SearchHistory& h, int index, int to) {
    const size_t want = static_cast<size_t>(to) + 1;
    PriceHistory& bars = holder.dataPoints;
    Series& close = holder.closeData;
    if (history != index) {
      bars.assign(h.bars.begin(), h.bars.begin() + static_cast<std::ptrdiff_t>(want));
      close.assign(h.close.begin(), h.close.begin() + static_cast<std::ptrdiff_t>(want));
      history = index;
    } else if (bars.size() > want) {
      bars.resize(want);
      close.resize(want);
    } else if (bars.size() < want) {
      const auto from = static_cast<std::ptrdiff_t>(bars.size());
      bars.insert(bars.end(), h.bars.begin() + from,
                  h.bars.begin() + static_cast<std::ptrdiff_t>(want));
      close.insert(close.end(), h.close.begin() + from,
                   h.close.begin() + static_cast<std::ptrdiff_t>(want));
    }
  }
};

RunFigures Failed(const std::string& why) {
  RunFigures f;
  f.error = why;
  return f;
}

// SplitMix64: a generator whose sequence is fixed by its seed on every platform.
struct SplitMix {
  uint64_t state;
  uint64_t Next() {
    uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  // Uniform in [0, bound), without the bias of a plain modulo.
  uint64_t Below(uint64_t bound) {
    const uint64_t limit =
        std::numeric_limits<uint64_t>::max() - std::numeric_limits<uint64_t>::max() % bound;
    for (;;) {
      const uint64_t x = Next();
      if (x < limit) return x % bound;
    }
  }
};

}  // namespace

const std::vector<std::string>& ObjectiveNames() {
  static const std::vector<std::string> names = {
      "net-profit", "profit-factor", "sharpe", "sortino", "expectancy", "return-over-drawdown"};
  return names;
}

std::optional<Objective> ObjectiveNamed(const std::string& name) {
  const auto& names = ObjectiveNames();
  const auto it = std::find(names.begin(), names.end(), name);
  if (it == names.end()) return std::nullopt;
  return static_cast<Objective>(it - names.begin());
}

std::string ObjectiveName(Objective objective) {
  return ObjectiveNames().at(static_cast<size_t>(objective));
}

RunFigures RunFigures::Of(const Result& r) {
  if (r.error) return Failed(*r.error);
  const StrategyReport& s = r.report;
  RunFigures f;
  f.firstBar = r.firstBar;
  f.lastBar = r.lastBar;
  f.trades = s.summary.trades;
  f.wins = s.wins;
  f.losses = s.losses;
  f.openTrades = s.openTrades;
  f.marginCalls = r.marginCalls;
  f.deposit = s.initialDeposit;
  f.netProfit = s.netProfit;
  f.grossProfit = s.grossProfit;
  f.grossLoss = s.grossLoss;
  f.finalEquity = s.finalEquity;
  f.maxDrawdownPercent = s.maxDrawdown.percent;
  f.maxDrawdownMoney = s.maxDrawdown.money;
  f.sharpe = s.sharpe;
  f.sortino = s.sortino;
  return f;
}

Aggregate Aggregate::Of(const RunFigures* runs, size_t count) {
  Aggregate a;
  double sharpeSum = 0, sortinoSum = 0;
  int sharpeCount = 0, sortinoCount = 0;
  bool sortinoUnbounded = false;
  for (size_t i = 0; i < count; ++i) {
    const RunFigures& r = runs[i];
    if (r.error) {
      if (!a.error) a.error = r.error;
      continue;
    }
    a.trades += r.trades;
    a.wins += r.wins;
    a.losses += r.losses;
    a.openTrades += r.openTrades;
    a.marginCalls += r.marginCalls;
    a.deposit += r.deposit;
    a.netProfit += r.netProfit;
    a.grossProfit += r.grossProfit;
    a.grossLoss += r.grossLoss;
    a.finalEquity += r.finalEquity;
    a.maxDrawdownPercent = std::max(a.maxDrawdownPercent, r.maxDrawdownPercent);
    if (r.sharpe && std::isfinite(*r.sharpe)) {
      sharpeSum += *r.sharpe;
      ++sharpeCount;
    }
    if (r.sortino && std::isinf(*r.sortino) && *r.sortino > 0) {
      sortinoUnbounded = true;
    } else if (r.sortino && std::isfinite(*r.sortino)) {
      sortinoSum += *r.sortino;
      ++sortinoCount;
    }
  }
  if (a.error) return a;
  if (a.grossLoss < 0) {
    a.profitFactor = a.grossProfit / -a.grossLoss;
  } else if (a.grossProfit > 0) {
    a.profitFactor = kInf;
  }
  if (a.trades > 0) a.expectancy = a.netProfit / a.trades;
  if (sharpeCount > 0) a.sharpe = sharpeSum / sharpeCount;
  if (sortinoUnbounded) {
    a.sortino = kInf;
  } else if (sortinoCount > 0) {
    a.sortino = sortinoSum / sortinoCount;
  }
  const double percent = a.deposit > 0 ? a.netProfit / a.deposit * 100 : 0;
  if (a.maxDrawdownPercent > 0) {
    a.returnOverDrawdown = percent / a.maxDrawdownPercent;
  } else if (percent != 0) {
    a.returnOverDrawdown = percent > 0 ? kInf : -kInf;
  }
  return a;
}

std::optional<double> Aggregate::Value(Objective objective) const {
  if (error) return std::nullopt;
  switch (objective) {
    case Objective::kNetProfit:
      return netProfit;
    case Objective::kProfitFactor:
      return profitFactor;
    case Objective::kSharpe:
      return sharpe;
    case Objective::kSortino:
      return sortino;
    case Objective::kExpectancy:
      return expectancy;
    case Objective::kReturnOverDrawdown:
      return returnOverDrawdown;
  }
  return std::nullopt;
}

std::vector<SearchHistory> LoadHistories(const SearchSettings& settings, int threads) {
  std::vector<SearchHistory> histories(settings.histories.size());
  std::vector<std::string> errors(histories.size());
  std::atomic<size_t> next{0};
  auto worker = [&] {
    for (size_t i = next++; i < histories.size(); i = next++) {
      SearchHistory& h = histories[i];
      h.instrumentIndex = settings.histories[i].first;
      h.timeFrameIndex = settings.histories[i].second;
      Job job = settings.account;
      job.instrumentIndex = h.instrumentIndex;
      job.timeFrameIndex = h.timeFrameIndex;
      try {
        h.bars = DataLoader::ReadUncompressedBinary(
            TradeConstants::ResourceName(h.instrumentIndex, h.timeFrameIndex), &h.close);
        std::string error;
        const std::optional<BarRange> range =
            ReplayRange(job, static_cast<int>(h.bars.size()), error);
        if (!range) throw std::runtime_error(error);
        const int windows = settings.walkForward;
        const int length = range->to - range->from;
        const int step = BarsPerStep(job.speed);
        if (length / windows < step) {
          throw std::runtime_error("bars " + std::to_string(range->from) + " to " +
                                   std::to_string(range->to) + " split into " +
                                   std::to_string(windows) +
                                   " windows leave fewer bars a window than " +
                                   "the feed's step of " + std::to_string(step) + " bars");
        }
        for (int w = 0; w < windows; ++w) {
          const auto edge = [&](int k) {
            return range->from + static_cast<int>(static_cast<long long>(length) * k / windows);
          };
          h.windows.push_back({edge(w), edge(w + 1)});
        }
        h.clock = StrategyReport::ClockOfCheckedBars(h.bars, h.timeFrameIndex);
        h.digest = DigestOf(h.bars);
      } catch (const std::exception& e) {
        errors[i] = At(TradeConstants::availableInstrumentLabels, h.instrumentIndex) + " " +
                    At(TradeConstants::timeFramePrefixes, h.timeFrameIndex) + ": " + e.what();
      }
    }
  };
  const size_t count = std::clamp<size_t>(static_cast<size_t>(std::max(1, threads)), 1,
                                          std::max<size_t>(1, histories.size()));
  {
    std::vector<std::jthread> pool;
    for (size_t t = 1; t < count; ++t) pool.emplace_back(worker);
    worker();
  }
  for (const std::string& e : errors) {
    if (!e.empty()) throw std::runtime_error(e);
  }
  return histories;
}

Json SearchDescription(const SearchSettings& settings,
                       const std::vector<SearchHistory>& histories) {
  Json d;
  d["autoTrader"] = RecordJson(settings.space.base());
  d["autoTraderName"] = settings.space.baseName();
  Json space = Json::array();
  std::string canonical = settings.space.Canonical();
  size_t begin = 0;
  for (size_t end = canonical.find('\n'); end != std::string::npos;
       begin = end + 1, end = canonical.find('\n', begin)) {
    space.push_back(canonical.substr(begin, end - begin));
  }
  d["space"] = space;
  d["objective"] = ObjectiveName(settings.objective);
  d["minTrades"] = settings.minTrades;
  Json search;
  if (settings.budget) {
    search["kind"] = "random";
    search["budget"] = *settings.budget;
    search["seed"] = settings.seed;
  } else {
    search["kind"] = "grid";
  }
  d["search"] = search;
  d["walkForward"] = settings.walkForward;
  const Job& a = settings.account;
  Json account;
  account["difficulty"] = At(TradeConstants::difficultyValues, a.difficultyIndex);
  account["deposit"] = a.deposit;
  account["leverage"] = At(TradeConstants::leverages, a.leverageIndex);
  account["speed"] = a.speed;
  account["fromBar"] = a.fromBar ? Json(*a.fromBar) : Json(nullptr);
  account["toBar"] = a.toBar ? Json(*a.toBar) : Json(nullptr);
  d["account"] = account;
  Json list = Json::array();
  for (const SearchHistory& h : histories) {
    Json j;
    j["instrument"] = At(TradeConstants::availableInstruments, h.instrumentIndex);
    j["timeframe"] = At(TradeConstants::timeFramePrefixes, h.timeFrameIndex);
    j["bars"] = h.bars.size();
    j["sha256"] = h.digest;
    list.push_back(j);
  }
  d["histories"] = list;
  return d;
}

std::string Fingerprint(const Json& description) {
  // Over the members in sorted order, so that a tool which reorders them changes nothing.
  const std::string text = nlohmann::json::parse(description.dump()).dump();
  return Sha256([&text](auto&& sink) { sink(text.data(), text.size()); });
}

SearchSettings SettingsFromDescription(const Json& d) {
  try {
    SearchSettings s;
    const auto base = std::make_shared<const SavedAutoTrader>(RecordFromJson(d.at("autoTrader")));
    std::string text;
    for (const Json& line : d.at("space")) text += line.get<std::string>() + "\n";
    std::string error;
    std::optional<SearchSpace> space =
        SearchSpace::Parse(text, base, d.at("autoTraderName").get<std::string>(), nullptr, error);
    if (!space) throw std::runtime_error("its space cannot be read: " + error);
    s.space = std::move(*space);
    const auto objective = ObjectiveNamed(d.at("objective").get<std::string>());
    if (!objective) throw std::runtime_error("unknown objective");
    s.objective = *objective;
    s.minTrades = d.at("minTrades").get<int>();
    const Json& search = d.at("search");
    if (search.at("kind") == "random") {
      s.budget = search.at("budget").get<uint64_t>();
      s.seed = search.at("seed").get<uint64_t>();
    }
    s.walkForward = d.at("walkForward").get<int>();
    const Json& a = d.at("account");
    const auto index = [](const std::vector<std::string>& list, const Json& value) {
      const auto it = std::find(list.begin(), list.end(), value.get<std::string>());
      if (it == list.end()) throw std::runtime_error("unknown " + value.get<std::string>());
      return static_cast<int>(it - list.begin());
    };
    s.account.difficultyIndex = index(TradeConstants::difficultyValues, a.at("difficulty"));
    s.account.deposit = a.at("deposit").get<float>();
    s.account.leverageIndex = index(TradeConstants::leverages, a.at("leverage"));
    s.account.speed = a.at("speed").get<float>();
    if (!a.at("fromBar").is_null()) s.account.fromBar = a.at("fromBar").get<int>();
    if (!a.at("toBar").is_null()) s.account.toBar = a.at("toBar").get<int>();
    for (const Json& h : d.at("histories")) {
      s.histories.emplace_back(index(TradeConstants::availableInstruments, h.at("instrument")),
                               index(TradeConstants::timeFramePrefixes, h.at("timeframe")));
    }
    return s;
  } catch (const nlohmann::json::exception& e) {
    throw std::runtime_error(std::string("its search cannot be read: ") + e.what());
  }
}

std::vector<uint64_t> SearchChoices(const SearchSettings& settings) {
  const uint64_t size = settings.space.Size();
  const uint64_t count = settings.budget ? std::min(*settings.budget, size) : size;
  const uint64_t perChoice = std::max<uint64_t>(1, settings.histories.size()) *
                             static_cast<uint64_t>(settings.walkForward);
  if (count > kMaxRuns / perChoice) {
    throw std::runtime_error("the search would make " +
                             (count > std::numeric_limits<uint64_t>::max() / perChoice
                                  ? std::string("too many")
                                  : std::to_string(count * perChoice)) +
                             " runs (choices x histories x windows), more than the " +
                             std::to_string(kMaxRuns) +
                             " one search can hold; search a sample with --budget N");
  }
  std::vector<uint64_t> choices;
  choices.reserve(count);
  if (count == size) {
    for (uint64_t i = 0; i < size; ++i) choices.push_back(i);
    return choices;
  }
  // Floyd's sampling: `count` distinct indices with exactly `count` draws.
  SplitMix random{settings.seed};
  std::unordered_set<uint64_t> taken;
  taken.reserve(count * 2);
  for (uint64_t j = size - count; j < size; ++j) {
    const uint64_t t = random.Below(j + 1);
    choices.push_back(taken.insert(t).second ? t : (taken.insert(j), j));
  }
  std::sort(choices.begin(), choices.end());
  return choices;
}

std::pair<uint64_t, uint64_t> ShardRange(uint64_t count, int index, int shards) {
  const auto edge = [count, shards](uint64_t k) {
    // count * k / shards without overflow for any count below 2^63.
    return count / static_cast<uint64_t>(shards) * k +
           count % static_cast<uint64_t>(shards) * k / static_cast<uint64_t>(shards);
  };
  return {edge(static_cast<uint64_t>(index)), edge(static_cast<uint64_t>(index) + 1)};
}

std::vector<ChoiceResult> RunSearch(const SearchSettings& settings,
                                    const std::vector<SearchHistory>& histories,
                                    const std::vector<uint64_t>& choices, uint64_t first,
                                    uint64_t last, int threads, const std::atomic<bool>* stop,
                                    const std::function<void(const SearchProgress&)>& progress,
                                    double progressSeconds, SearchStats* stats) {
  const auto started = Clock::now();
  const SearchSpace& space = settings.space;
  const size_t H = histories.size();
  const size_t W = static_cast<size_t>(settings.walkForward);
  const size_t count = static_cast<size_t>(last - first);

  std::vector<ChoiceResult> results(count);
  // Per history, one slot per distinct indicator; per choice, its slots' keys.
  std::vector<std::unordered_map<std::string, std::unique_ptr<IndicatorSlot>>> slots(H);
  std::unordered_map<std::string, uint32_t> entryIds, exitIds;
  std::vector<Unit> units;
  units.reserve(count * H);
  std::vector<std::pair<uint32_t, uint32_t>> ids(count);
  for (size_t c = 0; c < count; ++c) {
    ChoiceResult& r = results[c];
    r.number = first + c;
    r.grid = choices[first + c];
    r.runs.resize(W * H);
    const SavedAutoTrader record = space.Choice(r.grid);
    const std::string entryKey = TriggerBuilder::SeriesKey(record.entryIndicator);
    const bool stopTarget = record.exitIndicatorType == "Stop/TP";
    const std::string exitKey =
        stopTarget || !record.exitIndicator ? "" : TriggerBuilder::SeriesKey(*record.exitIndicator);
    ids[c] = {entryIds.try_emplace(entryKey, static_cast<uint32_t>(entryIds.size())).first->second,
              exitIds.try_emplace(exitKey, static_cast<uint32_t>(exitIds.size())).first->second};
    for (size_t h = 0; h < H; ++h) {
      auto slot = [&](const std::string& key) {
        auto& s = slots[h][key];
        if (!s) s = std::make_unique<IndicatorSlot>();
        s->uses.fetch_add(1, std::memory_order_relaxed);
        return s.get();
      };
      IndicatorSlot* entry = slot(entryKey);
      IndicatorSlot* exit = stopTarget || !record.exitIndicator ? nullptr : slot(exitKey);
      units.push_back({static_cast<uint32_t>(c), static_cast<uint32_t>(h), entry, exit, 0});
    }
  }
  // Runs in an order that finishes with each indicator soon after it is computed: by history,
  // then by the side with more distinct indicators, then the other. Only the other side's
  // indicators then stay in memory together.
  const bool entryOuter = entryIds.size() >= exitIds.size();
  for (Unit& u : units) {
    const auto [e, x] = ids[u.choice];
    const uint64_t outer = entryOuter ? e : x, inner = entryOuter ? x : e;
    u.order = (outer << 32) | inner;
  }
  std::stable_sort(units.begin(), units.end(), [](const Unit& a, const Unit& b) {
    return a.history != b.history ? a.history < b.history : a.order < b.order;
  });

  std::vector<std::atomic<uint32_t>> remaining(count);
  for (auto& r : remaining) r.store(static_cast<uint32_t>(H), std::memory_order_relaxed);
  std::atomic<size_t> next{0};
  std::atomic<uint64_t> runsDone{0}, computed{0};
  const int workers = static_cast<int>(std::clamp<size_t>(static_cast<size_t>(std::max(1, threads)),
                                                          1, std::max<size_t>(1, units.size())));
  std::vector<Workspace> spaces(static_cast<size_t>(workers));
  std::mutex mutex;
  std::condition_variable finished;
  int running = workers;

  auto process = [&](const Unit& u, Workspace& ws) {
    ChoiceResult& r = results[u.choice];
    const SearchHistory& h = histories[u.history];
    auto record = std::make_shared<const SavedAutoTrader>(space.Choice(r.grid));
    Job job = settings.account;
    job.autoTrader = record;
    job.autoTraderName = "choice " + std::to_string(r.number);
    job.instrumentIndex = h.instrumentIndex;
    job.timeFrameIndex = h.timeFrameIndex;
    auto fail = [&](const std::string& why) {
      for (size_t w = 0; w < W; ++w) r.runs[w * H + u.history] = Failed(why);
    };
    try {
      const auto& entryData =
          u.entry->Get(record->entryIndicator, h, computed, ws.indicatorSeconds);
      const std::optional<std::vector<Series>>* exitData =
          u.exit ? &u.exit->Get(*record->exitIndicator, h, computed, ws.indicatorSeconds) : nullptr;
      const auto signalsStarted = Clock::now();
      std::optional<Series> entry, exit;
      if (entryData) {
        entry = TriggerBuilder::Triggers(record->entryIndicatorType, *entryData, h.close,
                                         record->entryThresholds);
      }
      if (!u.exit) {
        exit = TriggerBuilder::Triggers("Stop/TP", {}, h.close, record->exitThresholds);
      } else if (*exitData) {
        exit = TriggerBuilder::Triggers(record->exitIndicatorType, **exitData, h.close,
                                        record->exitThresholds);
      }
      ws.times.signals += Since(signalsStarted);
      if (!entry || !exit) {
        fail("the auto-trader \"" + record->dropdownLabel +
             "\" has an indicator or kind that cannot be computed");
      } else {
        const TriggerBuilder::Signals signals{std::move(*entry), std::move(*exit)};
        ReportOptions measured;
        measured.clock = &h.clock;
        measured.close = &h.close;
        // Windows in the order that only cuts the holder's prefix when it can.
        const bool descending =
            ws.history == static_cast<int>(u.history) &&
            ws.holder.dataPoints.size() >= static_cast<size_t>(h.windows.back().to) + 1;
        for (size_t k = 0; k < W; ++k) {
          const size_t w = descending ? W - 1 - k : k;
          ws.Prepare(h, static_cast<int>(u.history), h.windows[w].to);
          const Result result = ReplayPrepared(job, h.bars, ws.holder, signals, h.windows[w],
                                               Keep::kFigures, &ws.times, &measured);
          r.runs[w * H + u.history] = RunFigures::Of(result);
        }
      }
    } catch (const std::exception& e) {
      fail(e.what());
    }
    u.entry->Release();
    if (u.exit) u.exit->Release();
    if (remaining[u.choice].fetch_sub(1) == 1) r.done = true;
    runsDone += W;
  };

  auto worker = [&](int index) {
    Workspace& ws = spaces[static_cast<size_t>(index)];
    for (size_t i = next++; i < units.size(); i = next++) {
      if (stop && stop->load()) break;
      process(units[i], ws);
    }
    std::lock_guard lock(mutex);
    --running;
    finished.notify_all();
  };
  {
    std::vector<std::jthread> pool;
    for (int t = 0; t < workers; ++t) pool.emplace_back(worker, t);
    std::unique_lock lock(mutex);
    const auto every = std::chrono::duration<double>(std::max(0.01, progressSeconds));
    while (running > 0) {
      if (progress) {
        lock.unlock();
        progress({runsDone.load(), static_cast<uint64_t>(units.size()) * W, Since(started)});
        lock.lock();
      }
      finished.wait_for(lock, every, [&running] { return running == 0; });
    }
  }
  if (stats) {
    stats->runs = runsDone.load();
    stats->indicatorComputations = computed.load();
    for (const Workspace& ws : spaces) {
      stats->indicatorSeconds += ws.indicatorSeconds;
      stats->times.signals += ws.times.signals;
      stats->times.replay += ws.times.replay;
      stats->times.report += ws.times.report;
    }
    stats->wallSeconds = Since(started);
  }
  return results;
}

SearchReport MakeReport(const SearchSettings& settings, const std::vector<SearchHistory>& histories,
                        uint64_t choicesInSearch, std::vector<ChoiceResult> choices,
                        bool complete) {
  SearchReport report;
  report.settings = settings;
  for (const SearchHistory& h : histories) {
    report.histories.push_back({h.instrumentIndex, h.timeFrameIndex, h.windows});
  }
  report.description = SearchDescription(settings, histories);
  report.fingerprint = Fingerprint(report.description);
  report.choicesInSearch = choicesInSearch;
  std::erase_if(choices, [](const ChoiceResult& c) { return !c.done; });
  std::sort(choices.begin(), choices.end(),
            [](const ChoiceResult& a, const ChoiceResult& b) { return a.number < b.number; });
  report.complete = complete && choices.size() == choicesInSearch;
  report.choices = std::move(choices);

  const size_t H = histories.size();
  const size_t W = static_cast<size_t>(settings.walkForward);
  const size_t n = report.choices.size();
  for (size_t w = 0; w < W; ++w) {
    RankedWindow rw;
    rw.figures.reserve(n);
    rw.value.resize(n);
    rw.dropped.resize(n);
    rw.rank.assign(n, 0);
    for (size_t c = 0; c < n; ++c) {
      rw.figures.push_back(Aggregate::Of(&report.choices[c].runs[w * H], H));
      const Aggregate& a = rw.figures.back();
      rw.value[c] = a.Value(settings.objective);
      if (a.error) {
        rw.dropped[c] = "error: " + *a.error;
      } else if (a.trades < settings.minTrades) {
        rw.dropped[c] = "fewer than " + std::to_string(settings.minTrades) + " trades";
      } else if (!rw.value[c] || std::isnan(*rw.value[c])) {
        rw.dropped[c] = "no " + ObjectiveName(settings.objective) + " (undefined)";
      } else {
        rw.order.push_back(c);
      }
    }
    // Best first (an unbounded figure above any number); equal figures keep the choice order.
    std::stable_sort(rw.order.begin(), rw.order.end(),
                     [&rw](size_t a, size_t b) { return *rw.value[a] > *rw.value[b]; });
    for (size_t i = 0; i < rw.order.size(); ++i) rw.rank[rw.order[i]] = static_cast<int>(i) + 1;
    report.windows.push_back(std::move(rw));
  }
  if (!report.windows.back().order.empty()) report.best = report.windows.back().order.front();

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
    }
    report.steps.push_back(std::move(step));
  }
  // Out of sample, history by history: each step's best replayed on the window after it, its
  // equity added on where the previous window's ended (every window starts a fresh account from
  // the deposit, so the money each window gains is what is stitched).
  for (const SearchHistory& h : histories) {
    Result stitched;
    stitched.job = settings.account;
    stitched.job.instrumentIndex = h.instrumentIndex;
    stitched.job.timeFrameIndex = h.timeFrameIndex;
    stitched.job.autoTraderName = "walk-forward, out of sample";
    StrategyReport& s = stitched.report;
    s.initialDeposit = settings.account.deposit;
    s.calendarClock = h.clock.calendar;
    s.barsPerYear = h.clock.barsPerYear;
    double offset = 0;
    for (const WalkStep& step : report.steps) {
      const BarRange& range = h.windows[static_cast<size_t>(step.inSample) + 1];
      if (s.equity.empty()) {
        stitched.firstBar = s.firstBar = range.from;
      }
      std::vector<double> equity;
      std::vector<double> times;
      int last = range.from;
      if (step.best) {
        Result r = replay(*step.best, h, range);
        if (!r.error) {
          equity = std::move(r.report.equity);
          times = std::move(r.barTimes);
          last = r.lastBar;
          s.netProfit += r.report.netProfit;
          s.summary.trades += r.report.summary.trades;
          stitched.marginCalls += r.marginCalls;
        }
      }
      if (equity.empty()) {
        // No choice to trade in this window: the money stands still.
        equity.assign(1, settings.account.deposit);
        times.assign(1, h.bars[static_cast<size_t>(range.from)][bar::kTime]);
      }
      // The window's first bar is the previous window's last: drawn once.
      const size_t skip =
          stitched.barTimes.empty() || times.empty() || times.front() != stitched.barTimes.back()
              ? 0
              : 1;
      const double base = offset;
      for (size_t k = skip; k < equity.size(); ++k) {
        s.equity.push_back(equity[k] + base);
        stitched.barTimes.push_back(times[k]);
      }
      offset = s.equity.back() - settings.account.deposit;
      stitched.lastBar = s.lastBar = std::max(last, range.from);
    }
    if (!s.equity.empty()) {
      s.finalEquity = s.equity.back();
      double peak = s.equity.front();
      for (double e : s.equity) {
        peak = std::max(peak, e);
        if (peak > 0 && (peak - e) / peak * 100 > s.maxDrawdown.percent) {
          s.maxDrawdown.percent = (peak - e) / peak * 100;
          s.maxDrawdown.money = peak - e;
        }
      }
    }
    report.bestRuns.push_back(std::move(stitched));
  }
  return report;
}

}  // namespace pipsim::backtest
