// The saved records as JSON with the members' own names, in the order the save file holds them:
// the driver's state dumps and the optimiser's results (whose fingerprints hash this text, so the
// order is part of what they mean) write and read records in one form.
#pragma once

#include <nlohmann/json.hpp>

#include "market/saved_auto_trader.h"
#include "market/saved_indicator.h"

namespace pipsim::records {

using Json = nlohmann::ordered_json;

inline Json IndicatorJson(const SavedIndicator& r) {
  Json j;
  j["indicatorType"] = r.indicatorType;
  j["mvgType"] = r.mvgType ? Json(*r.mvgType) : Json(nullptr);
  j["mvgPeriod"] = r.mvgPeriod;
  j["numberMMAPeriod"] = r.numberMMAPeriod;
  j["mmaInterval"] = r.mmaInterval;
  j["bollingerBandStd"] = r.bollingerBandStd;
  j["MACDPeriodOne"] = r.MACDPeriodOne;
  j["MACDPeriodTwo"] = r.MACDPeriodTwo;
  j["MACDPeriodSignal"] = r.MACDPeriodSignal;
  j["RSIPeriod"] = r.RSIPeriod;
  j["AroonPeriod"] = r.AroonPeriod;
  j["CCIPeriod"] = r.CCIPeriod;
  j["williamsPeriod"] = r.williamsPeriod;
  j["stochasticPeriod"] = r.stochasticPeriod;
  j["stochasticSmoothPeriod"] = r.stochasticSmoothPeriod;
  j["ATRPeriod"] = r.ATRPeriod;
  j["ADXPeriod"] = r.ADXPeriod;
  j["HigherTimeframePeriod"] = r.HigherTimeframePeriod;
  return j;
}

inline SavedIndicator IndicatorFromJson(const Json& j) {
  SavedIndicator r;
  r.indicatorType = j.at("indicatorType").get<std::string>();
  if (!j.at("mvgType").is_null()) r.mvgType = j.at("mvgType").get<std::string>();
  r.mvgPeriod = j.at("mvgPeriod").get<float>();
  r.numberMMAPeriod = j.at("numberMMAPeriod").get<float>();
  r.mmaInterval = j.at("mmaInterval").get<float>();
  r.bollingerBandStd = j.at("bollingerBandStd").get<float>();
  r.MACDPeriodOne = j.at("MACDPeriodOne").get<float>();
  r.MACDPeriodTwo = j.at("MACDPeriodTwo").get<float>();
  r.MACDPeriodSignal = j.at("MACDPeriodSignal").get<float>();
  r.RSIPeriod = j.at("RSIPeriod").get<int>();
  r.AroonPeriod = j.at("AroonPeriod").get<int>();
  r.CCIPeriod = j.at("CCIPeriod").get<int>();
  r.williamsPeriod = j.at("williamsPeriod").get<int>();
  r.stochasticPeriod = j.at("stochasticPeriod").get<int>();
  r.stochasticSmoothPeriod = j.at("stochasticSmoothPeriod").get<int>();
  r.ATRPeriod = j.at("ATRPeriod").get<int>();
  r.ADXPeriod = j.at("ADXPeriod").get<int>();
  r.HigherTimeframePeriod = j.at("HigherTimeframePeriod").get<int>();
  return r;
}

}  // namespace pipsim::records
