// The payment receipt mask beside the list "Forderungen" on a new installation with the demo items, driven
// by keys: its figures for each kind of item (overdue, within the discount, direct debit, paid in part,
// a credit note) with the colour of the rest and the two notes, the message on a blocked item, the bank
// account preselected, a payment typed into the amount field and posted by Enter or "Buchen" with the
// figures read anew, the customer panel's lines by the panel's height, and the mask as a picture.
#include "W32/openitems/paymentmask.h"
#include "W32/openitems/rules.h"
#include "W32/tests/boxtext.h"
#include "W32/tests/demorefs.h"
#include "W32/tests/paymentkeys.h"
#include "W32/tests/stations.h"
#include "W32/tests/w32fixture.h"
#include "app/tests/childrun.h"
#include "WFUNX/controls/datacontrols.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/tools/format.h"
#include "platform/xbp/qtconvert.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFileInfo>
#include <QTest>

#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using xb::Value;
namespace dbe = xb::dbe;
namespace xbp = xb::xbp;
namespace op = w32::openitems;

const xb::Date kToday = xb::Date::fromYmd(2026, 12, 10);

class PaymentMask : public w32test::PaymentKeys<w32test::Session> {
protected:
    void SetUp() override
    {
        w32test::Session::SetUp();
        if (HasFatalFailure())
            return;
        op::setOpToday(kToday);
        // Answers to the questions in turn (1 yes, 2 no); every box is recorded.
        zem::setMessageBoxFn([this](const zem::MessageBox& box) {
            shown.push_back(box.id);
            if (box.hotKeys.empty() || answers.empty())
                return 1;
            const int a = answers.front();
            answers.pop_front();
            return a;
        });
        ASSERT_TRUE(zem::NeUse(Value("MValues")));
        zem::ZemDef().set(zem::ZD::ValAlias, Value(dbe::Alias()));
    }
    void TearDown() override
    {
        op::setOpToday(xb::Date());
        w32test::Session::TearDown();
    }
    static std::shared_ptr<zem::XbpZemDialog> list() { return window("532"); }
    static std::shared_ptr<zem::XbpZemDialog> mask() { return window("532M"); }
    static std::shared_ptr<zem::XbpZemBrowse> browse() { return zem::XbpZemBrowse::of(zem::MskGetTb(Value("532"))); }
    static std::string itemField(const char* name)
    {
        dbe::WorkArea* wa = dbe::areaByAlias(zem::MskAliasget(Value(532), Value(9)).toStr());
        return wa ? xb::trimBlanks(wa->fieldGet(wa->fieldPos(name)).toStr()) : std::string("(no list)");
    }
    static double itemNumber(const char* name)
    {
        dbe::WorkArea* wa = dbe::areaByAlias(zem::MskAliasget(Value(532), Value(9)).toStr());
        return wa ? wa->fieldGet(wa->fieldPos(name)).toNum() : -1;
    }
    static void openList()
    {
        xb::callFunction("WopDeb", xb::Args());
        settle();
    }
    // The list to the item by its number typed into the search field, then Enter on the list: the mask.
    static void showItem(const char* invoice)
    {
        auto b = browse();
        ASSERT_TRUE(b);
        type(b, invoice);
        press(xbp::partFromValue(b->m(zem::TB::TBSearchget)), Qt::Key_Return);
        ASSERT_EQ(itemField("RECHNUNG"), invoice);
        press(b, Qt::Key_Return);
    }
    // The list open, the mask shown on the item with that number: its amount field.
    static std::shared_ptr<zem::XbpGet> amountOn(const char* invoice)
    {
        openList();
        showItem(invoice);
        auto m = mask();
        return m ? amountField(*m) : nullptr;
    }
    // The static texts below a part, each with its position.
    static void statics(const xbp::PartRef& p, std::vector<std::shared_ptr<xbp::XbpStatic>>& out)
    {
        for (const auto& c : p->childList()) {
            if (auto s = std::dynamic_pointer_cast<xbp::XbpStatic>(c); s && !std::dynamic_pointer_cast<zem::XbpZemStatic>(c))
                out.push_back(s);
            statics(c, out);
        }
    }
    // The value text on the row of the label (the text right of it at the field column).
    static std::shared_ptr<xbp::XbpStatic> valueOf(zem::XbpZemDialog& d, const std::string& label)
    {
        std::vector<std::shared_ptr<xbp::XbpStatic>> all;
        statics(d.drawingArea(), all);
        for (const auto& l : all) {
            if (xb::trimBlanks(l->caption.toStr()) != label)
                continue;
            for (const auto& v : all)
                if (v != l && v->parent() == l->parent() && v->currentPos().y == l->currentPos().y &&
                    v->currentPos().x == 140)
                    return v;
        }
        return nullptr;
    }
    static std::string shownText(const std::shared_ptr<xbp::XbpStatic>& s)
    {
        return s ? std::string(xb::trimBlanks(s->caption.toStr())) : std::string("(none)");
    }
    // The note that starts so, trimmed; "(none)" when there is none.
    static std::string note(zem::XbpZemDialog& d, const std::string& start)
    {
        std::vector<std::shared_ptr<xbp::XbpStatic>> all;
        statics(d.drawingArea(), all);
        for (const auto& s : all)
            if (const std::string t = xb::trimBlanks(s->caption.toStr()); t.starts_with(start))
                return t;
        return "(none)";
    }
    static QColor colour(const std::shared_ptr<xbp::XbpStatic>& s)
    {
        QColor c;
        if (s)
            xbp::onGui([&] { c = s->widget()->palette().color(QPalette::WindowText); });
        return c;
    }
    template <typename Part>
    static std::vector<std::shared_ptr<Part>> partsOf(const xbp::PartRef& p)
    {
        std::vector<std::shared_ptr<Part>> parts;
        for (const auto& c : p->childList()) {
            if (auto part = std::dynamic_pointer_cast<Part>(c))
                parts.push_back(part);
            auto inner = partsOf<Part>(c);
            parts.insert(parts.end(), inner.begin(), inner.end());
        }
        return parts;
    }
    static std::shared_ptr<xbp::XbpPushButton> postButton(zem::XbpZemDialog& d)
    {
        for (const auto& b : partsOf<xbp::XbpPushButton>(d.drawingArea()))
            if (b->caption.toStr() == "Buchen")
                return b;
        return nullptr;
    }
    // The customer panel's texts, top first, blank ones included.
    static std::vector<std::string> panel(zem::XbpZemStatic& grp)
    {
        std::vector<std::shared_ptr<xbp::XbpStatic>> all;
        statics(grp.self(), all);
        std::stable_sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a->currentPos().y > b->currentPos().y; });
        std::vector<std::string> out;
        for (const auto& s : all)
            out.push_back(xb::trimBlanks(s->caption.toStr()));
        return out;
    }

    // The rows of the payment archive ("number amount").
    static std::vector<std::string> archivedPayments()
    {
        std::vector<std::string> rows;
        EXPECT_TRUE(zem::NeUse(Value("WZlgEin"), Value("ARCH")));
        dbe::WorkArea* arch = dbe::areaByAlias("ARCH");
        for (uint32_t r = 1; arch && r <= arch->lastRec(); ++r)
            if (arch->goTo(r) && !arch->deleted())
                rows.push_back(xb::trimBlanks(arch->fieldGet(arch->fieldPos("RECHNUNG")).toStr()) + " " +
                               xb::trimBlanks(xb::xbStr(arch->fieldGet(arch->fieldPos("SUMMEB")).toNum(), 12, 2)));
        zem::NeUse(Value(), Value("ARCH"));
        return rows;
    }

    std::deque<int> answers;
};

// The figures of each demo item on 10.12.2026: the amount field, the value texts, the two notes and the
// colour of the rest (pink when due before today).
TEST_F(PaymentMask, FiguresOfEachKindOfItem)
{
    struct Case {
        const char* invoice;
        const char* name;
        std::map<std::string, std::string> values;  // label: text shown
        double amount;
        const char* lessDiscount;  // note beside "Betrag brutto"
        const char* discount;      // note below "fällig am"
        bool overdue;
        std::vector<int> shown;
    };
    const Case cases[] = {
        {"100412", "past its net term and its discount",
         {{"offene Forderung :", "1.000,00"}, {"bereits gezahlt :", ""}, {"abzlg. Skonto :", ""},
          {"Gesamt Forderung :", "1.000,00"}, {"bis zum :", "15.10.2026"}, {"Skonto :", "2,00%"},
          {"fällig am :", "14.11.2026"}, {"Betrag brutto :", "1.000,00"}, {"Betrag netto :", "934,58"},
          {"Kunde :", "10000"}, {"vom :", "15.10.2026"}, {"Rechnungs-Nr. :", "100412"}},
         1000.00, "(abzgl. Skonto : 980,00)", "(Skontobetrag  : 20,00)", true, {}},
        {"100458", "within its discount",
         {{"offene Forderung :", "440,41"}, {"abzlg. Skonto :", "8,99"}, {"bis zum :", "15.12.2026"},
          {"Skonto :", "2,00%"}, {"fällig am :", "15.12.2026"}, {"Betrag brutto :", "449,40"}},
         440.41, "(abzgl. Skonto : 440,41)", "(Skontobetrag  : 8,99)", false, {}},
        {"100430", "direct debit: the amount after discount, due on the invoice date",
         {{"offene Forderung :", "622,74"}, {"abzlg. Skonto :", "19,26"}, {"Skonto :", "3,00%"},
          {"fällig am :", "10.11.2026"}, {"Kunde :", "10001"}},
         622.74, "(abzgl. Skonto : 622,74)", "(Skontobetrag  : 19,26)", true, {}},
        {"100205", "paid in part and blocked: the message first",
         {{"offene Forderung :", "784,00"}, {"bereits gezahlt :", "500,00"}, {"Skonto :", "0,00%"},
          {"fällig am :", "12.03.2026"}, {"Gesamt Forderung :", "1.284,00"}},
         784.00, "(abzgl. Skonto : 1.284,00)", "(Skontobetrag  : 0,00)", true, {2340}},
        {"100460", "a credit note",
         {{"offene Forderung :", "-53,50"}, {"abzlg. Skonto :", ""}, {"fällig am :", "02.01.2027"}},
         -53.50, "(abzgl. Skonto : -53,50)", "(Skontobetrag  : 0,00)", false, {}},
    };
    openList();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.invoice) + ": " + c.name);
        shown.clear();
        showItem(c.invoice);
        EXPECT_EQ(shown, c.shown);
        auto m = mask();
        ASSERT_TRUE(m);
        EXPECT_TRUE(m->isVisible());
        EXPECT_EQ(m->getTitle(), "Maske Forderungen");
        for (const auto& [label, text] : c.values)
            EXPECT_EQ(shownText(valueOf(*m, label)), text) << label;
        auto amount = amountField(*m);
        ASSERT_TRUE(amount);
        EXPECT_DOUBLE_EQ(amount->m(zem::GM::value).toNum(), c.amount);
        EXPECT_EQ(xbp::appFocus(), amount) << "the amount has the focus";
        EXPECT_EQ(note(*m, "(abzgl."), c.lessDiscount);
        EXPECT_EQ(note(*m, "(Skontobetrag"), c.discount);
        EXPECT_EQ(colour(valueOf(*m, "offene Forderung :")), xbp::colorFromXb(c.overdue ? xb::xbe::clr::PINK : xb::xbe::clr::BLUE));
        press(amount, Qt::Key_Escape);
        EXPECT_FALSE(m->isVisible()) << "Esc hides the mask";
    }
}

// A payment belongs to the item the clerk chose in the list and saw in the mask, whatever the list does
// until it is posted. Another station (this program run again) adds items ahead of it while the list reads
// its page again, or pays it, or books a part of it; the list is refreshed as the idle loop does, then
// the clerk presses Enter in the amount field. The list stays on the item, and the payment lands on it or,
// when it is gone or changed, on no item (2621, 2622).
TEST_F(PaymentMask, APaymentLandsOnTheChosenItemWhateverTheListDoes)
{
    struct Case {
        const char* name;
        const char* invoice;    // the item chosen
        const char* elsewhere;  // what the other station does (OXA_ITEMS_DO)
        bool whileReading;      // while the refresh reads the list's page (else before it)
        std::vector<int> shown;
        std::vector<std::string> archived;  // this station's payment in the archive ("number amount")
    };
    const Case cases[] = {
        {"three items added ahead while the page is read", "100412", "ahead", true, {}, {"100412 1000.00"}},
        {"paid and deleted at the other station", "100430", "paid:100430", false, {op::paymsg::ItemGone}, {}},
        {"400.00 booked at the other station", "100458", "part:100458", false, {op::paymsg::ItemChanged}, {}},
    };
    // The open items by number with their paid amounts, and the rows of the payment archive.
    const auto items = [] {
        std::map<std::string, std::string> paid;
        dbe::WorkArea* wa = dbe::areaByAlias(zem::MskAliasget(Value(532), Value(9)).toStr());
        const uint32_t rec = wa->recNo();
        for (uint32_t r = 1; r <= wa->lastRec(); ++r)
            if (wa->goTo(r) && !wa->deleted())
                paid[xb::trimBlanks(wa->fieldGet(wa->fieldPos("RECHNUNG")).toStr())] =
                    xb::trimBlanks(xb::xbStr(wa->fieldGet(wa->fieldPos("BEZAHLT")).toNum(), 12, 2));
        wa->goTo(rec);
        return paid;
    };
    const auto archive = archivedPayments;
    openList();
    auto b = browse();
    ASSERT_TRUE(b);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        showItem(c.invoice);
        auto m = mask();
        ASSERT_TRUE(m && m->isVisible());
        auto amount = amountField(*m);
        ASSERT_TRUE(amount);
        const auto other = [&] {
            const oxatest::ChildRun r = oxatest::runChild(
                "/proc/self/exe", {"--gtest_filter=ItemsElsewhere.ChangeTheOpenItems"},
                {300, 0,
                 {{"OXA_ITEMS_ROOT", temp.path().string()}, {"OXA_ITEMS_DO", c.elsewhere}, {"QT_QPA_PLATFORM", "offscreen"}},
                 {}});
            EXPECT_EQ(r.status, 0) << r.out << r.err;
        };
        // The other station's change lands between the rows the refresh passes upwards and those it reads.
        const Value skip = b->skipBlock;
        bool changed = false;
        if (c.whileReading)
            b->skipBlock = Value(xb::makeBlock([&](xb::Args a) {
                const Value moved = xb::evalBlockWith(skip, a.empty() ? Value() : a[0]);
                if (!changed && !a.empty() && a[0].toNum() < 0) {
                    changed = true;
                    other();
                }
                return moved;
            }));
        else
            other();
        shown.clear();
        zem::XbpZemBrowse::TbUpdate();
        settle();
        b->skipBlock = skip;
        std::map<std::string, std::string> before = items();
        const std::vector<std::string> archivedBefore = archive();
        EXPECT_EQ(changed, c.whileReading);
        if (c.whileReading) {
            EXPECT_EQ(itemField("RECHNUNG"), c.invoice) << "the list stays on the chosen item";
        }
        press(amount, Qt::Key_Return);
        EXPECT_EQ(shown, c.shown);
        std::map<std::string, std::string> after = items();
        if (!c.archived.empty()) {
            EXPECT_FALSE(after.count(c.invoice)) << "the chosen item settled";
            before.erase(c.invoice);
        }
        EXPECT_EQ(after, before) << "no other item paid";
        std::vector<std::string> added = archive();
        added.erase(added.begin(), added.begin() + long(std::min(added.size(), archivedBefore.size())));
        EXPECT_EQ(added, c.archived);
        EXPECT_FALSE(m->isVisible());
    }
}

// Another station: this program run again with OXA_ITEMS_ROOT set logs in on that installation and changes
// the open items as OXA_ITEMS_DO says: "ahead" adds the items 100300 to 100302 of 100.00 (ahead of 100412
// in the list's order), "paid:N" books the whole of item N and deletes it as a settling payment does,
// "part:N" books 400.00 on it.
TEST(ItemsElsewhere, ChangeTheOpenItems)
{
    const char* root = std::getenv("OXA_ITEMS_ROOT");
    if (!root)
        GTEST_SKIP() << "started by the payment mask tests as another station";
    ASSERT_TRUE(w32test::startStation(root));
    ASSERT_TRUE(zem::NeUse(Value("Wopdeb"), Value("OTHER")));
    dbe::WorkArea* wa = dbe::areaByAlias("OTHER");
    const std::string what = std::getenv("OXA_ITEMS_DO") ? std::getenv("OXA_ITEMS_DO") : "";
    const auto put = [&](const char* name, const Value& v) { ASSERT_TRUE(wa->fieldPut(wa->fieldPos(name), v)) << name; };
    if (what == "ahead") {
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(wa->append());
            put("TYP", Value("R"));
            put("RECHNUNG", Value(std::to_string(100300 + i)));
            put("DATUM", Value(xb::Date::fromYmd(2026, 11, 1)));
            put("KUNR", Value("10000"));
            put("DATAREFNRK", Value("0000000101"));
            put("SUMMEB", Value(100.0));
            ASSERT_TRUE(wa->commit());
            wa->unlock();
        }
        return;
    }
    const size_t colon = what.find(':');
    ASSERT_NE(colon, std::string::npos) << what;
    const std::string invoice = what.substr(colon + 1);
    bool found = false;
    for (uint32_t r = 1; r <= wa->lastRec() && !found; ++r)
        found = wa->goTo(r) && !wa->deleted() && xb::trimBlanks(wa->fieldGet(wa->fieldPos("RECHNUNG")).toStr()) == invoice;
    ASSERT_TRUE(found) << invoice;
    ASSERT_TRUE(wa->lockRecord(wa->recNo()));
    const bool paid = what.starts_with("paid");
    put("BEZAHLT", Value(paid ? wa->fieldGet(wa->fieldPos("SUMMEB")).toNum() : 400.0));
    if (paid) {
        ASSERT_TRUE(wa->deleteRecord());
    }
    ASSERT_TRUE(wa->commit());
    wa->unlock();
}

// A payment typed into the marked amount and posted by Enter, then one by "Buchen": the item's paid
// amount grows, the list and its footer show the rest, and the mask, shown again, the new figures.
// The demo's one bank account is not preselected (the clerk names it); bookings are off in the demo.
TEST_F(PaymentMask, APaymentTypedAndPostedByEnterOrBuchen)
{
    openList();
    showItem("100412");
    auto m = mask();
    ASSERT_TRUE(m);
    auto boxes = partsOf<zem::XbpGetCombobox>(m->drawingArea());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(xb::trimBlanks(boxes[0]->editBuffer()), "") << "one bank account: none preselected";
    auto amount = amountField(*m);
    ASSERT_TRUE(amount);
    ASSERT_EQ(xbp::appFocus(), amount);
    const auto marked = amount->queryMarked();
    EXPECT_EQ(marked.first, 1);
    EXPECT_GE(marked.second, int(xb::trimBlanks(amount->editBuffer()).size())) << "the amount marked whole";
    // 400 paid of 1,000: the rest stays open ("Nein" to settling, "Nein" to booking the difference).
    answers = {2, 2};
    type(amount, "400");
    press(amount, Qt::Key_Return);
    EXPECT_EQ(shown, (std::vector<int>{2600, 2602}));
    EXPECT_EQ(itemNumber("BEZAHLT"), 400.0);
    EXPECT_FALSE(m->isVisible()) << "the posting hides the mask";
    EXPECT_EQ(xbp::appFocus(), browse()) << "the list has the focus";
    // Shown again on the same item: the figures of the new paid amount.
    press(browse(), Qt::Key_Return);
    EXPECT_EQ(shownText(valueOf(*m, "offene Forderung :")), "600,00");
    EXPECT_EQ(shownText(valueOf(*m, "bereits gezahlt :")), "400,00");
    EXPECT_DOUBLE_EQ(amount->m(zem::GM::value).toNum(), 600.0);

    // The rest by the button: no question, the item is settled and leaves the list.
    shown.clear();
    click(postButton(*m));
    EXPECT_TRUE(shown.empty()) << ::testing::PrintToString(shown);
    EXPECT_NE(itemField("RECHNUNG"), "100412");
    for (int r = 1; r <= browse()->filledRows(); ++r)
        EXPECT_NE(xb::trimBlanks(browse()->cellText(r, 1)), "100412");
    // The mask shows the item the list now stands on.
    press(browse(), Qt::Key_Return);
    EXPECT_EQ(shownText(valueOf(*m, "Rechnungs-Nr. :")), itemField("RECHNUNG"));
}

// The bank accounts of the combo box: the names of the ledger accounts of kind "B" in their order, other
// kinds after the first "B" passed by; with two or more the last is preselected, with one or none nothing.
TEST_F(PaymentMask, BankAccountsAndThePreselectedOne)
{
    struct Case {
        const char* name;
        std::function<void()> arrange;  // what the ledger accounts become before the list opens
        std::vector<std::string> items;
        const char* preselected;
    };
    auto allBanksTo = [](const char* kind) {
        ASSERT_TRUE(zem::NeUse(Value("Wkonten"), Value("KTO")));
        dbe::WorkArea* wa = dbe::areaByAlias("KTO");
        for (uint32_t r = 1; r <= wa->lastRec(); ++r)
            if (wa->goTo(r) && xb::trimBlanks(wa->fieldGet(wa->fieldPos("KENNUNG")).toStr()) == "B")
                storeField(wa, "KENNUNG", Value(kind));
        zem::NeUse(Value(), Value("KTO"));
    };
    const Case cases[] = {
        {"the demo's one bank account", [] {}, {"Bank"}, ""},
        {"two, another kind after them",
         [] {
             seed("Wkonten", {{{"KENNUNG", Value("B")}, {"KONTO", Value(1210)}, {"KONTOBEZ", Value("Postbank")}},
                              {{"KENNUNG", Value("S")}, {"KONTO", Value(8736)}, {"KONTOBEZ", Value("Skonto")}}});
         },
         {"Bank", "Postbank"}, "Postbank"},
        {"none of kind B", [&] { allBanksTo("K"); }, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        openList();
        showItem("100458");
        auto m = mask();
        ASSERT_TRUE(m);
        auto boxes = partsOf<zem::XbpGetCombobox>(m->drawingArea());
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(xb::trimBlanks(boxes[0]->editBuffer()), c.preselected);
        std::vector<std::string> items;
        const Value listed = boxes[0]->getItems();
        for (const Value& v : listed.asArray().items)
            items.push_back(v.toStr());
        EXPECT_EQ(items, c.items);
        if (c.items.size() == 2) {
            const QString path = (QString(W32_GALLERY_DIR) + QStringLiteral("/openitems_payment.png"));
            ASSERT_TRUE(m->widget()->grab().save(path));
            EXPECT_GT(QFileInfo(path).size(), 2000);
        }
        press(amountField(*m), Qt::Key_Escape);
        press(browse(), Qt::Key_Escape);
        ASSERT_FALSE(list()) << "the list closes";
    }
}

// The list of one customer under the address list has the same mask ("536M") over its own areas.
TEST_F(PaymentMask, TheCustomerListHasItsPaymentMask)
{
    xb::callFunction("Adressen", xb::Args());
    settle();
    // The address list by keys on a customer with open items.
    auto addresses = zem::XbpZemBrowse::of(zem::MskGetTb(Value("2000")));
    ASSERT_TRUE(addresses);
    const auto ref = [&] {
        dbe::WorkArea* a = dbe::areaByAlias(addresses->alias());
        return a ? xb::trimBlanks(a->fieldGet(a->fieldPos("DATAREFNR")).toStr()) : std::string();
    };
    for (int i = 0; i < 20 && ref() != kMueller; ++i)
        press(addresses, Qt::Key_Down);
    ASSERT_EQ(ref(), kMueller);
    Value args[] = {Value(2000), Value("7020180")};
    xb::callFunction("WOpdKun", xb::Args(args));
    settle();
    auto b = zem::XbpZemBrowse::of(zem::MskGetTb(Value("536")));
    ASSERT_TRUE(b);
    press(b, Qt::Key_Return);
    auto m = window("536M");
    ASSERT_TRUE(m);
    EXPECT_TRUE(m->isVisible());
    dbe::WorkArea* wa = dbe::areaByAlias(b->alias());
    ASSERT_TRUE(wa && !wa->eof());
    EXPECT_EQ(shownText(valueOf(*m, "Rechnungs-Nr. :")), xb::trimBlanks(wa->fieldGet(wa->fieldPos("RECHNUNG")).toStr()));
    EXPECT_EQ(shownText(valueOf(*m, "Kunde :")), xb::trimBlanks(wa->fieldGet(wa->fieldPos("KUNR")).toStr()));
}

// The customer panel by the lines that fit its height: seven show the name and additions only, eight to
// twelve the address as well, thirteen and more the item's delivery and invoice addresses; an empty
// addition takes no line. An item without a known customer leaves every line blank.
TEST_F(PaymentMask, TheCustomerPanelShowsWhatFitsItsHeight)
{
    seed("AZAdr", {{{"DATAREFNR", Value("0000000901")}, {"DATAREFNRK", Value("0000000101")}, {"NAME", Value("Lager Müller")},
                    {"ORT", Value("Esslingen")}},
                   {{"DATAREFNR", Value("0000000902")}, {"DATAREFNRK", Value("0000000101")}, {"NAME", Value("Müller Verwaltung")},
                    {"ORT", Value("Ludwigsburg")}}});
    openList();
    dbe::WorkArea* items = dbe::areaByAlias(zem::MskAliasget(Value(532), Value(9)).toStr());
    ASSERT_TRUE(items);
    showItem("100412");
    press(amountField(*mask()), Qt::Key_Escape);
    const double row = zem::ZemDef().fs(zem::fs::RowHeight).toNum();
    const std::vector<std::string> address{"Buchhandlung Müller & Söhne", "Inh. Jürgen Müller", "Königstraße 12", "",
                                           "D 70173 Stuttgart", "", "Telefon : 0711 2261490"};
    struct Case {
        int lines;
        bool extra;
        const char* ref;  // the item's customer
        std::vector<std::string> shown;
    };
    auto upTo = [&](size_t n) { return std::vector<std::string>(address.begin(), address.begin() + long(n)); };
    std::vector<std::string> withExtra = address;
    withExtra.insert(withExtra.end(), {"", "", "LA: Lager Müller Esslingen", "RA: Müller Verwaltung Ludwigsburg"});
    std::vector<std::string> withoutExtra = address;
    withoutExtra.insert(withoutExtra.end(), {"", ""});
    const Case cases[] = {
        {7, true, "0000000101", upTo(2)},
        {8, true, "0000000101", address},
        {12, true, "0000000101", address},
        {13, false, "0000000101", withoutExtra},
        {13, true, "0000000101", withExtra},
        {15, true, "0000000101", withExtra},
        {15, true, "0000009999", {}},
    };
    const uint32_t rec = items->recNo();
    openCaller();
    finishCaller();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.lines) + " lines" + (c.extra ? " with extra addresses" : "") + ", " + c.ref);
        items->goTo(rec);
        storeField(items, "DATAREFNRK", Value(c.ref));
        storeField(items, "DATAREFNR1", Value(c.extra ? "0000000901" : ""));
        storeField(items, "DATAREFNR2", Value(c.extra ? "0000000902" : ""));
        // The reference text at the top; the panel goes down to 20 pixels above the bottom.
        const double top = 20 + (c.lines - 1) * row;
        auto grp = zem::GrpStdOPen({.owner = Value(caller->drawingArea()), .x = Value(0), .y = Value(0),
                                    .lx = Value(400), .ly = Value(top + 40)});
        auto ref = grp->DispTExt(Value("Bezug"), Value::array({Value(5), Value(top)}), Value::array({Value(50), Value(14)}));
        Value customer;
        const Value lines = op::WuKunDisp(Value(ref), Value(browse()), Value(grp), Value(), customer);
        ASSERT_EQ(lines.arrayLen(), size_t(c.lines));
        EXPECT_EQ(customer.toStr(), c.ref);
        std::vector<std::string> texts;
        for (const Value& l : lines.asArray().items)
            texts.push_back(xb::trimBlanks(std::dynamic_pointer_cast<xbp::XbpStatic>(xbp::partFromValue(l))->caption.toStr()));
        std::vector<std::string> expected = c.shown;
        expected.resize(size_t(c.lines));
        EXPECT_EQ(texts, expected);
        // A second run blanks the lines and fills them again.
        Value again;
        EXPECT_EQ(op::WuKunDisp(Value(ref), Value(browse()), Value(grp), lines, again).arrayLen(), size_t(c.lines));
        grp->destroy();
    }
}

// "Bearbeiten" → "Beleg anzeigen": the archive of all invoices on the posted invoice of the item, by its
// number and date (another invoice of that number and another date is passed by); none archived: 2010.
TEST_F(PaymentMask, TheInvoiceOfTheItemFromTheArchive)
{
    seed("Whrech", {{{"RECHNUNG", Value("100412")}, {"DATUM", Value(xb::Date::fromYmd(2025, 10, 15))},
                     {"KUNR", Value("10002")}, {"SUMMEB", Value(12.0)}},
                    {{"RECHNUNG", Value("100412")}, {"DATUM", Value(xb::Date::fromYmd(2026, 10, 15))},
                     {"KUNR", Value("10000")}, {"SUMMEB", Value(1000.0)}}});
    struct Case {
        const char* invoice;
        bool archived;
    };
    openList();
    for (const Case& c : {Case{"100458", false}, Case{"100412", true}}) {
        SCOPED_TRACE(c.invoice);
        shown.clear();
        showItem(c.invoice);
        press(amountField(*mask()), Qt::Key_Escape);
        ASSERT_TRUE(chooseMenu(list(), "Bearbeiten", "Beleg anzeigen"));
        EXPECT_EQ(shown, c.archived ? std::vector<int>{} : std::vector<int>{2010});
        auto archive = window("2545");
        ASSERT_EQ(bool(archive), c.archived);
        if (!archive)
            continue;
        dbe::WorkArea* wa = dbe::areaByAlias(archive->cargo[2].toStr());
        ASSERT_TRUE(wa);
        EXPECT_EQ(xb::trimBlanks(wa->fieldGet(wa->fieldPos("RECHNUNG")).toStr()), "100412");
        EXPECT_EQ(wa->fieldGet(wa->fieldPos("DATUM")).toDate(), xb::Date::fromYmd(2026, 10, 15));
        EXPECT_EQ(wa->fieldGet(wa->fieldPos("KUNR")).toStr(), "10000");
    }
}

// What the posting refuses before it writes anything, as the clerk meets it in the mask: a cash discount
// whose account is empty in the parameters (it would reach the accounting program as account 0), and a
// payment without its date (emptied; an impossible date the field itself refuses). Nothing is written;
// with the date mended and the account entered the same payment goes through.
TEST_F(PaymentMask, AnEmptyDiscountAccountAndAnEmptyDateAreRefused)
{
    // Bookings on, a second bank account (so that the last one is preselected), no discount accounts.
    seed("Wkonten", {{{"KENNUNG", Value("B")}, {"KONTO", Value(1210)}, {"KONTOBEZ", Value("Postbank")}}});
    dbe::WorkArea* params = dbe::areaByAlias(zem::ZemDef().get(zem::ZD::ValAlias).toStr());
    ASSERT_TRUE(params);
    params->goTop();
    storeField(params, "ZEDATEV", Value("J"));
    storeField(params, "DATEVAN", Value("J"));
    for (const char* f : {"SKONTOWA1", "SKONTOWA2", "SKONTOWAF", "SKONTOWAA"})
        storeField(params, f, Value(""));
    auto written = [] {
        size_t n = 0;
        for (const char* table : {"Wzlgein", "DtvBuch"}) {
            EXPECT_TRUE(zem::NeUse(Value(table), Value("CNT")));
            dbe::WorkArea* wa = dbe::areaByAlias("CNT");
            for (uint32_t r = 1; wa && r <= wa->lastRec(); ++r)
                n += wa->goTo(r) && !wa->deleted();
            zem::NeUse(Value(), Value("CNT"));
        }
        return n;
    };
    const size_t before = written();
    openList();
    showItem("100458");
    auto m = mask();
    ASSERT_TRUE(m);
    std::shared_ptr<zem::XbpGet> date;
    for (const auto& g : partsOf<zem::XbpGet>(m->drawingArea()))
        if (g->m(zem::GM::value).isDate())
            date = g;
    ASSERT_TRUE(date);

    // 440.41 of 449.40 paid, the rest settled as discount ("Ja", "Ja"): no discount account.
    answers = {1, 1};
    shown.clear();
    type(amountField(*m), "440.41");
    press(amountField(*m), Qt::Key_Return);
    EXPECT_EQ(shown, (std::vector<int>{2600, 2601, 2606}));
    EXPECT_EQ(itemNumber("BEZAHLT"), 0.0);
    EXPECT_EQ(written(), before);

    // The discount account entered; the date emptied, then an impossible one typed.
    storeField(params, "SKONTOWA2", Value("8735"));
    press(browse(), Qt::Key_Return);
    shown.clear();
    EXPECT_FALSE(typeInto(date, "31022026")) << "the field keeps the focus";
    EXPECT_EQ(shown, std::vector<int>{2050});
    EXPECT_TRUE(typeInto(date, ""));
    shown.clear();
    type(amountField(*m), "440.41");
    press(amountField(*m), Qt::Key_Return);
    EXPECT_EQ(shown, std::vector<int>{2620}) << "refused before any question";
    click(postButton(*m));
    EXPECT_EQ(shown, (std::vector<int>{2620, 2620}));
    EXPECT_EQ(itemNumber("BEZAHLT"), 0.0);
    EXPECT_EQ(written(), before);
    EXPECT_TRUE(m->isVisible()) << "the mask stays for the date";
    EXPECT_EQ(xbp::appFocus(), date);

    // The date given: the payment and its discount are posted.
    answers = {1, 1};
    shown.clear();
    EXPECT_TRUE(typeInto(date, "10122026"));
    press(amountField(*m), Qt::Key_Return);
    EXPECT_EQ(shown, (std::vector<int>{2600, 2601}));
    EXPECT_EQ(written(), before + 3) << "the archive row, bank and discount lines";
}

// A bank account whose name fills the ledger's 40 characters stands whole in the box, preselected or
// chosen from the open list by keys, and the payment posted with bookings on goes to it instead of being
// refused for want of a bank account.
TEST_F(PaymentMask, ABankAccountWithALongNameIsTakenWhole)
{
    const std::string name = "Kreissparkasse Esslingen Geschäftskonto";
    seed("Wkonten", {{{"KENNUNG", Value("B")}, {"KONTO", Value(1220)}, {"KONTOBEZ", Value(name)}}});
    dbe::WorkArea* params = dbe::areaByAlias(zem::ZemDef().get(zem::ZD::ValAlias).toStr());
    ASSERT_TRUE(params);
    params->goTop();
    storeField(params, "ZEDATEV", Value("J"));
    storeField(params, "DATEVAN", Value("J"));
    // The bank lines of the journal ("account cents").
    const auto bankLines = [] {
        std::vector<std::string> lines;
        EXPECT_TRUE(zem::NeUse(Value("DtvBuch"), Value("CNT")));
        dbe::WorkArea* wa = dbe::areaByAlias("CNT");
        for (uint32_t r = 1; wa && r <= wa->lastRec(); ++r)
            if (wa->goTo(r) && !wa->deleted())
                lines.push_back(xb::trimBlanks(wa->fieldGet(wa->fieldPos("KONTO")).toStr()) + " " +
                                xb::trimBlanks(wa->fieldGet(wa->fieldPos("ERLOES0")).toStr()));
        zem::NeUse(Value(), Value("CNT"));
        return lines;
    };
    for (bool chosen : {false, true}) {
        SCOPED_TRACE(chosen ? "chosen by keys" : "preselected");
        auto amount = amountOn(chosen ? "100430" : "100412");
        ASSERT_TRUE(amount);
        auto boxes = partsOf<zem::XbpGetCombobox>(mask()->drawingArea());
        ASSERT_EQ(boxes.size(), 1u);
        auto* box = qobject_cast<QComboBox*>(boxes[0]->widget());
        ASSERT_TRUE(box);
        if (chosen) {
            // "Bank" first, then the long one again from the open list.
            const int row = box->findText(QString::fromStdString(name));
            ASSERT_GE(row, 0);
            for (int want : {1 - row, row}) {
                press(boxes[0], Qt::Key_Down, Qt::AltModifier);
                ASSERT_TRUE(box->view()->isVisible());
                QWindow* popup = keytest::keyWindow(box);
                for (int i = 0; i < box->count() && box->view()->currentIndex().row() != want; ++i) {
                    QTest::keyClick(popup, box->view()->currentIndex().row() < want ? Qt::Key_Down : Qt::Key_Up);
                    settle();
                }
                QTest::keyClick(popup, Qt::Key_Return);
                settle();
            }
        }
        EXPECT_EQ(xb::trimBlanks(boxes[0]->editBuffer()), name);
        const size_t before = bankLines().size();
        shown.clear();
        answers = {2, 2};
        press(amount, Qt::Key_A, Qt::ControlModifier);
        type(amount, "100");
        press(amount, Qt::Key_Return);
        EXPECT_EQ(shown, (std::vector<int>{2600, 2602})) << "the rest stays open";
        const std::vector<std::string> lines = bankLines();
        ASSERT_GT(lines.size(), before) << "the payment is booked";
        EXPECT_EQ(lines[before], "1220 10000") << ::testing::PrintToString(lines);
    }
}

}  // namespace

namespace {

// An amount the field cannot hold as typed, typed over the proposed one and posted by Enter or
// "Buchen": a date (not 20,20), a third decimal (not rounded), a ninth digit (not cut), points that are
// neither thousands points nor the decimal key (not 1,00). The message names
// the field by its label, nothing is posted and the focus stays; typed as the field holds it, the payment
// goes through.
TEST_F(PaymentMask, AnAmountTheFieldCannotHoldAsTypedIsNotPosted)
{
    auto amount = amountOn("100412");
    ASSERT_TRUE(amount);
    auto m = mask();
    const struct {
        const char* typed;
        const char* why;
    } cases[] = {
        {"20.12.2026", "das Feld \"Eingang\" nimmt nur eine Zahl auf, nicht 20.12.2026"},
        {"20,125", "das Feld \"Eingang\" nimmt höchstens 2 Nachkommastellen auf, nicht 20,125"},
        {"123456789", "das Feld \"Eingang\" nimmt höchstens 8 Stellen vor dem Komma auf, nicht 123456789"},
        {"123.456.789", "das Feld \"Eingang\" nimmt höchstens 8 Stellen vor dem Komma auf, nicht 123.456.789"},
        {"1.000.5", "das Feld \"Eingang\" nimmt nur eine Zahl auf, nicht 1.000.5"},
        {"1,000.00", "das Feld \"Eingang\" nimmt nur eine Zahl auf, nicht 1,000.00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        for (bool byButton : {false, true}) {
            SCOPED_TRACE(byButton ? "Buchen" : "Enter");
            shown.clear();
            w32test::BoxTexts box;
            press(amount, Qt::Key_A, Qt::ControlModifier);
            type(amount, c.typed);
            if (byButton)
                click(postButton(*m));
            else
                press(amount, Qt::Key_Return);
            EXPECT_EQ(shown, std::vector<int>{zem::getmsg::NotAsTyped});
            EXPECT_NE(w32test::oneBlank(box.last).find(c.why), std::string::npos) << box.last;
            EXPECT_EQ(itemNumber("BEZAHLT"), 0.0) << "nothing posted";
            EXPECT_TRUE(m->isVisible());
            EXPECT_EQ(xbp::appFocus(), amount);
        }
    }
    // Typed as the field holds it: 400 paid of 1,000, the rest stays open.
    answers = {2, 2};
    shown.clear();
    press(amount, Qt::Key_A, Qt::ControlModifier);
    type(amount, "400");
    press(amount, Qt::Key_Return);
    EXPECT_EQ(shown, (std::vector<int>{2600, 2602}));
    EXPECT_EQ(itemNumber("BEZAHLT"), 400.0);
}

// An amount typed with thousands points is read as a German reads it: "1.000" on the item of 1,000 pays
// it whole, posted by Enter without the difference question, and "1.234,5" typed before shows as
// "1.234,50" when the field is left.
TEST_F(PaymentMask, AnAmountWithThousandsPointsIsPaidAsAGermanReadsIt)
{
    auto amount = amountOn("100412");
    ASSERT_TRUE(amount);
    press(amount, Qt::Key_A, Qt::ControlModifier);
    type(amount, "1.234,5");
    press(amount, Qt::Key_Tab);
    EXPECT_TRUE(shown.empty()) << ::testing::PrintToString(shown);
    EXPECT_EQ(xb::trimBlanks(amount->editBuffer()), "1.234,50");
    EXPECT_DOUBLE_EQ(amount->m(zem::GM::value).toNum(), 1234.5);
    press(amount, Qt::Key_A, Qt::ControlModifier);
    type(amount, "1.000");
    press(amount, Qt::Key_Return);
    EXPECT_TRUE(shown.empty()) << "no question: the item is paid whole " << ::testing::PrintToString(shown);
    EXPECT_NE(itemField("RECHNUNG"), "100412") << "the item settled and left the list";
    const std::vector<std::string> archived = archivedPayments();
    ASSERT_FALSE(archived.empty());
    EXPECT_EQ(archived.back(), "100412 1000.00");
}

}  // namespace
