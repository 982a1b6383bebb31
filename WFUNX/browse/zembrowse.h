// The table browser: an XbpBrowse that pages through one alias inside an index scope (or, in array
// mode, through an array of record numbers), with its bar of controls, keys and the registry of all
// live browses by browse number. Every member and method is reachable by name from stored texts.
//
// Threads: the registry is guarded by one mutex and walks copy it first; browse members are changed
// on the GUI thread only (workers post their results).
#pragma once

#include "platform/xbp/browse.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace xb::dbe {
class OrderLayer;
class VisibleCount;
class WorkArea;
}

namespace zem {

using xb::Value;
class MarkIndex;
class ResultIndex;

// Members in declaration order, with the names stored texts use. TbIsRecMArked is also a method, and
// TBSearchget and TbWildSeek have methods of nearly the same name; members and methods are kept apart.
#define ZEMBROWSE_MEMBERS(X)                                                                                 \
    X(TBLastMArkRec) X(TbMArkSwitch) X(SearchArr) X(Stichwortfelder) X(SearchHeader) X(SearchBezLen)         \
    X(TbFilter) X(TBIndexArr) X(TBProNr) X(TbAlias) X(TbFileSub) X(TBFilterSeek) X(TBFilterSeekBlock)         \
    X(TBFilterRootIndex) X(TBAddFilter) X(ColRbDownHeader) X(DialogObj) X(NewRecordfunc) X(deletefunc)        \
    X(MArkObject) X(MArkArr) X(MArkArrPos) X(MArkArrRec) X(Finderobj) X(MArkArrTb) X(TBErgebnisArr)         \
    X(TBErgebnistxt) X(TBComboIndex) X(TBSearchget) X(TBSearchgetController) X(TbSearchGetBuffer)           \
    X(TbSearchGetFunktion) X(TBSearchFile) X(TBSearchBlock) X(TBSearchGetList) X(TBDoNotindex)              \
    X(TBLastPushPos) X(TBAddArr) X(TBResizeBlock) X(TBSkipBackPushButton) X(TBSkipAheadPushButton)          \
    X(TbCopyBlock) X(TBRights) X(TbMAske) X(Tbrushmore) X(TbMArkBlock) X(TbseekAdvice) X(TbseekAdviceobj)   \
    X(TBColDefHEader) X(TbNewModus) X(TbTasksobj) X(tbHeaderIndex) X(TBSwitchHeaderIndex)                   \
    X(TBSwitchHeaderOrder) X(TBSwitchHeaderLastINdex) X(TBDivBlock) X(Tbfont) X(TbfontSize) X(TbfontBold)  \
    X(TbfontItalic) X(TbFelder) X(TbDescend) X(TbDescendpush) X(TBCheckBoxSet) X(TbPushOrgPos)              \
    X(TbSSFocusStichwort) X(TbActKeys) X(TbActCols) X(TbStdCols) X(TBMskDispFocus) X(TbAutoRefresh)         \
    X(TBFilterOrdFocus) X(TbStdIndex) X(TbStdName) X(TbStdDef) X(TbZwObj) X(TbWildSeek) X(TbSekundArr)      \
    X(TBActCol) X(TbIsRecMArked) X(TbAufgabenTyp) X(TBMarkRefObject) X(TBSql) X(TBDbe) X(TBfileExtdir)      \
    X(TbIndexblock)

enum class TB {
#define ZEMBROWSE_ENUM(name) name,
    ZEMBROWSE_MEMBERS(ZEMBROWSE_ENUM)
#undef ZEMBROWSE_ENUM
        Count
};

// Key codes the browse handles itself.
namespace tbkey {
constexpr int Enter = 13;
constexpr int Left = 65573;
constexpr int Up = 65574;
constexpr int Right = 65575;
constexpr int Down = 65576;
}  // namespace tbkey

class XbpZemBrowse : public xb::xbp::PartClass<XbpZemBrowse, xb::xbp::XbpBrowse> {
public:
    // INIT: the members' start values and the paging blocks over TbAlias.
    XbpZemBrowse();
    std::string className() const override { return "XbpZemBrowse"; }
    static const xb::ClassTable<XbpZemBrowse>& classTable();
    static std::shared_ptr<XbpZemBrowse> of(const Value& v);
    static const char* memberName(TB member);

    Value& m(TB member) { return members_[size_t(member)]; }
    const Value& m(TB member) const { return members_[size_t(member)]; }
    std::string alias() const { return m(TB::TbAlias).toStr(); }
    int proNr() const { return int(m(TB::TBProNr).toNum()); }

    // --- Registry (class methods). Positions are 1-based and valid only until the next removal. ---
    static int GetPointer(const Value& number);
    static int NewPointer(const Value& browse);
    static int SetObj(int position, const Value& browse);
    static Value Getobj(int position);
    // A copy of the registry as it stands (entries may be NIL).
    static std::vector<Value> GetTbArr();
    static void Delobj(int position);
    // The creator's registration in one locked step: replaces the entry of the browse's number, or
    // appends one.
    static void Register(const std::shared_ptr<XbpZemBrowse>& browse);
    // The browse registered under a number, nullptr when none.
    static std::shared_ptr<XbpZemBrowse> find(const Value& number);
    // Refreshes every auto-refreshing browse (the event loop's idle refresh); a browse whose table
    // changed (here or at another station) also shows its new count and footer.
    static void TbUpdate();
    // The auto-refreshing browses of the calling thread over a table this program wrote since they last
    // looked show the change now: the page on the record under the cursor, the count in the status row,
    // the window's footer built again. The event loop runs it after this program wrote a table.
    static void TbShowChanges();
    // The number of records the browse shows (scope, filter, deleted setting) into its window's status
    // row; nothing when the window has none or belongs to another alias. A small table is counted at once,
    // a larger one by the event loop between the clerk's keys (TbCountStep), after the list is drawn; the
    // row keeps the number it shows until then.
    void TbShowCount();
    // A step of the counts of the calling thread's browses (run) or only whether one waits: true while a
    // count waits for a step. A count waits for no step while a record is being edited in its area.
    static bool TbCountStep(bool run);
    // "EIN" or "ÜB" into the insert field of every browse window's status row.
    static void TbChangeInsert();
    // Empties the registry (tests).
    static void resetRegistry();

    // --- Paging within the scope (each works in TbAlias and keeps the caller's selected area) ---
    void TbSetFilter(const Value& test, const Value& seek, const Value& window = Value(),
                     const Value& refresh = Value());
    void TbCheckAcess(const Value& window = Value(), const Value& alias = Value());
    int TBSKIPPER(int n);
    bool TBGOTop(const Value& refresh = Value());
    void TBGOBot(const Value& refresh = Value());
    void TBGOPOSITION(double n);
    bool TBCheckEof();
    void TBMSKDISP();
    void TBREFRESH(const Value& force = Value());
    void TbCheckNumCol();
    // The scroll bar's blocks: relative position 0..100 within order and scope, and the record number.
    double scopePosition();
    double recordNumber();
    // The alias back on the record by its number (goPhyPosBlock), when the list still shows it: not
    // deleted, filtered out or outside the scope; otherwise it stays where it is and the answer is false.
    bool backToRecord(double rec);

    // --- The record the clerk chose: what an action on the list's current record acts on ---
    // The record under the cursor, unless a refresh of changes made elsewhere moved the cursor off a
    // record that left the list (posted, deleted or changed at another station) and the list was not moved
    // since: then that record. 0 when the list stands on no record.
    uint32_t chosenRecord();
    // Whether the list shows the record (not deleted, filtered out or outside the scope); the area stays.
    bool shows(uint32_t rec);
    // The alias on the record the clerk chose, true, while the list shows it. Otherwise the clerk is told
    // (message 2810 naming it), nothing else is chosen for him (the alias stays where the list stands, which
    // is chosen from now on) and the answer is false.
    bool backToChosen();
    // How the list names the record its area stands on in its questions and refusals ("Rechnung 540002");
    // unset: "der gewählte Datensatz".
    std::function<std::string(xb::dbe::WorkArea&)> recordNaming;
    std::string recordName(xb::dbe::WorkArea& wa) const;

    // --- Keys, Enter, bar and layout ---
    Value keyboard(int key) override;
    // The block the list runs for key (Alt+M, Alt+L, Esc …); NIL when the list has none.
    Value TbActKey(int key);
    bool TbCheckEnterKey(const Value& edit = Value());
    void TbSetEnterKey(const Value& window, const Value& edit = Value());
    int TbsetIcon(int y, const Value& controls, const Value& parent);
    void TBReSize(const Value& oldSize, const Value& newSize);
    void TbSetIconOrgPos(const Value& controls = Value());
    void TBShowAtStart(const Value& refresh = Value());
    void TbMskSetTb(const Value& mask);

    // --- Search field, seek and seek advice (search.cpp) ---
    // SearchArr, SearchHeader, SearchBezLen and Stichwortfelder from the data dictionary.
    void TBGetSearch(const Value& file, const Value& dirKind);
    // One search with the text of the search control (prefix seek, wildcard seek from the top).
    void TbSearchGet(const Value& control, const Value& switchIndex = Value(), const Value& description = Value(),
                     const Value& notFound = Value());
    void TbWildseekOn();
    void TbWildseekOff();
    // Continues the last wildcard search after the current record.
    void TbWildseek();

    // --- Columns from definitions (colgen.cpp, colprofile.cpp) ---
    // Rebuilds every column from defs[1] (definitions {code, picture, heading [, width, height]}); a
    // definition that fails shows message 2054 and gets no column. Flags: pictures, in-place editing,
    // selection list (leaves Enter key and status cell alone). Returns the browse.
    Value TbGenColumns(const Value& defs, const Value& picture = Value(), const Value& edit = Value(),
                       const Value& select = Value());
    // {standard definitions of record TBProNr of TbProfil, {}}; empty definitions when unreadable.
    Value TbColumns();
    // TbActCols with the widths and heights of the columns on screen; NIL without TbActCols.
    Value TbGetColArr();
    // A font step (size up/down 1..4, or the next family 1..5) or, display-only, the style flags alone;
    // rebuilds the columns and those of the marks browse.
    void TbSetFontSize(const Value& larger = Value(), const Value& family = Value(),
                       const Value& displayOnly = Value());
    // Freezes the column whose heading was right-clicked at the left ("L", NIL) or right edge.
    void TbColFreeze(const Value& side = Value());
    // Binds the cell editor of an editable column (an XbpGetColumn; others are left alone): it shows the
    // column's value; an edit is written through XbpGetColWriteData under the record lock or, for a column
    // over an expression, dropped and counted as accepted; leaving the editor ends the editing of every
    // cell column of the browse. Clears the column's post-validation block; the heading shows it editable.
    void TbBindCell(const Value& column);

    // --- Index choice (indexchoice.cpp) ---
    // By description: an exact one first, else the first beginning with it.
    void TBSetIndex(const Value& description, const Value& allCases = Value(), const Value& quick = Value());
    // Makes the index of SearchArr's definition at position current (the own index file re-opened).
    void TbColSetIndex(int position, const Value& allCases = Value(), const Value& quick = Value());
    // Appends to TBIndexArr, for each index definition of SearchArr (SearchTyp "I"), the block that
    // selects it through TbColSetIndex with its position and the two flags it is evaluated with.
    void TbGenIndexArr();
    void TbSetDecend(const Value& button = Value(), const Value& descending = Value(), const Value& refresh = Value());
    void TBSetStdIndex();
    // Forgets the start index, also in the user's UserDef record of the mask.
    void TBResetStdIndex();

    // --- Sorting by a column heading (tempindex.cpp) ---
    // Wires a column's heading: its permanent index, a temporary order over its value, or the array
    // sort of an array browse. Returns the column.
    Value TbSetRowIndex(const Value& column, const Value& arrayMode, const Value& fieldExpr, const Value& type,
                        const Value& heading, const Value& fieldRef, const Value& columnExpr,
                        const Value& taskResult);
    // The heading's double click: runs (and remembers) its column's HeaderTempIndex.
    void TbEvaltmpIndex(const Value& heading);
    // Builds the temporary order "temp" over a key and makes it current; on failure the previous order
    // and record come back.
    void TBgenTempIndex(const Value& key, const Value& description, const Value& type = Value(),
                        const Value& taskResult = Value());
    // The temporary index file of this browse: user number, browse number, process id.
    std::string tempIndexFile() const;

    // --- Marks (marks.cpp) ---
    // The method TbIsRecMArked: the current record of TbAlias is in MArkArrTb (an index beside the list).
    bool isRecMarked();
    bool isMarked(double recNo);
    // The grid's item-marked callback: Ctrl marks one record, Shift a range from the anchor.
    void TBMOUSEMARKED();
    // Toggles the current record and makes it the range anchor.
    void TbMArkMenu();
    // Adds the current record, or removes it when marked and toggle (default true); skip moves down.
    void TBAaddRec(const Value& marksBrowse = Value(), const Value& skip = Value(), const Value& toggle = Value(),
                   const Value& refresh = Value());
    // Position 0: clears all marks; else (on a marks window's browse) removes the mark under the cursor.
    void TbArrdelete(const Value& position = Value(), const Value& dialog = Value(), const Value& refresh = Value(),
                     const Value& parentBrowse = Value());
    // TbIsRecMArked (the member) and the count field from the list; the footer columns.
    void TBDispMArkStatus(const Value& list);
    void TBSetMArkArr(const Value& list);
    void TBCopyMArk();
    // Mark all in a job "ALL" + mask name; a second request stops the running one.
    void tbMArkAll(const Value& filter = Value(), const Value& toggle = Value());
    // The walk of mark all with the browse as it stands (the job runs the same walk on a copy); returns
    // the record numbers.
    Value TbMArkAllThread(const Value& thread, const Value& orderName, const Value& filter);
    // Applies a result of mark all (GUI thread) and repaints both browses.
    void TbMArkAllEndThread(const Value& result, const Value& toggle);

    // --- The marks window (markswindow.cpp) ---
    // Opens the marks window hidden and returns its array browse; NIL when it exists (then it comes
    // to the front) or the table cannot be opened.
    Value TbDispMArkarrObj(const Value& file, const Value& sub);
    void TbMArkObjShow(const Value& hide = Value(), const Value& alive = Value());
    // Array mode: moves within MArkArr; returns the rows moved.
    int TbSkipArray(int n);
    // Array mode: the parent goes to the record under the cursor (with the focus or forced).
    void TBarrSync(const Value& parentBrowse, const Value& parentMask, const Value& force = Value());
    // Array mode over a marks list: keys 32..255 go to the parent, Alt+L runs the delete action.
    void setMarksParent(const std::shared_ptr<XbpZemBrowse>& parent, const Value& deleteAction);
    // Array mode: MArkArrPos within the array, the work area on its record (the phantom one without).
    void positionArray();

    // --- Filter of the filter dialog (filter.cpp) ---
    // Opens the filter dialog (mask name + "FILTER") of window, or brings the open one to the front.
    void TBConfigFilter(const Value& window);
    // Builds the filter from the dialog's rows {field, search entry}, sets it and closes the dialog.
    void TbSetRushMore(const Value& rows, const Value& filterWindow);
    // Sets block (with its text) as the filter of TbAlias; an error leaves the browse without one.
    void TbSetRealRushMore(const Value& block, const Value& text);
    // Removes the filter of TbAlias; with rows, the stored texts of their entries are blanked.
    void TbClearRushMore(const Value& rows = Value());

    // --- Keyword search (keyword.cpp) ---
    // Clears the marks and starts the search job "KEYALL" + mask name, or asks a running one to stop.
    void tbSearchKeyword(const Value& fields, const Value& text);
    // The walk of the keyword search with the browse as it stands; returns the record numbers found.
    Value TbSearchKeywordThread(const Value& thread, const Value& orderName, const Value& fields, const Value& text);
    // Makes a result of the keyword search the mark list and repaints (GUI thread).
    void TbSearchKeywordEndThread(const Value& result);

    // --- Footer sums (footersum.cpp) ---
    // A click on a footer: computes the column's total (or count) in a job "SUM_" + field + mask name,
    // removes a shown one, or asks a running job to stop. Expression columns are summed at once.
    void TbSumAll(const Value& footer, const Value& field, const Value& picture = Value(), const Value& update = Value(),
                  const Value& wait = Value());
    // The total of one footer computed at once on this thread in the browse's own work area.
    void TbSumAllThread(const Value& thread, const Value& footer, const Value& field, const Value& picture,
                        const Value& update = Value(), const Value& wait = Value(), const Value& orderName = Value());
    // Repaints every footer.
    void TBInvalidColFooter();

    // --- New, copy and delete of records, clipboard (recordops.cpp) ---
    // A new record (recNo NIL or 0) or a copy of record recNo with its dependent rows (DstrucC), the
    // mask's new-record blocks, then the record mask (a name with "M") or in-place editing (no name).
    // True when a record was made and shown. A run-time error takes back what was made (message 2052).
    bool TbRecordNew(const Value& mask = Value(), const Value& recNo = Value());
    // The one place that decides whether a new record stays: one the clerk left without input and did not
    // save goes again (by takeBackNew): the record as TbRecordNew made and showed it, its mask's unsaved
    // input written first. The record mask closing, the list closing or moving to another row and the next
    // new record call it (Esc in a cell ends only the cell's edit). True when it went (the list then stands
    // where it stood before the new record).
    bool TbDropUntouchedNew();
    // The clerk saved the record the list stands on (Ctrl+S, its mask's save button): a new record stays,
    // also one that holds only what the program filled in.
    void TbKeepNew();
    // How the list takes back a new record left without input, the record locked and stood on: a record
    // that drew a number from a counter (a document) gives it back or stays void with its reason, so that
    // no number goes unseen. Unset, the record is deleted in place. True when it was taken back.
    std::function<bool(xb::dbe::WorkArea&)> takeBackNew;
    // Deletes the current record (deletefunc, else NeDelete with confirm and the archive of TBSearchFile)
    // and drops it from the marks; true when deleted.
    bool TbrecDelete(const Value& confirm = Value());
    void TbDelModusfunc(const Value& block);
    // The active cell as text to the clipboard, or with marks the marked records.
    void TbKopieCol();
    // The marked records, every column, tab-separated with a heading line, to the clipboard; {}.
    Value TbCopyAllSimple();
    // The text TbCopyAllSimple copies; step runs before each record.
    std::string copyAllText(const std::function<void()>& step = {});

    // --- SQL mode (sqlmode.cpp) ---
    // The conditions of the task with this reference number as one SQL query on the application's
    // connection; the browse then shows its rows (a temporary table under an alias of its own) with its
    // standard columns. A refused condition or a failed query leaves the browse as it was, with a message.
    void TBExecuteSQL(const Value& refNr);
    // --- Tasks (taskstart.cpp) ---
    // Starts the current task of the task list's browse over this browse's table: in SQL mode at once, on
    // the data server when the parameter record says so (the request to SocketIps:SocketPort, message 2029
    // when it cannot be sent), else in a job of this workstation under the task's reference number (message
    // 2102 while it runs; with marks, message 166 asks whether the job works on the marked records only).
    void TbStartTask(const Value& taskList);
    // The task result taken over for the current record (TBErgebnisArr by DataRefNr), else TbAufgabenTyp.
    Value TbGetErgebnis();

    // Releases the browse: deregisters it (only while the registry holds this very browse) and drops
    // its references. Always true.
    bool Destroy();

private:
    // The methods of the other sources of the browse, put into the class table.
    static void addSearchMethods(xb::ClassTable<XbpZemBrowse>& c);
    static void addIndexMethods(xb::ClassTable<XbpZemBrowse>& c);
    static void addTempIndexMethods(xb::ClassTable<XbpZemBrowse>& c);
    std::string indexBoxText() const;
    void setIndexBoxText(const std::string& text);
    void dropTempItem();
    // Closes every order and opens the table's own index file again.
    void reopenOwnIndex(bool withExtDir);
    void refreshStable();
    // The page drawn again around the record under the cursor (TBREFRESH after the mask's save).
    void redrawPage(bool force);
    // A refresh moved the cursor off the record the clerk chose, which left the list, onto another:
    // chosen is that record until the list moves by other means (TBMSKDISP outside a refresh).
    struct LeftBehind {
        uint32_t chosen = 0, landed = 0;
    };
    std::optional<LeftBehind> leftBehind_;
    bool followingChanges_ = false;
    // Shows a change of the table since the last look (idle: TbUpdate redraws the page itself); false
    // when an edit under way in the browse keeps it for a later look.
    bool followChanges(bool idle);
    // Builds the window's footer again, as a move to another record does.
    void renewFooter();
    // The scope, set by TbSetFilter as a value or a block: whether there is one, and its value now (a
    // block is evaluated). Every order change puts it on the new controlling order with applyScope.
    bool hasScope() const;
    Value scopeValue();
    void applyScope(xb::dbe::OrderLayer& orders);
    void skipRecord(int n);
    void dropMarks();
    static void addMarkMethods(xb::ClassTable<XbpZemBrowse>& c);
    static void addFilterMethods(xb::ClassTable<XbpZemBrowse>& c);
    static void addKeywordMethods(xb::ClassTable<XbpZemBrowse>& c);
    static void addFooterSumMethods(xb::ClassTable<XbpZemBrowse>& c);
    static void addRecordMethods(xb::ClassTable<XbpZemBrowse>& c);
    static void addSqlMethods(xb::ClassTable<XbpZemBrowse>& c);
    void applySqlColumns();
    // Closes the SQL result table the browse shows and removes its files.
    void dropSqlResult();
    static void addTaskMethods(xb::ClassTable<XbpZemBrowse>& c);
    MarkIndex& markIndex();
    bool marksWindowKey(int key);
    // The grid's own key handling; a move to another record makes that record the range anchor.
    Value keyMove(int key);
    void markRange(uint32_t clicked);
    void applyMarks(const Value& list, const std::shared_ptr<MarkIndex>& ready, bool toggle);
    Value members_[size_t(TB::Count)];
    std::shared_ptr<MarkIndex> markIndex_;
    std::shared_ptr<ResultIndex> resultIndex_;
    std::weak_ptr<XbpZemBrowse> marksParent_;
    Value marksDelete_;
    // What the browse last showed: its table's writes by this program, the file's stamp, all writes.
    uint64_t seenOwn_ = 0;
    uint64_t seenStamp_ = 0;
    uint64_t seenAll_ = 0;
    bool looked_ = false;  // the seen values above were taken
    // The filter, order and scope the count was taken under.
    std::string countedView_;
    // The new record TbRecordNew showed, as it made it, and the record the list stood on before.
    struct UntouchedNew {
        uint32_t rec = 0, before = 0;
        std::vector<Value> fields;
    };
    std::optional<UntouchedNew> untouchedNew_;
    bool droppingNew_ = false;
    std::string viewKey();
    // The count for the status row, while it is taken and after; recount_: the table changed meanwhile.
    std::shared_ptr<xb::dbe::VisibleCount> count_;
    bool recount_ = false;
    // The count goes on by looks records; true when it ended with this step (its number then shown).
    bool countOn(xb::dbe::WorkArea& wa, uint32_t looks);
    bool countWaits();
};

// The column methods above, for stored texts (colgen.cpp).
void addColumnMethods(xb::ClassTable<XbpZemBrowse>& c);

// TbSumAll() for the footers' click blocks (footersum.cpp).
void registerFooterSumFunctions();

// Registers XbpZemBrowse() and installs TbUpdate as the event loop's idle refresh.
void registerBrowseFunctions();

}  // namespace zem
