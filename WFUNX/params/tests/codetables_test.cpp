// The code-table windows on a new installation: each window over its table with its scope, title, cells
// or record mask; second calls and shared mask names; cell write-back; the code lists of the context after
// closing; the country mask and the condition mask beside their lists; every window from the menu.
#include "WFUNX/browse/getcolumn.h"
#include "WFUNX/browse/listwindow.h"
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/mask/binding.h"
#include "WFUNX/mask/recordmask.h"
#include "WFUNX/params/codetablewindows.h"
#include "WFUNX/params/tests/pagerows.h"
#include "WFUNX/params/tests/paramfixture.h"
#include "WFUNX/shell/records.h"
#include "WFUNX/testsupport/keys.h"
#include "platform/macro/registry.h"
#include "platform/tools/format.h"
#include "platform/value/text.h"
#include "platform/xbp/appevent.h"
#include "platform/xbp/eventqueue.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>

#include <malloc.h>

namespace paramtest {
using namespace keytest;
namespace {

using zem::XbpZemBrowse;

std::string trimmed(const Value& v) { return xb::trimBlanks(v.toStr()); }

class CodeTables : public ParamTest {
protected:
    static std::shared_ptr<XbpZemBrowse> browse(int number) { return XbpZemBrowse::find(Value(number)); }

    // A field of the current row of an area, trimmed.
    static std::string field(const std::string& alias, const char* name)
    {
        auto* wa = dbe::areaByAlias(alias);
        return wa && wa->fieldPos(name) ? trimmed(wa->fieldGet(wa->fieldPos(name))) : std::string("?");
    }

    // The values of a field in the rows the browse shows, from the top.
    static std::vector<std::string> rowsShown(XbpZemBrowse& b, const char* name)
    {
        std::vector<std::string> out;
        b.TBGOTop();
        auto* wa = dbe::areaByAlias(b.alias());
        if (!wa || wa->eof())
            return out;
        do
            out.push_back(field(b.alias(), name));
        while (b.TBSKIPPER(1) == 1);
        b.TBGOTop();
        return out;
    }

    // The cell columns of a browse by field name.
    static std::map<std::string, std::shared_ptr<zem::XbpGetColumn>> cells(XbpZemBrowse& b)
    {
        std::map<std::string, std::shared_ptr<zem::XbpGetColumn>> out;
        for (int i = 1; i <= b.colCount(); ++i)
            if (auto c = std::dynamic_pointer_cast<zem::XbpGetColumn>(b.getColumn(i)))
                out[xb::upperAscii(trimmed(c->orgItem))] = c;
        return out;
    }
    static std::vector<std::string> names(const std::map<std::string, std::shared_ptr<zem::XbpGetColumn>>& m)
    {
        std::vector<std::string> out;
        for (const auto& [k, v] : m)
            out.push_back(k);
        return out;
    }

    // A row appended in the window's table as the browse's New does: NeAppend, then the browse's hook.
    static void newRow(XbpZemBrowse& b, const std::vector<std::pair<const char*, Value>>& values)
    {
        const std::string alias = b.alias();
        ASSERT_TRUE(zem::NeAppend(Value(alias)));
        if (b.m(zem::TB::NewRecordfunc).isBlock())
            xb::evalBlock(b.m(zem::TB::NewRecordfunc));
        for (const auto& [name, v] : values)
            zem::listwin::putField(alias, name, v);
        EXPECT_TRUE(zem::NeCommit(Value(alias)));
        zem::NeUnlock(Value(alias));
    }

    static std::vector<std::string> list(ZD member)
    {
        std::vector<std::string> out;
        for (const Value& v : ZemDef().get(member).asArray().items)
            out.push_back(trimmed(v));
        return out;
    }
    static std::vector<std::string> appList(size_t n)
    {
        std::vector<std::string> out;
        for (const Value& v : ZemDef().get(ZD::ZemAppArray)[n - 1].asArray().items)
            out.push_back(v.toStr());
        return out;
    }
};

struct WindowCase {
    const char* function;
    const char* title;
    const char* mask;
    int browse;
    const char* shownField;
    std::vector<std::string> rows;
    const char* kennung;  // of a new row; "" none set
    std::vector<std::string> cellFields;
    const char* recordMask;  // "" none
};

const WindowCase kWindowCases[] = {
    {"AversandVor", "Versandarten", "101", 101, "KONDITION", {"1"}, "KV", {"BEZEICH", "KONDITION"}, ""},
    {"ALieferVor", "Lieferbedingungen", "102", 102, "KONDITION", {"1"}, "KL", {"BEZEICH", "KONDITION"}, ""},
    {"AZahlVor", "Zahlungsbedingungen", "103", 103, "KONDITION", {"1", "2"}, "KZ", {}, "103_KOND"},
    {"WparaKOnten", "Konten", "120", 120, "KONTOBEZ", {}, "", {"KONTO", "KONTOBEZ"}, ""},
    {"WparaDatevKOnten", "Konten", "120", 121, "KONTOBEZ", {"Bank", "Kasse"}, "", {"KENNUNG", "KONTO", "KONTOBEZ"}, ""},
    {"Asprachen", "Sprach-Codes", "108", 108, "SPRACHE", {"DEU", "ENG", "FRA"}, "", {"BEZEICH", "SPRACHE"}, ""},
    {"Laender", "Länderdefinitionen", "109", 109, "LCODE", {"A", "CH", "D"}, "", {}, "109M"},
    {"WparaAGrpCodes", "Artikel Gruppen", "155", 155, "GRUPPE", {"BEL", "SACH"}, "A", {"GRUPPE", "GRUPPENBEZ"}, ""},
    {"WparaAEinCodes", "Artikel Einheiten", "155", 155, "GRUPPE", {"ST"}, "E", {"GRUPPE", "GRUPPENBEZ"}, ""},
    {"WparaKGrpCodes", "Kunden Gruppen", "155", 155, "GRUPPE", {"BH", "PRIV"}, "K", {"GRUPPE", "GRUPPENBEZ"}, ""},
    {"WparaKStGrpCodes", "Kostenstellen", "155", 155, "GRUPPE", {"100"}, "3", {"GRUPPE", "GRUPPENBEZ"}, ""},
    {"WparaVkGruppen", "Preislisten", "155", 155, "GRUPPE", {"1"}, "P", {"GRUPPE", "GRUPPENBEZ"}, ""},
};

TEST_F(CodeTables, EachWindowShowsItsRowsTitleCellsAndNewRowKind)
{
    for (const WindowCase& c : kWindowCases) {
        SCOPED_TRACE(c.function);
        call(c.function);
        drain();
        auto w = window(c.mask);
        ASSERT_TRUE(w);
        EXPECT_EQ(w->getTitle(), c.title);
        auto b = browse(c.browse);
        ASSERT_TRUE(b);
        EXPECT_EQ(zem::XbpZemBrowse::of(zem::MskGetTb(Value(c.mask))), b) << "the browse of the mask";
        const std::string alias = b->alias();
        EXPECT_EQ(w->cargo[2].toStr(), alias);
        EXPECT_EQ(rowsShown(*b, c.shownField), c.rows);
        EXPECT_EQ(names(cells(*b)), c.cellFields);
        if (!c.cellFields.empty()) {
            EXPECT_EQ(b->cursorMode, xb::xbe::BRW_CURSOR_CELL);
        }
        if (*c.recordMask) {
            EXPECT_TRUE(window(c.recordMask)) << "the record mask beside the list";
        }
        savePicture(w, std::string("codetable_") + c.function);

        // A new row belongs to the list: it shows here and carries the list's kind. It stays, so that the
        // later lists over the same table show that it is not theirs.
        newRow(*b, {{c.shownField, Value(std::string("ZZ"))}});
        if (dbe::areaByAlias(alias)->fieldPos("KENNUNG")) {
            EXPECT_EQ(field(alias, "KENNUNG"), c.kennung) << "the new row's kind";
        }
        if (*c.kennung) {
            auto rows = c.rows;
            rows.push_back("ZZ");
            EXPECT_EQ(rowsShown(*b, c.shownField), rows);
        }
        close(w);
        EXPECT_FALSE(window(c.mask)) << "closed";
        EXPECT_FALSE(dbe::areaByAlias(alias)) << "closing the window closes its table";
        if (*c.recordMask) {
            EXPECT_FALSE(window(c.recordMask)) << "the record mask closes with its list";
        }
    }
}

TEST_F(CodeTables, ASecondCallFrontsTheOpenWindowAndSharedNamesBlockEachOther)
{
    call("AversandVor");
    auto w = window("101");
    ASSERT_TRUE(w);
    const int masks = zem::ZemMasken::GetNumberMasks();
    const std::string alias = w->cargo[2].toStr();
    call("AversandVor");
    EXPECT_EQ(window("101"), w);
    EXPECT_EQ(zem::ZemMasken::GetNumberMasks(), masks);
    int opens = 0;
    for (int area = 1; area < 256; ++area)
        if (auto* wa = dbe::areaAt(area); wa && xb::upperAscii(wa->path()).find("AKONDVOR") != std::string::npos)
            ++opens;
    EXPECT_EQ(opens, 1) << "the table is not opened again";

    close(w);

    struct Shared {
        const char *first, *second, *mask;
    };
    const Shared shared[] = {{"WparaKOnten", "WparaDatevKOnten", "120"},
                             {"WparaDatevKOnten", "WparaKOnten", "120"},
                             {"WparaAGrpCodes", "WparaKGrpCodes", "155"},
                             {"WparaVkGruppen", "WparaAEinCodes", "155"}};
    for (const Shared& s : shared) {
        SCOPED_TRACE(std::string(s.first) + " then " + s.second);
        call(s.first);
        auto open = window(s.mask);
        ASSERT_TRUE(open);
        const std::string title = open->getTitle();
        const std::string table = open->cargo[2].toStr();
        call(s.second);
        EXPECT_EQ(window(s.mask), open);
        EXPECT_EQ(open->getTitle(), title) << "the open window is fronted";
        EXPECT_EQ(zem::XbpZemBrowse::of(zem::MskGetTb(Value(s.mask)))->alias(), table);
        close(open);
    }
    // The two account lists share "120": the column layout stored under it by one is not the other's.
    EXPECT_TRUE(shown.empty()) << "no column failed";
}

TEST_F(CodeTables, CellsWriteBackUnderTheLockAndExpressionColumnsKeepTheirValue)
{
    call("AversandVor");
    auto w = window("101");
    auto b = browse(101);
    ASSERT_TRUE(w && b);
    const std::string alias = b->alias();
    auto c = cells(*b);
    ASSERT_TRUE(c.count("BEZEICH"));
    b->TBGOTop();
    b->refreshAll();
    drain();
    auto* wa = dbe::areaByAlias(alias);
    const uint32_t rec = wa->recNo();

    // Typed into the cell and saved: stored and shown again.
    auto editor = std::dynamic_pointer_cast<zem::XbpGet>(c["BEZEICH"]->editor());
    ASSERT_TRUE(editor);
    c["BEZEICH"]->read();
    type(editor, Value("Paketdienst"));
    EXPECT_TRUE(c["BEZEICH"]->saveChanged(true));
    wa->goTo(rec);
    EXPECT_EQ(field(alias, "BEZEICH"), "Paketdienst");
    EXPECT_EQ(trimmed(xb::evalBlock(editor->dataLink)), "Paketdienst") << "read back through the cell";
    EXPECT_TRUE(shown.empty());

    // Another process holds the record: a message, nothing written, the edit stays in the cell.
    {
        Holder other(wa->path(), rec);
        ASSERT_TRUE(other.locked());
        c["BEZEICH"]->read();
        type(editor, Value("Kurier"));
        EXPECT_FALSE(c["BEZEICH"]->saveChanged(true));
    }
    EXPECT_FALSE(shown.empty()) << "the failed write is reported";
    wa->goTo(rec);
    EXPECT_EQ(field(alias, "BEZEICH"), "Paketdienst");
    c["BEZEICH"]->killRead();
    shown.clear();

    // A column over an expression shows its value and takes no edit; bound as a cell it drops the edit.
    b->TbGenColumns(Value::array({Value::array({Value::array({Value("KONDITION"), Value(""), Value("Kürzel")}),
                                                Value::array({Value("UPPER(BEZEICH)"), Value(""), Value("Groß")})}),
                                  Value::array()}),
                    Value(true), Value(true));
    auto upper = std::dynamic_pointer_cast<zem::XbpZemColumn>(b->getColumn(2));
    ASSERT_TRUE(upper);
    EXPECT_FALSE(std::dynamic_pointer_cast<zem::XbpGetColumn>(upper)) << "not a cell";
    wa->goTo(rec);
    EXPECT_EQ(trimmed(xb::evalBlock(upper->dataLink)), "PAKETDIENST");
    auto expression = std::make_shared<zem::XbpGetColumn>();
    Value initArgs[] = {Value(b), Value(), Value(), Value(), Value::array(), Value(true)};
    expression->init(xb::Args(initArgs));
    expression->OrgField = Value(alias + "->(UPPER(BEZEICH))");
    b->addColumn(expression);
    b->TbBindCell(Value(expression));
    const Value link = xb::readMember(Value(expression->editor()), "dataLink");
    EXPECT_EQ(trimmed(xb::evalBlock(link)), "PAKETDIENST");
    Value typed[] = {Value("anders")};
    EXPECT_TRUE(xb::evalBlock(link, xb::Args(typed)).toBool()) << "counts as accepted";
    wa->goTo(rec);
    EXPECT_EQ(field(alias, "BEZEICH"), "Paketdienst") << "and changes nothing";
    EXPECT_TRUE(shown.empty());
}

// Rows added by keys as a clerk types them, through Qt's key and mouse events: "Neu", the first cell, Tab to
// the next cells, Enter in the last. Each key reaches the cell that has the cursor, the new row gets every
// value, and the window comes to rest (the Enter that reopens the editor after a move must not move again).
// One window per test: each list starts in a fresh session.
struct CellRowCase {
    const char* function;
    const char* mask;
    int browse;
    std::map<std::string, std::string> typed;  // by field: what goes into the cell
    // A second row begun by Alt+N in the cell editor the first row left open, as "Neu" begins one.
    std::map<std::string, std::string> byAltN = {};
};

class CellRowsByKeys : public CodeTables {
protected:
    static QWidget* focusWidget()
    {
        QWidget* f = QApplication::focusWidget();
        EXPECT_TRUE(f) << "a widget has the focus";
        return f;
    }
    // Key events with their text, as a keyboard gives them (QTest's own typing knows ASCII only).
    static void typeKeys(const std::string& text)
    {
        for (const QChar c : QString::fromStdString(text)) {
            if (QWidget* f = focusWidget()) {
                const int key = c.isLetterOrNumber() && c.unicode() < 128 ? int(c.toUpper().unicode()) : 0;
                QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
                QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
                QApplication::sendEvent(f, &press);
                QApplication::sendEvent(f, &release);
            }
            settle();
        }
    }
    static void press(Qt::Key k)
    {
        if (QWidget* f = focusWidget())
            QTest::keyClick(f, k);
        settle();
    }

    // Types a new row's cells: each value into the cell that has the cursor, Tab to the next, Enter in the
    // last; the window comes to rest.
    static void typeRow(zem::XbpZemBrowse& b, const std::map<std::string, std::string>& typed)
    {
        size_t cells = 0;
        for (int col = 1; col <= b.colCount(); ++col) {
            auto gc = std::dynamic_pointer_cast<zem::XbpGetColumn>(b.getColumn(col));
            if (!gc)
                continue;
            const std::string name = xb::upperAscii(trimmed(gc->orgItem));
            ASSERT_TRUE(typed.count(name)) << name;
            ++cells;
            EXPECT_EQ(b.colPos(), col) << "the cursor is in the cell of " << name;
            EXPECT_TRUE(gc->isOpen()) << "its editor is open for " << name;
            typeKeys(typed.at(name));
            press(col < b.colCount() ? Qt::Key_Tab : Qt::Key_Return);
        }
        ASSERT_EQ(cells, typed.size());
        EXPECT_EQ(xb::xbp::currentEventQueue()->size(), 0u) << "the window is at rest";
    }

    void run(const CellRowCase& c)
    {
        call(c.function);
        settle();
        auto w = window(c.mask);
        auto b = browse(c.browse);
        ASSERT_TRUE(w && b);
        w->widget()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w->widget(), 30'000));
        xb::xbp::setAppFocus(b);
        settle();
        const std::string alias = b->alias();
        auto* wa = dbe::areaByAlias(alias);
        const uint32_t before = wa->lastRec();

        std::shared_ptr<xb::xbp::XbpPushButton> newButton;
        for (const Value& v : b->m(zem::TB::TBAddArr).asArray().items)
            if (auto p = std::dynamic_pointer_cast<xb::xbp::XbpPushButton>(xb::xbp::partFromValue(v));
                p && p->toolTipText().rfind("Neu", 0) == 0)
                newButton = p;
        ASSERT_TRUE(newButton) << "the button Neu";
        QTest::mouseClick(newButton->widget(), Qt::LeftButton);
        settle();
        ASSERT_EQ(wa->lastRec(), before + 1) << "Neu appends a row";
        typeRow(*b, c.typed);
        if (!c.byAltN.empty()) {
            SCOPED_TRACE("Alt+N");
            ASSERT_TRUE(zem::XbpGetColumn::editingIn(*b)) << "a cell editor has the keys";
            if (QWidget* f = focusWidget())
                QTest::keyClick(f, Qt::Key_N, Qt::AltModifier);
            settle();
            ASSERT_EQ(wa->lastRec(), before + 2) << "Alt+N appends a row as Neu does";
            typeRow(*b, c.byAltN);
        }
        for (const auto& [rec, typed] : {std::pair{before + 1, c.typed}, std::pair{before + 2, c.byAltN}}) {
            if (typed.empty())
                continue;
            wa->goTo(rec);
            for (const auto& [name, text] : typed) {
                const Value v = wa->fieldGet(wa->fieldPos(name));
                EXPECT_EQ(xb::trimBlanks(v.isNumeric() ? xb::xbStr(v) : v.toStr()), text) << name;
            }
        }
        EXPECT_TRUE(shown.empty());
        close(w);
    }
};

TEST_F(CellRowsByKeys, Accounts)
{
    run({"WparaKOnten", "120", 120, {{"KONTO", "4400"}, {"KONTOBEZ", "Erlöse 19%"}},
         {{"KONTO", "4300"}, {"KONTOBEZ", "Erlöse 7%"}}});
}
TEST_F(CellRowsByKeys, DatevAccounts)
{
    run({"WparaDatevKOnten", "120", 121, {{"KENNUNG", "B"}, {"KONTO", "1210"}, {"KONTOBEZ", "Postbank"}}});
}
TEST_F(CellRowsByKeys, Shipping)
{
    run({"AversandVor", "101", 101, {{"BEZEICH", "Spedition"}, {"KONDITION", "9"}},
         {{"BEZEICH", "Kurier"}, {"KONDITION", "8"}}});
}
TEST_F(CellRowsByKeys, DeliveryTerms) { run({"ALieferVor", "102", 102, {{"BEZEICH", "frei Haus"}, {"KONDITION", "7"}}}); }
TEST_F(CellRowsByKeys, Languages) { run({"Asprachen", "108", 108, {{"BEZEICH", "Italienisch"}, {"SPRACHE", "ITA"}}}); }

TEST_F(CodeTables, ClosingRebuildsTheCodeListsButNotTheGroupLists)
{
    // A shipping preset appears in sorted place once its window is closed.
    ZemDef().set(ZD::VersandArten, Value::array());
    call("AversandVor");
    newRow(*browse(101), {{"KONDITION", Value("0")}, {"BEZEICH", Value("Abholung")}});
    close(window("101"));
    EXPECT_EQ(list(ZD::VersandArten), (std::vector<std::string>{"0          - Abholung", "1          - Post"}));

    // A country without a language is in the country list only.
    call("Laender");
    newRow(*browse(109), {{"LCODE", Value("XY")}, {"LAND", Value("Testland")}});
    close(window("109"));
    const auto countries = list(ZD::LaenderCodes);
    EXPECT_NE(std::find(countries.begin(), countries.end(), "XY  - Testland"), countries.end());
    for (const std::string& s : list(ZD::SprachCodes))
        EXPECT_EQ(s.find("Testland"), std::string::npos);

    // A price list reaches the group lists at the next login only.
    const auto before = appList(3);
    call("WparaVkGruppen");
    newRow(*browse(155), {{"GRUPPE", Value("2")}, {"GRUPPENBEZ", Value("Sonderpreis")}});
    close(window("155"));
    EXPECT_EQ(appList(3), before);
    zem::fillAppLists();
    const auto after = appList(3);
    EXPECT_NE(std::find(after.begin(), after.end(), "2     - Sonderpreis"), after.end());
}

// A code another row has is refused in its cell with message 2619 naming it; the cell stays open, the row
// keeps what was typed in its other cells, and a free code is then taken.
TEST_F(CellRowsByKeys, ACodeAnotherRowHasIsRefused)
{
    call("Asprachen");
    settle();
    auto w = window("108");
    auto b = browse(108);
    ASSERT_TRUE(w && b);
    w->widget()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w->widget(), 30'000));
    xb::xbp::setAppFocus(b);
    settle();
    auto* wa = dbe::areaByAlias(b->alias());
    const uint32_t fresh = wa->lastRec() + 1;
    QTest::keyClick(focusWidget(), Qt::Key_N, Qt::AltModifier);
    settle();
    ASSERT_EQ(wa->lastRec(), fresh) << "Alt+N appends a row";
    for (int col = 1; col <= b->colCount(); ++col) {
        auto gc = std::dynamic_pointer_cast<zem::XbpGetColumn>(b->getColumn(col));
        if (!gc)
            continue;
        const std::string name = xb::upperAscii(trimmed(gc->orgItem));
        const Qt::Key leave = col < b->colCount() ? Qt::Key_Tab : Qt::Key_Return;
        if (name == "SPRACHE") {
            shown.clear();
            typeKeys("DEU");
            press(leave);
            EXPECT_EQ(shown, std::vector<int>{2619}) << "the code is taken";
            EXPECT_EQ(b->colPos(), col) << "the cell keeps the cursor";
            EXPECT_TRUE(gc->isOpen());
            shown.clear();
            typeKeys("ITA");
        } else {
            typeKeys("Italienisch");
        }
        press(leave);
    }
    EXPECT_TRUE(shown.empty()) << ::testing::PrintToString(shown);
    wa->goTo(fresh);
    EXPECT_EQ(trimmed(wa->fieldGet(wa->fieldPos("SPRACHE"))), "ITA");
    EXPECT_EQ(trimmed(wa->fieldGet(wa->fieldPos("BEZEICH"))), "Italienisch");
    int deu = 0;
    for (uint32_t r = 1; r <= wa->lastRec(); ++r)
        if (wa->goTo(r) && trimmed(wa->fieldGet(wa->fieldPos("SPRACHE"))) == "DEU")
            ++deu;
    EXPECT_EQ(deu, 1) << "one row has the code";
    close(w);
}

TEST_F(CodeTables, TheCountryMaskStoresCodesInCapitalsAndKeepsItsFirstField)
{
    call("Laender");
    drain();
    auto mask = window(zem::codetab::kCountryMask);
    ASSERT_TRUE(mask);
    EXPECT_EQ(mask->getTitle(), "Maske Länderdefinitionen");
    double bottom = -1;
    EXPECT_EQ(rowsOf(*mask, &bottom),
              (RowList{"Länder-Code :|LCODE 4 !!!", "-", "Land :|LAND 30", "Sprachecode :|SPRACHE 4 !!!",
                       "Währungscode :|WCODE 4 !!!!", "Währung :|WAEHRUNG 30", "Einheit :|EINHEIT 2 99,999,999,999",
                       "EU :|[x] EU", "MwSt :|[x] MWST", "USt-IdNr. notwendig :|[x] USTIDNR",
                       "Bemerkung :|BEMERKUNG 50", "-", "Kurs vom :|DATUM 10", "Kurs :|GELDKURS 12 @Z 99,999,999.99"}));
    EXPECT_EQ(bottom, 10);
    EXPECT_TRUE(zem::MskGetFirstget(Value(zem::codetab::kCountryMask)).identical(Value(fields(*mask)["LCODE"])))
        << "the country code is the mask's first control";

    // The list's Mask action shows it for the list's row, the cursor in the country code.
    auto b = browse(109);
    const std::string alias = b->alias();
    auto list = window("109");
    zem::ZemMskStd(*list, Value(zem::codetab::kCountryMask), Value(b));
    drain();
    EXPECT_TRUE(mask->isVisible());
    EXPECT_EQ(focusedField(), "LCODE");
    savePicture(mask, "codetable_109M");

    // Codes typed in lower case are stored in capitals.
    auto f = fields(*mask);
    // Keys as typed: posted to the field with the focus, from its first position.
    auto typeKeys = [&](const char* name, const std::string& keys) {
        auto g = f[name];
        xb::xbp::setAppFocus(g);
        drain();
        xb::xbp::postAppEvent(xb::xbe::P_Keyboard, Value(xb::xbe::K_HOME), Value(), g);
        for (char k : keys)
            xb::xbp::postAppEvent(xb::xbe::P_Keyboard, Value(int(static_cast<unsigned char>(k))), Value(), g);
        drain();
    };
    typeKeys("LCODE", "at ");
    typeKeys("WCODE", "chf ");
    typeKeys("SPRACHE", "eng");
    EXPECT_TRUE(zem::ZemMasken::SaveMAsk(Value(zem::codetab::kCountryMask), Value(alias)));
    EXPECT_EQ(field(alias, "LCODE"), "AT");
    EXPECT_EQ(field(alias, "WCODE"), "CHF");
    EXPECT_EQ(field(alias, "SPRACHE"), "ENG");

    // Left from another field and shown again for the next row, the cursor is in the country code.
    xb::xbp::setAppFocus(f["LAND"]);
    settle();
    xb::xbp::setAppFocus(b);
    settle();
    b->keyboard(zem::tbkey::Down);
    zem::ZemMskStd(*list, Value(zem::codetab::kCountryMask), Value(b));
    settle();
    EXPECT_EQ(trimmed(f["LCODE"]->m(GM::value)), "CH");
    EXPECT_EQ(xb::xbp::XbpPart::partOf(mask->widget()->focusWidget()), f["LCODE"].get());
}

TEST_F(CodeTables, TheConditionMaskFollowsThePaymentListAndShowsZerosEmpty)
{
    call("AZahlVor");
    drain();
    const std::string name = std::string("103") + zem::codetab::kConditionSuffix;
    auto mask = window(name);
    ASSERT_TRUE(mask);
    EXPECT_EQ(mask->getTitle(), "Konditionen");
    double bottom = -1;
    EXPECT_EQ(rowsOf(*mask, &bottom),
              (RowList{"Kürzel :|KONDITION 10", "Beschreibung :|BEZEICH 50", "-", "Skonto 1 :|SKTO1PCT 8 @Z 9,999.99%",
                       "Tage :|SKTO1TAGE 3 @Z 999", "-", "Skonto 2 :|SKTO2PCT 8 @Z 9,999.99%",
                       "Tage :|SKTO2TAGE 3 @Z 999", "Monatstag :|SKTO1FMON 3 @Z 999", "-", "Netto :|ZLGTAGE 3 @Z 999",
                       "Valuta :|VALTAGE 3 @Z 999"}));
    EXPECT_TRUE(mask->isVisible()) << "beside the list as soon as it opens";
    EXPECT_TRUE(zem::MskGetFirstget(Value(name)).identical(Value(fields(*mask)["KONDITION"])));
    EXPECT_EQ(focusedField(), "XbpZemBrowse") << "the list has the focus";
    savePicture(mask, "codetable_103_KOND");
    // The button row stands inside the window's drawing area, above the group of rows.
    const xb::xbp::XbSize area = mask->drawingArea()->currentSize();
    int buttons = 0;
    for (const auto& c : mask->drawingArea()->childList()) {
        if (c->className() != "XbpPushButton")
            continue;
        ++buttons;
        EXPECT_LE(c->currentPos().y + c->currentSize().h, area.h) << "under the menu bar";
        for (const auto& g : mask->drawingArea()->childList()) {
            if (zem::XbpZemStatic::of(Value(g))) {
                EXPECT_GE(c->currentPos().y, g->currentPos().y + g->currentSize().h) << "over the rows";
            }
        }
    }
    EXPECT_EQ(buttons, 2);

    auto b = browse(103);
    auto f = fields(*mask);
    const auto shows = [&](const char* name) { return std::string(xb::trimBlanks(f[name]->editBuffer())); };
    b->TBGOTop();
    zem::MskDisp(Value(name));
    drain();
    EXPECT_EQ(shows("KONDITION"), "1");
    EXPECT_EQ(shows("ZLGTAGE"), "30");
    EXPECT_EQ(shows("SKTO1PCT"), "") << "a zero rate shows empty";
    EXPECT_EQ(shows("SKTO1TAGE"), "") << "zero days show empty";

    // Moving in the list shows the next preset.
    b->keyboard(zem::tbkey::Down);
    drain();
    EXPECT_EQ(shows("KONDITION"), "2");
    EXPECT_EQ(shows("SKTO1PCT"), "2,00%");
    EXPECT_EQ(shows("SKTO1TAGE"), "14");

    // Called again, it comes to the front; without its list nothing opens.
    const int masks = zem::ZemMasken::GetNumberMasks();
    zem::WparaAuKond(Value("103"), Value("044"), Value("000060306"));
    EXPECT_EQ(zem::ZemMasken::GetNumberMasks(), masks);
    close(window("103"));
    EXPECT_FALSE(window(name)) << "closes with its list";
    zem::WparaAuKond(Value("103"), Value("044"), Value("000060306"));
    zem::WparaAuKond();
    EXPECT_FALSE(window(name));
    EXPECT_FALSE(window("2000_KOND"));
}

TEST_F(CodeTables, TheParameterPullDownOpensEveryCodeTable)
{
    auto params = menuAt({"E~xtras", "~Verwaltung", "~Parameter"});
    ASSERT_TRUE(params);
    auto groups = subMenu(*params, "~Gruppen");
    ASSERT_TRUE(groups);
    struct Entry {
        xb::xbp::XbpMenuBase* menu;
        const char* caption;
        const char* mask;
        const char* title;
    };
    const Entry entries[] = {
        {params.get(), "~Konten", "120", "Konten"},
        {params.get(), "~DATEV Konten", "120", "Konten"},
        {params.get(), "~Versandarten", "101", "Versandarten"},
        {params.get(), "~Lieferbedingungen", "102", "Lieferbedingungen"},
        {params.get(), "~Zahlungsbedingungen", "103", "Zahlungsbedingungen"},
        {params.get(), "Lä~nder", "109", "Länderdefinitionen"},
        {params.get(), "~Sprachen", "108", "Sprach-Codes"},
        {groups.get(), "~Artikel Gruppen", "155", "Artikel Gruppen"},
        {groups.get(), "Artikel ~Einheiten", "155", "Artikel Einheiten"},
        {groups.get(), "~Kunden Gruppen", "155", "Kunden Gruppen"},
        {groups.get(), "K~ostenstellen", "155", "Kostenstellen"},
        {groups.get(), "~Preislisten", "155", "Preislisten"},
    };
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.caption);
        ASSERT_TRUE(runEntry(*e.menu, e.caption));
        auto w = window(e.mask);
        ASSERT_TRUE(w);
        EXPECT_EQ(w->getTitle(), e.title);
        auto b = zem::XbpZemBrowse::of(zem::MskGetTb(Value(e.mask)));
        ASSERT_TRUE(b);
        EXPECT_FALSE(xb::trimBlanks(b->m(zem::TB::TBRights).toStr()).empty()) << "the entry's rights reach the list";
        close(w);
    }
}

}  // namespace
}  // namespace paramtest

namespace paramtest {
namespace {

// What a closed window could leave behind, counted: the bytes in use on the heap, the widgets, the
// registered masks and browses.
struct Footprint {
    long heap = 0;
    long widgets = 0;
    long masks = 0;
    long browses = 0;
    static Footprint now()
    {
        const struct mallinfo2 m = mallinfo2();
        long browses = 0;
        for (const Value& b : XbpZemBrowse::GetTbArr())
            browses += b.isObject();
        return {long(m.uordblks + m.hblkhd), long(QApplication::allWidgets().size()),
                long(zem::ZemMasken::GetNumberMasks()), browses};
    }
};

// A clerk opens hundreds of lists a day: a closed list window frees its dialog, browse, columns, cell
// editors, buttons and record mask. A thousand list windows (one with cells, one with a record mask), each
// opened from its function and closed by its close button, leave the counts as they were and the heap within a
// few kilobytes a window (a window kept alive costs tens of kilobytes).
TEST_F(CodeTables, AThousandListWindowsOpenedAndClosedLeaveNothingBehind)
{
    struct Kind {
        const char* function;
        const char* mask;
    };
    const Kind kinds[] = {{"Asprachen", "108"}, {"Laender", "109"}};
    // Weak references to what a window made, dropped after each window: a weak reference keeps the memory
    // of an object made with its count.
    long made = 0, alive = 0;
    auto openAndClose = [&](const Kind& k) {
        call(k.function);
        drain();
        std::vector<std::weak_ptr<xb::Object>> parts;
        std::string alias;
        {
            auto w = window(k.mask);
            ASSERT_TRUE(w) << k.function;
            auto b = XbpZemBrowse::of(zem::MskGetTb(Value(k.mask)));
            ASSERT_TRUE(b) << k.function;
            parts.push_back(w);
            parts.push_back(b);
            for (int i = 1; i <= b->colCount(); ++i)
                parts.push_back(b->getColumn(i));
            alias = b->alias();
            ASSERT_TRUE(w->widget());
            // The window's close button: the window system asks the window to close.
            w->widget()->close();
        }
        drain();
        ASSERT_FALSE(window(k.mask)) << k.function << ": closed";
        ASSERT_FALSE(dbe::areaByAlias(alias)) << k.function << ": and its table";
        made += long(parts.size());
        alive += std::count_if(parts.begin(), parts.end(), [](const auto& p) { return !p.expired(); });
    };
    // Caches fill with the first windows (pictures, profiles, compiled blocks).
    for (int i = 0; i < 10; ++i)
        for (const Kind& k : kinds)
            openAndClose(k);
    ASSERT_FALSE(HasFatalFailure());
    made = alive = 0;
    const Footprint before = Footprint::now();
    constexpr int kWindows = 1000;
    for (int i = 0; i < kWindows && !HasFatalFailure(); ++i)
        openAndClose(kinds[i % 2]);
    ASSERT_FALSE(HasFatalFailure());
    const Footprint after = Footprint::now();

    EXPECT_EQ(alive, 0) << "of " << made << " dialogs, browses and columns";
    EXPECT_EQ(after.widgets, before.widgets);
    EXPECT_EQ(after.masks, before.masks);
    EXPECT_EQ(after.browses, before.browses);
    EXPECT_LT(after.heap - before.heap, kWindows * 4096L) << "bytes the heap grew";
}

}  // namespace
}  // namespace paramtest
