/*
 * Checks the registry that maps a browse number and a slot to work area aliases, through the
 * direct functions and through the ZemAlias class as macro texts use it. MskAliasAdd appends a
 * pair to the group of its browse number, MskAliasget answers one alias for a slot or the whole
 * list without one, and ZemAliasDelObj drops the group. Aliasclose also closes the group's work
 * areas, which dropping alone does not do.
 */
#include "WFUNX/registry/tests/registryfixture.h"

#include "WFUNX/registry/aliasslots.h"
#include "WFUNX/shell/shutdown.h"
#include "WFUNX/shell/tableaccess.h"
#include "platform/macro/macro.h"

namespace regtest {
namespace {

// The aliases of a lookup, joined by "," ("NIL" when the lookup gives NIL).
std::string joined(const Value& v)
{
    if (v.isNil())
        return "NIL";
    // A lookup with a slot gives a single text, one without a slot an array.
    if (v.isString())
        return v.asStr();
    std::string out;
    for (const Value& item : v.asArray().items)
        out += (out.empty() ? "" : ",") + item.toStr();
    return out;
}

class AliasRegistryTest : public RegistryTest {};

TEST_F(AliasRegistryTest, GroupsPerBrowseNumber)
{
    zem::MskAliasAdd(Value(2000), Value("ADRESSEN"), Value(zem::slot::Adressen));
    zem::MskAliasAdd(Value(2000), Value("WOPDEB"), Value(zem::slot::Wopdeb));
    zem::MskAliasAdd(Value(2000), Value("ADRESSEN2"), Value(zem::slot::Adressen));  // repeated slot
    zem::MskAliasAdd(Value(560), Value("ADR560"), Value(zem::slot::Adressen));
    // The slots are given here as plain numbers, 27 for Adressen and 9 for Wopdeb, so a changed
    // constant makes these cases fail.
    struct Case {
        const char* what;
        Value browseNr;
        Value slot;
        const char* result;
    } cases[] = {
        {"repeated slot answers the first", Value(2000), Value(27), "ADRESSEN"},
        {"second slot", Value(2000), Value(9), "WOPDEB"},
        {"slot not registered", Value(2000), Value(21), "NIL"},
        {"all aliases in order", Value(2000), Value(), "ADRESSEN,WOPDEB,ADRESSEN2"},
        {"same slot, other browse number", Value(560), Value(27), "ADR560"},
        {"browse number never registered", Value(1234), Value(27), "NIL"},
        {"never registered, no slot", Value(1234), Value(), "NIL"},
        {"a number of text is another key", Value("2000"), Value(27), "NIL"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(joined(zem::MskAliasget(c.browseNr, c.slot)), c.result) << c.what;

    // The list is a copy: changing it changes nothing registered.
    Value list = zem::MskAliasget(Value(2000));
    list.asArray().items.clear();
    EXPECT_EQ(joined(zem::MskAliasget(Value(2000))), "ADRESSEN,WOPDEB,ADRESSEN2");

    zem::ZemAliasDelObj(Value(2000));
    EXPECT_EQ(joined(zem::MskAliasget(Value(2000))), "NIL");
    EXPECT_EQ(joined(zem::MskAliasget(Value(560))), "ADR560");
    zem::ZemAliasDelObj(Value(2000));  // nothing left to drop
}

TEST_F(AliasRegistryTest, StoredTextsReachTheClass)
{
    xb::macroEval("MskAliasAdd(7, 'WPOSTEN', 7)");
    // GetPointer turns the browse number into the group's position, which SetAlias expects; the 8
    // is the slot of the new pair.
    xb::macroEval("ZemAlias():SetAlias(ZemAlias():GetPointer(7), 'WARTIKEL', 8)");
    EXPECT_EQ(joined(xb::macroEval("MskAliasget(7)")), "WPOSTEN,WARTIKEL");
    // Macro arrays count from 1: group 1, its second pair, the alias in that pair.
    EXPECT_EQ(xb::macroEval("ZemAlias():GetAliasArr(1)[2][1]").toStr(), "WARTIKEL");
    // 8 was used only as a slot, never as a browse number, so there is no group and the position
    // is 0.
    EXPECT_EQ(xb::macroEval("ZemAlias():GetPointer(8)").toNum(), 0);
    xb::macroEval("ZemAlias():DelObj(7)");
    EXPECT_TRUE(xb::macroEval("MskAliasget(7, 7)").isNil());
}

TEST_F(AliasRegistryTest, AliascloseClosesTheGroupsWorkAreasAndDropsIt)
{
    install();
    ASSERT_TRUE(zem::NeUse(Value("User"), Value("U1"), Value("C"), Value("C")));
    ASSERT_TRUE(zem::NeUse(Value("UserDef"), Value("U2"), Value("C")));
    zem::MskAliasAdd(Value(3000), Value("U1"), Value(1));
    zem::MskAliasAdd(Value(3000), Value("U2"), Value(2));
    // U2 belongs to two groups. Closing group 3000 closes the work area all the same, and group
    // 3001 keeps an alias that is no longer open.
    zem::MskAliasAdd(Value(3001), Value("U2"), Value(2));
    zem::Aliasclose(Value(3000));
    // Select gives 0 for an alias that no open work area has.
    EXPECT_EQ(xb::dbe::Select("U1"), 0);
    EXPECT_EQ(xb::dbe::Select("U2"), 0);
    EXPECT_TRUE(zem::MskAliasget(Value(3000)).isNil());
    EXPECT_EQ(joined(zem::MskAliasget(Value(3001))), "U2") << "another screen's group stays";

    // Dropping a group alone leaves its work areas open.
    ASSERT_TRUE(zem::NeUse(Value("User"), Value("U3"), Value("C"), Value("C")));
    zem::MskAliasAdd(Value(3002), Value("U3"), Value(1));
    zem::Mskdel(Value("nomask"), Value(3002));
    EXPECT_EQ(joined(zem::MskAliasget(Value(3002))), "U3") << "Mskdel of an unregistered mask changes nothing";
    zem::ZemAliasDelObj(Value(3002));
    EXPECT_NE(xb::dbe::Select("U3"), 0);
}

}  // namespace
}  // namespace regtest
