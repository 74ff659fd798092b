// The parameter record of one indicator, kept in an account (and inside auto-traders) so that the
// trading screen can rebuild the same indicator every time it opens. Every record carries all
// eighteen values whatever its type; the member names and order are those of the saved files.
#pragma once

#include <optional>
#include <string>

namespace pipsim {

struct SavedIndicator {
  std::string indicatorType;
  std::optional<std::string> mvgType;  // absent until a moving-average kind was chosen
  float mvgPeriod = 0;
  float numberMMAPeriod = 0;
  float mmaInterval = 0;
  float bollingerBandStd = 0;
  float MACDPeriodOne = 0;
  float MACDPeriodTwo = 0;
  float MACDPeriodSignal = 0;
  int RSIPeriod = 0;
  int AroonPeriod = 0;
  int CCIPeriod = 0;
  int williamsPeriod = 0;
  int stochasticPeriod = 0;
  int stochasticSmoothPeriod = 0;
  int ATRPeriod = 0;
  int ADXPeriod = 0;
  int HigherTimeframePeriod = 0;

  // A short text of the parameters for the auto-trader lists: "RSI(14)", "BBand(150, 2.5)"; empty
  // for kinds that have none (the chart's own "Mvg" among them).
  std::string GetParameterString() const;

  bool operator==(const SavedIndicator&) const = default;
};

}  // namespace pipsim
