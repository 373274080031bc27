// std::atomic_ref for the web build, whose libc++ (emscripten 3.1.6) predates it.
// Its load, store and weak compare-exchange, on the compiler's atomic builtins as libc++ makes
// them; included before every source there.
#pragma once

#include <atomic>
#include <type_traits>

#if !defined(__cpp_lib_atomic_ref)
namespace std {

template <typename T>
class atomic_ref {
    static_assert(is_trivially_copyable_v<T>);

  public:
    explicit atomic_ref(T& object) noexcept : object_(&object) {}
    T load(memory_order order = memory_order_seq_cst) const noexcept {
        return __atomic_load_n(object_, static_cast<int>(order));
    }
    void store(T value, memory_order order = memory_order_seq_cst) const noexcept {
        __atomic_store_n(object_, value, static_cast<int>(order));
    }
    bool compare_exchange_weak(T& expected, T desired,
                               memory_order order = memory_order_seq_cst) const noexcept {
        // A failed exchange only loads: it may not release.
        const memory_order failure = order == memory_order_acq_rel   ? memory_order_acquire
                                     : order == memory_order_release ? memory_order_relaxed
                                                                     : order;
        return __atomic_compare_exchange_n(object_, &expected, desired, true,
                                           static_cast<int>(order), static_cast<int>(failure));
    }

  private:
    T* object_;
};

}  // namespace std
#endif
