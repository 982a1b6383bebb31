// The test system task: a small window "002TASK" that counts to 100 in its title, one count per event
// or tenth of a second, and ends early on Esc or a stop request.
#pragma once

#include "platform/value/value.h"

namespace zem {

// The task's callable; thread is the run's ZemThread. True when the count reached 100, false when it
// was ended early (or its window could not be opened).
bool TbTestThread(const xb::Value& thread);

void registerTestTaskFunctions();

}  // namespace zem
