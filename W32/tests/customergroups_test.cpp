// The customer groups "Kundengruppen" on a new installation with its demo groups (BH, PRIV, AUTOR) and
// demo addresses: opened by "Neu" of the address list, the in-place list with its button, addresses
// created by the button in groups of every kind (numbers held elsewhere passed over, refused where the
// range is exhausted),
// the button without the address list or a row, with the group row locked elsewhere and with a failed
// append, and two processes creating in one group at once.
#include "W32/addresses/customergroups.h"
#include "W32/tests/w32fixture.h"
#include "WFUNX/browse/getcolumn.h"
#include "WFUNX/registry/rights.h"
#include "WFUNX/shell/records.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/testsupport/heldelsewhere.h"
#include "platform/tools/format.h"

#include <QFileInfo>

#include <chrono>
#include <set>


namespace {

using xb::Value;
using zem::TB;
namespace dbe = xb::dbe;
namespace xbp = xb::xbp;
using w32::addresses::kGroupNumberRefused;

class CustomerGroups : public w32test::Session {
protected:
    static std::shared_ptr<zem::XbpZemDialog> addressList() { return window("2000"); }
    static std::shared_ptr<zem::XbpZemBrowse> addressBrowse() { return zem::XbpZemBrowse::find(Value(2000)); }
    static std::shared_ptr<zem::XbpZemDialog> groups() { return window("2610"); }
    static std::shared_ptr<zem::XbpZemBrowse> groupBrowse() { return zem::XbpZemBrowse::find(Value(2610)); }
    static std::string groupAlias() { return groups() ? groups()->cargo[2].toStr() : std::string(); }
    static std::string addressAlias() { return addressList() ? addressList()->cargo[2].toStr() : std::string(); }
    static std::string text(dbe::WorkArea& wa, const char* name) { return wa.fieldGet(wa.fieldPos(name)).toStr(); }
    static std::shared_ptr<xbp::XbpPart> button()
    {
        auto b = groupBrowse();
        return b ? xbp::partFromValue(zem::listwin::barControl(Value(b), "Übernehmen")) : nullptr;
    }
    // The address list, and the groups opened by its "Neu" (Alt+N).
    void openBoth()
    {
        if (!addressList()) {
            xb::callFunction("Adressen", xb::Args());
            settle();
        }
        ASSERT_TRUE(addressBrowse());
        press(addressBrowse(), Qt::Key_N, Qt::AltModifier);
        ASSERT_TRUE(groups());
    }
    // Writes fields of a record of a table as another program would (a work area of its own).
    static void store(const char* table, uint32_t rec, std::initializer_list<std::pair<const char*, Value>> fields)
    {
        const int previous = dbe::Select();
        ASSERT_TRUE(zem::NeUse(Value(table)));
        const std::string a = dbe::Alias();
        dbe::WorkArea& wa = *dbe::current();
        ASSERT_TRUE(wa.goTo(rec) && wa.lockRecord(rec));
        for (const auto& [name, v] : fields)
            ASSERT_TRUE(wa.fieldPut(wa.fieldPos(name), v)) << name;
        EXPECT_TRUE(wa.commit());
        wa.unlock();
        zem::NeUse(Value(), Value(a));
        dbe::DbSelectArea(previous);
    }
    // A field of a record of a table as stored, read in a work area of its own.
    static Value stored(const char* table, uint32_t rec, const char* name)
    {
        const int previous = dbe::Select();
        Value v;
        if (zem::NeUse(Value(table))) {
            const std::string a = dbe::Alias();
            dbe::WorkArea& wa = *dbe::current();
            if (rec == 0)
                rec = wa.lastRec();
            if (wa.goTo(rec))
                v = wa.fieldGet(wa.fieldPos(name));
            zem::NeUse(Value(), Value(a));
        }
        dbe::DbSelectArea(previous);
        return v;
    }
    static uint32_t records(const char* table)
    {
        const int previous = dbe::Select();
        uint32_t n = 0;
        if (zem::NeUse(Value(table))) {
            n = dbe::current()->lastRec();
            zem::NeUse(Value(), Value(dbe::Alias()));
        }
        dbe::DbSelectArea(previous);
        return n;
    }
};

TEST_F(CustomerGroups, NewInTheAddressListOpensTheGroupsAsAnInPlaceListWithItsButton)
{
    openBoth();
    auto g = groups();
    EXPECT_EQ(g->getTitle(), "Kundengruppen");
    auto b = groupBrowse();
    ASSERT_TRUE(b);
    EXPECT_EQ(b->m(TB::TBRights).toStr(), zem::GetKeyRights("7020103"));
    EXPECT_EQ(b->cursorMode, xb::xbe::BRW_CURSOR_CELL);
    EXPECT_TRUE(b->slot("itemSelected").asValue().isNil()) << "selecting a row opens nothing";
    EXPECT_TRUE(zem::MskAliasget(Value(2610)).isNil()) << "the group table is filed in no slot";
    // The four fields are edited in their cells; the last number given is shown, not edited.
    std::set<std::string> cells, shownOnly;
    for (int i = 1; i <= b->colCount(); ++i) {
        auto c = std::dynamic_pointer_cast<zem::XbpGetColumn>(b->getColumn(i));
        std::string code = c ? xb::trimBlanks(c->OrgCode.toStr()) : std::string();
        code = code.substr(code.find('>') + 1);
        (c && c->editor() ? cells : shownOnly).insert(xb::upperAscii(code));
    }
    EXPECT_EQ(cells, (std::set<std::string>{"GRUPPE", "VON", "BIS", "TEXT"}));
    auto extra = std::dynamic_pointer_cast<xbp::XbpPushButton>(button());
    ASSERT_TRUE(extra);
    EXPECT_EQ(extra->caption.toStr(), " Neuer Eintrag ");
    EXPECT_EQ(extra->toolTipText(), "Übernehmen");
    // A second "Neu" fronts the open list.
    press(addressBrowse(), Qt::Key_N, Qt::AltModifier);
    EXPECT_EQ(groups(), g);
    int windows = 0;
    for (const auto& rec : zem::ZemMasken::GetMAskArr())
        windows += rec->name() == "2610";
    EXPECT_EQ(windows, 1);

    g->setSize({640, 300});
    settle();
    const QString path = (QString(W32_GALLERY_DIR) + QStringLiteral("/customergroups_list.png"));
    ASSERT_TRUE(g->widget()->grab().save(path));
    EXPECT_GT(QFileInfo(path).size(), 2000);
}

// Each case writes the current group row, presses " Neuer Eintrag " and looks at the new address (its
// numbers, roles, group and the client's default terms), at Letzte and at the windows.
TEST_F(CustomerGroups, NewEntryCreatesTheAddressWithTheGroupsNextNumber)
{
    store("MValues", 1, {{"SKTO1PCT", Value(3.0)}, {"ZLGTAGE", Value(21.0)}, {"ZKONDITION", Value("7")}});
    const struct {
        const char* what;
        const char* code;
        double bis, letzte;
        int message;  // 0: created
        const char *kunr = "", *anr = "", *flagKunde = "", *flagAutor = "", *fibu = "";
    } cases[] = {
        {"a customer group", "BH", 19999, 12345, 0, "12346", "", "J", "", "J"},
        {"the authors", "AUTOR", 59999, 500, 0, "", "  501", "", "J", ""},
        {"a longer code beginning with AUTOR, Letzte 0", "AUTORINNEN", 0, 0, 0, "", "    1", "", "J", ""},
        {"the comparison with AUTOR keeps case", "Autor", 0, 0, 0, "    1", "", "J", "", "J"},
        {"Letzte at BIS", "BH", 12000, 12000, kGroupNumberRefused},
        {"no BIS: the five places end it", "BH", 0, 99999, kGroupNumberRefused},
        // A number another address holds is passed over, and Letzte goes on from the one given.
        {"the next number is a customer's", "BH", 19999, 10005, 0, "10007", "", "J", "", "J"},
        {"the next number is an author's", "AUTOR", 59999, 50002, 0, "", "50004", "", "J", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        openBoth();
        dbe::WorkArea* group = dbe::areaByAlias(groupAlias());
        ASSERT_TRUE(group && !group->eof());
        const uint32_t row = group->recNo();
        store("Kdgrp", row, {{"GRUPPE", Value(c.code)}, {"BIS", Value(c.bis)}, {"LETZTE", Value(c.letzte)}});
        const uint32_t before = records("Adressen");
        shown.clear();
        click(button());
        EXPECT_EQ(shown, c.message ? std::vector<int>{c.message} : std::vector<int>{});
        EXPECT_EQ(bool(groups()), c.message != 0) << "a creation closes the groups, a refusal keeps them";
        if (c.message) {
            EXPECT_EQ(records("Adressen"), before);
            EXPECT_EQ(stored("Kdgrp", row, "LETZTE").toNum(), c.letzte);
            EXPECT_TRUE(group->lockedRecords().empty()) << "the group row is given back";
            press(groupBrowse(), Qt::Key_Escape);
            ASSERT_FALSE(groups());
            continue;
        }
        ASSERT_EQ(records("Adressen"), before + 1);
        EXPECT_EQ(stored("Kdgrp", row, "LETZTE").toNum(), std::stod(*c.kunr ? c.kunr : c.anr));
        dbe::WorkArea* a = dbe::areaByAlias(addressAlias());
        ASSERT_TRUE(a);
        EXPECT_EQ(a->recNo(), before + 1) << "the address list stands on the new address";
        EXPECT_TRUE(a->lockedRecords().empty());
        const std::pair<const char*, std::string> fields[] = {
            {"KUNR", xb::padR(c.kunr, 5)}, {"ANR", xb::padR(c.anr, 5)}, {"GRUPPE", xb::padR(c.code, 10)},
            {"MITMWST", "J"}, {"ZKONDITION", xb::padR("7", 5)}};
        for (const auto& [name, value] : fields)
            EXPECT_EQ(stored("Adressen", before + 1, name).toStr(), value) << name;
        // Only the group's role is set: the other keeps what a new record has.
        for (const auto& [name, flag] : {std::pair{"FLAGKUNDE", c.flagKunde}, {"FLAGAUTOR", c.flagAutor}, {"FIBU", c.fibu}})
            EXPECT_EQ(stored("Adressen", before + 1, name).toStr() == "J", std::string(flag) == "J") << name;
        EXPECT_EQ(stored("Adressen", before + 1, "SKTO1PCT").toNum(), 3.0);
        EXPECT_EQ(stored("Adressen", before + 1, "ZLGTAGE").toNum(), 21.0);
        EXPECT_EQ(stored("Adressen", before + 1, "DATAREFNR").toStr().size(), 10u);
    }
}

// The button changes nothing while the address list is closed or the list has no group.
TEST_F(CustomerGroups, WithoutTheAddressListOrAGroupTheButtonDoesNothing)
{
    xb::callFunction("WEnterKgruppen", xb::Args());
    settle();
    ASSERT_TRUE(groups());
    EXPECT_EQ(groupBrowse()->m(TB::TBRights).toStr(), zem::GetKeyRights("7020103")) << "the rights of \"Neu\"";
    const uint32_t before = records("Adressen");
    const double letzte = stored("Kdgrp", 1, "LETZTE").toNum();
    shown.clear();
    click(button());
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(records("Adressen"), before);
    EXPECT_EQ(stored("Kdgrp", 1, "LETZTE").toNum(), letzte);
    EXPECT_TRUE(groups());
    press(groupBrowse(), Qt::Key_Escape);

    // Every group deleted: the list is empty.
    for (uint32_t r = 1; r <= records("Kdgrp"); ++r) {
        ASSERT_TRUE(zem::NeUse(Value("Kdgrp")));
        dbe::WorkArea& wa = *dbe::current();
        ASSERT_TRUE(wa.goTo(r) && wa.lockRecord(r) && wa.deleteRecord());
        EXPECT_TRUE(wa.commit());
        zem::NeUse(Value(), Value(dbe::Alias()));
    }
    openBoth();
    click(button());
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(records("Adressen"), before);
    EXPECT_TRUE(groups());
}

// Another workstation editing the group row: nothing is created and the list stays. An address that
// cannot be appended (no identity drawn): the list closes, the group keeps its Letzte and its row.
TEST_F(CustomerGroups, ALockedGroupRowOrAFailedAppendChangesNothing)
{
    openBoth();
    dbe::WorkArea* group = dbe::areaByAlias(groupAlias());
    const uint32_t row = group->recNo();
    const double letzte = stored("Kdgrp", row, "LETZTE").toNum();
    const uint32_t before = records("Adressen");
    {
        oxa::test::HeldElsewhere held(group->path(), row);
        ASSERT_TRUE(held.held());
        shown.clear();
        click(button());
        EXPECT_EQ(shown, std::vector<int>{102});
        EXPECT_EQ(records("Adressen"), before);
        EXPECT_TRUE(groups());
    }
    {
        zem::setDataRefWait(std::chrono::milliseconds(200));
        oxa::test::HeldElsewhere counter(zem::GenFname("DataRef", Value("D")), 1);
        ASSERT_TRUE(counter.held());
        shown.clear();
        click(button());
        zem::setDataRefWait(std::chrono::seconds(10));
        EXPECT_EQ(shown, std::vector<int>{2059});
        EXPECT_EQ(records("Adressen"), before);
        EXPECT_FALSE(groups()) << "the groups close without a new address";
    }
    EXPECT_EQ(stored("Kdgrp", row, "LETZTE").toNum(), letzte);
    oxa::test::HeldElsewhere again(zem::GenFname("Kdgrp"), row);
    EXPECT_TRUE(again.held()) << "the group row was given back";
}

// Two workstations creating addresses in one group at the same time get consecutive numbers, each once.
TEST_F(CustomerGroups, TwoProcessesCreatingInOneGroupGetConsecutiveNumbers)
{
    constexpr int kEach = 10;
    store("Kdgrp", 1, {{"GRUPPE", Value("BH")}, {"BIS", Value(19999.0)}, {"LETZTE", Value(11000.0)}});
    zem::ZemDef().set(zem::ZD::NetDelay, Value(0));  // no limit: a creation waits for the other one
    auto createSome = [] {
        if (!zem::NeUse(Value("Kdgrp")))
            return false;
        const std::string g = dbe::Alias();
        dbe::current()->goTo(1);
        if (!zem::NeUse(Value("Adressen")))
            return false;
        const std::string a = dbe::Alias();
        for (int i = 0; i < kEach; ++i)
            if (w32::addresses::createAddressInGroup(g, a) != w32::addresses::GroupCreation::Created)
                return false;
        zem::NeUse(Value(), Value(a));
        zem::NeUse(Value(), Value(g));
        return true;
    };
    const uint32_t before = records("Adressen");
    w32test::OtherProcess other(createSome);
    const bool mine = createSome();
    EXPECT_TRUE(other.succeeded()) << "the other process created its addresses";
    EXPECT_TRUE(mine);
    ASSERT_EQ(records("Adressen"), before + 2 * kEach);
    std::set<std::string> numbers;
    for (uint32_t r = before + 1; r <= before + 2 * kEach; ++r)
        numbers.insert(stored("Adressen", r, "KUNR").toStr());
    std::set<std::string> expected;
    for (int n = 11001; n <= 11000 + 2 * kEach; ++n)
        expected.insert(std::to_string(n));
    EXPECT_EQ(numbers, expected);
    EXPECT_EQ(stored("Kdgrp", 1, "LETZTE").toNum(), 11000.0 + 2 * kEach);
}

}  // namespace
