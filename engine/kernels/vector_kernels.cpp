// The table of paths and the run-time choice among them.
#include "engine/kernels/vector_kernels.h"

#include <array>

namespace kalimora::kernels {

namespace {

// Adding a path is one line here and one file with its register type.
constexpr std::array kPaths {
    &detail::kPortable,
#if defined(__x86_64__)
        &detail::kSse2, &detail::kAvx2, &detail::kAvx512,
#endif
};

}  // namespace

std::span<const Table* const> AllPaths() { return kPaths; }

const Table* Find(Path path) {
    for (const Table* table : kPaths)
        if (table->path == path) return table;
    return nullptr;
}

bool Supported(Path path) {
    const Table* table = Find(path);
    return table != nullptr && table->supported();
}

const Table& Best() {
    const Table* best = kPaths.front();
    for (const Table* table : kPaths)
        if (table->supported()) best = table;
    return *best;
}

const char* Name(Path path) {
    switch (path) {
    case Path::Portable: return "portable";
    case Path::Sse2: return "sse2";
    case Path::Avx2: return "avx2";
    case Path::Avx512: return "avx512";
    }
    return "?";
}

}  // namespace kalimora::kernels
