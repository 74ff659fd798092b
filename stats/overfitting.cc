#include "stats/overfitting.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "base/worker_pool.h"
#include "stats/moments.h"

namespace pipsim::stats {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A union of blocks as the objectives read it: its number of observations n, with 1 / n and
// 1 / (n - 1) taken once for all choices.
struct Union {
  explicit Union(double n) : n(n), perObservation(1 / n), perDegree(1 / (n - 1)) {}
  double n, perObservation, perDegree;
};

// The objectives from a union's sum d and sum of squares q of deviations from `centre`. Written
// without branches, so that the loops over all choices run in vector lanes.
inline double SumOf(const Union& u, double centre, double d) {
  return centre * u.n + d;
}
inline double MeanOf(const Union& u, double centre, double d) {
  return centre + d * u.perObservation;
}
inline double SharpeOf(const Union& u, double centre, double d, double q) {
  const double mean = centre + d * u.perObservation;
  const double variance = (q - d * d * u.perObservation) * u.perDegree;
  // Rounding leaves a flat record a variance of a few ulps of its mean squared, which would make
  // its Sharpe ratio enormous instead of undefined.
  const bool spreads = variance > 1e-24 * mean * mean && variance > 0;
  return spreads ? mean / std::sqrt(variance) : kNaN;
}

// Every choice's objective over one union, into `values`.
void ObjectivesOf(BlockObjective objective, const Union& u, std::span<const double> centre,
                  const double* d, const double* q, std::span<double> values) {
  const size_t choices = values.size();
  const bool defined = objective == BlockObjective::kSharpe ? u.n >= 2 : u.n > 0;
  if (!defined) {
    for (double& v : values) v = kNaN;
    return;
  }
  switch (objective) {
    case BlockObjective::kSum:
      for (size_t c = 0; c < choices; ++c) values[c] = SumOf(u, centre[c], d[c]);
      return;
    case BlockObjective::kMean:
      for (size_t c = 0; c < choices; ++c) values[c] = MeanOf(u, centre[c], d[c]);
      return;
    case BlockObjective::kSharpe:
      for (size_t c = 0; c < choices; ++c) values[c] = SharpeOf(u, centre[c], d[c], q[c]);
      return;
  }
}

// Objectives closer than this share of the largest finite magnitude among them are equal: the
// same trades in a half give Sharpe ratios and sums that differ only by rounding (one choice's
// equity larger than another's, or its mean taken out), and rounding must not order them.
constexpr double kTieShare = 1e-9;

double TieWidth(std::span<const double> values) {
  double largest = 0;
  for (double x : values) {
    if (std::isfinite(x)) largest = std::max(largest, std::fabs(x));
  }
  return largest * kTieShare;
}

bool Near(double x, double v, double width) {
  return x == v || std::fabs(x - v) <= width;
}

// 1 .. N rank of values[best] among `values` (NaN below every number), ties at their mean place.
double RankOf(std::span<const double> values, size_t best) {
  const double v = values[best];
  const double width = TieWidth(values);
  size_t below = 0, equal = 0;
  if (std::isnan(v)) {
    for (double x : values) equal += std::isnan(x);
  } else {
    for (double x : values) {
      const bool tie = Near(x, v, width);
      below += std::isnan(x) || (!tie && x < v);
      equal += tie;
    }
  }
  return static_cast<double>(below) + (static_cast<double>(equal) + 1) / 2;
}

// The highest defined value, the lowest index among equals; -1 when none is defined.
int BestOf(std::span<const double> values) {
  int highest = -1;
  for (size_t c = 0; c < values.size(); ++c) {
    if (std::isnan(values[c])) continue;
    if (highest < 0 || values[c] > values[static_cast<size_t>(highest)]) {
      highest = static_cast<int>(c);
    }
  }
  if (highest < 0) return -1;
  const double top = values[static_cast<size_t>(highest)];
  const double width = TieWidth(values);
  for (size_t c = 0; c < values.size(); ++c) {
    if (!std::isnan(values[c]) && Near(values[c], top, width)) return static_cast<int>(c);
  }
  return highest;
}

OverfittingSplit Judge(uint32_t inSample, std::span<const double> in, std::span<const double> out) {
  OverfittingSplit split;
  split.inSample = inSample;
  split.best = BestOf(in);
  if (split.best < 0) return split;
  const size_t best = static_cast<size_t>(split.best);
  split.inSampleValue = in[best];
  split.outOfSampleValue = out[best];
  split.rank = RankOf(out, best);
  split.relativeRank = split.rank / static_cast<double>(out.size() + 1);
  split.logit = std::log(split.relativeRank / (1 - split.relativeRank));
  return split;
}

}  // namespace

BlockPerformance::BlockPerformance(int blocks, int choices) : blocks_(blocks), choices_(choices) {
  if (blocks < 2 || blocks > kMaxBlocks || blocks % 2 != 0) {
    throw std::invalid_argument("the number of blocks must be even, from 2 to " +
                                std::to_string(kMaxBlocks) + " (not " + std::to_string(blocks) +
                                ")");
  }
  if (choices < 2) {
    throw std::invalid_argument("overfitting needs at least two choices (not " +
                                std::to_string(choices) + ")");
  }
  const size_t cells = static_cast<size_t>(blocks) * static_cast<size_t>(choices);
  centre_.assign(static_cast<size_t>(choices), 0);
  count_.assign(static_cast<size_t>(blocks), 0);
  sum_.assign(cells, 0);
  squares_.assign(cells, 0);
}

size_t BlockPerformance::BlockStart(size_t count, int blocks, int block) {
  return count * static_cast<size_t>(block) / static_cast<size_t>(blocks);
}

BlockCells BlockCells::Of(std::span<const double> observations, int blocks, double centre) {
  BlockCells cells;
  cells.centre = centre;
  const size_t b = static_cast<size_t>(std::max(blocks, 0));
  cells.count.assign(b, 0);
  cells.sum.assign(b, 0);
  cells.squares.assign(b, 0);
  for (int k = 0; k < blocks; ++k) {
    const size_t first = BlockPerformance::BlockStart(observations.size(), blocks, k);
    const size_t last = BlockPerformance::BlockStart(observations.size(), blocks, k + 1);
    double d = 0, q = 0;
    for (size_t i = first; i < last; ++i) {
      const double x = observations[i] - centre;
      d += x;
      q += x * x;
    }
    const size_t cell = static_cast<size_t>(k);
    cells.count[cell] = static_cast<double>(last - first);
    cells.sum[cell] = d;
    cells.squares[cell] = q;
  }
  return cells;
}

BlockCells BlockCells::Union(const BlockCells& a, const BlockCells& b) {
  const size_t blocks = a.count.size();
  for (const BlockCells* c : {&a, &b}) {
    if (c->count.size() != blocks || c->sum.size() != blocks || c->squares.size() != blocks) {
      throw std::invalid_argument("cells of different blocks cannot be taken together");
    }
  }
  // The common mean, then each side's sums moved to it: sum(x - C) = d + n (c - C) and
  // sum((x - C)^2) = q + 2 (c - C) d + n (c - C)^2.
  double n = 0, total = 0;
  for (const BlockCells* c : {&a, &b}) {
    for (size_t k = 0; k < blocks; ++k) {
      n += c->count[k];
      total += c->count[k] * c->centre + c->sum[k];
    }
  }
  BlockCells u;
  u.centre = n > 0 ? total / n : 0;
  u.count.assign(blocks, 0);
  u.sum.assign(blocks, 0);
  u.squares.assign(blocks, 0);
  for (const BlockCells* c : {&a, &b}) {
    const double shift = c->centre - u.centre;
    for (size_t k = 0; k < blocks; ++k) {
      u.count[k] += c->count[k];
      u.sum[k] += c->sum[k] + c->count[k] * shift;
      u.squares[k] += c->squares[k] + 2 * shift * c->sum[k] + c->count[k] * shift * shift;
    }
  }
  return u;
}

void BlockPerformance::SetChoice(int choice, std::span<const double> observations) {
  if (observations.size() < static_cast<size_t>(blocks_)) {
    throw std::invalid_argument(std::to_string(observations.size()) +
                                " observations cannot be cut into " + std::to_string(blocks_) +
                                " blocks");
  }
  if (observations_ != 0 && observations.size() != observations_) {
    throw std::invalid_argument("choice " + std::to_string(choice) + " has " +
                                std::to_string(observations.size()) +
                                " observations where the first had " +
                                std::to_string(observations_) + ": blocks would not line up");
  }
  SetChoice(choice, BlockCells::Of(observations, blocks_, MomentsOf(observations).mean));
}

void BlockPerformance::SetChoice(int choice, const BlockCells& cells) {
  if (choice < 0 || choice >= choices_) {
    throw std::invalid_argument("no choice " + std::to_string(choice) + " among " +
                                std::to_string(choices_));
  }
  const size_t blocks = static_cast<size_t>(blocks_);
  if (cells.count.size() != blocks || cells.sum.size() != blocks ||
      cells.squares.size() != blocks) {
    throw std::invalid_argument("choice " + std::to_string(choice) + " has cells of " +
                                std::to_string(cells.count.size()) + " blocks, not " +
                                std::to_string(blocks_));
  }
  double observations = 0;
  for (size_t b = 0; b < blocks; ++b) {
    if (!(cells.count[b] >= 1)) {
      throw std::invalid_argument("block " + std::to_string(b) + " of choice " +
                                  std::to_string(choice) + " holds no observation");
    }
    observations += cells.count[b];
  }
  if (observations_ == 0) {
    count_ = cells.count;
    observations_ = static_cast<size_t>(observations);
  } else if (cells.count != count_) {
    throw std::invalid_argument("choice " + std::to_string(choice) +
                                "'s blocks hold other numbers of observations than the first "
                                "choice's: blocks would not line up");
  }
  const size_t c = static_cast<size_t>(choice);
  centre_[c] = cells.centre;
  for (size_t b = 0; b < blocks; ++b) {
    const size_t cell = b * static_cast<size_t>(choices_) + c;
    sum_[cell] = cells.sum[b];
    squares_[cell] = cells.squares[b];
  }
}

double BlockPerformance::Objective(BlockObjective objective, int choice, uint32_t mask) const {
  const size_t c = static_cast<size_t>(choice);
  double n = 0, d = 0, q = 0;
  for (int b = 0; b < blocks_; ++b) {
    if (!(mask >> b & 1)) continue;
    const size_t cell = static_cast<size_t>(b) * static_cast<size_t>(choices_) + c;
    n += count_[static_cast<size_t>(b)];
    d += sum_[cell];
    q += squares_[cell];
  }
  double value = 0;
  ObjectivesOf(objective, Union(n), std::span(&centre_[c], 1), &d, &q, std::span(&value, 1));
  return value;
}

void BlockPerformance::Objectives(BlockObjective objective, uint32_t mask,
                                  std::span<double> values) const {
  const size_t choices = static_cast<size_t>(choices_);
  // Two running sums per choice, added block by block: each block's cells are contiguous.
  std::vector<double> d(choices, 0), q(choices, 0);
  double n = 0;
  for (int b = 0; b < blocks_; ++b) {
    if (!(mask >> b & 1)) continue;
    n += count_[static_cast<size_t>(b)];
    const size_t row = static_cast<size_t>(b) * choices;
    const double* cd = &sum_[row];
    const double* cq = &squares_[row];
    for (size_t c = 0; c < choices; ++c) {
      d[c] += cd[c];
      q[c] += cq[c];
    }
  }
  ObjectivesOf(objective, Union(n), centre_, d.data(), q.data(), values);
}

Overfitting ProbabilityOfOverfitting(const BlockPerformance& performance, BlockObjective objective,
                                     int threads) {
  Overfitting result;
  result.blocks = performance.blocks();
  result.choices = performance.choices();
  const int half = result.blocks / 2;
  const uint32_t all = (uint32_t{1} << result.blocks) - 1;
  const size_t choices = static_cast<size_t>(result.choices);

  // The halves holding block 0: block 0 and half - 1 of the other blocks. Gosper's rule steps
  // through the (half - 1)-subsets of blocks 1 .. S - 1 in increasing order of their masks.
  std::vector<uint32_t> halves;
  const uint32_t others = all >> 1;
  uint32_t subset = (uint32_t{1} << (half - 1)) - 1;
  for (;;) {
    halves.push_back(subset << 1 | 1);
    if (subset == 0) break;  // S = 2: the one split pair
    const uint32_t lowest = subset & (0 - subset);
    const uint32_t ripple = subset + lowest;
    subset = (((ripple ^ subset) >> 2) / lowest) | ripple;
    if (subset > others) break;
  }
  // Each half and its complement are judged into their own places, so the splits stand in the
  // same order whoever judges them, and the sums below read them in that order.
  result.splits.resize(2 * halves.size());
  const size_t workers =
      std::clamp<size_t>(threads > 0 ? static_cast<size_t>(threads) : 1, 1, halves.size());
  auto judge = [&](size_t worker) {
    std::vector<double> in(choices), out(choices);
    for (size_t h = worker; h < halves.size(); h += workers) {
      const uint32_t mask = halves[h];
      const uint32_t complement = all & ~mask;
      performance.Objectives(objective, mask, in);
      performance.Objectives(objective, complement, out);
      result.splits[2 * h] = Judge(mask, in, out);
      result.splits[2 * h + 1] = Judge(complement, out, in);
    }
  };
  if (workers == 1) {
    judge(0);
  } else {
    WorkerPool::Shared().Run(workers, judge);
  }

  size_t overfit = 0;
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  size_t losses = 0;
  Overfitting::Degradation& g = result.degradation;
  for (const OverfittingSplit& s : result.splits) {
    if (s.best < 0) continue;
    ++result.judged;
    overfit += s.logit <= 0;
    if (std::isnan(s.outOfSampleValue) || !std::isfinite(s.inSampleValue)) continue;
    ++g.pairs;
    losses += s.outOfSampleValue < 0;
    sx += s.inSampleValue;
    sy += s.outOfSampleValue;
  }
  if (result.judged > 0) {
    result.probability = static_cast<double>(overfit) / static_cast<double>(result.judged);
  }
  if (g.pairs > 0) {
    g.lossShare = static_cast<double>(losses) / static_cast<double>(g.pairs);
    // The line through deviations from the means, for precision when the objectives are large.
    const double mx = sx / static_cast<double>(g.pairs);
    const double my = sy / static_cast<double>(g.pairs);
    for (const OverfittingSplit& s : result.splits) {
      if (s.best < 0 || std::isnan(s.outOfSampleValue) || !std::isfinite(s.inSampleValue)) {
        continue;
      }
      sxx += (s.inSampleValue - mx) * (s.inSampleValue - mx);
      sxy += (s.inSampleValue - mx) * (s.outOfSampleValue - my);
    }
    if (sxx > 0) {
      g.slope = sxy / sxx;
      g.intercept = my - *g.slope * mx;
    }
  }
  return result;
}

std::optional<double> WalkForwardEfficiency(double inSample, double outOfSample,
                                            double inSampleBars, double outOfSampleBars) {
  if (!(inSampleBars > 0) || !(outOfSampleBars > 0)) return std::nullopt;
  const double in = inSample / inSampleBars;
  const double out = outOfSample / outOfSampleBars;
  if (!(in > 0) || !std::isfinite(in) || !std::isfinite(out)) return std::nullopt;
  return out / in;
}

}  // namespace pipsim::stats
