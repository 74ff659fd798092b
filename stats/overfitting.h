// The probability of backtest overfitting by combinatorially symmetric cross-validation (Bailey,
// Borwein, López de Prado and Zhu, "The Probability of Backtest Overfitting", Journal of
// Computational Finance 20(4), 2017; SSRN 2326253, 2015), its performance degradation, and the
// efficiency of a walk-forward.
//
// The replayed bars are cut into S blocks. For every way of taking half of the blocks as the
// in-sample set (the other half out of sample) the choice with the best in-sample objective is
// found and ranked among all choices out of sample. Its relative rank w = rank / (N + 1) gives the
// logit ln(w / (1 - w)); the probability of overfitting is the share of splits whose logit is not
// positive: the in-sample best did no better than the median choice out of sample.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace pipsim::stats {

// What a half of the blocks is judged by. Every objective is computed from the observations of
// that half's blocks taken together, as if they were one record.
enum class BlockObjective {
  kSum,     // their sum: net profit, when the observations are money (per bar or per block)
  kMean,    // their mean
  kSharpe,  // their mean over their sample standard deviation: Sharpe, when they are returns
};

// One choice's cells of BlockPerformance: per block the number of its observations and their sum
// and sum of squares about `centre`. What a search split over processes carries to its merge.
struct BlockCells {
  double centre = 0;
  std::vector<double> count;  // per block
  std::vector<double> sum;
  std::vector<double> squares;

  // The cells of `observations` in bar order, cut into `blocks` runs (BlockPerformance::
  // BlockStart), about `centre` (their mean, for the least rounding).
  static BlockCells Of(std::span<const double> observations, int blocks, double centre);
  // The cells of two records cut into the same blocks (the same stretches of two histories)
  // taken together, about their common mean. std::invalid_argument for different blocks.
  static BlockCells Union(const BlockCells& a, const BlockCells& b);

  bool operator==(const BlockCells&) const = default;
};

// The performance of every choice in every block: a cell holds the sum of the block's
// observations and their sum of squares, each taken about the choice's own mean so that the
// variance of any union of blocks loses no precision; every choice has as many observations in a
// block. Blocks and choices are numbered from 0.
class BlockPerformance {
 public:
  // std::invalid_argument unless `blocks` is even, from 2 to kMaxBlocks, and choices >= 2.
  BlockPerformance(int blocks, int choices);

  static constexpr int kMaxBlocks = 20;  // C(20, 10) = 184,756 splits

  // Sets a choice from its observations in bar order, cut by position into `blocks` runs as
  // equal as may be (BlockStart). The choices must be given observations of the same bars, so
  // that a block covers the same stretch of history in each; std::invalid_argument when there
  // are fewer observations than blocks or their number differs from the first choice's.
  void SetChoice(int choice, std::span<const double> observations);
  // Sets a choice from its cells, made by BlockCells::Of or Union. Every block must hold an
  // observation, and as many as the first choice's; std::invalid_argument otherwise.
  void SetChoice(int choice, const BlockCells& cells);

  // The first observation of block `block` when `count` observations are cut into `blocks`:
  // count * block / blocks, rounded down (block == blocks gives count).
  static size_t BlockStart(size_t count, int blocks, int block);

  int blocks() const { return blocks_; }
  int choices() const { return choices_; }

  // The objective of `choice` over the blocks whose bits are set in `mask`; NaN when it is not
  // defined (no observations, or a Sharpe ratio of fewer than two or of values that do not
  // spread).
  double Objective(BlockObjective objective, int choice, uint32_t mask) const;
  // The same for every choice at once, into `values` (choices() of them).
  void Objectives(BlockObjective objective, uint32_t mask, std::span<double> values) const;

 private:
  int blocks_ = 0;
  int choices_ = 0;
  size_t observations_ = 0;     // per choice, once the first is set
  std::vector<double> centre_;  // per choice
  std::vector<double> count_;   // observations per block
  // Block-major: cell (block, choice) at block * choices + choice.
  std::vector<double> sum_;
  std::vector<double> squares_;
};

struct OverfittingSplit {
  uint32_t inSample = 0;  // the in-sample blocks, bit b for block b
  int best = -1;          // the in-sample best choice; -1 when no choice had an objective
  double inSampleValue = 0;
  double outOfSampleValue = 0;  // NaN when the best has no objective out of sample
  // Its rank out of sample, 1 (worst) to N (best), ties sharing the mean of their places and
  // choices without an objective ranking below all others; and rank / (N + 1). Objectives within
  // a billionth of the largest magnitude among them tie: the same trades differ by rounding.
  double rank = 0;
  double relativeRank = 0;
  double logit = 0;  // ln(w / (1 - w))
};

struct Overfitting {
  int blocks = 0;
  int choices = 0;
  // Every split, in a fixed order: the in-sample halves that hold block 0 in increasing order
  // of their masks, each followed by its complement.
  std::vector<OverfittingSplit> splits;
  size_t judged = 0;  // splits with an in-sample best
  // The share of judged splits whose logit is 0 or less; absent when none was judged.
  std::optional<double> probability;

  // Out-of-sample against in-sample objective of the selected choice, over the judged splits
  // where both are defined: the least-squares line oos = intercept + slope * is (absent when the
  // in-sample values do not spread) and the share of those splits that lost out of sample
  // (objective below 0).
  struct Degradation {
    size_t pairs = 0;
    std::optional<double> slope;
    std::optional<double> intercept;
    std::optional<double> lossShare;
  };
  Degradation degradation;
};

// Runs every split of `performance`. The in-sample best is the choice with the highest defined
// objective, the lowest number among equals (as close as ties are).
// The splits are judged on `threads` threads of the shared pool; the result is the same whatever
// their number.
Overfitting ProbabilityOfOverfitting(const BlockPerformance& performance, BlockObjective objective,
                                     int threads = 1);

// The out-of-sample over the in-sample objective of one walk-forward step. An objective that
// grows with the bars it covers (net profit) is compared per bar: give both windows' lengths;
// leave them at 1 for one that does not (Sharpe). Absent unless the in-sample objective is
// positive: the share of a gain that survives means nothing against a loss.
std::optional<double> WalkForwardEfficiency(double inSample, double outOfSample,
                                            double inSampleBars = 1, double outOfSampleBars = 1);

}  // namespace pipsim::stats
