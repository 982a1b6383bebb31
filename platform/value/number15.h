// Numbers are doubles; rounding, display and comparison work on their 15 significant digits, so that a
// computed amount behaves as its exact decimal value does (10.50 / 100 * 19 is 1.995, not 1.99499…).
#pragma once

#include <string>

namespace xb {

// |v| to 15 significant digits, half away from zero on the exact binary value: |v| ≈ 0.digits × 10^point,
// digits without trailing zeros (empty for zero). Infinity and NaN give empty digits.
void significant15(double v, std::string& digits, int& point);

// -1, 0, 1: a and b are equal when their 15-digit forms are; otherwise by value.
int compareNumbers(double a, double b);

}  // namespace xb
