#include "engine/main_module.h"

#include <chrono>

namespace kalimora {

void RandomGenerator::SeedFromClock() {
    const auto ticks = std::chrono::high_resolution_clock::now().time_since_epoch().count();
    Seed(static_cast<std::uint64_t>(ticks));
}

void SeedRandomFromClock(MainModule& module) { module.Random.SeedFromClock(); }

}  // namespace kalimora
