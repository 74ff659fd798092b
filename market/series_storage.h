// The storage of a series of values: std::vector's, with one addition, a way to size a new
// series without writing zeros that its computation would overwrite at once.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

namespace pipsim {

// Allocates as std::allocator does and, like it, sets every new element to zero, except in an
// allocator made by Unfilled(), which leaves new elements unset. Such an allocator lives only
// inside UnfilledSeries: a container copied, moved or assigned elsewhere always fills.
template <class T>
class SeriesAllocator {
 public:
  using value_type = T;
  using is_always_equal = std::true_type;  // any one frees what another allocated
  using propagate_on_container_move_assignment = std::true_type;

  SeriesAllocator() noexcept = default;
  template <class U>
  SeriesAllocator(const SeriesAllocator<U>& other) noexcept : fill_(other.fill_) {}
  static SeriesAllocator Unfilled() noexcept {
    SeriesAllocator a;
    a.fill_ = false;
    return a;
  }

  T* allocate(std::size_t count) { return std::allocator<T>().allocate(count); }
  void deallocate(T* p, std::size_t count) noexcept { std::allocator<T>().deallocate(p, count); }

  // A copy of a series fills when it grows, whatever the original's allocator.
  SeriesAllocator select_on_container_copy_construction() const noexcept { return {}; }

  template <class U>
  void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
    if (fill_) {
      ::new (static_cast<void*>(p)) U();
    } else {
      ::new (static_cast<void*>(p)) U;
    }
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }

  template <class U>
  friend bool operator==(const SeriesAllocator&, const SeriesAllocator<U>&) noexcept {
    return true;
  }

 private:
  template <class>
  friend class SeriesAllocator;
  bool fill_ = true;
};

}  // namespace pipsim
