#include "indicators/sliding_window.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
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

namespace {

// The running update's state between stretches of bars.
class Mean {
 public:
  Mean(const double* x, size_t stride, size_t n, float period)
      : x_(x), stride_(stride), n_(n), p_(period), plan_(PlanMean(n, period)) {
    const size_t start = plan_.start, q = plan_.shares;
    if (start == n) return;
    // The shares x[j] / period live in a ring, share j at (j - start + q) & mask: the oldest one
    // in use is q bars back, the newest some bars ahead, so that no division waits for another.
    ahead_ = 16;
    const size_t size = std::bit_ceil(q + ahead_ + 2);
    ring_.emplace(size);
    mask_ = size - 1;
    // Shares are taken before the start writes its averages: the output may be x itself.
    divided_ = std::min(n, start + ahead_);
    for (size_t j = start - q; j < divided_; ++j) ring_->data()[Slot(j)] = x_[j * stride_] / p_;
  }

  // Writes the averages of bars [from, to) to out[0, to - from), from where the last call ended.
  // The state is held in locals while the bars go by: nothing the loop stores can then be taken
  // for it.
  void Run(size_t from, size_t to, double* out) {
    const size_t start = plan_.start, q = plan_.shares;
    size_t i = from;
    for (; i < to && i < start; ++i) {
      sum_ += x_[i * stride_];
      y_ = sum_ / static_cast<double>(i + 1);
      out[i - from] = y_;
    }
    if (i == to) return;
    const double* x = x_;
    const size_t stride = stride_, n = n_, ahead = ahead_, mask = mask_, offset = q - start;
    double* r = ring_->data();
    auto slot = [mask, offset](size_t j) { return (j + offset) & mask; };
    const double p = p_;
    size_t divided = divided_;
    double y = y_;
    // Two bars a step, two shares divided together some bars ahead (never fewer than two ahead:
    // the output may be x itself).
    const Pair by = {p, p};
    for (; i + 1 < to; i += 2) {
      if (divided + 1 < n && divided <= i + ahead) {
        const Pair next = Pair{x[divided * stride], x[(divided + 1) * stride]} / by;
        r[slot(divided)] = next[0];
        r[slot(divided + 1)] = next[1];
        divided += 2;
      }
      if (divided < i + 2) [[unlikely]] {
        for (; divided < std::min(i + 2, n); ++divided) r[slot(divided)] = x[divided * stride] / p;
      }
      y = (y + r[slot(i)]) - r[slot(i - q)];
      out[i - from] = y;
      y = (y + r[slot(i + 1)]) - r[slot(i + 1 - q)];
      out[i + 1 - from] = y;
    }
    for (; i < to; ++i) {
      for (; divided <= i; ++divided) r[slot(divided)] = x[divided * stride] / p;
      y = (y + r[slot(i)]) - r[slot(i - q)];
      out[i - from] = y;
    }
    y_ = y;
    divided_ = divided;
  }

 private:
  size_t Slot(size_t j) const { return (j + plan_.shares - plan_.start) & mask_; }

  const double* x_;
  size_t stride_;
  size_t n_;
  double p_;
  MeanPlan plan_;
  size_t ahead_ = 0, mask_ = 0;
  size_t divided_ = 0;  // shares are in the ring for every bar before this one
  std::optional<Scratch> ring_;
  double sum_ = 0, y_ = 0;
};

}  // namespace

void RunningMean(const double* x, size_t n, float period, double* out) {
  Mean mean(x, 1, n, period);
  mean.Run(0, n, out);
}

void RunningMean(const double* x, size_t stride, size_t n, float period, double* out) {
  Mean mean(x, stride, n, period);
  mean.Run(0, n, out);
}

Series RunningMean(const double* x, size_t n, float period) {
  Mean mean(x, 1, n, period);
  constexpr size_t kChunk = 1024;
  SeriesWriter writer(n, kChunk);
  for (size_t i = 0; i < n; i += kChunk) {
    const size_t count = std::min(kChunk, n - i);
    mean.Run(i, i + count, writer.Reserve(count));
    writer.Commit(count);
  }
  return writer.Take();
}

// Four doubles, for the loops compiled for wider vectors too (on two-lane machines, two pairs).
typedef double Quad __attribute__((vector_size(32)));
typedef long long QuadMask __attribute__((vector_size(32)));

PIPSIM_WIDE_VECTORS
void MeanAbsoluteDeviations(const double* x, int w, int first, int last, double* deviation) {
  const double wd = w, divisor = w - 1;
  const Quad count = {wd, wd, wd, wd}, below = {divisor, divisor, divisor, divisor};
  constexpr long long kMagnitude = 0x7fffffffffffffffll;
  const QuadMask magnitude = {kMagnitude, kMagnitude, kMagnitude, kMagnitude};
  constexpr int kGroups = 4;  // four windows a group, side by side
  int s = first;
  for (; s + 4 * kGroups - 1 <= last; s += 4 * kGroups) {
    Quad sum[kGroups] = {};
    for (int k = 0; k < w; ++k) {
      for (int g = 0; g < kGroups; ++g) {
        Quad v;
        std::memcpy(&v, x + s + 4 * g + k, sizeof v);
        sum[g] += v;
      }
    }
    Quad mean[kGroups], distance[kGroups] = {};
    for (int g = 0; g < kGroups; ++g) mean[g] = sum[g] / count;
    for (int k = 0; k < w; ++k) {
      for (int g = 0; g < kGroups; ++g) {
        Quad v;
        std::memcpy(&v, x + s + 4 * g + k, sizeof v);
        distance[g] += Quad(QuadMask(mean[g] - v) & magnitude);
      }
    }
    for (int g = 0; g < kGroups; ++g) {
      const Quad d = distance[g] / below;
      std::memcpy(deviation + (s - first) + 4 * g, &d, sizeof d);
    }
  }
  for (; s <= last; ++s) deviation[s - first] = MeanAbsoluteDeviation(x, s, s + w);
}

StreamingMean::Plan StreamingMean::Prepare(size_t count, float period) {
  const MeanPlan plan = PlanMean(count, period);
  return {static_cast<long long>(plan.start), plan.start == count ? 0 : plan.shares};
}

}  // namespace pipsim::window
