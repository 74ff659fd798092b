#include "base/worker_pool.h"

#include <chrono>
#include <exception>
#include <system_error>

namespace pipsim {
namespace {

// How long a thread spins for the next batch, or the caller for the last of its batch, before
// it sleeps: long enough for a caller that starts batch after batch, short enough that a pool
// left idle costs nothing to speak of.
constexpr auto kSpin = std::chrono::milliseconds(2);

void Relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#else
  std::this_thread::yield();
#endif
}

// Waits until `value` is no longer `old`: spinning first, then asleep.
template <class T>
T AwaitChange(const std::atomic<T>& value, T old) {
  const auto until = std::chrono::steady_clock::now() + kSpin;
  for (unsigned round = 0;; ++round) {
    const T now = value.load(std::memory_order_acquire);
    if (now != old) return now;
    if (round % 64 == 63 && std::chrono::steady_clock::now() > until) break;
    Relax();
  }
  for (;;) {
    value.wait(old, std::memory_order_acquire);
    const T now = value.load(std::memory_order_acquire);
    if (now != old) return now;
  }
}

}  // namespace

WorkerPool& WorkerPool::Shared() {
  static WorkerPool pool;
  return pool;
}

WorkerPool::~WorkerPool() {
  const std::lock_guard lock(use_);
  quit_.store(true, std::memory_order_release);
  for (const auto& slot : slots_) {
    slot->ticket.fetch_add(1, std::memory_order_release);
    slot->ticket.notify_one();
  }
  for (const auto& slot : slots_) slot->thread.join();
}

size_t WorkerPool::Threads() const {
  return threads_.load(std::memory_order_relaxed);
}

void WorkerPool::Loop(Slot& slot) {
  unsigned seen = 0;  // a slot's ticket moves only once its thread exists
  for (;;) {
    seen = AwaitChange(slot.ticket, seen);
    if (quit_.load(std::memory_order_acquire)) return;
    (*slot.work)(slot.index);
    if (pending_.fetch_sub(1, std::memory_order_acq_rel) == 1) pending_.notify_one();
  }
}

void WorkerPool::Grow(size_t wanted) {
  while (slots_.size() < wanted) {
    slots_.push_back(std::make_unique<Slot>());
    Slot& slot = *slots_.back();
    slot.index = slots_.size();
    try {
      slot.thread = std::thread([this, &slot] { Loop(slot); });
    } catch (const std::system_error&) {
      slots_.pop_back();
      return;
    }
    threads_.store(slots_.size(), std::memory_order_relaxed);
  }
}

void WorkerPool::Run(size_t count, const std::function<void(size_t)>& work) {
  if (count == 0) return;
  std::unique_lock lock(use_, std::try_to_lock);
  if (!lock.owns_lock()) {
    // The pool is busy: threads for this batch alone.
    std::vector<std::jthread> own;
    size_t started = 1;
    for (; started < count; ++started) {
      try {
        own.emplace_back(work, started);
      } catch (const std::system_error&) {
        break;
      }
    }
    work(0);
    for (size_t i = started; i < count; ++i) work(i);
    return;
  }
  Grow(count - 1);
  const size_t helpers = std::min(count - 1, slots_.size());
  pending_.store(static_cast<int>(helpers), std::memory_order_relaxed);
  for (size_t k = 0; k < helpers; ++k) {
    Slot& slot = *slots_[k];
    slot.work = &work;
    slot.ticket.fetch_add(1, std::memory_order_release);
    slot.ticket.notify_one();
  }
  std::exception_ptr failed;
  try {
    work(0);
    for (size_t i = helpers + 1; i < count; ++i) work(i);
  } catch (...) {
    failed = std::current_exception();  // the others may still be using what `work` refers to
  }
  for (int left = pending_.load(std::memory_order_acquire); left != 0;
       left = pending_.load(std::memory_order_acquire)) {
    AwaitChange(pending_, left);
  }
  if (failed) std::rethrow_exception(failed);
}

}  // namespace pipsim
