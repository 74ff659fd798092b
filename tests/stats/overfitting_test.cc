// Combinatorially symmetric cross-validation against a hand-worked case and against a plain
// reference that enumerates the splits its own way and computes each objective from the
// concatenated observations; the walk-forward efficiency by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <vector>

#include "stats/moments.h"
#include "stats/overfitting.h"
#include "stats/seeded_random.h"

namespace pipsim::stats {
namespace {

TEST(OverfittingTest, TwoBlocksByHand) {
  // Block profits of three choices: the first wins block 0, the last block 1, the middle one is
  // steady. Whichever block is in sample, its winner is the worst of the other: rank 1 of 3,
  // w = 1/4, logit ln(1/3), and both splits are overfit.
  BlockPerformance p(2, 3);
  p.SetChoice(0, std::vector<double>{3, 1});
  p.SetChoice(1, std::vector<double>{2, 2});
  p.SetChoice(2, std::vector<double>{1, 3});
  const Overfitting o = ProbabilityOfOverfitting(p, BlockObjective::kSum);
  ASSERT_EQ(o.splits.size(), 2u);
  EXPECT_EQ(o.splits[0].inSample, 0b01u);
  EXPECT_EQ(o.splits[0].best, 0);
  EXPECT_EQ(o.splits[1].inSample, 0b10u);
  EXPECT_EQ(o.splits[1].best, 2);
  for (const OverfittingSplit& s : o.splits) {
    EXPECT_DOUBLE_EQ(s.inSampleValue, 3);
    EXPECT_DOUBLE_EQ(s.outOfSampleValue, 1);
    EXPECT_EQ(s.rank, 1);
    EXPECT_DOUBLE_EQ(s.relativeRank, 0.25);
    EXPECT_DOUBLE_EQ(s.logit, std::log(1.0 / 3));
  }
  EXPECT_EQ(o.judged, 2u);
  EXPECT_EQ(*o.probability, 1);
  EXPECT_EQ(o.degradation.pairs, 2u);
  EXPECT_EQ(*o.degradation.lossShare, 0);
  EXPECT_FALSE(o.degradation.slope);  // every in-sample value is 3: no line

  // The steady choice made better: it wins in sample on both splits and holds up.
  p.SetChoice(1, std::vector<double>{4, 4});
  const Overfitting better = ProbabilityOfOverfitting(p, BlockObjective::kSum);
  EXPECT_EQ(*better.probability, 0);
  EXPECT_DOUBLE_EQ(better.splits[0].logit, std::log(3.0));
}

TEST(OverfittingTest, TiesShareTheirPlacesAndUndefinedObjectivesRankLast) {
  // Four choices that never trade and one that does: every flat choice ties at 0.
  BlockPerformance p(2, 5);
  for (int c = 0; c < 4; ++c) p.SetChoice(c, std::vector<double>(10, 0.0));
  p.SetChoice(4, std::vector<double>{1, 2, 1, 2, 1, -1, -2, -1, -2, -1});
  // Sharpe: the flat choices have none, so the trading one is the in-sample best of both halves;
  // out of sample it is the only defined value, whatever its sign: rank 5 of 5.
  const Overfitting sharpe = ProbabilityOfOverfitting(p, BlockObjective::kSharpe);
  for (const OverfittingSplit& s : sharpe.splits) {
    EXPECT_EQ(s.best, 4);
    EXPECT_EQ(s.rank, 5);
  }
  EXPECT_EQ(*sharpe.probability, 0);
  EXPECT_EQ(*sharpe.degradation.lossShare, 0.5);
  // Net profit: block 0 in sample (+7) picks the trader, which loses 7 out of sample and ranks
  // below the four zeros. Block 1 in sample (-7) picks the first flat choice, the lowest number
  // among the tied zeros; out of sample the trader's +7 is above the four of them, which share
  // places 1 to 4: rank 2.5. Both splits are overfit.
  const Overfitting sum = ProbabilityOfOverfitting(p, BlockObjective::kSum);
  EXPECT_EQ(sum.splits[0].best, 4);
  EXPECT_EQ(sum.splits[0].rank, 1);
  EXPECT_EQ(sum.splits[1].best, 0);
  EXPECT_EQ(sum.splits[1].rank, 2.5);
  EXPECT_NEAR(sum.splits[1].logit, std::log((2.5 / 6) / (1 - 2.5 / 6)), 1e-15);
  EXPECT_EQ(*sum.probability, 1);

  // The same trades on equities of other sizes: returns that are equal but for rounding tie as
  // equal ones do, in sample (the first of them is the best) and out of sample.
  BlockPerformance q(2, 4);
  const std::vector<double> same = {0.01, 0.02, -0.01, 0.03, 0.01, 0.02};
  for (int c = 0; c < 3; ++c) {
    std::vector<double> x = same;
    for (double& v : x) v = (v * (1 + c)) / (1 + c) * (1 + c * 0x1.0p-52);  // an ulp or two off
    q.SetChoice(c, x);
  }
  q.SetChoice(3, std::vector<double>{0.001, 0.002, -0.003, -0.01, 0.02, -0.01});
  const Overfitting near = ProbabilityOfOverfitting(q, BlockObjective::kSharpe);
  for (const OverfittingSplit& s : near.splits) {
    EXPECT_EQ(s.best, 0);
    EXPECT_EQ(s.rank, 1 + (3 + 1) / 2.0);  // above the fourth, tied with the other two
  }
}

// The plain definition: every half by std::next_permutation over a 0/1 pattern, the objective of
// each choice from its observations of that half copied into one record.
struct Reference {
  double probability;
  std::multiset<long long> logits;  // rounded to 1e-9, order-free
};
Reference PlainCscv(const std::vector<std::vector<double>>& series, int blocks, bool sharpe) {
  const int n = static_cast<int>(series.size());
  const size_t length = series[0].size();
  std::vector<int> pattern(static_cast<size_t>(blocks), 0);
  std::fill(pattern.begin() + blocks / 2, pattern.end(), 1);
  const auto objective = [&](int choice, const std::vector<int>& in, int want) {
    std::vector<double> record;
    for (int b = 0; b < blocks; ++b) {
      if (in[static_cast<size_t>(b)] != want) continue;
      const size_t first = length * static_cast<size_t>(b) / static_cast<size_t>(blocks);
      const size_t last = length * static_cast<size_t>(b + 1) / static_cast<size_t>(blocks);
      record.insert(record.end(), series[static_cast<size_t>(choice)].begin() + first,
                    series[static_cast<size_t>(choice)].begin() + last);
    }
    if (!sharpe) return std::accumulate(record.begin(), record.end(), 0.0);
    const Moments m = MomentsOf(record);
    return m.mean / m.standardDeviation;
  };
  Reference r{0, {}};
  int splits = 0, overfit = 0;
  do {
    std::vector<double> is, oos;
    for (int c = 0; c < n; ++c) {
      is.push_back(objective(c, pattern, 1));
      oos.push_back(objective(c, pattern, 0));
    }
    const int best = static_cast<int>(std::max_element(is.begin(), is.end()) - is.begin());
    const double rank =
        1 + std::count_if(oos.begin(), oos.end(), [&](double v) { return v < oos[best]; });
    const double w = rank / (n + 1);
    const double logit = std::log(w / (1 - w));
    r.logits.insert(std::llround(logit * 1e9));
    overfit += logit <= 0;
    ++splits;
  } while (std::next_permutation(pattern.begin(), pattern.end()));
  r.probability = static_cast<double>(overfit) / splits;
  return r;
}

TEST(OverfittingTest, MatchesThePlainDefinition) {
  SeededRandom random(99);
  const int choices = 12;
  const size_t length = 203;  // blocks of unequal length
  std::vector<std::vector<double>> series(choices);
  for (int c = 0; c < choices; ++c) {
    for (size_t t = 0; t < length; ++t) {
      // Uniform noise with a drift per choice: distinct values, no ties.
      series[static_cast<size_t>(c)].push_back(random.Unit() - 0.5 + 0.01 * c);
    }
  }
  for (int blocks : {2, 4, 8, 10}) {
    for (bool sharpe : {false, true}) {
      SCOPED_TRACE(::testing::Message() << blocks << " blocks, sharpe " << sharpe);
      BlockPerformance p(blocks, choices);
      for (int c = 0; c < choices; ++c) p.SetChoice(c, series[static_cast<size_t>(c)]);
      const Overfitting o =
          ProbabilityOfOverfitting(p, sharpe ? BlockObjective::kSharpe : BlockObjective::kSum);
      const Reference ref = PlainCscv(series, blocks, sharpe);
      EXPECT_EQ(o.splits.size(), ref.logits.size());
      EXPECT_EQ(o.judged, o.splits.size());
      EXPECT_DOUBLE_EQ(*o.probability, ref.probability);
      std::multiset<long long> logits;
      for (const OverfittingSplit& s : o.splits) logits.insert(std::llround(s.logit * 1e9));
      EXPECT_EQ(logits, ref.logits);
      // Each in-sample half appears once, and with it its complement.
      std::map<uint32_t, int> seen;
      for (const OverfittingSplit& s : o.splits) ++seen[s.inSample];
      EXPECT_EQ(seen.size(), o.splits.size());
      for (const auto& [mask, count] : seen) {
        EXPECT_EQ(std::popcount(mask), blocks / 2);
        EXPECT_TRUE(seen.count(((1u << blocks) - 1) & ~mask));
      }
    }
  }
}

TEST(OverfittingTest, ObjectivesOfAUnionOfBlocks) {
  // Balances near a billion dollars per bar: the cells about the choice's own mean keep the
  // variance of any union exact enough for its Sharpe ratio.
  std::vector<double> x;
  for (int i = 0; i < 40; ++i) x.push_back(1e9 + (i % 5) - 2 + 0.5 * (i % 2));
  BlockPerformance p(4, 2);
  p.SetChoice(0, x);
  p.SetChoice(1, std::vector<double>(40, 0.0));
  const std::vector<double> firstAndLast(x.begin(), x.begin() + 10);
  std::vector<double> union03 = firstAndLast;
  union03.insert(union03.end(), x.begin() + 30, x.end());
  const Moments m = MomentsOf(union03);
  EXPECT_NEAR(p.Objective(BlockObjective::kSharpe, 0, 0b1001), m.mean / m.standardDeviation,
              1e-6 * m.mean / m.standardDeviation);
  EXPECT_NEAR(p.Objective(BlockObjective::kMean, 0, 0b1001), m.mean, 1e-6);
  EXPECT_NEAR(p.Objective(BlockObjective::kSum, 0, 0b1111),
              std::accumulate(x.begin(), x.end(), 0.0), 1e-4);
  EXPECT_TRUE(std::isnan(p.Objective(BlockObjective::kSharpe, 1, 0b1111)));  // flat
  EXPECT_EQ(p.Objective(BlockObjective::kSum, 1, 0b1111), 0);
  EXPECT_TRUE(std::isnan(p.Objective(BlockObjective::kSum, 0, 0)));  // no blocks
  EXPECT_EQ(BlockPerformance::BlockStart(10, 4, 0), 0u);
  EXPECT_EQ(BlockPerformance::BlockStart(10, 4, 1), 2u);
  EXPECT_EQ(BlockPerformance::BlockStart(10, 4, 2), 5u);
  EXPECT_EQ(BlockPerformance::BlockStart(10, 4, 4), 10u);
}

TEST(OverfittingTest, RejectsShapesItCannotSplit) {
  for (int blocks : {0, 1, 3, 15, 22, -2}) {
    EXPECT_THROW(BlockPerformance(blocks, 5), std::invalid_argument) << blocks;
  }
  EXPECT_THROW(BlockPerformance(4, 1), std::invalid_argument);
  BlockPerformance p(4, 3);
  EXPECT_THROW(p.SetChoice(0, std::vector<double>{1, 2, 3}), std::invalid_argument);  // < blocks
  EXPECT_THROW(p.SetChoice(3, std::vector<double>(8, 1.0)), std::invalid_argument);
  p.SetChoice(0, std::vector<double>(8, 1.0));
  EXPECT_THROW(p.SetChoice(1, std::vector<double>(9, 1.0)), std::invalid_argument);
}

TEST(OverfittingTest, CellsOfTwoHistoriesPoolTheirBlocks) {
  // Block k of two records taken together holds block k of each: their union's objectives are
  // those of the pooled observations, whatever the offsets of the two records.
  SeededRandom random(17);
  std::vector<double> a(37), b(50);
  for (double& v : a) v = 5e6 + random.Unit();
  for (double& v : b) v = -3 + 2 * random.Unit();
  const int blocks = 4;
  const BlockCells u = BlockCells::Union(BlockCells::Of(a, blocks, MomentsOf(a).mean),
                                         BlockCells::Of(b, blocks, MomentsOf(b).mean));
  BlockPerformance p(blocks, 2);
  p.SetChoice(0, u);
  p.SetChoice(1, u);
  for (uint32_t mask : {0b0001u, 0b0110u, 0b1010u, 0b1111u}) {
    SCOPED_TRACE(mask);
    std::vector<double> pooled;
    for (const std::vector<double>* x : {&a, &b}) {
      for (int k = 0; k < blocks; ++k) {
        if (!(mask >> k & 1)) continue;
        const size_t first = BlockPerformance::BlockStart(x->size(), blocks, k);
        const size_t last = BlockPerformance::BlockStart(x->size(), blocks, k + 1);
        pooled.insert(pooled.end(), x->begin() + static_cast<long>(first),
                      x->begin() + static_cast<long>(last));
      }
    }
    const Moments m = MomentsOf(pooled);
    EXPECT_NEAR(p.Objective(BlockObjective::kSum, 0, mask),
                std::accumulate(pooled.begin(), pooled.end(), 0.0), 1e-6);
    EXPECT_NEAR(p.Objective(BlockObjective::kMean, 0, mask), m.mean, 1e-9);
    const double sharpe = m.mean / m.standardDeviation;
    EXPECT_NEAR(p.Objective(BlockObjective::kSharpe, 0, mask), sharpe, 1e-9 * std::fabs(sharpe));
  }
  // One record's cells about its mean are what its observations give.
  BlockPerformance q(blocks, 2);
  q.SetChoice(0, a);
  q.SetChoice(1, BlockCells::Of(a, blocks, MomentsOf(a).mean));
  for (uint32_t mask : {0b0011u, 0b1111u}) {
    EXPECT_EQ(q.Objective(BlockObjective::kSharpe, 0, mask),
              q.Objective(BlockObjective::kSharpe, 1, mask));
  }

  // Cells that do not line up with the first choice's, or with a block of nothing, are refused.
  EXPECT_THROW(p.SetChoice(1, BlockCells::Of(a, blocks, 0)), std::invalid_argument);
  EXPECT_THROW(p.SetChoice(1, BlockCells::Of(a, 2, 0)), std::invalid_argument);
  BlockPerformance r(blocks, 2);
  EXPECT_THROW(r.SetChoice(0, BlockCells::Of(std::vector<double>{1, 2, 3}, blocks, 0)),
               std::invalid_argument);
  EXPECT_THROW(BlockCells::Union(BlockCells::Of(a, 4, 0), BlockCells::Of(a, 2, 0)),
               std::invalid_argument);
}

TEST(OverfittingTest, NoChoiceWithAnObjectiveJudgesNoSplit) {
  BlockPerformance p(2, 2);
  p.SetChoice(0, std::vector<double>(4, 0.0));
  p.SetChoice(1, std::vector<double>(4, 0.0));
  const Overfitting o = ProbabilityOfOverfitting(p, BlockObjective::kSharpe);
  EXPECT_EQ(o.splits.size(), 2u);
  EXPECT_EQ(o.judged, 0u);
  EXPECT_FALSE(o.probability);
  EXPECT_EQ(o.splits[0].best, -1);
  EXPECT_FALSE(o.degradation.lossShare);
}

TEST(OverfittingTest, SixteenBlocksGiveEverySplit) {
  SeededRandom random(5);
  BlockPerformance p(16, 3);
  for (int c = 0; c < 3; ++c) {
    std::vector<double> x(160);
    for (double& v : x) v = random.Unit();
    p.SetChoice(c, x);
  }
  const Overfitting o = ProbabilityOfOverfitting(p, BlockObjective::kMean);
  EXPECT_EQ(o.splits.size(), 12870u);  // C(16, 8)
  EXPECT_EQ(o.splits.front().inSample, 0xffu);
  EXPECT_EQ(o.splits[1].inSample, 0xff00u);
}

// The splits are shared among threads; each lands in its own place, so the splits, their order
// and every figure summed from them are the one thread's, bit for bit.
TEST(OverfittingTest, AnyNumberOfThreadsGivesTheSameSplits) {
  SeededRandom random(17);
  BlockPerformance p(16, 7);
  for (int c = 0; c < 7; ++c) {
    std::vector<double> x(400);
    for (double& v : x) v = random.Unit() - 0.5 + 0.02 * c;
    p.SetChoice(c, x);
  }
  const Overfitting one = ProbabilityOfOverfitting(p, BlockObjective::kSharpe, 1);
  for (int threads : {2, 5, 15, 64}) {
    SCOPED_TRACE(threads);
    const Overfitting many = ProbabilityOfOverfitting(p, BlockObjective::kSharpe, threads);
    ASSERT_EQ(many.splits.size(), one.splits.size());
    size_t differing = 0;
    for (size_t k = 0; k < one.splits.size(); ++k) {
      const OverfittingSplit &a = one.splits[k], &b = many.splits[k];
      differing += a.inSample != b.inSample || a.best != b.best ||
                   a.inSampleValue != b.inSampleValue || a.outOfSampleValue != b.outOfSampleValue ||
                   a.rank != b.rank || a.logit != b.logit;
    }
    EXPECT_EQ(differing, 0u);
    EXPECT_EQ(many.judged, one.judged);
    EXPECT_EQ(many.probability, one.probability);
    EXPECT_EQ(many.degradation.slope, one.degradation.slope);
    EXPECT_EQ(many.degradation.intercept, one.degradation.intercept);
    EXPECT_EQ(many.degradation.lossShare, one.degradation.lossShare);
  }
}

TEST(WalkForwardTest, EfficiencyByHand) {
  struct Case {
    double is, oos, isBars, oosBars;
    std::optional<double> efficiency;
  } cases[] = {
      {1000, 500, 1, 1, 0.5},      // half the gain survives
      {1000, 500, 4000, 1000, 2},  // a quarter of the bars: per bar twice the rate
      {1.5, -0.3, 1, 1, -0.2},     // a loss out of sample
      {0, 100, 1, 1, std::nullopt},   {-200, 100, 1, 1, std::nullopt},
      {100, 100, 0, 1, std::nullopt}, {100, NAN, 1, 1, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto e = WalkForwardEfficiency(c.is, c.oos, c.isBars, c.oosBars);
    ASSERT_EQ(e.has_value(), c.efficiency.has_value()) << c.is << " " << c.oos;
    if (e) {
      EXPECT_DOUBLE_EQ(*e, *c.efficiency);
    }
  }
}

}  // namespace
}  // namespace pipsim::stats
