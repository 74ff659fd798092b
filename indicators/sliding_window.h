// Building blocks that let the indicator computations visit every window of a series in O(1) or
// O(log window) per bar instead of rescanning the window. Internal to the indicators library.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "market/price_bar.h"

namespace pipsim::window {

// Memory a computation borrows for as long as it runs, kept per thread and handed out again, so
// that computing an indicator again (a chart rebuilt, a fan of averages) allocates nothing but its
// output. Borrowing nests: a computation that calls another while it holds a buffer gets a
// different one. The values are left as the last borrower left them.
class Scratch {
 public:
  explicit Scratch(size_t count);
  ~Scratch();
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  double* data() const { return data_; }

 private:
  double* data_;
};

// The simple average's running update over x[0, n) into out[0, n) (out may be x itself): the
// average of all values so far while i < period (compared in single precision), then
// out[i] = (out[i - 1] + x[i] / period) - x[i - q] / period with q the period truncated. The
// result is carried forward, never recomputed from a window sum, so rounding accumulates exactly
// as it always has: saved auto-traders were tuned on these values. Each x / period is computed
// once, a few bars ahead of its use and two at a time, and kept until it leaves the window; that
// gives the same bits as dividing again and keeps the divisions off the chain of additions, which
// is what bounds the cost.
//
// Writes the log line "datapoints size = <count> period = <period>". A period that leaves no
// earlier value to drop (0 or less, not a number) is an out-of-range error when there are values.
void RunningMean(const double* x, size_t n, float period, double* out);

// How the running update of `count` values goes: the bars that take the average so far, and q,
// how far back the share dropped at each later bar lies (meaningful only if start < count).
// Writes the log line and checks the period.
struct MeanPlan {
  size_t start;
  size_t shares;
};
MeanPlan PlanMean(size_t count, float period);

// The series as one list, moved in: a braced list would copy every series.
template <class... Parts>
std::vector<Series> SeriesList(Parts&&... parts) {
  std::vector<Series> list;
  list.reserve(sizeof...(Parts));
  (list.push_back(std::move(parts)), ...);
  return list;
}

// Two doubles in one vector register; the compiler maps the arithmetic to the machine's vector
// instructions, lane by lane with the same rounding as on single doubles. Comparisons give masks
// and selections are bitwise, so nothing branches on which way a price moved.
typedef double Pair __attribute__((vector_size(16)));
typedef long long PairMask __attribute__((vector_size(16)));

inline Pair Both(double v) {
  return Pair{v, v};
}

// Sums of two channels (the two lanes of a Pair) over every window [s, s + w) with first <= s <=
// last. fill(from, count, blockEnd, values) writes the values of elements from .. from + count - 1
// to values[0 .. count); emit(s, count, sums) receives the sums of the windows s .. s + count - 1.
//
// The index line is cut into blocks of w starting at `first`. A window that starts in the block
// [b, blockEnd) is the tail [s, blockEnd) of that block plus the head [blockEnd, s + w) of the
// next: the tails are summed right to left once per block and the head grows one value per window.
// Every sum is formed by additions only, never by taking leaving values back out, so it carries the
// same rounding as a direct sum of w values, nothing drifts along the series, and infinities and
// not-a-number values come out exactly as a direct sum would leave them. The values of a block
// are taken once, in order, for its heads, and again relative to the following block for its
// tails (a channel may depend on where the block lies: a position, a reference value), unless
// SameValues says they do not; the sums of a block come out together, for the caller to finish in
// vector arithmetic. Every index of every window must lie inside the caller's series.
template <bool SameValues, class Fill, class Emit>
void ForEachWindowSums(int first, int last, int w, const Fill& fill, const Emit& emit) {
  if (last < first || w <= 0) return;
  const size_t width = static_cast<size_t>(w);
  Scratch buffer(8 * width);
  Pair* tails = reinterpret_cast<Pair*>(buffer.data());
  Pair* nextTails = tails + width;
  Pair* values = nextTails + width;
  Pair* sums = values + width;
  auto sumTails = [&](Pair* into) {
    Pair acc = {0, 0};
    for (int k = w - 1; k >= 0; --k) {
      acc += values[k];
      into[k] = acc;
    }
  };
  fill(first, w, first + w, values);
  sumTails(tails);
  int block = first;
  for (; block + w <= last; block += w) {
    const int blockEnd = block + w;
    fill(blockEnd, w, blockEnd, values);
    Pair head = {0, 0};
    for (int j = 0; j < w; ++j) {
      sums[j] = tails[j] + head;
      head += values[j];
    }
    emit(block, w, sums);
    if (!SameValues) fill(blockEnd, w, blockEnd + w, values);
    sumTails(nextTails);
    std::swap(tails, nextTails);
  }
  // The last block: its windows end before the following block is complete.
  const int blockEnd = block + w;
  const int count = last - block + 1;
  fill(blockEnd, count - 1, blockEnd, values);
  Pair head = {0, 0};
  for (int j = 0; j < count; ++j) {
    sums[j] = tails[j] + head;
    if (j + 1 < count) head += values[j];
  }
  emit(block, count, sums);
}

// Calls emit(s, blockEnd, sums) for every window [s, s + w) with first <= s <= last, where sums[c]
// is the sum over the window of channel c of values(k, blockEnd, u) (a std::array<double, C>),
// u being k - blockEnd as a double.
//
// The index line is cut into blocks of w starting at `first`. A window that starts in the block
// [b, blockEnd) is the tail [s, blockEnd) of that block plus the head [blockEnd, s + w) of the
// next: the tails are summed right to left once per block and the head grows one value per window.
// Every sum is formed by additions only, never by taking leaving values back out, so it carries the
// same rounding as a direct sum of w values, nothing drifts along the series, and infinities and
// not-a-number values come out exactly as a direct sum would leave them. `values` sees blockEnd so
// that a channel may be taken relative to a point of the block (a position or a reference value):
// every window of the block contains index blockEnd - 1 and lies within w of blockEnd.
// Every index of every window must lie inside the caller's series.
template <size_t C, class Values, class Emit>
void ForEachWindowSum(int first, int last, int w, const Values& values, const Emit& emit) {
  if (last < first || w <= 0) return;
  using Sums = std::array<double, C>;
  std::vector<Sums> tails(static_cast<size_t>(w)), nextTails(static_cast<size_t>(w));
  auto add = [](Sums& into, const Sums& v) {
    for (size_t c = 0; c < C; ++c) into[c] += v[c];
  };
  auto combined = [](const Sums& tail, const Sums& head) {
    Sums sums;
    for (size_t c = 0; c < C; ++c) sums[c] = tail[c] + head[c];
    return sums;
  };
  {
    Sums acc{};
    for (int k = first + w - 1; k >= first; --k) {
      add(acc, values(k, first + w, static_cast<double>(k - first - w)));
      tails[static_cast<size_t>(k - first)] = acc;
    }
  }
  int block = first;
  // Every block but the last: the head walks the next block left to right while that block's
  // tails are summed right to left in the same loop, two independent chains of additions.
  for (; block + w <= last; block += w) {
    const int blockEnd = block + w;
    const int nextEnd = blockEnd + w;
    Sums head{}, next{};
    double u = 0;  // blockEnd + j - blockEnd, and -1 - j for the next block's tail
    for (int j = 0; j < w; ++j, u += 1) {
      emit(block + j, blockEnd, combined(tails[static_cast<size_t>(j)], head));
      add(head, values(blockEnd + j, blockEnd, u));
      add(next, values(nextEnd - 1 - j, nextEnd, -1 - u));
      nextTails[static_cast<size_t>(w - 1 - j)] = next;
    }
    std::swap(tails, nextTails);
  }
  // The last block: its windows end before the following block is complete.
  const int blockEnd = block + w;
  Sums head{};
  for (int s = block; s <= last; ++s) {
    emit(s, blockEnd, combined(tails[static_cast<size_t>(s - block)], head));
    if (s < last) add(head, values(s + w, blockEnd, static_cast<double>(s - block)));
  }
}

// The simple average's running update, fed one value at a time: the average of all values so far
// while i < period (compared in single precision), then (previous + x[i] / period) -
// x[i - q] / period with q the period truncated. The result is carried forward, never recomputed
// from a window sum, so rounding accumulates exactly as it always has: saved auto-traders were
// tuned on these values. Each x / period is computed once and kept until it leaves the window,
// which gives the same bits as dividing again.
//
// Writes the log line "datapoints size = <count> period = <period>". A period that leaves no
// earlier value to drop (0 or less, not a number) is an out-of-range error when there are values.
class StreamingMean {
 public:
  // Inline, so that the object's address stays with its user and its fields live in registers.
  StreamingMean(size_t count, float period) : period_(period) {
    const Plan plan = Prepare(count, period);
    start_ = plan.start;
    shares_.assign(plan.shares, 0.0);
  }

  double Next(double x) {
    const double share = x / period_;
    if (i_ < start_) {
      sum_ += x;
      previous_ = sum_ / (i_ + 1);
    } else {
      const double leaving = shares_.empty() ? share : shares_[slot_];
      previous_ = (previous_ + share) - leaving;
    }
    if (!shares_.empty()) {
      shares_[slot_] = share;
      if (++slot_ == shares_.size()) slot_ = 0;
    }
    ++i_;
    return previous_;
  }

 private:
  struct Plan {
    long long start;  // bars that take the average so far
    size_t shares;    // length of the window of shares, 0 if no bar gets past the start
  };
  // Writes the log line and checks the period.
  static Plan Prepare(size_t count, float period);

  double period_;
  long long start_ = 0;  // bars that take the average so far
  long long i_ = 0;
  double sum_ = 0;
  double previous_ = 0;
  std::vector<double> shares_;  // x / period of the last q values, oldest at slot_
  size_t slot_ = 0;
};

}  // namespace pipsim::window
