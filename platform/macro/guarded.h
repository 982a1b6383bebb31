// Running a step so that a raised run-time error ends only that step.
#pragma once

#include <functional>
#include <string>

namespace xb {

// Runs fn under an error block that breaks out: a raised error (or any other throw) makes the result
// false and puts the error's one-line text into *why when given. The caller's error block is restored.
bool runGuarded(const std::function<bool()>& fn, std::string* why = nullptr);

}  // namespace xb
