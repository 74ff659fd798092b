#include "indicators/sliding_window.h"

#include <bit>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include "base/log.h"
#include "base/number_format.h"

namespace pipsim::window {
namespace {

struct Buffer {
  std::unique_ptr<double[]> data;
  size_t capacity = 0;
};

// One buffer per nesting level of the borrowers on this thread.
struct Pool {
  std::vector<Buffer> buffers;
  size_t depth = 0;
};

thread_local Pool pool;

// Two doubles the compiler keeps in one vector register: two divisions for the price of one.
typedef double Pair __attribute__((vector_size(16)));

}  // namespace

Scratch::Scratch(size_t count) {
  if (pool.depth == pool.buffers.size()) pool.buffers.emplace_back();
  Buffer& buffer = pool.buffers[pool.depth];
  if (buffer.capacity < count) {
    buffer.data = std::make_unique_for_overwrite<double[]>(count);
    buffer.capacity = count;
  }
  data_ = buffer.data.get();
  ++pool.depth;
}

Scratch::~Scratch() {
  --pool.depth;
}

MeanPlan PlanMean(size_t count, float period) {
  Log::Write("datapoints size = " + std::to_string(count) + " period = " + FormatGeneral(period));
  const long long n = static_cast<long long>(count);
  long long start = 0;
  while (start < n && static_cast<float>(start) < period) ++start;
  if (start == n) return {static_cast<size_t>(start), 0};  // every value takes the average so far
  // period <= start < count here, so it truncates safely. A period below 1 drops the value it
  // adds (q = 0).
  const long long q = start == 0 ? 0 : static_cast<long long>(period);
  if (start == 0 || q > start) {
    throw std::out_of_range("the simple average of period " + FormatGeneral(period) +
                            " reaches before the first value");
  }
  return {static_cast<size_t>(start), static_cast<size_t>(q)};
}

void RunningMean(const double* x, size_t n, float period, double* out) {
  const MeanPlan plan = PlanMean(n, period);
  const size_t start = plan.start, q = plan.shares;
  if (start == n) {
    double sum = 0;
    for (size_t i = 0; i < n; ++i) {
      sum += x[i];
      out[i] = sum / static_cast<double>(i + 1);
    }
    return;
  }
  // The shares x[j] / period live in a ring, share j at (j - start + q) & mask: the oldest one in
  // use is q bars back, the newest `ahead` bars ahead. `ahead` makes the two shares divided
  // together land at an even position, so a pair never straddles the end of the ring.
  const size_t ahead = 16 + (q & 1);
  const size_t size = std::bit_ceil(q + ahead + 2);
  Scratch ring(size);
  double* r = ring.data();
  const size_t mask = size - 1;
  const double p = period;
  auto slot = [&](size_t j) { return (j + q - start) & mask; };
  // Shares are taken before the start writes its averages: out may be x.
  const size_t divided = std::min(n, start + ahead);
  for (size_t j = start - q; j < divided; ++j) r[slot(j)] = x[j] / p;

  double sum = 0, y = 0;
  for (size_t i = 0; i < start; ++i) {
    sum += x[i];
    y = sum / static_cast<double>(i + 1);
    out[i] = y;
  }

  size_t i = start;
  const Pair by = {p, p};
  for (; i + ahead + 1 < n; i += 2) {
    const Pair next = Pair{x[i + ahead], x[i + ahead + 1]} / by;
    std::memcpy(r + slot(i + ahead), &next, sizeof next);
    y = (y + r[slot(i)]) - r[slot(i - q)];
    out[i] = y;
    y = (y + r[slot(i + 1)]) - r[slot(i + 1 - q)];
    out[i + 1] = y;
  }
  for (size_t j = std::max(divided, i + ahead); j < n; ++j) r[slot(j)] = x[j] / p;
  for (; i < n; ++i) {
    y = (y + r[slot(i)]) - r[slot(i - q)];
    out[i] = y;
  }
}

StreamingMean::Plan StreamingMean::Prepare(size_t count, float period) {
  const MeanPlan plan = PlanMean(count, period);
  return {static_cast<long long>(plan.start), plan.start == count ? 0 : plan.shares};
}

}  // namespace pipsim::window
