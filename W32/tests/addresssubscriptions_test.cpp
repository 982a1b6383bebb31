// The subscriptions of an address over the demo installation, driven by keys from the address list's
// "Aktionen": a new subscription and a new delivery row with their owners, the article check, the names the
// columns show, the status letter of an address, and the criterion "subscription expired" run in a worker
// thread with its own work areas.
#include "W32/addresses/addresssubscriptions.h"
#include "W32/tests/addresssublists.h"
#include "W32/tests/demorefs.h"
#include "WFUNX/registry/aliasslots.h"
#include "WFUNX/registry/rights.h"
#include "WFUNX/shell/threadaliases.h"
#include "platform/value/date.h"

#include <thread>

namespace {

using xb::Value;
namespace dbe = xb::dbe;
namespace xbp = xb::xbp;
using Rows = std::vector<std::string>;

constexpr const char* kOwnList = "2609";
constexpr const char* kOwnMask = "2609M";
constexpr const char* kDeliveryList = "2619";
constexpr const char* kDeliveryMask = "2619M";
constexpr const char* kArticle1008 = "0000000205";

class AddressSubscriptions : public w32test::AddressSublists {
protected:
    void open(const char* entry, const char* list)
    {
        ASSERT_TRUE(chooseMenu(window("2000"), "Aktionen", entry));
        auto w = window(list);
        ASSERT_TRUE(w && w->isVisible());
    }
    void newRow(const char* list, const char* mask)
    {
        press(browseOf(list), Qt::Key_N, Qt::AltModifier);
        auto m = window(mask);
        ASSERT_TRUE(m && m->isVisible());
    }
    static Value flag() { return w32::addresses::QuvelGetFlag(); }
    // The rows of a record mask from the top (the article's lookup button stands apart from the rows).
    static Rows maskRows(const char* mask, const char* list)
    {
        Rows rows = w32test::rowTexts(*window(mask)->drawingArea(), aliasOf(list));
        while (!rows.empty() && rows.back().empty())
            rows.pop_back();
        return rows;
    }
};

// A clerk opens the subscriptions of an address, adds one by keys and saves: it belongs to the address,
// the article is taken only when it exists and is stored as the article index keys it, with its identity.
TEST_F(AddressSubscriptions, ANewSubscriptionByKeysBelongsToTheAddress)
{
    openAddresses();
    moveTo(kWeiss);
    open("Abonnements zur Adresse", kOwnList);
    auto list = window(kOwnList);
    EXPECT_EQ(list->getTitle(), "Abo´s zur Adresse");
    EXPECT_EQ(list->owner(), window("2000")) << "a child of the address list";
    EXPECT_EQ(browseOf(kOwnList)->proNr(), 2609);
    EXPECT_EQ(browseOf(kOwnList)->m(zem::TB::TBRights).toStr(), zem::GetKeyRights("7020102"));
    EXPECT_EQ(shownRows(kOwnList, "ARTNR"), (Rows{"1014", "1008"}));
    EXPECT_EQ(xb::trimBlanks(w32::addresses::WGetRKunrName(Value(2609)).toStr()), "") << "the address pays itself";

    newRow(kOwnList, kOwnMask);
    auto mask = window(kOwnMask);
    EXPECT_EQ(mask->getTitle(), "Maske Abo´s zur Adresse");
    EXPECT_EQ(maskRows(kOwnMask, kOwnList),
              (Rows{"Artikel :|ARTNR:15:", "", "Preisliste :|<PGRUPPE>", "Menge :|MENGE:5:99999",
                    "Rechnung an :|RKUNR:5:99999", "", "Bestellung :|IBESTELL:20:", "vom :|IDATUM:10:99.99.9999", "",
                    "Lieferung ab :|ABDATUM:10:99.99.9999", "bis :|BISDATUM:10:99.99.9999", "Lieferung :|[BELIEF]",
                    "Versandart :|<VERSART>", "", "Notiz 1:|NOTIZ1:50:", "Notiz 2:|NOTIZ2:50:"}));
    EXPECT_EQ(xbp::appFocus(), fieldIn(kOwnMask, "ARTNR")) << "the article first";

    // An unknown number is refused and the focus stays; a known one typed with blanks is stored as keyed.
    EXPECT_FALSE(typeInto(fieldIn(kOwnMask, "ARTNR"), "9999"));
    EXPECT_EQ(xbp::appFocus(), fieldIn(kOwnMask, "ARTNR"));
    EXPECT_TRUE(typeInto(fieldIn(kOwnMask, "ARTNR"), " 1008"));
    // Tab goes on to the price list (the lookup button is no stop), then to the copies.
    EXPECT_TRUE(std::dynamic_pointer_cast<zem::XbpGetCombobox>(xbp::appFocus()));
    press(xbp::appFocus(), Qt::Key_Tab);
    EXPECT_EQ(xbp::appFocus(), fieldIn(kOwnMask, "MENGE"));
    press(xbp::appFocus(), Qt::Key_3);
    press(xbp::appFocus(), Qt::Key_Tab);
    EXPECT_TRUE(typeInto(fieldIn(kOwnMask, "RKUNR"), "10000"));
    press(fieldIn(kOwnMask, "RKUNR"), Qt::Key_S, Qt::ControlModifier);
    xb::dbe::WorkArea* wa = areaOf(kOwnList);
    ASSERT_TRUE(wa);
    wa->goTo(wa->recNo());
    EXPECT_EQ(wa->fieldGet(wa->fieldPos("ARTNR")).toStr(), "1008           ");
    EXPECT_EQ(stored(kOwnList, "DATAREFNRA"), kArticle1008);
    EXPECT_EQ(stored(kOwnList, "DATAREFNRK"), kWeiss);
    EXPECT_EQ(stored(kOwnList, "DATAREFNRR"), "");
    EXPECT_EQ(wa->fieldGet(wa->fieldPos("MENGE")).toNum(), 3);
    EXPECT_EQ(stored(kOwnList, "RKUNR"), "10000");
    EXPECT_EQ(xb::trimBlanks(w32::addresses::WGetRKunrName(Value(2609)).toStr()), "Buchhandlung Müller & Söhne");
    savePicture(kOwnMask, "addresses_subscriptions_mask");
    press(xbp::appFocus(), Qt::Key_Escape);
    EXPECT_EQ(shownRows(kOwnList, "ARTNR"), (Rows{"1014", "1008", "1008"}));
    list->setSize({800, 300});
    settle();
    savePicture(kOwnList, "addresses_subscriptions_list");

    // The list follows the address list; a second call fronts it; it closes with the address list.
    moveTo(kMueller);
    EXPECT_EQ(shownRows(kOwnList, "ARTNR"), Rows{"1014"});
    moveTo(kSchaefer);
    EXPECT_EQ(shownRows(kOwnList, "ARTNR"), Rows{});
    w32::addresses::WEnterAbo();
    settle();
    EXPECT_EQ(window(kOwnList), list);
    EXPECT_TRUE(shown.empty()) << ::testing::PrintToString(shown);
    press(browseOf(kOwnList), Qt::Key_Escape);
    EXPECT_FALSE(window(kOwnList)) << "Esc closes the list";
}

// A stored subscription's article, changed by keys, is saved without question 2462 (which says another
// station stored the field meanwhile); Tab through an unchanged article and Esc write nothing, not even the
// change stamps.
TEST_F(AddressSubscriptions, TheArticleCheckCountsOnlyAChangedNumber)
{
    openAddresses();
    moveTo(kWeiss);
    open("Abonnements zur Adresse", kOwnList);
    xb::dbe::WorkArea* wa = areaOf(kOwnList);
    ASSERT_TRUE(wa);
    const auto stampOf = [&] {
        wa->goTo(wa->recNo());
        return xb::trimBlanks(wa->fieldGet(wa->fieldPos("CHANGEUSER")).toStr());
    };
    // Marked as no save of this station's would stamp it.
    const auto markStamp = [&] {
        ASSERT_TRUE(zem::NeRLock(Value(aliasOf(kOwnList))));
        ASSERT_TRUE(wa->fieldPut(wa->fieldPos("CHANGEUSER"), Value("MARKE")));
        ASSERT_TRUE(zem::NeCommit(Value(aliasOf(kOwnList))));
        zem::NeUnlock(Value(aliasOf(kOwnList)));
    };
    // The first row: 1014, changed to 1008 and saved.
    press(browseOf(kOwnList), Qt::Key_Return);
    ASSERT_TRUE(window(kOwnMask) && window(kOwnMask)->isVisible());
    EXPECT_TRUE(typeInto(fieldIn(kOwnMask, "ARTNR"), "1008"));
    press(xbp::appFocus(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(shown.empty()) << ::testing::PrintToString(shown);
    EXPECT_EQ(stored(kOwnList, "DATAREFNRA"), kArticle1008);
    press(xbp::appFocus(), Qt::Key_Escape);
    // Tab through the unchanged article, Esc: nothing written.
    markStamp();
    press(browseOf(kOwnList), Qt::Key_Return);
    ASSERT_TRUE(window(kOwnMask)->isVisible());
    press(fieldIn(kOwnMask, "ARTNR"), Qt::Key_Tab);
    press(xbp::appFocus(), Qt::Key_Escape);
    EXPECT_EQ(stampOf(), "MARKE");
    EXPECT_TRUE(shown.empty()) << ::testing::PrintToString(shown);
}

// The names the columns show: 30 characters, blanks for no number, the error text for an unknown one; the
// address list stays on its address.
TEST_F(AddressSubscriptions, TheRecipientsNameAndTheStatusLetter)
{
    openAddresses();
    moveTo(kWeiss);
    open("Abonnements zur Adresse", kOwnList);
    const struct {
        const char* number;
        const char* name;
    } cases[] = {{"", ""}, {"10000", "Buchhandlung Müller & Söhne"}, {"1000", "** nicht gefunden **"},
                 {"99999", "** nicht gefunden **"}};
    const uint32_t addressRecord = areaOf("2000")->recNo();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        const std::string alias = aliasOf(kOwnList);
        ASSERT_TRUE(zem::NeRLock(Value(alias)));
        EXPECT_TRUE(areaOf(kOwnList)->fieldPut(areaOf(kOwnList)->fieldPos("RKUNR"), Value(c.number)));
        EXPECT_TRUE(zem::NeCommit(Value(alias)));
        zem::NeUnlock(Value(alias));
        const std::string name = w32::addresses::WGetRKunrName(Value(2609), Value(alias)).toStr();
        EXPECT_EQ(xb::utf8Length(name), 30u);
        EXPECT_EQ(xb::trimBlanks(name), c.name);
        EXPECT_EQ(areaOf("2000")->recNo(), addressRecord);
    }

    // The letter: none, own rows, delivery rows (which win), and without the address list nothing.
    EXPECT_EQ(flag().toStr(), "A");
    moveTo(kSchaefer);
    EXPECT_EQ(flag().toStr(), "");
    open("Lieferadressen Abos", kDeliveryList);
    EXPECT_EQ(window(kDeliveryList)->getTitle(), "Lieferadressen Abos");
    EXPECT_EQ(browseOf(kDeliveryList)->m(zem::TB::TBRights).toStr(), zem::GetKeyRights("7020113"));
    EXPECT_EQ(shownRows(kDeliveryList, "ARTNR"), Rows{});
    newRow(kDeliveryList, kDeliveryMask);
    EXPECT_EQ(maskRows(kDeliveryMask, kDeliveryList),
              (Rows{"Artikel :|ARTNR:15:", "", "Preisliste :|<PGRUPPE>", "Menge :|MENGE:5:99999", "",
                    "Lieferung :|KUNR:5:", "befristet :|BEFRISTET:10:"}));
    EXPECT_TRUE(typeInto(fieldIn(kDeliveryMask, "ARTNR"), "1014"));
    EXPECT_TRUE(typeInto(fieldIn(kDeliveryMask, "MENGE"), "2"));
    EXPECT_TRUE(typeInto(fieldIn(kDeliveryMask, "KUNR"), "20000"));
    press(fieldIn(kDeliveryMask, "KUNR"), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(stored(kDeliveryList, "DATAREFNRR"), kSchaefer);
    EXPECT_EQ(stored(kDeliveryList, "DATAREFNRK"), "") << "in no address's own subscriptions";
    EXPECT_EQ(xb::trimBlanks(w32::addresses::WGetRLKunrName(Value(2619)).toStr()), "Weiß");
    savePicture(kDeliveryMask, "addresses_delivery_subscriptions_mask");
    press(xbp::appFocus(), Qt::Key_Escape);
    savePicture(kDeliveryList, "addresses_delivery_subscriptions_list");
    EXPECT_EQ(flag().toStr(), "L");
    // The address mask shows the letter of the address the list shows.
    zem::MskDisp(Value("2000"));
    settle();
    press(browseOf("2000"), Qt::Key_Return);
    auto addressMask = window("2000M");
    ASSERT_TRUE(addressMask);
    bool letterShown = false;
    for (const auto& grp : addressMask->drawingArea()->childList())
        for (const auto& page : grp->childList())
            for (const auto& c : page->childList())
                if (auto s = std::dynamic_pointer_cast<xbp::XbpStatic>(c); s && s->caption.toStr() == "L")
                    letterShown = true;
    EXPECT_TRUE(letterShown);
    EXPECT_TRUE(shown.empty()) << ::testing::PrintToString(shown);
}

// "Subscription expired" for the current address of a worker thread's own address area, on the Abo area
// the selection filed under slot 59. Any subscription delivering today makes it "N" (not only the first).
TEST_F(AddressSubscriptions, TheExpiryCriterionInAWorkerThread)
{
    const xb::Date today = xb::Date::today();
    const Value yesterday(xb::Date(today.jd - 1)), tomorrow(xb::Date(today.jd + 1)), now(today), none;
    struct Sub {
        const char* belief;
        Value from, to;
        bool delivery = false;
    };
    const struct {
        const char* name;
        std::vector<Sub> subs;
        const char* expected;
    } cases[] = {
        {"keines", {}, "X"},
        {"nur Lieferadresse", {{"J", yesterday, none, true}}, "X"},
        {"Lieferung aus", {{"N", yesterday, none}}, "J"},
        {"noch nicht begonnen", {{"J", tomorrow, none}}, "J"},
        {"gestern beendet", {{"J", yesterday, yesterday}}, "J"},
        {"offenes Ende", {{"J", yesterday, none}}, "N"},
        {"beide Enden heute", {{"J", now, now}}, "N"},
        {"ohne Zeitraum", {{"J", none, none}}, "N"},
        {"erstes abgelaufen, zweites läuft", {{"J", yesterday, yesterday}, {"J", yesterday, tomorrow}}, "N"},
    };
    ASSERT_TRUE(zem::NeUse(Value("Adressen")));
    const std::string addresses = dbe::Alias();
    ASSERT_TRUE(zem::NeUse(Value("Abo"), Value(), Value("G")));
    const std::string abo = dbe::Alias();
    std::vector<std::string> refs;
    for (const auto& c : cases) {
        addRow(addresses, {{"NAME", Value(c.name)}});
        dbe::WorkArea* adr = dbe::areaByAlias(addresses);
        refs.push_back(adr->fieldGet(adr->fieldPos("DATAREFNR")).toStr());
        ASSERT_FALSE(xb::trimBlanks(refs.back()).empty());
        for (const Sub& s : c.subs)
            addRow(abo, {{s.delivery ? "DATAREFNRR" : "DATAREFNRK", Value(refs.back())},
                         {"BELIEF", Value(s.belief)},
                         {"ABDATUM", s.from.isNil() ? Value(xb::Date()) : s.from},
                         {"BISDATUM", s.to.isNil() ? Value(xb::Date()) : s.to}});
    }
    zem::NeUse(Value(), Value(abo));
    zem::NeUse(Value(), Value(addresses));

    std::vector<std::string> results;
    std::string missing;
    std::thread worker([&] {
        const Value key("ABOTEST");
        if (!zem::NeUse(Value("Adressen"), Value("TADR")) || !zem::NeUse(Value("Abo"), Value("TABO"), Value("G"))) {
            results.push_back("open failed");
            return;
        }
        zem::ZemThreadAliasAdd(key, Value("TABO"), Value(zem::slot::Abo));
        dbe::WorkArea* adr = dbe::areaByAlias("TADR");
        for (const std::string& ref : refs) {
            adr->goTop();
            while (!adr->eof() && adr->fieldGet(adr->fieldPos("DATAREFNR")).toStr() != ref)
                adr->skip(1);
            results.push_back(w32::addresses::AkIsAboEnde(Value("TADR"), key, Value("SEL")).toStr());
        }
        missing = w32::addresses::AkIsAboEnde(Value("TADR"), Value(), Value("SEL")).toStr() +
                  w32::addresses::AkIsAboEnde(Value(), key, Value("SEL")).toStr() +
                  w32::addresses::AkIsAboEnde(Value("TADR"), key, Value()).toStr();
        zem::ZemThreadAliasClose(key);
        zem::NeUse(Value(), Value("TADR"));
    });
    worker.join();
    ASSERT_EQ(results.size(), std::size(cases));
    for (size_t i = 0; i < results.size(); ++i)
        EXPECT_EQ(results[i], cases[i].expected) << cases[i].name;
    EXPECT_EQ(missing, "XXX") << "a missing argument";
}

}  // namespace
