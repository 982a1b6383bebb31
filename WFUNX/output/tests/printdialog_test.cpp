// The print-parameter dialog over a report job of the layer: which rows an output definition shows, how the
// dialog ends, and what its confirmation leaves in the definition, the job, the printed table and the
// form record.
#include "WFUNX/mask/tests/maskfixture.h"
#include "WFUNX/output/tests/printwindows.h"
#include "WFUNX/shell/tests/userdata_fixture.h"

#include "WFUNX/browse/inalias.h"
#include "WFUNX/controls/datacontrols.h"
#include "WFUNX/controls/xbpget.h"
#include "WFUNX/output/llbinding.h"
#include "WFUNX/output/outputdef.h"
#include "WFUNX/output/outputfunctions.h"
#include "WFUNX/output/printdialog.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/shell/tableaccess.h"
#include "platform/dbe/order.h"
#include "platform/macro/registry.h"
#include "platform/report/job.h"
#include "platform/report/project.h"
#include "platform/tools/dates.h"
#include "platform/tools/format.h"
#include "platform/xbp/appevent.h"
#include "platform/xbp/eventqueue.h"

#include <QFileInfo>
#include <QPixmap>
#include <QTest>

#include <algorithm>

namespace masktest {
namespace {

namespace xbp = xb::xbp;
namespace xbe = xb::xbe;
using zem::OD;
using zem::ZemOutputDef;
using zem::ZemOutputDefRef;

// The "@" line names the table, an "F" line gives a field with type and width, an "I" line an
// index tag with its key expression. Both keys are in upper case, so the order does not depend on
// how a title is spelled. The records in SetUp also fill DATAREFNR, which this text does not list.
const char* kArtikel = R"(@ ARTIKEL | Artikel
F ARTNR     C 10 | Artikelnummer
F TITEL     C 30 | Titel
I ARTNR | UPPER(ARTNR) | Artikelnummer
I TITEL | UPPER(TITEL) | Titel
)";

// A snapshot of the dialog in plain values, taken by the hook while the controls still exist; once
// PrLLStdDialog has returned, the window is no longer created. The maps use the label as key, so
// two rows with the same label would leave only the later one there, while the vectors keep both.
struct Shown {
    std::vector<std::string> labels, criteria;  // non-empty labels from the bottom up
    std::map<std::string, bool> enabled;        // by label
    std::map<std::string, Value> data;          // the check boxes' states and fields' texts by label
    // shown stays false for a dialog that was built but not put on the screen; positionButton is
    // true as soon as one labelled row carries an extra control.
    bool shown = false, positionButton = false;
};

// Holds one open report job, the article table under the alias ART and a hook into the dialog. A
// test builds a definition(), changes it and calls run() with an answer; the hook fills view and
// seen first and then calls the answer, so seen shows the dialog as it came up, before the test
// changed anything.
class PrintDialog : public MaskFixture {
protected:
    std::vector<const char*> dictionaryFiles() const override
    {
        return {"DSTRUCD.txt", "DSTRUCS.txt", "RUNERROR.txt", "USERDEF.txt", "DATAREF.txt", "PLFORMAT.txt"};
    }
    std::map<std::string, std::string> ownFiles() const override
    {
        return {{"KUNDEN.txt", dicttest::kKunden}, {"ARTIKEL.txt", kArtikel}};
    }
    void SetUp() override
    {
        MaskFixture::SetUp();
        // The registrations and the module initialisation come before the first LlJobOpen, which
        // goes through the layer's own call table; TearDown undoes the module initialisation only
        // after the job has been closed.
        zem::registerMaskRegistryFunctions();
        zem::registerOutputFunctions();
        zem::MskResetRegistry();
        outputtest::usePrintWindowMetrics();
        zem::ll13ModuleInit();
        job = zem::llCall(zem::llRowOf("LlJobOpen"), {}).toNum();
        ASSERT_GT(job, 0);
        // The record order differs from both index orders, so an order that was really applied can
        // be told apart: by number the records run 2, 3, 1, by title 1, 3, 2. R1 to R3 are the
        // keys by which the task results find records 1 to 3.
        dicttest::fill(dicttest::path("ARTIKEL"), {{{"ARTNR", Value("3")}, {"TITEL", Value("Faust")}, {"DATAREFNR", Value("R1")}},
                                                    {{"ARTNR", Value("1")}, {"TITEL", Value("Woyzeck")}, {"DATAREFNR", Value("R2")}},
                                                    {{"ARTNR", Value("2")}, {"TITEL", Value("Lenz")}, {"DATAREFNR", Value("R3")}}});
        outputtest::emptyFormTable(dicttest::path("PLFORMAT", "S"));
        // Two form records, reached through ProFileRec: record 1 asks for a fixed index but has
        // none yet, record 2 already names "Titel" and is the one another station holds in a later
        // test.
        dicttest::fill(dicttest::path("PLFORMAT", "S"),
                       {{{"PROFIL", Value("560")}, {"PRODATEI", Value("00000001")}, {"ISDEFINDEX", Value("J")}},
                        {{"PROFIL", Value("560")}, {"PRODATEI", Value("00000002")}, {"DEFINDEX", Value("Titel")}}});
        ASSERT_TRUE(zem::NeUse(Value("ARTIKEL"), Value("ART")));
        // The lambda captures the fixture, so the hook must be put back before the fixture goes;
        // TearDown does that first.
        previousHook = zem::setPrintDialogHook([this](const zem::PrintDialogView& v) {
            view = v;
            seen = Shown{};
            seen.shown = v.shown;
            // Both lists go through the same body: the labels stay apart in their two vectors,
            // whereas enabled and data are shared by rows and criteria.
            for (const auto& [rows, out] : {std::pair{&v.rows, &seen.labels}, std::pair{&v.criteria, &seen.criteria}})
                for (const auto& r : *rows) {
                    // Rows without a label are passed over, so neither their controls nor an extra
                    // on them reach the snapshot.
                    if (r.label.empty())
                        continue;
                    out->push_back(r.label);
                    // A row without a control counts as disabled.
                    seen.enabled[r.label] = r.control && r.control->isEnabled();
                    // A check box gives its logical state, while fields and combo boxes give the
                    // text in their edit buffer and not the typed value. That text may be padded,
                    // which is why the tests trim it before comparing.
                    if (auto box = std::dynamic_pointer_cast<zem::XbpchkBox>(r.control))
                        seen.data[r.label] = box->getData();
                    else if (auto get = zem::XbpGet::of(Value(r.control)))
                        seen.data[r.label] = Value(get->editBuffer());
                    else if (auto combo = std::dynamic_pointer_cast<xbp::XbpComboBox>(r.control))
                        seen.data[r.label] = Value(combo->editBuffer());
                    else if (auto text = std::dynamic_pointer_cast<xbp::XbpStatic>(r.control))
                        seen.data[r.label] = text->caption;
                    if (r.extra)
                        seen.positionButton = true;
                }
            // Called last, so whatever the answer changes or posts is not in the snapshot.
            if (answer)
                answer(v);
        });
    }
    void TearDown() override
    {
        // From here on no dialog can call into this fixture any more. The table, the job and the
        // module follow, and the base class clears up last.
        zem::setPrintDialogHook(previousHook);
        zem::NeUse(Value(), Value("ART"));
        xb::report::jobClose(int(job));
        zem::ll13ModuleExit();
        zem::MskResetRegistry();
        MaskFixture::TearDown();
    }

    ZemOutputDefRef definition()
    {
        // The smallest definition the tests use: a list ("L") over pages 1 to 999 without marks,
        // sort orders or criteria. The text "Rechnung" returns in the window title and as the
        // default export file name, and "TEST" becomes the mask name "TESTPAR".
        auto d = ZemOutputDef::create();
        d->set(OD::Job, Value(job));
        d->set(OD::text, Value("Rechnung"));
        d->set(OD::MAske, Value("TEST"));
        d->set(OD::Alias, Value("ART"));
        d->set(OD::JobArt, Value("L"));
        d->set(OD::VonSeite, Value(1.0));
        d->set(OD::BisSeite, Value(999.0));
        return d;
    }
    // The destination through the medium (the printer destination needs no printer that way).
    void destination(long dest) { xb::report::printSetOptionString(int(job), 2, dest == 8 ? "PDF" : "PRN"); }
    // Runs the dialog; the hook answers it (Esc when nothing is said).
    int run(const ZemOutputDefRef& d, std::function<void(const zem::PrintDialogView&)> how = nullptr)
    {
        // Without an answer the hook posts Esc, so a dialog that is shown ends with -1 instead of
        // waiting for input.
        answer = how ? std::move(how) : [](const zem::PrintDialogView& v) { key(v.ok, 27); };
        // Messages are collected per run, so that a test compares only those of its own dialog.
        shown.clear();
        const int r = zem::PrLLStdDialog(d);
        drain();
        return r;
    }
    // The event is only put into the queue; the dialog handles it after the hook has returned.
    // Code 27 is Esc and 13 is Enter.
    static void key(const xbp::PartRef& to, int k) { xbp::postAppEvent(xbe::P_Keyboard, Value(k), Value(), to); }
    static void ok(const zem::PrintDialogView& v) { xbp::postAppEvent(xbe::P_Activate, Value(), Value(), v.ok); }
    // Gives the first row with this exact label, blanks and colon included. A missing row is
    // reported as a failure and yields null, which tick() and enter() then pass over without a
    // crash.
    static xbp::PartRef control(const zem::PrintDialogView& v, const std::string& label, bool criteria = false)
    {
        for (const auto& r : criteria ? v.criteria : v.rows)
            if (r.label == label)
                return r.control;
        ADD_FAILURE() << "no row " << label;
        return nullptr;
    }
    static void tick(const zem::PrintDialogView& v, const std::string& label, bool on = true)
    {
        // Sets the state directly, without a mouse event. The test in which the output row has to
        // follow the box uses real clicks instead.
        if (auto box = std::dynamic_pointer_cast<zem::XbpchkBox>(control(v, label)))
            box->setData(Value(on));
    }
    // What the user leaves in a field: a number in a number field, a text in a text field.
    static void enter(const zem::PrintDialogView& v, const std::string& label, const Value& value,
                      bool criteria = false)
    {
        // Both the value and the edit buffer are set, since a field keeps the two apart. A number
        // is written three wide without decimals, so 3.0 becomes "  3"; the numbers entered by the
        // tests all fit that width.
        if (auto f = zem::XbpGet::of(Value(control(v, label, criteria)))) {
            f->m(zem::GM::value) = value;
            f->SetEditBuffer(Value(value.isNumeric() ? xb::xbStr(value.asNum(), 3, 0) : value.toStr()));
        }
    }
    std::string exportKey(const char* key) const { return xb::report::exportParameter(int(job), key); }
    // Reads a variable of the fixture's job as text, so an empty date criterion compares as "".
    std::string variable(const char* name) const { return xb::report::variableValue(int(job), name).toStr(); }

    // Kept as a double because it travels in a Value; the report functions get it converted to
    // int.
    double job = 0;
    Shown seen;
    // Keeps the window object alive after the dialog has ended, so that a test can still ask for
    // its title and whether it is created.
    zem::PrintDialogView view;
    std::function<void(const zem::PrintDialogView&)> answer;
    zem::PrintDialogHook previousHook;
};

// Pairs of index tag and label: the dialog offers the label, while the table is ordered by the
// tag. Choosing "Titel" therefore sets the order TITEL.
Value indexes() { return Value::array({Value::array({Value("ARTNR"), Value("Artikelnummer")}),
                                        Value::array({Value("TITEL"), Value("Titel")})}); }
// One criterion of the profile: label, type letter and length come first. The dialog shows the
// label with a colon added, so "Menge" is looked up as "Menge:".
Value crit(const char* label, const char* type, double len) { return Value::array({Value(label), Value(type), Value(len), Value("X")}); }

// Each case starts from the minimal definition, changes one aspect and is left by Esc, so only the
// rows are tested here. The label lists are compared whole, which also catches a row too many or
// in the wrong place.
TEST_F(PrintDialog, RowsByTheOutputDefinition)
{
    using Labels = std::vector<std::string>;
    // Labels are listed from the bottom up, so this tail is the upper end of the dialog. The fax
    // form lacks the two e-mail rows and therefore spells out its list in full.
    const Labels tail = {"E-Mail Adresse : ", "E-Mailversand : ", "Vorschau : ", "Aktuelle Ausgabe : "};
    // Takes the head by value, so the tail is appended to a copy and stays the same for each case.
    const auto with = [&tail](Labels head) {
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    struct Case {
        const char* what;
        std::function<void(ZemOutputDef&)> set;
        Labels labels;
        Labels criteria;
    };
    const Case cases[] = {
        {"minimal list", [](ZemOutputDef&) {}, with({"bis Seite : ", "von Seite : ", "Kopien : "}), {}},
        {"label project", [](ZemOutputDef& d) { d.set(OD::JobArt, Value("E")); },
         with({"bis Seite : ", "von Seite : ", "Kopien : ", "Anzahl Pro Datensatz : ", "Start Position : "}), {}},
        {"marks", [](ZemOutputDef& d) { d.set(OD::MArkArr, Value::array({Value(1.0)})); },
         with({"bis Seite : ", "von Seite : ", "Kopien : ", "Sortiert nach Markierung : ", "Markierung : "}), {}},
        {"marks only", [](ZemOutputDef& d) {
             // Marks alone would add two rows; together with MArkOnly the dialog offers no choice
             // about them and falls back to the minimal rows.
             d.set(OD::MArkArr, Value::array({Value(1.0)}));
             d.set(OD::MArkOnly, Value(true));
         }, with({"bis Seite : ", "von Seite : ", "Kopien : "}), {}},
        {"extra controls and filter", [](ZemOutputDef& d) {
             // The check box and the list box need their flag, and the given text becomes the
             // row's label unchanged.
             d.set(OD::Chk1box, Value(true));
             d.set(OD::chk1boxtext, Value("Mit Preisen : "));
             d.set(OD::LST1box, Value(true));
             d.set(OD::lst1boxtext, Value("Sprache : "));
             d.set(OD::lst1boxarr, Value::array({Value("Deutsch"), Value("Englisch")}));
             d.set(OD::Filter, Value("TITEL = 'F'"));
         }, with({"bis Seite : ", "von Seite : ", "Kopien : ", "Mit Preisen : ", "Sprache : ", "Filter : "}), {}},
        {"task", [](ZemOutputDef& d) { d.set(OD::Aufgabe, Value(true)); },
         with({"bis Seite : ", "von Seite : ", "Kopien : ", "Markierung : ", "Sortiert nach Ergebnis : ", "Aufgabe : "}), {}},
        {"sort orders and current order", [](ZemOutputDef& d) {
             // Two separate rows: INdexArr brings the sort box and Actsort the box for the order
             // the table has now.
             d.set(OD::INdexArr, indexes());
             d.set(OD::Actsort, Value(true));
         }, with({"bis Seite : ", "von Seite : ", "Kopien : ", "Aktuelle Sortierung : ", "Sortierfolge : "}), {}},
        {"fax form", [](ZemOutputDef& d) {
             d.set(OD::Fax, Value(true));
             d.set(OD::FaxNr, Value("0711 12345"));
         }, {"bis Seite : ", "von Seite : ", "Kopien : ", "Fax-Nr. :", "Vorschau : ", "Aktuelle Ausgabe : "}, {}},
        {"criteria of both kinds", [](ZemOutputDef& d) {
             // The caller's criteria have more places than those of the profile, and "Land" also
             // brings a list of values in the sixth. They come before the profile's criteria
             // although both kinds are set in one definition.
             d.set(OD::SelectUserVorgabe,
                   Value::array({Value::array({Value("Stichtag"), Value("D"), Value(10.0), Value(), Value()}),
                                 Value::array({Value("Land"), Value("C"), Value(3.0), Value(), Value(),
                                               Value::array({Value("D"), Value("A")})})}));
             d.set(OD::selectArrVorgabe, Value::array({crit("Datum von", "D", 10), crit("Datum bis", "D", 10),
                                                       crit("Menge", "N", 8), crit("Art", "L", 1)}));
         }, with({"bis Seite : ", "von Seite : ", "Kopien : "}),
         {"Stichtag:", "Land:", "Datum von:", "Datum bis:", "Menge:", "Art:"}},
    };
    destination(1);
    for (const Case& c : cases) {
        auto d = definition();
        c.set(*d);
        // No answer is given, so Esc ends the dialog and the result is -1.
        EXPECT_EQ(run(d), -1) << c.what;
        EXPECT_TRUE(seen.shown) << c.what;
        EXPECT_EQ(seen.labels, c.labels) << c.what;
        EXPECT_EQ(seen.criteria, c.criteria) << c.what;
        // Only the label project has the extra control beside a row, the one that goes with the
        // start position.
        EXPECT_EQ(seen.positionButton, std::string(c.what) == "label project") << c.what;
        ASSERT_TRUE(view.window) << c.what;
        EXPECT_EQ(view.window->getTitle(), "Druckparameter Rechnung") << c.what;
        EXPECT_EQ(view.window->maske(), "TESTPAR") << c.what;
        // A mask still registered under this name would be found again by the next case, which
        // uses the same one.
        EXPECT_EQ(zem::ZemMasken::GetPointer(Value("TESTPAR")), 0) << c.what << ": the mask is gone";
        EXPECT_FALSE(view.window->isCreated()) << c.what;
        if (std::string(c.what) == "task") {
            // A task works on the records it found, so the mark box is ticked and cannot be
            // changed.
            EXPECT_TRUE(seen.data["Markierung : "].toBool());
            EXPECT_FALSE(seen.enabled["Markierung : "]);
            EXPECT_FALSE(seen.enabled["Aufgabe : "]);
        }
        if (std::string(c.what) == "marks") {
            EXPECT_TRUE(seen.data["Markierung : "].toBool());
            EXPECT_TRUE(seen.enabled["Sortiert nach Markierung : "]);
        }
        if (std::string(c.what) == "fax form") {
            EXPECT_EQ(xb::trimBlanks(seen.data["Fax-Nr. :"].toStr()), "0711 12345");
        }
        if (std::string(c.what) == "criteria of both kinds") {
            // Two date criteria of the profile start empty; the caller's date starts with today.
            EXPECT_EQ(xb::trimBlanks(seen.data["Datum von:"].toStr()).find_first_of("123456789"), std::string::npos);
            EXPECT_EQ(seen.data["Stichtag:"].toStr(), xb::dtoc(xb::Date::today()));
        }
        if (std::string(c.what) == "minimal list") {
            // The printer destination leaves the address row visible but disabled; the next test
            // shows it enabled for an export.
            EXPECT_FALSE(seen.enabled["E-Mail Adresse : "]) << "no export destination: no address";
            EXPECT_TRUE(seen.enabled["Vorschau : "]);
        }
    }
}

// Two runs over the same sort orders: the first only preselects the last index and leaves the
// choice open, the second fixes the index and so locks both the sort box and the sorting by marks.
TEST_F(PrintDialog, SortOrderBoxFixedIndexSupervisorAndDestination)
{
    destination(1);
    auto d = definition();
    d->set(OD::INdexArr, indexes());
    d->set(OD::MArkArr, Value::array({Value(1.0)}));
    d->set(OD::LAstindex, Value("titel"));
    run(d);
    EXPECT_EQ(seen.data["Sortierfolge : "].toStr(), "Titel") << "the last index, compared in upper case";
    EXPECT_TRUE(seen.enabled["Sortierfolge : "]);
    EXPECT_FALSE(seen.data["Vorschau : "].toBool());

    d = definition();
    d->set(OD::INdexArr, indexes());
    d->set(OD::MArkArr, Value::array({Value(1.0)}));
    // Differs from the label "Artikelnummer" in case and by a trailing blank, and still has to
    // match it.
    d->set(OD::DefIndex, Value("artikelnummer "));
    // Together with the PDF destination below, this checks two rules at once: the user decides
    // that the preview is ticked, the destination that the box is disabled.
    zem::ZemDef().set(zem::ZD::User, Value("SUPERVISOR"));
    destination(8);
    run(d);
    EXPECT_EQ(seen.data["Sortierfolge : "].toStr(), "Artikelnummer") << "the fixed index";
    EXPECT_FALSE(seen.enabled["Sortierfolge : "]);
    EXPECT_FALSE(seen.enabled["Sortiert nach Markierung : "]);
    EXPECT_TRUE(seen.data["Vorschau : "].toBool()) << "the supervisor always finds the preview ticked";
    EXPECT_FALSE(seen.enabled["Vorschau : "]) << "but not to the printer: disabled";
    EXPECT_TRUE(seen.enabled["E-Mail Adresse : "]) << "an export destination opens the address";
}

// The criteria read from the top down in their order (a date range's "von" above its "bis", the caller's
// criteria first) and the keyboard starts in the topmost of the profile's; "Aktuelle Ausgabe" says where
// the print goes, following the "Vorschau" box as the clerk clicks it.
TEST_F(PrintDialog, CriteriaReadTopDownAndTheOutputFollowsThePreviewBox)
{
    destination(1);
    auto d = definition();
    d->set(OD::SelectUserVorgabe, Value::array({Value::array({Value("Stichtag"), Value("D"), Value(10.0), Value(), Value()})}));
    d->set(OD::selectArrVorgabe, Value::array({crit("Datum von", "D", 10), crit("Datum bis", "D", 10),
                                               crit("Kunden-Nr.", "C", 5)}));
    std::vector<int> tops;
    std::vector<std::string> outputs;
    xbp::PartRef focus, first;
    run(d, [&](const zem::PrintDialogView& v) {
        // Global coordinates make the rows comparable whatever their parents are. A criterion
        // without a widget is left out here and shows up in the count of four below.
        for (const auto& r : v.criteria)
            if (r.control && r.control->widget())
                tops.push_back(r.control->widget()->mapToGlobal(QPoint(0, 0)).y());
        first = control(v, "Datum von:", true);
        QWidget* top = v.window->widget()->window();
        // Stays null when the keyboard is elsewhere, so the comparison with first fails then.
        focus = first && first->widget() && top->focusWidget() == first->widget() ? first : nullptr;
        auto preview = std::dynamic_pointer_cast<zem::XbpchkBox>(control(v, "Vorschau : "));
        auto printer = std::dynamic_pointer_cast<xbp::XbpStatic>(control(v, "Aktuelle Ausgabe : "));
        if (preview && printer && preview->widget()) {
            QWidget* w = v.window->widget()->window();
            // The caption before any click; the two clicks add one entry each, first for the
            // ticked and then for the unticked box.
            outputs.push_back(printer->caption.toStr());
            for (int i = 0; i < 2; ++i) {
                // A real click at the centre of the box, in the coordinates of the top-level
                // window, so it takes the same way as the clerk's.
                QTest::mouseClick(w->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                                  preview->widget()->mapTo(w, preview->widget()->rect().center()));
                // Qt has to deliver the click first; the application events it leaves in the queue
                // are dispatched afterwards, and only then is the caption read.
                QCoreApplication::processEvents();
                xbp::dispatchPendingEvents();
                outputs.push_back((preview->isSelected() ? "ticked: " : "not ticked: ") + printer->caption.toStr());
            }
        }
        key(v.ok, 27);
    });
    ASSERT_EQ(tops.size(), 4u);
    // Strictly ascending: sorted, and with no two neighbours at the same height.
    EXPECT_TRUE(std::is_sorted(tops.begin(), tops.end()) && std::adjacent_find(tops.begin(), tops.end()) == tops.end())
        << ::testing::PrintToString(tops);
    EXPECT_EQ(focus, first) << "the keyboard starts in \"Datum von\"";
    ASSERT_EQ(outputs.size(), 3u);
    // The caption for the printer is not spelled out but only told apart from "Vorschau", and the
    // last entry must return to exactly this text.
    EXPECT_NE(outputs[0], "Vorschau") << "not ticked at first: the printer";
    EXPECT_EQ(outputs[1], "ticked: Vorschau");
    EXPECT_EQ(outputs[2], "not ticked: " + outputs[0]);
}

// Enter in a field and the OK button confirm with 0, Esc in a field and closing the window cancel
// with -1. Each case asks for the preview, so the job's option 13 shows whether the choice was
// taken over.
TEST_F(PrintDialog, EnterEscCloseAndOkEndTheDialog)
{
    destination(1);
    struct Case {
        const char* what;
        std::function<void(const zem::PrintDialogView&)> how;
        int result;
    } cases[] = {
        {"Enter in a field", [](const zem::PrintDialogView& v) { key(control(v, "Kopien : "), 13); }, 0},
        {"OK", ok, 0},
        {"Esc", [](const zem::PrintDialogView& v) { key(control(v, "von Seite : "), 27); }, -1},
        {"close", [](const zem::PrintDialogView& v) { xbp::postAppEvent(xbe::P_Close, Value(), Value(), v.window); }, -1},
    };
    for (const auto& c : cases) {
        auto d = definition();
        d->set(OD::Vorschau, Value(true));
        EXPECT_EQ(run(d, c.how), c.result) << c.what;
        EXPECT_EQ(zem::ZemMasken::GetPointer(Value("TESTPAR")), 0) << c.what;
        EXPECT_FALSE(view.window->isCreated()) << c.what;
        // Only a confirmed dialog takes over the preview choice.
        EXPECT_EQ(xb::report::printGetOption(int(job), 13), c.result == 0 ? 2 : 1) << c.what;
        // A confirmed case has switched the job to preview. Without going back to the printer, the
        // 2 it leaves would still be there when Esc expects 1.
        destination(1);
    }
}

TEST_F(PrintDialog, ConfirmationTakesOverPagesMarksCriteriaAndOrder)
{
    destination(1);
    auto d = definition();
    // The mark box starts ticked for these and is not touched in the first run, so both marks must
    // survive the confirmation.
    d->set(OD::MArkArr, Value::array({Value(2.0), Value(3.0)}));
    d->set(OD::INdexArr, indexes());
    d->set(OD::selectArrVorgabe, Value::array({crit("Datum von", "D", 10), crit("Kd.-Nr.", "C", 6)}));
    // Form record 1, the one with ISDEFINDEX set and no DEFINDEX yet.
    d->set(OD::ProFileRec, Value(1.0));
    EXPECT_EQ(run(d, [](const zem::PrintDialogView& v) {
                  enter(v, "Kopien : ", Value(3.0));
                  enter(v, "von Seite : ", Value(2.0));
                  enter(v, "Kd.-Nr.:", Value("k10"), true);
                  tick(v, "Vorschau : ");
                  if (auto box = std::dynamic_pointer_cast<xbp::XbpComboBox>(control(v, "Sortierfolge : "))) {
                      // The position and the visible text are set together; items count from 1, so
                      // 2 is "Titel" in indexes().
                      box->setCurrentItem(2);
                      box->setEditBuffer("Titel");
                  }
                  ok(v);
              }),
              0);
    // The two entered numbers arrive in the definition, while the last page, which nobody touched,
    // keeps its 999.
    EXPECT_EQ(d->get(OD::Kopien).toNum(), 3);
    EXPECT_EQ(d->get(OD::VonSeite).toNum(), 2);
    EXPECT_EQ(d->get(OD::BisSeite).toNum(), 999);
    // The text criterion is put into upper case, "k10" becoming "K10". In the variable's name the
    // point and the hyphen each turn into an underscore and the final point is dropped.
    EXPECT_EQ(variable("S_var_Kd__Nr"), "K10");
    EXPECT_EQ(variable("S_var_Datum_von"), "");
    EXPECT_EQ(d->get(OD::MArkArr).arrayLen(), 2u) << "marks ticked stay";
    EXPECT_FALSE(d->get(OD::Einzel).toBool());
    EXPECT_EQ(d->get(OD::LAstindex).toStr(), "Titel");
    EXPECT_TRUE(d->get(OD::MArkArrWithINdex).toBool());
    EXPECT_EQ(variable("Sortierfolge"), "Titel");
    {
        // Changes to the table's work area for this block only. OrdSetFocus without a name returns
        // the current order and leaves it as it is.
        zem::InAlias in("ART");
        EXPECT_EQ(dbe::OrdSetFocus(Value()).toStr(), "TITEL");
    }
    EXPECT_TRUE(d->get(OD::Vorschau).toBool());
    EXPECT_EQ(xb::report::printGetOption(int(job), 13), 2);
    // The form that asks for a fixed index takes the first one chosen.
    EXPECT_EQ(dicttest::records(dicttest::path("PLFORMAT", "S"), {"LASTINDEX", "DEFINDEX"})[0], "Titel|Titel");

    // Marks unticked: none are used; a held form record stays as it was.
    d = definition();
    d->set(OD::MArkArr, Value::array({Value(2.0)}));
    d->set(OD::INdexArr, indexes());
    d->set(OD::ProFileRec, Value(2.0));
    {
        // The other station holds form record 2 while the dialog is confirmed. The dialog must
        // still return 0, and the block ends before the record is read back, so the hold is
        // released by then.
        shelltest::OtherStation other(dicttest::path("PLFORMAT", "S"), false, 2);
        ASSERT_TRUE(other.ready());
        EXPECT_EQ(run(d, [](const zem::PrintDialogView& v) {
                      tick(v, "Markierung : ", false);
                      ok(v);
                  }),
                  0);
    }
    EXPECT_EQ(d->get(OD::MArkArr).arrayLen(), 0u);
    // Index 1 is form record 2; its last index is still empty because it could not be written.
    EXPECT_EQ(dicttest::records(dicttest::path("PLFORMAT", "S"), {"LASTINDEX"})[1], "");
}

TEST_F(PrintDialog, FilterWinsOverMarksAndTheTaskResultOrder)
{
    destination(1);
    {
        zem::InAlias in("ART");
        // The table itself carries the filter, and the definition below names the same expression.
        dbe::DbSetFilter(Value(), "TITEL = 'F'");
    }
    auto d = definition();
    d->set(OD::MArkArr, Value::array({Value(1.0)}));
    d->set(OD::Filter, Value("TITEL = 'F'"));
    run(d, [](const zem::PrintDialogView& v) {
        tick(v, "Filter : ");
        ok(v);
    });
    // With the filter ticked the marks are dropped, and the print starts from the top of the table
    // instead of at a single record.
    EXPECT_EQ(d->get(OD::MArkArr).arrayLen(), 0u);
    EXPECT_TRUE(d->get(OD::Gotop).toBool());
    EXPECT_FALSE(d->get(OD::Einzel).toBool());
    EXPECT_EQ(d->get(OD::Filter).toStr(), "TITEL = 'F'");
    {
        zem::InAlias in("ART");
        // The filter would otherwise stay on the table for the task runs below, which need all
        // three records.
        dbe::DbClearFilter();
    }

    // A task over three records with results 5, 20, 12; a record without a result is left out.
    for (bool sorted : {true, false}) {
        d = definition();
        d->set(OD::Aufgabe, Value(true));
        // Record 9 has no entry among the results and is missing from both expected orders.
        d->set(OD::MArkArr, Value::array({Value(1.0), Value(2.0), Value(3.0), Value(9.0)}));
        d->set(OD::TAskResultArr, Value::array({Value::array({Value("R1"), Value(5.0)}),
                                                 Value::array({Value("R2"), Value(20.0)}),
                                                 Value::array({Value("R3"), Value(12.0)})}));
        run(d, [sorted](const zem::PrintDialogView& v) {
            tick(v, "Sortiert nach Ergebnis : ", sorted);
            ok(v);
        });
        // One digit per record number, so the order compares as a short string. Sorted by falling
        // result it reads "231", for 20, 12 and 5; unsorted it keeps "123".
        std::string order;
        for (const Value& r : d->get(OD::MArkArr).asArray().items)
            order += std::to_string(int(r.toNum()));
        EXPECT_EQ(order, sorted ? "231" : "123");
        EXPECT_EQ(d->get(OD::TAskSort).toBool(), sorted);
    }
    // A task without a result criterion keeps no results: what it found prints, in its order.
    d = definition();
    d->set(OD::Aufgabe, Value(true));
    // Deliberately not ascending: "21" afterwards shows that nothing was sorted, and nothing was
    // dropped for want of a result.
    d->set(OD::MArkArr, Value::array({Value(2.0), Value(1.0)}));
    run(d, [](const zem::PrintDialogView& v) { ok(v); });
    std::string found;
    for (const Value& r : d->get(OD::MArkArr).asArray().items)
        found += std::to_string(int(r.toNum()));
    EXPECT_EQ(found, "21");
}

TEST_F(PrintDialog, LabelStartWithinThePage)
{
    // Eight labels a page.
    xb::report::Project label;
    label.kind = xb::report::ProjectKind::Label;
    // Two columns by four rows give the eight labels of a page.
    label.label.columns = 2;
    label.label.rows = 4;
    const std::string file = (fsys::path(root) / "etikett.lbl").string();
    std::string error;
    ASSERT_TRUE(xb::report::saveProject(label, file, error)) << error;
    struct Case {
        const char* start;
        long option;  // print option 2 afterwards (0: unchanged)
    } cases[] = {{"5", 4}, {"9", 8}, {"10", 0}, {"1", 0}};
    for (const auto& c : cases) {
        // Each case needs a running print with the label project; printEnd at the end of the loop
        // body makes room for the next start on the same job.
        ASSERT_EQ(xb::report::printStart(int(job), 1, file), 0) << xb::report::printWarnings(int(job)).size();
        // Set back to 0, so that a value left by the case before cannot pass for "unchanged".
        xb::report::printSetOption(int(job), 2, 0);
        destination(1);
        auto d = definition();
        d->set(OD::JobArt, Value("E"));
        run(d, [&c](const zem::PrintDialogView& v) {
            enter(v, "Start Position : ", Value(std::stod(c.start)));
            enter(v, "Anzahl Pro Datensatz : ", Value(2.0));
            ok(v);
        });
        EXPECT_EQ(xb::report::printGetOption(int(job), 2), c.option) << c.start;
        // The definition keeps the start as entered, even where the option did not follow.
        EXPECT_EQ(d->get(OD::EtikettCol).toNum(), std::stod(c.start));
        EXPECT_EQ(d->get(OD::EtikettCount).toNum(), 2);
        xb::report::printEnd(int(job));
    }
}

// Each case names the export parameters it expects on the job. Where no answer is given the dialog
// is built but not shown, and the definition alone decides.
TEST_F(PrintDialog, MailPdfAndFaxExports)
{
    struct Case {
        const char* what;
        std::function<void(ZemOutputDef&)> set;
        std::function<void(const zem::PrintDialogView&)> how;
        std::map<std::string, std::string> keys;  // "" : not set
        bool viaEmail;
        std::vector<int> messages;
    };
    const Case cases[] = {
        {"e-mail ticked, no file name", [](ZemOutputDef&) {},
         [](const zem::PrintDialogView& v) {
             tick(v, "E-Mailversand : ");
             enter(v, "E-Mail Adresse : ", Value("kunde@example.org"));
             ok(v);
         },
         {{"Export.SendAsMail", "1"}, {"Export.Mail.Provider", "MSMAPI"}, {"Export.Mail.ShowDialog", "1"},
          {"Export.Mail.TO", "kunde@example.org"}, {"Export.Mail.Body", "Guten Tag"}, {"Export.File", "Rechnung.PDF"},
          {"Export.Quiet", "1"}, {"Export.Mail.Subject", ""}},
         true, {}},
        {"e-mail from the caller with a file name holding a path",
         [](ZemOutputDef& d) {
             d.set(OD::ViaEmail, Value(true));
             d.set(OD::ViaEmailAdr, Value("a@b.de"));
             // Only the part after the last separator may reach the file name, so this becomes "R
             // 4711.PDF" in the export.
             d.set(OD::ViaEmailFile, Value("..\\..\\R 4711"));
             d.set(OD::ViaEmailBetreff, Value("Ihre Rechnung"));
         },
         nullptr,
         {{"Export.SendAsMail", "1"}, {"Export.Mail.TO", "a@b.de"}, {"Export.File", "R 4711.PDF"},
          {"Export.Mail.Subject", "Ihre Rechnung"}},
         true, {}},
        {"e-mail box left empty", [](ZemOutputDef&) {}, ok, {{"Export.SendAsMail", ""}, {"Export.File", ""}}, false, {}},
        {"PDF", [](ZemOutputDef& d) {
             d.set(OD::ViaPdf, Value(true));
             d.set(OD::ViaPdfName, Value("Liste"));
             d.set(OD::Viapdfpfad, Value("/tmp/pdf"));
         },
         nullptr, {{"Export.File", "Liste.PDF"}, {"Export.Path", "/tmp/pdf"}, {"Export.Quiet", "1"}, {"Export.SendAsMail", ""}},
         false, {}},
        {"fax form with ViaEmail", [](ZemOutputDef& d) {
             // Fax and e-mail exclude each other here: the e-mail is dropped with message 2205,
             // and the confirmation still returns 0 so that the fax can go on.
             d.set(OD::Fax, Value(true));
             d.set(OD::FaxNr, Value("0711 4711"));
             d.set(OD::ViaEmail, Value(true));
         },
         nullptr, {{"Export.SendAsMail", ""}, {"Export.Mail.TO", ""}}, false, {2205}},
    };
    for (const Case& c : cases) {
        // A job of its own for each case, since the export parameters stay on a job and would
        // otherwise be found again by the next case.
        const int fresh = zem::llCall(zem::llRowOf("LlJobOpen"), {}).toNum();
        ASSERT_GT(fresh, 0);
        xb::report::printSetOptionString(fresh, 2, "EXPORT_PDF");
        auto d = definition();
        d->set(OD::Job, Value(double(fresh)));
        d->set(OD::ViaEmailBody, Value("Guten Tag"));
        // Applied after the common settings, so a case can override them.
        c.set(*d);
        // For the cases without an answer run() would post Esc, so a 0 also shows that the dialog
        // did not wait for it.
        EXPECT_EQ(run(d, c.how), 0) << c.what;
        // A parameter that was not set reads as an empty string, which is how the cases state that
        // something must be missing.
        for (const auto& [k, v] : c.keys)
            EXPECT_EQ(xb::report::exportParameter(fresh, k), v) << c.what << " " << k;
        EXPECT_EQ(d->get(OD::ViaEmail).toBool(), c.viaEmail) << c.what;
        EXPECT_EQ(shown, c.messages) << c.what;
        if (std::string(c.what) == "fax form with ViaEmail") {
            EXPECT_EQ(d->get(OD::FaxNr).toStr(), "0711 4711") << "the print goes on to the fax";
        }
        if (c.how == nullptr) {
            EXPECT_FALSE(seen.shown) << c.what << ": built, not shown";
        }
        xb::report::jobClose(fresh);
    }
}

TEST_F(PrintDialog, NamesOfCriteriaVariablesAndExportFiles)
{
    // Blanks, points, hyphens, semicolons and commas each become one underscore, while blanks
    // around the name and a final point or colon disappear: " Menge: " gives "Menge".
    const std::pair<const char*, const char*> vars[] = {
        {"Datum von", "S_var_Datum_von"}, {"Kd.-Nr.", "S_var_Kd__Nr"}, {" Menge: ", "S_var_Menge"}, {"a;b,c", "S_var_a_b_c"}};
    for (const auto& [in, out] : vars)
        EXPECT_EQ(zem::PrSelektVarName(in), out) << in;
    // The name starts after the last slash, backslash or drive colon, and characters such as angle
    // brackets become underscores: "a/b<c>" is cut to "b<c>" and then gives "b_c_". A name of dots
    // only leaves nothing.
    const std::pair<const char*, const char*> files[] = {
        {" Rechnung ", "Rechnung"}, {"..\\..\\system\\x", "x"}, {"C:Rechnung", "Rechnung"}, {"a/b<c>", "b_c_"}, {"..", ""}};
    for (const auto& [in, out] : files)
        EXPECT_EQ(zem::PrPlainExportName(in), out) << in;
}

TEST_F(PrintDialog, DialogAsPicture)
{
    destination(1);
    auto d = definition();
    d->set(OD::INdexArr, indexes());
    d->set(OD::MArkArr, Value::array({Value(1.0)}));
    d->set(OD::selectArrVorgabe, Value::array({crit("Datum von", "D", 10), crit("Datum bis", "D", 10)}));
    QPixmap shot;
    run(d, [&shot](const zem::PrintDialogView& v) {
        // Pending events are handled first, so that the window is laid out and painted before it
        // is grabbed. The grab has to happen inside the hook, because the window is gone after
        // run().
        drain();
        shot = v.window->widget()->grab();
        key(v.ok, 27);
    });
    const QString path = (QString(OUTPUT_GALLERY_DIR) + QStringLiteral("/output_print_parameters.png"));
    ASSERT_TRUE(shot.save(path));
    // A coarse lower bound on the file size; the picture itself is meant to be looked at.
    EXPECT_GT(QFileInfo(path).size(), 2000);
}

}  // namespace
}  // namespace masktest
