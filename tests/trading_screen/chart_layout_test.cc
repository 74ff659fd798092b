// The band's layout: the main chart alone, or keeping the upper half while the boxes share the
// rest, and how far a boundary between two areas may be dragged.
#include <gtest/gtest.h>

#include "trading_screen/chart_geometry.h"

namespace pipsim {
namespace {

TEST(ChartLayout, TheMainChartKeepsHalfTheBandHoweverManyBoxes) {
  const float band = chart::kBandTop - chart::kBandBottom;
  for (size_t boxes = 0; boxes <= 6; ++boxes) {
    const chart::BandLayout l = chart::LayOutBand(boxes);
    ASSERT_EQ(l.boxes.size(), boxes);
    EXPECT_FLOAT_EQ(l.main.yMax, chart::kBandTop);
    EXPECT_FLOAT_EQ(l.main.yMax - l.main.yMin, boxes == 0 ? band : band / 2) << boxes;
    // The boxes fill the rest without gaps, in equal shares, down to the time scale.
    float edge = l.main.yMin;
    for (const chart::Span& b : l.boxes) {
      EXPECT_FLOAT_EQ(b.yMax, edge);
      EXPECT_NEAR(b.yMax - b.yMin, band / 2 / static_cast<float>(boxes), 1e-6);
      edge = b.yMin;
    }
    EXPECT_FLOAT_EQ(edge, chart::kBandBottom);
  }
}

TEST(ChartLayout, BoundariesMoveWithinLimits) {
  const chart::BandLayout l = chart::LayOutBand(3);
  const std::vector<chart::Span> boxes = l.boxes;
  // Above the top box: up to where the main chart keeps half the band, down to leave the box
  // its least height.
  auto [low0, high0] = chart::BoundaryLimits(boxes, 0);
  EXPECT_FLOAT_EQ(high0, l.main.yMin);
  EXPECT_FLOAT_EQ(low0, boxes[0].yMin + chart::kMinBoxHeight);
  // Between two boxes: each keeps its least height.
  auto [low1, high1] = chart::BoundaryLimits(boxes, 1);
  EXPECT_FLOAT_EQ(low1, boxes[1].yMin + chart::kMinBoxHeight);
  EXPECT_FLOAT_EQ(high1, boxes[0].yMax - chart::kMinBoxHeight);
  // Boxes too small to give up anything keep their boundary where it is, the main chart's half
  // included.
  const chart::BandLayout many = chart::LayOutBand(10);
  for (size_t k : {size_t{0}, size_t{4}}) {
    auto [low, high] = chart::BoundaryLimits(many.boxes, k);
    EXPECT_FLOAT_EQ(low, many.boxes[k].yMax);
    EXPECT_FLOAT_EQ(high, many.boxes[k].yMax);
  }
}

}  // namespace
}  // namespace pipsim
