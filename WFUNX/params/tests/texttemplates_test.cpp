// The text templates of the parameter record: two memo dialogs of the root window per pair, the six
// dunning pairs sharing their dialog names, and a text stored as soon as the cursor leaves it.
#include "WFUNX/controls/datacontrols.h"
#include "WFUNX/params/texttemplates.h"
#include "WFUNX/params/tests/paramfixture.h"
#include "platform/macro/registry.h"
#include "platform/value/block.h"
#include "platform/value/text.h"
#include "platform/xbp/appevent.h"

namespace paramtest {
namespace {

// Looks only at the direct children of the drawing area and returns the first memo found, or null
// when there is none; dialog() and shownText() both handle the null.
std::shared_ptr<zem::XbpGetMemo> memoOf(zem::XbpZemDialog& d)
{
    for (const auto& c : d.drawingArea()->childList())
        if (auto m = std::dynamic_pointer_cast<zem::XbpGetMemo>(c))
            return m;
    return nullptr;
}

// Title and bound field of the dialog registered under the name, "none" when it is not open.
std::string dialog(const std::string& name)
{
    auto d = zem::XbpZemDialog::of(zem::MskGet(Value(name)));
    if (!d)
        return "none";
    auto memo = memoOf(*d);
    // The bound field comes as alias->FIELD, so the cut after the first '>' leaves the bare field
    // name. Without a '>' find() gives npos, npos + 1 wraps to 0 and the whole string stays, which
    // is how the "?" of a dialog without a memo gets through.
    const std::string org = memo ? memo->OrgField.toStr() : std::string("?");
    return d->title + "|" + org.substr(org.find('>') + 1);
}

// The text the dialog registered under the name shows.
std::string shownText(const std::string& name)
{
    auto d = zem::XbpZemDialog::of(zem::MskGet(Value(name)));
    auto memo = d ? memoOf(*d) : nullptr;
    // Trailing blanks are cut so that the padding of a stored field does not break the comparison.
    // "none" stands for a closed dialog as well as for one without a memo.
    return memo ? std::string(xb::rtrim(memo->editBuffer())) : std::string("none");
}

TEST_F(ParamTest, EachFunctionOpensItsHeaderAndFooterDialogs)
{
    struct Case {
        const char* function;
        const char* header;
        const char* footer;
    };
    // Header and footer are written as title|field, the form dialog() returns, so one comparison
    // checks both the caption and the binding.
    const Case cases[] = {
        {"WParaMkTxStd", "Texteingabe Kontoauszug Kopf|MahnTKK", "Texteingabe Kontoauszug Fuss|MahnTKE"},
        {"WParaM1TxStd", "Texteingabe 1. Mahnung Kopf|MahnT1K", "Texteingabe 1. Mahnung Fuss|MahnT1E"},
        {"WParaM2TxStd", "Texteingabe 2. Mahnung Kopf|MahnT2K", "Texteingabe 2. Mahnung Fuss|MahnT2E"},
        {"WParaM3TxStd", "Texteingabe 3. Mahnung Kopf|MahnT3K", "Texteingabe 3. Mahnung Fuss|MahnT3E"},
        {"WParaM4TxStd", "Texteingabe 4. Mahnung Kopf|MahnT4K", "Texteingabe 4. Mahnung Fuss|MahnT4E"},
        {"WParaMSTxStd", "Texteingabe Skonto Mahnung Kopf|MahnTSK", "Texteingabe Skonto Mahnung Fuss|MahnTSE"},
    };
    // Every pair shows what the record holds.
    for (const Case& c : cases)
        for (const char* line : {c.header, c.footer}) {
            // The part behind the '|' is the field: "Texteingabe Kontoauszug Kopf|MahnTKK" gives
            // "MahnTKK". The field name also starts the stored text, so a dialog that showed
            // another pair's text would fail below.
            const std::string field = std::string(line).substr(std::string(line).find('|') + 1);
            store(field, Value(field + ": Bitte zahlen Sie bis zum {DATUM}."));
        }
    // The six functions use the same two dialog names, so each turn has to close its pair at the
    // end. Otherwise the next call would only front the old dialogs and the titles would not
    // match.
    for (const Case& c : cases) {
        call(c.function);
        drain();
        EXPECT_EQ(dialog("000M_TEXT_MAHNK"), c.header) << c.function;
        EXPECT_EQ(dialog("000M_TEXT_MAHNF"), c.footer) << c.function;
        for (const auto& [name, line] : {std::pair{"000M_TEXT_MAHNK", c.header}, std::pair{"000M_TEXT_MAHNF", c.footer}}) {
            const std::string field = std::string(line).substr(std::string(line).find('|') + 1);
            EXPECT_EQ(shownText(name), field + ": Bitte zahlen Sie bis zum {DATUM}.") << c.function;
        }
        // An empty Value stands in when there is no root window, so the array check fails cleanly
        // instead of the cast being dereferenced.
        const Value cargo = zem::RootWindow().isObject() ? xb::xbp::partFromValue(zem::RootWindow())->cargo : Value();
        ASSERT_TRUE(cargo.isArray());
        // After the pair has opened, the root window's cargo must name the parameter record's
        // alias in its third element and hold 1 in its first.
        EXPECT_EQ(cargo[2].toStr(), alias);
        EXPECT_EQ(cargo[0].toNum(), 1);
        // One picture is enough for the six pairs, so it is taken in the first turn only. The save
        // itself is checked, which means the gallery directory must exist and be writable.
        if (std::string(c.function) == "WParaMkTxStd") {
            auto footer = zem::XbpZemDialog::of(zem::MskGet(Value("000M_TEXT_MAHNF")));
            ASSERT_TRUE(footer && footer->widget());
            EXPECT_TRUE(footer->widget()->grab().save((std::string(PARAMS_GALLERY_DIR) + "/params_text_template.png").c_str()));
        }
        for (const char* name : {"000M_TEXT_MAHNK", "000M_TEXT_MAHNF"})
            if (auto d = zem::XbpZemDialog::of(zem::MskGet(Value(name))))
                d->callSlot("close", Value(), Value());
        drain();
    }
    // The purchase-order pair has dialog names of its own and is checked outside the loop. Its
    // footer dialog ends in F, while the field behind it ends in E.
    call("WParaBEstTxStd");
    drain();
    EXPECT_EQ(dialog("000M_TEXT_BESTK"), "Texteingabe Bestellkopf|Best_TEXTK");
    EXPECT_EQ(dialog("000M_TEXT_BESTF"), "Texteingabe BestellFuss|Best_TEXTE");
}

TEST_F(ParamTest, TheDunningPairsShareTheirDialogsAndPurchaseOrdersHaveTheirOwn)
{
    // Without the client's parameter record there is nothing to edit: nothing opens.
    ZemDef().set(ZD::ValAlias, Value(""));
    // The number of registered masks tells opening from fronting: it grows with each new dialog
    // and stays when an open one comes to the front.
    const int before = zem::ZemMasken::GetNumberMasks();
    call("WParaMkTxStd");
    drain();
    EXPECT_EQ(zem::ZemMasken::GetNumberMasks(), before);
    // The alias has to be back before the next calls, which would otherwise open nothing either.
    ZemDef().set(ZD::ValAlias, Value(alias));

    call("WParaMkTxStd");
    drain();
    const int masks = zem::ZemMasken::GetNumberMasks();
    call("WParaMkTxStd");
    // The first dunning level finds both names taken by the statement's pair, so the titles and
    // fields checked below are still those of the statement.
    call("WParaM1TxStd");
    drain();
    EXPECT_EQ(zem::ZemMasken::GetNumberMasks(), masks) << "the open pair is fronted, nothing new opens";
    EXPECT_EQ(dialog("000M_TEXT_MAHNK"), "Texteingabe Kontoauszug Kopf|MahnTKK");
    EXPECT_EQ(dialog("000M_TEXT_MAHNF"), "Texteingabe Kontoauszug Fuss|MahnTKE");

    call("WParaBEstTxStd");
    drain();
    EXPECT_EQ(zem::ZemMasken::GetNumberMasks(), masks + 2) << "the purchase-order pair opens beside";

    // With only the header dialog closed, the first level's header opens beside the statement's footer.
    zem::XbpZemDialog::of(zem::MskGet(Value("000M_TEXT_MAHNK")))->callSlot("close", Value(), Value());
    drain();
    call("WParaM1TxStd");
    drain();
    // Whether a dialog is open is decided for each name, not for the pair. That allows this mix,
    // with the header bound to MahnT1K and the footer still to MahnTKE.
    EXPECT_EQ(dialog("000M_TEXT_MAHNK"), "Texteingabe 1. Mahnung Kopf|MahnT1K");
    EXPECT_EQ(dialog("000M_TEXT_MAHNF"), "Texteingabe Kontoauszug Fuss|MahnTKE");
}

TEST_F(ParamTest, ATextIsStoredWhenTheCursorLeavesIt)
{
    call("WParaM2TxStd");
    drain();
    auto head = zem::XbpZemDialog::of(zem::MskGet(Value("000M_TEXT_MAHNK")));
    ASSERT_TRUE(head);
    auto memo = memoOf(*head);
    ASSERT_TRUE(memo);
    memo->setEditBuffer("Sehr geehrte Damen und Herren,");
    // The buffer was filled by the test and not by typing, so the changed mark is set by hand
    // before the cursor leaves.
    memo->setChanged(true);
    memo->handleEvent(xb::xbe::P_KillInputFocus, Value(), Value());
    EXPECT_EQ(std::string(xb::rtrim(stored("MAHNT2K").toStr())), "Sehr geehrte Damen und Herren,");
    EXPECT_TRUE(zem::MskGet(Value("000M_TEXT_MAHNK")).isObject()) << "the dialog is still open";

    // The same under another workstation's lock: reported, and the text is not written.
    memo->setEditBuffer("Zweiter Versuch");
    memo->setChanged(true);
    {
        // The block limits the other workstation's holder to this one focus event. The lock is
        // asserted first, so that the refusal below can be put down to it.
        Holder other(dbe::areaByAlias(alias)->path(), 1);
        ASSERT_TRUE(other.locked());
        memo->handleEvent(xb::xbe::P_KillInputFocus, Value(), Value());
    }
    // The whole list is compared: the first, successful store must have shown nothing and the
    // refused one exactly one message.
    EXPECT_EQ(shown, std::vector<int>{102});
    EXPECT_EQ(std::string(xb::rtrim(stored("MAHNT2K").toStr())), "Sehr geehrte Damen und Herren,");
}

TEST_F(ParamTest, TheTextsPullDownOpensEachPair)
{
    auto extras = subMenu(*root->menuBar(), "E~xtras");
    ASSERT_TRUE(extras);
    auto admin = subMenu(*extras, "~Verwaltung");
    ASSERT_TRUE(admin);
    auto params = subMenu(*admin, "~Mandantenparameter");
    ASSERT_TRUE(params);
    auto texts = subMenu(*params, "~Texte");
    ASSERT_TRUE(texts);
    const std::vector<std::pair<std::string, std::string>> entries = {
        {"~Kontoauszug", "Texteingabe Kontoauszug Kopf|MahnTKK"}, {"~1. Mahnung", "Texteingabe 1. Mahnung Kopf|MahnT1K"},
        {"~2. Mahnung", "Texteingabe 2. Mahnung Kopf|MahnT2K"},   {"~3. Mahnung", "Texteingabe 3. Mahnung Kopf|MahnT3K"},
        {"~4. Mahnung", "Texteingabe 4. Mahnung Kopf|MahnT4K"},   {"~Skonto-Mahnung", "Texteingabe Skonto Mahnung Kopf|MahnTSK"},
        {"~Bestellung", "Texteingabe Bestellkopf|Best_TEXTK"}};
    // The exact count comes first, so that an added or missing menu item is reported here and the
    // loop never asks for an item that is not there.
    ASSERT_EQ(texts->numItems(), int(entries.size()));
    // Menu items count from 1 and the table from 0: item 7 is compared with entries[6], the
    // purchase order.
    for (int i = 1; i <= int(entries.size()); ++i) {
        const Value it = texts->getItem(i);
        const auto& [caption, header] = entries[size_t(i - 1)];
        EXPECT_EQ(it[0].toStr(), caption);
        Value args[] = {Value(), Value(), Value()};
        // The second element of an item is its code block. It is evaluated directly, with three
        // empty arguments, instead of clicking through the menu.
        xb::evalBlock(it[1], xb::Args(args, 3));
        drain();
        const std::string name = i == 7 ? "000M_TEXT_BESTK" : "000M_TEXT_MAHNK";
        EXPECT_EQ(dialog(name), header) << caption;
        // The footer's name is the header's with the last letter replaced: 000M_TEXT_MAHNK becomes
        // 000M_TEXT_MAHNF. Both are closed because the next dunning entry needs the same names
        // free.
        for (const std::string& n : {name, name.substr(0, name.size() - 1) + "F"})
            if (auto d = zem::XbpZemDialog::of(zem::MskGet(Value(n))))
                d->callSlot("close", Value(), Value());
        drain();
    }
}

}  // namespace
}  // namespace paramtest
