// Closing a work area writes a pending edit together with its index keys, also when another area is
// selected or every area closes at once.
#include "platform/dbe/dbe.h"
#include "platform/dbe/order.h"
#include "platform/dbe/tests/dbftestutil.h"
#include "platform/tools/tools.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace xb;
using namespace xb::dbe;

namespace {

TEST(CloseArea, PendingEditReachesTheIndex)
{
    dbeSys();
    registerToolsFunctions();
    enum class Close { Area, AreaFromOther, All };
    for (Close how : {Close::Area, Close::AreaFromOther, Close::All}) {
        // A failure names the way of closing only by number: 0 is Area, 1 AreaFromOther, 2 All.
        SCOPED_TRACE(int(how));
        test::ScratchDir dir;
        const std::string table = dir.file("p.dbf");
        ASSERT_TRUE(DbCreate(table, Structure{{"USER", 'C', 8, 0}, {"PROFIL", 'C', 8, 0}}));
        ASSERT_TRUE(DbUseArea(true, "FOXCDX", table, "P", false, false));
        OrderCreateSpec order;
        order.tag = "KEY";
        order.keyText = "USER+PROFIL";
        ASSERT_TRUE(OrderLayer::ensure(*current()).create(*current(), order));
        // From here to the close nothing commits or unlocks, so the close itself has to write the
        // record and its key.
        ASSERT_TRUE(DbAppend());
        FieldPut("USER", Value("ANNA"));
        FieldPut("PROFIL", Value("2000"));
        if (how == Close::All) {
            DbCloseAll();
        } else {
            if (how == Close::AreaFromOther) {
                ASSERT_TRUE(DbCreate(dir.file("o.dbf"), Structure{{"X", 'C', 1, 0}}));
                // Opening O makes it the current area while P still holds its edit. DbCloseArea
                // names no area, so P has to be selected again first.
                ASSERT_TRUE(DbUseArea(true, "FOXCDX", dir.file("o.dbf"), "O", true, true));
                DbSelectArea("P");
            }
            DbCloseArea();
            DbCloseAll();
        }
        ASSERT_TRUE(DbUseArea(true, "FOXCDX", table, "P", true, true));
        // Both fields are 8 wide, so the key is 16 characters, each value padded with four blanks.
        // A key left as it was for the blank appended record would not match.
        EXPECT_TRUE(DbSeek(Value("ANNA    2000    ")));
        std::vector<std::string> faults;
        EXPECT_TRUE(OrderLayer::of(*current())->verify(*current(), faults)) << (faults.empty() ? "" : faults[0]);
        DbCloseAll();
    }
}

}  // namespace

namespace {

// Writes a field's bytes straight into the table file, behind the index's back.
void patchField(const std::string& table, uint32_t recno, size_t offset, const std::string& bytes)
{
    std::FILE* f = std::fopen(table.c_str(), "r+b");
    // A failed assertion here leaves only this helper; the calling test runs on with the file
    // unpatched.
    ASSERT_NE(f, nullptr);
    unsigned char head[12];
    ASSERT_EQ(std::fread(head, 1, sizeof head, f), sizeof head);
    // Both lengths are stored low byte first: bytes 8 and 9 give the header's, 10 and 11 the
    // record's.
    const long headerLen = head[8] | (head[9] << 8), recordLen = head[10] | (head[11] << 8);
    // Records count from 1 and begin with the deletion flag, hence the extra 1. With a 6-character
    // field a record takes 7 bytes, so record 2 at offset 0 is written at headerLen + 8.
    std::fseek(f, headerLen + long(recno - 1) * recordLen + 1 + long(offset), SEEK_SET);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

TEST(VerifyOrders, CountsUniqueKeysOnceAndFindsAStaleKey)
{
    dbeSys();
    registerToolsFunctions();
    test::ScratchDir dir;
    const std::string table = dir.file("v.dbf");
    ASSERT_TRUE(DbCreate(table, Structure{{"NAME", 'C', 6, 0}}));
    ASSERT_TRUE(DbUseArea(true, "FOXCDX", table, "V", false, false));
    for (auto [tag, unique] : {std::pair{"NAME", false}, std::pair{"UNAME", true}}) {
        OrderCreateSpec order;
        order.tag = tag;
        order.keyText = "NAME";
        order.unique = unique;
        ASSERT_TRUE(OrderLayer::ensure(*current()).create(*current(), order));
    }
    // BERTA is in records 1 and 3, so the unique order holds three keys for four records, and
    // verify must not report that as a fault.
    for (const char* name : {"BERTA", "ANNA", "BERTA", "CARL"}) {
        ASSERT_TRUE(DbAppend());
        FieldPut("NAME", Value(name));
        DbUnlock();
    }
    std::vector<std::string> faults;
    EXPECT_TRUE(OrderLayer::of(*current())->verify(*current(), faults)) << (faults.empty() ? "" : faults[0]);
    DbCloseAll();

    // Record 2 held ANNA, which occurs once, so both orders have a key for it. The two blanks fill
    // the field's width of 6.
    patchField(table, 2, 0, "ZORA  ");
    ASSERT_TRUE(DbUseArea(true, "FOXCDX", table, "V", true, true));
    faults.clear();
    EXPECT_FALSE(OrderLayer::of(*current())->verify(*current(), faults));
    EXPECT_EQ(faults, (std::vector<std::string>{"order NAME: record 2 has a stale key",
                                                "order UNAME: record 2 has a stale key"}));
    DbCloseAll();
}

}  // namespace
