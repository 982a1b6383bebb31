// A write of a benchmark's fixture that the table refuses leaves no figure worth reporting: the run stops
// there and says where.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <source_location>

namespace benchwrite {

inline void must(bool ok, std::source_location at = std::source_location::current())
{
    if (ok)
        return;
    std::fprintf(stderr, "%s:%u: a write of the benchmark's fixture was refused\n", at.file_name(), unsigned(at.line()));
    std::abort();
}

}  // namespace benchwrite
