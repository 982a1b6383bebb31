/*
 * Exercises ZemOutputDef, the object that carries a print job's settings, against a real job, real
 * tables and real controls. Most calls go through blocks compiled from text, so member lookup by
 * name is tested along with the methods; some go straight to the C++ method. The fixtures build on
 * each other: OutputTest opens the job, OutputDefTest adds a new object and small tables, and
 * SetupTest adds a window with the four controls of the print dialog. Results are read back from
 * the object, the selected work area, the controls or the report job itself.
 */
#include "WFUNX/output/outputdef.h"
#include "WFUNX/output/printjob.h"
#include "WFUNX/output/tests/outputfixture.h"
#include "platform/dbe/dbe.h"
#include "platform/report/output.h"
#include "platform/xbp/controls.h"
#include "platform/xbp/dialog.h"
#include "platform/xbp/guithread.h"
#include "platform/xbp/stddialogs.h"

#include <QComboBox>
#include <QPushButton>
#include <QWidget>

#include <filesystem>
#include <fstream>

namespace outputtest {
namespace {

using xb::Value;
using zem::OD;
using zem::ZemOutputDef;
namespace dbe = xb::dbe;
namespace rp = xb::report;
namespace xbp = xb::xbp;

// A static text or bar stand-in that records what the progress counting shows.
class Recorder : public xb::Object {
public:
    std::string className() const override { return "Recorder"; }
    // Accepts any method name, so the code under test can send whatever it likes. Only the first
    // argument is kept: increment with 2 is stored as "increment(2)", a call without arguments as
    // "name()".
    bool callMethod(std::string_view name, xb::Args a, Value& result) override
    {
        calls.push_back(std::string(name) + "(" + (a.empty() ? std::string() : xb::displayValue(a[0])) + ")");
        result = Value();
        return true;
    }
    std::vector<std::string> calls;
};

class OutputDefTest : public OutputTest {
protected:
    // Creates the object through a compiled block, as a stored text would, then unwraps it to the
    // C++ type. The fixture's job number is put in at once because the setup methods work on that
    // job.
    zem::ZemOutputDefRef fresh()
    {
        auto d = ZemOutputDef::of(xb::evalBlock(block("{|| ZemOutputDef():new()}")));
        EXPECT_TRUE(d);
        d->set(OD::Job, Value(job));
        return d;
    }
    // A table of n records, open under alias.
    void table(const std::string& alias, int n)
    {
        std::string file = (base / (alias + ".DBF")).string();
        ASSERT_TRUE(dbe::DbCreate(file, dbe::Structure{{"NR", 'N', 5, 0}}));
        ASSERT_TRUE(dbe::DbUseArea(true, "", file, alias, false));
        for (int i = 1; i <= n; ++i) {
            ASSERT_TRUE(dbe::DbAppend());
            dbe::FieldPut("NR", Value(double(i)));
        }
    }
};

TEST_F(OutputDefTest, NewObjectHasTheDefaultsAndNothingElse)
{
    auto d = fresh();
    // The helper has just filled in the job number. It is taken out again because Job is among the
    // members expected to be nil in a new object.
    d->set(OD::Job, Value());
    const Value empty("");
    const Value no(false), yes(true);
    // The keys must be spelt exactly as memberName returns them, since the map lookup is case
    // sensitive although member access is not. A key that differs sends its member to the nil
    // branch below, where its default fails the check.
    const std::map<std::string, Value> defaults = {
        {"JobTempPath", empty}, {"Dialog", yes}, {"DbHistorie", no}, {"Fax", no}, {"FaxNr", empty},
        {"JobEnde", no}, {"MArkOnly", no}, {"MArkArrWithINdex", no}, {"IsSyncFunc", no}, {"Kopien", Value(1.0)},
        {"IKopien", Value(0.0)}, {"DatumFilter", no}, {"Vorschau", no}, {"ViaEmail", no}, {"ViaEmailAdr", empty},
        {"ViaEmailBetreff", empty}, {"ViaEmailBody", empty}, {"ViaEmailFile", empty}, {"ViaPdf", no},
        {"ViaPdfName", empty}, {"MAxseiten", Value(1.0)}, {"Einzel", no}, {"Defeinzel", no}, {"Aufgabe", no},
        {"Aktuell", Value(0.0)}, {"maximal", Value(0.0)}, {"Gefunden", Value(0.0)}, {"Abbruch", no},
        {"TAskSort", no}, {"Actsort", no}, {"printed", no}, {"EtikettRow", Value(1.0)}, {"EtikettCol", Value(1.0)},
        {"EtikettCount", Value(1.0)}, {"NoDisp", no}, {"Sprache", no}, {"SprachCode", empty},
        {"SprachCodeLayout", empty}, {"LAstindex", empty}, {"DefIndex", empty}, {"ProFileRec", Value(0.0)},
        {"DEfAutoFields", yes}, {"IsDrawingBlock", no}, {"IsDefBlock", no}, {"IsMarkIblock", no}, {"IsIblock", no},
        {"IsDefFunc", no}, {"IsSelectArr", no}, {"prnOutchannel", Value(std::string(50, ' '))}, {"Chk1box", no},
        {"chk1boxtext", empty}, {"chk1boxresult", no}, {"LST1box", no}, {"lst1boxtext", empty},
        {"lst1boxresult", empty}};
    const std::vector<std::string> arrays = {"MArkArr", "TAskResultArr", "SprachBlocks", "DefBlock", "lst1boxarr",
                                             "NoPrintArr"};
    // Guards the two lists themselves: a name listed twice in the map would collapse into one
    // entry and make the sum fall short of 61.
    EXPECT_EQ(defaults.size() + arrays.size(), 61u);
    Value self{xb::ObjectRef(d)};
    int nil = 0;
    for (size_t i = 0; i < size_t(OD::Count); ++i) {
        const std::string name = ZemOutputDef::memberName(OD(i));
        Value v = xb::readMember(self, name);
        if (auto it = defaults.find(name); it != defaults.end()) {
            // The type is compared as well as the text, since values of different types could
            // display alike.
            EXPECT_EQ(v.typeName(), it->second.typeName()) << name;
            EXPECT_EQ(xb::displayValue(v), xb::displayValue(it->second)) << name;
        } else if (std::find(arrays.begin(), arrays.end(), name) != arrays.end()) {
            ASSERT_TRUE(v.isArray()) << name;
            EXPECT_TRUE(v.asArray().items.empty()) << name;
        } else {
            EXPECT_TRUE(v.isNil()) << name << " has " << xb::displayValue(v);
            ++nil;
        }
    }
    // 61 members have a default, so 50 must be nil, which fixes the total at 111. A member added
    // to the enumeration changes this count and has to be entered here, and in the lists above if
    // it starts with a value.
    EXPECT_EQ(nil, 111 - 61);

    // Arrays of their own: appending to one object's marks leaves another's empty.
    Value other = xb::evalBlock(block("{|| ZemOutputDef():new()}"));
    for (const auto& name : arrays) {
        xb::readMember(self, name).asArray().items.push_back(Value(7.0));
        EXPECT_TRUE(xb::readMember(other, name).asArray().items.empty()) << name;
    }
    // One member whatever the case of its name.
    xb::evalBlockWith(block("{|o| o:markarr := {3, 4}}"), self);
    // Both spellings must reach the same two-element array, so the sum is 2 + 2 = 4. Had the
    // assignment made a second member, the 7 pushed above would still be in one of them.
    EXPECT_EQ(xb::displayValue(xb::evalBlockWith(block("{|o| Len(o:MArkArr) + Len(o:MARKARR)}"), self)), "4");
    xb::evalBlockWith(block("{|o| o:kopien := 3}"), self);
    EXPECT_EQ(d->get(OD::Kopien).toNum(), 3);
    // The abort flag takes only a logical true.
    xb::evalBlockWith(block("{|o| o:ABBRUCH := .T.}"), self);
    EXPECT_TRUE(d->aborted());
    // init gives the defaults back.
    xb::sendMethod(self, "init");
    EXPECT_FALSE(d->aborted());
    EXPECT_EQ(d->get(OD::Kopien).toNum(), 1);
    EXPECT_TRUE(d->get(OD::MArkArr).asArray().items.empty());
    Value none;
    // An unknown name is reported through the return value, not by creating the member.
    EXPECT_FALSE(d->getMember("NoSuchMember", none));
}

TEST_F(OutputDefTest, MarksInMarkOrderAndInIndexOrder)
{
    table("MARKS", 20);
    dbe::DbGoto(1);
    auto d = fresh();
    Value self{xb::ObjectRef(d)};
    d->set(OD::Alias, Value("Marks"));
    // Record 12 is marked twice on purpose: marks are a list, not a set, so the record has to be
    // visited twice.
    d->set(OD::MArkArr, Value::array({Value(12.0), Value(5.0), Value(12.0)}));
    // Another area is selected meanwhile: the marks move the print's table, and the selection stays.
    table("OTHER", 3);
    // Record 2 of OTHER is the position that must survive every call below. It differs from the
    // record that appending left current, which is 3.
    dbe::DbGoto(2);
    const Value markBlock = block("{|o| o:PrMarkBlock()}");
    std::vector<double> visited;
    // Each true result means the marked table stands on the next mark. The loop looks into MARKS
    // by selecting it and then selects OTHER again, so that the next call also starts from a
    // foreign area.
    while (xb::evalBlockWith(markBlock, self).toBool()) {
        visited.push_back(double(dbe::RecNo()));  // OTHER
        dbe::DbSelectArea("MARKS");
        visited.push_back(double(dbe::RecNo()));
        dbe::DbSelectArea("OTHER");
    }
    // Read in pairs of OTHER then MARKS: (2, 12), (2, 5), (2, 12). The order is that of the marks,
    // not of the record numbers.
    EXPECT_EQ(visited, (std::vector<double>{2, 12, 2, 5, 2, 12}));
    // The walk uses the marks up, which is how it ends: with the array empty, the next call
    // returns false.
    EXPECT_TRUE(d->get(OD::MArkArr).asArray().items.empty());
    EXPECT_FALSE(d->PrMarkBlock());
    // A table that is not open: the walk ends and the marks stay.
    d->set(OD::Alias, Value("NOTOPEN"));
    d->set(OD::MArkArr, Value::array({Value(3.0)}));
    EXPECT_FALSE(d->PrMarkBlock());
    EXPECT_FALSE(d->PrMarkIBlock());
    // The one mark is still there, so false alone does not tell a finished walk from a table that
    // could not be reached.
    EXPECT_EQ(d->get(OD::MArkArr).asArray().items.size(), 1u);
    EXPECT_EQ(dbe::RecNo(), 2u);
    d->set(OD::Alias, Value("Marks"));

    // Index order: a record is printed when its number is among the marks.
    d->set(OD::MArkArr, Value::array({Value(12.0), Value(5.0)}));
    struct Case {
        uint32_t record;
        bool marked;
    } cases[] = {{5, true}, {12, true}, {6, false}, {1, false}};
    // The record is set in MARKS and OTHER is selected before the call, so the answer must come
    // from the table named by Alias and not from the selected area. Record 2 of OTHER must again
    // stay current.
    for (const auto& c : cases) {
        dbe::DbSelectArea("MARKS");
        dbe::DbGoto(c.record);
        dbe::DbSelectArea("OTHER");
        EXPECT_EQ(xb::evalBlockWith(block("{|o| o:PrMarkIBlock()}"), self).toBool(), c.marked) << c.record;
        EXPECT_EQ(dbe::RecNo(), 2u);
    }
    // An empty mark list means no record is marked, not that every record is. Records 5 and 12,
    // which counted as marked just before, now give false.
    d->set(OD::MArkArr, Value::array());
    dbe::DbSelectArea("MARKS");
    for (uint32_t r : {1u, 5u, 12u}) {
        dbe::DbGoto(r);
        EXPECT_FALSE(d->PrMarkIBlock()) << r;
    }
}

TEST_F(OutputDefTest, SelectionCriteriaKeepTheirOrderAndPairs)
{
    ASSERT_TRUE(xbp::ensureGuiApplication());
    auto window = std::make_shared<xbp::XbpDialog>();
    window->configure(xbp::appDesktop(), nullptr, {10, 10}, {300, 200}, {}, false);
    ASSERT_TRUE(window->create());
    // Makes a real entry field holding the text, since PrSelektArr reads its input from controls.
    // The fields are children of the window's drawing area, so the window has to be created first.
    auto field = [&](const std::string& text) {
        auto f = std::make_shared<xbp::XbpSle>();
        f->configure(window->drawingArea(), nullptr, {5, 5}, {100, 20});
        EXPECT_TRUE(f->create());
        f->setData(Value(text));
        return Value(xb::ObjectRef(f));
    };
    // A criterion of the profile has four elements. PrSelektArr delivers it with a fifth, the text
    // entered.
    auto criterion = [](const char* label, const char* type, const char* expr) {
        return Value::array({Value(label), Value(type), Value(10.0), Value(expr)});
    };
    auto d = fresh();
    struct Case {
        const char* name;
        std::vector<std::string> entered;
        // Character criteria come back trimmed and in upper case, so " müller " gives "MÜLLER",
        // umlaut included. A blank entry gives an empty string and keeps its place, so later texts
        // do not move up to the wrong criterion.
        std::vector<std::string> expected;  // the fifth element of each taken criterion, in profile order
    } cases[] = {
        {"all filled", {" müller ", "01.01.2026", "31.12.2026"}, {"MÜLLER", "01.01.2026", "31.12.2026"}},
        {"empty in the middle", {"a", "  ", "31.12.2026"}, {"A", "", "31.12.2026"}},
        {"a second confirmation replaces the text", {"b", "01.02.2026", ""}, {"B", "01.02.2026", ""}},
    };
    Value profile = Value::array({criterion("Name", "C", "NAME"), criterion("Datum von", "D", "DATUM"),
                                  criterion("Datum bis", "D", "DATUM")});
    d->set(OD::selectArrVorgabe, profile);
    // The same object and profile serve all three rounds. The size check of 5 in the later rounds
    // shows that a new confirmation does not add a sixth element.
    for (const auto& c : cases) {
        Value fields = Value::array();
        for (const auto& t : c.entered)
            fields.asArray().items.push_back(field(t));
        xb::evalBlockWith(block("{|o, f| o:PrSelektArr(f)}"), Value(xb::ObjectRef(d)), fields);
        const Value taken = d->get(OD::selectArr);
        ASSERT_EQ(taken.asArray().items.size(), 3u) << c.name;
        for (size_t i = 0; i < 3; ++i) {
            const auto& item = taken.asArray().items[i].asArray().items;
            ASSERT_EQ(item.size(), 5u) << c.name;
            EXPECT_EQ(item[0].toStr(), profile.asArray().items[i].asArray().items[0].toStr()) << c.name;
            EXPECT_EQ(item[4].toStr(), c.expected[i]) << c.name << " " << i;
        }
    }

    // The caller's criteria: the setter block gets the typed value of a filled field; selectArr stays.
    xb::memvarAssign("OutTestSet", Value::array());
    Value setter = block("{|v| AAdd(OutTestSet, v)}");
    Value user = Value::array({Value::array({Value("Kunde"), Value("C"), Value(10.0), Value(""), setter}),
                               Value::array({Value("Leer"), Value("C"), Value(10.0), Value(""), setter}),
                               Value::array({Value("Ohne"), Value("C"), Value(10.0), Value("")}),
                               Value::array({Value("Ort"), Value("C"), Value(10.0), Value(""), setter})});
    d->set(OD::SelectUserVorgabe, user);
    const Value before = d->get(OD::selectArr);
    // The second argument selects the caller's criteria in place of the profile's. Of the four
    // fields, "Leer" is empty and "Ohne" has no setter block, so only "Bonn" and "k1" arrive. "k1"
    // stays in lower case, unlike the profile's texts.
    d->PrSelektArr(Value::array({field("k1"), field(""), field("x"), field("Bonn")}), Value(true));
    Value got;
    ASSERT_TRUE(xb::memvarGet("OutTestSet", got));
    ASSERT_EQ(got.asArray().items.size(), 2u);
    EXPECT_EQ(got[0].toStr(), "Bonn");  // last to first, the value as typed
    EXPECT_EQ(got[1].toStr(), "k1");
    // Compares the array references, not the contents: selectArr must still be the very same
    // array, not an equal copy.
    EXPECT_EQ(d->get(OD::selectArr).arrayRef(), before.arrayRef());

    // No criteria: nothing changes.
    d->set(OD::selectArrVorgabe, Value::array());
    d->PrSelektArr(Value::array({field("z")}));
    EXPECT_EQ(d->get(OD::selectArr).arrayRef(), before.arrayRef());
    window->destroy();
}

TEST_F(OutputDefTest, ProgressCountsAndShowsOnEvenRecords)
{
    auto d = fresh();
    auto texts = std::map<OD, std::shared_ptr<Recorder>>{};
    for (OD o : {OD::DispProz, OD::Dispseite, OD::DispAktuell, OD::DispGefunden, OD::DispMaximal, OD::Progress}) {
        texts[o] = std::make_shared<Recorder>();
        d->set(o, Value(xb::ObjectRef(texts[o])));
    }
    // A maximum of 3 makes the percentages uneven, so the rounding and the value above 100 can
    // both be checked.
    d->set(OD::maximal, Value(3.0));
    Value self{xb::ObjectRef(d)};
    const Value progress = block("{|o| o:PrProgress()}");
    xb::evalBlockWith(progress, self);
    // The first record is counted but shown nowhere, because the display is refreshed on even
    // counts only.
    EXPECT_EQ(d->get(OD::Aktuell).toNum(), 1);
    for (auto& [o, r] : texts)
        EXPECT_TRUE(r->calls.empty()) << ZemOutputDef::memberName(o);
    d->set(OD::Gefunden, Value(2.0));
    xb::evalBlockWith(progress, self);
    // With 2 of 3 records done, 66.7 percent is rounded to 67 and padded to three places. The
    // counters are padded to six places, which keeps the captions at a constant width.
    EXPECT_EQ(texts[OD::DispProz]->calls, std::vector<std::string>{"setCaption( 67%)"});
    EXPECT_EQ(texts[OD::Dispseite]->calls, std::vector<std::string>{"setCaption(     0)"});
    EXPECT_EQ(texts[OD::DispAktuell]->calls, std::vector<std::string>{"setCaption(     2)"});
    EXPECT_EQ(texts[OD::DispGefunden]->calls, std::vector<std::string>{"setCaption(     2)"});
    // The bar moves by 2 because it is told only on every second record.
    EXPECT_EQ(texts[OD::Progress]->calls, std::vector<std::string>{"increment(2)"});
    EXPECT_TRUE(texts[OD::DispMaximal]->calls.empty());
    // The member started at 1 and now holds 0, the same number that Dispseite has just shown.
    EXPECT_EQ(d->get(OD::MAxseiten).toNum(), 0);
    // A maximum below the count gives more than 100 percent.
    xb::evalBlockWith(progress, self);
    xb::evalBlockWith(progress, self);
    // The count is now 4, and 4 of 3 gives 133 percent: the value is not capped. The counter text
    // has two entries, for records 2 and 4, and none for 3.
    EXPECT_EQ(texts[OD::DispProz]->calls.back(), "setCaption(133%)");
    EXPECT_EQ(texts[OD::DispAktuell]->calls.size(), 2u);

    xb::evalBlockWith(block("{|o| o:PrSetMaximal(1234)}"), self);
    EXPECT_EQ(texts[OD::DispMaximal]->calls, std::vector<std::string>{"setCaption(  1234)"});
    // PrSetMaximal only writes the caption. The member that the percentage is computed from keeps
    // its 3.
    EXPECT_EQ(d->get(OD::maximal).toNum(), 3);

    // NoDisp only counts.
    d->set(OD::NoDisp, Value(true));
    for (auto& [o, r] : texts)
        r->calls.clear();
    for (int i = 0; i < 4; ++i)
        xb::evalBlockWith(progress, self);
    xb::evalBlockWith(block("{|o| o:PrSetMaximal(9)}"), self);
    // Four more calls take the count from 4 to 8. Two of them fall on even counts, so the silence
    // comes from NoDisp and not from the skipping of odd records.
    EXPECT_EQ(d->get(OD::Aktuell).toNum(), 8);
    for (auto& [o, r] : texts)
        EXPECT_TRUE(r->calls.empty()) << ZemOutputDef::memberName(o);
}

TEST_F(OutputDefTest, PrinterDefaultsDirectory)
{
    // The blanks around the name must not reach the path: the directory expected below is "Meier".
    zem::ZemDef().set(zem::ZD::User, Value(" Meier  "));
    auto d = fresh();
    EXPECT_EQ(xb::evalBlockWith(block("{|o| o:PrSetdefaultdir()}"), Value(xb::ObjectRef(d))).toNum(), 0);
    EXPECT_EQ(d->get(OD::JobTempPath).toStr(), (base / "SYSTEM/USER/Meier/M0001").string());
    // The method creates the directory, it does not merely put the path together.
    EXPECT_TRUE(std::filesystem::is_directory(base / "SYSTEM/USER/Meier/M0001"));

    // The layer refuses the client's directory (a file stands in its place): the temporary directory.
    zem::ZemDef().set(zem::ZD::MAndNr, Value("M0002"));
    // The unnamed stream is closed at the end of this statement, so the file is complete before
    // the directory is asked for. A new client number is needed because the directory of M0001
    // exists by now.
    std::ofstream(base / "SYSTEM/USER/Meier/M0002") << "x";
    auto e = fresh();
    // Falling back is not reported as an error: the result is 0 as before, and only JobTempPath
    // shows which directory was taken.
    EXPECT_EQ(e->PrSetdefaultdir(), 0);
    EXPECT_EQ(e->get(OD::JobTempPath).toStr(), zem::PRnGetTempPath());
}

// The print dialog's controls: the e-mail box, the address field, the printer text and the preview box.
class SetupTest : public OutputDefTest {
protected:
    void SetUp() override
    {
        // The base comes first because it opens the job that the controls' tests work on.
        OutputDefTest::SetUp();
        ASSERT_TRUE(xbp::ensureGuiApplication());
        // The options dialog of the report layer has to open really here; the tests answer it
        // through the standard dialog hook.
        rp::setReportWindowsAllowed(true);
        dialog = std::make_shared<xbp::XbpDialog>();
        dialog->configure(xbp::appDesktop(), nullptr, {10, 10}, {400, 200}, {}, false);
        ASSERT_TRUE(dialog->create());
        auto area = dialog->drawingArea();
        mail = std::make_shared<xbp::XbpCheckBox>();
        mail->caption = "E-Mailversand : ";
        preview = std::make_shared<xbp::XbpCheckBox>();
        preview->caption = "Vorschau : ";
        address = std::make_shared<xbp::XbpSle>();
        printer = std::make_shared<xbp::XbpStatic>();
        int y = 10;
        for (xbp::PartRef p : {xbp::PartRef(mail), xbp::PartRef(preview), xbp::PartRef(address), xbp::PartRef(printer)}) {
            p->configure(area, nullptr, {10, y}, {200, 22});
            ASSERT_TRUE(p->create());
            y += 30;
        }
    }
    void TearDown() override
    {
        // The hook and the simulated printer failure are set through free functions and would
        // outlast the test object. One hook also captures locals of its test by reference, so it
        // must not be called after that test has ended.
        xbp::setStandardDialogHook({});
        rp::setPrinterInfoFails(false);
        dialog->destroy();
        OutputDefTest::TearDown();
    }
    Value v(const xbp::PartRef& p) { return Value(xb::ObjectRef(p)); }
    // Asks the report job itself for its medium, so a test sees whether a setting reached the
    // layer and not only the controls.
    std::string medium()
    {
        std::string m;
        rp::printGetOptionString(int(job), rp::kOptMedium, m);
        return m;
    }

    std::shared_ptr<xbp::XbpDialog> dialog;
    std::shared_ptr<xbp::XbpCheckBox> mail, preview;
    std::shared_ptr<xbp::XbpSle> address;
    std::shared_ptr<xbp::XbpStatic> printer;
};

TEST_F(SetupTest, EmailBoxSwitchesAddressPreviewAndMedium)
{
    auto d = fresh();
    // Ticked comes first, so the second round proves the way back: the address is locked again,
    // the preview released and the medium returned from PDF to PRN.
    for (bool on : {true, false}) {
        mail->setData(Value(on));
        xb::evalBlockWith(block("{|o, m, a, p, v| o:PrLLEmailSetup(m, a, p, v)}"), Value(xb::ObjectRef(d)), v(mail),
                          v(address), v(printer), v(preview));
        EXPECT_EQ(address->isEnabled(), on);
        EXPECT_EQ(preview->isEnabled(), !on);
        EXPECT_EQ(medium(), on ? "PDF" : "PRN");
        // The printer line names the destination the layer reports, without the buffer's ending.
        EXPECT_EQ(printer->caption.toStr(), on ? "PDF-Datei" : "Drucker");
    }
}

TEST_F(SetupTest, PrinterSetupFollowsTheDestinationChosen)
{
    auto d = fresh();
    d->set(OD::text, Value("Lagerliste"));
    // The test machine has no printer; a fax queue is one the printer destination can go to.
    ASSERT_EQ(rp::printSetFax(int(job), "faxausgang", "030 1234567"), 0);
    struct Case {
        const char* name;
        int destination;  // index in the options dialog's destination list; -1 cancel
        // The expected state of preview, mail box, its tick and address field after the dialog has
        // closed.
        bool previewOn, mailOn, mailTicked, addressOn;
    } cases[] = {
        {"cancelled: printer", -1, true, true, false, false},
        {"preview", 1, false, true, false, false},
        {"PDF or e-mail", 2, false, true, true, true},
    };
    for (const auto& c : cases) {
        // Every round starts from the same state: mail ticked and enabled, address enabled,
        // preview disabled. Otherwise a case could pass on what the one before it left behind.
        mail->setData(Value(true));
        mail->enable();
        address->enable();
        preview->disable();
        // Runs on the open dialog and answers it in the user's place. The widgets are found by
        // their object names, and a failed assertion in here leaves only the lambda, not the test.
        xbp::setStandardDialogHook([&](QWidget* w) {
            auto* dest = w->findChild<QComboBox*>("ziel");
            ASSERT_NE(dest, nullptr);
            if (c.destination < 0) {
                w->findChild<QPushButton*>("abbrechen")->click();
                return;
            }
            dest->setCurrentIndex(c.destination);
            w->findChild<QPushButton*>("ok")->click();
        });
        xb::evalBlockWith(block("{|o, w, p, v, m, a| o:PrLLPrinterSetup(w, p, v, m, a)}"), Value(xb::ObjectRef(d)),
                          v(dialog), v(printer), v(preview), v(mail), v(address));
        EXPECT_EQ(preview->isEnabled(), c.previewOn) << c.name;
        EXPECT_EQ(mail->isEnabled(), c.mailOn) << c.name;
        EXPECT_EQ(mail->getData().toBool(), c.mailTicked) << c.name;
        EXPECT_EQ(address->isEnabled(), c.addressOn) << c.name;
        EXPECT_FALSE(printer->caption.toStr().empty()) << c.name;
        EXPECT_TRUE(boxes.empty()) << c.name;
    }
    EXPECT_EQ(rp::printGetOption(int(job), 13), 8);

    // The printer cannot be read: message 2203, the controls as they were.
    rp::setPrinterInfoFails(true);
    // A marker text, so that any rewriting of the printer line would show.
    printer->setCaption(Value("vorher"));
    xbp::setStandardDialogHook([](QWidget* w) { w->findChild<QPushButton*>("ok")->click(); });
    d->PrLLPrinterSetup(v(dialog), v(printer), v(preview), v(mail), v(address));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].id, 2203);
    EXPECT_EQ(printer->caption.toStr(), "vorher");
    // These are the states the last round left, that of PDF or e-mail: preview locked, mail
    // ticked, address open. They have not been reset since, so the failed call must have left them
    // alone.
    EXPECT_FALSE(preview->isEnabled());
    EXPECT_TRUE(mail->getData().toBool());
    EXPECT_TRUE(address->isEnabled());
}

}  // namespace
}  // namespace outputtest
