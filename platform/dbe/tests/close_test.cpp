// Closing a work area writes a pending edit together with its index keys, also when another area is
// selected or every area closes at once.
#include "platform/dbe/dbe.h"
#include "platform/dbe/order.h"
#include "platform/dbe/tests/dbftestutil.h"
#include "platform/tools/tools.h"

#include <gtest/gtest.h>

using namespace xb;
using namespace xb::dbe;

namespace {

TEST(CloseArea, PendingEditReachesTheIndex)
{
    dbeSys();
    registerToolsFunctions();
    enum class Close { Area, AreaFromOther, All };
    for (Close how : {Close::Area, Close::AreaFromOther, Close::All}) {
        SCOPED_TRACE(int(how));
        test::ScratchDir dir;
        const std::string table = dir.file("p.dbf");
        ASSERT_TRUE(DbCreate(table, Structure{{"USER", 'C', 8, 0}, {"PROFIL", 'C', 8, 0}}));
        ASSERT_TRUE(DbUseArea(true, "FOXCDX", table, "P", false, false));
        OrderCreateSpec order;
        order.tag = "KEY";
        order.keyText = "USER+PROFIL";
        ASSERT_TRUE(OrderLayer::ensure(*current()).create(*current(), order));
        ASSERT_TRUE(DbAppend());
        FieldPut("USER", Value("ANNA"));
        FieldPut("PROFIL", Value("2000"));
        if (how == Close::All) {
            DbCloseAll();
        } else {
            if (how == Close::AreaFromOther) {
                ASSERT_TRUE(DbCreate(dir.file("o.dbf"), Structure{{"X", 'C', 1, 0}}));
                ASSERT_TRUE(DbUseArea(true, "FOXCDX", dir.file("o.dbf"), "O", true, true));
                DbSelectArea("P");
            }
            DbCloseArea();
            DbCloseAll();
        }
        ASSERT_TRUE(DbUseArea(true, "FOXCDX", table, "P", true, true));
        EXPECT_TRUE(DbSeek(Value("ANNA    2000    ")));
        std::vector<std::string> faults;
        EXPECT_TRUE(OrderLayer::of(*current())->verify(*current(), faults)) << (faults.empty() ? "" : faults[0]);
        DbCloseAll();
    }
}

}  // namespace
