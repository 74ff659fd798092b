#include "market/series_storage.h"

#include <gtest/gtest.h>

#include <utility>

#include "market/price_bar.h"

namespace pipsim {
namespace {

// What the allocator of a series writes into a new element that is given no value.
double NewElementOf(Series::allocator_type allocator) {
  double cell = 7.0;
  allocator.construct(&cell);
  return cell;
}

TEST(SeriesStorageTest, OnlyTheUnfilledAllocatorLeavesNewElementsUnset) {
  EXPECT_EQ(NewElementOf(Series::allocator_type()), 0.0);
  EXPECT_EQ(NewElementOf(Series::allocator_type::Unfilled()), 7.0);
  // A series grown or sized the ordinary way is zeros, as a std::vector's is.
  Series grown(3, 1.5);
  grown.resize(5);
  EXPECT_EQ(grown, (Series{1.5, 1.5, 1.5, 0.0, 0.0}));
}

TEST(SeriesStorageTest, AnUnfilledSeriesFillsWhenItGrowsLater) {
  Series unfilled = UnfilledSeries(4);
  ASSERT_EQ(unfilled.size(), 4u);
  EXPECT_EQ(NewElementOf(unfilled.get_allocator()), 0.0);

  // However it is passed on, what holds it writes zeros into what it adds.
  Series inner(Series::allocator_type::Unfilled());
  inner.assign({1.0, 2.0});
  const Series copy(inner);
  EXPECT_EQ(NewElementOf(copy.get_allocator()), 0.0);
  Series assigned;
  assigned = copy;
  EXPECT_EQ(NewElementOf(assigned.get_allocator()), 0.0);

  const double* storage = unfilled.data();
  Series moved(std::move(unfilled));
  EXPECT_EQ(moved.data(), storage);  // the values themselves are not copied
  EXPECT_EQ(NewElementOf(moved.get_allocator()), 0.0);
  moved.resize(6);
  EXPECT_EQ(moved[4], 0.0);
  EXPECT_EQ(moved[5], 0.0);
}

}  // namespace
}  // namespace pipsim
