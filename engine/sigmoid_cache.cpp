/*
 * On a miss, computes into a local first, so a failed logistic leaves slot and activation
 * untouched.
 */
#include "engine/sigmoid_cache.h"

namespace kalimora {

bool SigmoidMemo::TakeAndRemember(Slot& slot, std::uint64_t bits, double x, double& activation) {
    double value = 0.0;
    if (!kalimora::TakeLogistic(x, value)) return false;
    slot = Slot{~bits, value};
    activation = value;
    return true;
}

}  // namespace kalimora
