// Threads kept from one batch of work to the next, for a process that runs batch after batch
// (the backtest's sets of runs, their benchmarks).
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace pipsim {

class WorkerPool {
 public:
  // The process's own pool. It starts with no thread, grows to the most a batch has asked for,
  // and stops and joins its threads when the process exits.
  static WorkerPool& Shared();

  WorkerPool() = default;
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Calls work(0) .. work(count - 1) at once and returns when every call has returned: index 0
  // on the calling thread, each other on a thread of the pool's. A thread keeps what it keeps
  // per thread (its buffers, its allocator's arena) for the next batch, and waits for that
  // batch by spinning a moment before it sleeps: a new thread, or one woken from sleep, starts
  // on a core whose caches hold none of its data, and on a virtual machine that core may itself
  // have to be woken first. While another batch holds the pool (a second caller at the same
  // time, or a call from inside `work`), this batch gets threads of its own. An index whose
  // thread the system refuses is called on the calling thread after work(0), so `work` must not
  // wait for another index's call. `work` must not throw on the pool's threads; what it throws on
  // the calling thread is thrown on once every other call has returned.
  void Run(size_t count, const std::function<void(size_t)>& work);

  // The threads the pool keeps.
  size_t Threads() const;

 private:
  // One kept thread: it runs `work(index)` each time `ticket` moves on.
  struct alignas(64) Slot {
    std::atomic<unsigned> ticket{0};
    const std::function<void(size_t)>* work = nullptr;
    size_t index = 0;
    std::thread thread;
  };

  void Loop(Slot& slot);
  // Grows the pool to `wanted` threads, or as near as the system allows.
  void Grow(size_t wanted);

  std::mutex use_;  // held by the batch that has the pool
  std::vector<std::unique_ptr<Slot>> slots_;
  std::atomic<int> pending_{0};  // calls of the batch still running on the pool's threads
  std::atomic<bool> quit_{false};
  std::atomic<size_t> threads_{0};
};

}  // namespace pipsim
