// Two processes append to one shared indexed table and change keys of each other's records; every tag
// still holds every record once, in order, with its current key.
#include "platform/dbe/order.h"
#include "platform/dbe/tests/dbftestutil.h"
#include "platform/macro/registry.h"
#include "platform/tools/tools.h"
#include "platform/value/text.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace xb;
using namespace xb::dbe;

namespace {

// The work of one process; returns its exit status.
int hammer(const std::string& table, int who)
{
    if (!DbUseArea(true, "FOXCDX", table, "T", true, false))
        return 10;
    uint32_t seed = uint32_t(who) * 7919u;
    for (int i = 0; i < 150; ++i) {
        if (!DbAppend())
            return 11;
        FieldPut("NAME", Value(std::string(1, char('A' + (i * 7 + who) % 26)) + "name" + std::to_string(i)));
        FieldPut("NUM", Value(double((i * 37 + who * 1000) % 5000)));
        if (!DbUnlock())
            return 12;
        if (i % 3 == 0) {
            seed = seed * 1103515245u + 12345u;
            uint32_t r = 1 + (seed >> 8) % LastRec();
            DbGoto(r);
            for (int tries = 0; !RLock() && tries < 2000; ++tries)
                usleep(200);
            FieldPut("NAME", Value("changed by " + std::to_string(who)));
            FieldPut("NUM", Value(double(seed % 10000)));
            DbUnlock();
        }
    }
    DbCloseAll();
    return 0;
}

}  // namespace

TEST(OrderMultiProcess, TwoWritersLeaveEveryTagConsistent)
{
    dbeSys();
    registerToolsFunctions();
    test::ScratchDir dir;
    const std::string table = dir.file("shared.dbf");
    ASSERT_TRUE(DbCreate(table, Structure{{"NAME", 'C', 20, 0}, {"NUM", 'N', 8, 0}}));
    ASSERT_TRUE(DbUseArea(true, "FOXCDX", table, "T", false, false));
    for (int i = 0; i < 50; ++i) {
        DbAppend();
        FieldPut("NAME", Value("seed" + std::to_string(i)));
        FieldPut("NUM", Value(double(i)));
    }
    for (const char* key : {"UPPER(NAME)", "NUM"}) {
        OrderCreateSpec request;
        request.tag = key[0] == 'U' ? "NAME" : "NUM";
        request.keyText = key;
        ASSERT_TRUE(OrderLayer::ensure(*current()).create(*current(), request));
    }
    DbCloseAll();

    test::runInProcesses(2, [&](int who) { return hammer(table, who); });

    ASSERT_TRUE(DbUseArea(true, "FOXCDX", table, "T", true, false));
    EXPECT_EQ(LastRec(), 350u);
    std::vector<std::string> faults;
    OrderLayer::of(*current())->verify(*current(), faults);
    EXPECT_EQ(faults, std::vector<std::string>{});
    EXPECT_EQ(OrderLayer::of(*current())->keyCount(*current()), 350u);
}

// A walk steps within a leaf it holds without taking the index lock; another open's change in
// between is still seen at the next step, and a scope still ends the walk.
TEST(OrderMultiProcess, AWalkSeesAnotherOpensChangeBetweenTwoSteps)
{
    dbeSys();
    registerToolsFunctions();
    test::ScratchDir dir;
    const std::string table = dir.file("walk.dbf");
    ASSERT_TRUE(DbCreate(table, Structure{{"NAME", 'C', 20, 0}}));
    ASSERT_TRUE(DbUseArea(true, "FOXCDX", table, "A", false, false));
    for (const char* name : {"Berg", "Dorn", "Feld", "Hain", "Kamp"}) {
        DbAppend();
        FieldPut("NAME", Value(name));
    }
    OrderCreateSpec request;
    request.tag = "NAME";
    request.keyText = "NAME";
    ASSERT_TRUE(OrderLayer::ensure(*current()).create(*current(), request));
    DbCloseAll();

    ASSERT_TRUE(DbUseArea(true, "FOXCDX", table, "A", true, false));
    ASSERT_TRUE(DbUseArea(true, "FOXCDX", table, "B", true, false));
    DbSelectArea("A");
    DbGoTop();
    DbSkip(1);
    EXPECT_EQ(FieldGet("NAME").asStr(), std::string("Dorn") + std::string(16, ' '));
    // B puts a record between Dorn and Feld and moves Hain behind Kamp.
    DbSelectArea("B");
    DbAppend();
    FieldPut("NAME", Value("Eck"));
    DbUnlock();
    DbGoto(4);
    ASSERT_TRUE(RLock());
    FieldPut("NAME", Value("Zorn"));
    DbUnlock();
    DbSelectArea("A");
    auto name = [] { return std::string(rtrim(FieldGet("NAME").asStr())); };
    std::vector<std::string> seen;
    for (DbSkip(1); !Eof(); DbSkip(1))
        seen.push_back(name());
    EXPECT_EQ(seen, (std::vector<std::string>{"Eck", "Feld", "Kamp", "Zorn"}));
    // Backwards from the end, then a scope that ends the walk early.
    seen.clear();
    for (DbGoBottom(); !Bof(); DbSkip(-1))
        seen.push_back(name());
    EXPECT_EQ(seen, (std::vector<std::string>{"Zorn", "Kamp", "Feld", "Eck", "Dorn", "Berg"}));
    OrderLayer::of(*current())->setScope(ScopeEnd::Bottom, Value("F"));
    seen.clear();
    for (DbGoTop(); !Eof(); DbSkip(1))
        seen.push_back(name());
    EXPECT_EQ(seen, (std::vector<std::string>{"Berg", "Dorn", "Eck", "Feld"}));
}
