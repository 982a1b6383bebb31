// The tables of the subscription tests as the tests fill them: emptied, and rows appended field by field.
#pragma once

#include "W32/tests/w32fixture.h"
#include "WFUNX/shell/tableaccess.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace w32test {

using Row = std::vector<std::pair<const char*, xb::Value>>;

inline void append(const char* table, const char* dir, const std::vector<Row>& rows)
{
    using xb::Value;
    ASSERT_TRUE(zem::NeUse(Value(table), Value("T_FILL"), dir ? Value(dir) : Value()));
    xb::dbe::WorkArea* wa = xb::dbe::current();
    for (const Row& r : rows) {
        ASSERT_TRUE(wa->append());
        for (const auto& [f, v] : r) {
            ASSERT_GT(wa->fieldPos(f), 0) << table << "." << f;
            EXPECT_TRUE(wa->fieldPut(wa->fieldPos(f), v));
        }
    }
    EXPECT_TRUE(wa->commit());
    zem::NeUse(Value(), Value("T_FILL"));
}

}  // namespace w32test
