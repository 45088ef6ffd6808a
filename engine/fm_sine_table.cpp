#include "engine/fm_sine_table.h"

#include <array>
#include <cmath>

namespace brisvane {

namespace {

std::array<float, kFmTableSize + 1> buildTable() {
    std::array<float, kFmTableSize + 1> table{};
    for (int32_t k = 0; k <= kFmTableSize; ++k)
        table[static_cast<size_t>(k)] = std::sin(static_cast<float>(k) * 6.2831855f * 0.0009765625f);
    return table;
}

}  // namespace

const float* fmSineTable() {
    // A function-local static is initialised exactly once, even when two
    // instances are constructed on two threads at the same moment.
    static const std::array<float, kFmTableSize + 1> table = buildTable();
    return table.data();
}

}  // namespace brisvane
