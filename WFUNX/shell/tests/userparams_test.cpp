// The user's parameter record copied into the application context, and the group test.
#include "userdata_fixture.h"

#include "WFUNX/shell/userparams.h"
#include "platform/macro/macro.h"

namespace shelltest {
namespace {

using zem::ZD;
using zem::ZemDef;

// These tests set the context, let ZemGetUSrParameter read the parameter table, and look at the
// context again. The record is found by its position: the user number is the record number, so the
// tables made here need the right count of records before the user's own.
class UserParamsTest : public UserDataTest {
protected:
    // Context values an earlier user or the start left.
    void earlierValues()
    {
        // The three switches start as true, so an F afterwards shows that the call wrote it. 111,
        // 4, "9" and 2400 come back only where the call left the member alone.
        ZemDef().set(ZD::TelefonDelay, Value(111));
        ZemDef().set(ZD::TelefonPort, Value(4));
        ZemDef().set(ZD::TelefonWahl, Value("9"));
        ZemDef().set(ZD::Telefonspeed, Value(2400));
        ZemDef().set(ZD::Izeichen, Value("OLD"));
        ZemDef().set(ZD::Email, Value("old@example.org"));
        ZemDef().set(ZD::Zebra, Value(true));
        ZemDef().set(ZD::TableUp, Value(true));
        ZemDef().set(ZD::ZemTEstWindow, Value(true));
    }
    // The members the parameters fill: texts as they are, switches T/F, numbers whole.
    static std::string context()
    {
        std::string s;
        // The order of this list is the order in the wanted texts; a member added or moved here
        // has to be added or moved there too.
        for (ZD m : {ZD::TelefonDelay, ZD::TelefonPort, ZD::TelefonWahl, ZD::Telefonspeed, ZD::Izeichen,
                     ZD::USerVerNr, ZD::Iname, ZD::Zebra, ZD::Direktdruck, ZD::Zentral, ZD::Negativ, ZD::Email,
                     ZD::TableUp, ZD::UmsatzPreview, ZD::ZemTEstWindow}) {
            const Value v = ZemDef().get(m);
            // Logical is asked first, then numeric, and the rest goes through toStr() untrimmed.
            // The padding of a field therefore counts in the comparison: "AB" from a field five
            // wide is "AB" and three blanks.
            s += std::string(s.empty() ? "" : " ") + zem::ZemDefClass::memberName(m) + "=" +
                 (v.isLogical() ? (v.asBool() ? "T" : "F") : v.isNumeric() ? std::to_string(int(v.asNum())) : v.toStr());
        }
        return s;
    }
};

TEST_F(UserParamsTest, TheRecordOfTheUserNumberIsCopiedByItsRules)
{
    struct Case {
        const char* what;
        std::map<std::string, Value> fields;  // record 7, the user's
        std::string want;
    };
    // The switches show what counts as yes: "J" and "Ja" give T, while "N" and a small "j" give F.
    // The blanks around EMAIL must go, but the other texts keep the width of their field.
    const std::map<std::string, Value> full = {
        {"TELEDELAY", Value(300000)}, {"TELEPORT", Value(2)},     {"TELEWAHL", Value("0")},
        {"SPEED", Value(19200)},      {"IZEICHEN", Value("AB")},   {"VERNR", Value("V7")},
        {"INAME", Value("Anna B.")},  {"ZEBRA", Value("N")},       {"DIREKTPRN", Value("J")},
        {"ZENTRAL", Value("Ja")},     {"NEGATIV", Value("j")},     {"EMAIL", Value("  ab@example.org  ")},
        {"UMSATZPRE", Value("J")},    {"FENSTERR", Value("")}};
    // "Anna B." has 7 characters, so 33 blanks fill the 40 of INAME; the empty record gives all 40
    // as blanks. TableUp gets no value in either case and must still turn from true to F.
    const Case cases[] = {
        {"every field set", full,
         "TelefonDelay=300000 TelefonPort=2 TelefonWahl=0          Telefonspeed=19200 Izeichen=AB    "
         "USerVerNr=V7    Iname=Anna B." + std::string(33, ' ') +
             " Zebra=F Direktdruck=T Zentral=T Negativ=F Email=ab@example.org TableUp=F UmsatzPreview=T ZemTEstWindow=F"},
        // 0 and empty keep what an earlier user left; the texts are copied always.
        {"empty record", {},
         "TelefonDelay=111 TelefonPort=4 TelefonWahl=9 Telefonspeed=2400 Izeichen=      USerVerNr=      Iname=" +
             std::string(40, ' ') +
             " Zebra=F Direktdruck=F Zentral=F Negativ=F Email= TableUp=F UmsatzPreview=F ZemTEstWindow=F"},
    };
    for (const Case& c : cases) {
        // Six blank records come first, so the next fill lands on record 7. The table is emptied
        // for each case, otherwise the second case would still find the first one's record there.
        replaceRows(paramUsrPath(), std::vector<std::map<std::string, Value>>(6));
        dicttest::fill(paramUsrPath(), {c.fields});
        // Needed for each case, as the call before has overwritten the context: without it the
        // empty record would keep 300000 instead of 111.
        earlierValues();
        zem::ZemGetUSrParameter();
        EXPECT_EQ(context(), c.want) << c.what;
    }
}

TEST_F(UserParamsTest, WithoutTheRecordOrTheTableTheContextStays)
{
    earlierValues();
    const std::string before = context();
    struct Case {
        const char* what;
        std::function<void()> arrange;
    };
    // The order matters. The user number stays set for the following cases, so "1" ends the empty
    // number and leaves the hold, then the missing file, as the reason for failing. The removal
    // comes last because nothing brings the table back.
    const Case cases[] = {
        {"user beyond the last record", [] { ZemDef().set(ZD::UserNr, "99"); }},
        {"user without a number", [] { ZemDef().set(ZD::UserNr, ""); }},
        {"table held by another station",
         [] { ZemDef().set(ZD::UserNr, "1"); }},
        {"no table", [] { fsys::remove(paramUsrPath()); }},
    };
    for (const Case& c : cases) {
        c.arrange();
        // Lives for one pass: its destructor ends the child process, which frees the table before
        // the next case. The hold depends on how the case's text begins, so rewording that text
        // drops it.
        std::optional<OtherStation> other;
        if (std::string(c.what).starts_with("table held")) {
            other.emplace(paramUsrPath(), true);
            ASSERT_TRUE(other->ready());
        }
        // Whichever way the call gives up, the caller's work area must be selected again.
        const int selected = xb::dbe::Select();
        zem::ZemGetUSrParameter();
        EXPECT_EQ(context(), before) << c.what;
        EXPECT_EQ(xb::dbe::Select(), selected) << c.what;
    }
    // Only the open of a missing table tells (NeUse's message); a held one just fails.
    EXPECT_EQ(shown, std::vector<int>{10});
}

TEST_F(UserParamsTest, WithoutTheWindowFieldTheSwitchStays)
{
    // The temporary stream closes at the end of the statement, so the cut file is on disk before
    // the table is created with just two fields.
    std::ofstream(root / "install" / "dictionary" / "PARAMUSR.txt", std::ios::trunc) << "";
    ASSERT_TRUE(xb::dbe::DbCreate(paramUsrPath(), {{"IZEICHEN", 'C', 5, 0}, {"ZEBRA", 'C', 1, 0}}));
    dicttest::fill(paramUsrPath(), {{}, {}, {}, {}, {}, {}, {{"IZEICHEN", Value("NEU")}, {"ZEBRA", Value("J")}}});
    earlierValues();
    ZemDef().set(ZD::ZemTEstWindow, Value(true));
    // Called by its name through the macro evaluator, so the function must be registered there as
    // well.
    xb::evalTextSafely("ZemGetUSrParameter()");
    // Three letters from a field five wide come back with two blanks. The table has no TELEDELAY,
    // and the earlier 111 has to survive that.
    EXPECT_EQ(ZemDef().getStr(ZD::Izeichen), "NEU  ");
    EXPECT_TRUE(ZemDef().getBool(ZD::Zebra));
    EXPECT_TRUE(ZemDef().getBool(ZD::ZemTEstWindow));
    EXPECT_EQ(ZemDef().getNum(ZD::TelefonDelay), 111);
}

class GroupTest : public UserDataTest {
protected:
    // Takes the place of the repository's USERGRPS.txt, so the expected results rest on the
    // numbers given here. With a field five wide, "1" is stored with blanks that must be trimmed
    // before it is compared.
    std::map<std::string, std::string> ownFiles() const override
    {
        // An older table: the group number five wide, one number of two characters.
        return {{"USERGRPS.txt", R"(@ USERGRPS | Benutzergruppen | Dir=C | Typ=C
F GROUP      C  20 | Gruppe
F GROUPNR    C   5 | Gruppennummer
I GROUP | UPPER(GROUP) | Gruppe
+ GROUP=ADMIN    | GROUPNR=1
+ GROUP=TRACKING | GROUPNR=" 2"
+ GROUP=CHART    | GROUPNR=3
+ GROUP=LAGER    | GROUPNR=10
+ GROUP=LEER     | GROUPNR=
)"}};
    }
};

TEST_F(GroupTest, OneWholeGroupNumberAmongTheUsersGroups)
{
    struct Case {
        const char* user;
        const char* groups;
        Value group;
        bool want;
    };
    // The user's groups are one character each: "123" means 1, 2 and 3, and "10" means 1 and 0.
    // LAGER with number 10 therefore fails even against "10". The supervisor passes without groups
    // and even without a group name. ADMIN followed by 30 X is longer than the 20 of GROUP and
    // must not match by being cut.
    const Case cases[] = {
        {"SUPERVISOR", "", Value("ADMIN"), true},
        {"SUPERVISOR          ", "", Value(), true},
        {"TESTER", "123", Value("ADMIN"), true},
        {"TESTER", "123", Value("admin"), true},      // the index holds capitals
        {"TESTER", "23", Value("ADMIN"), false},
        {"TESTER", "2", Value("TRACKING"), true},     // trimmed number
        {"TESTER", "3", Value("CHART"), true},
        {"TESTER", "10", Value("ADMIN"), true},       // "1" is one of the user's groups
        {"TESTER", "10", Value("LAGER"), false},      // a number of two characters names no group
        {"TESTER", "1", Value("LAGER"), false},       // and never matches part of another
        {"TESTER", "123", Value("LEER"), false},
        {"TESTER", "123", Value("ADM"), false},       // the whole name, not its beginning
        {"TESTER", "123", Value("ADMIN" + std::string(30, 'X')), false},
        {"TESTER", "123", Value(), false},
        {"TESTER", "123", Value("GAST"), false},
    };
    for (const Case& c : cases) {
        ZemDef().set(ZD::User, c.user);
        ZemDef().set(ZD::UserGrps, c.groups);
        EXPECT_EQ(zem::IsInGroup(c.group), c.want) << c.user << " [" << c.groups << "] " << c.group.toStr();
    }
    ZemDef().set(ZD::User, "TESTER");
    ZemDef().set(ZD::UserGrps, "3");
    EXPECT_TRUE(xb::evalTextSafely("IsInGroup('CHART')").value.toBool());
}

TEST_F(GroupTest, WithoutTheTableOnlyTheSupervisorBelongs)
{
    ZemDef().set(ZD::UserGrps, "123");
    {
        // The block ends the hold before the file is removed, so the two failures are tested
        // apart: a held table gives false without a message, a missing one gives false with
        // message 10.
        OtherStation other(dicttest::path("USERGRPS", "C", "C"), true);
        ASSERT_TRUE(other.ready());
        EXPECT_FALSE(zem::IsInGroup(Value("ADMIN")));
    }
    EXPECT_TRUE(shown.empty());
    fsys::remove(dicttest::path("USERGRPS", "C", "C"));
    EXPECT_FALSE(zem::IsInGroup(Value("ADMIN")));
    // The table is still missing here, so the supervisor's answer cannot depend on it.
    ZemDef().set(ZD::User, "SUPERVISOR");
    EXPECT_TRUE(zem::IsInGroup(Value("ADMIN")));
    EXPECT_EQ(shown, std::vector<int>{10}) << "the missing table, once, for the other user";
}

TEST_F(GroupTest, AMissingTableIsToldOnceForTheStartUpsThreeGroups)
{
    ZemDef().set(ZD::UserGrps, "123");
    fsys::remove(dicttest::path("USERGRPS", "C", "C"));
    for (const char* group : {"ADMIN", "TRACKING", "CHART"})
        EXPECT_FALSE(zem::IsInGroup(Value(group))) << group;
    // Three calls fail on the same missing table, yet the list holds a single 10, not three.
    EXPECT_EQ(shown, std::vector<int>{10});
}

}  // namespace
}  // namespace shelltest

namespace shelltest {
namespace {

// Built on UserParamsTest, not GroupTest, to get the repository's own USERGRPS.txt. For a user
// with group 1 alone, ADMIN must carry that number there and the other two must not.
TEST_F(UserParamsTest, TheInstalledGroupsNameTheirDemoUser)
{
    zem::ZemDef().set(zem::ZD::UserGrps, "1");
    EXPECT_TRUE(zem::IsInGroup(Value("ADMIN")));
    EXPECT_FALSE(zem::IsInGroup(Value("TRACKING")));
    EXPECT_FALSE(zem::IsInGroup(Value("CHART")));
}

}  // namespace
}  // namespace shelltest
