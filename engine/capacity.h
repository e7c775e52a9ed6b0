#pragma once

// The capacity of the network: every layer holds up to 200 neurons, and
// every vector and weight matrix is that large whatever the layer sizes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <new>
#include <span>
#include <vector>

namespace kalimora {

// Sizes, row numbers and counters are 16-bit signed; layer sizes are kept as
// upper indices (count - 1) and every loop includes its upper index.
using Index16 = std::int16_t;

inline constexpr Index16 kMatrixMaxUpper = 199;
inline constexpr std::size_t kCapacity = kMatrixMaxUpper + 1;  // neurons per layer
inline constexpr int kMaxDataRows = 32767;                     // 16-bit row numbers

using LayerVector = std::array<double, kCapacity>;

// Storage on 64-byte boundaries: with rows of 200 doubles (25 cache lines)
// every row of a matrix then starts a cache line, and no register load or
// store of the kernels straddles two.
template <class T>
struct CacheLineAllocator {
    using value_type = T;
    static constexpr std::align_val_t kAlignment{64};
    CacheLineAllocator() = default;
    template <class U>
    CacheLineAllocator(const CacheLineAllocator<U>&) {}
    T* allocate(std::size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), kAlignment)); }
    void deallocate(T* p, std::size_t) { ::operator delete(p, kAlignment); }
    friend bool operator==(const CacheLineAllocator&, const CacheLineAllocator&) = default;
};

// A 200 x 200 matrix of weights, whatever the current layer sizes: changing a
// layer size never reallocates or resets weights. Indexed [receiving][sending].
class WeightMatrix {
public:
    WeightMatrix() : values_(kCapacity * kCapacity, 0.0) {}

    std::span<double, kCapacity> operator[](std::size_t row) {
        return std::span<double, kCapacity>(values_.data() + row * kCapacity, kCapacity);
    }
    std::span<const double, kCapacity> operator[](std::size_t row) const {
        return std::span<const double, kCapacity>(values_.data() + row * kCapacity, kCapacity);
    }
    double* data() { return values_.data(); }
    const double* data() const { return values_.data(); }

    friend bool operator==(const WeightMatrix&, const WeightMatrix&) = default;

private:
    std::vector<double, CacheLineAllocator<double>> values_;
};

}  // namespace kalimora
