// The address record mask on a new installation with its demo addresses, driven by keys and clicks: the
// rows of its four pages, the role boxes and the pages they enable, the immediate role write (also with
// the record locked elsewhere), the number checks, the warehouse, the notes, the title, the options
// button, the keys that move through the pages and the country list shown whole.
#include "W32/addresses/addressmask.h"
#include "W32/tests/demorefs.h"
#include "W32/tests/maskrows.h"
#include "W32/tests/w32fixture.h"
#include "WFUNX/browse/listwindow.h"
#include "WFUNX/controls/datacontrols.h"
#include "WFUNX/mask/binding.h"
#include "WFUNX/mask/layout.h"
#include "WFUNX/mask/tabpages.h"
#include "WFUNX/shell/codetables.h"
#include "WFUNX/shell/genfname.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/registry.h"
#include "platform/value/block.h"
#include "platform/value/text.h"
#include "platform/xbp/appevent.h"
#include "platform/xbp/controls.h"
#include "platform/xbp/menu.h"
#include "platform/xbp/modal.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QMenu>
#include <QPalette>
#include <QPointer>
#include <QTest>
#include <QToolButton>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

namespace {

using xb::Value;
namespace dbe = xb::dbe;
namespace xbp = xb::xbp;
namespace xbe = xb::xbe;
using Pages = std::vector<std::shared_ptr<zem::XbpZemTabPage>>;
using w32test::partsByRow;
using w32test::rowTexts;
using w32test::typeInto;

class AddressMask : public w32test::Session {
protected:
    static std::shared_ptr<zem::XbpZemDialog> list() { return window("2000"); }
    static std::shared_ptr<zem::XbpZemDialog> mask() { return window("2000M"); }
    static std::shared_ptr<zem::XbpZemBrowse> browse() { return zem::XbpZemBrowse::of(zem::MskGetTb(Value("2000"))); }
    static std::string alias() { return list() ? list()->cargo[2].toStr() : std::string(); }
    static dbe::WorkArea* area() { return dbe::areaByAlias(alias()); }
    static std::string stored(const char* name)
    {
        dbe::WorkArea* wa = area();
        return wa ? xb::trimBlanks(wa->fieldGet(wa->fieldPos(name)).toStr()) : std::string("(no list)");
    }
    // Writes a field of the current address as another program would (under the lock, committed).
    static void store(const char* name, const Value& v) { storeField(area(), name, v); }
    static Pages pages()
    {
        Pages out;
        if (auto m = mask())
            for (const auto& c : m->drawingArea()->childList())
                if (auto p = std::dynamic_pointer_cast<zem::XbpZemTabPage>(c))
                    out.push_back(p);
        return out;
    }
    // The page in front (0 to 3), -1 for none.
    static int pageInFront()
    {
        const Pages p = pages();
        for (size_t i = 0; i < p.size(); ++i)
            if (!p[i]->minimized)
                return int(i);
        return -1;
    }
    static std::shared_ptr<xbp::XbpPushButton> optionsButton()
    {
        auto m = mask();
        return m ? std::dynamic_pointer_cast<xbp::XbpPushButton>(xbp::partFromValue(m->m(zem::ZM::OptionsMenue)))
                 : nullptr;
    }
    // The role box right of that label.
    static std::shared_ptr<xbp::XbpSelectable> roleBox(const std::string& label)
    {
        std::shared_ptr<xbp::XbpSelectable> found;
        const auto p = pages();
        if (p.empty())
            return found;
        for (const auto& row : partsByRow(*p[0]))
            for (size_t i = 0; i + 1 < row.size(); ++i)
                if (auto text = std::dynamic_pointer_cast<xbp::XbpStatic>(row[i]);
                    text && text->caption.toStr() == label)
                    found = std::dynamic_pointer_cast<xbp::XbpSelectable>(row[i + 1]);
        return found;
    }
    // Opens the list and the mask of the address the list stands on after moving to the first one whose
    // flag is "J" (any when none is given) by keys.
    void openMaskAt(const char* flag = nullptr)
    {
        openMaskWhere([flag] { return !flag || stored(flag) == "J"; });
    }
    // The same on the address of that identity.
    void openMaskOn(const std::string& ref)
    {
        openMaskWhere([ref] { return stored("DATAREFNR") == ref; });
    }
    void openMaskWhere(const std::function<bool()>& here)
    {
        // The warehouses, as the start of the program sets them.
        zem::ZemDef().set(zem::ZD::ZemDummy1, Value::array({Value("1 - Verlag"), Value("2 - DivEri"),
                                                            Value("3 - Druckerei"), Value("4 - Remission")}));
        xb::callFunction("Adressen", xb::Args());
        settle();
        ASSERT_TRUE(browse());
        for (int i = 0; i < 20 && !here(); ++i)
            press(browse(), Qt::Key_Down);
        ASSERT_TRUE(here());
        press(browse(), Qt::Key_Return);
        ASSERT_TRUE(mask() && mask()->isVisible());
    }
    // Shows the current address again, as a move in the list does.
    static void redisplay()
    {
        zem::MskDisp(Value("2000"));
        settle();
    }
    // A click on a tab as the mouse gives it: on the window, at the tab's place, so that what stands there
    // on the screen takes it.
    static void clickTab(const std::shared_ptr<zem::XbpZemTabPage>& p)
    {
        auto* tab = p->widget()->findChild<QToolButton*>();
        ASSERT_TRUE(tab);
        QWidget* top = tab->window();
        QTest::mouseClick(top->windowHandle(), Qt::LeftButton, Qt::NoModifier, tab->mapTo(top, tab->rect().center()));
        settle();
    }
    // The mask of a customer opened on the customer page, with the customer groups of the code table as the
    // start of the program lists them; the box "Gruppe II." of that page.
    std::shared_ptr<zem::XbpGetCombobox> groupBox()
    {
        zem::ZemDef().locked([] {
            Value apps = zem::ZemDef().get(zem::ZD::ZemAppArray);
            while (apps.arrayLen() < 4)
                apps.asArray().items.push_back(Value::array());
            apps[3] = Value::array({Value("K1 - Kunden Inland"), Value("K2 - Kunden Ausland"),
                                    Value("B - Buchhandel"), Value("BH - Barsortiment"), Value("SCH - Schulen")});
            zem::ZemDef().set(zem::ZD::ZemAppArray, apps);
        });
        openMaskAt("FLAGKUNDE");
        clickTab(pages()[1]);
        auto m = mask();
        return m ? std::dynamic_pointer_cast<zem::XbpGetCombobox>(
                       zem::listwin::controlOf(*m->drawingArea(), alias() + "->GRUPPE2"))
                 : nullptr;
    }
    static std::shared_ptr<zem::XbpGet> fieldOn(const char* name)
    {
        auto m = mask();
        return m ? field(*m, "->" + std::string(name)) : nullptr;
    }
};

TEST_F(AddressMask, PagesShowTheirRowsFromTheTop)
{
    openMaskOn(kMueller);
    auto m = mask();
    const auto p = pages();
    ASSERT_EQ(p.size(), 4u);
    const std::vector<std::vector<std::string>> expected{
        {"Kürzel :|GESCHLECHT:2:!", "Anrede :|ANREDE:30:", "Titel :|TITEL:20:", "Vorname :|VORNAME:30:",
         "Name :|NAME:40:", "Zusatz :|ZUSATZ:30:", ":|ZUSATZII:30:", ":|ZUSATZIII:30:", ":|ZUSATZIV:30:",
         "Strasse :|STRASSE:30:", "PLZ :|PLZ:8:", "Ort :|ORT:30:", "Land :|<LCODE>", "", "Telefon :|TELEFON:25:",
         "Funktelefon :|TELEFON_A:25:", "Telefax :|TELEFAX:25:", "", "E-Mail :|EMAIL:50:", "WWW :|WWW:50:", "",
         "Bemerkung :|BEMERK:50:", "Merkmal :|MERKMAL:50:",
         // the right group
         "Status :|A", "", "", "Kunde :|[]|Lieferant :|[]", "Sonstige Adresse :|[]|Autor :|[]", "",
         "FES Kunde :|[FESKUNDE]", "Letzter Kontakt :|KONTAKT:10:99.99.9999", "", "Abo Rabatt :|ABORABATT:6:@Z 99.99%", "",
         "Mehrwert-Steuer :|[MITMWST]", "USt.-Id-Nr.:|USTIDNR:20:", "Land (I/E/D) :|<EG>", "",
         "VerkehrsNr. :|VERKEHRSNR:20:", "Ausland Stip.:|[AUSLAND]", "Stip-Nr. :|STIPNR:15:", "",
         "Notiz :|NOTIZ1:50:", "Notiz II. :|NOTIZ2:50:"},
        {"gesperrt :|[GESPERRTF]", "am :|GESPERRT:10:", "Begründung :|GESPERRTB:50:", "", "Kunden-Nr. :|KUNR:5:", "",
         "Rechnung :|[RG]", "Fibu :|[FIBU]", "Debitor :|DEBKONTO:7:", "Erlöskonto :|<AERLKTO>", "Lager :|<LAGER>", "",
         "Kunden-Grp. :|<GRUPPE>", "Gruppe II.:|<GRUPPE2>", "", "Preisliste :|<PGRUPPE>",
         "Rabatt :|RABPCT:8:@Z 9,999.99%", "", "letzte Mahnung am :|LMAHNDAT:10:", "Mahngebühren :|[MAHNGEB]",
         "Mahnsperre :|[MAHNSPERRE]", "Lastschrift :|[LS]", "", "A-Partner/Telefon :|A_PARTNER:20:|DURCHWAHL:10:",
         "Betreuer/Telefon :|BETREUER:20:|BETREUERT:25:",
         // the right group
         "Notizen :|{TEXTK:60x10}"},
        {"Autoren-Nr. :|ANR:5:99999", "MwSt-Satz :|MWST_SATZ:2:99", "MwSt. :|[MWST]", "Steuer-Nr. :|STEUERNR:20:", "",
         "Notizen :|{TEXTA:75x12}"},
        {"Lieferanten-Nr. :|LNR:5:", "", "Kunden-Nr. :|LKUNR:12:", "Gruppe :|LGRUPPE:12:", "",
         "Skonto 1 :|LSKTO1PCT:8:@Z 9,999.99%", "Tage :|LSKTO1TAGE:3:@Z 999", "Netto :|LZLGTAGE:3:@Z 999",
         "MwSt.   :|[LMWST]", "", "A-Partner/Telefon :|LA_PARTNER:20:|LDURCHWAHL:10:",
         "Betreuer/Telefon :|LBETREUER:20:|LBETREUERT:25:", "", "Bemerkung :|LBEMERK:40:", "Notizen :|{LTEXT:75x7}"},
    };
    const char* captions[] = {"Anschrift/Telefon", "Kunde", "Autor", "Lieferant"};
    const std::pair<double, double> offsets[] = {{0, 73}, {25, 48}, {50, 23}, {75, -2}};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(captions[i]);
        EXPECT_EQ(p[i]->caption, captions[i]);
        EXPECT_DOUBLE_EQ(p[i]->preOffset, offsets[i].first);
        EXPECT_DOUBLE_EQ(p[i]->postOffset, offsets[i].second);
        EXPECT_EQ(p[i]->minimized, i != 0);
        const std::vector<std::string> rows = rowTexts(*p[i], alias());
        EXPECT_EQ(rows, expected[i]);
        for (size_t r = 0; r < std::max(rows.size(), expected[i].size()); ++r)
            if (r >= rows.size() || r >= expected[i].size() || rows[r] != expected[i][r]) {
                ADD_FAILURE() << "first differing row " << r << ": "
                              << (r < rows.size() ? rows[r] : "(none)") << " / expected "
                              << (r < expected[i].size() ? expected[i][r] : "(none)");
                break;
            }
    }
    // Every group starts at the same height, on the short pages too: no empty room above the first row.
    std::vector<double> tops;
    for (const auto& page : p)
        for (const auto& g : page->childList())
            if (zem::XbpZemStatic::of(Value(g))) {
                double top = 0;
                for (const auto& c : g->childList())
                    top = std::max(top, w32test::placeOf(*c).first);
                tops.push_back(top);
            }
    ASSERT_EQ(tops.size(), 6u);
    for (double top : tops)
        EXPECT_NEAR(top, tops.front(), 6);
    // Its rows are wider than a screen: the mask takes the screen's width, no more.
    const xbp::XbSize screen = xbp::appDesktop()->currentSize(), size = m->currentSize();
    EXPECT_LE(size.w, screen.w);
    EXPECT_LE(size.h, screen.h);
    // The focus starts at the top of the page in front; the title: name and town.
    EXPECT_EQ(xbp::appFocus(), fieldOn("GESCHLECHT"));
    EXPECT_EQ(m->getTitle(), stored("NAME") + " " + area()->fieldGet(area()->fieldPos("ORT")).toStr());
}


// The pages a record's flags enable and the boxes they tick: only "J" counts. The options button follows
// the page in front: none for "Anschrift/Telefon", the customer menu for "Kunde" and "Autor", the supplier
// menu for "Lieferant".
TEST_F(AddressMask, RoleFlagsEnablePagesTickBoxesAndTheOptionsFollowThePage)
{
    openMaskAt();
    const auto p = pages();
    ASSERT_EQ(p.size(), 4u);
    const char* flags[] = {"FLAGKUNDE", "FLAGLIEFER", "FLAGAUTOR", "FLAGSONST"};
    const char* labels[] = {"Kunde :", "Lieferant :", "Autor :", "Sonstige Adresse :"};
    const size_t pageOf[] = {1, 3, 2, 0};  // the page of each role (none for other addresses)
    const struct {
        const char* values;  // FlagKunde, FlagLiefer, FlagAutor, FlagSonst
    } cases[] = {{"NJNN"}, {"JNJN"}, {"XXXX"}, {"NNNJ"}, {"JJJJ"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.values);
        for (size_t r = 0; r < 4; ++r)
            store(flags[r], Value(std::string(1, c.values[r])));
        redisplay();
        for (size_t r = 0; r < 4; ++r) {
            const bool on = c.values[r] == 'J';
            auto box = roleBox(labels[r]);
            ASSERT_TRUE(box) << labels[r];
            EXPECT_EQ(box->isSelected(), on) << labels[r];
            if (pageOf[r]) {
                EXPECT_EQ(p[pageOf[r]]->isEnabled(), on) << labels[r];
            }
        }
        EXPECT_TRUE(p[0]->isEnabled());
    }
    EXPECT_TRUE(p[0]->TabOptions.isNil());
    ASSERT_TRUE(p[1]->TabOptions.isObject());
    EXPECT_TRUE(p[2]->TabOptions.isObject() && p[2]->TabOptions.asObject() == p[1]->TabOptions.asObject())
        << "the author page offers the customer options";
    ASSERT_TRUE(p[3]->TabOptions.isObject());
    EXPECT_NE(p[3]->TabOptions.asObject(), p[1]->TabOptions.asObject());
    auto options = optionsButton();
    ASSERT_TRUE(options);
    EXPECT_EQ(options->toolTipText(), "Optionen/Eigenschaften   ALT+O");
    EXPECT_FALSE(options->isEnabled()) << "the first page has no options";
    for (size_t i : {1, 2, 3, 0}) {
        SCOPED_TRACE(p[i]->caption);
        clickTab(p[i]);
        EXPECT_FALSE(p[i]->minimized);
        EXPECT_EQ(options->isEnabled(), i != 0);
    }
    // Unticking the role of the page in front disables the page and leaves it in front.
    clickTab(p[3]);
    store("FLAGLIEFER", Value("N"));
    redisplay();
    EXPECT_FALSE(p[3]->isEnabled());
    EXPECT_FALSE(p[3]->minimized);
}

// A click on a role box writes the four flags and FlagRest "N" at once, without the pending edits and
// without audit stamps; a save afterwards keeps them. A record locked elsewhere: nothing is written and
// the box shows the stored flag again.
TEST_F(AddressMask, ARoleClickWritesAtOnceAndALockedRecordPutsTheBoxBack)
{
    openMaskAt();
    store("FLAGKUNDE", Value("N"));
    store("FLAGLIEFER", Value("J"));
    store("FLAGAUTOR", Value("N"));
    store("FLAGSONST", Value("N"));
    store("FLAGREST", Value("J"));
    redisplay();
    const std::string name = stored("NAME"), changed = stored("CHANGEDATE") + stored("CHANGETIME") + stored("CHANGEUSER");
    typeInto(fieldOn("NAME"), "Neuer Name");
    EXPECT_FALSE(pages()[1]->isEnabled());
    click(roleBox("Kunde :"));
    EXPECT_EQ(stored("FLAGKUNDE"), "J");
    EXPECT_EQ(stored("FLAGLIEFER"), "J");
    EXPECT_EQ(stored("FLAGAUTOR"), "N");
    EXPECT_EQ(stored("FLAGSONST"), "N");
    EXPECT_EQ(stored("FLAGREST"), "N");
    EXPECT_EQ(stored("NAME"), name) << "the pending edit is not written";
    EXPECT_EQ(stored("CHANGEDATE") + stored("CHANGETIME") + stored("CHANGEUSER"), changed) << "no stamps";
    EXPECT_EQ(xb::trimBlanks(fieldOn("NAME")->editBuffer()), "Neuer Name") << "the pending edit stays";
    EXPECT_TRUE(pages()[1]->isEnabled()) << "the customer page at once";
    press(fieldOn("NAME"), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(stored("NAME"), "Neuer Name");
    EXPECT_EQ(stored("FLAGKUNDE"), "J") << "the save keeps the role";

    // Another workstation saving the address holds its lock (a second open of the table locks apart).
    const int keep = dbe::Select();
    const uint32_t recno = area()->recNo();
    ASSERT_TRUE(dbe::DbUseArea(true, "FOXCDX", area()->path(), "HELD", true, false));
    ASSERT_TRUE(dbe::DbRLock(recno));
    dbe::DbSelectArea(keep);
    shown.clear();
    click(roleBox("Autor :"));
    dbe::DbSelectArea("HELD");
    dbe::DbCloseArea();
    dbe::DbSelectArea(keep);
    EXPECT_FALSE(shown.empty()) << "the lock's message";
    area()->goTo(area()->recNo());
    EXPECT_EQ(stored("FLAGAUTOR"), "N");
    EXPECT_FALSE(roleBox("Autor :")->isSelected()) << "the box shows what is stored";
    EXPECT_FALSE(pages()[2]->isEnabled());
}

// The number checks: an empty entry and the record's own number pass; another address's number is
// refused (also typed in lower case) and the field keeps the focus; a supplier number of an address
// that is no supplier passes.
TEST_F(AddressMask, NumberChecksRefuseAnotherAddresssNumber)
{
    openMaskAt("FLAGKUNDE");
    dbe::WorkArea* wa = area();
    const uint32_t own = wa->recNo();
    // Another customer and an address that is no supplier.
    auto firstOther = [&](auto pred) {
        for (uint32_t r = 1; r <= wa->lastRec(); ++r)
            if (r != own && wa->goTo(r) && pred(r))
                return r;
        return uint32_t(0);
    };
    const uint32_t customer = firstOther([&](uint32_t) { return stored("FLAGKUNDE") == "J"; });
    const uint32_t noSupplier = firstOther([&](uint32_t r) { return r != customer && stored("FLAGLIEFER") != "J"; });
    ASSERT_TRUE(customer && noSupplier);
    const struct {
        uint32_t record;
        const char* flagLiefer;
        const char* kunr;
        const char* debkonto;
        const char* lnr;
    } numbers[] = {{own, "J", "AB1", "70001", "L0001"}, {customer, "J", "XY9", "70002", "L0002"},
                   {noSupplier, "N", "", "", "L0003"}};
    for (const auto& n : numbers) {
        wa->goTo(n.record);
        store("FLAGLIEFER", Value(n.flagLiefer));
        store("KUNR", Value(n.kunr));
        store("DEBKONTO", Value(n.debkonto));
        store("LNR", Value(n.lnr));
    }
    wa->goTo(own);
    redisplay();
    const struct {
        const char* field;
        const char* typed;
        int message;  // 0: accepted
    } cases[] = {
        {"KUNR", "", 0},
        {"KUNR", "AB1", 0},
        {"KUNR", "ab1", 0},
        {"KUNR", "XY9", w32::addresses::kCustomerNumberTaken},
        {"KUNR", "xy9", w32::addresses::kCustomerNumberTaken},
        {"DEBKONTO", "", 0},
        {"DEBKONTO", "70001", 0},
        {"DEBKONTO", "70002", w32::addresses::kDebtorAccountTaken},
        {"LNR", "L0001", 0},
        {"LNR", "L0002", w32::addresses::kSupplierNumberTaken},
        {"LNR", "L0003", 0},
        {"LNR", "", 0},
    };
    auto p = pages();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " \"" + c.typed + "\"");
        clickTab(std::string(c.field) == "LNR" ? p[3] : p[1]);
        auto f = fieldOn(c.field);
        shown.clear();
        typeInto(f, c.typed);
        EXPECT_EQ(shown, c.message ? std::vector<int>{c.message} : std::vector<int>{});
        auto focus = xbp::appFocus();
        EXPECT_EQ(focus == f, c.message != 0) << "a refusal keeps the focus, not " << (focus ? focus->className() : "none")
                                              << " " << (zem::XbpGet::of(Value(focus)) ? zem::XbpGet::of(Value(focus))->m(zem::GM::OrgField).toStr() : "");
        if (c.message) {
            // Emptied, the field can be left.
            typeInto(f, "");
            EXPECT_NE(xbp::appFocus(), f);
        }
    }
}

// The warehouse stores a number and shows a stored one; "E " in "Land (I/E/D) :" is stored as it is; a
// note with any character is pink, a blank one is not; the title keeps the town's padding.
TEST_F(AddressMask, WarehouseNotesAndTitle)
{
    openMaskAt("FLAGKUNDE");
    store("LAGER", Value(0.0));
    store("NOTIZ1", Value("   "));
    store("NOTIZ2", Value("x"));
    store("NAME", Value("  Müller  "));
    store("ORT", Value("Bonn"));
    redisplay();
    auto m = mask();
    auto combo = [&](const char* name) {
        return std::dynamic_pointer_cast<zem::XbpGetCombobox>(zem::listwin::controlOf(*m->drawingArea(), alias() + "->" + name));
    };
    auto warehouse = combo("LAGER");
    ASSERT_TRUE(warehouse);
    EXPECT_EQ(xb::trimBlanks(warehouse->editBuffer()), "0");
    EXPECT_EQ(m->getTitle(), "Müller " + area()->fieldGet(area()->fieldPos("ORT")).toStr());
    EXPECT_EQ(area()->fieldGet(area()->fieldPos("ORT")).toStr().size(), 30u);
    auto colour = [](const std::shared_ptr<zem::XbpGet>& f) { return f->widget()->palette().color(QPalette::Base); };
    const QColor pink(255, 0, 255);
    EXPECT_NE(colour(fieldOn("NOTIZ1")), pink);
    EXPECT_EQ(colour(fieldOn("NOTIZ2")), pink);

    // Choosing "3 - Druckerei" and "E ", then saving with Ctrl+S.
    clickTab(pages()[1]);
    auto eg = combo("EG");
    ASSERT_TRUE(eg);
    for (const auto& [box, item] : {std::pair{warehouse, 3}, std::pair{eg, 2}}) {
        box->setCurrentItem(item);
        box->setChanged(true);
    }
    press(fieldOn("KUNR"), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(area()->fieldGet(area()->fieldPos("LAGER")).toNum(), 3);
    EXPECT_EQ(area()->fieldGet(area()->fieldPos("EG")).toStr(), "E");
}

// A code field holds a code of its list or nothing. Typed into "Gruppe II." with real keys and left with
// Tab: the entry itself, its code in any case, the one code or the one name that begins with the text is
// completed to that entry and saved as its code; a text naming no entry or several is refused with message
// 2763, the box keeps the focus and the text, and Ctrl+S saves nothing until it is put right.
TEST_F(AddressMask, ACodeFieldTakesOnlyACodeOfItsList)
{
    auto box = groupBox();
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->CodeField.toBool());
    const std::string before = stored("GRUPPE2");
    auto typeIntoBox = [&](const std::string& text, Qt::Key leaveWith) {
        retypeEntry(box, text);
        QWindow* w = box->widget()->window()->windowHandle();
        QTest::keyClick(w, leaveWith, leaveWith == Qt::Key_S ? Qt::ControlModifier : Qt::NoModifier);
        settle();
    };
    struct Case {
        const char* typed;
        const char* shown;   // the box's text afterwards; the typed text when refused
        const char* stored;  // after Ctrl+S; nullptr: refused, the record keeps its value
    };
    const Case cases[] = {
        {"K1", "K1 - Kunden Inland", "K1"},
        {"k2", "K2 - Kunden Ausland", "K2"},
        {"sc", "SCH - Schulen", "SCH"},              // the one code that begins so
        {"Buch", "B - Buchhandel", "B"},            // the one name that begins so
        {"bh", "BH - Barsortiment", "BH"},          // a code wins over the longer code it begins
        {"Barsortiment", "BH - Barsortiment", "BH"},
        {"K", "K", nullptr},                        // two codes begin so
        {"Kunden", "Kunden", nullptr},              // two names begin so
        {"089111111", "089111111", nullptr},
        {"X", "X", nullptr},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("typed \"") + c.typed + "\"");
        shown.clear();
        store("GRUPPE2", Value(before));
        redisplay();
        typeIntoBox(c.typed, Qt::Key_Tab);
        EXPECT_EQ(xb::trimBlanks(box->editBuffer()), c.shown);
        if (c.stored) {
            EXPECT_TRUE(shown.empty());
            EXPECT_FALSE(box->widget()->hasFocus() || box->widget()->isAncestorOf(QApplication::focusWidget()))
                << "Tab goes on to the next field";
        } else {
            EXPECT_EQ(shown, std::vector<int>{zem::kNoSuchCode});
            EXPECT_TRUE(box->widget()->isAncestorOf(QApplication::focusWidget()) || box->widget()->hasFocus())
                << "the box keeps the focus";
        }
        shown.clear();
        typeIntoBox(c.typed, Qt::Key_S);  // typed again, then saved with Ctrl+S
        EXPECT_EQ(stored("GRUPPE2"), c.stored ? std::string(c.stored) : before);
        EXPECT_EQ(shown.size(), c.stored ? 0u : 1u) << "a refused text says so once, and nothing is saved";
    }
}

// A refused code says so once: "aUfheben" (its button, clicked on the window) takes the text back without
// the message again, and Esc after a refusal brings it no more either (only the question whether to close
// without it). Each text typed anew is checked
// anew.
TEST_F(AddressMask, ARefusedCodeSaysSoOnce)
{
    auto box = groupBox();
    ASSERT_TRUE(box);
    const std::string before = xb::trimBlanks(box->editBuffer());
    QWindow* w = box->widget()->window()->windowHandle();
    const auto refuse = [&] {
        shown.clear();
        retypeEntry(box, "ZZZ");
        QTest::keyClick(w, Qt::Key_Tab);
        settle();
        EXPECT_EQ(shown, std::vector<int>{zem::kNoSuchCode});
        shown.clear();
    };
    refuse();
    std::shared_ptr<xbp::XbpPushButton> undo;
    std::function<void(const xbp::PartRef&)> walk = [&](const xbp::PartRef& p) {
        if (auto b = std::dynamic_pointer_cast<xbp::XbpPushButton>(p); b && b->toolTipText() == "aUfheben ALT+U")
            undo = b;
        for (const auto& c : p->childList())
            walk(c);
    };
    walk(mask()->drawingArea());
    ASSERT_TRUE(undo && undo->widget());
    QWidget* top = undo->widget()->window();
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                      undo->widget()->mapTo(top, undo->widget()->rect().center()));
    settle();
    EXPECT_TRUE(shown.empty()) << "aUfheben: " << ::testing::PrintToString(shown);
    EXPECT_EQ(xb::trimBlanks(box->editBuffer()), before) << "the typed text is taken back";
    refuse();
    QTest::keyClick(w, Qt::Key_Escape);
    settle();
    EXPECT_EQ(shown, std::vector<int>{zem::msg::LeaveRefusedInput})
        << "Esc asks only whether to close without the refused text";
}

// A group stored earlier that the list does not hold (free text of an older version, a code since
// deleted) stands until the clerk changes it: Tab passes the box without a message, another field changed
// and Ctrl+S save the record with the group kept. Changed, the box takes only a group of the list again;
// the stored group typed back is taken.
TEST_F(AddressMask, AStoredCodeOutsideTheListStandsUntilItIsChanged)
{
    auto box = groupBox();
    ASSERT_TRUE(box);
    store("GRUPPE2", Value("ALT7"));
    redisplay();
    clickTab(pages()[1]);
    QWindow* w = box->widget()->window()->windowHandle();
    shown.clear();
    xbp::setAppFocus(box);
    settle();
    QTest::keyClick(w, Qt::Key_Tab);
    settle();
    EXPECT_TRUE(shown.empty()) << "no message for the stored group";
    EXPECT_FALSE(box->widget()->hasFocus() || box->widget()->isAncestorOf(QApplication::focusWidget()))
        << "Tab goes on to the next field";
    typeInto(fieldOn("GESPERRTB"), "Zahlt spaet");
    press(fieldOn("GESPERRTB"), Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(stored("GESPERRTB"), "Zahlt spaet") << "the other field is saved";
    EXPECT_EQ(stored("GRUPPE2"), "ALT7") << "the stored group stays";
    // Changed by the clerk: a text naming no group is refused; the stored group typed again is taken.
    retypeEntry(box, "ALT8");
    QTest::keyClick(w, Qt::Key_Tab);
    settle();
    EXPECT_EQ(shown, std::vector<int>{zem::kNoSuchCode});
    shown.clear();
    retypeEntry(box, "ALT7");
    QTest::keyClick(w, Qt::Key_S, Qt::ControlModifier);
    settle();
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(stored("GRUPPE2"), "ALT7");
    retypeEntry(box, "k2");
    QTest::keyClick(w, Qt::Key_S, Qt::ControlModifier);
    settle();
    EXPECT_EQ(stored("GRUPPE2"), "K2") << "a group of the list replaces it";
}

// The mask as it opens from the list: Tab from the first field marks the next one's text whole, the text
// typed as a keyboard sends it (Shift going down before the capital) replaces it, and Ctrl+S stores it.
TEST_F(AddressMask, TabIntoAFilledFieldAndTheTypedTextReplacesIt)
{
    openMaskAt();
    store("ANREDE", Value("Frau"));
    redisplay();
    ASSERT_EQ(xbp::appFocus(), fieldOn("GESCHLECHT"));
    QWindow* w = mask()->widget()->windowHandle();
    QTest::keyClick(w, Qt::Key_Tab);
    settle();
    ASSERT_EQ(xbp::appFocus(), fieldOn("ANREDE"));
    for (char c : std::string("Verlagshaus"))
        keytest::keyboardChar(w, c);
    keytest::keyboardClick(w, Qt::Key_S, Qt::ControlModifier);
    settle();
    EXPECT_EQ(stored("ANREDE"), "Verlagshaus");
}

// Keys through the mask: Tab runs down the first page, Ctrl+Tab goes to the next usable page (and back
// with Ctrl+Shift+Tab), typing and Ctrl+S save, Esc closes the mask and the list has the focus again.
// Pictures of the four pages go to the gallery.
TEST_F(AddressMask, KeysMoveThroughThePagesSaveAndClose)
{
    openMaskAt("FLAGKUNDE");
    for (const char* f : {"FLAGKUNDE", "FLAGLIEFER", "FLAGAUTOR"})
        store(f, Value("J"));
    redisplay();
    auto m = mask();
    ASSERT_EQ(xbp::appFocus(), fieldOn("GESCHLECHT"));
    press(fieldOn("GESCHLECHT"), Qt::Key_Tab);
    EXPECT_EQ(xbp::appFocus(), fieldOn("ANREDE")) << "Tab runs downward";
    // The left group is read down to its end before the right one starts with the customer box.
    xbp::setAppFocus(fieldOn("VORNAME"));
    settle();
    press(fieldOn("VORNAME"), Qt::Key_Tab);
    EXPECT_EQ(xbp::appFocus(), fieldOn("NAME"));
    xbp::setAppFocus(fieldOn("MERKMAL"));
    settle();
    press(fieldOn("MERKMAL"), Qt::Key_Tab);
    {
        auto focus = xbp::appFocus();
        ASSERT_TRUE(focus && std::dynamic_pointer_cast<zem::XbpchkBox>(focus));
        auto grp = zem::XbpZemStatic::of(Value(focus->parent()));
        ASSERT_TRUE(grp);
        EXPECT_EQ(grp->Ausrichtung.toStr(), "M") << "the right group";
        EXPECT_EQ(focus, std::static_pointer_cast<xbp::XbpPart>(roleBox("Kunde :")));
    }
    xbp::setAppFocus(fieldOn("ANREDE"));
    settle();
    {
        QWindow* w = m->widget()->windowHandle();
        QTest::keyClick(w, Qt::Key_Home);
        for (int i = 0; i < 40; ++i)
            QTest::keyClick(w, Qt::Key_Delete);
        for (char c : std::string("Verlagshaus"))
            QTest::keyClick(w, c);
        QTest::keyClick(w, Qt::Key_S, Qt::ControlModifier);
        settle();
        EXPECT_EQ(stored("ANREDE"), "Verlagshaus");
    }
    const auto p = pages();
    const char* firsts[] = {"GESCHLECHT", "GESPERRTF", "ANR", "LNR"};
    const char* names[] = {"adresse", "kunde", "autor", "lieferant"};
    for (size_t i = 1; i <= 4; ++i) {
        const size_t now = i % 4;
        press(xbp::appFocus(), Qt::Key_Tab, Qt::ControlModifier);
        SCOPED_TRACE(p[now]->caption);
        EXPECT_FALSE(p[now]->minimized);
        auto focus = xbp::appFocus();
        ASSERT_TRUE(focus);
        EXPECT_TRUE(focus->isVisible()) << focus->className();
        // The customer page starts with its check box, the others with an edit field.
        if (now == 1) {
            EXPECT_TRUE(std::dynamic_pointer_cast<zem::XbpchkBox>(focus)) << focus->className();
        } else {
            auto g = zem::XbpGet::of(Value(focus));
            ASSERT_TRUE(g) << focus->className();
            EXPECT_TRUE(g->m(zem::GM::OrgField).toStr().ends_with(std::string("->") + firsts[now]))
                << g->m(zem::GM::OrgField).toStr();
        }
        const QString path = (QString(W32_GALLERY_DIR) + QStringLiteral("/addresses_mask_")) + names[now] + ".png";
        EXPECT_TRUE(m->widget()->grab().save(path));
    }
    press(xbp::appFocus(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(p[3]->minimized) << "back to the supplier page";
    // A page whose role is off is passed over.
    press(xbp::appFocus(), Qt::Key_Tab, Qt::ControlModifier);
    store("FLAGKUNDE", Value("N"));
    redisplay();
    press(xbp::appFocus(), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_FALSE(p[2]->minimized) << "from the first page past the customer page to the author page";

    typeInto(fieldOn("STEUERNR"), "12/345/67890");
    press(fieldOn("STEUERNR"), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(stored("STEUERNR"), "12/345/67890");
    press(xbp::appFocus(), Qt::Key_Escape);
    EXPECT_FALSE(m->isVisible()) << "Esc closes the mask";
    EXPECT_EQ(xbp::appFocus(), xbp::PartRef(browse()));
}

// Tabs clicked with the mouse on the window, as a mouse user reaches "Kunde": each click turns to its page,
// and Ctrl+Tab and Ctrl+Shift+Tab go on turning from there, also after a click on the tab in front.
TEST_F(AddressMask, AClickOnATabTurnsThePageAndCtrlTabGoesOn)
{
    openMaskAt("FLAGKUNDE");
    for (const char* f : {"FLAGLIEFER", "FLAGAUTOR"})
        store(f, Value("J"));
    redisplay();
    auto m = mask();
    m->widget()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m->widget(), 30000));
    settle();
    const auto p = pages();
    ASSERT_EQ(p.size(), 4u);
    const auto ctrlTab = [&](bool back) {
        QWindow* w = m->widget()->windowHandle();
        if (back)
            QTest::keyClick(w, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
        else
            QTest::keyClick(w, Qt::Key_Tab, Qt::ControlModifier);
        settle();
    };
    const struct {
        const char* what;
        int click;  // the tab clicked, -1 none
        int back;   // then Ctrl+Tab (0), Ctrl+Shift+Tab (1) or no key (-1)
        int front;  // the page in front afterwards
    } steps[] = {
        {"a click on Kunde", 1, -1, 1},
        {"Ctrl+Tab after it", -1, 0, 2},
        {"a click on Lieferant", 3, -1, 3},
        {"a click on Anschrift/Telefon", 0, -1, 0},
        {"a click on the tab in front", 0, -1, 0},
        {"Ctrl+Tab after that", -1, 0, 1},
        {"Ctrl+Shift+Tab", -1, 1, 0},
        {"a click on Autor", 2, -1, 2},
        {"Ctrl+Shift+Tab after it", -1, 1, 1},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        if (s.click >= 0)
            clickTab(p[size_t(s.click)]);
        if (s.back >= 0)
            ctrlTab(s.back == 1);
        EXPECT_EQ(pageInFront(), s.front);
        auto focus = xbp::appFocus();
        ASSERT_TRUE(focus);
        bool onPage = false;
        for (xbp::PartRef up = focus->parent(); up && !onPage; up = up->parent())
            onPage = up == p[size_t(s.front)];
        EXPECT_TRUE(onPage) << "the focus in a control of the page in front, not in " << focus->className();
    }
    // A click beside the tabs, where no tab is, then a click into a field of the page: Ctrl+Tab turns on.
    {
        auto* tab = p[3]->widget()->findChild<QToolButton*>();
        QWidget* top = tab->window();
        const QPoint beside = tab->mapTo(top, QPoint(tab->width() + 3, tab->height() / 2));
        ASSERT_EQ(pageInFront(), 1);
        QTest::mouseClick(top->windowHandle(), Qt::LeftButton, Qt::NoModifier, beside);
        settle();
        auto f = zem::listwin::controlOf(*m->drawingArea(), alias() + "->KUNR");
        ASSERT_TRUE(f && f->widget());
        QTest::mouseClick(top->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                          f->widget()->mapTo(top, f->widget()->rect().center()));
        settle();
        ASSERT_EQ(xbp::appFocus(), f);
        ctrlTab(false);
        EXPECT_EQ(pageInFront(), 2) << "Ctrl+Tab from the customer page after the clicks";
    }
}

// The options button pops up the options of the page in front: a menu of one entry runs it at once, one of
// two entries pops up. A mask without a button row (no saving by button) has no options button, and a
// page switch changes nothing but the page.
std::vector<std::string>& ran()
{
    static std::vector<std::string> r;
    return r;
}
int& entriesPerMenu()
{
    static int n = 1;
    return n;
}
Value optionsMenus(xb::Args a)
{
    auto menu = std::make_shared<xbp::XbpMenu>();
    menu->configure(xbp::partFromValue(xb::arg(a, 0)), nullptr, {}, {});
    menu->create();
    const std::string head = xb::arg(a, 1).toStr();
    for (int i = 0; i < entriesPerMenu(); ++i)
        menu->addItem(Value::array({Value("~Eintrag"), Value(xb::makeBlock([head](xb::Args) {
                                        ran().push_back(head);
                                        return Value();
                                    }))}));
    if (a.size() > 9 && !a[9].isNil())
        a[9] = Value(menu);
    return Value(1.0);
}

TEST_F(AddressMask, TheOptionsButtonRunsOrPopsUpThePagesOptions)
{
    xb::registerFunction("MenuCreate", &optionsMenus);
    for (const int entries : {1, 2}) {
        SCOPED_TRACE(entries);
        entriesPerMenu() = entries;
        ran().clear();
        openMaskAt("FLAGKUNDE");
        store("FLAGLIEFER", Value("J"));
        redisplay();
        const auto p = pages();
        auto options = optionsButton();
        ASSERT_TRUE(options);
        for (size_t i : {1, 3}) {
            clickTab(p[i]);
            click(options);
            if (entries == 2) {
                auto menu = std::dynamic_pointer_cast<xbp::XbpMenu>(xbp::partFromValue(p[i]->TabOptions));
                ASSERT_TRUE(menu);
                EXPECT_TRUE(menu->isPoppedUp()) << "the menu pops up";
                menu->widget()->close();
                settle();
            }
        }
        EXPECT_EQ(ran(), entries == 1 ? (std::vector<std::string>{"7020108", "7020109"}) : std::vector<std::string>{});
        // Alt+O in a field of the page does what the button does, once; on the first page, which has no
        // options, nothing.
        ran().clear();
        clickTab(p[3]);
        ASSERT_TRUE(xbp::appFocus());
        press(xbp::appFocus(), Qt::Key_O, Qt::AltModifier);
        if (entries == 2) {
            auto menu = std::dynamic_pointer_cast<xbp::XbpMenu>(xbp::partFromValue(p[3]->TabOptions));
            ASSERT_TRUE(menu);
            EXPECT_TRUE(menu->isPoppedUp()) << "Alt+O pops the menu up";
            menu->widget()->close();
            settle();
        }
        EXPECT_EQ(ran(), entries == 1 ? std::vector<std::string>{"7020109"} : std::vector<std::string>{});
        clickTab(p[0]);
        ran().clear();
        press(fieldOn("NAME"), Qt::Key_O, Qt::AltModifier);
        EXPECT_TRUE(ran().empty());
        ASSERT_TRUE(mask());
        press(browse(), Qt::Key_Escape);
        ASSERT_FALSE(list());
    }
    // Without saving by button there is no button row, so no options button either.
    zem::ZemDef().set(zem::ZD::Confirm, Value(false));
    openMaskAt("FLAGKUNDE");
    EXPECT_FALSE(optionsButton());
    clickTab(pages()[1]);
    EXPECT_FALSE(pages()[1]->minimized);
}

// The mask left on the customer page while its options open their windows one after another, each closed
// again, then another address shown, then a customer number another address holds typed and the
// list clicked while the field stays refused: the tabs keep turning the pages by click, Ctrl+Tab and
// Ctrl+Shift+Tab, and once the refused number is mended they turn again.
TEST_F(AddressMask, TabsTurnAfterTheOptionsWindowsAnotherAddressAndAFieldLeftInvalid)
{
    openMaskAt("FLAGKUNDE");
    dbe::WorkArea* wa = area();
    const uint32_t own = wa->recNo();
    uint32_t other = 0;
    for (uint32_t r = 1; r <= wa->lastRec() && !other; ++r)
        if (r != own && wa->goTo(r) && !wa->deleted() && stored("FLAGKUNDE") == "J")
            other = r;
    ASSERT_TRUE(other);
    store("KUNR", Value("XY9"));
    // Both addresses with the author and supplier pages.
    for (uint32_t r : {other, own}) {
        wa->goTo(r);
        store("FLAGLIEFER", Value("J"));
        store("FLAGAUTOR", Value("J"));
    }
    store("KUNR", Value("AB1"));
    redisplay();
    const auto p = pages();
    ASSERT_EQ(p.size(), 4u);
    // Clicks on the supplier and customer tabs, Ctrl+Tab to the author page and Ctrl+Shift+Tab back.
    const auto turn = [&](const std::string& when) {
        SCOPED_TRACE(when);
        clickTab(p[3]);
        EXPECT_EQ(pageInFront(), 3) << "a click on the supplier tab";
        clickTab(p[1]);
        EXPECT_EQ(pageInFront(), 1) << "a click on the customer tab";
        ASSERT_TRUE(xbp::appFocus());
        press(xbp::appFocus(), Qt::Key_Tab, Qt::ControlModifier);
        EXPECT_EQ(pageInFront(), 2) << "Ctrl+Tab";
        ASSERT_TRUE(xbp::appFocus());
        press(xbp::appFocus(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(pageInFront(), 1) << "Ctrl+Shift+Tab";
    };
    turn("at first");

    // Each of the customer options opens its window over the mask, which is closed again.
    for (const char* entry : {"Konditionen", "Kundenspezifische Preise", "Artikelgruppen Rabatt"}) {
        SCOPED_TRACE(entry);
        clickTab(p[1]);
        click(optionsButton());
        auto menu = std::dynamic_pointer_cast<xbp::XbpMenu>(xbp::partFromValue(p[1]->TabOptions));
        ASSERT_TRUE(menu && menu->isPoppedUp());
        const auto before = QApplication::topLevelWidgets();
        // The entry clicked in the popup.
        auto* popup = qobject_cast<QMenu*>(menu->widget());
        ASSERT_TRUE(popup);
        QAction* chosen = nullptr;
        for (QAction* act : popup->actions())
            if (act->text().remove('&') == entry)
                chosen = act;
        ASSERT_TRUE(chosen) << "no entry " << entry;
        QTest::mouseClick(popup, Qt::LeftButton, Qt::NoModifier, popup->actionGeometry(chosen).center());
        settle();
        EXPECT_FALSE(menu->isPoppedUp());
        // Guarded: Esc may close the window for good, and its widget goes with the next round of events.
        QPointer<QWidget> opened;
        for (QWidget* t : QApplication::topLevelWidgets())
            if (t->isVisible() && !before.contains(t) && !qobject_cast<QMenu*>(t))
                opened = t;
        ASSERT_TRUE(opened) << "a window of its own";
        const std::string title = opened->windowTitle().toStdString();
        // In front with the keys; Esc closes it and the mask is in front again.
        ASSERT_TRUE(QTest::qWaitForWindowActive(opened, 30000)) << title;
        QTest::keyClick(opened->windowHandle(), Qt::Key_Escape);
        settle();
        EXPECT_FALSE(opened && opened->isVisible()) << title;
        mask()->widget()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(mask()->widget(), 30000));
        settle();
        turn(std::string("after ") + entry);
    }

    // The list moved to the other address, which the mask shows.
    wa->goTo(other);
    if (auto b = browse())
        b->refreshAll();
    redisplay();
    turn("another address");

    // The customer number of the first address typed here, refused; the list clicked with the field
    // left so.
    clickTab(p[1]);
    auto number = fieldOn("KUNR");
    shown.clear();
    EXPECT_FALSE(typeInto(number, "AB1"));
    EXPECT_EQ(shown, std::vector<int>{w32::addresses::kCustomerNumberTaken});
    list()->widget()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(list()->widget(), 30000));
    settle();
    // Back by a click into the field, then a click on the supplier tab: the check refuses again and the
    // field's page stays in front.
    mask()->widget()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(mask()->widget(), 30000));
    settle();
    click(number);
    shown.clear();
    clickTab(p[3]);
    EXPECT_EQ(pageInFront(), 1) << "the page of the refused field stays in front";
    EXPECT_EQ(shown, std::vector<int>{w32::addresses::kCustomerNumberTaken});
    EXPECT_EQ(xbp::appFocus(), number);
    EXPECT_EQ(stored("KUNR"), "XY9") << "nothing refused is stored";
    // Mended: its own number again.
    EXPECT_TRUE(typeInto(number, "XY9"));
    turn("after the refused number was mended");
    EXPECT_EQ(stored("KUNR"), "XY9");
}

// Leaving the postcode field fills the town from the town table: when the postcode differs from the
// stored one or the town is empty, by the first 8 characters; a town typed by hand stays with its
// postcode; nothing is reported, also without the town table. A filled town is saved.
// A clerk who opens an address from the list and leaves by Esc without typing changed nothing: no row of
// the change history, no change stamp on the address (another station would see it as changed). So on
// each kind of address, whose pages and role boxes differ, and after a click on a role box, which writes
// its flag at once and nothing more. Keys and the click go to the windows' handles.
TEST_F(AddressMask, EscWithoutInputWritesNothing)
{
    zem::ZemDef().set(zem::ZD::DoDbhistorie, Value(true));  // as the demo client's parameters have it
    const auto historyRows = [] {
        zem::NeUse(Value("Dbchange"), Value("HIST"));
        dbe::WorkArea* wa = dbe::areaByAlias("HIST");
        std::vector<std::string> rows;
        for (uint32_t r = 1; wa && r <= wa->lastRec(); ++r)
            if (wa->goTo(r))
                rows.push_back(xb::trimBlanks(wa->fieldGet(wa->fieldPos("AKTION")).toStr()) + " " +
                               xb::trimBlanks(wa->fieldGet(wa->fieldPos("FELD")).toStr()) + "=" +
                               xb::trimBlanks(wa->fieldGet(wa->fieldPos("CHANGES")).toStr()));
        zem::NeUse(Value(), Value("HIST"));
        return rows;
    };
    const auto stamp = [] {
        dbe::WorkArea* wa = area();
        return wa ? wa->fieldGet(wa->fieldPos("CHANGEUSER")).toStr() + "|" +
                        wa->fieldGet(wa->fieldPos("CHANGEDATE")).asDate().toDtos() + "|" +
                        wa->fieldGet(wa->fieldPos("CHANGETIME")).toStr()
                  : std::string("(no list)");
    };
    const struct {
        const char* flag;  // the kind of address opened
        const char* role;  // the role box clicked first, if any
    } cases[] = {{"FLAGKUNDE", nullptr}, {"FLAGLIEFER", nullptr}, {"FLAGAUTOR", nullptr},
                 {"FLAGSONST", nullptr}, {"FLAGKUNDE", "Autor :"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.flag) + (c.role ? std::string(", a click on ") + c.role : ""));
        const auto before = historyRows();
        openMaskAt(c.flag);
        if (HasFatalFailure())
            return;
        const std::string ref = stored("DATAREFNR"), stamped = stamp(), author = stored("FLAGAUTOR");
        if (c.role) {
            auto box = roleBox(c.role);
            ASSERT_TRUE(box && box->widget());
            QWidget* top = box->widget()->window();
            QTest::mouseClick(top->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                              box->widget()->mapTo(top, QPoint(6, box->widget()->height() / 2)));
            settle();
            EXPECT_NE(stored("FLAGAUTOR"), author) << "the click writes the role at once";
        }
        QTest::keyClick(keytest::keyWindow(mask()->widget()), Qt::Key_Escape);
        settle();
        EXPECT_FALSE(mask() && mask()->isVisible()) << "Esc closes the mask";
        ASSERT_EQ(stored("DATAREFNR"), ref);
        EXPECT_EQ(stamp(), stamped);
        auto after = historyRows();
        after.erase(after.begin(), after.begin() + std::min(after.size(), before.size()));
        EXPECT_TRUE(after.empty()) << ::testing::PrintToString(after);
        QTest::keyClick(keytest::keyWindow(list()->widget()), Qt::Key_Escape);
        settle();
        ASSERT_FALSE(list() && list()->isVisible()) << "Esc closes the list";
    }
    EXPECT_TRUE(shown.empty()) << ::testing::PrintToString(shown);
}

TEST_F(AddressMask, PostcodeFillsTheTown)
{
    // A town whose postcode takes all eight places.
    ASSERT_TRUE(zem::NeUse(Value("Orte"), Value(), Value("C")));
    const std::string towns = dbe::Alias();
    dbe::WorkArea& orte = *dbe::current();
    ASSERT_TRUE(orte.append());
    EXPECT_TRUE(orte.fieldPut(orte.fieldPos("PLZ"), Value("12345678")));
    EXPECT_TRUE(orte.fieldPut(orte.fieldPos("ORT"), Value("Achtstadt")));
    EXPECT_TRUE(orte.commit());
    orte.unlock();
    zem::NeUse(Value(), Value(towns));
    openMaskOn(kMueller);
    ASSERT_EQ(stored("PLZ"), "70173");
    const struct {
        const char* what;
        const char* town;  // typed into the town first; nullptr: left as it is
        const char* postcode;
        const char* shown;
        bool save = false;
        bool withoutTowns = false;
    } steps[] = {
        {"a changed postcode replaces the town", nullptr, "04109", "Leipzig", true},
        {"a town typed by hand stays with its postcode", "Leipzig-Mitte", "04109", "Leipzig-Mitte"},
        {"an empty town is filled", "", "04109", "Leipzig"},
        {"a postcode the table lacks leaves the town", nullptr, "99999", "Leipzig"},
        {"a longer postcode is sought by its first 8", nullptr, "123456789", "Achtstadt"},
        {"without the town table the town stays", nullptr, "10437", "Achtstadt", false, true},
    };
    shown.clear();
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        if (s.withoutTowns)
            zem::MskAliasRemove(Value(2000), zem::MskAliasget(Value(2000), Value(65)));
        if (s.town)
            typeInto(fieldOn("ORT"), s.town);
        typeInto(fieldOn("PLZ"), s.postcode);
        EXPECT_EQ(xb::trimBlanks(fieldOn("ORT")->editBuffer()), s.shown);
        if (s.save) {
            press(fieldOn("NAME"), Qt::Key_S, Qt::ControlModifier);
            EXPECT_EQ(stored("ORT"), s.shown);
            EXPECT_EQ(stored("PLZ"), s.postcode);
        }
    }
    EXPECT_TRUE(shown.empty());
}

// "Land" opened by a click on its arrow shows every country whole in its row, "A   - Österreich" with the
// dots of its "Ö": as the open list shows them, the text of each entry (the current one aside, which its
// highlight frames) keeps a row of pixels free above and below it inside its row, where the dots are not cut
// off or drawn over by the row's edge ("Osterreich").
TEST_F(AddressMask, TheCountryListShowsEachEntryWhole)
{
    // The countries of the installation, as the start lists them.
    zem::ZemDef().set(zem::ZD::LaenderCodes, zem::GetLCodes(false));
    openMaskAt();
    auto box = std::dynamic_pointer_cast<zem::XbpGetCombobox>(
        zem::listwin::controlOf(*mask()->drawingArea(), alias() + "->LCODE"));
    ASSERT_TRUE(box && box->widget());
    auto* combo = qobject_cast<QComboBox*>(box->widget());
    ASSERT_TRUE(combo);
    clickArrow(combo);
    QAbstractItemView* list = combo->view();
    ASSERT_TRUE(list->isVisible()) << "a click on the arrow does not open the list";
    // The last entry current: the first ones show plain.
    QTest::keyClick(keytest::keyWindow(combo), Qt::Key_End);
    settle();
    const QImage shown = list->viewport()->grab().toImage();
    const qreal scale = shown.devicePixelRatio();
    bool austria = false;
    for (int row = 0; row < combo->count(); ++row) {
        const QModelIndex index = list->model()->index(row, 0);
        const QRect r = list->visualRect(index);
        if (row == list->currentIndex().row() || !list->viewport()->rect().contains(r))
            continue;
        const QString text = index.data().toString();
        SCOPED_TRACE(text.toStdString());
        austria = austria || text.contains(QStringLiteral("Österreich"));
        // The rows of pixels inside the entry's row that its text marks (the row's own colour at its right).
        const QRect px(int(r.x() * scale), int(r.y() * scale), int(r.width() * scale), int(r.height() * scale));
        const QRgb plain = shown.pixel(px.right() - 2, px.center().y());
        int first = -1, last = -1;
        for (int y = px.top(); y <= px.bottom(); ++y)
            for (int x = px.left(); x < px.right() - 4; ++x)
                if (shown.pixel(x, y) != plain) {
                    first = first < 0 ? y : first;
                    last = y;
                    break;
                }
        ASSERT_GE(first, 0) << "the entry shows no text";
        EXPECT_GT(first, px.top()) << "the text reaches the top edge of its row of " << r.height() << " pixels";
        EXPECT_LT(last, px.bottom()) << "the text reaches the bottom edge of its row of " << r.height() << " pixels";
    }
    EXPECT_TRUE(austria) << "the list holds no \"Österreich\"";
    combo->hidePopup();
    settle();
}

}  // namespace
