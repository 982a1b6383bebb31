// The record walk of a report run over a small country table, printed through the report layer into a PDF
// and read back: which records print in which order (single record, marks in both orders, criteria of each
// type with open bounds, the date filter), labels and cards, the end by an IBlock, JobEnde or the abort
// button, errors in a criterion or a caller's block, and the fields of a task result.
#include "WFUNX/browse/inalias.h"
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/output/llvalues.h"
#include "WFUNX/output/outinit.h"
#include "WFUNX/output/recordwalk.h"
#include "WFUNX/output/tests/outputfixture.h"
#include "WFUNX/shell/genfname.h"
#include "WFUNX/shell/tableaccess.h"
#include "platform/dbe/order.h"
#include "platform/dbe/workarea.h"
#include "platform/report/project.h"
#include "platform/report/tests/pdftext.h"
#include "platform/tools/dates.h"
#include "platform/xbp/guithread.h"

#include <functional>
#include <regex>

namespace outputtest {
namespace {

using xb::Value;
using zem::OD;
using zem::ZemOutputDefRef;
namespace dbe = xb::dbe;
namespace rp = xb::report;

// The fixture table: record number - 1 indexes these rows.
struct Country {
    const char* kz;
    const char* name;
    const char* datum;  // "" for an empty date
    double menge;
};
// Each date is the tenth of its month, so a bound at a month's start or end cuts cleanly between
// two rows. ES has no date. The amounts all differ and include a zero and two negative ones, which
// tells an open bound from a bound of 0.
constexpr Country kCountries[] = {
    {"DE", "Deutschland", "10.01.2026", 10}, {"AT", "Oesterreich", "10.02.2026", -5},
    {"CH", "Schweiz", "10.03.2026", 0},      {"DK", "Daenemark", "10.04.2026", 20},
    {"FR", "Frankreich", "10.05.2026", 30},  {"IT", "Italien", "10.06.2026", 15},
    {"NL", "Niederlande", "10.07.2026", 7},  {"BE", "Belgien", "10.08.2026", -1},
    {"PL", "Polen", "10.09.2026", 40},       {"CZ", "Tschechien", "10.10.2026", 25},
    {"SE", "Schweden", "10.11.2026", 12},    {"ES", "Spanien", "", 3},
};

// Builds one criterion row in the layout of selectArr. The entered text stays text for dates and
// numbers too, and "" stands for an open bound. A range is two successive rows with the same
// source, from before to.
Value crit(const char* label, const char* type, const char* source, const char* text)
{
    return Value::array({Value(label), Value(type), Value(10.0), Value(source), Value(text)});
}

rp::ReportObject text(double x, double y, double width, const char* content)
{
    rp::ReportObject o;
    o.x = x;
    o.y = y;
    o.width = width;
    o.height = 8;
    o.text = content;
    return o;
}

// Each test gets a fresh country table and three project files that share the base name "laender".
// print() then takes one definition through a whole run and reads the PDF back, so the tests
// compare what really reached the paper.
class RecordWalkTest : public OutputTest {
protected:
    void SetUp() override
    {
        OutputTest::SetUp();
        ASSERT_TRUE(xb::xbp::ensureGuiApplication());
        const std::string table = zem::GenFname("LAENDER");
        ASSERT_TRUE(dbe::DbCreate(table, Value::array({
                                              Value::array({Value("KZ"), Value("C"), Value(2.0), Value(0.0)}),
                                              Value::array({Value("NAME"), Value("C"), Value(20.0), Value(0.0)}),
                                              Value::array({Value("DATUM"), Value("D"), Value(8.0), Value(0.0)}),
                                              Value::array({Value("MENGE"), Value("N"), Value(8.0), Value(2.0)}),
                                              Value::array({Value("DATAREFNR"), Value("C"), Value(10.0), Value(0.0)}),
                                          })));
        ASSERT_TRUE(zem::NeUse(Value("LAENDER"), Value("LAENDER")));
        int n = 0;
        for (const Country& c : kCountries) {
            ASSERT_TRUE(dbe::DbAppend());
            dbe::FieldPut("KZ", Value(c.kz));
            dbe::FieldPut("NAME", Value(c.name));
            dbe::FieldPut("DATUM", Value(xb::ctod(c.datum)));
            dbe::FieldPut("MENGE", Value(c.menge));
            // The keys run from R1 to R12 in step with the record numbers: R2 is AT, R4 is DK. The
            // task results find their records by this key.
            dbe::FieldPut("DATAREFNR", Value("R" + std::to_string(++n)));
        }
        dbe::DbCommit();
        dbe::DbUnlock();
        createOrder("NAME", "NAME");
        // The new order stays in the table but is not in force, so a walk without marks follows
        // the record numbers. The case with marks in index order switches it on.
        dbe::OrdSetFocus(Value(0.0));

        // The three kinds of project; the list page holds a few rows only, so that rows overflow.
        rp::Project list;
        list.kind = rp::ProjectKind::List;
        // With the table area between 18 and 70, twelve rows do not fit on a page. A larger page
        // would take the overflow out of the tests.
        list.pageHeight = 80;
        list.marginTop = list.marginBottom = 10;
        list.objects.push_back(text(15, 10, 180, "Kopf {Bezeichnung}|{User}|{Pr_Mandant}|{Druckzeit}"));
        list.table.top = 18;
        list.table.bottom = 70;
        // The hash marks let print() pick the country codes out of the page text without catching
        // other capitals such as those of the user name.
        list.table.columns = {{"Land", "#{KZ}#", 30}, {"Name", "{NAME}", 60}};
        // The footer text "Ende" is the sign the tests look for: a finished list shows it, labels
        // do not.
        list.table.footer = {{{"Ende", ""}}};
        save(list, "laender.lst");
        rp::Project label;
        label.kind = rp::ProjectKind::Label;
        // Two by two labels make four a sheet, which the label test counts on.
        label.label = {70, 37, 2, 2, 0, 0, 0, 0};
        label.objects.push_back(text(5, 5, 60, "#{KZ}#"));
        save(label, "laender.lbl");
        rp::Project card;
        card.kind = rp::ProjectKind::Card;
        card.objects.push_back(text(20, 20, 100, "#{KZ}# {NAME}"));
        save(card, "laender.crd");
        zem::ZemDef().set(zem::ZD::User, Value("MEIER"));
        zem::ZemDef().set(zem::ZD::Mandant, Value("Verlag Test"));
    }
    void TearDown() override
    {
        // The call with a nil name gives up the alias, before the base fixture clears up.
        zem::NeUse(Value(), Value("LAENDER"));
        OutputTest::TearDown();
    }

    void save(const rp::Project& p, const char* name)
    {
        std::string error;
        ASSERT_TRUE(rp::saveProject(p, (base / name).string(), error)) << error;
    }
    // Works on the current work area, so it has to follow the opening of the table it is meant
    // for, before another area is selected.
    static void createOrder(const char* tag, const char* key)
    {
        dbe::WorkArea* wa = dbe::current();
        ASSERT_NE(wa, nullptr);
        dbe::OrderCreateSpec order;
        order.tag = tag;
        order.keyText = key;
        ASSERT_TRUE(dbe::OrderLayer::ensure(*wa).create(*wa, order));
    }

    // One print of the walk as the run makes it: open, start into a PDF, walk, end of the walk, footer for
    // a list, end. The KZ codes of each page in print order, space-separated, pages joined by "|".
    struct Result {
        // The answer of PrLLWalk: 0 for a normal end, otherwise the code that stopped it.
        int ret = 0;
        std::string pages;
        std::string text;
        ZemOutputDefRef def;
        // Kept after the run, so that a test can see that the end of the walk gave up the progress
        // window.
        zem::PrRun run;
    };
    using Setup = std::function<void(zem::ZemOutputDef&)>;
    // setup runs before the job is opened, afterInit after (the opening replaces a task's marks and results).
    Result print(char kind, const Setup& setup, uint32_t start = 1, const Setup& afterInit = nullptr)
    {
        Result r;
        r.def = zem::ZemOutputDef::create();
        zem::ZemOutputDef& d = *r.def;
        d.set(OD::Alias, Value("LAENDER"));
        // The name goes in without an extension. printStart later takes JobFile from the
        // definition again, after PrLLOutinit has worked on it.
        d.set(OD::JobFile, Value((base / "laender").string()));
        d.set(OD::text, Value("Länderliste"));
        d.set(OD::NoDisp, Value(true));
        d.set(OD::Gotop, Value(true));
        {
            zem::InAlias in("LAENDER");
            // A case run before in the same test may have left the order NAME in force. The reset
            // comes before setup, so that a case can still choose its own order.
            dbe::OrdSetFocus(Value(0.0));
            dbe::DbGoto(start);
        }
        // Runs after the defaults above, so a test can override each of them, as the last one does
        // with NoDisp.
        if (setup)
            setup(d);
        const Value job = zem::PrLLOutinit(r.def, true, std::string(1, kind));
        if (afterInit)
            afterInit(d);
        const int j = int(job.toNum());
        r.run.startRecord = start;
        r.run.projectKind = zem::PrProjectKind(d.get(OD::JobArt));
        // print() returns a value, so its checks are EXPECT: a gtest ASSERT can stand only in a
        // function that returns void.
        EXPECT_EQ(rp::printStart(j, r.run.projectKind, d.get(OD::JobFile).toStr()), rp::kOk) << rp::exprError(j);
        rp::printSetOptionString(j, rp::kOptMedium, "PDF");
        rp::setExportParameter(j, "Export.Path", base.string());
        // All prints write the same file. The text is therefore read before print() returns, ahead
        // of the next run.
        rp::setExportParameter(j, "Export.File", "walk.pdf");
        rp::setExportParameter(j, "Export.Quiet", "1");
        if (offset)
            rp::printSetOption(j, rp::kOptLabelOffset, offset);
        r.ret = zem::PrLLWalk(r.def, r.run);
        // Called after an aborted or failed walk too, since it closes what the walk opened and
        // gives the alias its filter back.
        zem::PrLLWalkEnd(r.def, r.run);
        // The footer may not fit on the current page. printFieldsEnd then answers kPageFull and is
        // called again until the footer is placed. After an abort no footer is wanted, and labels
        // and cards have no table to end.
        if (r.ret != zem::kPrAborted && d.get(OD::JobArt).toStr() == "L")
            while (rp::printFieldsEnd(j) == rp::kPageFull) {
            }
        EXPECT_EQ(rp::printEnd(j), rp::kOk) << rp::exprError(j);
        // The job is ended and closed before the PDF is opened for reading, so the file is
        // complete.
        rp::jobClose(j);
        const std::regex code("#([A-Z]{2})#");
        for (const std::string& page : rp::test::pdfPages((base / "walk.pdf").string())) {
            r.text += page;
            std::string codes;
            // The codes come in the order of the page text. A page without a code contributes an
            // empty string, so a print of the head alone gives "".
            for (auto it = std::sregex_iterator(page.begin(), page.end(), code); it != std::sregex_iterator(); ++it)
                codes += (codes.empty() ? "" : " ") + (*it)[1].str();
            r.pages += (r.pages.empty() ? "" : "|") + codes;
        }
        return r;
    }
    // For tests that care about the order of the records but not where the pages break: "DE AT|CH"
    // becomes "DE AT CH".
    static std::string joined(std::string pages)
    {
        std::replace(pages.begin(), pages.end(), '|', ' ');
        return pages;
    }
    long offset = 0;
};

// The numbers are record numbers, counted from 1 as in kCountries: 7 is NL, 3 is CH.
Value marks(std::initializer_list<double> recnos)
{
    std::vector<Value> v;
    for (double n : recnos)
        v.push_back(Value(n));
    return Value::array(std::move(v));
}

TEST_F(RecordWalkTest, WhichRecordsPrintInWhichOrder)
{
    struct Case {
        const char* name;
        // The record the table stands on before the run. It matters to the single-record cases,
        // while the full walk starts at the top.
        uint32_t start;
        Setup setup;
        const char* expected;
        // The expected Gefunden. It counts printed records, so a mark that prints twice counts
        // twice.
        double found;
    } cases[] = {
        {"all, in record order", 1, nullptr, "DE AT CH DK FR IT NL BE PL CZ SE ES", 12},
        {"single record", 5, [](auto& d) { d.set(OD::Einzel, Value(true)); }, "FR", 1},
        {"single record beats the marks", 5,
         [](auto& d) {
             // Record 5, FR, is current and the marks name NL and CH. Einzel ignores the marks and
             // prints where the table stands.
             d.set(OD::Einzel, Value(true));
             d.set(OD::MArkArr, marks({7, 3}));
         },
         "FR", 1},
        {"single by the form goes to the first mark", 5,
         [](auto& d) {
             // Unlike Einzel, Defeinzel prefers a mark to the current record: the first one, 7,
             // gives NL although the table stands on FR.
             d.set(OD::Defeinzel, Value(true));
             d.set(OD::MArkArr, marks({7, 3}));
         },
         "NL", 1},
        {"marks in array order, one repeated", 1, [](auto& d) { d.set(OD::MArkArr, marks({7, 3, 7})); }, "NL CH NL", 3},
        {"marks in index order", 1,
         [](auto& d) {
             zem::InAlias in("LAENDER");
             // By name the marked rows run Deutschland, Niederlande, Schweiz. The table is walked
             // once in that order, so the repeated 7 prints once, while the array order of the
             // case before prints it twice.
             dbe::OrdSetFocus(Value("NAME"));
             d.set(OD::MArkArr, marks({7, 3, 7, 1}));
             d.set(OD::MArkArrWithINdex, Value(true));
         },
         "DE NL CH", 3},
        {"text criterion: begins with, any case, blanks trimmed", 1,
         [](auto& d) { d.set(OD::selectArr, Value::array({crit("Name", "C", "LAENDER->NAME", "  sch ")})); }, "CH SE",
         2},
        {"date: from only", 1,
         [](auto& d) {
             // An empty date sorts before every real one, so ES fails a lower bound. The same rule
             // lets it pass the upper bound of the next case.
             d.set(OD::selectArr, Value::array({crit("Datum von", "D", "LAENDER->DATUM", "01.10.2026"),
                                                crit("Datum bis", "D", "LAENDER->DATUM", "")}));
         },
         "CZ SE", 2},
        {"date: to only (an empty date passes)", 1,
         [](auto& d) {
             d.set(OD::selectArr, Value::array({crit("Datum von", "D", "LAENDER->DATUM", ""),
                                                crit("Datum bis", "D", "LAENDER->DATUM", "31.01.2026")}));
         },
         "DE ES", 2},
        {"number: from and to", 1,
         [](auto& d) {
             // Both ends belong to the range: CH with 0 and IT with 15 print, while AT with -5 and
             // BE with -1 do not.
             d.set(OD::selectArr, Value::array({crit("Menge von", "N", "LAENDER->MENGE", "0"),
                                                crit("Menge bis", "N", "LAENDER->MENGE", "15")}));
         },
         "DE CH IT NL SE ES", 6},
        {"number: an empty upper bound is open", 1,
         [](auto& d) {
             // If the empty text were read as 0, the range would run from 20 down to 0 and nothing
             // would print. DK with exactly 20 is in.
             d.set(OD::selectArr, Value::array({crit("Menge von", "N", "LAENDER->MENGE", "20"),
                                                crit("Menge bis", "N", "LAENDER->MENGE", "")}));
         },
         "DK FR PL CZ", 4},
        {"number: to only", 1,
         [](auto& d) {
             // An empty lower bound read as 0 would leave only CH. The negative amounts of AT and
             // BE show that it is open.
             d.set(OD::selectArr, Value::array({crit("Menge von", "N", "LAENDER->MENGE", ""),
                                                crit("Menge bis", "N", "LAENDER->MENGE", "0")}));
         },
         "AT CH BE", 3},
        {"a single date then a number pair pair by their place", 1,
         [](auto& d) {
             // The lone date acts as a lower bound: FR has enough amount but is dated in May and
             // drops out. The number pair starts at the second element and must still be taken as
             // from and to.
             d.set(OD::selectArr, Value::array({crit("Stichtag", "D", "LAENDER->DATUM", "01.06.2026"),
                                                crit("Menge von", "N", "LAENDER->MENGE", "10"),
                                                crit("Menge bis", "N", "LAENDER->MENGE", "")}));
         },
         "IT PL CZ SE", 4},
        {"date pair under the date filter with a number bound", 1,
         [](auto& d) {
             // The dates leave CH to PL, and the amount of at least 10 then removes CH, NL and BE.
             // Both tests must hold for a row to print.
             d.set(OD::DatumFilter, Value(true));
             d.set(OD::selectArr, Value::array({crit("Datum von", "D", "LAENDER->DATUM", "01.03.2026"),
                                                crit("Datum bis", "D", "LAENDER->DATUM", "30.09.2026"),
                                                crit("Menge von", "N", "LAENDER->MENGE", "10"),
                                                crit("Menge bis", "N", "LAENDER->MENGE", "")}));
         },
         "DK FR IT PL", 4},
        {"a criterion that cannot be read is left out", 1,
         [](auto& d) {
             zem::ZemDef().set(zem::ZD::IsAdmin, Value(true));
             // The first source names a field that does not exist, the second applies a date
             // criterion to a text field. Neither may reject a record, so the "d" of the third
             // alone decides and finds Deutschland and Daenemark.
             d.set(OD::selectArr, Value::array({crit("Kaputt", "C", "LAENDER->NOSUCH", "X"),
                                                crit("Nicht Datum", "D", "LAENDER->NAME", "01.01.2026"),
                                                crit("Name", "C", "LAENDER->NAME", "d")}));
         },
         "DE DK", 2},
        {"the caller's SyncFunc", 1,
         [](auto& d) { d.set(OD::SyncFunc, block("{|| LAENDER->MENGE > 20}")); }, "FR PL CZ", 3},
    };
    for (const Case& c : cases) {
        // The flag is global and one case switches it on, so each case starts with it off.
        zem::ZemDef().set(zem::ZD::IsAdmin, Value(false));
        Result r = print('L', c.setup, c.start);
        EXPECT_EQ(r.ret, 0) << c.name;
        EXPECT_EQ(joined(r.pages), c.expected) << c.name << "\n" << r.text;
        EXPECT_EQ(r.def->get(OD::Gefunden).toNum(), c.found) << c.name;
        EXPECT_NE(r.text.find("Ende"), std::string::npos) << c.name << ": the table's footer";
        EXPECT_TRUE(boxes.empty()) << c.name << ": " << (boxes.empty() ? "" : boxes[0].text);
        // Emptied so that a message of one case is not reported again by the next.
        boxes.clear();
    }
}

TEST_F(RecordWalkTest, RowsThatDoNotFitGoOnTheNextPageOnceEach)
{
    Result r = print('L', nullptr);
    // The rest of the test means something only if the list really breaks, so a list on one page
    // ends it here.
    ASSERT_GE(std::count(r.pages.begin(), r.pages.end(), '|'), 1) << "the list spans pages: " << r.pages;
    EXPECT_EQ(joined(r.pages), "DE AT CH DK FR IT NL BE PL CZ SE ES");
    // A row that was refused by a full page and printed again on the next one counts once: 12
    // records, not more.
    EXPECT_EQ(r.def->get(OD::Aktuell).toNum(), 12);
    EXPECT_EQ(r.def->get(OD::maximal).toNum(), 12);
    // The standard variables as the page head shows them.
    EXPECT_NE(r.text.find("Kopf Länderliste|MEIER|Verlag Test|"), std::string::npos) << r.text;
}

TEST_F(RecordWalkTest, MarksInArrayOrderAreUsedUp)
{
    Result r = print('L', [](auto& d) { d.set(OD::MArkArr, marks({12, 2})); });
    EXPECT_EQ(r.pages, "ES AT");
    // The walk removes each mark it has handled, so the array of the definition is empty
    // afterwards. The maximum for the progress display was taken from the number of marks.
    EXPECT_EQ(r.def->get(OD::MArkArr).arrayLen(), 0u);
    EXPECT_EQ(r.def->get(OD::maximal).toNum(), 2);
}

TEST_F(RecordWalkTest, LabelsCountAndOffsetAndCards)
{
    // Leaves one label free at the start of the first sheet.
    offset = 1;
    Result labels = print('E', [](auto& d) {
        d.set(OD::MArkArr, marks({1, 2, 3}));
        // Two copies of three records make six labels. With one place empty, three fit on the
        // first sheet and three go on the second, so the two AT labels are split between the
        // sheets.
        d.set(OD::EtikettCount, Value(2.0));
    });
    EXPECT_EQ(labels.ret, 0);
    // Four labels a sheet, the first left empty: three on the first sheet.
    EXPECT_EQ(labels.pages, "DE DE AT|AT CH CH");
    EXPECT_EQ(labels.text.find("Ende"), std::string::npos) << "labels have no table footer";
    // print() reads the member on each call, and the cards are to start without an offset.
    offset = 0;

    Result cards = print('K', [](auto& d) { d.set(OD::MArkArr, marks({2, 4})); });
    EXPECT_EQ(cards.ret, 0);
    EXPECT_EQ(cards.pages, "AT|DK");
    EXPECT_NE(cards.text.find("Daenemark"), std::string::npos);
}

TEST_F(RecordWalkTest, HowTheWalkEnds)
{
    struct Case {
        const char* name;
        // The counter belongs to the loop below and is handed in by reference. The blocks keep
        // that reference, so it has to live until print() has returned.
        std::function<void(zem::ZemOutputDef&, int& calls)> setup;
        int ret;
        const char* printed;
    } cases[] = {
        {"IBlock answers 5 on the third record",
         [](auto& d, int& calls) {
             d.set(OD::IBlock, Value(xb::makeBlock([&calls](xb::Args a) {
                       // The third call answers before it prints anything, so CH is missing, and
                       // the 5 comes out as the result of the walk.
                       if (++calls == 3)
                           return Value(5.0);
                       // An IBlock takes the place of the standard printing of a record: it
                       // defines the fields it needs, prints the row itself and hands the answer
                       // back. Its first argument is the job number.
                       zem::DefLLField(int(xb::arg(a, 0).toNum()), "KZ", dbe::FieldGet("KZ"));
                       return Value(double(rp::printFields(int(xb::arg(a, 0).toNum()))));
                   })));
         },
         5, "DE AT"},
        {"IBlock sets JobEnde",
         [](auto& d, int& calls) {
             // The block is stored in the very definition it changes, so it holds a plain pointer.
             // That stays valid because the Result of print() keeps the definition alive.
             zem::ZemOutputDef* self = &d;
             d.set(OD::IBlock, Value(xb::makeBlock([&calls, self](xb::Args a) {
                       zem::DefLLField(int(xb::arg(a, 0).toNum()), "KZ", dbe::FieldGet("KZ"));
                       rp::printFields(int(xb::arg(a, 0).toNum()));
                       // The flag is set after the second row was printed, so AT stays. The walk
                       // then ends with 0, a normal end and not an error.
                       if (++calls == 2)
                           self->set(OD::JobEnde, Value(true));
                       return Value(0.0);
                   })));
         },
         0, "DE AT"},
        {"abort button pressed during the third record",
         [](auto& d, int& calls) {
             zem::ZemOutputDef* self = &d;
             d.set(OD::SyncFunc, Value(xb::makeBlock([&calls, self](xb::Args) {
                       if (++calls == 3)
                           self->setAborted(true);
                       return Value(true);
                   })));
         },
         zem::kPrAborted, "DE AT CH"},
        {"Beforescope answers 1: nothing is walked",
         [](auto& d, int&) { d.set(OD::Beforescope, block("{|| 1}")); }, 1, ""},
        {"a run-time error in Beforescope: nothing is walked",
         [](auto& d, int&) { d.set(OD::Beforescope, block("{|| LAENDER->NOSUCH}")); }, zem::kPrWalkFailed, ""},
        {"a run-time error in a caller's block ends the walk",
         [](auto& d, int& calls) {
             d.set(OD::DefBlock, Value::array({Value(xb::makeBlock([&calls](xb::Args) {
                       // The error comes while the fields of the second record are being defined,
                       // before its row is printed, so only DE is on the page.
                       if (++calls == 2)
                           xb::macroEval("LAENDER->NOSUCH");
                       return Value();
                   }))}));
         },
         zem::kPrWalkFailed, "DE"},
    };
    for (const Case& c : cases) {
        int calls = 0;
        Result r = print('L', [&](auto& d) { c.setup(d, calls); });
        EXPECT_EQ(r.ret, c.ret) << c.name;
        // A walk that stopped early still produces a readable PDF, because print() ends the job in
        // each case.
        EXPECT_EQ(joined(r.pages), c.printed) << c.name;
        EXPECT_TRUE(boxes.empty()) << c.name;
        boxes.clear();
    }
    // The two walks ended by an error left a line each in the event log.
    int logged = 0;
    // The comparison adds 1 for each matching row. The text in brackets is the one print() puts
    // into the definition, so a line can be traced to its job.
    for (auto& row : runErrorRows())
        logged += row["DURCHF"].toStr().starts_with("Druck abgebrochen: Variable does not exist LAENDER->NOSUCH (Länderliste)");
    EXPECT_EQ(logged, 2);
}

TEST_F(RecordWalkTest, AnEmptyTablePrintsItsFirstPageOnly)
{
    {
        zem::InAlias in("LAENDER");
        // The twelve records remain, but the filter lets none through. Without DatumFilter the
        // walk leaves this filter in force and so finds nothing.
        dbe::DbSetFilter(Value(xb::makeBlock([](xb::Args) { return Value(false); })), ".F.");
    }
    Result r = print('L', [](auto& d) { d.set(OD::maximal, Value(0.0)); });
    EXPECT_EQ(r.ret, 0);
    EXPECT_EQ(r.pages, "");
    EXPECT_EQ(r.def->get(OD::Gefunden).toNum(), 0);
}

TEST_F(RecordWalkTest, TheAliasGetsBackItsFilter)
{
    std::string during;
    {
        zem::InAlias in("LAENDER");
        // Hides PL, the one row with 40. If PL prints, the caller's filter was not in force during
        // the walk.
        dbe::DbSetFilter(block("{|| LAENDER->MENGE <> 40}"), "LAENDER->MENGE <> 40");
    }
    Result r = print('L', [&](auto& d) {
        d.set(OD::DatumFilter, Value(true));
        d.set(OD::selectArr, Value::array({crit("Datum von", "D", "LAENDER->DATUM", "01.08.2026"),
                                           crit("Datum bis", "D", "LAENDER->DATUM", "")}));
        d.set(OD::SyncFunc, Value(xb::makeBlock([&](xb::Args) {
                  // Read from inside the walk, since the filter is already back in place when
                  // print() returns.
                  during = dbe::DbFilter();
                  return Value(true);
              })));
    });
    // The empty upper bound adds no second condition to the expression.
    EXPECT_EQ(during, "LAENDER->DATUM>=ctod('01.08.2026')");
    EXPECT_EQ(joined(r.pages), "BE PL CZ SE") << "the walk's filter replaced the caller's for the print";
    zem::InAlias in("LAENDER");
    EXPECT_EQ(dbe::DbFilter(), "LAENDER->MENGE <> 40");
    int visible = 0;
    // The filter text alone would not show that the condition works again, so the visible rows are
    // counted: 12 less PL makes 11.
    for (dbe::DbGoTop(); !dbe::Eof(); dbe::DbSkip())
        ++visible;
    EXPECT_EQ(visible, 11) << "the caller's filter works again";
}

TEST_F(RecordWalkTest, TaskResultFields)
{
    // The task's result table with its order on DATAREFNR.
    const std::string sel = zem::GenFname("SEL0000000042");
    ASSERT_TRUE(dbe::DbCreate(sel, Value::array({
                                       Value::array({Value("DATAREFNR"), Value("C"), Value(10.0), Value(0.0)}),
                                       Value::array({Value("UMSATZ"), Value("N"), Value(12.0), Value(2.0)}),
                                       Value::array({Value("UMSATZV"), Value("N"), Value(12.0), Value(2.0)}),
                                       Value::array({Value("MENGE"), Value("N"), Value(8.0), Value(0.0)}),
                                       Value::array({Value("MENGEV"), Value("N"), Value(8.0), Value(0.0)}),
                                   })));
    ASSERT_TRUE(zem::NeUse(Value("SEL0000000042"), Value("SELTMP")));
    // R5 has no row, so FR shows what a record without figures gets: a 0 and not the figure of the
    // record before.
    for (const auto& [ref, umsatz] : {std::pair{"R2", 120.5}, std::pair{"R4", 40.0}}) {
        ASSERT_TRUE(dbe::DbAppend());
        dbe::FieldPut("DATAREFNR", Value(ref));
        dbe::FieldPut("UMSATZ", Value(umsatz));
        // Half the value of UMSATZ, so that a figure taken from the wrong column would show in the
        // result.
        dbe::FieldPut("UMSATZV", Value(umsatz / 2));
        dbe::FieldPut("MENGE", Value(3.0));
        dbe::FieldPut("MENGEV", Value(1.0));
    }
    createOrder("DATAREFNR", "DATAREFNR");
    // Released again, because the walk opens the table itself by the name in TAskFile.
    zem::NeUse(Value(), Value("SELTMP"));

    // The browse serves only as the holder of its alias and is never created as a window.
    auto tasks = std::make_shared<zem::XbpZemBrowse>();
    tasks->m(zem::TB::TbAlias) = Value("LAENDER");
    struct Seen {
        std::string kz, result, formatted, umsatz;
    };
    struct Case {
        const char* name;
        Value results;
        // One entry per marked record, written as code:result:formatted result:turnover.
        const char* expected;
    } cases[] = {
        {"several rows",
         Value::array({Value::array({Value("R2"), Value(1234.5)}), Value::array({Value("R4"), Value(7.0)})}),
         "AT:1234.5:     1.234,50:120.5 DK:7:         7,00:40 FR:0::0"},
        {"one row: a record not in it gets a text",
         Value::array({Value::array({Value("R4"), Value(7.0)})}), "AT:::120.5 DK:7:         7,00:40 FR:::0"},
        // An empty date stays empty.
        {"dates", Value::array({Value::array({Value("R2"), Value(xb::ctod("03.04.2026"))}), Value::array({Value("R9"), Value(xb::ctod("01.01.2026"))})}),
         "AT:03.04.2026:03.04.2026:120.5 DK:::40 FR:::0"},
    };
    for (const Case& c : cases) {
        std::vector<Seen> seen;
        Result r = print('L', nullptr, 1, [&](zem::ZemOutputDef& d) {
            // AT and DK have a row in the result table, FR has none, so each case covers hit and
            // miss.
            d.set(OD::MArkArr, marks({2, 4, 5}));
            d.set(OD::Aufgabe, Value(true));
            d.set(OD::TAskTb, Value(xb::ObjectRef(tasks)));
            d.set(OD::TAskFile, Value("SEL0000000042"));
            d.set(OD::TAskResultArr, c.results);
            zem::ZemOutputDef* self = &d;
            // Called once per record when its fields are already defined, so the values can be
            // read back from the job before the row is printed.
            d.set(OD::Deffunc, Value(xb::makeBlock([&seen, self](xb::Args) {
                      const int j = int(self->get(OD::Job).toNum());
                      // Numbers without trailing zeros, dates as text, texts as they are.
                      auto text = [j](const char* name) {
                          const Value v = rp::fieldValue(j, name);
                          if (v.isDate())
                              return v.asDate().empty() ? std::string() : xb::dtoc(v.asDate());
                          if (!v.isNumeric())
                              return v.toStr();
                          std::string s = xb::trimBlanks(xb::xbStr(v, 12, 2));
                          // With two decimals 1234.5 arrives as "1234.50" and loses one zero. 40
                          // arrives as "40.00" and shrinks to "40.", where the point stops the
                          // loop, so the zero of 40 survives. The point itself goes next.
                          while (s.back() == '0')
                              s.pop_back();
                          if (s.back() == '.')
                              s.pop_back();
                          return s;
                      };
                      seen.push_back({xb::trimBlanks(dbe::FieldGet("KZ").toStr()), text("AufgabenEinzelErgebnis"),
                                      text("AufgabenEinzelErgebnisFormatiert"), text("UmsatzZeitraum")});
                      return Value();
                  })));
        });
        std::string got;
        for (const Seen& s : seen)
            got += (got.empty() ? "" : " ") + s.kz + ":" + s.result + ":" + s.formatted + ":" + s.umsatz;
        EXPECT_EQ(got, c.expected) << c.name;
        EXPECT_TRUE(r.def->get(OD::TAskAlias).isNil()) << "the result table is closed after the walk";
        // 0 means that no work area is left under that name, so the next case can open the table
        // again.
        EXPECT_EQ(dbe::Select("SEL0000000042"), 0);
    }
}

TEST_F(RecordWalkTest, ProgressWindowWithoutAFormChoice)
{
    // No mask "200" and no Window: the progress window still opens (owner: the root window) and closes.
    Result r = print('L', [](auto& d) { d.set(OD::NoDisp, Value(false)); });
    EXPECT_EQ(r.ret, 0);
    EXPECT_EQ(joined(r.pages), "DE AT CH DK FR IT NL BE PL CZ SE ES");
    // Both are emptied by the end of the walk. A value left here would mean that the window or its
    // thread outlived the print.
    EXPECT_TRUE(r.run.progressWindow.isNil());
    EXPECT_TRUE(r.def->get(OD::DispThread).isNil());
}

}  // namespace
}  // namespace outputtest
