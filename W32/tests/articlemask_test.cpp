// The article mask beside the article list on a new installation with its eight demo books: its two
// pages row by row, the net price from a typed gross price through the mask's own fields, the unique
// article number, the fields the user's rights open, the total stock, the blurb buttons; and the tax
// parameters of an article with the defaults of WArtNewRecord.
#include "W32/articles/articlemask.h"
#include "W32/articles/articleservices.h"
#include "W32/articles/taxparams.h"
#include "W32/tests/articlesfixture.h"
#include "WFUNX/controls/datacontrols.h"
#include "WFUNX/mask/tabpages.h"
#include "WFUNX/registry/rights.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/dbe/order.h"
#include "platform/os/desktop.h"
#include "platform/tools/files.h"
#include "platform/tools/format.h"
#include "platform/value/text.h"
#include "platform/xbp/controls.h"

#include <QApplication>
#include <QFileInfo>
#include <QTest>
#include <QToolButton>
#include <QWidget>
#include <QWindow>

#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <fstream>
#include <optional>
#include <tuple>

namespace {

using xb::Value;
using zem::XbpZemBrowse;
namespace dbe = xb::dbe;
namespace xbp = xb::xbp;
namespace fsys = std::filesystem;

class ArticleMask : public w32test::ArticleSession {
protected:
    static std::shared_ptr<zem::XbpZemDialog> mask() { return window("560M"); }
    static void close()
    {
        if (auto b = browse())
            press(b, Qt::Key_Escape);
    }
    // Writes fields of the current article as another program would.
    static void store(std::initializer_list<std::pair<const char*, Value>> fields)
    {
        dbe::WorkArea* wa = area();
        ASSERT_TRUE(wa && wa->rlock());
        for (const auto& [name, v] : fields) {
            EXPECT_TRUE(wa->fieldPut(wa->fieldPos(name), v));
        }
        EXPECT_TRUE(wa->commit());
        wa->unlock();
    }
    // "Neu" of the list by Alt+N, the new article's number typed (the mask lets a new article go only
    // with its number); records: the rows before it.
    static void newArticle(uint32_t& records)
    {
        records = area()->lastRec();
        list()->widget()->activateWindow();
        press(browse(), Qt::Key_N, Qt::AltModifier);
        ASSERT_EQ(area()->lastRec(), records + 1);
        ASSERT_TRUE(mask() && mask()->isVisible());
        retype(control(mask(), "ARTNR"), "T" + std::to_string(records));
    }
    // Enter on the list's row: the mask shows that article.
    static void showMask()
    {
        list()->widget()->activateWindow();
        press(browse(), Qt::Key_Return);
        ASSERT_TRUE(mask() && mask()->isVisible());
    }
    // The control of the window bound to the field.
    static xbp::PartRef control(const std::shared_ptr<zem::XbpZemDialog>& w, const char* name)
    {
        return w ? zem::listwin::controlOf(*w->drawingArea(), alias() + "->" + name) : nullptr;
    }
    static std::shared_ptr<zem::XbpGet> get(const char* name) { return zem::XbpGet::of(Value(control(mask(), name))); }
    // Replaces the text of a field by keys: the caret to its start, the old text deleted, the new typed.
    static void retype(const xbp::PartRef& part, const std::string& text)
    {
        ASSERT_TRUE(part && part->widget());
        xbp::setAppFocus(part);
        settle();
        QWindow* w = part->widget()->window()->windowHandle();
        QTest::keyClick(w, Qt::Key_Home);
        QTest::keyClick(w, Qt::Key_Y, Qt::ControlModifier);
        for (char c : text)
            QTest::keyClick(w, c);
        settle();
    }
    static std::string focused()
    {
        QWidget* f = QApplication::focusWidget();
        for (const char* name : {"ARTNR", "GRUPPE", "BESTAND", "ISBN", "LAGER", "ERLKTOA"})
            for (const auto& w : {mask(), window("5601")})
                if (auto c = control(w, name); c && c->widget() && (c->widget() == f || c->widget()->isAncestorOf(f)))
                    return name;
        return "(elsewhere)";
    }
    static std::string shownText(const xbp::PartRef& p)
    {
        if (auto g = zem::XbpGet::of(Value(p)))
            return xb::trimBlanks(g->editBuffer());
        return "(no field)";
    }
};

// One row of a page: its label, the field, the width in characters (0: not checked) and the picture.
struct Row {
    const char* label;  // nullptr: an empty row
    const char* field = nullptr;
    int width = 0;
    const char* pict = "";
};

// The label standing left of the control on its row (for a memo: level with its top edge).
std::string labelOf(const xbp::XbpPart& c)
{
    const QRect r = c.widget()->geometry();
    std::string label = "(none)";
    int nearest = 1 << 30;
    for (const xbp::PartRef& s : c.parent()->childList()) {
        auto t = zem::XbpGetText::of(Value(s));
        if (!t || !t->widget() || t.get() == &c)
            continue;
        const QRect l = t->widget()->geometry();
        if (l.center().y() < r.top() || l.center().y() > r.bottom() || l.right() > r.left() + 2)
            continue;
        if (const int d = r.left() - l.right(); d < nearest) {
            nearest = d;
            label = xb::trimBlanks(t->caption.toStr());
        }
    }
    return label;
}

// The rows of a group from the top as the table says: label, width, picture, the order, and a gap where
// the table has an empty row.
void expectRows(const std::shared_ptr<zem::XbpZemDialog>& w, const std::string& alias, const std::vector<Row>& rows)
{
    const double perChar = zem::ZemDef().fs(zem::fs::PixelsPerChar).toNum();
    int lastTop = -1, step = 1 << 20;
    bool gap = false;
    for (const Row& row : rows) {
        if (!row.label) {
            gap = true;
            continue;
        }
        SCOPED_TRACE(row.field);
        auto c = zem::listwin::controlOf(*w->drawingArea(), alias + "->" + row.field);
        ASSERT_TRUE(c && c->widget());
        EXPECT_EQ(labelOf(*c), xb::trimBlanks(row.label));
        if (auto g = zem::XbpGet::of(Value(c))) {
            EXPECT_EQ(g->m(zem::GM::Picture).toStr(), row.pict);
            if (row.width) {
                EXPECT_NEAR(g->m(zem::GM::SXpos).toNum(), row.width * perChar, 0.5);
            }
        }
        const int top = c->widget()->geometry().top();
        if (lastTop >= 0) {
            EXPECT_GT(top, lastTop) << "below the row before";
            if (gap) {
                EXPECT_GT(top - lastTop, step * 3 / 2) << "an empty row before";
            } else {
                step = std::min(step, top - lastTop);
            }
        }
        lastTop = top + c->widget()->height() - zem::ZemDef().fs(zem::fs::FieldHeight).toNum();
        gap = false;
    }
}

std::vector<std::string> itemsOf(const xbp::PartRef& p)
{
    std::vector<std::string> out;
    auto c = std::dynamic_pointer_cast<zem::XbpGetCombobox>(p);
    const Value items = c ? c->getItems() : Value();
    if (items.isArray())
        for (const Value& v : items.asArray().items)
            out.push_back(v.toStr());
    return out;
}

TEST_F(ArticleMask, BothPagesShowTheirRowsFromTheTop)
{
    open();
    ASSERT_TRUE(list());
    showMask();
    auto m = mask();
    EXPECT_EQ(m->getTitle(), "Maske Artikel-Nrn.");
    EXPECT_EQ(m->cargo[2].toStr(), alias());
    const std::string a = alias();
    const std::vector<Row> left = {{"Artikel-Nr. :", "ARTNR", 15},
                                   {"Gruppe :", "GRUPPE"},
                                   {"ISBN :", "ISBN", 13},
                                   {"ISBN 2007:", "ISBN2007", 17},
                                   {nullptr},
                                   {"Bezeichnung :", "ARTBEZM"},
                                   {nullptr},
                                   {"HK :", "EK", 12, "@Z 999,999.999"},
                                   {"Jahr :", "HJAHR"},
                                   {nullptr},
                                   {"MwSt-Satz :", "MWST", 2},
                                   {nullptr},
                                   {"VK Netto :", "VK", 12, "@Z 99,999,999.99"},
                                   {"VK Brutto :", "VK_BRUTTO", 12, "@Z 99,999,999.99"}};
    const std::vector<Row> right = {{"Lager 1 :", "BESTAND", 12, "@Z 999,999"},
                                    {"Lager 2 :", "BESTAND2", 12, "@Z 999,999"},
                                    {"Lager 3 :", "BESTAND3", 12, "@Z 999,999"},
                                    {"Lager 4 :", "BESTAND4", 12, "@Z 999,999"},
                                    {nullptr},
                                    {"in Produktion :", "PRODUKTION"},
                                    {"1. Auflage :", "AUFLAGE1", 12, "@Z 99,999,999.99"},
                                    {"vom :", "AUFDAT1", 10},
                                    {"Anzahl/Jahr von :", "HANZAHL", 12, "@Z 99,999,999.99"},
                                    {"Kategorisierung :", "KATEGORIE"},
                                    {"Gewicht (gr.) :", "GEWICHT", 12, "@Z 99,999,999.99"},
                                    {nullptr},
                                    {"Bemerkung :", "BEMERKUNG", 36}};
    const std::vector<Row> more = {{"Jahresanfangsbestand Vorjahr:", "ABESTANDVJ", 12, "@Z 999,999"},
                                   {"Verkaufserwartung Vorjahr :", "VERWARTLJ", 12, "@Z 999,999"},
                                   {"Verkauf Vorjahr :", "QUMSJNVJ", 12, "@Z 999,999"},
                                   {"Buchwert in EURO Vorjahr :", "BUCHWERTVJ", 12, "@Z 99,999,999.99"},
                                   {nullptr},
                                   {"Verkaufserwartung :", "VERWART", 12, "@Z 999,999"},
                                   {"Verkauf bisher :", "QUMSJN", 12, "@Z 999,999"},
                                   {"Buchwert Jahresanfang :", "BUCHWERT", 12, "@Z 99,999,999.99"},
                                   {"Jahresanfangsbestand :", "ABESTAND", 12, "@Z 999,999"},
                                   {nullptr},
                                   {"Anzahl Seiten :", "SEITENBUCH", 9, "@Z 99,999"},
                                   {"Nachdruck :", "NACHDRUCK"},
                                   {"Sonderartikel Nr. :", "SARTNR", 15},
                                   {nullptr},
                                   {"Auflagen :", "AUFLAGEN"},
                                   {"Auflagen insgesamt :", "AUFLAGENN", 12, "@Z 99,999,999.99"},
                                   {nullptr},
                                   {"Kostenstelle :", "AKOST", 5, "9999"},
                                   {"Spende :", "SPENDE"},
                                   {"Konto Spende :", "ERLKTOAEG", 7, "9999999"}};
    {
        SCOPED_TRACE("Artikel Daten, left");
        expectRows(m, a, left);
    }
    {
        SCOPED_TRACE("Artikel Daten, right");
        expectRows(m, a, right);
    }
    // The combo boxes offer the article groups of the list and the seven sales categories.
    const Value apps = zem::ZemDef().get(zem::ZD::ZemAppArray);
    std::vector<std::string> groups;
    for (const Value& g : apps[0].asArray().items)
        groups.push_back(g.toStr());
    EXPECT_FALSE(groups.empty());
    EXPECT_EQ(itemsOf(control(m, "GRUPPE")), groups);
    const std::vector<std::string> categories = itemsOf(control(m, "KATEGORIE"));
    ASSERT_EQ(categories.size(), 7u);
    EXPECT_EQ(categories[0], "1 - Longseller mit kontinuierlichen Verkaufszahlen");
    EXPECT_EQ(categories[6], "7 - Ramsch- / Makulierungsabsicht");

    // The pages: "Artikel Daten" in front; a click on the other tab shows that one alone.
    const Value& pages = w32::articles::S_TabArr();
    ASSERT_EQ(pages.arrayLen(), 2u);
    auto general = zem::XbpZemTabPage::of(pages[0][1]), extra = zem::XbpZemTabPage::of(pages[1][1]);
    ASSERT_TRUE(general && extra);
    EXPECT_EQ(pages[0][0].toStr(), "G");
    EXPECT_EQ(general->caption, "Artikel Daten");
    EXPECT_EQ(pages[1][0].toStr(), "Z");
    EXPECT_EQ(extra->caption, "Zusatz Daten");
    EXPECT_TRUE(control(m, "ARTNR")->isVisible());
    EXPECT_FALSE(control(m, "ABESTANDVJ")->isVisible());
    auto* tab = extra->widget()->findChild<QToolButton*>();
    ASSERT_TRUE(tab);
    QTest::mouseClick(tab, Qt::LeftButton);
    settle();
    EXPECT_TRUE(control(m, "ABESTANDVJ")->isVisible());
    EXPECT_FALSE(control(m, "ARTNR")->isVisible());
    {
        SCOPED_TRACE("Zusatz Daten");
        expectRows(m, a, more);
    }
    w32::articles::QuvelChoiceArttAb(Value("G"), Value(m));
    settle();
    EXPECT_TRUE(control(m, "ARTNR")->isVisible());

    // Tab leaves the description; Ctrl+Tab turns to the next page.
    auto memo = control(m, "ARTBEZM");
    press(memo, Qt::Key_Tab);
    EXPECT_FALSE(memo->widget()->hasFocus());
    press(get("ARTNR"), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_TRUE(control(m, "ABESTANDVJ")->isVisible());
}

// Closing and reopening the list builds the mask afresh: each time two pages, each tab on half of the row.
TEST_F(ArticleMask, TheTabsShareTheirRowAfterEveryReopening)
{
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        open();
        ASSERT_TRUE(mask());
        const Value& pages = w32::articles::S_TabArr();
        ASSERT_EQ(pages.arrayLen(), 2u);
        const std::pair<double, double> halves[] = {{0, 50}, {50, 0}};
        for (size_t i = 0; i < 2; ++i) {
            auto p = zem::XbpZemTabPage::of(pages[i][1]);
            ASSERT_TRUE(p);
            EXPECT_DOUBLE_EQ(p->preOffset, halves[i].first);
            EXPECT_DOUBLE_EQ(p->postOffset, halves[i].second);
        }
        close();
        ASSERT_FALSE(list());
    }
}

// The net price from a typed gross price through the mask's fields: the VAT kind and the prices typed
// (with a decimal comma or point, or thousands points), the gross price left by Tab, the record saved by
// Ctrl+S. Two new articles in a row, as a clerk enters
// them. The demo client's rates are 19 % and 7 %.
TEST_F(ArticleMask, TheSavedNetPriceFollowsTheTypedGrossPrice)
{
    open();
    ASSERT_TRUE(list());
    const struct {
        const char* vat;
        const char* net;  // "": left empty
        const char* gross;
        double expected;
    } cases[] = {
        {"2", "", "10,70", 10},    {"1", "", "11,90", 10}, {"1", "", "11.90", 10}, {"0", "", "5", 5},
        {"2", "9,35", "20", 9.35}, {"1", "", "12", 12 / 1.19},
        // Thousands points as a German types them: a thousand and seventy, never 1,07.
        {"2", "", "1.070", 1000}, {"1", "", "1.190,00", 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.gross) + " kind " + c.vat + (*c.net ? " net given" : ""));
        uint32_t records = 0;
        newArticle(records);
        if (HasFatalFailure())
            return;
        retype(control(mask(), "MWST"), c.vat);
        if (*c.net)
            retype(control(mask(), "VK"), c.net);
        retype(control(mask(), "VK_BRUTTO"), c.gross);
        press(get("VK_BRUTTO"), Qt::Key_Tab);
        EXPECT_NEAR(get("VK")->m(zem::GM::value).toNum(), c.expected, 1e-9);
        press(get("MWST"), Qt::Key_S, Qt::ControlModifier);
        area()->goTo(records + 1);
        EXPECT_NEAR(area()->fieldGet(area()->fieldPos("VK")).toNum(), std::round(c.expected * 100) / 100, 1e-9);
        EXPECT_EQ(current("MWST"), c.vat);
        press(mask(), Qt::Key_Escape);
    }
}

// The description typed into the mask gives the short description ARTBEZ1, which the lists, pick lists
// and subscriptions show, its first line; it follows the description while it is that line, and a short
// description of its own (stored by an import) stays.
TEST_F(ArticleMask, TheDescriptionGivesTheListsTheirShortDescription)
{
    open();
    ASSERT_TRUE(list());
    uint32_t records = 0;
    newArticle(records);
    if (HasFatalFailure())
        return;
    const struct {
        const char* what;
        const char* ownShort;  // stored into ARTBEZ1 before the description is typed; nullptr: nothing
        const char* typed;
        const char* shortAfter;
    } cases[] = {
        {"a new article: the description's line", nullptr, "Der Weg nach Hause", "Der Weg nach Hause"},
        {"the description changed: the line follows", nullptr, "Heimweg", "Heimweg"},
        {"a long description: its first line, broken between words",
         nullptr, "Ein sehr langer Titel der nicht in eine Zeile der Listen passt", ""},
        {"a short description of its own stays", "Eigener Titel", "Anderer Text", "Eigener Titel"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        area()->goTo(records + 1);
        if (c.ownShort)
            storeField(area(), "ARTBEZ1", Value(c.ownShort));
        auto memo = control(mask(), "ARTBEZM");
        ASSERT_TRUE(memo && memo->widget());
        xbp::setAppFocus(memo);
        settle();
        QWindow* w = memo->widget()->window()->windowHandle();
        QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(w, Qt::Key_Delete);
        for (char ch : std::string(c.typed))
            QTest::keyClick(w, ch);
        settle();
        press(memo, Qt::Key_Tab);
        press(get("ARTNR"), Qt::Key_S, Qt::ControlModifier);
        area()->goTo(records + 1);
        EXPECT_EQ(current("ARTBEZM"), c.typed);
        if (*c.shortAfter) {
            EXPECT_EQ(current("ARTBEZ1"), c.shortAfter);
        } else {
            const std::string line = current("ARTBEZ1");
            EXPECT_FALSE(line.empty());
            EXPECT_LE(line.size(), 50u);
            EXPECT_EQ(std::string(c.typed).rfind(line, 0), 0u) << line;
            EXPECT_EQ(c.typed[line.size()], ' ') << "broken between words: " << line;
        }
    }
    press(mask(), Qt::Key_Escape);
}

// The article number is checked as it is left: another article's number (in any case) is refused with
// message 212 and the focus stays; the article's own number and a new one pass.
TEST_F(ArticleMask, AnArticleNumberAnotherArticleHoldsIsRefused)
{
    open();
    toArticle("1003");
    store({{"ARTNR", Value("XY-3")}});
    toArticle("1001");
    showMask();
    const struct {
        const char* typed;
        bool refused;
    } cases[] = {{"1002", true}, {"xy-3", true}, {"XY-3", true}, {"1001", false}, {"2001", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        shown.clear();
        retype(control(mask(), "ARTNR"), c.typed);
        press(get("ARTNR"), Qt::Key_Tab);
        EXPECT_EQ(shown, c.refused ? std::vector<int>{w32::articles::kArticleNumberTaken} : std::vector<int>{});
        EXPECT_EQ(focused(), c.refused ? "ARTNR" : "GRUPPE") << "Tab goes on down the group";
    }
    press(get("ARTNR"), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(current("ARTNR"), "2001");
}

// The article's "Gruppe" holds a group of the list or nothing. Typed with real keys: a group's code or the
// beginning of its name is completed to the group and saved as its code; a text naming no group is
// refused with message 2763, the box keeps the focus and Ctrl+S saves nothing. Left by
// a mouse click on another field the box is checked as Tab checks it.
TEST_F(ArticleMask, TheGroupTakesOnlyAGroupOfTheList)
{
    zem::ZemDef().locked([] {
        Value apps = zem::ZemDef().get(zem::ZD::ZemAppArray);
        if (apps.arrayLen() < 1)
            apps.asArray().items.push_back(Value::array());
        apps[0] = Value::array({Value("SB - Sachbuch"), Value("KB - Kinderbuch"), Value("BEL - Belletristik")});
        zem::ZemDef().set(zem::ZD::ZemAppArray, apps);
    });
    open();
    toArticle("1001");
    store({{"GRUPPE", Value("BEL")}});
    showMask();
    auto box = std::dynamic_pointer_cast<zem::XbpGetCombobox>(control(mask(), "GRUPPE"));
    ASSERT_TRUE(box);
    ASSERT_TRUE(box->CodeField.toBool());
    auto inBox = [&box] {
        QWidget* f = QApplication::focusWidget();
        return f && (f == box->widget() || box->widget()->isAncestorOf(f));
    };
    enum class Leave { Tab, Click };
    struct Case {
        const char* typed;
        Leave leave;
        const char* shownAfter;  // the box's text once left; the typed text when refused
        const char* stored;      // after Ctrl+S; nullptr: refused, the article keeps "BEL"
    };
    const Case cases[] = {
        {"SB", Leave::Tab, "SB - Sachbuch", "SB"},
        {"kinder", Leave::Tab, "KB - Kinderbuch", "KB"},
        {"X", Leave::Tab, "X", nullptr},
        {"089111111", Leave::Tab, "089111111", nullptr},
        {"X", Leave::Click, "X", nullptr},
        {"Kinderbuch", Leave::Click, "KB - Kinderbuch", "KB"},
        {"sb", Leave::Click, "SB - Sachbuch", "SB"},
        {"", Leave::Tab, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("typed \"") + c.typed + (c.leave == Leave::Tab ? "\", Tab" : "\", click"));
        store({{"GRUPPE", Value("BEL")}});
        showMask();
        shown.clear();
        retypeEntry(box, c.typed);
        QWindow* w = box->widget()->window()->windowHandle();
        auto number = control(mask(), "ARTNR");
        if (c.leave == Leave::Tab)
            QTest::keyClick(w, Qt::Key_Tab);
        else
            QTest::mouseClick(number->widget(), Qt::LeftButton, {}, number->widget()->rect().center());
        settle();
        EXPECT_EQ(xb::trimBlanks(box->editBuffer()), c.shownAfter);
        if (c.stored) {
            EXPECT_TRUE(shown.empty()) << ::testing::PrintToString(shown);
            EXPECT_FALSE(inBox()) << "the box is left";
        } else {
            EXPECT_EQ(shown, std::vector<int>{zem::kNoSuchCode});
            EXPECT_TRUE(inBox()) << "the box keeps the focus";
        }
        shown.clear();
        QTest::keyClick(w, Qt::Key_S, Qt::ControlModifier);
        settle();
        EXPECT_EQ(current("GRUPPE"), c.stored ? std::string(c.stored) : std::string("BEL"));
        EXPECT_EQ(shown.size(), c.stored ? 0u : 1u) << "a refused text says so once more, and nothing is saved";
        if (!c.stored) {
            // Put right (emptied) before the next case, so that the mask lets the article go.
            retypeEntry(box, "");
            QTest::keyClick(w, Qt::Key_Escape);
            settle();
        }
    }
}

// Which fields take input follows the rights entries of the article number and the stocks, for the
// logged-in user's number and groups; a name that begins like an entitled one's gains nothing.
TEST_F(ArticleMask, TheRightsEntriesOpenTheArticleNumberAndTheStocks)
{
    // User 3 gets the rights of an entry through its character in USER1 ("Ç" all, "ü" none).
    auto grant = [](const char* entry, bool on) {
        ASSERT_TRUE(zem::NeUse(Value("Menu"), Value("MENUEDIT"), Value("C"), Value("C")));
        dbe::OrdSetFocus(Value("menu"));
        ASSERT_TRUE(dbe::DbSeek(Value(xb::padR(entry, 20))));
        std::string users = dbe::FieldGet("USER1").toStr();
        ASSERT_GE(xb::utf8Length(users), 3u);
        ASSERT_TRUE(dbe::DbRLock());
        std::string fresh;
        size_t i = 0;
        for (const char* p = users.c_str(); *p;) {
            const size_t n = (static_cast<unsigned char>(*p) & 0x80) ? 2 : 1;
            fresh += ++i == 3 ? std::string(on ? "Ç" : "ü") : std::string(p, n);
            p += n;
        }
        dbe::FieldPut("USER1", Value(fresh));
        dbe::DbCommit();
        dbe::DbUnlock();
        zem::NeUse(Value(), Value("MENUEDIT"));
    };
    const struct {
        const char* user;
        const char* number;
        const char* groups;
        bool numberRight, stockRight;
        bool numberOpen, stocksOpen;
        const char* first;
    } cases[] = {
        {"DEMO", "1", "13", false, false, true, true, "BESTAND"},
        {"MEIER", "3", "", false, false, false, false, "GRUPPE"},
        {"MEIER", "3", "", true, false, true, false, "ARTNR"},
        {"MEIER", "3", "", false, true, false, true, "BESTAND"},
        {"MEIER", "3", "", true, true, true, true, "BESTAND"},
        {"DEMO2", "3", "", false, false, false, false, "GRUPPE"},
        {"SUPERVISOR2", "3", "", false, false, false, false, "GRUPPE"},
        {"ZEMDS", "2", "1", false, false, true, true, "BESTAND"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.user) + " " + std::to_string(c.numberRight) + std::to_string(c.stockRight));
        grant(w32::articles::kArticleNumberRight, c.numberRight);
        grant(w32::articles::kStockRight, c.stockRight);
        zem::ZemDef().set(zem::ZD::User, Value(xb::padR(c.user, 20)));
        zem::ZemDef().set(zem::ZD::UserNr, Value(c.number));
        zem::ZemDef().set(zem::ZD::UserGrps, Value(c.groups));
        open();
        ASSERT_TRUE(list());
        toArticle("1002");
        showMask();
        EXPECT_EQ(control(mask(), "ARTNR")->isEnabled(), c.numberOpen);
        for (const char* stock : {"BESTAND", "BESTAND2", "BESTAND3", "BESTAND4"})
            EXPECT_EQ(control(mask(), stock)->isEnabled(), c.stocksOpen) << stock;
        EXPECT_EQ(focused(), c.first);
        // An open field takes what is typed and the save stores it; a click on a closed one leaves the
        // focus where it was.
        for (const auto& [name, open, typed, before] : {std::tuple{"ARTNR", c.numberOpen, "7777", "1002"},
                                                         std::tuple{"BESTAND", c.stocksOpen, "5", "2400"}}) {
            auto f = control(mask(), name);
            if (open) {
                retype(f, typed);
                continue;
            }
            QTest::mouseClick(f->widget(), Qt::LeftButton, {}, f->widget()->rect().center());
            settle();
            EXPECT_NE(focused(), name);
        }
        press(get("ISBN"), Qt::Key_S, Qt::ControlModifier);
        EXPECT_EQ(current("ARTNR"), c.numberOpen ? "7777" : "1002");
        EXPECT_EQ(current("BESTAND"), c.stocksOpen ? "5" : "2400");
        store({{"ARTNR", Value("1002")}, {"BESTAND", Value(2400.0)}});
        close();
    }
}

// A new article starts at its number, where the clerk begins, and lets him go on without one; a stored one
// starts at the stock of warehouse 1, also right after a new one (and the other way round).
TEST_F(ArticleMask, ANewArticleStartsAtItsNumberAStoredOneAtItsStock)
{
    open();
    ASSERT_TRUE(list());
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        toArticle("1002");
        showMask();
        EXPECT_EQ(focused(), "BESTAND");
        press(mask(), Qt::Key_Escape);
        list()->widget()->activateWindow();
        press(browse(), Qt::Key_N, Qt::AltModifier);
        ASSERT_TRUE(mask() && mask()->isVisible());
        EXPECT_EQ(focused(), "ARTNR");
        // Typed where the focus stands, the number is the new article's.
        QWindow* w = mask()->widget()->windowHandle();
        for (char c : std::string("T9"))
            QTest::keyClick(w, c);
        settle();
        EXPECT_EQ(shownText(control(mask(), "ARTNR")), "T9");
        // Emptied again, it lets the clerk go on: the article has no number to keep yet.
        QTest::keyClick(w, Qt::Key_Home);
        QTest::keyClick(w, Qt::Key_Y, Qt::ControlModifier);
        QTest::keyClick(w, Qt::Key_Tab);
        settle();
        EXPECT_EQ(focused(), "GRUPPE");
        press(mask(), Qt::Key_Escape);
        settle();
        EXPECT_FALSE(mask()->isVisible());
    }
}

// The total stock below the four stocks: blank for zero, grouped by thousands as the stocks above it.
TEST_F(ArticleMask, TheTotalStockShowsTheSumOfTheFourStocks)
{
    open();
    toArticle("1008");
    const struct {
        double stocks[4];
        const char* shown;
    } cases[] = {{{1000, 200, 50, 0}, "1.250"}, {{0, 0, 0, 0}, ""}, {{5, 0, 0, 7}, "12"}, {{99999, 1, 0, 0}, "100.000"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        store({{"BESTAND", Value(c.stocks[0])},
               {"BESTAND2", Value(c.stocks[1])},
               {"BESTAND3", Value(c.stocks[2])},
               {"BESTAND4", Value(c.stocks[3])}});
        showMask();
        zem::MskDisp(Value("560"));
        settle();
        // The right-aligned text in the field column that is not the underline.
        std::string total = "(none)";
        const int column = control(mask(), "BESTAND")->widget()->geometry().left() - 2;
        for (const xbp::PartRef& part : control(mask(), "BESTAND")->parent()->childList())
            if (auto t = zem::XbpGetText::of(Value(part)); t && t->widget() && (t->options & xb::xbe::so::RIGHT) &&
                                                          t->widget()->geometry().left() >= column &&
                                                          t->caption.toStr() != "___________________")
                total = xb::trimBlanks(t->caption.toStr());
        EXPECT_EQ(total, c.shown);
        press(mask(), Qt::Key_Escape);
    }
}

// The blurb buttons show for the files the article has; a click opens the file with the desktop's
// handler, a right click deletes it when the question is answered yes.
TEST_F(ArticleMask, TheBlurbButtonsFollowTheArticlesFiles)
{
    const fsys::path rec = temp.path() / "recorder", args = temp.path() / "opened";
    std::ofstream(rec) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" << args.string() << "\"\n";
    ::chmod(rec.c_str(), 0755);
    xb::os::setDesktopOpener(rec.string(), true);
    open();
    toArticle("1012");
    const std::string ref = current("DATAREFNR");
    fsys::create_directories("data/pdf");
    auto file = [&](int n) { return w32::articles::attachmentPath(ref, "", n); };
    auto button = [&](int n) -> std::shared_ptr<xbp::XbpPushButton> {
        std::shared_ptr<xbp::XbpPushButton> found;
        std::function<void(const xbp::XbpPart&)> walk = [&](const xbp::XbpPart& p) {
            for (const xbp::PartRef& c : p.childList()) {
                if (auto b = std::dynamic_pointer_cast<xbp::XbpPushButton>(c);
                    b && b->caption.toStr() == w32::articles::kBlurbCaptions[n - 1])
                    found = b;
                walk(*c);
            }
        };
        walk(*mask()->drawingArea());
        return found;
    };
    const struct {
        bool one, two;
    } cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    showMask();
    w32::articles::QuvelChoiceArttAb(Value("Z"), Value(mask()));
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.one) + std::to_string(c.two));
        for (int n = 1; n <= 2; ++n) {
            fsys::remove(file(n));
            if (n == 1 ? c.one : c.two)
                std::ofstream(file(n)) << "%PDF-1.4";
        }
        zem::MskDisp(Value("560M"));
        settle();
        ASSERT_TRUE(button(1) && button(2));
        EXPECT_EQ(button(1)->isVisible(), c.one);
        EXPECT_EQ(button(2)->isVisible(), c.two);
    }
    // A click hands the file to the desktop's handler.
    click(button(2));
    std::ifstream in(args);
    std::string opened;
    std::getline(in, opened);
    EXPECT_EQ(fsys::path(opened), fsys::absolute(file(2)));
    // A right click asks; no keeps the file, yes deletes it and hides the button.
    for (const int reply : {2, 1}) {
        SCOPED_TRACE(reply);
        shown.clear();
        answer = reply;
        auto b = button(1);
        QTest::mouseClick(b->widget(), Qt::RightButton, {}, b->widget()->rect().center());
        settle();
        EXPECT_EQ(shown, std::vector<int>{w32::articles::kDeleteAttachment});
        EXPECT_EQ(fsys::exists(file(1)), reply == 2);
        EXPECT_EQ(button(1)->isVisible(), reply == 2);
    }
    EXPECT_TRUE(button(2)->isVisible());
    xb::os::setDesktopOpener("xdg-open");
}

// "Steuerparameter" over the list's current article: "X" shows ticked and a cleared box stores "N"; an
// account of 0 shows blank and a typed one is stored; the focus starts on the last box.
TEST_F(ArticleMask, TheTaxParametersEditTheCurrentArticle)
{
    w32::articles::WArtSpara();
    settle();
    EXPECT_FALSE(window("5601")) << "no article list, nothing";
    EXPECT_TRUE(shown.empty());
    open();
    toArticle("1014");
    store({{"LAGER", Value("X")}, {"ERLKTOA", Value("0")}, {"ERLKTOAD", Value("")}});
    w32::articles::WArtSpara();
    settle();
    auto t = window("5601");
    ASSERT_TRUE(t && t->isVisible());
    EXPECT_EQ(t->getTitle(), "Steuerparameter");
    EXPECT_EQ(t->cargo[2].toStr(), alias());
    const std::vector<Row> rows = {{"Konto Warenausgang :", "ERLKTOA", 7, "@Z 9999999"},
                                   {"Konto EG ohne ID Nr. :", "ERLKTOAEGO", 7, "@Z 9999999"},
                                   {"Konto EG mit ID Nr.:", "ERLKTOAEGM", 7, "@Z 9999999"},
                                   {"Drittland :", "ERLKTOAD", 7, "@Z 9999999"},
                                   {nullptr},
                                   {"Rohgewinn :", "ROHGEWINN"},
                                   {"Artikelstatistik :", "AHISTORIE"},
                                   {"Rabatt fähig :", "RABATTF"},
                                   {"Vertreter-Provision :", "VERPROV"},
                                   {"Serien-Nr. :", "SERIENNR"},
                                   {"Lagerverwaltung :", "LAGER"}};
    expectRows(t, alias(), rows);
    EXPECT_EQ(focused(), "LAGER");
    auto box = std::dynamic_pointer_cast<xbp::XbpSelectable>(control(t, "LAGER"));
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->isSelected()) << "X shows ticked";
    EXPECT_EQ(shownText(control(t, "ERLKTOA")), "");
    // A second call fronts the open mask.
    const size_t windows = xbp::topLevelParts().size();
    w32::articles::WArtSpara();
    settle();
    EXPECT_EQ(window("5601"), t);
    EXPECT_EQ(xbp::topLevelParts().size(), windows);

    press(control(t, "LAGER"), Qt::Key_Space);
    retype(control(t, "ERLKTOA"), "8400");
    press(control(t, "ERLKTOA"), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(current("LAGER"), "N");
    EXPECT_EQ(current("ERLKTOA"), "8400");
    EXPECT_EQ(current("ERLKTOAD"), "");
    press(t, Qt::Key_Escape);
    close();
    EXPECT_FALSE(window("5601")) << "closed with the list";
}

// Without "K" on the rights entry the tax parameters take no input.
TEST_F(ArticleMask, TheTaxParametersWithoutTheEditRightTakeNoInput)
{
    open();
    toArticle("1014");
    store({{"ERLKTOA", Value("8300")}, {"LAGER", Value("J")}});
    w32::articles::WArtSpara(Value("99999"));
    settle();
    auto t = window("5601");
    ASSERT_TRUE(t);
    // Clicks and keys as a user gives them: nothing takes the focus, nothing is stored.
    for (const char* name : {"ERLKTOA", "LAGER"}) {
        auto f = control(t, name);
        EXPECT_FALSE(f->isEnabled()) << name;
        QTest::mouseClick(f->widget(), Qt::LeftButton, {}, f->widget()->rect().center());
        settle();
        EXPECT_NE(focused(), name);
    }
    for (char c : std::string("8400 "))
        QTest::keyClick(t->widget()->windowHandle(), c);
    settle();
    QTest::keyClick(t->widget()->windowHandle(), Qt::Key_S, Qt::ControlModifier);
    settle();
    EXPECT_EQ(current("ERLKTOA"), "8300");
    EXPECT_EQ(current("LAGER"), "J");
}

// WArtNewRecord on an appended article: its switches, VAT kind 2, the accounts left empty.
TEST_F(ArticleMask, ANewRecordGetsTheTaxDefaults)
{
    open();
    ASSERT_TRUE(area()->append());
    area()->unlock();
    ASSERT_TRUE(area()->rlock());
    w32::articles::WArtNewRecord(Value(alias()));
    area()->unlock();
    const std::pair<const char*, const char*> expected[] = {
        {"MWST", "2"},      {"VERPROV", "J"},   {"RABATTF", "J"},  {"LAGER", "J"},    {"SERIENNR", "N"},
        {"AHISTORIE", "J"}, {"ROHGEWINN", "J"}, {"ERLKTOA", ""},   {"ERLKTOAEGO", ""}, {"ERLKTOAEGM", ""},
        {"ERLKTOAD", ""},
    };
    for (const auto& [field, value] : expected)
        EXPECT_EQ(current(field), value) << field;
    EXPECT_TRUE(xb::isFunctionRegistered("WArtNewRecord"));
}

TEST_F(ArticleMask, MasksAsPictures)
{
    open();
    toArticle("1001");
    showMask();
    auto m = mask();
    const struct {
        const char* letter;
        const char* file;
    } pages[] = {{"G", "articles_mask_general.png"}, {"Z", "articles_mask_more.png"}};
    for (const auto& p : pages) {
        w32::articles::QuvelChoiceArttAb(Value(p.letter), Value(m));
        settle();
        const QString path = (QString(W32_GALLERY_DIR) + QStringLiteral("/")) + p.file;
        ASSERT_TRUE(m->widget()->grab().save(path));
        EXPECT_GT(QFileInfo(path).size(), 2000);
    }
    EXPECT_LE(m->widget()->frameGeometry().width(), 1280) << "fits the screen";
    w32::articles::WArtSpara();
    settle();
    auto t = window("5601");
    ASSERT_TRUE(t);
    const QString path = (QString(W32_GALLERY_DIR) + QStringLiteral("/articles_tax_parameters.png"));
    ASSERT_TRUE(t->widget()->grab().save(path));
    EXPECT_GT(QFileInfo(path).size(), 2000);
}

}  // namespace
