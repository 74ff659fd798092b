#include "base/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace pipsim {
namespace {

// What one batch saw: how often each index was called, and on which thread.
struct Calls {
  explicit Calls(size_t count) : times(count), on(count) {}
  std::vector<std::atomic<int>> times;
  std::vector<std::thread::id> on;
};

void CheckBatch(const Calls& calls, std::thread::id caller) {
  std::set<std::thread::id> threads;
  for (size_t i = 0; i < calls.times.size(); ++i) {
    SCOPED_TRACE("index " + std::to_string(i));
    EXPECT_EQ(calls.times[i].load(), 1);
    threads.insert(calls.on[i]);
  }
  EXPECT_EQ(calls.on[0], caller) << "index 0 runs on the calling thread";
  EXPECT_EQ(threads.size(), calls.times.size()) << "each index has a thread of its own";
}

// Batches of every size in turn: each index once, each on its own thread, the pool growing to
// the largest batch and keeping the threads it has from one batch to the next.
TEST(WorkerPool, EveryIndexOnceOnAThreadOfItsOwnAndTheThreadsStay) {
  WorkerPool pool;
  std::vector<std::thread::id> firstSeen;  // the pool's thread for index k + 1
  for (const size_t count : {size_t{1}, size_t{5}, size_t{3}, size_t{8}, size_t{2}, size_t{8}}) {
    SCOPED_TRACE("a batch of " + std::to_string(count));
    Calls calls(count);
    pool.Run(count, [&calls](size_t i) {
      calls.on[i] = std::this_thread::get_id();
      calls.times[i]++;
    });
    CheckBatch(calls, std::this_thread::get_id());
    for (size_t i = 1; i < count; ++i) {
      if (firstSeen.size() < i) firstSeen.push_back(calls.on[i]);
      EXPECT_EQ(calls.on[i], firstSeen[i - 1]) << "index " << i << " moved to a new thread";
    }
  }
  EXPECT_EQ(pool.Threads(), 7u);
}

// Run returns only once every call has, however late one of them ends, and also when the
// calling thread's own call throws: the exception comes out after the others are done.
TEST(WorkerPool, ReturnsAfterTheSlowestCall) {
  WorkerPool pool;
  for (const bool throws : {false, true, false}) {
    SCOPED_TRACE(throws ? "index 0 throws" : "no call throws");
    std::vector<std::atomic<bool>> ended(6);
    auto work = [&ended, throws](size_t i) {
      if (i == 5) std::this_thread::sleep_for(std::chrono::milliseconds(30));
      if (i == 0 && throws) throw std::runtime_error("index 0");
      ended[i] = true;
    };
    if (throws) {
      EXPECT_THROW(pool.Run(6, work), std::runtime_error);
    } else {
      pool.Run(6, work);
    }
    for (size_t i = throws ? 1 : 0; i < ended.size(); ++i) EXPECT_TRUE(ended[i]) << "index " << i;
  }
}

// Two callers at once, and a batch started from inside a batch, each get every index once: the
// one that finds the pool busy gets threads of its own, and nothing waits forever.
TEST(WorkerPool, BusyPoolGivesABatchThreadsOfItsOwn) {
  WorkerPool pool;
  auto batches = [&pool] {
    for (int round = 0; round < 50; ++round) {
      Calls calls(4);
      pool.Run(4, [&calls](size_t i) {
        calls.on[i] = std::this_thread::get_id();
        calls.times[i]++;
      });
      CheckBatch(calls, std::this_thread::get_id());
    }
  };
  { std::jthread a(batches), b(batches); }

  Calls inner(3);
  std::atomic<int> outer{0};
  pool.Run(2, [&](size_t i) {
    outer++;
    if (i == 1) {
      pool.Run(3, [&inner](size_t k) {
        inner.on[k] = std::this_thread::get_id();
        inner.times[k]++;
      });
    }
  });
  EXPECT_EQ(outer.load(), 2);
  for (size_t k = 0; k < 3; ++k) EXPECT_EQ(inner.times[k].load(), 1) << "inner index " << k;
}

}  // namespace
}  // namespace pipsim
