// "Zahlungsarchiv" on a new installation with the demo items and payments in the archive: opened from the
// list "Forderungen" it follows the list's item (by its posted document, an item entered by hand by its
// number and date) until it is closed; opened from the main menu it follows nothing; an invoice number
// given positions it; it offers nothing that writes.
#include "W32/openitems/paymentarchive.h"
#include "W32/tests/w32fixture.h"
#include "WFUNX/registry/aliasslots.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/dbe/order.h"

#include <QFileInfo>

namespace {

using xb::Value;
namespace dbe = xb::dbe;
namespace xbp = xb::xbp;
namespace op = w32::openitems;

class PaymentArchive : public w32test::Session {
protected:
    void SetUp() override
    {
        w32test::Session::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(zem::NeUse(Value("MValues")));
        zem::ZemDef().set(zem::ZD::ValAlias, Value(dbe::Alias()));
        auto payment = [](const char* invoice, xb::Date invoiceDate, const char* document, double amount) {
            return std::vector<std::pair<const char*, Value>>{
                {"RECHNUNG", Value(invoice)}, {"RDATUM", Value(invoiceDate)}, {"DATAREFNRR", Value(document)},
                {"DATUM", Value(xb::Date::fromYmd(2026, 11, 30))}, {"SUMMEB", Value(amount)}};
        };
        // Amounts tell the payments apart. The manual items' payments share an empty document reference.
        seed("Wzlgein", {payment("100300", xb::Date::fromYmd(2026, 9, 1), "0000007100", 10.0),
                         payment("900002", xb::Date::fromYmd(2026, 10, 1), "", 20.0),
                         payment("100412", xb::Date::fromYmd(2026, 10, 15), "0000007001", 300.0),
                         payment("900001", xb::Date::fromYmd(2026, 11, 20), "", 25.0),
                         payment("900001", xb::Date::fromYmd(2025, 11, 20), "", 26.0)});
        seed("Wopdeb", {{{"RECHNUNG", Value("900001")}, {"DATUM", Value(xb::Date::fromYmd(2026, 11, 20))},
                         {"KUNR", Value("10000")}, {"DATAREFNRK", Value("0000000101")}, {"SUMMEB", Value(80.0)},
                         {"RUECKBELEG", Value("M")}}});
        ASSERT_TRUE(zem::NeUse(Value("Wopdeb"), Value("REFS")));
        dbe::WorkArea* wa = dbe::areaByAlias("REFS");
        for (bool more = wa->goTo(1) && !wa->eof(); more && !wa->eof(); more = wa->skip(1)) {
            const std::string nr = xb::trimBlanks(wa->fieldGet(wa->fieldPos("RECHNUNG")).toStr());
            if (nr == "100412" || nr == "100458")
                storeField(wa, "DATAREFNRR", Value(nr == "100412" ? "0000007001" : "0000007002"));
        }
        zem::NeUse(Value(), Value("REFS"));
    }
    static std::shared_ptr<zem::XbpZemBrowse> listBrowse() { return zem::XbpZemBrowse::of(zem::MskGetTb(Value("532"))); }
    static std::shared_ptr<zem::XbpZemBrowse> archiveBrowse() { return zem::XbpZemBrowse::of(zem::MskGetTb(Value("538"))); }
    static dbe::WorkArea* archive() { return dbe::areaByAlias(zem::MskAliasget(Value(538), Value(40)).toStr()); }
    // The amount of the payment the archive stands on; -1 without an archive.
    static double shownPayment()
    {
        dbe::WorkArea* wa = archive();
        return wa && !wa->eof() ? wa->fieldGet(wa->fieldPos("SUMMEB")).toNum() : -1;
    }
    static std::string archiveOrder()
    {
        dbe::WorkArea* wa = archive();
        dbe::OrderLayer* orders = wa ? dbe::OrderLayer::of(*wa) : nullptr;
        return orders && orders->focus() > 0 ? xb::upperAscii(orders->orderName(orders->focus())) : std::string();
    }
    static void goTo(const char* invoice)
    {
        auto b = listBrowse();
        seekInBrowse(b, invoice);
        dbe::WorkArea* wa = dbe::areaByAlias(b->alias());
        ASSERT_EQ(xb::trimBlanks(wa->fieldGet(wa->fieldPos("RECHNUNG")).toStr()), invoice);
    }
    // The list's display blocks that belong to the archive.
    static size_t followBlocks()
    {
        auto rec = zem::ZemMasken::find(Value("532"));
        size_t n = 0;
        if (rec)
            for (const Value& pair : rec->items(zem::MK::ZemDispCodeblocks))
                n += pair.isArray() && pair.arrayLen() >= 2 && pair[1].toStr() == "538";
        return n;
    }
};

// Opened from the list it stands on the payment of the list's item at once and follows each item: by its
// document, an item entered by hand by number and date; an item without payments leaves it where it was.
// Closed, it leaves no block on the list and no table open, and the list has the focus.
TEST_F(PaymentArchive, FollowsTheListWhileBothAreOpen)
{
    xb::callFunction("WopDeb", xb::Args());
    settle();
    ASSERT_TRUE(window("532"));
    goTo("100412");
    const int areas = openAreas();
    ASSERT_TRUE(chooseMenu(window("532"), "Bearbeiten", "Zahlungsarchiv"));
    auto d = window("538");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->getTitle(), "Zahlungsarchiv");
    EXPECT_EQ(archiveBrowse()->m(zem::TB::TBRights).toStr(), "") << "nothing that writes";
    expectTablesInSlots(538, {{zem::slot::Wzlgein, "Wzlgein"}, {zem::slot::Adressen, "Adressen"}});
    EXPECT_EQ(shownPayment(), 300.0) << "the payment of the list's item at once";
    EXPECT_EQ(followBlocks(), 1u);
    {
        const QString path = (QString(W32_GALLERY_DIR) + QStringLiteral("/openitems_payment_archive.png"));
        ASSERT_TRUE(d->widget()->grab().save(path));
        EXPECT_GT(QFileInfo(path).size(), 2000);
    }
    const struct {
        const char* item;
        double payment;
    } cases[] = {{"100458", 300.0}, {"900001", 25.0}, {"100205", 25.0}, {"100412", 300.0}, {"900001", 25.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        goTo(c.item);
        EXPECT_EQ(shownPayment(), c.payment);
    }
    // The menu again: the one archive, fronted, one block.
    ASSERT_TRUE(chooseMenu(window("532"), "Bearbeiten", "Zahlungsarchiv"));
    EXPECT_EQ(window("538"), d);
    EXPECT_EQ(followBlocks(), 1u);

    press(archiveBrowse(), Qt::Key_Escape);
    EXPECT_FALSE(window("538"));
    EXPECT_EQ(followBlocks(), 0u);
    EXPECT_EQ(openAreas(), areas) << "its tables closed";
    goTo("100412");
    EXPECT_TRUE(window("532")) << "the list goes on without the archive";
}

// From the main menu without the list: no following. With an invoice number: its first payment in the
// number's order, found or not (then where it stood).
TEST_F(PaymentArchive, WithoutTheListAndByInvoiceNumber)
{
    ASSERT_TRUE(w32test::chooseRootMenu({"Stammdaten", "Zahlungsarchiv"}));
    settle();
    ASSERT_TRUE(window("538"));
    EXPECT_EQ(followBlocks(), 0u);
    const struct {
        const char* invoice;
        double payment;  // -2: where it stood
    } cases[] = {{"100412", 300.0}, {"900001", 26.0}, {"100", -2}, {"999999", -2}, {"100300", 10.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.invoice);
        const double before = shownPayment();
        op::WopDZeH(Value(c.invoice));
        settle();
        EXPECT_EQ(shownPayment(), c.payment == -2 ? before : c.payment);
        EXPECT_EQ(archiveOrder(), "WZERE");
    }
    // The list opened afterwards: the archive does not follow it.
    xb::callFunction("WopDeb", xb::Args());
    settle();
    const double before = shownPayment();
    goTo("100412");
    EXPECT_EQ(shownPayment(), before);
    EXPECT_EQ(followBlocks(), 0u);
}

}  // namespace
