// The dialogs over the current item of "Forderungen" on a new installation with the demo items and one
// item entered by hand, driven from the list's menu "Bearbeiten" by keys: the terms ("Konditionen ")
// following the list with the fields of a manual item, written on close with and without right "K" and
// beside another station's change; the block ("OP sperren") opened once, its calendar; nothing under the
// list of one customer alone; the flag SkontoRG toggled, also with the item locked elsewhere; the item's
// text; a customer's reference by number.
#include "W32/openitems/itemdialogs.h"
#include "W32/openitems/rules.h"
#include "W32/tests/transfersfixture.h"
#include "W32/tests/w32fixture.h"
#include "WFUNX/controls/datacontrols.h"
#include "WFUNX/mask/calendar.h"
#include "WFUNX/registry/rights.h"
#include "WFUNX/shell/zemdef.h"
#include "WFUNX/testsupport/heldelsewhere.h"
#include "platform/dbe/order.h"
#include "platform/tools/format.h"

#include <QFileInfo>

#include <algorithm>
#include <deque>

namespace {

using xb::Value;
namespace dbe = xb::dbe;
namespace xbp = xb::xbp;
namespace op = w32::openitems;

constexpr const char* kManual = "900001";  // the item entered by hand
constexpr const char* kPosted = "100412";  // an item of a posted invoice (net 30 days)

class ItemDialogs : public w32test::Session {
protected:
    void SetUp() override
    {
        w32test::Session::SetUp();
        if (HasFatalFailure())
            return;
        transfertest::answerInTurn(shown, answers, answer);
        ASSERT_TRUE(zem::NeUse(Value("MValues")));
        zem::ZemDef().set(zem::ZD::ValAlias, Value(dbe::Alias()));
        seed("Wopdeb", {{{"RECHNUNG", Value(kManual)}, {"DATUM", Value(xb::Date::fromYmd(2026, 11, 20))},
                         {"KUNR", Value("10000")}, {"DATAREFNRK", Value("0000000101")}, {"SUMMEB", Value(80.0)},
                         {"SUMME", Value(74.77)}, {"NETTO", Value(10.0)}, {"RUECKBELEG", Value("M")}}});
    }
    void TearDown() override
    {
        zem::resetKeyRights();
        w32test::Session::TearDown();
    }
    static std::shared_ptr<zem::XbpZemDialog> list() { return window("532"); }
    static std::shared_ptr<zem::XbpZemBrowse> browse() { return zem::XbpZemBrowse::of(zem::MskGetTb(Value("532"))); }
    static dbe::WorkArea* items() { return dbe::areaByAlias(zem::MskAliasget(Value(532), Value(9)).toStr()); }
    static std::string itemField(const char* name)
    {
        dbe::WorkArea* wa = items();
        return wa ? xb::trimBlanks(wa->fieldGet(wa->fieldPos(name)).toStr()) : std::string("(no list)");
    }
    static void openList()
    {
        xb::callFunction("WopDeb", xb::Args());
        settle();
        ASSERT_TRUE(list());
    }
    // The list to the item by its number typed into the search field.
    static void goTo(const char* invoice)
    {
        seekInBrowse(browse(), invoice);
        ASSERT_EQ(itemField("RECHNUNG"), invoice);
    }
    // The item as stored, read through an area of its own.
    static std::string stored(const char* invoice, const char* name)
    {
        std::string out = "(none)";
        const int selected = dbe::Select();
        EXPECT_TRUE(zem::NeUse(Value("Wopdeb"), Value("CHECK")));
        dbe::WorkArea* wa = dbe::areaByAlias("CHECK");
        for (bool more = wa && wa->goTo(1) && !wa->eof(); more && !wa->eof(); more = wa->skip(1))
            if (xb::trimBlanks(wa->fieldGet(wa->fieldPos("RECHNUNG")).toStr()) == invoice) {
                const Value v = wa->fieldGet(wa->fieldPos(name));
                out = v.isNumeric() ? xb::trimBlanks(xb::xbTransform(v, "99999.99"))
                      : v.isDate()  ? v.asDate().toDtos()
                                    : xb::trimBlanks(v.toStr());
            }
        zem::NeUse(Value(), Value("CHECK"));
        dbe::DbSelectArea(selected);
        return out;
    }
    // Another station stores a field of the item.
    static void storeElsewhere(const char* invoice, const char* name, const Value& v)
    {
        w32test::OtherProcess other([invoice, name, v] {
            if (!zem::NeUse(Value("Wopdeb"), Value("OTHER")))
                return false;
            dbe::WorkArea* wa = dbe::areaByAlias("OTHER");
            for (bool more = wa->goTo(1) && !wa->eof(); more && !wa->eof(); more = wa->skip(1))
                if (xb::trimBlanks(wa->fieldGet(wa->fieldPos("RECHNUNG")).toStr()) == invoice) {
                    if (!wa->lockRecord(wa->recNo()))
                        return false;
                    EXPECT_TRUE(wa->fieldPut(wa->fieldPos(name), v));
                    EXPECT_TRUE(wa->commit());
                    wa->unlock();
                    return true;
                }
            return false;
        });
        ASSERT_TRUE(other.succeeded());
    }
    static std::shared_ptr<xbp::XbpPart> control(zem::XbpZemDialog& d, const std::string& name)
    {
        return zem::listwin::controlOf(*d.drawingArea(), zem::MskAliasget(Value(532), Value(9)).toStr() + "->" + name);
    }
    std::shared_ptr<zem::XbpZemDialog> openTerms(const char* invoice)
    {
        goTo(invoice);
        EXPECT_TRUE(chooseMenu(list(), "Bearbeiten", "Konditionen"));
        return window("532_ZAHLM");
    }
    void saveGallery(zem::XbpZemDialog& d, const char* name)
    {
        const QString path = (QString(W32_GALLERY_DIR) + QStringLiteral("/")) + name;
        ASSERT_TRUE(d.widget()->grab().save(path));
        EXPECT_GT(QFileInfo(path).size(), 2000);
    }

    std::deque<int> answers;
};

// "Konditionen " beside the list follows its item: the amounts, the date and the number are open only on
// the item entered by hand, the customer never, the terms always; the clerk starts in the net days.
TEST_F(ItemDialogs, TheTermsFollowTheListAndOpenTheFieldsOfAManualItemOnly)
{
    openList();
    auto d = openTerms(kManual);
    ASSERT_TRUE(d);
    EXPECT_EQ(xb::trimBlanks(d->getTitle()), "Konditionen");
    EXPECT_EQ(xbp::appFocus(), control(*d, "NETTO")) << "the net days have the focus";
    saveGallery(*d, "openitems_terms.png");
    const struct {
        const char* invoice;
        bool manual;
    } cases[] = {{kManual, true}, {kPosted, false}, {kManual, true}, {"100460", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.invoice);
        goTo(c.invoice);
        ASSERT_EQ(window("532_ZAHLM"), d) << "still the one dialog";
        auto shown = std::dynamic_pointer_cast<zem::XbpGet>(control(*d, "RECHNUNG"));
        ASSERT_TRUE(shown);
        EXPECT_EQ(xb::trimBlanks(shown->editBuffer()), c.invoice) << "the list's item";
        for (const char* f : {"NETTO", "SKTO1TAGE", "SKTO1PCT", "BEMERKUNG"})
            EXPECT_TRUE(control(*d, f)->isEnabled()) << f;
        for (const char* f : {"SUMMEB", "SUMME", "DATUM", "RECHNUNG"})
            EXPECT_EQ(control(*d, f)->isEnabled(), c.manual) << f;
        EXPECT_FALSE(control(*d, "KUNR")->isEnabled());
    }
    // The menu again fronts the open dialog.
    const int masks = zem::ZemMasken::GetNumberMasks();
    ASSERT_TRUE(chooseMenu(list(), "Bearbeiten", "Konditionen"));
    EXPECT_EQ(zem::ZemMasken::GetNumberMasks(), masks);
    EXPECT_EQ(window("532_ZAHLM"), d);
}

// The close writes what the clerk typed with right "K" of the entry; without it the fields take no entry.
// The dialog is gone afterwards and the list has the focus.
TEST_F(ItemDialogs, TheTermsAreWrittenOnCloseOnlyWithRightK)
{
    const struct {
        const char* name;
        unsigned char rights;
        const char* typed;
        const char* netAfter;
    } cases[] = {{"with K", 128, "45", "45,00"}, {"without K", 128 | 32 | 2, "60", "45,00"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        zem::resetKeyRights();
        zem::fileKeyRights("5350118", c.rights);
        EXPECT_EQ(zem::GetKeyRights("5350118").find('K') != std::string::npos, c.rights == 128);
        openList();
        auto d = openTerms(kPosted);
        ASSERT_TRUE(d);
        auto net = std::dynamic_pointer_cast<zem::XbpGet>(control(*d, "NETTO"));
        EXPECT_EQ(xbp::appFocus() == net, c.rights == 128) << "without K the fields take no focus";
        typeInto(net, c.typed);
        press(xbp::appFocus() ? xbp::appFocus() : xbp::PartRef(d), Qt::Key_Escape);
        EXPECT_FALSE(window("532_ZAHLM")) << "Esc closes the dialog";
        EXPECT_EQ(xbp::appFocus(), browse());
        EXPECT_EQ(stored(kPosted, "NETTO"), c.netAfter);
        press(browse(), Qt::Key_Escape);
        ASSERT_FALSE(list());
    }
}

// A value typed and not left by Tab: a click into another field leaves it (written on close), closing the
// window writes it, Esc abandons that one entry (the field's own undo) and still writes the fields left
// before.
TEST_F(ItemDialogs, TheFieldBeingTypedIsWrittenUnlessEscAbandonsIt)
{
    const struct {
        const char* name;
        const char* leave;  // "click", "close" or "esc"
        const char* netAfter;
        const char* daysAfter;
    } cases[] = {{"click into another field, then Esc", "click", "45,00", "7,00"},
                 {"the window closed", "close", "45,00", "7,00"},
                 {"Esc in the field", "esc", "30,00", "7,00"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        storeElsewhere(kPosted, "NETTO", Value(30.0));
        storeElsewhere(kPosted, "SKTO1TAGE", Value(0.0));
        openList();
        auto d = openTerms(kPosted);
        ASSERT_TRUE(d);
        typeInto(std::dynamic_pointer_cast<zem::XbpGet>(control(*d, "SKTO1TAGE")), "7");
        auto net = std::dynamic_pointer_cast<zem::XbpGet>(control(*d, "NETTO"));
        click(net);
        QWindow* w = net->widget()->window()->windowHandle();
        QTest::keyClick(w, Qt::Key_Home);
        QTest::keyClick(w, Qt::Key_End, Qt::ShiftModifier);
        QTest::keyClick(w, Qt::Key_Delete);
        QTest::keyClick(w, Qt::Key_4);
        QTest::keyClick(w, Qt::Key_5);
        settle();
        if (c.leave == std::string("click")) {
            click(control(*d, "BEMERKUNG"));
            press(xbp::appFocus(), Qt::Key_Escape);
        } else if (c.leave == std::string("close")) {
            w->close();
            settle();
        } else {
            press(net, Qt::Key_Escape);
        }
        EXPECT_FALSE(window("532_ZAHLM"));
        EXPECT_EQ(stored(kPosted, "NETTO"), c.netAfter);
        EXPECT_EQ(stored(kPosted, "SKTO1TAGE"), c.daysAfter);
        press(browse(), Qt::Key_Escape);
        ASSERT_FALSE(list());
    }
}

// Another station stores the item while the dialog shows it: its change of another field stays beside the
// clerk's; a change of the same field is written over only when the clerk says so (2462).
TEST_F(ItemDialogs, AnotherStationsChangeOfTheItemIsNotLostSilently)
{
    const struct {
        const char* name;
        const char* otherField;
        const char* otherValue;
        std::vector<int> answersGiven;
        std::vector<int> shownThen;
        const char* net;
        const char* note;
    } cases[] = {
        {"another field", "BEMERKUNG", "Mahnung telefonisch", {}, {}, "45,00", "Mahnung telefonisch"},
        {"the same field, overwritten", "NETTO", "60", {1}, {2462}, "45,00", ""},
        {"the same field, kept", "NETTO", "60", {2}, {2462}, "60,00", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        storeElsewhere(kPosted, "BEMERKUNG", Value(""));
        storeElsewhere(kPosted, "NETTO", Value(30.0));
        openList();
        auto d = openTerms(kPosted);
        ASSERT_TRUE(d);
        storeElsewhere(kPosted, c.otherField, c.otherField == std::string("NETTO") ? Value(60.0) : Value(c.otherValue));
        shown.clear();
        answers = {c.answersGiven.begin(), c.answersGiven.end()};
        typeInto(std::dynamic_pointer_cast<zem::XbpGet>(control(*d, "NETTO")), "45");
        press(xbp::appFocus(), Qt::Key_Escape);
        EXPECT_EQ(shown, c.shownThen);
        EXPECT_EQ(stored(kPosted, "NETTO"), c.net);
        EXPECT_EQ(stored(kPosted, "BEMERKUNG"), c.note);
        if (auto w = window("532_ZAHLM"))
            w->callSlot("close", Value(), Value());
        press(browse(), Qt::Key_Escape);
        ASSERT_FALSE(list());
    }
}

// "OP sperren": reason, date and flag entered; the amounts and the item's keys shown only; the label "am : "
// opens the calendar of the date; the menu again fronts the one dialog. Under the list of one customer
// alone neither dialog opens.
TEST_F(ItemDialogs, TheBlockDialogOpensOnceWithItsCalendarAndNeverWithoutTheList)
{
    openList();
    goTo(kPosted);
    ASSERT_TRUE(chooseMenu(list(), "Bearbeiten", "OP sperren"));
    auto d = window("532SPERRE");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->getTitle(), "OP sperren");
    EXPECT_EQ(xbp::appFocus(), control(*d, "GESPERRTB")) << "the reason has the focus";
    for (const char* f : {"SUMMEB", "SUMME", "KUNR", "DATUM", "RECHNUNG"})
        EXPECT_FALSE(control(*d, f)->isEnabled()) << f;
    const int masks = zem::ZemMasken::GetNumberMasks();
    ASSERT_TRUE(chooseMenu(list(), "Bearbeiten", "OP sperren"));
    EXPECT_EQ(zem::ZemMasken::GetNumberMasks(), masks) << "no second dialog";
    EXPECT_EQ(window("532SPERRE"), d);

    typeInto(std::dynamic_pointer_cast<zem::XbpGet>(control(*d, "GESPERRTB")), "Reklamation");
    typeInto(std::dynamic_pointer_cast<zem::XbpGet>(control(*d, "GESPERRT")), "11122026");
    auto flag = std::dynamic_pointer_cast<zem::XbpchkBox>(control(*d, "GESPERRTF"));
    ASSERT_TRUE(flag);
    press(flag, Qt::Key_Space);
    saveGallery(*d, "openitems_block.png");

    // The label of the date: a click opens the calendar of the field.
    std::shared_ptr<xbp::XbpStatic> dateLabel;
    std::function<void(const xbp::PartRef&)> find = [&](const xbp::PartRef& p) {
        for (const auto& c : p->childList()) {
            if (auto s = std::dynamic_pointer_cast<xbp::XbpStatic>(c); s && xb::trimBlanks(s->caption.toStr()) == "am :")
                dateLabel = s;
            find(c);
        }
    };
    find(d->drawingArea());
    ASSERT_TRUE(dateLabel);
    EXPECT_EQ(dateLabel->widget()->cursor().shape(), Qt::PointingHandCursor);
    click(dateLabel);
    EXPECT_NE(zem::ZemMasken::GetPointer(Value("532CALGET")), 0) << "the calendar of the date is open";
    zem::ZemPickdateClose(Value("532CALGET"));
    settle();

    press(control(*d, "GESPERRTB"), Qt::Key_Escape);
    EXPECT_FALSE(window("532SPERRE"));
    EXPECT_EQ(stored(kPosted, "GESPERRTB"), "Reklamation");
    EXPECT_EQ(stored(kPosted, "GESPERRT"), "20261211");
    EXPECT_EQ(stored(kPosted, "GESPERRTF"), "J");
    press(browse(), Qt::Key_Escape);
    ASSERT_FALSE(list());

    // Only the items of one customer under the address list.
    xb::callFunction("Adressen", xb::Args());
    settle();
    Value args[] = {Value(2000), Value("7020180")};
    xb::callFunction("WOpdKun", xb::Args(args));
    settle();
    ASSERT_TRUE(window("536"));
    op::WOpdZahlM();
    op::WOpdSperre();
    settle();
    EXPECT_FALSE(window("532_ZAHLM"));
    EXPECT_FALSE(window("532SPERRE"));
}

// "Skonto-Mahnkennzeichen" turns the flag of the current item: empty and "N" become "J" with message 1602,
// "J" becomes "N" without one; an item another station holds locked stays as it is.
TEST_F(ItemDialogs, TheFlagToggleUnderTheRecordLock)
{
    openList();
    goTo(kPosted);
    const struct {
        const char* before;
        bool lockedElsewhere;
        const char* after;
        bool said;
    } cases[] = {{"", false, "J", true}, {"N", false, "J", true}, {"J", false, "N", false}, {"N", true, "N", false}};
    zem::ZemDef().set(zem::ZD::NetDelay, Value(0.2));
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("'") + c.before + "'" + (c.lockedElsewhere ? " locked elsewhere" : ""));
        storeField(items(), "SKONTORG", Value(c.before));
        std::unique_ptr<oxa::test::HeldElsewhere> held;
        if (c.lockedElsewhere) {
            held = std::make_unique<oxa::test::HeldElsewhere>(dbe::areaByAlias(browse()->alias())->path(),
                                                              items()->recNo());
            ASSERT_TRUE(held->held());
        }
        shown.clear();
        ASSERT_TRUE(chooseMenu(list(), "Bearbeiten", "Skonto-Mahnkennzeichen"));
        held.reset();
        EXPECT_EQ(stored(kPosted, "SKONTORG"), c.after);
        EXPECT_EQ(std::count(shown.begin(), shown.end(), 1602), c.said ? 1 : 0);
        EXPECT_TRUE(items()->lockedRecords().empty()) << "no lock left";
    }
}

// "Text": the memo dialog of the list over the item's text, stored by Ctrl+S.
TEST_F(ItemDialogs, TheTextOfTheItem)
{
    openList();
    goTo(kPosted);
    ASSERT_TRUE(chooseMenu(list(), "Bearbeiten", "Text"));
    auto d = window("532_TEXT");
    ASSERT_TRUE(d);
    std::shared_ptr<zem::XbpGetMemo> memo;
    for (const auto& c : d->drawingArea()->childList())
        if (auto m = std::dynamic_pointer_cast<zem::XbpGetMemo>(c))
            memo = m;
    ASSERT_TRUE(memo);
    d->widget()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(d->widget(), 30'000));
    type(memo, "Zahlt in zwei Raten");
    EXPECT_EQ(memo->editBuffer(), "Zahlt in zwei Raten");
    press(memo, Qt::Key_S, Qt::ControlModifier);
    press(memo, Qt::Key_Escape);
    EXPECT_FALSE(window("532_TEXT")) << "Esc closes the dialog";
    EXPECT_EQ(stored(kPosted, "TEXT"), "Zahlt in zwei Raten");
}

// WuKunS finds a customer's reference by the whole number in the address list's area and gives the area
// its order back; no address list, no number.
TEST_F(ItemDialogs, TheCustomersReferenceByNumber)
{
    EXPECT_EQ(op::WuKunS(Value("10001")), "") << "no address list open";
    xb::callFunction("Adressen", xb::Args());
    settle();
    dbe::WorkArea* wa = dbe::areaByAlias(zem::MskAliasget(Value(2000), Value(27)).toStr());
    ASSERT_TRUE(wa);
    dbe::OrderLayer* orders = dbe::OrderLayer::of(*wa);
    ASSERT_TRUE(orders);
    const int order = orders->focus();
    const struct {
        const char* number;
        const char* ref;
    } cases[] = {{"10001", "0000000102"}, {"10003", "0000000104"}, {"99999", ""}, {"1", ""}, {"", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(op::WuKunS(Value(c.number), Value("2000"), Value(2000)), c.ref);
        Value byName[] = {Value(c.number)};
        EXPECT_EQ(xb::callFunction("WuKunS", xb::Args(byName)).toStr(), c.ref);
        EXPECT_EQ(orders->focus(), order) << "the order given back";
    }
}

}  // namespace
