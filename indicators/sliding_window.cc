#include "indicators/sliding_window.h"

#include <stdexcept>
#include <string>

#include "base/log.h"
#include "base/number_format.h"

namespace pipsim::window {

RunningMean::Plan RunningMean::Prepare(size_t count, float period) {
  Log::Write("datapoints size = " + std::to_string(count) + " period = " + FormatGeneral(period));
  const long long n = static_cast<long long>(count);
  long long start = 0;
  while (start < n && static_cast<float>(start) < period) ++start;
  if (start == n) return {start, 0};  // every value takes the average so far
  if (start == 0) {
    throw std::out_of_range("the simple average of period " + FormatGeneral(period) +
                            " reaches before the first value");
  }
  // period <= start_ < count here, so it truncates safely.
  const long long q = static_cast<long long>(period);
  if (q > start) {
    throw std::out_of_range("the simple average of period " + FormatGeneral(period) +
                            " reaches before the first value");
  }
  return {start, static_cast<size_t>(q)};
}

}  // namespace pipsim::window
