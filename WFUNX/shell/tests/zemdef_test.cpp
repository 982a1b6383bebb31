/*
 * Covers the application context: its start values, the window id counter, the object registry,
 * the counted SQL connection and the access by member name from macro code. The tests go through
 * ZemDef(), which gives out one shared object, so the fixture initialises it before each test and
 * the order of tests does not matter. Typed access by ZD keys and access by name must reach the
 * same values.
 */
#include "WFUNX/shell/shell.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/macro/registry.h"
#include "platform/os/os.h"
#include "platform/tools/tools.h"

#include <gtest/gtest.h>

using namespace zem;
using xb::Value;

namespace {

class ZemDefTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        xb::registerToolsFunctions();
        xb::os::registerOsFunctions();
        registerShellFunctions();
        // Resets what an earlier test left in the shared context, such as ids handed out or
        // registered objects.
        ZemDef().Initclass();
    }
};

// A registry entry: the key comes first and is what GetPointer searches for; the number shows
// which entry was found.
Value pair(const char* key, int n) { return Value::array({Value(key), Value(n)}); }

// An SQL connection stand-in that counts its disconnects.
class FakeSession : public xb::Object {
public:
    int disconnects = 0;
    std::string className() const override { return "DacSession"; }
    // Returning false reports a method this object does not know, so only a call to disconnect
    // raises the count.
    bool callMethod(std::string_view name, xb::Args, Value&) override
    {
        if (name != "disconnect")
            return false;
        ++disconnects;
        return true;
    }
};

}  // namespace

TEST_F(ZemDefTest, StartValues)
{
    ZemDefClass& ctx = ZemDef();
    EXPECT_EQ(ctx.getStr(ZD::User), std::string(20, ' '));
    EXPECT_EQ(ctx.getStr(ZD::MAndNr), "M0001");
    EXPECT_EQ(ctx.getStr(ZD::Gruppe), "M0001");
    EXPECT_EQ(ctx.getStr(ZD::StationId), "000000000000");
    EXPECT_EQ(ctx.getStr(ZD::Version), "Oxa v2.9a (Vista)");
    EXPECT_EQ(ctx.getNum(ZD::NetDelay), 10);
    EXPECT_EQ(ctx.getNum(ZD::TelefonDelay), 200000);
    EXPECT_EQ(ctx.getNum(ZD::ZEMAdvicetips), 8);
    EXPECT_TRUE(ctx.getBool(ZD::DoDelhistorie));
    EXPECT_TRUE(ctx.getBool(ZD::DoDbhistorie));
    EXPECT_FALSE(ctx.getBool(ZD::IsAdmin));
    EXPECT_TRUE(ctx.get(ZD::ValAlias).isNil());
    EXPECT_EQ(ctx.get(ZD::ZemAppArray).arrayLen(), 28u);
    EXPECT_EQ(ctx.get(ZD::FS).arrayLen(), 49u);

    // Positions in fs() count from 1, as in macro code, so 49 is the last of the 49 entries. This
    // differs from Value's own index operator, which counts from 0.
    struct FsCase {
        int index;
        Value expected;
    } cases[] = {{1, 20}, {3, 25}, {11, 5}, {14, 20}, {19, 15}, {22, 10}, {23, 40}, {25, 40}, {27, 6.5},
                 {35, "\\SYSTEM"}, {36, "\\CONFIG"}, {37, "\\DATA"}, {38, "\\GLOBAL"}, {39, "\\TMP"},
                 {40, ".dbf"}, {41, ".ctl"}, {42, ".par"}, {43, ".pro"}, {45, ".cdx"}, {46, ".fpt"},
                 {47, ".mem"}, {48, ".hlp"}, {49, ".txt"}, {44, Value()}};
    for (const auto& c : cases) {
        Value v = ctx.fs(c.index);
        // The type is compared first, so a number stored as text is noticed. The expected nil at
        // 44 needs no more than this check.
        EXPECT_EQ(v.typeLetter(), c.expected.typeLetter()) << "FS[" << c.index << "]";
        if (v.isNumeric()) {
            EXPECT_EQ(v.asNum(), c.expected.asNum()) << "FS[" << c.index << "]";
        } else if (v.isString()) {
            EXPECT_EQ(v.asStr(), c.expected.asStr()) << "FS[" << c.index << "]";
        }
    }
    // The frame of code page 850 box characters, read as UTF-8.
    EXPECT_EQ(ctx.fs(30).asStr(), "╔═╗║╝═╚║ ");
}

// The ids are consecutive, and the counter starts over with Initclass.
TEST_F(ZemDefTest, WindowIdsStartAtTwo)
{
    EXPECT_EQ(ZemDef().GetXbpId(), 2);
    EXPECT_EQ(ZemDef().GetXbpId(), 3);
}

// Positions count from 1, and 0 means not found. They hold only until the next removal, since
// later entries move up: C goes from 3 to 2 when A is deleted. Code that keeps a position must
// look it up again.
TEST_F(ZemDefTest, ObjectRegistry)
{
    ZemDefClass& ctx = ZemDef();
    EXPECT_EQ(ctx.GetPointer("A"), 0);
    ctx.Delobj("nothing");  // not registered: no change
    EXPECT_EQ(ctx.NewPointer(pair("A", 1)), 1);
    EXPECT_EQ(ctx.NewPointer(pair("B", 2)), 2);
    EXPECT_EQ(ctx.NewPointer(pair("C", 3)), 3);
    Value held = ctx.Getobj(1);
    ctx.Delobj("A");
    EXPECT_TRUE(held[0].isNil() && held[1].isNil()) << "a removed pair is emptied for whoever holds it";
    EXPECT_EQ(ctx.GetPointer("C"), 2);  // later entries move forward
    EXPECT_EQ(ctx.Getobj(2)[1].asNum(), 3);

    // A key registered twice is found at its first position; one removal leaves the second.
    ctx.NewPointer(pair("D", 10));
    ctx.NewPointer(pair("D", 11));
    EXPECT_EQ(ctx.GetPointer("D"), 3);
    // The two D entries stand at 3 and 4. Removing the first moves the second to 3, so the
    // position is the same but the number is now 11.
    ctx.Delobj("D");
    EXPECT_EQ(ctx.GetPointer("D"), 3);
    EXPECT_EQ(ctx.Getobj(3)[1].asNum(), 11);

    // Keys compare exactly: a prefix does not match.
    ctx.NewPointer(pair("0000012345", 5));
    EXPECT_EQ(ctx.GetPointer("00000"), 0);

    // Replaces the entry at position 1 in place; the result is the length of the registry and not
    // the position.
    EXPECT_EQ(ctx.SetObj(1, pair("E", 7)), ctx.GetThreadArr().arrayLen());
    EXPECT_EQ(ctx.GetPointer("E"), 1);
    EXPECT_TRUE(ctx.Getobj(99).isNil());
}

// The connection is shared by counting its users. With a count of 2 the first end only lowers it
// to 1, and the second reaches 0, disconnects and clears the stored session. A further end takes
// the count to -1 but must not disconnect again.
TEST_F(ZemDefTest, CountedEndOfSqlConnection)
{
    ZemDefClass& ctx = ZemDef();
    auto session = std::make_shared<FakeSession>();
    ctx.set(ZD::DacSession, Value(session));
    ctx.set(ZD::DacSessionCounter, 2);
    ctx.ZemEndDacSession();
    EXPECT_EQ(session->disconnects, 0);
    EXPECT_TRUE(ctx.get(ZD::DacSession).isObject());
    ctx.ZemEndDacSession();
    EXPECT_EQ(session->disconnects, 1);
    EXPECT_TRUE(ctx.get(ZD::DacSession).isNil());
    ctx.ZemEndDacSession();
    EXPECT_EQ(ctx.getNum(ZD::DacSessionCounter), -1);
    EXPECT_EQ(session->disconnects, 1);
}

TEST_F(ZemDefTest, ReachableFromStoredTexts)
{
    Value ctx = xb::callFunction("ZemDefClass", {});
    ASSERT_TRUE(ctx.isObject());
    Value out;
    // Member names are matched without regard to case: "mandnr" and "Mandnr" both reach the value
    // behind ZD::MAndNr.
    ASSERT_TRUE(ctx.asObject()->getMember("mandnr", out));
    EXPECT_EQ(out.asStr(), "M0001");
    ASSERT_TRUE(ctx.asObject()->setMember("Mandnr", Value("M0002")));
    EXPECT_EQ(ZemDef().getStr(ZD::MAndNr), "M0002");
    // The object registry is reached only through its methods.
    EXPECT_FALSE(ctx.asObject()->getMember("ZemThreadContainer", out));
    Value args[] = {Value::array({Value("K"), Value(1)})};
    ASSERT_TRUE(ctx.asObject()->callMethod("NewPointer", xb::Args(args), out));
    EXPECT_EQ(out.asNum(), 1);
    ASSERT_TRUE(ctx.asObject()->callMethod("GetXbpId", {}, out));
    EXPECT_EQ(out.asNum(), 2);
}

// The result has four elements even when nothing is pending, so callers can index it unchecked; an
// event code of 0 means there was none.
TEST_F(ZemDefTest, SimpleEventWithoutEventsGivesZero)
{
    Value ev = ZemDef().ZemSimpleEvent();
    ASSERT_TRUE(ev.isArray());
    ASSERT_EQ(ev.arrayLen(), 4u);
    EXPECT_EQ(ev[0].asNum(), 0);
    EXPECT_TRUE(ev[1].isNil());
    EXPECT_TRUE(ev[3].isNil());
    ZemDef().ZemClearEvent(true);  // nothing pending: returns at once
}
