#include "tools/backtest/search_description.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "market/desk_record.h"
#include "market/trade_constants.h"
#include "replay/digest.h"
#include "replay/text.h"
#include "stats/overfitting.h"
#include "tools/record_json.h"

namespace pipsim::backtest {

using namespace replay;
namespace {

using replay::text::At;

using Json = nlohmann::ordered_json;
using records::IndicatorFromJson;
using records::IndicatorJson;

// The fingerprint holds the auto-trader itself, not how it was named.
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

}  // namespace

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
  // Only when not the default, so that a search without --pbo keeps the fingerprint it had
  // before: the blocks change no replay, but the shards carry their cells.
  if (settings.overfittingBlocks != kDefaultOverfittingBlocks) {
    d["overfittingBlocks"] = settings.overfittingBlocks;
  }
  const Job& a = settings.account;
  Json account;
  account["difficulty"] = At(TradeConstants::difficultyValues, a.difficultyIndex);
  account["deposit"] = a.deposit;
  account["leverage"] = At(TradeConstants::leverages, a.leverageIndex);
  account["speed"] = a.speed;
  account["fromBar"] = a.fromBar ? Json(*a.fromBar) : Json(nullptr);
  account["toBar"] = a.toBar ? Json(*a.toBar) : Json(nullptr);
  // Only when given, so that a search without it keeps the fingerprint it always had.
  if (a.sizing) {
    account["sizing"] = {{"kind", std::string(SizeKindWord(a.sizing->kind))},
                         {"value", a.sizing->value}};
  }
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
  return replay::Sha256Hex(text);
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
    // As the command line takes them: no window at all would divide by nothing further on.
    if (s.walkForward < 1 || s.walkForward > 1000) {
      throw std::runtime_error("its walk-forward of " + std::to_string(s.walkForward) +
                               " windows is not 1 to 1000");
    }
    if (d.contains("overfittingBlocks")) {
      s.overfittingBlocks = d.at("overfittingBlocks").get<int>();
      const int b = s.overfittingBlocks;
      if (b < 2 || b > stats::BlockPerformance::kMaxBlocks || b % 2 != 0) {
        throw std::runtime_error("its overfitting blocks " + std::to_string(b) +
                                 " are not an even number from 2 to " +
                                 std::to_string(stats::BlockPerformance::kMaxBlocks));
      }
    }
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
    if (a.contains("sizing")) {
      const std::string kind = a.at("sizing").at("kind").get<std::string>();
      const double value = a.at("sizing").at("value").get<double>();
      const std::optional<OrderSize::Kind> named = SizeKindNamed(kind);
      if (!named) throw std::runtime_error("unknown sizing " + kind);
      s.account.sizing = OrderSize{*named, value};
    }
    for (const Json& h : d.at("histories")) {
      s.histories.emplace_back(index(TradeConstants::availableInstruments, h.at("instrument")),
                               index(TradeConstants::timeFramePrefixes, h.at("timeframe")));
    }
    return s;
  } catch (const nlohmann::json::exception& e) {
    throw std::runtime_error(std::string("its search cannot be read: ") + e.what());
  }
}

}  // namespace pipsim::backtest
