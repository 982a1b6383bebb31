// Tests: the day Date::today() gives, set instead of the clock's.
#pragma once

#include "platform/value/date.h"

namespace xb {

// From now on Date::today() gives day; the empty date gives the clock back.
void setTodayForTests(Date day);

}  // namespace xb
