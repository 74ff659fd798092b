#include "market/saved_indicator.h"

#include "base/number_format.h"

namespace pipsim {

std::string SavedIndicator::GetParameterString() const {
  const std::string& t = indicatorType;
  if (t == "Moving Average") return "Mvg(" + FormatGeneral(mvgPeriod) + ")";
  if (t == "Bollinger Bands") {
    return "BBand(" + FormatGeneral(mvgPeriod) + ", " + FormatGeneral(bollingerBandStd) + ")";
  }
  if (t == "MACD") {
    return "MACD(" + FormatGeneral(MACDPeriodOne) + ", " + FormatGeneral(MACDPeriodTwo) + ", " +
           FormatGeneral(MACDPeriodSignal) + ")";
  }
  if (t == "RSI") return "RSI(" + FormatGeneral(RSIPeriod) + ")";
  if (t == "Aroon") return "Aroon(" + FormatGeneral(AroonPeriod) + ")";
  if (t == "CCI") return "CCI(" + FormatGeneral(CCIPeriod) + ")";
  if (t == "Stochastic") {
    return "Stoch(" + FormatGeneral(stochasticPeriod) + ", " +
           FormatGeneral(stochasticSmoothPeriod) + ")";
  }
  return "";
}

}  // namespace pipsim
