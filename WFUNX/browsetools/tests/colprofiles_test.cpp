// Column catalogue, heading menu, applying profiles and the profile configuration "902", on a new
// installation with a small dictionary table of its own (TWTEST) and profiles of its browse 77.
#include "WFUNX/browse/getcolumn.h"
#include "WFUNX/browse/browsemask.h"
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/browsetools/colprofiles.h"
#include "WFUNX/browsetools/tests/profiletest.h"
#include "WFUNX/controls/picklist.h"
#include "WFUNX/controls/xbpget.h"
#include "WFUNX/controls/zemcolors.h"
#include "WFUNX/dictionary/profileinstall.h"
#include "WFUNX/mask/layout.h"
#include "WFUNX/mask/opening.h"
#include "WFUNX/mask/recordmask.h"
#include "WFUNX/mask/zemdialog.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/shell/genfname.h"
#include "WFUNX/shell/memotext.h"
#include "WFUNX/shell/messagebox.h"
#include "WFUNX/shell/records.h"
#include "WFUNX/shell/startup.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/userdef.h"
#include "WFUNX/shell/zemdef.h"
#include "WFUNX/testsupport/demosession.h"
#include "WFUNX/testsupport/installfiles.h"
#include "WFUNX/testsupport/runtime.h"
#include "app/registerall.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/registry.h"
#include "platform/testsupport/tempdir.h"
#include "platform/tools/format.h"
#include "platform/value/block.h"
#include "platform/value/collation.h"
#include "platform/value/date.h"
#include "platform/value/text.h"
#include "platform/xbp/dialog.h"
#include "platform/xbp/eventqueue.h"
#include "platform/xbp/guithread.h"
#include "platform/xbp/menu.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QWidget>

namespace {

namespace fs = std::filesystem;
namespace dbe = xb::dbe;
namespace xbp = xb::xbp;
using xb::Value;
using zem::MK;
using zem::TB;
using zem::ZD;
using zem::ZemDef;
using zem::ZM;

// The dictionary of the test table: pictures of one, two and more characters, check-box fields (one
// with red, one with a function), colours zero / set / with a condition / broken, a secondary key
// without a column and a field without a column.
constexpr const char* kColDictionary = R"(@ TWTEST | Spaltenprobe
F NAME     C  20   | Name | Pickname=Name | PickPict=X | Helptip=Der volle Name
F KUNR     C   6   | Kundennummer | Pickname=Kd.-Nr. | PickPict=9
F PLZ      C   4   | PLZ | Pickname=PLZ | PickPict=!9
F BETRAG   N  10 2 | Betrag | Pickname=Betrag | PickPict=@Z 999,999.99
F AKTIV    C   1   | aktiv | Pickname=Aktiv | CHECKED=J
F GESPERRT C   1   | gesperrt | Pickname=Gesperrt | CHECKED=J | Red=255
F STATUS   C   1   | Status | Pickname=Status | CHECKED=J | Funktion=Upper(Status)
F OHNE     C  10   | ohne Farbe | Pickname=Ohne Farbe | BAckLogic=L_field = "x"
F ROT      N   5   | rot | Pickname=Rot | Red=200 | green=10 | blue=10
F GRUEN    N   5   | grün | Pickname=Grün | green=200 | BAckLogic=L_field > 0
F KAPUTT   N   5   | kaputt | Pickname=Kaputt | blue=100 | BAckLogic=L_field >
F SORTNAME C  20   | Sortname | Sekundaer=UPPER(NAME)
F PLAIN    C   5   | ohne Spalte
I NAME | UPPER(NAME) | Name | Feldname=NAME | Feldtyp=C | Feldlaenge=20
+ NAME=Anna | KUNR=100001 | PLZ=1234 | BETRAG=10 | ROT=1 | GRUEN=5
+ NAME=Bernd | KUNR=100002 | PLZ=2345 | BETRAG=20 | GRUEN=0
+ NAME=Carla | KUNR=100003 | PLZ=3456 | BETRAG=30
)";

// The browse number under which openList() opens its lists. It is independent of the mask name:
// the list opened as "T78" still runs under 77. Rows with PROFIL 78 belong to another browse and
// must stay out of menus and lists.
constexpr int kColBrowse = 77;

// One TwProfil row before its lists become memo text. NIL and an empty array are different inputs:
// storeProfiles() passes NIL through as it is, while an empty array goes through AtoMemo like a
// filled one.
struct ColumnProfile {
    double profil;
    std::string user, alle, header;
    Value columns;   // column list or NIL
    Value editable;  // editable-column list or NIL
};

// Builds a column entry in stored order: expression, picture, heading. The catalogue of
// TwColConfigArr has the heading first and the expression third, so the indexes 0 and 2 swap
// meaning between the two kinds of list.
Value col(const char* expr, const char* heading) { return Value::array({Value(expr), Value(""), Value(heading)}); }

// Fixture that installs the TWTEST dictionary through its base class and adds direct access to the
// two tables involved: TwProfil for shared profiles and UserDef for a user's own layouts. Lists
// opened through it share one table and one browse number, so a test varies only the mask name and
// the marks list.
class ColumnProfiles : public proftest::ProfileTest {
protected:
    ColumnProfiles() : ProfileTest("oxa-colprof", "TWTEST.txt", kColDictionary) {}

    // Appends profiles as another program would; returns their record numbers.
    static std::vector<double> storeProfiles(const std::vector<ColumnProfile>& rows)
    {
        // NIL must not reach AtoMemo, so that a profile without a list can be told apart from one
        // with an empty list.
        auto memo = [](const Value& v) { return v.isNil() ? v : Value(zem::AtoMemo(v)); };
        std::vector<Row> out;
        for (const ColumnProfile& p : rows)
            out.push_back({{"PROFIL", Value(p.profil)}, {"USER", Value(p.user)}, {"ALLE", Value(p.alle)},
                           {"HEADER", Value(p.header)}, {"PROFILE", memo(p.columns)}, {"EDITFIELDS", memo(p.editable)}});
        return appendProfiles("TwProfil", out);
    }

    // A personal layout record of UserDef.
    static void storeLayout(const std::string& user, const std::string& mask, const std::string& header, double browse,
                            const Value& layout)
    {
        // Opening UDFILL changes the selected work area, and the FieldPut calls below write to
        // whichever area is selected. The caller's area is noted here and selected again at the
        // end, so an open list keeps its own.
        const int keep = dbe::Select();
        EXPECT_TRUE(zem::NeUse(Value("UserDef"), Value("UDFILL"), Value("C")));
        EXPECT_TRUE(zem::NeAppend(Value("UDFILL")));
        dbe::FieldPut("USER", Value(user));
        dbe::FieldPut("PROFIL", Value(mask));
        dbe::FieldPut("HEADER", Value(header));
        dbe::FieldPut("TBPROFIL", Value(browse));
        // The layout is kept as memo text, the same form in which the PROFILE field of TwProfil
        // holds its columns.
        dbe::FieldPut("TBPROFILM", Value(zem::AtoMemo(layout)));
        // The commit comes before the unlock, so the record is written while it is still locked.
        EXPECT_TRUE(zem::NeCommit(Value("UDFILL")));
        zem::NeUnlock(Value("UDFILL"));
        zem::NeUse(Value(), Value("UDFILL"));
        dbe::DbSelectArea(keep);
    }

    // "HEADER|TBPROFIL|cleared" of the UserDef records of the masks T77 and T99, sorted.
    static std::vector<std::string> layouts()
    {
        // Uses an alias of its own, so the read does not disturb an area that is already open, and
        // gives the selection back before returning.
        const int keep = dbe::Select();
        std::vector<std::string> out;
        EXPECT_TRUE(zem::NeUse(Value("UserDef"), Value("UDREAD"), Value("C")));
        // PROFIL holds the mask name here, not a browse number as in TwProfil; the browse number
        // is in TBPROFIL. Character fields come back padded with blanks, hence the trimming before
        // the comparison.
        for (dbe::DbGoTop(); !dbe::Eof(); dbe::DbSkip())
            if (const std::string mask = xb::trimBlanks(dbe::FieldGet("PROFIL").toStr()); mask == "T77" || mask == "T99")
                out.push_back(xb::trimBlanks(dbe::FieldGet("HEADER").toStr()) + "|" +
                          std::to_string(int(dbe::FieldGet("TBPROFIL").toNum())) + "|" +
                          (xb::trimBlanks(dbe::FieldGet("TBPROFILM").toStr()).empty() ? "leer" : "Spalten"));
        zem::NeUse(Value(), Value("UDREAD"));
        dbe::DbSelectArea(keep);
        // Sorting makes the result independent of record order. The comparison is by bytes and "|"
        // comes after the capital letters, so "EIGENES|77" precedes "EIG|77" and the blank heading
        // "|77" comes last.
        std::sort(out.begin(), out.end());
        return out;
    }

    // A list window over TWTEST under browse 77 (mask name given), as a business list builds one.
    std::shared_ptr<zem::XbpZemBrowse> openList(const std::string& mask, bool marks = false)
    {
        // Fixes table and browse number and leaves the mask name open, because personal layouts
        // are looked up by mask while the profiles themselves hang on the number.
        return ProfileTest::openList("TwTest", mask, kColBrowse, marks);
    }

    // The visible column headings from left to right; getColumn() counts from 1, so the loop
    // includes colCount().
    static std::vector<std::string> headings(zem::XbpZemBrowse& b)
    {
        std::vector<std::string> out;
        for (int i = 1; i <= b.colCount(); ++i)
            out.push_back(b.getColumn(i)->heading()->caption());
        return out;
    }
};

// --- The catalogue ------------------------------------------------------------------------------

TEST_F(ColumnProfiles, CatalogueFromTheDictionary)
{
    // What the fifth element of a catalogue entry should be: no colour object, one that holds
    // whatever the value, or one whose condition depends on the value.
    enum Rule { None, Always, Condition };
    struct Case {
        const char* heading;
        std::string picture, expression, help;
        Rule rule;
    };
    // Numbers are written into the expression text right-aligned in ten places: eight blanks
    // before 77 here, six before 2000 and seven before 560 in the sales columns.
    const std::string n77 = "        77";
    // The rows stand in heading order, since entry i of the catalogue is compared with row i; the
    // two fixed entries are sorted in among the dictionary's. Pictures follow the field length:
    // "X" with length 20 gives twenty X, "9" with length 6 gives "999999", and "!9" with length 4
    // gives "!999", the first character once and the second repeated. SORTNAME and PLAIN have no
    // Pickname and so no row.
    const Case cases[] = {
        {"Aktiv", "", "TbCheck_ICON_(" + n77 + ",\"AKTIV\")", "", None},
        {"Aufgaben Ergebnis", "", "Aufgaben Ergebnis", "", None},
        {"Betrag", "@Z 999,999.99", "BETRAG", "", None},                                    // longer: as it stands
        {"Gesperrt", "", "TbCheck_ICON_(" + n77 + ",\"GESPERRT\",\"J\")", "", Always},    // the red check icon
        {"Grün", "", "GRUEN", "", Condition},
        {"Kaputt", "", "KAPUTT", "", None},                                                  // condition broken
        {"Kd.-Nr.", "999999", "KUNR", "", None},                                            // one character
        {"Name", std::string(20, 'X'), "NAME", "Der volle Name", None},
        {"Ohne Farbe", "", "OHNE", "", None},                                               // colours all zero
        {"PLZ", "!999", "PLZ", "", None},                                                   // two characters
        {"Rot", "", "ROT", "", Always},                                                     // no condition
        {"Satz Markiert", "", "Satz Markiert", "", None},
        {"Status", "", "UPPER(STATUS)", "", None},                                          // Funktion wins
    };
    // Counts the RunError records that name the field with the broken condition. The table is
    // opened afresh on each call, so records added since the last count are included.
    auto loggedBroken = [] {
        int logged = 0;
        EXPECT_TRUE(zem::NeUse(Value("RunError"), Value("RUNREAD"), Value("C")));
        for (dbe::DbGoTop(); !dbe::Eof(); dbe::DbSkip())
            if (dbe::FieldGet("DURCHF").toStr().find("TWTEST KAPUTT") != std::string::npos)
                ++logged;
        zem::NeUse(Value(), Value("RUNREAD"));
        return logged;
    };
    // A list under number 77 has to be open before the catalogue is built, because the secondary
    // keys are handed to that browse.
    auto b = openList("T77");
    ASSERT_TRUE(b);
    // Cleared so that the keys checked below can only come from the catalogue call that follows,
    // not from the opening of the list.
    b->m(TB::TbSekundArr) = Value();
    // Taken after the list is open, so entries logged during the opening do not count; the check
    // further down compares only the difference.
    const int loggedBefore = loggedBroken();
    // Lower case and a trailing blank are deliberate input: the table name must be found
    // regardless of both.
    const Value cat = zem::TwColConfigArr(Value("twtest "), Value(kColBrowse));
    // Stops the test on a wrong count, because the loop indexes the catalogue by the rows of the
    // table.
    ASSERT_EQ(cat.arrayLen(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const Value& e = cat[i];
        SCOPED_TRACE(c.heading);
        EXPECT_EQ(e[0].toStr(), c.heading);
        EXPECT_EQ(e[1].toStr(), c.picture);
        EXPECT_EQ(e[2].toStr(), c.expression);
        // The two fixed entries have only three elements, with the heading doubling as the
        // expression, so the loop moves on before help text and colour rule are read.
        if (std::string(c.heading) == "Aufgaben Ergebnis" || std::string(c.heading) == "Satz Markiert") {
            EXPECT_EQ(e.arrayLen(), 3u);
            continue;
        }
        // Dictionary entries have five elements: heading, picture, expression, help text and
        // colour rule. The last two are present even when the help is empty and the rule is NIL.
        ASSERT_EQ(e.arrayLen(), 5u);
        EXPECT_EQ(e[3].toStr(), c.help);
        // The element is asked whether it is an object before it is read as one; a column without
        // a colour rule gives a null pointer here, which the next check compares with the expected
        // rule.
        auto rule = e[4].isObject() ? std::dynamic_pointer_cast<zem::ZemColors>(e[4].asObject()) : nullptr;
        EXPECT_EQ(rule != nullptr, c.rule != None);
        if (rule && c.rule == Always) {
            // Zero is the telling value: a rule without a condition must hold for it too.
            EXPECT_TRUE(zem::zemColorHolds(*rule, Value(0), "X"));
        }
        if (rule && c.rule == Condition) {
            // The condition of GRUEN is L_field > 0, so 5 takes the colour and 0 does not.
            EXPECT_TRUE(zem::zemColorHolds(*rule, Value(5), "X"));
            EXPECT_FALSE(zem::zemColorHolds(*rule, Value(0), "X"));
        }
    }
    // The secondary key of a field without a column reaches the browse.
    ASSERT_TRUE(b->m(TB::TbSekundArr).isArray());
    // SORTNAME is the one field with a Sekundaer expression. It has no column of its own, yet its
    // key must arrive as the pair of field name and expression.
    ASSERT_EQ(b->m(TB::TbSekundArr).arrayLen(), 1u);
    EXPECT_EQ(b->m(TB::TbSekundArr)[0][0].toStr(), "SORTNAME");
    EXPECT_EQ(b->m(TB::TbSekundArr)[0][1].toStr(), "UPPER(NAME)");
    // The broken condition is logged once per catalogue, naming the dictionary record; no box comes up.
    EXPECT_EQ(loggedBroken(), loggedBefore + 1);
    EXPECT_TRUE(shown.empty());

    // Without a browse number: plain check-box fields, no secondary keys handed on.
    b->m(TB::TbSekundArr) = Value();
    // Without a number, TbCheck_ICON_ has no browse to refer to, so AKTIV and GESPERRT appear as
    // bare field names. STATUS keeps UPPER(STATUS), because its own function does not depend on
    // the browse.
    const Value plain = zem::TwColConfigArr(Value("TWTEST"));
    ASSERT_EQ(plain.arrayLen(), std::size(cases));
    EXPECT_EQ(plain[0][2].toStr(), "AKTIV");
    EXPECT_EQ(plain[3][2].toStr(), "GESPERRT");
    EXPECT_EQ(plain[12][2].toStr(), "UPPER(STATUS)");
    EXPECT_TRUE(b->m(TB::TbSekundArr).isNil());
    // A table the dictionary does not know: the fixed entries only.
    EXPECT_EQ(zem::TwColConfigArr(Value("NIXDA"), Value(kColBrowse)).arrayLen(), 2u);
}

// The sales columns appear only when ZemChartGruppe is set and the browse number is one that
// carries them. The first part counts them per combination, the second checks the generated texts
// of chosen columns, and the last part checks the order.
TEST_F(ColumnProfiles, SalesColumnsByUserGroupAndBrowse)
{
    struct Case {
        bool chart;
        int number;
        size_t sales;
    };
    // With the flag set, 2000 adds ten columns, 560 and 1600 add twenty, 77 and 0 add none. With
    // the flag off even 2000 and 560 add none, so both conditions are needed.
    const Case cases[] = {{false, 2000, 0}, {false, 560, 0}, {true, 2000, 10}, {true, 560, 20},
                          {true, 1600, 20}, {true, 77, 0},   {true, 0, 0}};
    // The catalogue without sales columns, thirteen entries here: eleven fields with a Pickname
    // and the two fixed ones. Measuring it keeps the table above valid when the dictionary gains a
    // column.
    const size_t base = zem::TwColConfigArr(Value("TWTEST")).arrayLen();
    for (const Case& c : cases) {
        // Set before each call, since the catalogue takes the flag as it stands at the moment it
        // is built.
        ZemDef().set(ZD::ZemChartGruppe, Value(c.chart));
        const Value cat = zem::TwColConfigArr(Value("TWTEST"), Value(c.number));
        EXPECT_EQ(cat.arrayLen(), base + c.sales) << c.chart << " " << c.number;
    }
    // The help texts contain calendar years counted back from today, so the expected ones are
    // computed. In 2025 the comparison of the last two years must read "% 2024/2023".
    int year = 0, month = 0, day = 0;
    xb::Date::today().toYmd(year, month, day);
    const std::string y = std::to_string(year), y1 = std::to_string(year - 1), y2 = std::to_string(year - 2);
    // Returns the entry with exactly this heading, including a leading "&", or NIL. Callers that
    // index the result first need to know that it is an array.
    auto find = [](const Value& cat, const std::string& heading) {
        for (const Value& e : cat.asArray().items)
            if (e[0].toStr() == heading)
                return e;
        return Value();
    };
    ZemDef().set(ZD::ZemChartGruppe, Value(true));
    const Value a = zem::TwColConfigArr(Value("TWTEST"), Value(2000));
    EXPECT_EQ(find(a, "Gesamt %")[2].toStr(), "TBGETUMSATZ(      2000,\"G\",0,.T.)");
    // Browse 2000 lacks this quantity column, while 560 has it in the table below.
    EXPECT_TRUE(find(a, "Menge Gesamt-Umsatz").isNil());
    const Value q = zem::TwColConfigArr(Value("TWTEST"), Value(560));
    struct Sales {
        const char* heading;
        std::string picture, expression, help;
    };
    // In the quantity columns the fifth argument of TBGETUMSATZ is .T.; where the arguments
    // between are not given, their commas stay, as in "560,,,,.T.", so that the flag keeps its
    // place. TBPROZUMSATZ takes the same flag as its third argument.
    const Sales sales[] = {
        {"Gesamt-Umsatz", "@Z 99,999,999.99", "TBGETUMSATZ(       560)", "Gesamt"},
        {"&Vorjahr Jahr %", "@Z 9,999.99%", "TBGETUMSATZ(       560,\"J\",1,.T.)", "% " + y1},
        {"&Vergleich Vorjahr/Vor-Vorjahr %", "@Z 9,999.99%", "TBPROZUMSATZ(       560,1)", "% " + y1 + "/" + y2},
        {"&MEnge Vorjahr Jahr %", "@Z 9,999.99%", "TBGETUMSATZ(       560,\"J\",1,.T.,.T.)", "% Menge " + y1},
        {"Menge Gesamt-Umsatz", "@Z 99,999,999.99", "TBGETUMSATZ(       560,,,,.T.)", "Menge Gesamt"},
        {"&Menge Vergleich Jahr/Vorjahr %", "@Z 9,999.99%", "TBPROZUMSATZ(       560,0,.T.)",
         "% Menge " + y + "/" + y1},
    };
    for (const Sales& s : sales) {
        const Value e = find(q, s.heading);
        // A missing heading gives NIL, which the following lines could not index.
        ASSERT_TRUE(e.isArray()) << s.heading;
        EXPECT_EQ(e[1].toStr(), s.picture) << s.heading;
        EXPECT_EQ(e[2].toStr(), s.expression) << s.heading;
        EXPECT_EQ(e[3].toStr(), s.help) << s.heading;
        EXPECT_TRUE(e[4].isNil());
    }
    // Sorted by heading with the other entries.
    for (size_t i = 1; i < q.arrayLen(); ++i)
        EXPECT_LE(xb::collateUtf8(q[i - 1][0].asStr(), q[i][0].asStr()), 0) << i;
}

TEST_F(ColumnProfiles, WithoutTheDictionaryTheCatalogueIsEmpty)
{
    // The dictionary is renamed rather than deleted, so that it can be put back at the end of the
    // test.
    const fs::path dict = zem::GenFname("Dstrucd", Value("S"));
    ASSERT_TRUE(fs::exists(dict)) << dict;
    fs::rename(dict, dict.string() + ".weg");
    // Flag and number are chosen so that sales columns would be due. An empty result therefore
    // shows that a missing dictionary also suppresses these and the fixed entries, not just the
    // table's own columns.
    ZemDef().set(ZD::ZemChartGruppe, Value(true));
    EXPECT_EQ(zem::TwColConfigArr(Value("TWTEST"), Value(2000)).arrayLen(), 0u);
    EXPECT_FALSE(shown.empty()) << "the failed open is reported";
    fs::rename(dict.string() + ".weg", dict);
}

// --- The heading menu ---------------------------------------------------------------------------

TEST_F(ColumnProfiles, HeadingMenuByRoleAndMode)
{
    // Each row tests one rule for user "1": a blank USER is for everybody, his own profile is
    // visible, another's only with ALLE "J". User "12" guards against matching "1" as a mere
    // prefix, and the row of browse 78 must not appear although it is his own and shared.
    storeProfiles({{77, "", "N", "Jeder", Value(), Value()},
                   {77, "1", "N", "Eigenes", Value(), Value()},
                   {77, "2", "J", "Geteilt", Value(), Value()},
                   {77, "2", "N", "Fremd", Value(), Value()},
                   {77, "12", "N", "Zwoelf", Value(), Value()},
                   {78, "1", "J", "Andere Liste", Value(), Value()}});
    auto b = openList("T77");
    ASSERT_TRUE(b);
    // The freeze submenu as captions() renders it: its caption followed by its entries in one
    // string.
    const std::string freeze = "Spalten einfrieren: Links Rechts";
    struct Case {
        const char* what;
        bool admin, editable, select;
        std::vector<std::string> want;
    };
    // The administrator sees every profile of the browse with its owner in brackets, or "ALLE" for
    // a shared one, plus "Konfigurieren". The owners are ordered as text, so 12 comes before 2. An
    // editable list offers only "Standard" and freezing whatever the role, and the selection
    // variant leaves out the freeze submenu.
    const Case cases[] = {
        {"user", false, false, false, {"Standard", "Jeder", "Eigenes", "Geteilt", "-", freeze}},
        {"administrator", true, false, false,
         {"Standard", "Jeder ()", "Eigenes (1)", "Zwoelf (12)", "Geteilt (ALLE)", "Fremd (2)", "-", "Konfigurieren",
          "-", freeze}},
        {"user, editable", false, true, false, {"Standard", freeze}},
        {"administrator, editable", true, true, false, {"Standard", freeze}},
        {"selection", false, false, true, {"Standard", "Jeder", "Eigenes", "Geteilt"}},
    };
    ZemDef().set(ZD::UserNr, Value("1"));
    for (const Case& c : cases) {
        ZemDef().set(ZD::IsAdmin, Value(c.admin));
        // Emptied before each call, so the count below shows what this one call adds; TWTEST has
        // the single index NAME.
        b->m(TB::TBIndexArr) = Value::array();
        const Value menu = zem::TbColtwMenuGen(Value(kColBrowse), b->m(TB::DialogObj), Value(b->alias()),
                                               Value("TwTest"), Value(b), Value(c.select), Value(c.editable));
        EXPECT_EQ(captions(menu), c.want) << c.what;
        // One index-selection block per index entry of the search.
        EXPECT_EQ(b->m(TB::TBIndexArr).arrayLen(), 1u) << c.what;
    }
    // The list window's own heading menu is in place and "Links" freezes the right-clicked column.
    EXPECT_FALSE(b->slot("headerRbDown").empty());
    ZemDef().set(ZD::IsAdmin, Value(false));
    const Value menu = zem::TbColtwMenuGen(Value(kColBrowse), b->m(TB::DialogObj), Value(b->alias()), Value("TwTest"),
                                           Value(b));
    auto m = std::dynamic_pointer_cast<xbp::XbpMenuBase>(xbp::partFromValue(menu));
    // The freeze submenu is the last item. An item is an array with the submenu or caption first
    // and its action block second, which is why element 0 is taken here and element 1 is evaluated
    // below.
    auto sub = std::dynamic_pointer_cast<xbp::XbpMenuBase>(xbp::partFromValue(m->getItem(m->numItems())[0]));
    ASSERT_TRUE(sub);
    // Stands in for the right click: the action reads the number of the clicked column from this
    // slot, so it must be set before the block is evaluated.
    b->m(TB::ColRbDownHeader) = Value(2);
    xb::evalBlock(sub->getItem(1)[1]);
    EXPECT_EQ(b->leftFrozen(), std::vector<int>{2});

    // Without the profile table: no menu, and no box on every list window.
    shown.clear();
    // Closes the tables before the profile table is renamed, so that no work area still holds the
    // file and the next access has to open it by name.
    dbe::DbCloseAll();
    const fs::path table = zem::GenFname("TwProfil", Value("S"), Value("R"));
    ASSERT_TRUE(fs::exists(table)) << table;
    fs::rename(table, table.string() + ".weg");
    // NIL instead of an empty menu. The message list was cleared just before, so the check that
    // follows concerns this call alone.
    EXPECT_TRUE(zem::TbColtwMenuGen(Value(kColBrowse), Value(), Value("X"), Value("TwTest"), Value()).isNil());
    EXPECT_TRUE(shown.empty());
    fs::rename(table.string() + ".weg", table);
}

// --- Applying a profile -------------------------------------------------------------------------

TEST_F(ColumnProfiles, ApplyingStandardProfilesAndPersonalLayouts)
{
    const Value two = Value::array({col("NAME", "Name"), col("KUNR", "Kd.-Nr.")});
    // Three cases for TwAct: rec[0] has columns and an editable field written as " kunr " to test
    // case and blanks, rec[1] has an empty column list, and rec[2] has columns but no editable
    // list.
    const auto rec = storeProfiles({{77, "1", "N", "Eigenes", two, Value::array({Value(" kunr ")})},
                                    {77, "1", "N", "Leer", Value::array(), Value::array({Value("NAME")})},
                                    {77, "1", "N", "Ohne Edit", Value::array({col("PLZ", "PLZ")}), Value()}});
    // Differs from the profile's own list in columns and order, so the headings reveal which of
    // the two was applied. User, mask, heading and browse number together mark it as this user's
    // version of "Eigenes".
    storeLayout("DEMO", "T77", "EIGENES", 77, Value::array({col("PLZ", "PLZ"), col("NAME", "Name")}));
    ZemDef().set(ZD::IsAdmin, Value(false));
    auto b = openList("T77", true);
    ASSERT_TRUE(b);
    auto d = zem::XbpZemDialog::of(b->m(TB::DialogObj));
    ASSERT_TRUE(d);
    auto marks = zem::XbpZemBrowse::of(b->m(TB::MArkObject));
    ASSERT_TRUE(marks);
    // The standard columns are set by hand as memo text, different from every profile above, so
    // that going back to "Standard" can be recognised.
    b->m(TB::TbStdCols) = Value(zem::AtoMemo(Value::array({col("BETRAG", "Betrag"), col("NAME", "Name")})));
    // The fields the window allows to be edited. They are kept on the dialog and not on the
    // browse, and may name a field that is not shown as a column.
    auto possible = [&] {
        std::vector<std::string> out;
        for (const Value& v : d->m(ZM::ZemPossibleGets).asArray().items)
            out.push_back(v.toStr());
        return out;
    };
    // An editable column is one of type XbpGetColumn; other columns fail the cast and are left
    // out.
    auto editableColumns = [&] {
        std::vector<std::string> out;
        for (int i = 1; i <= b->colCount(); ++i)
            if (auto get = std::dynamic_pointer_cast<zem::XbpGetColumn>(b->getColumn(i)))
                out.push_back(get->heading()->caption());
        return out;
    };
    // Changing columns must not move the list's record pointer; the number is compared again after
    // the first profile and after the last of the unsuccessful calls.
    const uint32_t before = dbe::areaByAlias(b->alias())->recNo();

    // The user's own layout of the profile in this mask wins over the profile's list; chosen from the
    // list's heading menu.
    const Value menu = zem::TbColtwMenuGen(Value(kColBrowse), Value(d), Value(b->alias()), Value("TwTest"), Value(b));
    ASSERT_TRUE(choose(menu, "Eigenes")) << testing::PrintToString(captions(menu));
    EXPECT_EQ(headings(*b), (std::vector<std::string>{"PLZ", "Name"}));
    // The active heading is kept in capitals and padded to 25 places, which is also how the checks
    // below expect it.
    EXPECT_EQ(b->m(TB::TBColDefHEader).toStr(), xb::padR("EIGENES", 25));
    // The personal layout replaces only the columns. The editable fields still come from the
    // profile, so KUNR is allowed although the layout does not show it.
    EXPECT_EQ(possible(), std::vector<std::string>{"KUNR"});
    // The marks list beside the main list follows it to the same columns.
    EXPECT_EQ(headings(*marks), (std::vector<std::string>{"PLZ", "Name"}));
    EXPECT_EQ(dbe::areaByAlias(b->alias())->recNo(), before);

    // In another mask the profile's own list applies, with its editable column.
    auto other = openList("T78");
    ASSERT_TRUE(other);
    // TwAct is given only the browse number, and both lists run under 77. The one opened last
    // receives the profile, and since no personal layout exists for T78, the profile's own two
    // columns appear.
    zem::TwAct(Value(rec[0]), Value(false), Value(kColBrowse));
    EXPECT_EQ(headings(*other), (std::vector<std::string>{"Name", "Kd.-Nr."}));
    auto otherWindow = zem::XbpZemDialog::of(other->m(TB::DialogObj));
    {
        std::vector<std::string> edits;
        for (int i = 1; i <= other->colCount(); ++i)
            if (auto get = std::dynamic_pointer_cast<zem::XbpGetColumn>(other->getColumn(i)))
                edits.push_back(get->heading()->caption());
        // KUNR is both allowed and shown here, so it really becomes an edit column.
        EXPECT_EQ(edits, std::vector<std::string>{"Kd.-Nr."});
    }
    otherWindow->destroy();
    // Opening the second list made it the holder of number 77. With that window gone, the first
    // list is registered again, or the TwAct calls below would not reach it.
    zem::XbpZemBrowse::Register(b);

    // An empty column list: heading, active list and editable columns change, the columns stay.
    zem::TwAct(Value(rec[1]), Value(false), Value(kColBrowse));
    EXPECT_EQ(headings(*b), (std::vector<std::string>{"PLZ", "Name"}));
    EXPECT_EQ(b->m(TB::TBColDefHEader).toStr(), xb::padR("LEER", 25));
    EXPECT_EQ(b->m(TB::TbActCols).toStr(), zem::AtoMemo(Value::array()));
    EXPECT_EQ(possible(), std::vector<std::string>{"NAME"});

    // No editable-column list: nothing editable.
    zem::TwAct(Value(rec[2]), Value(false), Value(kColBrowse));
    // NIL as the editable list clears what the previous profile had allowed; NAME must not remain.
    EXPECT_EQ(headings(*b), std::vector<std::string>{"PLZ"});
    EXPECT_TRUE(possible().empty());
    EXPECT_TRUE(editableColumns().empty());

    // "Standard": the standard columns, blank heading, nothing editable, no personal layout read.
    zem::TwAct(Value(), Value(true), Value(kColBrowse));
    // With the second argument true the columns come from TbStdCols and no profile record is
    // needed. The heading is then blank but still 25 characters long.
    EXPECT_EQ(headings(*b), (std::vector<std::string>{"Betrag", "Name"}));
    EXPECT_EQ(headings(*marks), (std::vector<std::string>{"Betrag", "Name"}));
    EXPECT_EQ(b->m(TB::TBColDefHEader).toStr(), std::string(25, ' '));
    EXPECT_TRUE(possible().empty());

    // A record beyond the table or an unknown browse number changes nothing.
    zem::TwAct(Value(99), Value(false), Value(kColBrowse));
    zem::TwAct(Value(rec[0]), Value(false), Value(4711));
    // Compared with the state after "Standard", which neither call may change: columns, heading
    // and record number all stay.
    EXPECT_EQ(headings(*b), (std::vector<std::string>{"Betrag", "Name"}));
    EXPECT_EQ(b->m(TB::TBColDefHEader).toStr(), std::string(25, ' '));
    EXPECT_EQ(dbe::areaByAlias(b->alias())->recNo(), before);

    // With the selection flag the profile goes to the marks list alone; the heading is the browse's.
    zem::TwAct(Value(rec[2]), Value(false), Value(kColBrowse), Value(true));
    // The fourth argument directs the columns to the marks list only. The main list keeps its
    // columns, yet the active heading, which is stored on the main browse, becomes that of the
    // applied profile.
    EXPECT_EQ(headings(*marks), std::vector<std::string>{"PLZ"});
    EXPECT_EQ(headings(*b), (std::vector<std::string>{"Betrag", "Name"}));
    EXPECT_EQ(b->m(TB::TBColDefHEader).toStr(), xb::padR("OHNE EDIT", 25));
    savePicture(d, "list_after_profile");
}

// A profile table of an older installation without EDITFIELDS: profiles apply, nothing is editable.
TEST_F(ColumnProfiles, ProfileTableWithoutEditableColumns)
{
    // The tables are closed first, because the profile table is deleted and created again with a
    // different structure.
    dbe::DbCloseAll();
    const fs::path table = zem::GenFname("TwProfil", Value("S"), Value("R"));
    fs::remove(table);
    fs::remove(zem::GenFname("TwProfil", Value("S"), Value("I")));
    // The memo file goes with its table. Both spellings are tried because the file system may
    // distinguish case; removing a file that does not exist is not an error.
    fs::remove(fs::path(table).replace_extension(".fpt"));
    fs::remove(fs::path(table).replace_extension(".FPT"));
    ASSERT_TRUE(dbe::DbCreate(table.string(), dbe::Structure{{"PROFIL", 'N', 5, 0},
                                                             {"USER", 'C', 5, 0},
                                                             {"ALLE", 'C', 1, 0},
                                                             {"HEADER", 'C', 25, 0},
                                                             {"PROFILE", 'M', 10, 0}}));
    const auto rec = storeProfiles({{77, "1", "N", "Alt", Value::array({col("KUNR", "Kd.-Nr.")}), Value()}});
    ZemDef().set(ZD::IsAdmin, Value(false));
    auto b = openList("T77");
    ASSERT_TRUE(b);
    auto d = zem::XbpZemDialog::of(b->m(TB::DialogObj));
    // Filled beforehand, so that the empty list checked below shows the profile reset it and not
    // merely that nothing was ever entered.
    d->m(ZM::ZemPossibleGets) = Value::array({Value("NAME")});
    zem::TwAct(Value(rec[0]), Value(false), Value(kColBrowse));
    EXPECT_EQ(headings(*b), std::vector<std::string>{"Kd.-Nr."});
    EXPECT_EQ(d->m(ZM::ZemPossibleGets).arrayLen(), 0u);
    EXPECT_EQ(b->m(TB::TBColDefHEader).toStr(), xb::padR("ALT", 25));
}

// --- The configuration window -------------------------------------------------------------------

TEST_F(ColumnProfiles, ConfigurationWindowSavesAndClearsEditedLayouts)
{
    const Value two = Value::array({col("NAME", "Name"), col("KUNR", "Kd.-Nr.")});
    // Profiles of users 1, 2 and 12 for browse 77 and one for browse 78. The first is the one
    // edited throughout the test; "Fremd" matters again when the window closes and layouts are
    // cleared.
    const auto rec = storeProfiles({{77, "1", "N", "Eigenes", two, Value::array({Value("KUNR")})},
                                    {77, "2", "N", "Fremd", Value(), Value()},
                                    {77, "12", "N", "Zwoelf", Value(), Value()},
                                    {78, "1", "N", "Andere", Value(), Value()}});
    // The layouts differ in one respect each from a listed profile: a heading that is only a
    // prefix, a blank heading, another browse number, and finally another user with another mask.
    // The closing step at the end of the test shows which of these count.
    storeLayout("DEMO", "T77", "EIGENES", 77, two);
    storeLayout("DEMO", "T77", "EIG", 77, two);
    storeLayout("DEMO", "T77", "", 77, two);
    storeLayout("DEMO", "T77", "EIGENES", 78, two);
    storeLayout("ANNA", "T99", "FREMD", 77, two);
    ZemDef().set(ZD::UserNr, Value("1"));
    ZemDef().set(ZD::IsAdmin, Value(true));
    auto b = openList("T77");
    ASSERT_TRUE(b);
    const Value list = b->m(TB::DialogObj);
    zem::TwColConfig(list, Value(kColBrowse), Value(b->alias()), Value("TwTest"));
    auto w = zem::XbpZemDialog::of(zem::MskGet(Value("902")));
    ASSERT_TRUE(w);
    EXPECT_EQ(w->title, "Tabellen Profile");
    EXPECT_EQ(w->getModalState(), xb::xbe::MODALSTATE_APPLICATION);
    auto mask = zem::XbpZemDialog::of(zem::MskGet(Value("902M")));
    ASSERT_TRUE(mask);
    EXPECT_EQ(mask->title, "Maske Tabellen Profile");
    // The window keeps the alias of its profile table in its cargo. The test works on this same
    // area, so record moves made here are seen by the functions under test.
    const std::string alias = w->cargo[2].toStr();
    dbe::WorkArea* pa = dbe::areaByAlias(alias);
    ASSERT_TRUE(pa);
    // The administrator's list: every profile of the browse number.
    auto listed = [&] {
        std::vector<std::string> out;
        const uint32_t keep = pa->recNo();
        for (pa->goTop(); !pa->eof(); pa->skip(1))
            out.push_back(xb::trimBlanks(pa->fieldGet(pa->fieldPos("HEADER")).toStr()));
        pa->goTo(keep);
        return out;
    };
    // Ordered by owner as text: 1, 12, 2. The profile of browse 78 is absent even for the
    // administrator.
    EXPECT_EQ(listed(), (std::vector<std::string>{"Eigenes", "Zwoelf", "Fremd"}));
    // The pick list offers the browse's catalogue.
    EXPECT_EQ(w->m(ZM::ZemPicklistArr).arrayLen(), b->m(TB::TbFelder).arrayLen());
    EXPECT_TRUE(w->m(ZM::ZemPicklistCheckBox).toBool());
    // The list shows its standard columns.
    auto profilesList = zem::XbpZemBrowse::find(Value(902));
    // The configuration list is itself a browse, registered under number 902, and can be found
    // like any other.
    ASSERT_TRUE(profilesList);
    EXPECT_EQ(headings(*profilesList), (std::vector<std::string>{"Bezeichnung", "Alle", "Benutzer"}));
    savePicture(w, "profiles_902");
    savePicture(mask, "profiles_902M");

    // "Konfigurieren" for another browse is refused with a message; for the same one nothing is said.
    zem::TwColConfig(list, Value(78), Value(b->alias()), Value("TwTest"));
    // The comparison with a list of one message also shows that the earlier steps and the repeated
    // opening produced no other box.
    EXPECT_EQ(shown, std::vector<int>{zem::colprof::ConfigBusy});
    shown.clear();
    zem::TwColConfig(list, Value(kColBrowse), Value(b->alias()), Value("TwTest"));
    EXPECT_TRUE(shown.empty());

    // The chosen headings of the current profile.
    pa->goTo(uint32_t(rec[0]));
    // Returns the headings of the stored columns, not their expressions, because the pick list
    // identifies its entries by heading.
    const Value chosen = zem::TwColConfigGet(Value(w), Value(alias), Value(rec[0]));
    ASSERT_EQ(chosen.arrayLen(), 2u);
    EXPECT_EQ(chosen[0].toStr(), "Name");
    EXPECT_EQ(chosen[1].toStr(), "Kd.-Nr.");

    // Saving: chosen headings by the catalogue (case and blanks aside), an unknown one dropped, the
    // marked ones editable.
    zem::ZemPickShow(*mask);
    // Shown through the mask 902M, but the pick list object is kept on the list window 902, so it
    // is fetched from there.
    auto pick = std::dynamic_pointer_cast<zem::XbpPicklistDialog>(xbp::partFromValue(w->m(ZM::ZemPickListobj)));
    ASSERT_TRUE(pick);
    savePicture(pick, "profiles_picklist");
    // The headings are looked up in the catalogue and the entries written in the order chosen. "
    // plz" finds PLZ and brings its expression and the picture "!999" with it, "NAME" becomes the
    // entry headed "Name", and "Unbekannt" finds nothing and leaves two columns.
    zem::TwColConfigSave(Value(pick), Value::array({Value(" plz"), Value("Unbekannt"), Value("NAME")}),
                         Value::array({Value("Plz")}));
    // Goes to the record before every read, so the result does not depend on where the preceding
    // save left the area.
    auto stored = [&](const char* field) {
        pa->goTo(uint32_t(rec[0]));
        return pa->fieldGet(pa->fieldPos(field)).toStr();
    };
    const Value cols = zem::MemotoA(stored("PROFILE"));
    ASSERT_EQ(cols.arrayLen(), 2u);
    EXPECT_EQ(cols[0][0].toStr(), "PLZ");
    EXPECT_EQ(cols[0][1].toStr(), "!999");
    EXPECT_EQ(cols[0][2].toStr(), "PLZ");
    EXPECT_EQ(cols[1][0].toStr(), "NAME");
    EXPECT_EQ(cols[1][2].toStr(), "Name");
    const Value edits = zem::MemotoA(stored("EDITFIELDS"));
    ASSERT_EQ(edits.arrayLen(), 1u);
    EXPECT_EQ(edits[0].toStr(), "PLZ");
    // Nothing chosen: empty lists.
    zem::TwColConfigSave(Value(pick), Value::array(), Value());
    // Both memos are emptied, which also removes the two columns and the editable field saved just
    // before.
    EXPECT_EQ(stored("PROFILE"), "");
    EXPECT_EQ(stored("EDITFIELDS"), "");

    // Locked at another work area: nothing written, message 102.
    zem::TwColConfigSave(Value(pick), Value::array({Value("Name")}), Value::array());
    const std::string before = stored("PROFILE");
    {
        const int keep = dbe::Select();
        // The lock is taken through a second alias of the same table. Locks belong to a work area,
        // so within one program this has the effect of another workstation holding the record.
        ASSERT_TRUE(zem::NeUse(Value("TwProfil"), Value("OTHER"), Value("S"), Value("R")));
        dbe::DbGoto(uint32_t(rec[0]));
        ASSERT_TRUE(dbe::DbRLock());
        // The previous area is selected again before the save, while OTHER stays open and keeps
        // its lock.
        dbe::DbSelectArea(keep);
    }
    shown.clear();
    zem::TwColConfigSave(Value(pick), Value::array({Value("PLZ")}), Value::array());
    EXPECT_EQ(stored("PROFILE"), before);
    EXPECT_EQ(shown, std::vector<int>{102});
    // Closing the second alias releases its lock, which would otherwise still hold the record
    // during the steps that follow.
    zem::NeUse(Value(), Value("OTHER"));

    // A new profile belongs to its creator and to the browse number.
    ASSERT_TRUE(zem::NeAppend(Value(alias)));
    // The initial values come from the block registered for mask 902M. It is evaluated after the
    // append, because it fills in the record just created.
    const Value newFunc = zem::ZemMasken::find(Value("902M"))->get(MK::ZemNewFunc);
    ASSERT_TRUE(newFunc.isBlock());
    xb::evalBlock(newFunc);
    EXPECT_EQ(xb::trimBlanks(pa->fieldGet(pa->fieldPos("USER")).toStr()), "1");
    EXPECT_EQ(pa->fieldGet(pa->fieldPos("PROFIL")).toNum(), 77);
    EXPECT_TRUE(pa->fieldPut(pa->fieldPos("HEADER"), Value("Neu")));
    EXPECT_TRUE(zem::NeCommit(Value(alias)));
    // The new record is unlocked before the window is closed, so that the closing steps do not
    // meet a lock left by the test.
    zem::NeUnlock(Value(alias));

    // Closing clears the layouts whose heading is that of a listed profile, for this browse number:
    // not the prefix, the blank heading (standard columns) nor another browse's.
    w->callSlot("close");
    // Lets pending events run before the results are examined.
    drain();
    EXPECT_FALSE(zem::ZemMasken::find(Value("902")));
    // Two of the five are emptied: "EIGENES" and "FREMD" for browse 77. The second belongs to
    // another user and another mask, so neither of these limits the clearing. The records
    // themselves remain, with only their column memo empty.
    EXPECT_EQ(layouts(), (std::vector<std::string>{"EIGENES|77|leer", "EIGENES|78|Spalten", "EIG|77|Spalten",
                                                   "FREMD|77|leer", "|77|Spalten"}));
    // Another browse's profiles may be configured now.
    zem::TwColConfig(list, Value(78), Value(b->alias()), Value("TwTest"));
    // The same call was refused with ConfigBusy while the window for 77 was open; closing it must
    // have ended that state.
    EXPECT_TRUE(zem::ZemMasken::find(Value("902")));
}

// Ownership alone decides here, more strictly than in the heading menu: a profile for everybody
// can be applied by a user but not configured by him.
TEST_F(ColumnProfiles, ConfigurationShowsAUserOwnProfilesOnly)
{
    // "Jeder" is shared and has no owner, "Zwoelf" has an owner whose number merely begins with 1,
    // and "Andere" is the user's own but for browse 78. Each must be missing for a different
    // reason.
    storeProfiles({{77, "1", "N", "Eigenes", Value(), Value()},
                   {77, "", "J", "Jeder", Value(), Value()},
                   {77, "12", "N", "Zwoelf", Value(), Value()},
                   {78, "1", "N", "Andere", Value(), Value()}});
    ZemDef().set(ZD::UserNr, Value("1"));
    ZemDef().set(ZD::IsAdmin, Value(false));
    auto b = openList("T77");
    ASSERT_TRUE(b);
    zem::TwColConfig(b->m(TB::DialogObj), Value(kColBrowse), Value(b->alias()), Value("TwTest"));
    auto w = zem::XbpZemDialog::of(zem::MskGet(Value("902")));
    ASSERT_TRUE(w);
    // The restriction is visible in the work area itself: walking it from top to end meets only
    // the records the window offers.
    dbe::WorkArea* pa = dbe::areaByAlias(w->cargo[2].toStr());
    ASSERT_TRUE(pa);
    std::vector<std::string> out;
    for (pa->goTop(); !pa->eof(); pa->skip(1))
        out.push_back(xb::trimBlanks(pa->fieldGet(pa->fieldPos("HEADER")).toStr()));
    EXPECT_EQ(out, std::vector<std::string>{"Eigenes"});
    // Without a browse catalogue the pick list offers the table's catalogue without browse number.
    b->m(TB::TbFelder) = Value::array();
    // The block builds the pick list's offer when it is evaluated, so emptying the browse's
    // catalogue after the window has opened still takes effect.
    const Value cat = xb::evalBlock(w->m(ZM::ZemPickListGet));
    ASSERT_GT(cat.arrayLen(), 0u);
    // The first entry by heading is "Aktiv". A bare field name here, instead of a TbCheck_ICON_
    // call, shows that the substitute catalogue was built without a browse number.
    EXPECT_EQ(cat[0][2].toStr(), "AKTIV");
}

}  // namespace
