#include "WFUNX/browse/tests/cellfixture.h"

#include "platform/macro/compare.h"

#include <sys/wait.h>

namespace browsetest {
namespace {

using GetColumnTest = CellFixture;
using zem::GM;

constexpr int kF5 = 65652;
constexpr int kAltF4 = 327795;

// Keys with the editor closed and open: where the cursor ends, whether the editor is open there and what
// it shows.
TEST_F(GetColumnTest, KeyTable)
{
    auto b = editBrowse();
    activate();
    const int page = b->rowCount();
    ASSERT_GE(page, 4);
    std::vector<std::string> closes;
    window()->setSlot("close", [&closes](const Value&, const Value&, xbp::XbpPart&) {
        closes.push_back("close");
        return Value();
    });
    enum Verdict { NoBlock, Accepts, Refuses };
    struct Case {
        const char* name;
        bool open;      // the editor is opened (Enter) and "Neu" typed first
        int startRec;   // record of the cursor before
        int startCol;
        Verdict post;
        int key;
        bool direct;    // handed to keyBoard instead of typed
        bool openAfter;
        int rec;        // record of the cursor afterwards (0: page + startRec)
        int col;
        const char* shown;  // the editor's text afterwards (nullptr: not checked)
        bool result = false;
    } cases[] = {
        {"Enter opens the stored value", false, 1, 1, NoBlock, xbe::K_ENTER, false, true, 1, 1, "P01"},
        {"a printable key opens empty with it", false, 1, 1, NoBlock, 'Z', true, true, 1, 1, "Z"},
        {"a control key does nothing", false, 1, 1, NoBlock, kF5, true, false, 1, 1, nullptr, false},
        {"Esc with an accepting check restores", true, 1, 1, Accepts, xbe::K_ESC, false, false, 1, 1, "P01"},
        {"Esc with a refusing check stays", true, 1, 1, Refuses, xbe::K_ESC, false, true, 1, 1, "Neu"},
        {"Tab moves right", true, 1, 1, NoBlock, xbe::K_TAB, false, true, 1, 2, nullptr},
        {"Tab at the row end goes to the next row", true, 1, 2, NoBlock, xbe::K_TAB, false, true, 2, 1, "P02"},
        {"Shift+Tab moves left", true, 2, 2, NoBlock, xbe::K_SH_TAB, false, true, 2, 1, "P02"},
        {"Shift+Tab at the row start goes up", true, 2, 1, NoBlock, xbe::K_SH_TAB, false, true, 1, 2, nullptr},
        {"Down", true, 1, 1, NoBlock, xbe::K_DOWN, false, true, 2, 1, "P02"},
        {"Up", true, 3, 1, NoBlock, xbe::K_UP, false, true, 2, 1, "P02"},
        {"Down refused by the check", true, 1, 1, Refuses, xbe::K_DOWN, false, true, 1, 1, nullptr},
        {"Enter goes down and edits there", true, 1, 1, NoBlock, xbe::K_ENTER, false, true, 2, 1, "P02"},
        {"PgDn", true, 1, 1, NoBlock, xbe::K_PGDN, false, true, 0, 1, nullptr},
        {"PgDn refused by the check", true, 1, 1, Refuses, xbe::K_PGDN, false, true, 1, 1, nullptr},
        {"PgUp", true, 0, 1, NoBlock, xbe::K_PGUP, false, true, 1, 1, "P01"},
        {"Ctrl+PgDn", true, 1, 1, NoBlock, xbe::ctrl(xbe::K_PGDN), false, true, kRecords, 1, "P30"},
        {"Ctrl+PgUp", true, 5, 1, NoBlock, xbe::ctrl(xbe::K_PGUP), false, true, 1, 1, "P01"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        zem::XbpGetColEnd(Value(), Value(b));
        pump();
        // Back to the stored names: a case's typing must not leak into the next one.
        for (int r = 1; r <= kRecords; ++r)
            ASSERT_EQ(std::string(xb::rtrim(stored(r, "NAME").toStr())), nameOf(r));
        b->goTop();
        const int start = c.startRec ? c.startRec : page + 1;
        for (int i = 1; i < start; ++i)
            b->down();
        b->setColPos(c.startCol);
        auto col = column(b, c.startCol);
        xbp::setAppFocus(b);
        pump();
        if (c.open) {
            key(xbe::K_ENTER);
            ASSERT_TRUE(col->isOpen());
            if (c.startCol == 1) {
                for (int n = 0; n < 10; ++n)
                    key(xbe::K_DEL);
                type("Neu");
            }
        }
        for (auto& gc : {column(b, 1), column(b, 2)})
            editorOf(gc)->m(GM::postBlock) =
                c.post == NoBlock ? Value()
                                  : Value(xb::makeBlock([ok = c.post == Accepts](xb::Args) { return Value(ok); }));
        closes.clear();
        bool result = false;
        if (c.direct) {
            result = col->keyBoard(c.key);
            pump();
        } else {
            key(c.key);
        }
        if (c.direct) {
            EXPECT_EQ(result, c.result);
        }
        EXPECT_EQ(recNo(), c.rec ? c.rec : page + 1);
        EXPECT_EQ(b->colPos(), c.col);
        auto now = column(b, b->colPos());
        EXPECT_EQ(now->isOpen(), c.openAfter);
        if (c.openAfter) {
            EXPECT_TRUE(editorOf(now)->hasInputFocus());
        }
        if (c.shown && c.openAfter) {
            EXPECT_EQ(buffer(now), c.shown);
        }
        if (c.shown && !c.openAfter) {
            EXPECT_EQ(std::string(xb::rtrim(b->cellText(b->rowPos(), b->colPos()))), c.shown);
        }
        // Nothing was written to another record than the one edited.
        for (int r = 1; r <= kRecords; ++r)
            if (r != start) {
                EXPECT_EQ(std::string(xb::rtrim(stored(r, "NAME").toStr())), nameOf(r)) << r;
            }
        for (auto& gc : {column(b, 1), column(b, 2)})
            editorOf(gc)->m(GM::postBlock) = Value();
        zem::XbpGetColEnd(Value(), Value(b));
        pump();
        // Undo the typing a move saved.
        if (std::string(xb::rtrim(stored(start, "NAME").toStr())) != nameOf(start)) {
            auto* wa = dbe::areaByAlias("PREISE");
            const uint32_t keep = wa->recNo();
            wa->goTo(uint32_t(start));
            ASSERT_TRUE(wa->rlock());
            EXPECT_TRUE(wa->fieldPut(wa->fieldPos("NAME"), Value(nameOf(start))));
            EXPECT_TRUE(wa->commit());
            wa->unlock();
            wa->goTo(keep);
        }
    }
    // Alt+F4 closes the window through its close event, editor open or not.
    zem::XbpGetColEnd(Value(), Value(b));
    pump();
    closes.clear();
    EXPECT_TRUE(column(b, 1)->keyBoard(kAltF4));
    pump();
    EXPECT_EQ(closes.size(), 1u);
    xbp::setAppFocus(b);
    pump();
    key(xbe::K_ENTER);
    ASSERT_TRUE(column(b, 1)->isOpen());
    key(kAltF4);
    EXPECT_EQ(closes.size(), 2u);
}

// A typed value is saved when the cursor leaves the cell by a key, a click on another row or a paging
// block, exactly once, into the record the editor was opened on.
// A cell opened by Enter shows its text marked whole: typing replaces it, as a clerk expects; after a
// cursor key typing edits the text there.
TEST_F(GetColumnTest, TypingAfterEnterReplacesTheText)
{
    auto b = editBrowse();
    activate();
    struct Case {
        const char* what;
        std::vector<int> keys;  // before typing
        const char* shown;
    } cases[] = {
        {"typed at once: replaced", {}, "Neu"},
        {"after End: appended", {xbe::K_END}, "P01Neu"},
        {"after Home: put before", {xbe::K_HOME}, "NeuP01"},
        // The marking keys belong to the open cell.
        {"Ctrl+A: replaced", {xbe::K_END, xbe::ctrlLetter('A')}, "Neu"},
        {"Shift+End: replaced", {xbe::K_HOME, xbe::shift(xbe::K_END)}, "Neu"},
        {"Shift+Home: replaced", {xbe::K_END, xbe::shift(xbe::K_HOME)}, "Neu"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto col = openFirstRow(b, 1);
        ASSERT_TRUE(col->isOpen());
        EXPECT_EQ(buffer(col), "P01");
        for (int k : c.keys)
            key(k);
        ASSERT_TRUE(col->isOpen());
        type("Neu");
        EXPECT_EQ(buffer(col), c.shown);
        key(xbe::K_ESC);
        zem::XbpGetColEnd(Value(), Value(b));
        pump();
        EXPECT_EQ(std::string(xb::rtrim(stored(1, "NAME").toStr())), nameOf(1));
    }
}

TEST_F(GetColumnTest, ValueSavedOnceOnEveryWayOut)
{
    auto b = editBrowse();
    activate();
    struct Case {
        const char* name;
        std::function<void()> leave;
    } cases[] = {
        {"a key", [&] { key(xbe::K_DOWN); }},
        {"a click on another row", [&] { click(b, 4, 1); }},
        {"a paging block", [&] {
             b->pageDown();
             pump();
         }},
        {"the scroll bar", [&] {
             b->post(xbe::BRW_Navigate, Value(xbe::BRW_NAV_LINE), Value(1));
             pump();
         }},
    };
    int rec = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        b->goTop();
        for (int i = 1; i < rec; ++i)
            b->down();
        b->setColPos(2);
        xbp::setAppFocus(b);
        pump();
        key(xbe::K_ENTER);
        ASSERT_TRUE(column(b, 2)->isOpen());
        ASSERT_EQ(recNo(), rec);
        type("12,5");
        g_writes = 0;
        c.leave();
        EXPECT_EQ(g_writes, 1);
        EXPECT_EQ(stored(rec, "PREIS").toNum(), 12.5);
        EXPECT_NE(recNo(), rec);
        EXPECT_EQ(std::string(xb::rtrim(stored(rec, "CHANGEUSER").toStr())), "TESTER");
        // The neighbours keep their prices.
        EXPECT_EQ(stored(rec + 1, "PREIS").toNum(), (rec + 1) % 3 == 0 ? -1.5 * (rec + 1) : 2.0 * (rec + 1));
        // Leaving again writes nothing more.
        b->down();
        pump();
        EXPECT_EQ(g_writes, 1);
        zem::XbpGetColEnd(Value(), Value(b));
        pump();
        rec += 1;
    }
    EXPECT_TRUE(shown.empty());
}

// The report of a lost focus is an event: at a desktop the window manager's late deactivation, or a move
// whose cell reopened first, delivers it once the cell's editor has the focus again. Such a report leaves
// the cell open with what was typed; a report while the focus is elsewhere ends the edit and saves.
TEST_F(GetColumnTest, ALateFocusReportLeavesTheReopenedCellOpen)
{
    auto b = editBrowse();
    activate();
    auto col = openFirstRow(b, 2);
    ASSERT_TRUE(col->isOpen());
    type("7");
    editorOf(col)->post(xbe::P_KillInputFocus);
    pump();
    ASSERT_TRUE(col->isOpen()) << "a stale report closed the cell";
    EXPECT_TRUE(editorOf(col)->hasInputFocus());
    type("5");
    EXPECT_EQ(buffer(col).substr(0, 2), "75");
    g_writes = 0;
    xbp::setAppFocus(b);
    pump();
    EXPECT_FALSE(col->isOpen());
    EXPECT_EQ(g_writes, 1);
    EXPECT_EQ(stored(1, "PREIS").toNum(), 75);
}

// XbpGetColWriteData directly, as stored data links call it.
TEST_F(GetColumnTest, WriteBackCases)
{
    struct Case {
        const char* name;
        const char* alias;
        const char* field;
        Value value;
        bool result;
        Value stored;     // NIL: the field keeps its value
        bool stamped;
    } cases[] = {
        {"a comma is the decimal point", "PREISE", "PREISE->PREIS", Value("12,5"), true, Value(12.5), true},
        {"points are dropped", "PREISE", "PREISE->PREIS", Value("1.25"), true, Value(125), true},
        {"points and blanks are dropped", "PREISE", "PREISE->PREIS", Value(" 1.234,5"), true, Value(1234.5), true},
        {"an empty text is 0", "PREISE", "PREISE->PREIS", Value(""), true, Value(0), true},
        {"a number is stored as it is", "PREISE", "PREISE->PREIS", Value(-7.25), true, Value(-7.25), true},
        {"the stored value writes nothing", "PREISE", "PREISE->PREIS", Value(2.0), true, Value(), false},
        {"the stored text writes nothing", "PREISE", "PREISE->NAME", Value("P01"), true, Value(), false},
        {"a text", "PREISE", "PREISE->NAME", Value("Neu"), true, Value("Neu"), true},
        {"NIL writes nothing", "PREISE", "PREISE->NAME", Value(), false, Value(), false},
        {"a table without stamps", "KUNDEN", "KUNDEN->NAME", Value("Zora"), true, Value("Zora"), false},
        {"a field that does not exist", "PREISE", "PREISE->NOSUCH", Value("x"), false, Value(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* wa = dbe::areaByAlias(c.alias);
        wa->goTop();
        const std::string fieldName = std::string(c.field).substr(std::string(c.field).find("->") + 2);
        const Value before = wa->fieldPos(fieldName) ? wa->fieldGet(wa->fieldPos(fieldName)) : Value();
        shown.clear();
        EXPECT_EQ(zem::XbpGetColWriteData(Value(c.field), c.value, Value(c.alias), Value(20)), c.result);
        if (wa->fieldPos(fieldName)) {
            Value now = wa->fieldGet(wa->fieldPos(fieldName));
            if (c.stored.isNil()) {
                EXPECT_TRUE(xb::valuesExactEqual(now, before)) << xb::displayValue(now);
            }
            else if (c.stored.isNumeric()) {
                EXPECT_EQ(now.toNum(), c.stored.toNum());
            }
            else {
                EXPECT_EQ(std::string(xb::rtrim(now.toStr())), c.stored.toStr());
            }
        }
        if (wa->fieldPos("CHANGEUSER")) {
            EXPECT_EQ(std::string(xb::rtrim(wa->fieldGet(wa->fieldPos("CHANGEUSER")).toStr())),
                      c.stamped ? "TESTER" : "");
            const std::string time = wa->fieldGet(wa->fieldPos("CHANGETIME")).toStr();
            if (c.stamped) {
                EXPECT_TRUE(time.size() == 8 && time[2] == ':' && time[5] == ':') << time;
            }
            EXPECT_EQ(wa->fieldGet(wa->fieldPos("CHANGEDATE")).isDate() &&
                          !wa->fieldGet(wa->fieldPos("CHANGEDATE")).asDate().empty(),
                      c.stamped);
        }
        // No lock is left behind, whatever happened.
        EXPECT_FALSE(wa->isLocked(wa->recNo()));
        EXPECT_EQ(shown, c.result || c.value.isNil() ? std::vector<double>{} : std::vector<double>{2052});
        // The next case starts from the first record's original values.
        if (wa->fieldPos("CHANGEUSER")) {
            ASSERT_TRUE(wa->rlock());
            EXPECT_TRUE(wa->fieldPut(wa->fieldPos("PREIS"), Value(2.0)));
            EXPECT_TRUE(wa->fieldPut(wa->fieldPos("NAME"), Value("P01")));
            EXPECT_TRUE(wa->fieldPut(wa->fieldPos("CHANGEUSER"), Value("")));
            EXPECT_TRUE(wa->fieldPut(wa->fieldPos("CHANGEDATE"), Value(xb::Date())));
            EXPECT_TRUE(wa->fieldPut(wa->fieldPos("CHANGETIME"), Value("")));
            EXPECT_TRUE(wa->commit());
            wa->unlock();
        }
    }
    // A column over an expression never writes: its link stores nothing.
    Value link = xb::macroEval("{|L_b| iif( L_B==NIL, Upper(PREISE->NAME), .t.)}");
    EXPECT_TRUE(xb::evalBlockWith(link, Value("x")).toBool());
    EXPECT_EQ(std::string(xb::rtrim(stored(1, "NAME").toStr())), "P01");
}

// A record locked by another process: false, nothing written or pending, no lock of ours left; the
// editor keeps the typed value and the cursor stays.
TEST_F(GetColumnTest, RecordLockedElsewhere)
{
    int toChild[2], toParent[2];
    ASSERT_EQ(pipe(toChild), 0);
    ASSERT_EQ(pipe(toParent), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dbe::DbCloseAll();
        bool ok = dbe::DbUseArea(true, "FOXCDX", prices, "HOLD", true, false) && dbe::DbGoto(1) && dbe::DbRLock();
        char c = ok ? 'L' : 'F';
        (void)!write(toParent[1], &c, 1);
        (void)!read(toChild[0], &c, 1);
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(toParent[0], &c, 1), 1);
    ASSERT_EQ(c, 'L');

    auto* wa = dbe::areaByAlias("PREISE");
    wa->goTo(1);
    EXPECT_FALSE(zem::XbpGetColWriteData(Value("PREISE->NAME"), Value("Gesperrt"), Value("PREISE")));
    EXPECT_EQ(std::string(xb::rtrim(wa->fieldGet(wa->fieldPos("NAME")).toStr())), "P01");
    EXPECT_FALSE(wa->isLocked(1));
    EXPECT_EQ(shown, std::vector<double>{zem::msg::RecordLockFailed});

    // Through the editor: Down keeps the cursor and the typing.
    auto b = editBrowse();
    activate();
    b->goTop();
    xbp::setAppFocus(b);
    pump();
    key(xbe::K_ENTER);
    for (int n = 0; n < 10; ++n)
        key(xbe::K_DEL);
    type("Gesperrt");
    shown.clear();
    key(xbe::K_DOWN);
    EXPECT_EQ(recNo(), 1);
    EXPECT_TRUE(column(b, 1)->isOpen());
    EXPECT_EQ(buffer(column(b, 1)), "Gesperrt");
    EXPECT_TRUE(editorOf(column(b, 1))->Changed());
    EXPECT_EQ(shown, std::vector<double>{zem::msg::RecordLockFailed});

    (void)!write(toChild[1], &c, 1);
    int status = 0;
    waitpid(pid, &status, 0);
    // Released: the same key writes and moves.
    key(xbe::K_DOWN);
    EXPECT_EQ(recNo(), 2);
    EXPECT_EQ(std::string(xb::rtrim(stored(1, "NAME").toStr())), "Gesperrt");
}

// One editor in the process: opening one in a second browse first saves the other's valid typing;
// a value its check refuses keeps the other editor open and the new one shut.
TEST_F(GetColumnTest, EditorsInTwoBrowses)
{
    auto a = editBrowse(20, {5, 5}, {300, 220});
    auto b = editBrowse(21, {310, 5}, {300, 220});
    activate();
    xbp::setAppFocus(a);
    pump();
    key(xbe::K_ENTER);
    ASSERT_TRUE(column(a, 1)->isOpen());
    EXPECT_EQ(XbpGetColumn::activeColumn(), column(a, 1));
    for (int n = 0; n < 10; ++n)
        key(xbe::K_DEL);
    type("Links");

    // A refusing check: the second editor stays shut, the typing stays.
    editorOf(column(a, 1))->m(GM::postBlock) = Value(xb::makeBlock([](xb::Args) { return Value(false); }));
    g_writes = 0;
    column(b, 1)->read();
    pump();
    EXPECT_FALSE(column(b, 1)->isOpen());
    EXPECT_TRUE(column(a, 1)->isOpen());
    EXPECT_EQ(g_writes, 0);

    editorOf(column(a, 1))->m(GM::postBlock) = Value();
    column(b, 1)->read();
    pump();
    EXPECT_TRUE(column(b, 1)->isOpen());
    EXPECT_FALSE(column(a, 1)->isOpen());
    EXPECT_EQ(XbpGetColumn::activeColumn(), column(b, 1));
    EXPECT_EQ(g_writes, 1);
    EXPECT_EQ(std::string(xb::rtrim(stored(1, "NAME").toStr())), "Links");
    EXPECT_EQ(std::string(xb::rtrim(a->cellText(1, 1))), "Links");
    EXPECT_TRUE(editorOf(column(b, 1))->hasInputFocus());
}

// The combo column: the editor keeps the cell's top edge and reaches comboHeight below it; its items
// are handed over whenever it exists; Enter does not open it, a click on the current row does.
TEST_F(GetColumnTest, ComboColumn)
{
    auto b = editBrowse<zem::XbpComboboxColumn>();
    activate();
    auto combo = std::dynamic_pointer_cast<zem::XbpComboboxColumn>(b->getColumn(1));
    ASSERT_TRUE(combo);
    auto box = std::dynamic_pointer_cast<xbp::XbpComboBox>(combo->editor());
    ASSERT_TRUE(box);
    EXPECT_EQ(box->className(), "XbpGetCombobox");
    EXPECT_EQ(box->type, 2);
    EXPECT_EQ(box->numItems(), 0);
    combo->setItems(Value::array({Value("Buch"), Value("Heft")}));
    EXPECT_EQ(box->numItems(), 2);
    // Built again, the editor gets the items kept.
    combo->createXbp();
    box = std::dynamic_pointer_cast<xbp::XbpComboBox>(combo->editor());
    EXPECT_EQ(box->numItems(), 2);
    EXPECT_EQ(box->getItem(2), "Heft");

    xbp::setAppFocus(b);
    pump();
    key(xbe::K_ENTER);
    EXPECT_FALSE(combo->isOpen());
    click(b, 1, 1);
    ASSERT_TRUE(combo->isOpen());
    const Value r = b->cellRect(1, 1);
    const xbp::XbPoint pos = box->currentPos();
    const xbp::XbSize size = box->currentSize();
    EXPECT_EQ(pos.x, int(r[0].toNum()));
    EXPECT_EQ(pos.y, int(r[1].toNum()) - 150);
    EXPECT_EQ(size.w, int(r[2].toNum() - r[0].toNum()));
    EXPECT_EQ(size.h, int(r[3].toNum() - r[1].toNum()) + 150);
    // A new height counts from the next opening.
    combo->comboHeight = 60;
    EXPECT_EQ(box->currentSize().h, int(r[3].toNum() - r[1].toNum()) + 150);
    combo->killRead();
    click(b, 2, 1);  // arms: the editor opens on the row the cursor reaches
    ASSERT_TRUE(combo->isOpen());
    EXPECT_EQ(box->currentSize().h, int(r[3].toNum() - r[1].toNum()) + 60);
}

// Stored texts build the columns by name.
TEST_F(GetColumnTest, ClassesByName)
{
    Value col = xb::macroEval("XbpGetColumn():new()");
    auto get = std::dynamic_pointer_cast<XbpGetColumn>(xbp::partFromValue(col));
    ASSERT_TRUE(get);
    EXPECT_TRUE(get->IsGetColumn.toBool());
    EXPECT_TRUE(xb::readMember(col, "setHome").toBool());
    EXPECT_FALSE(xb::readMember(col, "active").toBool());
    Value chk = xb::macroEval("XbpChkboxColumn():new()");
    EXPECT_EQ(xb::readMember(chk, "IsGetColumn").isLogical(), true);
    EXPECT_FALSE(xb::readMember(chk, "IsGetColumn").toBool());
    Value multi = xb::macroEval("XbpMultiZemColumn():new()");
    EXPECT_TRUE(xb::readMember(multi, "IsGetColumn").isNil());
    EXPECT_EQ(xb::readMember(xb::readMember(multi, "heading"), "maxRow").toNum(), 2);
    // A get column without a browse among its parents is an error of the program.
    auto loose = std::make_shared<XbpGetColumn>();
    loose->configure(window()->drawingArea(), nullptr, {}, {}, {}, true);
    bool raised = false;
    const Value previous = xb::setErrorBlock(Value(xb::makeBlock([&raised](xb::Args a) {
        raised = xb::readMember(a[0], "description").toStr().rfind("Illegal parent defined for XbpGetColumn", 0) == 0;
        xb::breakWith(Value());
        return Value();
    })));
    xb::sequence([&] { loose->create(); return Value(); }, [](const Value&) { return Value(); });
    xb::setErrorBlock(previous);
    EXPECT_TRUE(raised);
}

}  // namespace
}  // namespace browsetest
