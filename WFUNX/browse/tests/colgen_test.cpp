#include "WFUNX/browse/tests/colfixture.h"

#include "WFUNX/controls/tests/gallery.h"
#include "WFUNX/controls/zemcolors.h"
#include "WFUNX/shell/genfname.h"
#include "WFUNX/shell/memotext.h"
#include "WFUNX/tasks/selections.h"
#include "platform/macro/guarded.h"

namespace browsetest {
namespace {

using ColGenTest = ColumnFixture;

TEST(TbRewriteCode, AliasesFieldsAndTheWordAlias)
{
    struct Case {
        const char* code;
        const char* want;
    } cases[] = {
        {"PREIS", "WART1->PREIS"},
        {"X->PREIS", "WART1->PREIS"},
        {"WPOSTEN2->MENGE", "WART1->MENGE"},            // digits belong to the alias
        {"MY_ALIAS->MENGE", "WART1->MENGE"},            // and so does "_"
        {"(X->A + Y->B)", "(WART1->A + Y->B)"},          // only the first arrow
        {"UPPER(NAME)", "UPPER(NAME)"},                  // an expression names its alias itself
        {"MYFUNC(ALIAS)", "MYFUNC('WART1')"},
        {"ALIASNAME(ALIAS)", "ALIASNAME('WART1')"},      // ALIAS only as a whole word
        {"F(X_ALIAS, ALIAS)", "F(X_ALIAS, 'WART1')"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zem::TbRewriteCode(c.code, "WART1"), c.want) << c.code;
    // A quote or a blank in the alias never reaches compiled text.
    for (const char* alias : {"A'B", "A B", "", "1X"})
        EXPECT_FALSE(xb::runGuarded([&] { zem::TbRewriteCode("PREIS", alias); return true; })) << alias;
}

TEST(TbFontName, TableAndItsEdges)
{
    EXPECT_EQ(zem::TbFontName(1, 1, false, false), "8.Arial");
    EXPECT_EQ(zem::TbFontName(2, 4, true, false), "12.Courier New Bold");
    EXPECT_EQ(zem::TbFontName(5, 3, true, true), "10.Tahoma Bold Italic");
    EXPECT_EQ(zem::TbFontName(0, 1, false, false), "8.Arial");   // size 1 stands for every family <= 1
    EXPECT_EQ(zem::TbFontName(3, 0, false, false), "8.Times New Roman");
    EXPECT_EQ(zem::TbFontName(0, 2, false, false), "");
    EXPECT_EQ(zem::TbFontName(6, 1, false, false), "");
    EXPECT_EQ(zem::TbFontName(1, 5, false, false), "");
}

// Every kind of definition in one list: which become columns, over which expression, with which picture
// and heading; a bad expression costs its own column only.
TEST_F(ColGenTest, DefinitionsBecomeColumns)
{
    auto special = zem::newZemTbSpecialCol();
    special->setMember("Feld", Value("Preis"));
    special->setMember("activate", Value("-WART1->PREIS"));
    mask->setMember("ZemSpecialCol", Value::array({Value(xb::ObjectRef(special))}));
    auto b = articleBrowse();
    b->m(TB::TbFelder) = Value::array({Value::array({Value("Bez."), Value("@!"), Value("NAME"), Value("Bezeichnung"),
                                                     Value("")})});
    struct Case {
        Value definition;
        const char* orgField;  // nullptr: no column
        const char* picture;
        const char* caption;
        const char* tooltip;
    } cases[] = {
        {def("NAME", "", "Name"), "WART1->NAME", "@!", "Name", "Bezeichnung"},  // picture and help from TbFelder
        {def("x->DATUM", "", "Datum"), "WART1->DATUM", "", "Datum", ""},
        {def("WPOSTEN2->AKTIV", "", "Aktiv"), "WART1->AKTIV", "", "Aktiv", ""},
        {def("(X->PREIS + PREISE->PREIS)", "999.99", "Summe"), "(WART1->PREIS + PREISE->PREIS)", "999.99", "Summe", ""},
        {def("LEN(ALIAS)", "", "Länge"), "LEN('WART1')", "", "Länge", ""},
        {def("NOTIZ", "", "Notiz"), "WART1->NOTIZ", "XXXXXXXXXX", "Notiz", ""},
        {def("FLAG", "XX", "Kennz."), "WART1->FLAG", "XXXXXXXXXXXXXXXXXXXXXX", "Kennz.", ""},
        {def("NAME", "", "&"), "WART1->NAME", "@!", "Bezeichnung", ""},  // "&": the help text as heading
        {def("NAME", "", ""), "WART1->NAME", "@!", "", "Bezeichnung"},  // a picture alone still makes a column
        {def("DATUM", "", ""), nullptr, "", "", ""},                     // neither picture nor heading
        {def("NOSUCH(", "", "Kaputt"), nullptr, "", "", ""},             // 2054, the others are built
        {def("PREIS", "", "Preis"), "-WART1->PREIS", "", "Preis", ""},   // the mask's special column
        {def("Aufgaben Ergebnis", "", "Ergebnis"), nullptr, "", "Ergebnis", "Ergebnis der letzten übernommen Aufgabe"},
        {def("Satz Markiert", "", "Markiert"), "TBISMARKED(   30)", "", "Markiert", ""},
    };
    std::vector<Value> list;
    for (const Case& c : cases)
        list.push_back(c.definition);
    b->TbGenColumns(defs(list), Value(true));
    EXPECT_EQ(shown, std::vector<double>{2054});
    int n = 0;
    for (const Case& c : cases) {
        const std::string what = std::string(xb::rtrim(c.definition[0].toStr())) + "/" + c.definition[2].toStr();
        const bool task = c.definition[0].toStr() == "Aufgaben Ergebnis";
        if (!c.orgField && !task)
            continue;
        auto col = zcol(b, ++n);
        ASSERT_TRUE(col) << what;
        if (task)
            EXPECT_TRUE(col->OrgField.isNil()) << what;
        else
            EXPECT_EQ(col->OrgField.toStr(), c.orgField) << what;
        // The memo's picture is 100 X, the others as given.
        if (std::string(c.picture) == "XXXXXXXXXX")
            EXPECT_EQ(col->picture, std::string(100, 'X')) << what;
        else
            EXPECT_EQ(col->picture, c.picture) << what;
        EXPECT_EQ(col->heading()->caption(), c.caption) << what;
        EXPECT_EQ(col->heading()->toolTipText(), c.tooltip) << what;
    }
    EXPECT_EQ(b->colCount(), n);
    // Values on the first record: line breaks of the memo as blanks, the special column negated.
    auto cell = [&](int c) { return xb::evalBlock(zcol(b, c)->dataLink); };
    EXPECT_EQ(cell(6).toStr(), "Zeile eins  Zeile zwei");
    EXPECT_EQ(cell(10).toNum(), -12.5);
    EXPECT_EQ(cell(11).toStr(), "") << "no task results: the browse's TbAufgabenTyp";
    EXPECT_EQ(cell(12).toStr(), " ");
    b->marked = {1};
    b->m(TB::MArkArrTb) = Value::array({Value(1)});
    EXPECT_EQ(cell(12).toStr(), "J");
    // Pictures were taken over into the active definitions; the skipped ones stay in them.
    const Value active = zem::MemotoA(b->m(TB::TbActCols).toStr());
    ASSERT_EQ(active.arrayLen(), list.size());
    EXPECT_EQ(active[0][1].toStr(), "@!");
    EXPECT_EQ(active[12][2].toStr(), "Ergebnis");
}

TEST_F(ColGenTest, TaskResultHeadingFromTheStatusCellAndPutBack)
{
    auto status = std::make_shared<xb::DataObject>();
    status->setMember("cargo", Value("Aufgabe 7"));
    mask->setMember("ZemStatusErgebnis", Value(xb::ObjectRef(status)));
    auto b = articleBrowse();
    Value list = defs({def("Aufgaben Ergebnis", "", "Ergebnis")});
    b->TbGenColumns(list);
    EXPECT_EQ(zcol(b, 1)->heading()->caption(), "Aufgabe 7");
    EXPECT_EQ(list[0][0][2].toStr(), "Ergebnis");
    EXPECT_FALSE(zcol(b, 1)->IsNumTotal.toBool());
    EXPECT_TRUE(zcol(b, 1)->footing()->slot("lbClick").empty());
}

// Widths: saved pixels, the text's length, else 15 characters; alignment of numbers and dates; footers.
TEST_F(ColGenTest, WidthsAlignmentAndFooters)
{
    auto b = articleBrowse();
    b->TbGenColumns(defs({def("NAME", "", "Name"), Value::array({Value("PREIS"), Value(""), Value("Preis"), Value(90),
                                                                 Value(20)}),
                          def("DATUM", "", "Datum"), def("FLAG", "", "Kz"), def("UPPER(WART1->NAME)", "", "Groß")}));
    EXPECT_EQ(zcol(b, 1)->presParam(xbp::colpp::WIDTH_CHARS).toNum(), 20);
    EXPECT_EQ(zcol(b, 2)->width(), 90);
    EXPECT_EQ(zcol(b, 3)->presParam(xbp::colpp::WIDTH_CHARS).toNum(), 15);
    EXPECT_EQ(zcol(b, 2)->dataAlign(), 2);
    EXPECT_EQ(zcol(b, 3)->dataAlign(), 1);
    EXPECT_EQ(zcol(b, 1)->dataAlign(), 0);
    // The first text column counts, the numeric one sums, later text columns have no footer.
    for (int c : {1, 2})
        EXPECT_TRUE(zcol(b, c)->IsNumTotal.toBool()) << c;
    for (int c : {3, 4, 5})
        EXPECT_FALSE(zcol(b, c)->IsNumTotal.toBool()) << c;
    std::vector<std::string> sums;
    xb::registerFunction("TbSumAll", [](xb::Args a) {
        Value* log = nullptr;
        (void)log;
        return Value(std::string(xb::arg(a, 1).isNil() ? "count" : xb::arg(a, 1).toStr()) + "|" + xb::arg(a, 2).toStr());
    });
    auto footer = [&](int c) {
        return xb::evalBlockWith(zcol(b, c)->footing()->slot("lbClick").asValue(), Value(), Value(),
                                 Value(zcol(b, c)->footing()), true, false)
            .toStr();
    };
    EXPECT_EQ(footer(1), "count|@Z 9,999,999");
    EXPECT_EQ(footer(2), "PREIS|");
}

// Which columns are edited in place: without the mask's list the edit flag decides; a list decides for
// the codes it names, check icons with the edit flag come along; an empty list leaves it to the flag.
TEST_F(ColGenTest, Editability)
{
    const Value icon = def("TbCheck_ICON_(30, \"FLAG\")", "", "Kz");
    auto kinds = [&](const Value& list, bool edit) {
        if (list.isNil())
            mask->setMember("ZemPossibleGets", Value());
        else
            mask->setMember("ZemPossibleGets", list);
        auto b = articleBrowse();
        b->TbGenColumns(defs({def("NAME", "", "Name"), def("PREIS", "", "Preis"), def("UPPER(WART1->NAME)", "", "Groß"),
                              icon}),
                        Value(true), Value(edit));
        std::string kinds;
        for (int c = 1; c <= b->colCount(); ++c)
            kinds += zcol(b, c)->IsGetColumn.toBool()               ? 'E'
                     : zcol(b, c)->presParam(117).toNum() == 3 ? 'I'
                                                                    : '-';
        b->Destroy();
        return kinds;
    };
    EXPECT_EQ(kinds(Value(), false), "----");
    EXPECT_EQ(kinds(Value(), true), "EE-I");  // an expression is never edited
    EXPECT_EQ(kinds(Value::array(), true), "EE-I");
    EXPECT_EQ(kinds(Value::array(), false), "----");
    EXPECT_EQ(kinds(Value::array({Value(" preis ")}), false), "-E--");
    EXPECT_EQ(kinds(Value::array({Value("preis")}), true), "-E-I");
    EXPECT_EQ(kinds(Value::array({Value("UPPER(WART1->NAME)")}), true), "---I");
}

// The finishing pass in a mask with a list: edit headings, cell cursor, status cell, the value block
// writing back under the lock, the post block matched whatever its case and blanks.
TEST_F(ColGenTest, ListedColumnsAreWiredForEditing)
{
    std::vector<std::string> log;
    auto status = recorder(log, {"setColorFG"});
    mask->setMember("ZemStatusRowEdit", Value(xb::ObjectRef(status)));
    mask->setMember("ZemPossibleGets", Value::array({Value("PREIS")}));
    const Value post = xb::macroEval("{|o| .T.}");
    mask->setMember("ZemPossibleGetPostBlocks", Value::array({Value::array({Value(" Preis "), post})}));
    auto b = articleBrowse();
    b->TbGenColumns(defs({def("NAME", "", "Name"), def("PREIS", "999.99", "Preis")}), Value(true));
    EXPECT_EQ(b->cursorMode, xbe::BRW_CURSOR_CELL);
    EXPECT_EQ(zcol(b, 1)->heading()->fgColor(), zem::headclr::Normal);
    EXPECT_EQ(zcol(b, 2)->heading()->fgColor(), zem::headclr::Editable);
    EXPECT_EQ(log, std::vector<std::string>{"setColorFG:3"});
    auto get = std::dynamic_pointer_cast<XbpGetColumn>(b->getColumn(2));
    ASSERT_TRUE(get && get->editor());
    EXPECT_TRUE(xb::readMember(Value(get->editor()), "postBlock").identical(post));
    const Value link = xb::readMember(Value(get->editor()), "dataLink");
    EXPECT_EQ(xb::evalBlock(link).toNum(), 12.5);
    EXPECT_TRUE(xb::evalBlockWith(link, Value(33.75)).toBool());
    EXPECT_EQ(storedArticle(1, "PREIS").toNum(), 33.75);
    // A selection list leaves the Enter key and the status cell alone; a non-editable last definition
    // gives the row cursor when nothing was wired.
    log.clear();
    mask->setMember("ZemPossibleGets", Value());
    b->TbGenColumns(defs({def("NAME", "", "Name")}), Value(true), Value(false), Value(true));
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(b->cursorMode, xbe::BRW_CURSOR_ROW);
}

// Saved definitions carry their sizes: definitions without picture and heading are skipped, three
// elements gain width and height, five have them overwritten.
TEST_F(ColGenTest, GetColArrWritesSizesPastSkippedDefinitions)
{
    auto b = articleBrowse();
    b->TbGenColumns(defs({def("NAME", "", "Name"), def("DATUM", "", ""), def("FLAG", " ", " "),
                          Value::array({Value("PREIS"), Value(""), Value("Preis"), Value(77), Value(5)}),
                          def("DATUM", "", "Datum")}),
                    Value(true));
    ASSERT_EQ(b->colCount(), 3);
    b->forceStable();
    const Value got = zem::MemotoA(b->TbGetColArr().toStr());
    ASSERT_EQ(got.arrayLen(), 5u);
    EXPECT_EQ(got[0].arrayLen(), 5u);
    EXPECT_EQ(got[0][3].toNum(), b->getColumn(1)->width());
    EXPECT_EQ(got[1].arrayLen(), 3u);
    EXPECT_EQ(got[2].arrayLen(), 3u);
    EXPECT_EQ(got[3][3].toNum(), 77);
    EXPECT_EQ(got[3][4].toNum(), b->currentSize().h);
    EXPECT_EQ(got[4][3].toNum(), b->getColumn(3)->width());
    // Unreadable or too short: unchanged.
    b->m(TB::TbActCols) = Value("{");
    EXPECT_EQ(b->TbGetColArr().toStr(), "{");
    b->m(TB::TbActCols) = Value();
    EXPECT_TRUE(b->TbGetColArr().isNil());
    // An empty list leaves no column.
    b->TbGenColumns(defs({}));
    EXPECT_EQ(b->colCount(), 0);
    EXPECT_TRUE(zem::MemotoA(b->m(TB::TbActCols).toStr()).isArray());
}

TEST_F(ColGenTest, FontStepsAtTheirLimitsRebuildBrowseAndMarks)
{
    auto b = articleBrowse();
    auto marks = std::make_shared<XbpZemBrowse>();
    marks->m(TB::TbAlias) = Value("WART1");
    marks->configure(window()->drawingArea(), nullptr, {5, 280}, {300, 30}, {}, true);
    ASSERT_TRUE(marks->create());
    browses.push_back(marks);
    // Without active definitions only the numbers move.
    b->TbSetFontSize();
    EXPECT_EQ(b->m(TB::Tbfont).toNum(), 1);
    EXPECT_EQ(b->m(TB::TbfontSize).toNum(), 2);
    EXPECT_EQ(b->colCount(), 0);
    b->m(TB::MArkObject) = Value(marks);
    b->TbGenColumns(defs({def("NAME", "", "Name"), def("PREIS", "", "Preis")}), Value(true));
    for (int i = 0; i < 4; ++i)
        b->TbSetFontSize();
    EXPECT_EQ(b->m(TB::TbfontSize).toNum(), 4);
    EXPECT_EQ(zcol(b, 1)->presParam(xbp::colpp::COMPOUNDNAME).toStr(), "12.Arial");
    EXPECT_EQ(marks->colCount(), 2);
    for (int i = 0; i < 5; ++i)
        b->TbSetFontSize(Value(false));
    EXPECT_EQ(b->m(TB::TbfontSize).toNum(), 1);
    b->m(TB::Tbfont) = Value(4);
    std::vector<int> families;
    for (int i = 0; i < 3; ++i) {
        b->TbSetFontSize(Value(), Value(true));
        families.push_back(int(b->m(TB::Tbfont).toNum()));
    }
    EXPECT_EQ(families, (std::vector<int>{5, 1, 2}));
    b->m(TB::TbfontBold) = Value(true);
    b->TbSetFontSize(Value(), Value(), Value(true));
    EXPECT_EQ(b->m(TB::Tbfont).toNum(), 2);
    EXPECT_EQ(zcol(b, 2)->presParam(xbp::colpp::COMPOUNDNAME).toStr(), "8.Courier New Bold");
    EXPECT_EQ(std::dynamic_pointer_cast<zem::XbpZemColumn>(marks->getColumn(2))->presParam(xbp::colpp::COMPOUNDNAME).toStr(),
              "8.Courier New Bold");
    EXPECT_EQ(b->fontCompoundName(), "8.Courier New Bold");
}

TEST_F(ColGenTest, FreezeTheRightClickedColumn)
{
    auto b = articleBrowse();
    b->TbGenColumns(defs({def("NAME", "", "Name"), def("PREIS", "", "Preis"), def("DATUM", "", "Datum")}));
    b->TbColFreeze();  // no heading menu: nothing
    EXPECT_TRUE(b->leftFrozen().empty());
    b->m(TB::ColRbDownHeader) = Value(2);
    b->TbColFreeze();
    EXPECT_EQ(b->leftFrozen(), std::vector<int>{2});
    b->m(TB::ColRbDownHeader) = Value(3);
    b->TbColFreeze(Value("R"));
    EXPECT_EQ(b->rightFrozen(), std::vector<int>{3});
    EXPECT_EQ(b->leftFrozen(), std::vector<int>{2});
}

// The standard profile of the installation's TbProfil, by browse number; an unused number has none.
TEST_F(ColGenTest, StandardProfileByBrowseNumber)
{
    auto b = articleBrowse();
    b->m(TB::TBProNr) = Value(150);
    const Value got = b->TbColumns();
    ASSERT_TRUE(got.isArray() && got.arrayLen() == 2);
    ASSERT_GT(got[0].arrayLen(), 3u);
    EXPECT_EQ(got[0][0][0].toStr(), "DATUM");
    EXPECT_FALSE(b->m(TB::TbStdCols).toStr().empty());
    for (int number : {1, 99999}) {
        b->m(TB::TBProNr) = Value(number);
        b->m(TB::TbStdCols) = Value();
        EXPECT_EQ(b->TbColumns()[0].arrayLen(), 0u) << number;
        EXPECT_TRUE(b->m(TB::TbStdCols).isNil()) << number;
    }
}

// Check-icon clicks toggle the clicked record in the click itself, with a history row; drawing never
// writes; a condition column changes nothing; a record locked elsewhere stays as it is.
TEST_F(ColGenTest, CheckIconClicks)
{
    mask->setMember("ZemPossibleGets", Value::array());
    auto b = articleBrowse();
    b->TbGenColumns(defs({def("NAME", "", "Name"), def("TbCheck_ICON_(30, \"FLAG\")", "", "Kz"),
                          def("TbCheck_ICON_(30, \"AKTIV\", \"J\")", "", "Akt"),
                          def("TbCheck_ICON_(30, \"UPPER(WART1->FLAG)\")", "", "Bed")}),
                    Value(true), Value(true));
    activate();
    b->refreshAll();
    // The image a cell shows: the column's value on that record.
    auto icon = [&](int recno, int c) {
        auto* wa = dbe::areaByAlias("WART1");
        const uint32_t keep = wa->recNo();
        wa->goTo(uint32_t(recno));
        const std::string shown = std::to_string(int(xb::evalBlock(zcol(b, c)->dataLink).toNum()));
        wa->goTo(keep);
        return shown;
    };
    // "j" is not ticked; the red form only for ticked cells; the condition sees "J" in upper case.
    EXPECT_EQ(icon(1, 2), "61");
    EXPECT_EQ(icon(2, 2), "62");
    EXPECT_EQ(icon(1, 3), "68");
    EXPECT_EQ(icon(2, 3), "62");
    EXPECT_EQ(icon(2, 4), "61");
    click(b, 2, 2);
    EXPECT_EQ(storedArticle(2, "FLAG").toStr(), "J");
    click(b, 2, 2);
    EXPECT_EQ(storedArticle(2, "FLAG").toStr(), "N");
    click(b, 3, 3);
    EXPECT_FALSE(storedArticle(3, "AKTIV").toBool());
    EXPECT_EQ(icon(3, 3), "62");
    const auto rows = history();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"FLAG", "J", "j", "K", "WART1"}));
    EXPECT_EQ(rows[1], (std::vector<std::string>{"FLAG", "N", "J", "K", "WART1"}));
    EXPECT_EQ(rows[2], (std::vector<std::string>{"AKTIV", "N", "J", "K", "WART1"}));
    // Below the last record: the current record is not the clicked one, nothing is written.
    b->goTop();
    click(b, 9, 2);
    EXPECT_EQ(storedArticle(1, "FLAG").toStr(), "J");
    EXPECT_EQ(history().size(), 3u);
    // A condition column: nothing written, nothing pending.
    click(b, 4, 4);
    EXPECT_EQ(storedArticle(4, "FLAG").toStr(), "j");
    EXPECT_FALSE(b->m(TB::TBCheckBoxSet).toBool());
    // A pending click from a stored text: drawing the page writes nothing.
    zem::TbChangePreCheck(Value(30));
    b->refreshAll();
    for (int r = 1; r <= 5; ++r)
        EXPECT_EQ(storedArticle(r, "FLAG").toStr(), r == 2 ? "N" : r % 2 ? "J" : "j") << r;
    b->m(TB::TBCheckBoxSet) = Value(false);
    // Locked at another work area: refused (message 102), unchanged.
    shown.clear();
    const int previous = dbe::Select();
    ASSERT_TRUE(dbe::DbUseArea(true, "FOXCDX", articles, "OTHER", true, false));
    dbe::DbGoto(1);
    ASSERT_TRUE(dbe::DbRLock());
    dbe::DbSelectArea(previous);
    click(b, 1, 2);
    EXPECT_EQ(storedArticle(1, "FLAG").toStr(), "J");
    EXPECT_EQ(shown, std::vector<double>{102});
    EXPECT_EQ(history().size(), 3u);
    dbe::DbSelectArea("OTHER");
    dbe::DbCloseArea();
}

TEST_F(ColGenTest, ExpressionFunctionsWithoutTheirBrowse)
{
    EXPECT_EQ(xb::macroEval("TbGetErgebnis(77)").toStr(), std::string(10, ' '));
    EXPECT_EQ(xb::macroEval("TbIsMArked(77)").toStr(), " ");
    EXPECT_EQ(xb::macroEval("TbCheck_ICON_(77, 'FLAG')").toNum(), 0);
    EXPECT_EQ(xb::macroEval("TbGetUmsatz(77, 'G', 0, .F., .F.)").toNum(), 0);
    EXPECT_EQ(xb::macroEval("TbProzUmsatz(77, 0, .F.)").toNum(), 0);
    auto b = articleBrowse();
    // A browse without a marks list never reports a mark; a missing field draws nothing.
    b->marked = {1};
    EXPECT_EQ(zem::TbIsMArked(Value(kNr)), " ");
    EXPECT_EQ(zem::TbCheck_ICON_(Value(kNr), Value("NOSUCH")), 0);
    b->m(TB::MArkArrTb) = Value::array({Value(1)});
    EXPECT_EQ(zem::TbIsMArked(Value(kNr)), "J");
}

// The gallery: generated columns with a check icon, a count footer, a frozen name column, zebra rows.
TEST_F(ColGenTest, GalleryGeneratedColumns)
{
    zem::ZemDef().set(zem::ZD::Zebra, Value(true));
    zem::ZemDef().set(zem::ZD::Negativ, Value(true));
    mask->setMember("ZemPossibleGets", Value::array({Value("PREIS")}));
    auto b = articleBrowse(true, {620, 280});
    window()->setTitle("Artikel");
    b->m(TB::Tbfont) = Value(1);
    b->m(TB::TbfontSize) = Value(3);
    b->TbGenColumns(defs({def("NAME", "", "Bezeichnung"), def("PREIS", "9,999.99", "Preis"),
                          def("DATUM", "", "Datum"), def("TbCheck_ICON_(30, \"FLAG\")", "", "Kz"),
                          def("NOTIZ", "", "Notiz")}),
                    Value(true), Value(true));
    b->m(TB::ColRbDownHeader) = Value(1);
    b->TbColFreeze();
    activate();
    b->refreshAll();
    const QImage img = zem::test::saveGallery(window(), "browse_generated_columns");
    EXPECT_FALSE(img.isNull());
}

}  // namespace
}  // namespace browsetest
