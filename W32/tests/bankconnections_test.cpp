// The bank accounts of an address, opened from the address list's "Aktionen" and driven by keys: a new
// account's values, the bank name its code fills in (whole codes only, umlauts intact), the mask without
// IBAN and BIC, the list without the bank-code table, and the list following the address list.
#include "W32/addresses/bankconnections.h"
#include "W32/tests/addresssublists.h"
#include "W32/tests/demorefs.h"
#include "WFUNX/registry/rights.h"
#include "WFUNX/shell/genfname.h"
#include "platform/dbe/order.h"
#include "platform/tools/files.h"
#include "platform/xbp/appevent.h"

#include <filesystem>

namespace {

using xb::Value;
namespace dbe = xb::dbe;
namespace xbp = xb::xbp;
using Rows = std::vector<std::string>;

constexpr const char* kList = "2000_BANK";
constexpr const char* kMask = "2000_BANKM";

class BankConnections : public w32test::AddressSublists {
protected:
    void openBanks()
    {
        ASSERT_TRUE(chooseMenu(window("2000"), "Aktionen", "Bankverbindung"));
        auto w = window(kList);
        ASSERT_TRUE(w && w->isVisible());
    }
    // Alt+N in the bank list: the record mask of the new account.
    void newAccount()
    {
        press(browseOf(kList), Qt::Key_N, Qt::AltModifier);
        auto m = window(kMask);
        ASSERT_TRUE(m && m->isVisible());
    }
    static std::string shownIn(const char* name)
    {
        auto f = fieldIn(kMask, name);
        return f ? xb::trimBlanks(f->editBuffer()) : std::string("(no field)");
    }
    static void removeTable(const char* table, const char* dir)
    {
        const std::string path = zem::GenFname(table, dir ? Value(dir) : Value());
        std::filesystem::path p(xb::resolvePath(path));
        for (const char* ext : {".dbf", ".cdx", ".fpt", ".DBF", ".CDX", ".FPT"})
            std::filesystem::remove(p.replace_extension(ext));
        ASSERT_FALSE(xb::fileExists(path));
    }
};

Rows bankRows(bool bic)
{
    Rows r{"Konto :|KONTO:12:", "Kontobezeichnung :|KONTOBEZ:40:", "", "Bezeichnung im Zahlungsverkehr :|ZVKTOBEZ1:40:",
           ":|ZVKTOBEZ2:40:", "", "BLZ :|BLZ:10:@R 99999999", "Bankname :|BANK:58:"};
    if (bic) {
        r.push_back("IBAN :|IBAN:34:");
        r.push_back("BIC :|BIC:11:");
    }
    r.push_back("");
    r.push_back("Datenträgeraustausch :|[DTA]");
    return r;
}

// A clerk opens the accounts from the address, adds one by keys and saves: it belongs to the address, is
// named after it, takes part in the data-medium exchange, and its code's bank name is stored although the
// name field was never touched.
TEST_F(BankConnections, ANewAccountByKeysIsStoredWithTheBankName)
{
    openAddresses();
    moveTo(kMueller);
    openBanks();
    auto list = window(kList);
    EXPECT_EQ(list->getTitle(), "Bankverbindung");
    EXPECT_EQ(list->owner(), window("2000")) << "a child of the address list";
    EXPECT_EQ(browseOf(kList)->proNr(), 400);
    EXPECT_EQ(browseOf(kList)->m(zem::TB::TBRights).toStr(), zem::GetKeyRights("7020101"));
    EXPECT_EQ(shownRows(kList, "KONTO"), Rows{});

    newAccount();
    auto mask = window(kMask);
    EXPECT_EQ(mask->getTitle(), "Maske Bankverbindung");
    EXPECT_EQ(w32test::rowTexts(*mask->drawingArea(), aliasOf(kList)), bankRows(true));
    EXPECT_EQ(xbp::appFocus(), fieldIn(kMask, "KONTO")) << "the account number first";
    EXPECT_EQ(shownIn("KONTOBEZ"), "Buchhandlung Müller & Söhne");
    EXPECT_EQ(shownIn("ZVKTOBEZ1"), "Buchhandlung Müller & Söhne");
    EXPECT_EQ(shownIn("ZVKTOBEZ2"), "Inh. Jürgen Müller");
    EXPECT_EQ(shownIn("BANK"), "");

    EXPECT_TRUE(typeInto(fieldIn(kMask, "KONTO"), "4711"));
    EXPECT_TRUE(typeInto(fieldIn(kMask, "BLZ"), "37050198")) << "the look-up never holds the focus";
    EXPECT_EQ(xbp::appFocus(), fieldIn(kMask, "BANK"));
    EXPECT_EQ(shownIn("BANK"), "Sparkasse KölnBonn");
    EXPECT_TRUE(typeInto(fieldIn(kMask, "IBAN"), "DE89370501980000004711"));
    press(fieldIn(kMask, "IBAN"), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(stored(kList, "DATAREFNRK"), kMueller);
    EXPECT_EQ(stored(kList, "KONTO"), "4711");
    EXPECT_EQ(stored(kList, "KONTOBEZ"), "Buchhandlung Müller & Söhne");
    EXPECT_EQ(stored(kList, "ZVKTOBEZ1"), "Buchhandlung Müller & Söhne");
    EXPECT_EQ(stored(kList, "ZVKTOBEZ2"), "Inh. Jürgen Müller");
    EXPECT_EQ(stored(kList, "BLZ"), "37050198");
    EXPECT_EQ(stored(kList, "BANK"), "Sparkasse KölnBonn") << "written with the record, umlaut intact";
    EXPECT_EQ(stored(kList, "IBAN"), "DE89370501980000004711");
    EXPECT_EQ(stored(kList, "DTA"), "J");
    savePicture(kMask, "addresses_bank_mask");
    press(xbp::appFocus(), Qt::Key_Escape);
    EXPECT_FALSE(window(kMask) && window(kMask)->isVisible());
    EXPECT_EQ(shownRows(kList, "KONTO"), Rows{"4711"});
    list->setSize({700, 300});
    settle();
    savePicture(kList, "addresses_bank_list");
    EXPECT_TRUE(shown.empty()) << ::testing::PrintToString(shown);
    press(browseOf(kList), Qt::Key_Escape);
    EXPECT_FALSE(window(kList)) << "Esc closes the list";
}

// Leaving the bank code: only a code the bank-code table holds whole changes the bank name.
TEST_F(BankConnections, OnlyAWholeKnownCodeFillsTheBankName)
{
    openAddresses();
    moveTo(kSchaefer);
    openBanks();
    newAccount();
    const struct {
        const char* code;
        const char* name;
    } cases[] = {
        {"7015", "Meine Bank"},            // begins Stadtsparkasse München's code
        {"12345678", "Meine Bank"},        // no bank has it
        {"", "Meine Bank"},                // nothing to look up
        {"70150000", "Stadtsparkasse München"},
        {"79050000", "Sparkasse Würzburg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_TRUE(typeInto(fieldIn(kMask, "BANK"), "Meine Bank"));
        EXPECT_TRUE(typeInto(fieldIn(kMask, "BLZ"), c.code));
        EXPECT_EQ(shownIn("BANK"), c.name);
    }
    EXPECT_TRUE(shown.empty()) << ::testing::PrintToString(shown);
}

// A table of accounts without IBAN and BIC works with the rest of the mask; without the bank-code table
// the list opens alone and the code fills nothing.
TEST_F(BankConnections, WithoutBicOrBankCodesTheRestWorks)
{
    removeTable("Abanken", nullptr);
    const std::string path = zem::GenFname("Abanken");
    ASSERT_TRUE(dbe::DbCreate(path, dbe::Structure{{"DATAREFNR", 'C', 10, 0}, {"DATAREFNRK", 'C', 10, 0},
                                                    {"KONTO", 'C', 12, 0}, {"KONTOBEZ", 'C', 40, 0},
                                                    {"ZVKTOBEZ1", 'C', 40, 0}, {"ZVKTOBEZ2", 'C', 40, 0},
                                                    {"BLZ", 'C', 8, 0}, {"BANK", 'C', 58, 0}, {"DTA", 'C', 1, 0}}));
    ASSERT_TRUE(dbe::DbUseArea(true, "FOXCDX", path, "NEWTABLE", false, false));
    dbe::OrderCreateSpec order;
    order.tag = "ABANKREF";
    order.keyText = "DATAREFNRK";
    ASSERT_TRUE(dbe::OrderLayer::ensure(*dbe::current()).create(*dbe::current(), order));
    dbe::DbCloseArea();
    removeTable("banken", "C");

    openAddresses();
    moveTo(kMueller);
    const int before = openAreas();
    openBanks();
    EXPECT_EQ(openAreas(), before + 1) << "the accounts only";
    newAccount();
    EXPECT_EQ(w32test::rowTexts(*window(kMask)->drawingArea(), aliasOf(kList)), bankRows(false));
    EXPECT_TRUE(typeInto(fieldIn(kMask, "BLZ"), "37050198"));
    EXPECT_EQ(shownIn("BANK"), "");
    press(fieldIn(kMask, "BLZ"), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(stored(kList, "BLZ"), "37050198");
    EXPECT_EQ(stored(kList, "DTA"), "J");
    press(xbp::appFocus(), Qt::Key_Escape);
    press(browseOf(kList), Qt::Key_Escape);
    EXPECT_EQ(openAreas(), before);
    // The standard columns IBAN and BIC cannot be built over this table: each says so once.
    EXPECT_EQ(shown, (std::vector<int>{2054, 2054}));
}

// The accounts shown are those of the address list's current address, as the list moves; a second call
// fronts the open list, and the list closes with the address list. Without the address list nothing opens.
TEST_F(BankConnections, TheListFollowsTheAddressList)
{
    const int initial = openAreas();
    w32::addresses::WEnterBank();
    settle();
    EXPECT_FALSE(window(kList));
    EXPECT_EQ(openAreas(), initial);

    ASSERT_TRUE(zem::NeUse(Value("Abanken")));
    const std::string accounts = dbe::Alias();
    addRow(accounts, {{"DATAREFNRK", Value(kMueller)}, {"KONTO", Value("111")}});
    addRow(accounts, {{"DATAREFNRK", Value(kSchaefer)}, {"KONTO", Value("222")}});
    addRow(accounts, {{"DATAREFNRK", Value(kMueller)}, {"KONTO", Value("333")}});
    zem::NeUse(Value(), Value(accounts));

    openAddresses();
    moveTo(kMueller);
    openBanks();
    EXPECT_EQ(shownRows(kList, "KONTO"), (Rows{"111", "333"}));
    moveTo(kSchaefer);
    EXPECT_EQ(shownRows(kList, "KONTO"), (Rows{"0987654321", "222"})) << "the demo's account of Schäfer first";
    const int areas = openAreas();
    w32::addresses::WEnterBank(Value("2000"));
    settle();
    EXPECT_EQ(openAreas(), areas) << "the open list is fronted";
    press(browseOf("2000"), Qt::Key_Escape);
    EXPECT_FALSE(window(kList)) << "closed with the address list";
    EXPECT_EQ(openAreas(), initial);
    for (const char* name : {"WEnterBank", "WEnterbankM", "Wenterbankue"})
        EXPECT_TRUE(xb::isFunctionRegistered(name)) << name;
}

}  // namespace
