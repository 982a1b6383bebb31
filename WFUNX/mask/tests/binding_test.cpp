// The record binding of a mask window: real controls laid out by the group layout over an order table
// of a fresh installation, read, compared, undone and saved under the record lock with history rows and
// audit stamps; the detail rows of a copied record following it on its first save.
#include "WFUNX/dictionary/tests/dictfixture.h"

#include "WFUNX/mask/alertbox.h"
#include "WFUNX/controls/datacontrols.h"
#include "WFUNX/controls/getcontroller.h"
#include "WFUNX/controls/xbpget.h"
#include "WFUNX/mask/binding.h"
#include "WFUNX/mask/layout.h"
#include "WFUNX/mask/opening.h"
#include "WFUNX/mask/tabpages.h"
#include "WFUNX/mask/zemdialog.h"
#include "WFUNX/registry/history.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/shell/messagebox.h"
#include "WFUNX/shell/msgnumbers.h"
#include "WFUNX/shell/records.h"
#include "WFUNX/shell/tableaccess.h"
#include "platform/macro/macro.h"
#include "platform/macro/registry.h"
#include "platform/tools/dates.h"
#include "platform/tools/format.h"
#include "platform/value/text.h"
#include "platform/xbp/appevent.h"
#include "platform/xbp/eventqueue.h"
#include "platform/xbp/guithread.h"
#include "app/tests/childrun.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPixmap>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <QWidget>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>
#include <map>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace bindingtest {
namespace {

using xb::Value;
using zem::GM;
namespace dbe = xb::dbe;
namespace xbp = xb::xbp;
namespace fsys = std::filesystem;

// The master table of the tests. AKTIV is a logical field and SPERRE a one-character field, so
// check boxes are tested over both kinds of storage. COPYNR holds the marker of a copied record.
// The stamp fields CHANGEUSER, CHANGEDATE and CHANGETIME are not declared here; the tests rely on
// the installation to add them.
const char* kAuftrag = R"(@ AUFTRAG | Aufträge
F NR     C  6 | Nummer
F NAME   C 20 | Name
F RABATT N  6 2 | Rabatt
F STUFE  N  1 | Stufe
F SEIT   D  8 | Seit
F AKTIV  L  1 | Aktiv
F SPERRE C  1 | Sperre
F LAND   C  3 | Land
F NOTIZ  M 10 | Notiz
F COPYNR C 10 | Kopie
I NR | NR | Nummer
)";
// Detail rows of an order. The index key begins with NR, the very field that the first save of a
// copied record rewrites, so a rewritten row moves within the index while others with the old key
// are still to be found.
const char* kPosten = R"(@ POSTEN | Positionen
F NR  C 10 | Auftrag
F ART C 10 | Artikel
I NR | NR+ART | Auftrag
)";
// A second detail table whose reference is one character longer than NR in POSTEN: it holds a
// constant in front of the order's number, as in "A100001".
const char* kTexte = R"(@ TEXTE | Texte
F REF  C 11 | Referenz
F TEXT C 20 | Text
I REF | REF+TEXT | Referenz
)";

std::vector<std::string> g_marks;  // what the combo box's mark function was called with
std::vector<bool> g_markLocked;    // whether the record was locked while it ran

std::string trimmed(const Value& v) { return std::string(xb::rtrim(v.toStr())); }
// A stored value as text: a date as dd.mm.yyyy, a logical as J/N.
std::string historyOf(const Value& v)
{
    if (v.isDate())
        return xb::dtoc(v.asDate());
    if (v.isLogical())
        return v.asBool() ? "J" : "N";
    return trimmed(v);
}

// The label the mask shows beside a field (the memo has none: its field's name stands for it).
std::string labelOf(const std::string& field)
{
    // The texts must match the titles given to GrpTxtPos in Binding::mask, without the trailing
    // colon: "Gesperrt : " there is "Gesperrt" here. The tests search for them in the question
    // shown to the user.
    static const std::map<std::string, std::string> labels{{"NAME", "Name"}, {"RABATT", "Rabatt"},
                                                           {"SEIT", "Seit"}, {"AKTIV", "Aktiv"},
                                                           {"SPERRE", "Gesperrt"}, {"LAND", "Land"}};
    const auto it = labels.find(field);
    return it == labels.end() ? field : it->second;
}

// Compiles macro source into a block. A text that does not compile is reported as a failure, but
// the test goes on with whatever block came back.
Value block(const std::string& text)
{
    auto c = xb::compileText(text);
    EXPECT_TRUE(c.ok()) << text;
    return c.block;
}

// A mask as the record masks lay it out: edit fields, check boxes, a combo box, a memo and a radio group.
struct Mask {
    // The pointers are empty until Binding::mask has laid out the controls; that method checks
    // that the group's controls were really created.
    std::shared_ptr<zem::XbpZemDialog> d;
    std::shared_ptr<zem::XbpGet> name, rabatt, seit;
    std::shared_ptr<zem::XbpchkBox> aktiv, sperre;
    std::shared_ptr<zem::XbpGetCombobox> land;
    std::shared_ptr<zem::XbpGetMemo> notiz;
    std::shared_ptr<zem::XbpZemRadioGroup> stufe;
};

// Gives each test its own installation with two order records, the table open under the alias
// AUFTRAG, and a message box function that answers by itself. Tests build a window with mask() or
// showing(), edit it through the helpers, save, and then compare the files with what was expected.
class Binding : public dicttest::DictRuntimeTest {
protected:
    void SetUp() override
    {
        DictRuntimeTest::SetUp();
        ASSERT_TRUE(xbp::ensureGuiApplication());
        zem::registerMaskFunctions();
        zem::registerHistoryFunctions();
        zem::ZemDef().set(zem::ZD::ZemTEstWindow, Value(true));
        // The choices of the LAND combo box. The part before " - " is what the field stores: item
        // 2 is saved as "A-1". That code contains a hyphen itself, so cutting the entry at its
        // first hyphen would store only "A".
        zem::ZemDef().set(zem::ZD::LaenderCodes,
                          Value::array({Value("D  - Deutschland"), Value("A-1 - Österreich Zone 1")}));
        fsys::path folder = root / "install";
        fsys::create_directories(folder / "dictionary");
        // Only these dictionary files and the message texts come from the repository; the three
        // test tables are written beside them, so createInstallation builds a small database that
        // contains both.
        for (const char* f : {"DSTRUCD.txt", "DSTRUCS.txt", "RUNERROR.txt", "DATAREF.txt", "DBCHANGE.txt", "DSTRUCC.txt"})
            fsys::copy_file(dicttest::repoInstall() / "dictionary" / f, folder / "dictionary" / f);
        fsys::copy_file(dicttest::repoInstall() / "messages.txt", folder / "messages.txt");
        std::ofstream(folder / "dictionary" / "AUFTRAG.txt") << kAuftrag;
        std::ofstream(folder / "dictionary" / "POSTEN.txt") << kPosten;
        std::ofstream(folder / "dictionary" / "TEXTE.txt") << kTexte;
        std::string error;
        ASSERT_TRUE(zem::createInstallation((root / "base").string(), folder.string(), &error)) << error;
        zem::ZemDef().set(zem::ZD::NetDelay, Value(1));
        zem::ZemDef().set(zem::ZD::DoDbhistorie, Value(true));
        // Record 1 has a value in the fields the mask shows. Record 2 leaves out SEIT and NOTIZ
        // and has false, zero or "N" elsewhere, so reading one after the other reveals a control
        // that keeps an old value. The tests quote these values.
        dicttest::fill(path("AUFTRAG"),
                       {{{"NR", Value("100001")}, {"NAME", Value("Dorn")}, {"RABATT", Value(2.5)}, {"STUFE", Value(2)},
                         {"SEIT", Value(xb::Date::fromYmd(2024, 3, 15))}, {"AKTIV", Value(true)},
                         {"SPERRE", Value("J")}, {"LAND", Value("D")}, {"NOTIZ", Value("Erste Zeile")}},
                        {{"NR", Value("100002")}, {"NAME", Value("Alt")}, {"RABATT", Value(0)}, {"STUFE", Value(1)},
                         {"AKTIV", Value(false)}, {"SPERRE", Value("N")}, {"LAND", Value("A-1")}}});
        // Notes the number of the message and answers 1, which the tests on overwriting use as
        // yes. No test has to wait for a user, and a test can check afterwards which messages came
        // and in what order.
        previousBox = zem::setMessageBoxFn([this](const zem::MessageBox& box) {
            shown.push_back(box.id);
            return 1;
        });
        // The mark function of the LAND combo box. It records the text in the box and whether the
        // table's current record was locked at that moment, which is how the tests see on which
        // side of the lock it ran.
        xb::registerFunction("BINDINGMARK", [](xb::Args a) {
            auto combo = std::dynamic_pointer_cast<zem::XbpGetCombobox>(xb::arg(a, 0).isObject() ? xb::arg(a, 0).asObject() : nullptr);
            g_marks.push_back(combo ? combo->editBuffer() : "?");
            const dbe::WorkArea* wa = dbe::areaByAlias("AUFTRAG");
            g_markLocked.push_back(wa && wa->isLocked(wa->recNo()));
            return Value(true);
        });
        // These lists are globals and outlive the fixture, so entries of an earlier test must go.
        g_marks.clear();
        g_markLocked.clear();
        ASSERT_TRUE(zem::NeUse(Value("AUFTRAG")));
        cursor = std::make_unique<zem::LayoutCursor>();
    }
    void TearDown() override
    {
        cursor.reset();
        // Windows are destroyed and their events drained before the base class tears down the
        // runtime; handlers that run during destruction still find the tables and the registry.
        for (auto& p : xbp::topLevelParts())
            p->destroy();
        drain();
        // The installed function refers to this fixture and must not stay behind when the fixture
        // is gone.
        zem::setMessageBoxFn(previousBox);
        zem::setMskDbHistorie(nullptr);
        zem::MskResetRegistry();
        DictRuntimeTest::TearDown();
    }

    static std::string path(const char* name, const char* dir = "M") { return dicttest::path(name, dir); }

    // Lets Qt deliver what is pending and then empties the application's own event queue. The
    // events taken there are thrown away and not dispatched, so a test that needs one of them
    // handled has to call the handler itself.
    static void drain()
    {
        QCoreApplication::processEvents();
        auto q = xbp::currentEventQueue();
        xbp::AppEventRec ev;
        // The deadline is the present moment, so take() returns at once when the queue is empty
        // and the loop ends.
        while (q->take(ev, std::chrono::steady_clock::now())) {
        }
    }

    // A window registered under its mask name; rights NIL: no controller.
    std::shared_ptr<zem::XbpZemDialog> window(const std::string& maske, const Value& rights = Value("KLMNS"),
                                              const Value& parent = Value(), bool registered = true)
    {
        auto d = std::make_shared<zem::XbpZemDialog>();
        d->title = "Auftrag";
        d->m(zem::ZM::ZemMaske) = Value(maske);
        d->configure(xbp::appDesktop(), nullptr, {40, 40}, {560, 330}, {}, true);
        EXPECT_TRUE(d->create());
        d->setName(7);
        // An unregistered window is a case of its own: its rights are then not recorded anywhere,
        // because the controller is created only in this branch.
        if (registered) {
            zem::MaskRegistration reg;
            reg.window = Value(d);
            if (!rights.isNil()) {
                auto controller = std::make_shared<zem::XbpGetController>();
                controller->Rights = rights;
                reg.controller = Value(controller);
            }
            // Names the mask whose rights count when this window has no controller; NIL means
            // there is no such mask.
            reg.parentName = parent;
            zem::MskRegister(maske, reg);
        }
        drain();
        return d;
    }

    // The full mask over alias: group with fields, check boxes and combo box, memo and radio group beside it.
    Mask mask(const std::string& maske, const std::string& alias = "AUFTRAG", const Value& rights = Value("KLMNS"))
    {
        // The controls are created in a fixed order: name, discount, date, the two check boxes,
        // the combo box, then memo and radio group. The expected history rows follow that order,
        // so moving a control here changes what the tests must compare.
        Mask m;
        m.d = window(maske, rights);
        zem::GroupArgs a;
        a.owner = Value(m.d->drawingArea());
        a.y = Value(100);
        a.lx = Value(540);
        a.ly = Value(200);
        a.titel = Value("Auftrag");
        auto g = zem::GrpStdOPen(a);
        // The fields of the group are bound to this alias and not to a fixed table name, which
        // lets a test put a second mask over the same table opened under another alias.
        g->grpAlias = Value(alias);
        // Sets the starting row of the group's layout. The calls that follow give a label or a
        // field but no y of their own, so their order decides the rows.
        cursor->V_y = Value(10);
        zem::GrpTxtPos(*g, {.titel = "Name : ", .x = 5});
        m.name = zem::GrpFieldPos(*g, {.field = "NAME"});
        zem::GrpTxtPos(*g, {.titel = "Rabatt : ", .x = 5});
        m.rabatt = zem::GrpFieldPos(*g, {.field = "RABATT"});
        zem::GrpTxtPos(*g, {.titel = "Seit : ", .x = 5});
        m.seit = zem::GrpFieldPos(*g, {.field = "SEIT"});
        zem::GrpTxtPos(*g, {.titel = "Aktiv : ", .x = 5});
        m.aktiv = zem::GrpCBoxPos(*g, {.field = "AKTIV"});
        zem::GrpTxtPos(*g, {.titel = "Gesperrt : ", .x = 5});
        m.sperre = zem::GrpCBoxPos(*g, {.field = "SPERRE"});
        zem::GrpTxtPos(*g, {.titel = "Land : ", .x = 5});
        // The mark function is given by name and found among the registered functions; SetUp
        // registers it in upper case.
        m.land = zem::GrpComboBox(*g, {.field = "LAND", .lx = 200, .comboArt = 1, .mark = "BindingMark"});
        m.notiz = std::make_shared<zem::XbpGetMemo>();
        m.notiz->configure(m.d->drawingArea(), nullptr, {10, 10}, {300, 80});
        m.notiz->OrgField = Value(alias + "->NOTIZ");
        // Memo and radio group stand outside the group and carry their own link to the field: the
        // block called with NIL reads the field, called with a value it stores that value.
        m.notiz->dataLink = block("{|x| iif(x == NIL, " + alias + "->NOTIZ, " + alias + "->NOTIZ := x)}");
        EXPECT_TRUE(m.notiz->create());
        m.stufe = std::make_shared<zem::XbpZemRadioGroup>();
        m.stufe->captions = {"eins", "zwei", "drei"};
        m.stufe->dataLink = block("{|x| iif(x == NIL, " + alias + "->STUFE, " + alias + "->STUFE := x)}");
        m.stufe->configure(m.d->drawingArea(), nullptr, {330, 10}, {120, 80});
        EXPECT_TRUE(m.stufe->create());
        // Reports a control that the layout failed to create here, before a test uses its pointer.
        EXPECT_TRUE(m.name && m.rabatt && m.seit && m.aktiv && m.sperre && m.land);
        drain();
        return m;
    }

    // The mask showing the first record, as after the list settled on it.
    Mask showing(const std::string& maske)
    {
        Mask m = mask(maske);
        goTo(1);
        zem::ZemReadData(*m.d);
        return m;
    }

    // What the user does to a control.
    static void type(const std::shared_ptr<zem::XbpGet>& f, const Value& v)
    {
        // Leaves the field in the state typing would: new value, changed flag and displayed text.
        // No key events are sent, so a test that sets only one of the three would leave the
        // control inconsistent.
        f->m(GM::value) = v;
        f->m(GM::changed) = Value(true);
        f->SetEditBuffer(v);
    }
    static void tick(const std::shared_ptr<zem::XbpchkBox>& b, bool on)
    {
        // The changed flag is set even when the box already had this state. A test uses that to
        // make a box that counts as edited while showing what it read.
        b->setSelected(on);
        b->setChanged(true);
    }
    static void choose(const std::shared_ptr<zem::XbpGetCombobox>& c, int item)
    {
        // Items count from one: 1 is the entry for "D", 2 the entry for "A-1".
        c->setCurrentItem(item);
        c->setChanged(true);
    }
    static void note(const std::shared_ptr<zem::XbpGetMemo>& m, const std::string& text)
    {
        m->setEditBuffer(text);
        m->setChanged(true);
    }

    // Opens a work area of its own on the file, so it reports what has really been stored and not
    // what the AUFTRAG area holds in its record buffer. A file that does not open or a record that
    // does not exist gives "?", which then fails the comparison. Trailing blanks of character
    // fields are removed.
    static Value stored(const char* field, uint32_t rec = 1, const char* table = "AUFTRAG")
    {
        xb::ErrorRef err;
        auto wa = dbe::WorkArea::open({path(table), "", true, true}, err);
        if (!wa || !wa->goTo(rec))
            return Value("?");
        Value v = wa->fieldGet(wa->fieldPos(field));
        return v.isString() ? Value(std::string(xb::rtrim(v.asStr()))) : v;
    }
    static std::string text(const char* field, uint32_t rec = 1, const char* table = "AUFTRAG")
    {
        return stored(field, rec, table).toStr();
    }
    // The change history as "FELD|CHANGES|ORIGINAL".
    static std::vector<std::string> history()
    {
        return dicttest::records(path("DBCHANGE"), {"FELD", "CHANGES", "ORIGINAL"});
    }
    // The alias must be open, since the area is used unchecked. Record 0 puts the table past its
    // last row, which one test uses on purpose.
    static void goTo(uint32_t rec, const char* alias = "AUFTRAG") { dbe::areaByAlias(alias)->goTo(rec); }

    // Numbers of the message boxes in the order they appeared; an empty list at the end of a test
    // means that the user would have seen none.
    std::vector<int> shown;
    zem::MessageBoxFn previousBox;
    std::unique_ptr<zem::LayoutCursor> cursor;
};

// A second process holding a record lock until told to end.
class Holder {
public:
    // Returns only after the child process has reported on its lock, so a test can rely on
    // locked() at once. The lock has to come from another process because the tests are about a
    // record held by another station.
    Holder(const std::string& table, uint32_t rec)
    {
        if (pipe(toChild_) != 0 || pipe(toParent_) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            // The fork copies the open work areas of the test. The child closes them and opens the
            // table itself, so the lock it takes is its own.
            dbe::DbCloseAll();
            bool ok = dbe::DbUseArea(true, "FOXCDX", table, "HOLD", true, false) && dbe::DbGoto(rec) && dbe::DbRLock();
            // One byte tells the parent how it went: 'L' for locked, 'F' when opening, positioning
            // or locking failed. The child then waits in the read that follows until release()
            // writes a byte.
            char c = ok ? 'L' : 'F';
            (void)!write(toParent_[1], &c, 1);
            (void)!read(toChild_[0], &c, 1);
            // Leaves without running the exit handlers and destructors copied from the test
            // process. The end of the process gives up the record lock.
            _exit(0);
        }
        char c = 0;
        locked_ = read(toParent_[0], &c, 1) == 1 && c == 'L';
    }
    ~Holder() { release(); }
    bool locked() const { return locked_; }
    void release()
    {
        // May be called by hand and again by the destructor: after the first call pid_ is 0 and
        // nothing more happens. A failed fork ends here as well.
        if (pid_ <= 0)
            return;
        char c = 'x';
        (void)!write(toChild_[1], &c, 1);
        int status = 0;
        // Waits for the child's end, so the lock is really gone when release() returns and the
        // next save cannot collide with it.
        waitpid(pid_, &status, 0);
        pid_ = 0;
    }

private:
    int toChild_[2] = {-1, -1}, toParent_[2] = {-1, -1};
    pid_t pid_ = 0;
    bool locked_ = false;
};

// Follows one mask through its whole life: read two records, edit and undo each kind of control,
// save them together, and save again without edits.
TEST_F(Binding, EachControlKindIsReadComparedUndoneAndWritten)
{
    Mask m = mask("700M");
    // Record 2 is read first because it holds the empty and false values. Reading record 1
    // afterwards shows that each control takes the new value over the old one.
    goTo(2);
    zem::ZemReadData(*m.d);
    EXPECT_EQ(trimmed(m.name->m(GM::value)), "Alt");
    EXPECT_FALSE(m.aktiv->isSelected());
    // The cargo of a check box is its last read or written state as "J" or "N", whether the field
    // behind it is logical or a character. It is checked again after the save, when it must have
    // followed.
    EXPECT_EQ(m.aktiv->cargo.toStr(), "N");
    EXPECT_EQ(m.sperre->cargo.toStr(), "N");
    EXPECT_EQ(m.notiz->editBuffer(), "");
    EXPECT_EQ(m.stufe->editBuffer(), 1) << "the radio group is read although its buttons are its children";
    EXPECT_EQ(g_marks, std::vector<std::string>{"A-1"}) << "the selection callback ran once, with the value read";
    EXPECT_FALSE(zem::ZemHasChanged(*m.d));

    goTo(1);
    zem::ZemReadData(*m.d);
    EXPECT_EQ(trimmed(m.name->m(GM::value)), "Dorn");
    EXPECT_EQ(m.rabatt->m(GM::value).toNum(), 2.5);
    EXPECT_TRUE(m.aktiv->isSelected());
    EXPECT_EQ(m.aktiv->cargo.toStr(), "J");
    EXPECT_TRUE(m.sperre->isSelected());
    EXPECT_EQ(m.notiz->editBuffer(), "Erste Zeile");
    EXPECT_EQ(m.stufe->editBuffer(), 2);

    // Every kind counts as a change on its own, and undo takes each back.
    const std::vector<std::pair<const char*, std::function<void()>>> edits = {
        {"edit field", [&] { type(m.name, Value("Neu")); }},
        {"check box", [&] { tick(m.aktiv, false); }},
        {"combo box", [&] { choose(m.land, 2); }},
        {"memo", [&] { note(m.notiz, "Zweite Zeile"); }},
        {"radio group", [&] { m.stufe->setData(Value(3)); }},
    };
    // One edit at a time, each undone before the next, so a kind of control that is not compared
    // cannot hide behind another that is.
    for (const auto& [what, edit] : edits) {
        edit();
        EXPECT_TRUE(zem::ZemHasChanged(*m.d)) << what;
        zem::ZemUndo(*m.d);
        EXPECT_FALSE(zem::ZemHasChanged(*m.d)) << what;
    }
    EXPECT_EQ(trimmed(m.name->m(GM::value)), "Dorn");
    EXPECT_TRUE(m.aktiv->isSelected());
    EXPECT_EQ(m.notiz->editBuffer(), "Erste Zeile");
    EXPECT_EQ(m.stufe->editBuffer(), 2);

    // Written: every kind, the number typed over with its own value left out.
    type(m.name, Value("Neu"));
    // The discount is typed over with the value it already has. The field is flagged as changed,
    // yet nothing differs from the record, so the history further down has no row for RABATT.
    type(m.rabatt, Value(2.5));
    type(m.seit, Value(xb::Date::fromYmd(2025, 1, 2)));
    tick(m.aktiv, false);
    tick(m.sperre, false);
    choose(m.land, 2);
    note(m.notiz, "Zweite Zeile");
    m.stufe->setData(Value(3));
    ASSERT_TRUE(zem::ZemWriteData(*m.d, Value("AUFTRAG")));
    EXPECT_EQ(text("NAME"), "Neu");
    EXPECT_EQ(stored("SEIT").asDate(), xb::Date::fromYmd(2025, 1, 2));
    EXPECT_FALSE(stored("AKTIV").asBool());
    EXPECT_EQ(text("SPERRE"), "N");
    EXPECT_EQ(text("LAND"), "A-1");
    EXPECT_EQ(text("NOTIZ"), "Zweite Zeile");
    EXPECT_EQ(stored("STUFE").toNum(), 3);
    EXPECT_EQ(text("CHANGEUSER"), "TESTER");
    EXPECT_EQ(stored("CHANGEDATE").asDate(), xb::Date::today());
    EXPECT_EQ(text("CHANGETIME").size(), 8u);
    EXPECT_EQ(text("NAME", 2), "Alt") << "the other record is untouched";
    EXPECT_EQ(m.aktiv->cargo.toStr(), "N");
    EXPECT_EQ(m.sperre->cargo.toStr(), "N");
    EXPECT_FALSE(zem::ZemHasChanged(*m.d)) << "a written control no longer counts as changed";
    EXPECT_EQ(dbe::areaByAlias("AUFTRAG")->recNo(), 1u);
    EXPECT_FALSE(dbe::areaByAlias("AUFTRAG")->isLocked(1));
    // One row for each field that really changed. The LAND row shows the chosen list text as the
    // new value and the stored code as the old one; the row of the radio group shows its new
    // number without a field name or an old value.
    EXPECT_EQ(history(), (std::vector<std::string>{"NAME|Neu|Dorn", "SEIT|" + xb::dtoc(xb::Date::fromYmd(2025, 1, 2)) +
                                                       "|" + xb::dtoc(xb::Date::fromYmd(2024, 3, 15)),
                                                   "AKTIV|N|J", "SPERRE|N|J", "LAND|A-1 - Österreich Zone 1|D",
                                                   "NOTIZ|Zweite Zeile|Erste Zeile", xb::xbStr(Value(3)) + "|"}));
    EXPECT_TRUE(shown.empty());

    // A second save without edits changes nothing.
    EXPECT_FALSE(zem::ZemWriteData(*m.d, Value("AUFTRAG")));
    EXPECT_EQ(history().size(), 7u);

    // The windows of this Part in the gallery: the bound mask after the save.
    m.d->widget()->show();
    drain();
    QPixmap shot = m.d->widget()->grab();
    const QString file = (QString(MASK_GALLERY_DIR) + QStringLiteral("/mask_record_binding.png"));
    ASSERT_TRUE(shot.save(file));
    // A picture of the mask with its controls is larger than this; a smaller file would mean that
    // nothing was drawn.
    EXPECT_GT(QFileInfo(file).size(), 1000);
}

// The letter "K" among the rights decides whether a mask may save. A window without a controller
// takes the rights of its parent, and with no controller on either side the save goes through.
TEST_F(Binding, RightsOfTheMaskOrOfItsParentDecide)
{
    // Two masks that serve only as parents: 710M has the letter "K", 711M does not.
    window("710M", Value("KLMNS"));
    window("711M", Value("LMNS"));
    struct Case {
        const char* maske;
        Value rights, parent;
        bool registered, written;
    } cases[] = {
        {"720M", Value("KLMNS"), Value(), true, true},
        {"721M", Value("LMNS"), Value(), true, false},
        {"722", Value(), Value("711M"), true, false},  // a memo dialog under a mask without "K"
        {"723", Value(), Value("710M"), true, true},
        {"724", Value(), Value(), true, true},  // no controller anywhere: the dialog's own save
        {"725", Value("KLMNS"), Value(), false, false},  // never registered
    };
    for (const Case& c : cases) {
        auto d = window(c.maske, c.rights, c.parent, c.registered);
        zem::GroupArgs a;
        a.owner = Value(d->drawingArea());
        a.y = Value(10);
        a.ly = Value(100);
        auto g = zem::GrpStdOPen(a);
        g->grpAlias = Value("AUFTRAG");
        auto f = zem::GrpFieldPos(*g, {.field = "NAME", .x = 100, .y = 10});
        goTo(1);
        zem::ZemReadData(*d);
        // The cases share record 1, so the name before a save is the one the last permitted case
        // left: 721M is refused and must still find "Name 720M".
        const std::string before = text("NAME");
        type(f, Value(std::string("Name ") + c.maske));
        EXPECT_EQ(zem::ZemWriteData(*d, Value("AUFTRAG")), c.written) << c.maske;
        EXPECT_EQ(text("NAME"), c.written ? std::string("Name ") + c.maske : before) << c.maske;
        // Holds for the permitted and the refused cases alike: neither path may leave the record
        // locked.
        EXPECT_FALSE(dbe::areaByAlias("AUFTRAG")->isLocked(1)) << c.maske;
    }
    // A refusal for want of rights is silent; the caller learns of it only from the returned
    // false.
    EXPECT_TRUE(shown.empty());
}

// A save that cannot lock the record must fail as a whole and lose nothing: the message comes
// once, the file and the history stay as they were, and the field keeps both its new value and its
// changed flag.
TEST_F(Binding, ALockHeldElsewhereKeepsTheEdits)
{
    Mask m = showing("700M");
    type(m.name, Value("Gesperrt"));
    {
        // The inner block limits the holder's life: its destructor ends the other process, and the
        // save after the block finds the record free.
        Holder other(path("AUFTRAG"), 1);
        ASSERT_TRUE(other.locked());
        EXPECT_FALSE(zem::ZemWriteData(*m.d, Value("AUFTRAG")));
        EXPECT_EQ(shown, std::vector<int>{zem::msg::RecordLockFailed});
        EXPECT_EQ(text("NAME"), "Dorn");
        EXPECT_TRUE(m.name->Changed());
        EXPECT_EQ(m.name->m(GM::value).toStr(), "Gesperrt");
        EXPECT_TRUE(history().empty());
    }
    EXPECT_TRUE(zem::ZemWriteData(*m.d, Value("AUFTRAG"))) << "released: the kept edit is saved";
    EXPECT_EQ(text("NAME"), "Gesperrt");
}

// Lets the write fail at the last step, after the edits have been put into the record, and checks
// that everything is taken back: record buffer, stored fields, stamps, history and lock. The edits
// themselves must survive in the mask for another try.
TEST_F(Binding, AFailingCommitKeepsTheEditsAndWritesNoStamps)
{
    Mask m = showing("700M");
    type(m.name, Value("Neu"));
    // Long enough that the memo file has to grow to take it.
    const std::string longText(4000, 'x');
    note(m.notiz, longText);

    // The memo file may not grow: the commit cannot store the memo.
    std::signal(SIGXFSZ, SIG_IGN);
    // The limit applies to the whole process and is set to the present size of the memo file, so a
    // write beyond that end fails. With SIGXFSZ ignored the write returns an error where it would
    // otherwise end the test process.
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit tight = saved;
    tight.rlim_cur = rlim_t(fsys::file_size(zem::GenFname("AUFTRAG", Value("M"), Value("B"))));
    setrlimit(RLIMIT_FSIZE, &tight);
    const bool written = zem::ZemWriteData(*m.d, Value("AUFTRAG"));
    // Put back before the first check, since the checks, later saves and other tests write files
    // too.
    setrlimit(RLIMIT_FSIZE, &saved);

    EXPECT_FALSE(written);
    EXPECT_EQ(shown, std::vector<int>{zem::msg::SaveFailed});
    // The name alone would have fitted into the table; it is not stored either, because the save
    // stands or falls as one.
    EXPECT_EQ(text("NAME"), "Dorn");
    EXPECT_EQ(text("CHANGEUSER"), "");
    EXPECT_TRUE(history().empty());
    EXPECT_TRUE(m.name->Changed());
    EXPECT_EQ(m.name->m(GM::value).toStr(), "Neu");
    EXPECT_EQ(trimmed(m.name->m(GM::original)), "Dorn") << "undo still goes back to the stored value";
    EXPECT_TRUE(m.notiz->isChanged());
    EXPECT_EQ(m.notiz->editBuffer(), longText);
    EXPECT_FALSE(dbe::areaByAlias("AUFTRAG")->isLocked(1));
    // Field 2 is NAME. It is read from the mask's own work area this time, as the file alone would
    // not show an edited value left in the buffer.
    EXPECT_EQ(std::string(xb::rtrim(dbe::areaByAlias("AUFTRAG")->fieldGet(2).toStr())), "Dorn")
        << "the record buffer holds the stored record again";

    ASSERT_TRUE(zem::ZemWriteData(*m.d, Value("AUFTRAG"))) << "the next save stores the kept edits";
    EXPECT_EQ(text("NAME"), "Neu");
    EXPECT_EQ(text("NOTIZ"), longText);
    EXPECT_EQ(text("CHANGEUSER"), "TESTER");
    // One row each for the name and the memo, both from the second save; the failed one left none.
    EXPECT_EQ(history().size(), 2u);
}

// A field's PreSaveBlock can refuse its own value. The refusal concerns that field only: the rest
// of the mask is still saved, and the stamps are set only if something was written.
TEST_F(Binding, AVetoedWriteShowsTheStoredValueAndStampsOnlyWhatWasWritten)
{
    Mask m = showing("700M");
    // Answers .F. whatever it is given, so this field is refused in both saves below.
    m.name->m(GM::PreSaveBlock) = block("{|o| .F.}");
    type(m.name, Value("Abgelehnt"));
    EXPECT_FALSE(zem::ZemWriteData(*m.d, Value("AUFTRAG"))) << "nothing was saved";
    // A refused field goes back to the stored value and loses its changed flag; unlike after a
    // failed lock, the typed text is not kept.
    EXPECT_EQ(trimmed(m.name->m(GM::value)), "Dorn");
    EXPECT_FALSE(m.name->Changed());
    EXPECT_EQ(text("NAME"), "Dorn");
    EXPECT_EQ(text("CHANGEUSER"), "");
    EXPECT_TRUE(history().empty());

    type(m.name, Value("Abgelehnt"));
    type(m.seit, Value(xb::Date::fromYmd(2026, 6, 1)));
    // The same refused name together with a date that may be written: the save now counts as done,
    // with one history row for SEIT.
    EXPECT_TRUE(zem::ZemWriteData(*m.d, Value("AUFTRAG")));
    EXPECT_EQ(text("NAME"), "Dorn");
    EXPECT_EQ(stored("SEIT").asDate(), xb::Date::fromYmd(2026, 6, 1));
    EXPECT_EQ(text("CHANGEUSER"), "TESTER");
    EXPECT_EQ(history().size(), 1u);
}

// The mask holds nothing but a radio group, so the result of each save depends on the comparison
// of its button with the record alone.
TEST_F(Binding, ARadioGroupIsWrittenOnlyWhenItDiffers)
{
    auto d = window("730M");
    auto r = std::make_shared<zem::XbpZemRadioGroup>();
    r->captions = {"eins", "zwei", "drei"};
    r->dataLink = block("{|x| iif(x == NIL, AUFTRAG->STUFE, AUFTRAG->STUFE := x)}");
    r->configure(d->drawingArea(), nullptr, {10, 10}, {120, 80});
    ASSERT_TRUE(r->create());
    goTo(1);
    zem::ZemReadData(*d);
    EXPECT_FALSE(zem::ZemHasChanged(*d));
    // Nothing was chosen since the read, so the save reports false and leaves neither a stamp nor
    // a history row.
    EXPECT_FALSE(zem::ZemWriteData(*d, Value("AUFTRAG")));
    EXPECT_EQ(text("CHANGEUSER"), "");
    EXPECT_TRUE(history().empty());

    // A record read after another shows its own value: a stale button would be written into it.
    goTo(2);
    zem::ZemReadData(*d);
    EXPECT_EQ(r->editBuffer(), 1);
    EXPECT_FALSE(zem::ZemWriteData(*d, Value("AUFTRAG")));

    // setData alone is enough here; unlike the helpers for the other controls, no changed flag is
    // set by the test.
    r->setData(Value(3));
    EXPECT_TRUE(zem::ZemWriteData(*d, Value("AUFTRAG")));
    EXPECT_EQ(stored("STUFE", 2).toNum(), 3);
    // Record 1 was shown before and must not receive the choice made on record 2.
    EXPECT_EQ(stored("STUFE", 1).toNum(), 2);
    EXPECT_EQ(history(), std::vector<std::string>{xb::xbStr(Value(3)) + "|"});
}

// Both masks read the record before either saves. The later save must write only the field its
// user changed, or it would put the old name back over the new one.
TEST_F(Binding, TwoStationsSavingTwoFieldsKeepBoth)
{
    // The same table opened a second time under another alias has its own record buffer and stands
    // for the second station within one process.
    ASSERT_TRUE(zem::NeUse(Value("AUFTRAG"), Value("ANDERS")));
    Mask here = mask("740M");
    Mask there = mask("741M", "ANDERS");
    goTo(1);
    goTo(1, "ANDERS");
    zem::ZemReadData(*here.d);
    zem::ZemReadData(*there.d);
    type(here.name, Value("Hier"));
    type(there.rabatt, Value(7.25));
    ASSERT_TRUE(zem::ZemWriteData(*here.d, Value("AUFTRAG")));
    ASSERT_TRUE(zem::ZemWriteData(*there.d, Value("ANDERS")));
    EXPECT_EQ(text("NAME"), "Hier");
    // The second mask still holds the name "Dorn" it read at the start; that "Hier" survives shows
    // that untouched fields are not written.
    EXPECT_EQ(stored("RABATT").toNum(), 7.25);
    EXPECT_TRUE(shown.empty()) << "each station changed its own field: no question";
    // The later save of a field records the value it overwrote; it was stored here after there read it,
    // so it is overwritten only on confirmation.
    type(there.name, Value("Dort"));
    // This mask read "Dorn" while the record now holds "Hier", so the save asks. The message
    // function of SetUp answers yes.
    ASSERT_TRUE(zem::ZemWriteData(*there.d, Value("ANDERS")));
    EXPECT_EQ(shown, std::vector<int>{zem::msg::StoredElsewhere});
    EXPECT_EQ(text("NAME"), "Dort");
    // The old value in the row is "Hier", what the save replaced, and not "Dorn", what the mask
    // had read.
    EXPECT_EQ(history().back(), "NAME|Dort|Hier");
}

// Stores a field of a record of a table from another process, as a second workstation does.
void storeElsewhere(const std::string& table, uint32_t rec, const char* field, const Value& v)
{
    // A forked process does the write, and the parent waits for its end, so the new value is in
    // the file when this returns. The child opens the table afresh, as the one in Holder does, and
    // passes success or failure on in its exit code.
    const pid_t pid = fork();
    if (pid == 0) {
        dbe::DbCloseAll();
        bool ok = dbe::DbUseArea(true, "FOXCDX", table, "OTHER", true, false) && dbe::DbGoto(rec) && dbe::DbRLock();
        if (ok) {
            dbe::FieldPut(field, v);
            ok = dbe::DbCommit();
        }
        dbe::DbUnlock();
        _exit(ok ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // A failed assertion here leaves only this function. The failure is recorded, but the calling
    // test continues.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other station stored " << field;
}

// A field this mask read and the user changed, stored anew by another process meanwhile: the save asks
// (question 2462 naming the field and both values) before it overwrites; declined, the mask shows the
// other station's value and keeps the user's other edits. Fields only one side changed merge silently.
TEST_F(Binding, AFieldStoredElsewhereSinceItWasReadIsOverwrittenOnlyWhenConfirmed)
{
    struct Case {
        const char* name;
        const char* otherField;
        Value otherValue;
        Value typedName;  // NIL: the name is not edited
        Value typedRabatt;
        int answer;       // 1 yes, 2 no
        bool asked;
        const char* storedName;  // afterwards
        double storedRabatt;
    };
    // The cases differ in who changed what. A question is expected only when both sides changed
    // the same field to different values. In the declined case with two edits the name stays
    // "Dort" while the discount of 3.0 is still stored: the answer counts for one field, not for
    // the save.
    const Case cases[] = {
        {"another field: merged", "RABATT", Value(9.5), Value("Hier"), Value(), 1, false, "Hier", 9.5},
        {"the same field, confirmed", "NAME", Value("Dort"), Value("Hier"), Value(), 1, true, "Hier", 2.5},
        {"the same field, declined", "NAME", Value("Dort"), Value("Hier"), Value(3.0), 2, true, "Dort", 3.0},
        {"the same value on both stations", "NAME", Value("Hier"), Value("Hier"), Value(), 2, false, "Hier", 2.5},
        {"a number, declined", "RABATT", Value(9.5), Value(), Value(4.0), 2, true, "Dorn", 9.5},
    };
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases work on record 1, so it is put back to the values they assume before the mask
        // reads it.
        storeElsewhere(path("AUFTRAG"), 1, "NAME", Value("Dorn"));
        storeElsewhere(path("AUFTRAG"), 1, "RABATT", Value(2.5));
        // Each case gets a mask name of its own, from 760M to 764M, and with it its own entry in
        // the registry.
        Mask m = mask("76" + std::to_string(run++) + "M");
        goTo(1);
        zem::ZemReadData(*m.d);
        if (!c.typedName.isNil())
            type(m.name, c.typedName);
        if (!c.typedRabatt.isNil())
            type(m.rabatt, c.typedRabatt);
        // The moment matters: after the mask has read the record and the user has typed, but
        // before the save.
        storeElsewhere(path("AUFTRAG"), 1, c.otherField, c.otherValue);
        shown.clear();
        int answered = 0;
        // Takes the place of the recording function for this save, to look at the text of the
        // question and give the answer of the case. It refers to variables of the loop body and is
        // replaced before they end.
        zem::setMessageBoxFn([&](const zem::MessageBox& box) {
            shown.push_back(box.id);
            EXPECT_NE(box.text.find(labelOf(c.otherField) + ":"), std::string::npos)
                << "names the field as shown: " << box.text;
            EXPECT_NE(box.text.find(trimmed(c.otherValue)), std::string::npos) << "the stored value";
            ++answered;
            return c.answer;
        });
        zem::ZemWriteData(*m.d, Value("AUFTRAG"));
        EXPECT_EQ(answered, c.asked ? 1 : 0);
        EXPECT_EQ(text("NAME"), c.storedName);
        EXPECT_EQ(stored("RABATT").toNum(), c.storedRabatt);
        // After a no, the refused field has taken over the other station's value and the remaining
        // edits are stored, so nothing counts as changed any more.
        if (c.asked && c.answer == 2) {
            EXPECT_FALSE(zem::ZemHasChanged(*m.d)) << "nothing left to save";
            const auto& declined = std::string(c.otherField) == "NAME" ? m.name : m.rabatt;
            EXPECT_EQ(trimmed(declined->m(GM::value)), trimmed(c.otherValue)) << "shows the other station's value";
        }
        m.d->destroy();
        zem::setMessageBoxFn([this](const zem::MessageBox& box) {
            shown.push_back(box.id);
            return 1;
        });
    }
}

// The same question for every kind of control, each compared in its own terms (a check box as ticked or
// not, a combo box by what its field holds, a memo's whole text, a date): the other station stored the
// field after the mask read it; the user's value is written only on "Ja", else the control shows the
// stored one and nothing is left to save.
TEST_F(Binding, EveryKindOfControlAsksBeforeOverwritingWhatAnotherStationStored)
{
    struct Case {
        const char* name;
        const char* field;
        // Written to the record before the mask reads it, and after the user's edit, in that
        // order; the two must differ for a case to mean anything.
        Value initial, other;               // the stored value when read, the other station's value
        std::function<void(Mask&)> edit;    // what the user does
        int answer;                         // 1 yes, 2 no
        bool asked;
        Value after;                        // stored afterwards
        std::function<std::string(Mask&)> shownValue;
        const char* shownAfterNo;           // the control after a "no"
    };
    const Value march15(xb::Date::fromYmd(2024, 3, 15));
    const auto seit = [](Mask& m) { return xb::dtoc(m.seit->m(GM::value).asDate()); };
    const auto aktiv = [](Mask& m) { return std::string(m.aktiv->isSelected() ? "J" : "N"); };
    const auto land = [](Mask& m) { return std::string(xb::rtrim(m.land->editBuffer())); };
    const auto notiz = [](Mask& m) { return m.notiz->editBuffer(); };
    // Ends with the tick that was read, so only the changed flag tells that the user touched the
    // box. The other station has cleared the field by then, and the save must ask before it sets
    // it again.
    const auto ticked = [](Mask& m) {  // unticked and ticked again: changed, showing what it read
        tick(m.aktiv, false);
        tick(m.aktiv, true);
    };
    // Where both stations arrive at the same value no question may come: the user clears the box
    // and the other station stored false, or both chose "A-1". "CH" is not among the listed
    // countries, so the declined combo box must be able to show a code it has no entry for.
    const Case cases[] = {
        {"check box, confirmed", "AKTIV", Value(true), Value(false), ticked, 1, true, Value(true), aktiv, ""},
        {"check box, declined", "AKTIV", Value(true), Value(false), ticked, 2, true, Value(false), aktiv, "N"},
        {"check box, both the same", "AKTIV", Value(true), Value(false), [](Mask& m) { tick(m.aktiv, false); }, 2,
         false, Value(false), aktiv, ""},
        {"combo box, confirmed", "LAND", Value("D"), Value("CH"), [](Mask& m) { choose(m.land, 2); }, 1, true,
         Value("A-1"), land, ""},
        {"combo box, declined", "LAND", Value("D"), Value("CH"), [](Mask& m) { choose(m.land, 2); }, 2, true,
         Value("CH"), land, "CH"},
        {"combo box, both the same", "LAND", Value("D"), Value("A-1"), [](Mask& m) { choose(m.land, 2); }, 2, false,
         Value("A-1"), land, ""},
        {"memo, confirmed", "NOTIZ", Value("Erste Zeile"), Value("Dort notiert"),
         [](Mask& m) { note(m.notiz, "Hier notiert"); }, 1, true, Value("Hier notiert"), notiz, ""},
        {"memo, declined", "NOTIZ", Value("Erste Zeile"), Value("Dort notiert"),
         [](Mask& m) { note(m.notiz, "Hier notiert"); }, 2, true, Value("Dort notiert"), notiz, "Dort notiert"},
        {"date, declined", "SEIT", march15, Value(xb::Date::fromYmd(2025, 5, 20)),
         [](Mask& m) { type(m.seit, Value(xb::Date::fromYmd(2024, 4, 1))); }, 2, true,
         Value(xb::Date::fromYmd(2025, 5, 20)), seit, "20.05.2025"},
        {"date, confirmed", "SEIT", march15, Value(xb::Date::fromYmd(2025, 5, 20)),
         [](Mask& m) { type(m.seit, Value(xb::Date::fromYmd(2024, 4, 1))); }, 1, true,
         Value(xb::Date::fromYmd(2024, 4, 1)), seit, ""},
    };
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the field back to the value the case starts from, since the cases before it wrote
        // to the same record.
        storeElsewhere(path("AUFTRAG"), 1, c.field, c.initial);
        Mask m = mask("78" + std::to_string(run++) + "M");
        goTo(1);
        zem::ZemReadData(*m.d);
        c.edit(m);
        storeElsewhere(path("AUFTRAG"), 1, c.field, c.other);
        std::string question;
        int answered = 0;
        zem::setMessageBoxFn([&](const zem::MessageBox& box) {
            EXPECT_EQ(box.id, zem::msg::StoredElsewhere);
            question = box.text;
            ++answered;
            return c.answer;
        });
        zem::ZemWriteData(*m.d, Value("AUFTRAG"));
        EXPECT_EQ(answered, c.asked ? 1 : 0);
        if (c.asked) {
            EXPECT_NE(question.find(labelOf(c.field) + ":"), std::string::npos)
                << "names the field as shown: " << question;
            EXPECT_NE(question.find("gespeichert"), std::string::npos) << question;
        }
        const Value now = stored(c.field);
        // Both sides are turned into text first, because the cases compare dates, logicals and
        // strings.
        EXPECT_EQ(historyOf(now), historyOf(c.after));
        if (c.asked && c.answer == 2) {
            EXPECT_FALSE(zem::ZemHasChanged(*m.d)) << "nothing left to save";
            EXPECT_EQ(c.shownValue(m), c.shownAfterNo) << "shows the other station's value";
        }
        // A second save of the same mask starts from what the first one stored: no question.
        answered = 0;
        // The same edit again on the same mask. After a no this overwrites the other station's
        // value without asking, since the mask has taken that value over and now knows it as the
        // stored one.
        c.edit(m);
        zem::ZemWriteData(*m.d, Value("AUFTRAG"));
        EXPECT_EQ(answered, 0) << "the mask's own earlier write is no other station's";
        m.d->destroy();
    }
    // The function of the last case still refers to variables of the finished loop, so it must be
    // replaced before another message can appear.
    zem::setMessageBoxFn([this](const zem::MessageBox& box) {
        shown.push_back(box.id);
        return 1;
    });
}

// Text the table's code page lacks ("€" in code page 850) is not stored as "?": the save is refused with
// message 2463, the record keeps its values and the edits stay in the mask; replaced, it is saved.
TEST_F(Binding, ACharacterTheTableCannotStoreIsRefusedWithAMessage)
{
    struct Case {
        const char* name;
        std::function<void(Mask&)> edit;
    };
    // A memo and an edit field, so that the refusal is tested for both kinds of text.
    const Case cases[] = {
        {"memo", [](Mask& m) { note(m.notiz, "Preis 5 €"); }},
        {"edit field", [](Mask& m) { type(m.name, Value("5 € netto")); }},
    };
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Mask m = mask("77" + std::to_string(run++) + "M");
        goTo(1);
        zem::ZemReadData(*m.d);
        c.edit(m);
        shown.clear();
        EXPECT_FALSE(zem::ZemWriteData(*m.d, Value("AUFTRAG")));
        EXPECT_EQ(shown, std::vector<int>{zem::msg::CharacterNotStorable});
        // Both fields are checked in both cases: the one edited must not hold a replaced
        // character, and the other must be untouched.
        EXPECT_EQ(text("NOTIZ"), "Erste Zeile");
        EXPECT_EQ(text("NAME"), "Dorn");
        EXPECT_TRUE(zem::ZemHasChanged(*m.d)) << "the edit stays";
        // The refused save gives its record lock back, although the edits stay open in the mask.
        EXPECT_FALSE(dbe::areaByAlias("AUFTRAG")->isLocked(1));
        m.d->destroy();
    }
    Mask m = mask("779M");
    goTo(1);
    zem::ZemReadData(*m.d);
    note(m.notiz, "Preis 5 EUR");
    shown.clear();
    EXPECT_TRUE(zem::ZemWriteData(*m.d, Value("AUFTRAG")));
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(text("NOTIZ"), "Preis 5 EUR");
}

// A choice in a combo box with a mark function goes into the shared record at once: under the record
// lock, with its stamp and history row, and the function runs while the lock is held.
TEST_F(Binding, AComboBoxChoiceIsWrittenUnderTheRecordLock)
{
    Mask m = showing("750M");
    // Reading the record has already run the mark function once; only the calls caused by the
    // choices below are to be counted.
    g_marks.clear();
    g_markLocked.clear();
    // Calls the block in the combo box's itemSelected slot directly, as if the user had picked an
    // entry. The two zeros fill the event parameters, and the box itself is passed as the third
    // argument.
    const auto chosen = [&] {
        const Value block = m.land->slot("itemSelected").asValue();
        ASSERT_TRUE(block.isBlock());
        xb::evalBlockWith(block, Value(0), Value(0), Value(m.land));
    };
    {
        Holder other(path("AUFTRAG"), 1);
        ASSERT_TRUE(other.locked());
        choose(m.land, 2);
        chosen();
        EXPECT_EQ(shown, std::vector<int>{zem::msg::RecordLockFailed});
        EXPECT_EQ(text("LAND"), "D");
        EXPECT_TRUE(g_marks.empty()) << "the function does not run on a record it cannot write";
        EXPECT_TRUE(m.land->isChanged()) << "the choice stays for the save";
    }
    shown.clear();
    // The choice is not made again: the one kept from the failed attempt is still in the box and
    // is written now.
    chosen();
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(text("LAND"), "A-1");
    EXPECT_EQ(text("CHANGEUSER"), "TESTER");
    // After a choice the function sees the whole list entry, while after a read it sees only the
    // stored code, "A-1".
    EXPECT_EQ(g_marks, std::vector<std::string>{"A-1 - Österreich Zone 1"});
    EXPECT_EQ(g_markLocked, std::vector<bool>{true});
    EXPECT_FALSE(dbe::areaByAlias("AUFTRAG")->isLocked(1)) << "the lock taken for the write is released";
    EXPECT_EQ(history(), std::vector<std::string>{"LAND|A-1 - Österreich Zone 1|D"});
    EXPECT_FALSE(zem::ZemHasChanged(*m.d)) << "the choice is stored";

    // Leaving the box afterwards writes nothing again; the function runs without a lock.
    const Value left = m.land->slot("killInputFocus").asValue();
    // The slot for leaving the box runs the mark function a second time but finds nothing to
    // store. The history keeps its single row, and the second entry for the lock is false.
    xb::evalBlockWith(left, Value(0), Value(0), Value(m.land));
    EXPECT_EQ(history().size(), 1u);
    EXPECT_EQ(g_markLocked, (std::vector<bool>{true, false}));

    // A lock this station holds already stays held, for its holder to commit.
    ASSERT_TRUE(zem::NeRLock(Value("AUFTRAG")));
    choose(m.land, 1);
    chosen();
    EXPECT_TRUE(dbe::areaByAlias("AUFTRAG")->isLocked(1));
    EXPECT_EQ(g_markLocked.back(), true);
    // The commit and the unlock belong to whoever took the lock, here the test. Had the choice
    // released it, the other changes of that holder would have lost their protection halfway.
    EXPECT_TRUE(zem::NeCommit(Value("AUFTRAG")));
    zem::NeUnlock(Value("AUFTRAG"));
    EXPECT_EQ(text("LAND"), "D");
    EXPECT_TRUE(shown.empty());
}

// Blocks, browse and keyword object of a save, in the order they run.
class Recorder : public xb::Object {
public:
    // Stands in for the browse and for its keyword object. It accepts any method call and writes
    // it to the log as "name:method arguments", so a test can compare the order of calls with one
    // list. The log is held by reference and must outlive the object.
    explicit Recorder(std::vector<std::string>& log, std::string name) : log_(log), name_(std::move(name)) {}
    std::string className() const override { return "Recorder"; }
    bool getMember(std::string_view name, Value& out) override
    {
        // Offers a single member, and only if a finder was attached; the comparison ignores case.
        // For other names it reports that there is no such member.
        if (xb::upperAscii(name) != "FINDEROBJ" || !finder)
            return false;
        out = Value(finder);
        return true;
    }
    bool callMethod(std::string_view name, xb::Args a, Value& result) override
    {
        std::string entry = name_ + ":" + std::string(name);
        for (const Value& v : a)
            entry += " " + v.toStr();
        log_.push_back(entry);
        // Answers true to each call, so the save never takes a path meant for a refusing browse or
        // finder.
        result = Value(true);
        return true;
    }
    std::shared_ptr<Recorder> finder;

private:
    std::vector<std::string>& log_;
    std::string name_;
};

TEST_F(Binding, SaveAndRefreshBlocksBrowseAndRecordPointer)
{
    std::vector<std::string> log;
    Mask m = mask("750M");
    // Serves as the parent window through its members alone; it is not created on the screen.
    auto list = std::make_shared<zem::XbpZemDialog>();
    list->m(zem::ZM::ZemSaveBlocK) = Value(xb::makeBlock([&](xb::Args) {
        log.push_back("parent save block");
        return Value();
    }));
    // Logs both arguments of the call: a logical, and the number of the saved record, as in
    // "parent refresh .F. 1".
    list->m(zem::ZM::ZemRefreshTableBlock) = Value(xb::makeBlock([&](xb::Args a) {
        log.push_back(std::string("parent refresh ") + (xb::arg(a, 0).toBool() ? ".T." : ".F.") + " " +
                      std::to_string(int(xb::arg(a, 1).toNum())));
        return Value();
    }));
    // Links the mask to its parent. The save runs the blocks of the parent through this member
    // after the mask's own block.
    m.d->m(zem::ZM::RootObject) = Value(list);
    m.d->m(zem::ZM::ZemSaveBlocK) = Value(xb::makeBlock([&](xb::Args) {
        log.push_back("own save block");
        return Value();
    }));

    // Without a browse the record pointer goes back to the saved record.
    goTo(1);
    zem::ZemReadData(*m.d);
    type(m.name, Value("Eins"));
    // The third argument is false here and the parent's refresh block receives .F.; the second
    // save leaves it out and the block receives .T.
    ASSERT_TRUE(zem::ZemWriteData(*m.d, Value("AUFTRAG"), Value(false)));
    EXPECT_EQ(log, (std::vector<std::string>{"own save block", "parent save block", "parent refresh .F. 1"}));
    EXPECT_EQ(dbe::areaByAlias("AUFTRAG")->recNo(), 1u);

    // With a browse: the keyword object around the write, then the browse is refreshed.
    log.clear();
    auto browse = std::make_shared<Recorder>(log, "browse");
    browse->finder = std::make_shared<Recorder>(log, "finder");
    // The browse is entered in the mask's registry record, where the save finds it; the window
    // itself is not told.
    zem::ZemMasken::find(Value("750M"))->set(zem::MK::ZemBrowser, Value(xb::ObjectRef(browse)));
    type(m.name, Value("Zwei"));
    ASSERT_TRUE(zem::ZemWriteData(*m.d, Value("AUFTRAG")));
    // The order is part of the contract: the keyword object is told before and after the write,
    // then the save blocks of mask and parent run, and the browse is refreshed last, when the
    // stored values can be read.
    EXPECT_EQ(log, (std::vector<std::string>{"finder:savechange AUFTRAG", "finder:doUpdate AUFTRAG", "own save block",
                                             "parent save block", "parent refresh .T. 1", "browse:ForceStable",
                                             "browse:RefreshAll", "browse:TbCheckNumCol"}));
}

// A save writes into the record the mask was read from, wherever its table stands by then (the list moved
// to a row outside its filter, or past its last row), and leaves the table there. A record deleted since
// it was read takes nothing (2465) and the mask shows what it read; one deleted already when it was read
// is saved as shown.
TEST_F(Binding, ASaveGoesToTheRecordTheMaskShows)
{
    Mask m = showing("760M");
    dbe::WorkArea* wa = dbe::areaByAlias("AUFTRAG");
    struct Case {
        const char* where;
        uint32_t tableOn;  // 0: past the last row
    };
    for (const Case& c : {Case{"on another row", 2}, Case{"on no row", 0}}) {
        SCOPED_TRACE(c.where);
        // The mask still shows record 1 while its table is moved away; record 0 means past the
        // last row.
        goTo(c.tableOn);
        const std::string name = std::string("Neu ") + c.where;
        type(m.name, Value(name));
        ASSERT_TRUE(zem::ZemWriteData(*m.d, Value("AUFTRAG")));
        EXPECT_EQ(text("NAME", 1), name);
        EXPECT_EQ(text("NAME", 2), "Alt") << "the row the table stood on keeps its name";
        // Past the end the record number is one more than the last record: with two records the
        // table must stand on 3 before and after the save.
        EXPECT_EQ(wa->recNo(), c.tableOn ? c.tableOn : wa->lastRec() + 1) << "the table stays where it stood";
        EXPECT_EQ(wa->eof(), c.tableOn == 0);
    }
    EXPECT_TRUE(shown.empty());

    ASSERT_TRUE(zem::NeUse(Value("AUFTRAG"), Value("ANDERS")));
    dbe::WorkArea* other = dbe::areaByAlias("ANDERS");
    // Deletes record 1 through a second work area. The chain stops at the first step that fails,
    // so the test does not go on with a record that was not deleted.
    ASSERT_TRUE(other && other->goTo(1) && other->rlock() && other->deleteRecord() && other->commit());
    other->unlock();
    // Makes the mask's table the current one again after the other alias was opened.
    dbe::DbSelectArea("AUFTRAG");
    goTo(2);
    type(m.name, Value("Geloescht"));
    EXPECT_FALSE(zem::ZemWriteData(*m.d, Value("AUFTRAG")));
    EXPECT_EQ(shown, std::vector<int>{zem::msg::RecordGone});
    EXPECT_EQ(text("NAME", 1), "Neu on no row");
    EXPECT_EQ(text("NAME", 2), "Alt");
    // The typed text is dropped and the last known stored name comes back, because there is no
    // record left to save it to.
    EXPECT_EQ(trimmed(m.name->m(GM::value)), "Neu on no row") << "the mask shows what it read";
    EXPECT_FALSE(m.name->Changed());
    EXPECT_EQ(wa->recNo(), 2u);

    shown.clear();
    // The deleted record can still be read by its number. The mask now knows its state from the
    // start, so the save below has no reason to refuse.
    goTo(1);
    zem::ZemReadData(*m.d);
    type(m.name, Value("Trotzdem"));
    EXPECT_TRUE(zem::ZemWriteData(*m.d, Value("AUFTRAG"))) << "deleted when read: no news";
    EXPECT_EQ(text("NAME", 1), "Trotzdem");
    EXPECT_TRUE(shown.empty());
}

// Prepares a copied record: COPYNR holds "XX7", the key under which the detail rows were copied,
// and the definitions in DSTRUCC say which tables hold such rows. The first save must move them to
// the record's own number.
class CopyReferences : public Binding {
protected:
    void SetUp() override
    {
        Binding::SetUp();
        // Definitions for the mask names 700 and 701. The second has no table and must be passed
        // over without ending the run, as the third still has to be done. The constant of the
        // third is stored with blanks around it, yet the keys begin with a plain "A". The fourth
        // belongs to another mask and must have no effect.
        dicttest::fill(path("DSTRUCC", "S"),
                       {{{"REFMASKE", Value("700")}, {"DBNAME", Value("POSTEN")}, {"INDNAME", Value("NR")},
                         {"INDEXFELD", Value("NR")}, {"INDEXFELDD", Value("NR")}},
                        {{"REFMASKE", Value("700")}, {"DBNAME", Value("")}},
                        {{"REFMASKE", Value("700")}, {"DBNAME", Value("TEXTE")}, {"INDEXFELD", Value("NR")},
                         {"INDEXFELDD", Value("REF")}, {"KONSTANTE", Value(" A ")}},
                        {{"REFMASKE", Value("701")}, {"DBNAME", Value("POSTEN")}, {"INDEXFELD", Value("NAME")},
                         {"INDEXFELDD", Value("NR")}}});
        // "XX70" begins with the marker "XX7" but is another key; a search that compares only the
        // beginning would take that row along.
        dicttest::fill(path("POSTEN"), {{{"NR", Value("XX7")}, {"ART", Value("a1")}},
                                        {{"NR", Value("XX7")}, {"ART", Value("a2")}},
                                        {{"NR", Value("XX70")}, {"ART", Value("b1")}},
                                        {{"NR", Value("100009")}, {"ART", Value("c1")}}});
        dicttest::fill(path("TEXTE"), {{{"REF", Value("AXX7")}, {"TEXT", Value("t1")}},
                                       {{"REF", Value("AXX70")}, {"TEXT", Value("t2")}},
                                       {{"REF", Value("AXX7")}, {"TEXT", Value("t3")}}});
        setOwner("COPYNR", Value("XX7"));
    }
    // Changes record 1 through a work area of its own, then closes it and selects AUFTRAG again,
    // so the table the mask works on stays the current one.
    static void setOwner(const char* field, const Value& v)
    {
        ASSERT_TRUE(dbe::DbUseArea(true, "", path("AUFTRAG"), "OWNERSET", true, false));
        ASSERT_TRUE(dbe::DbRLock(1));
        dbe::DbGoto(1);
        dbe::FieldPut(field, v);
        dbe::DbCloseArea();
        dbe::DbSelectArea("AUFTRAG");
    }
    static std::vector<std::string> posten() { return dicttest::records(path("POSTEN"), {"NR", "ART"}); }
    static std::vector<std::string> texte() { return dicttest::records(path("TEXTE"), {"REF", "TEXT"}); }
};

TEST_F(CopyReferences, TheFirstSaveRepointsEveryDetailRow)
{
    Mask m = showing("700M");
    // The edit only gives the save something to write; the detail rows follow as part of that
    // save.
    type(m.name, Value("Kopie"));
    ASSERT_TRUE(zem::ZemWriteData(*m.d, Value("AUFTRAG")));
    EXPECT_EQ(posten(), (std::vector<std::string>{"100001|a1", "100001|a2", "XX70|b1", "100009|c1"}));
    // The new reference keeps the constant in front: "AXX7" becomes "A100001". Both rows with the
    // old key are changed although another key lies between them in the file.
    EXPECT_EQ(texte(), (std::vector<std::string>{"A100001|t1", "AXX70|t2", "A100001|t3"}));
    // The empty marker tells later saves that the copy is finished.
    EXPECT_EQ(text("COPYNR"), "");
    EXPECT_EQ(text("NAME"), "Kopie");
    EXPECT_TRUE(shown.empty());
}

// One detail row is locked by another process. The record and the free rows are saved all the
// same, and the marker stays in the record so that the next save can pick up the rest.
TEST_F(CopyReferences, ALockedDetailRowKeepsTheMarkerUntilTheNextSave)
{
    Mask m = showing("700M");
    type(m.name, Value("Kopie"));
    {
        Holder other(path("POSTEN"), 2);
        ASSERT_TRUE(other.locked());
        ASSERT_TRUE(zem::ZemWriteData(*m.d, Value("AUFTRAG"))) << "the record itself is saved";
        // Only the locked second row still has the old key; the first row of the same definition
        // is already done.
        EXPECT_EQ(posten(), (std::vector<std::string>{"100001|a1", "XX7|a2", "XX70|b1", "100009|c1"}));
        EXPECT_EQ(texte(), (std::vector<std::string>{"A100001|t1", "AXX70|t2", "A100001|t3"}))
            << "the other definitions are done";
        EXPECT_EQ(text("COPYNR"), "XX7");
        EXPECT_EQ(shown, std::vector<int>{zem::msg::CopyRowsKept});
    }
    // A new edit, because a save without changes would write nothing and leave the remaining row
    // where it is.
    type(m.name, Value("Kopie 2"));
    ASSERT_TRUE(zem::ZemWriteData(*m.d, Value("AUFTRAG")));
    EXPECT_EQ(posten(), (std::vector<std::string>{"100001|a1", "100001|a2", "XX70|b1", "100009|c1"}));
    EXPECT_EQ(text("COPYNR"), "");
}

TEST_F(CopyReferences, AReferenceEqualToTheMarkerEndsAtOnce)
{
    // Old and new key are now the same. Rows rewritten to this key would be found again under the
    // marker, so a run that repeats until no such row is left would not end.
    setOwner("NR", Value("XX7"));
    Mask m = showing("700M");
    type(m.name, Value("Kopie"));
    ASSERT_TRUE(zem::ZemWriteData(*m.d, Value("AUFTRAG")));
    EXPECT_EQ(posten(), (std::vector<std::string>{"XX7|a1", "XX7|a2", "XX70|b1", "100009|c1"}));
    // One message for each of the two definitions of this mask that name a table; the one without
    // a table gives none.
    EXPECT_EQ(shown, (std::vector<int>{zem::msg::CopyRefIsOwnRef, zem::msg::CopyRefIsOwnRef}));
    EXPECT_EQ(text("COPYNR"), "") << "the rows already carry the record's reference";
}

TEST_F(CopyReferences, WithoutTheDefinitionsTheMarkerStays)
{
    // Removes the table of definitions before the mask is built, so the save cannot know which
    // detail rows belong to the record.
    fsys::remove(path("DSTRUCC", "S"));
    Mask m = showing("700M");
    type(m.name, Value("Kopie"));
    ASSERT_TRUE(zem::ZemWriteData(*m.d, Value("AUFTRAG")));
    // The record itself was saved, but the marker must stay: clearing it would leave the detail
    // rows under a key that nothing refers to any longer.
    EXPECT_EQ(text("COPYNR"), "XX7");
    EXPECT_EQ(posten().front(), "XX7|a1");
    EXPECT_FALSE(shown.empty());
    // Other messages may come before it, so only the last one is compared.
    EXPECT_EQ(shown.back(), zem::msg::CopyRowsKept);
}

}  // namespace
}  // namespace bindingtest
