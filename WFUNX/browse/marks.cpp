// The marks of a table browser: the mark list MArkArrTb with its index, marking by mouse (Shift ranges,
// Ctrl single marks) and by menu, clearing, the count field of the status row, the bar's mark buttons and
// keys, and mark all in a job of its own.
//
// Mark all: the start copies on the GUI thread what the job needs (table, directory, engine, order,
// scope, filter block) and opens the progress bar there; the job reopens the table in its own work area,
// walks it and posts its result (event 134267730); the GUI thread applies it to the list, the marks
// window's array and the count field and repaints. The job touches no browse member and no window.
#include "WFUNX/browse/marks.h"

#include "WFUNX/browse/inalias.h"
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/controls/progressbar.h"
#include "WFUNX/shell/objectcalls.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/zemdef.h"
#include "WFUNX/shell/zemthread.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/order.h"
#include "platform/dbe/workarea.h"
#include "platform/value/block.h"
#include "platform/value/text.h"
#include "platform/xbp/appevent.h"
#include "platform/xbp/controls.h"
#include "platform/xbp/dialog.h"
#include "platform/xbp/eventqueue.h"
#include "platform/xbp/guithread.h"

#include <cmath>
#include <unordered_set>

namespace zem {

using xb::arg;
using xb::Args;
namespace dbe = xb::dbe;
namespace xbe = xb::xbe;
namespace xbp = xb::xbp;

namespace {

// The bound is exclusive: 16777215 is the last record number with a byte in dense_. Larger
// numbers, numbers below 1 and fractions go to other_. count and contains must apply the same
// test, or a number would be stored in one place and looked up in the other.
constexpr double kDense = 1 << 24;  // record numbers counted in the flat table
constexpr int kShiftKey = xbe::vk(0x10);
constexpr int kCtrlKey = xbe::vk(0x11);
constexpr const char* kBarTitle = "Daten werden ermittelt ...";

// Anything but an array is replaced in place by an empty one, so the caller's own value holds the
// array afterwards. The reference holds only as long as that value keeps this array.
std::vector<Value>& itemsOf(Value& list)
{
    if (!list.isArray())
        list = Value::array();
    return list.asArray().items;
}

// NIL and every other non-array count as an empty mark list.
size_t lengthOf(const Value& list) { return list.isArray() ? list.arrayLen() : 0; }

// The runtime's Empty() for a scope value.
bool emptyValue(const Value& v)
{
    if (v.isNil())
        return true;
    if (v.isString())
        return xb::trimBlanks(v.asStr()).empty();
    if (v.isNumeric())
        return v.asNum() == 0;
    if (v.isLogical())
        return !v.asBool();
    // Values of other types count as filled, so openJobTable sets a scope for them.
    return false;
}

dbe::WorkArea* areaOf(const std::string& alias) { return alias.empty() ? nullptr : dbe::areaByAlias(alias); }

// The walk over the reopened table, in the calling thread's own work area. A stop request ends it with
// an empty result.
Value walkMarkAll(const BrowseJob& job, const std::function<bool()>& stop, ProgressBar* bar, MarkIndex* ready)
{
    // The filter is copied out of the job because the returned row test keeps using it.
    const Value filter = job.filter;
    return walkJobTable(
        job,
        [filter](dbe::WorkArea&) -> RecordTest {
            if (!filter.isBlock())
                return [](dbe::WorkArea&) { return true; };
            // This runs after openJobTable, so the alias is that of the job's own work area and
            // the filter block reads the reopened table, not the one on screen.
            const Value alias(dbe::Alias());
            return [filter, alias](dbe::WorkArea&) { return xb::evalBlockWith(filter, alias).toBool(); };
        },
        stop, bar, ready);
}

}  // namespace

// --- The table of a job ---------------------------------------------------------------------------------

// A temporary header sort walks the scope's root order.
BrowseJob browseJobOf(XbpZemBrowse& b, const std::string& orderName, const Value& filter)
{
    // Reads the browse and its window, so the job itself needs neither of them while it runs.
    // Without a search file name job.file stays NIL; openJobTable then opens nothing and the walk
    // yields an empty array.
    BrowseJob job;
    const Value dialog = b.m(TB::DialogObj);
    const bool extDir = memberOf(dialog, "ZEMTBfileExtdir").toBool();
    if (b.m(TB::TBSearchFile).isString())
        job.file = Value((extDir ? ZemDef().get(ZD::UserExtDir).toStr() : std::string()) +
                         b.m(TB::TBSearchFile).asStr());
    job.sub = b.m(TB::TbFileSub);
    job.dbeName = memberOf(dialog, "ZEMTBDbe");
    job.indexBlock = b.m(TB::TbIndexblock);
    job.scope = b.m(TB::TBFilterSeek);
    job.order = xb::upperAscii(orderName) == "TEMP" ? b.m(TB::TBFilterRootIndex).toStr() : orderName;
    job.filter = filter;
    return job;
}

dbe::WorkArea* openJobTable(const BrowseJob& job)
{
    // On success the table is left open as the current area, and the caller has to close it, as
    // walkJobTable does. nullptr means nothing to walk.
    if (!job.file.isString() || !NeUse(job.file, Value(), job.sub, Value(), Value(), Value(), Value(), job.dbeName))
        return nullptr;
    const std::string alias = dbe::Alias();
    dbe::WorkArea* wa = dbe::current();
    // The index block runs before the orders are looked up, so that an order it opens can be found
    // by name below.
    if (job.indexBlock.isBlock())
        xb::evalBlockWith(job.indexBlock, Value(alias));
    dbe::OrderLayer* l = dbe::OrderLayer::of(*wa);
    // The order gets the focus first because the scope applies to the focused order. The same
    // value at both ends limits the walk to the rows whose key matches it.
    if (!emptyValue(job.scope) && l) {
        l->setFocus(*wa, l->orderByName(job.order));
        l->setScope(dbe::ScopeEnd::Top, job.scope);
        l->setScope(dbe::ScopeEnd::Bottom, job.scope);
    } else if (l) {
        // Without a scope the rows are walked in record order, whatever order the list shows.
        l->setFocus(*wa, 0);
    }
    // Moves to the first row of the order and scope just set; the loop in walkJobTable starts from
    // the current row.
    wa->goTop();
    return wa;
}

// Opens the job's table, lets prepare build the row test once the area is there, collects the
// record numbers of the rows that pass and closes the table again. The answer is an array in each
// case: empty when the table cannot be opened, when prepare gives no test or when the walk was
// stopped.
Value walkJobTable(const BrowseJob& job, const std::function<RecordTest(dbe::WorkArea&)>& prepare,
                   const std::function<bool()>& stop, ProgressBar* bar, MarkIndex* ready)
{
    dbe::WorkArea* wa = openJobTable(job);
    if (!wa)
        return Value::array();
    // Taken while the job's area is the current one; the NeUse after the walk names the area by
    // it.
    const Value alias(dbe::Alias());
    bool stopped = false;
    // The numbers are collected plainly and made values once, at their final count: a growing array
    // of values moved each of them again at every growth (most of a wide mark-all's time).
    std::vector<uint32_t> recs;
    if (const RecordTest hit = prepare(*wa))
        for (; !wa->eof(); wa->skip(1)) {
            // The stop request is polled before each row, so a cancelled walk tests no further
            // row.
            if ((stopped = stop()))
                break;
            if (hit(*wa))
                recs.push_back(wa->recNo());
            if (bar)
                bar->increment(1.0);
        }
    // Asks once more, for a request that came after the last poll. A stopped walk gives up what it
    // found, so a partial result is never applied as if it were complete.
    if (stopped || stop())
        recs.clear();
    NeUse(Value(), alias);
    std::vector<Value> found;
    found.reserve(recs.size());
    for (uint32_t r : recs)
        found.emplace_back(double(r));
    // The index is filled here, in the job's thread, to spare the GUI thread a pass over a long
    // list. Its fingerprint is still unset; applyMarks sets it with adopt once the array has
    // become the mark list.
    if (ready)
        ready->build(found);
    return Value::array(std::move(found));
}

std::string currentOrderName(const std::string& alias)
{
    // Gives an empty name when the area has no order layer or runs in record order (focus 0).
    InAlias in(alias);
    dbe::OrderLayer* l = in.orders();
    return l && l->focus() > 0 ? l->orderName(l->focus()) : "";
}

// --- MarkIndex -------------------------------------------------------------------------------------------

void MarkIndex::clear()
{
    // The bytes are zeroed but the table keeps its size, so a rebuild over the same table need not
    // grow it again.
    std::fill(dense_.begin(), dense_.end(), uint8_t(0));
    other_.clear();
    array_ = nullptr;
    size_ = 0;
    last_ = 0;
}

// Keeps a count for each number, not a flag, because a list can hold the same record twice and
// taking out one entry must leave the other marked. Only the sign of by matters; the step is one.
void MarkIndex::count(double recNo, int by)
{
    if (recNo >= 1 && recNo < kDense && recNo == std::floor(recNo)) {
        const size_t i = size_t(recNo);
        // Growth at least doubles the table, so marking upwards row by row does not resize it each
        // time. From an empty table record 500 gives 501 bytes, then record 600 gives max(601,
        // 1002) = 1002.
        if (i >= dense_.size())
            dense_.resize(std::max(i + 1, dense_.size() * 2), 0);
        uint8_t& c = dense_[i];
        // The byte stops at 255 and at 0. Wrapping round from 255 would make a marked record look
        // unmarked.
        if (by > 0 && c < 255)
            ++c;
        else if (by < 0 && c > 0)
            --c;
        return;
    }
    // An entry that falls to zero is erased, since contains takes its mere presence as a mark.
    auto it = other_.find(recNo);
    if (by > 0)
        ++other_[recNo];
    else if (it != other_.end() && --it->second == 0)
        other_.erase(it);
}

// Notes which list the counts belong to by array address, length and last number: {5, 9, 12} is
// kept as its address, 3 and 12. This avoids comparing whole lists at each lookup.
void MarkIndex::fingerprint(const Value& list)
{
    array_ = list.isArray() ? static_cast<const void*>(list.arrayRef().get()) : nullptr;
    size_ = lengthOf(list);
    last_ = size_ ? list[size_ - 1].toNum() : 0;
}

// Sees a replaced array, an added entry and a removed one. Exchanging an inner entry while length
// and last number stay the same goes unnoticed, so code that changes a list in place should go
// through append and remove.
bool MarkIndex::current(const Value& list) const
{
    const void* a = list.isArray() ? static_cast<const void*>(list.arrayRef().get()) : nullptr;
    const size_t n = lengthOf(list);
    return a == array_ && n == size_ && (n == 0 || list[n - 1].toNum() == last_);
}

void MarkIndex::build(const std::vector<Value>& items)
{
    // Clearing also drops the fingerprint, and build sets none. A caller must follow with
    // fingerprint or adopt, or the next sync of an array builds everything again.
    clear();
    for (const Value& v : items)
        if (v.isNumeric())
            count(v.asNum(), 1);
}

// Takes the list as indexed without looking at its entries. The index must already have been built
// from exactly these numbers, or contains answers for another list.
void MarkIndex::adopt(const Value& list) { fingerprint(list); }

// Costs a few comparisons while the list is the known one, and one pass over all its entries after
// it changed elsewhere.
void MarkIndex::sync(const Value& list)
{
    if (current(list))
        return;
    build(list.isArray() ? list.asArray().items : std::vector<Value>{});
    fingerprint(list);
}

// Answers from the counts alone; the caller syncs first.
bool MarkIndex::contains(double recNo) const
{
    if (recNo >= 1 && recNo < kDense && recNo == std::floor(recNo)) {
        const size_t i = size_t(recNo);
        return i < dense_.size() && dense_[i] > 0;
    }
    return other_.count(recNo) > 0;
}

void MarkIndex::append(const Value& list, double recNo)
{
    // The sync has to come before the change: the fingerprint taken at the end would otherwise
    // vouch for counts of an older list. The list must be an array, which TBAaddRec ensures with
    // itemsOf. Duplicates are not refused here.
    sync(list);
    list.asArray().items.push_back(Value(recNo));
    count(recNo, 1);
    fingerprint(list);
}

// Takes out the first entry with this number and keeps the order of the rest. From {4, 7, 4, 9}
// removing 4 leaves {7, 4, 9}, and 4 still counts as marked. The answer is false when nothing was
// removed.
bool MarkIndex::remove(const Value& list, double recNo)
{
    sync(list);
    // The index settles the unmarked case without a search through the list.
    if (!contains(recNo) || !list.isArray())
        return false;
    auto& items = list.asArray().items;
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].isNumeric() && items[i].asNum() == recNo) {
            items.erase(items.begin() + std::ptrdiff_t(i));
            count(recNo, -1);
            fingerprint(list);
            return true;
        }
    return false;
}

// --- Status row and progress bar -------------------------------------------------------------------------

void showMarkCount(const Value& window, size_t count)
{
    // A window without a status row has no such field, and the count is simply not shown.
    const Value field = memberOf(window, "ZemStatusrowMArk");
    if (!field.isObject())
        return;
    if (count > 0) {
        sendTo(field, "setCaption", {Value(std::to_string(count))});
        sendTo(field, "setColorBG", {Value(xbe::clr::CYAN)});
    } else {
        // No marks show as ten blanks on white, not as a zero.
        sendTo(field, "setCaption", {Value(std::string(10, ' '))});
        sendTo(field, "setColorBG", {Value(xbe::clr::WHITE)});
    }
}

std::shared_ptr<ProgressBar> openBrowseBar(const Value& window, const std::string& tip, double max)
{
    auto bar = std::make_shared<ProgressBar>();
    // With a status row the bar is drawn inside its field, which is both parent and owner. Without
    // one it goes onto the dialog's drawing area, or onto the window itself when that is no
    // dialog.
    const Value field = memberOf(window, "ZemStatusRowProgress");
    if (field.isObject()) {
        bar->Statusbar = true;
        const xbp::PartRef parent = xbp::partFromValue(field);
        bar->createBar(parent, parent);
        field.asObject()->setMember("toolTipText", Value(tip));
    } else {
        auto owner = xbp::partFromValue(window);
        auto dialog = std::dynamic_pointer_cast<xbp::XbpDialog>(owner);
        bar->createBar(dialog ? dialog->drawingArea() : owner, owner);
    }
    bar->Title = kBarTitle;
    bar->setMinimum(Value(1));
    // The maximum is kept at 1 or more, so an empty table (0 records) does not put it below the
    // minimum.
    bar->setMaximum(Value(std::max(1.0, max)));
    bar->setCurrent(Value(1));
    return bar;
}

void closeBrowseBar(std::shared_ptr<ProgressBar>& bar, const Value& window)
{
    // The caller's pointer is emptied below, so a second call with it does nothing.
    if (!bar)
        return;
    bar->destroy();
    bar.reset();
    const Value field = memberOf(window, "ZemStatusRowProgress");
    if (field.isObject())
        field.asObject()->setMember("toolTipText", Value(""));
}

// --- The mark list ----------------------------------------------------------------------------------------

MarkIndex& XbpZemBrowse::markIndex()
{
    // Made at first use and held by a shared pointer, because applyMarks replaces it with the
    // index a job has filled.
    if (!markIndex_)
        markIndex_ = std::make_shared<MarkIndex>();
    return *markIndex_;
}

bool XbpZemBrowse::isMarked(double recNo)
{
    const Value& list = m(TB::MArkArrTb);
    if (lengthOf(list) == 0)
        return false;
    // Syncing at each question is what lets other methods replace MArkArrTb without telling the
    // index.
    markIndex().sync(list);
    return markIndex().contains(recNo);
}

bool XbpZemBrowse::isRecMarked()
{
    if (lengthOf(m(TB::MArkArrTb)) == 0 || m(TB::TbAlias).isNil())
        return false;
    dbe::WorkArea* wa = areaOf(alias());
    return wa && isMarked(double(wa->recNo()));
}

// Marks or unmarks the current row. toggle and refresh count as true when NIL, skip as false; with
// toggle false a marked row stays marked.
void XbpZemBrowse::TBAaddRec(const Value& marksBrowse, const Value& skip, const Value& toggle, const Value& refresh)
{
    dbe::WorkArea* wa = areaOf(alias());
    if (!wa)
        return;
    const uint32_t rec = wa->recNo();
    // The member is made an array before it is copied: list then refers to the same array, and the
    // append below reaches the member's own list.
    itemsOf(m(TB::MArkArrTb));
    const Value list = m(TB::MArkArrTb);
    if (!isMarked(rec))
        markIndex().append(list, rec);
    else if (toggle.isNil() || toggle.toBool())
        markIndex().remove(list, rec);
    // The marks window gets the same array, not a copy, so both browses show one list.
    if (auto marks = of(marksBrowse))
        marks->m(TB::MArkArr) = list;
    TBDispMArkStatus(list);
    // Returns to the marked record before anything is drawn, as refreshCurrent and down work from
    // the current row.
    if (dbe::WorkArea* again = areaOf(alias()))
        again->goTo(rec);
    if (!refresh.isNil() && !refresh.toBool())
        return;
    if (!isCreated())
        return;
    refreshCurrent();
    if (skip.toBool())
        down();
    forceStable();
}

void XbpZemBrowse::TBDispMArkStatus(const Value& list)
{
    // The member says whether there are marks at all, unlike isRecMarked, which asks about the
    // current row. A NIL list clears it but leaves the count field as it is.
    m(TB::TbIsRecMArked) = Value(lengthOf(list) > 0);
    if (!list.isNil())
        showMarkCount(m(TB::DialogObj), lengthOf(list));
    TbCheckNumCol();
}

void XbpZemBrowse::TBSetMArkArr(const Value& list)
{
    // Without a marks window the list alone is replaced.
    if (auto marks = of(m(TB::MArkObject))) {
        marks->m(TB::MArkArr) = list;
        marks->positionArray();
    }
    // The index is not touched here; the next isMarked finds a differing fingerprint and rebuilds
    // it.
    m(TB::MArkArrTb) = list;
    TBDispMArkStatus(list);
}

// Does nothing when the object has no TbCopyAllSimple.
void XbpZemBrowse::TBCopyMArk() { callIfHas(Value(self()), "TbCopyAllSimple"); }

void XbpZemBrowse::TbArrdelete(const Value& positionArg, const Value& dialog, const Value& refreshArg,
                               const Value& parentBrowse)
{
    // Works in two ways. With a position other than 0 this is the marks window's browse, and the
    // entry at its cursor goes, from its list and from the parent's when both share it. Without a
    // position this is the table's browse, and all its marks go.
    auto marks = of(m(TB::MArkObject));
    const Value statusDialog = dialog.isObject() ? dialog : m(TB::DialogObj);
    const double position = positionArg.isNumeric() ? positionArg.asNum() : 0;
    bool refresh = refreshArg.isNil() || refreshArg.toBool();
    auto parent = of(parentBrowse);
    if (position != 0) {
        const Value list = m(TB::MArkArr);
        // MArkArrPos counts from 1 and is 0 for an empty list, so both ends are checked before
        // list[pos - 1] is read.
        const size_t pos = size_t(m(TB::MArkArrPos).toNum());
        if (position <= double(lengthOf(list)) && pos >= 1 && pos <= lengthOf(list)) {
            const double rec = list[pos - 1].toNum();
            if (lengthOf(m(TB::MArkArrTb)) > 0)
                markIndex().remove(m(TB::MArkArrTb), rec);
            // The shared list goes through its owner's index, which stays in step.
            if (parent && parent->m(TB::MArkArrTb).identical(list))
                parent->markIndex().remove(list, rec);
            else
                MarkIndex().remove(list, rec);
            positionArray();
        }
        TBDispMArkStatus(list);
    } else if (lengthOf(m(TB::MArkArrTb)) > 0) {
        // A new array is set instead of emptying the old one, so whoever else holds the old list
        // keeps its entries. The marks window then gets the same new array.
        m(TB::MArkArrTb) = Value::array();
        if (marks) {
            marks->m(TB::MArkArr) = m(TB::MArkArrTb);
            marks->m(TB::MArkArrPos) = Value(0);
            marks->positionArray();
            if (marks->isCreated())
                marks->refreshAll();
        }
        // An empty array, not NIL: with NIL the count field would keep showing the old number.
        TBDispMArkStatus(Value::array());
    } else {
        // There was nothing to clear, so the list need not be redrawn.
        refresh = false;
    }
    const Value result = memberOf(statusDialog, "ZemStatusErgebnis");
    if (result.isObject())
        sendTo(result, "setCaption", {Value("")});
    // Zero means no anchor, so the next Shift click sets a new one instead of marking a range from
    // a row whose mark may be gone.
    m(TB::TBLastMArkRec) = Value(0);
    if (parent) {
        parent->TbCheckNumCol();
        parent->TBDispMArkStatus(parent->m(TB::MArkArrTb));
        // The parent list is redrawn as a whole only when this browse's list has run empty.
        if (lengthOf(m(TB::MArkArr)) == 0 && parent->isCreated())
            parent->refreshAll();
    }
    if (refresh && isCreated())
        refreshAll();
}

// --- Marking by mouse and menu ---------------------------------------------------------------------------

void XbpZemBrowse::TBMOUSEMARKED()
{
    dbe::WorkArea* wa = areaOf(alias());
    // The record is noted first, because the mark block evaluated below may move the area.
    const uint32_t clicked = wa ? wa->recNo() : 0;
    const Value block = m(TB::TbMArkBlock);
    if (!block.isBlock())
        return;
    // A set TbMArkSwitch makes this click leave marks and anchor alone. It is reset at the end, so
    // it holds for one click.
    if (!m(TB::TbMArkSwitch).toBool()) {
        bool range = false;
        // Shift and Ctrl both run the block for the clicked row, and Shift wins when both are
        // down. A plain click marks nothing and only becomes the anchor.
        if (xbp::appKeyState(kShiftKey) == 1) {
            xb::evalBlockWith(block, Value(false));
            range = true;
        } else if (xbp::appKeyState(kCtrlKey) == 1) {
            xb::evalBlockWith(block, Value(false));
        }
        // The clicked row has had its turn above, which is why markRange leaves it out. A Shift
        // click without an anchor marks this one row and becomes the anchor itself.
        if (range && m(TB::TBLastMArkRec).toNum() != 0 && wa)
            markRange(clicked);
        else
            m(TB::TBLastMArkRec) = Value(double(clicked));
    }
    m(TB::TbMArkSwitch) = Value(false);
}

// Toggles every record from the anchor (included) towards the clicked one (excluded), in index order.
void XbpZemBrowse::markRange(uint32_t clicked)
{
    const Value block = m(TB::TbMArkBlock);
    {
        InAlias in(alias());
        dbe::WorkArea* wa = in.area();
        if (!wa)
            return;
        // Must be read before the goTo below, while the area still stands on the clicked row.
        const double clickedPos = scopePosition();
        wa->goTo(uint32_t(m(TB::TBLastMArkRec).toNum()));
        const double anchorPos = scopePosition();
        // Equal positions mean the anchor is the clicked row, which needs no second toggle. With
        // the anchor at 3 and the click at 7 the step is 1 and rows 3, 4, 5 and 6 are toggled;
        // with the anchor at 5 and the click at 2 the step is -1 and it is 5, 4 and 3.
        if (clickedPos != anchorPos) {
            const int step = clickedPos >= anchorPos ? 1 : -1;
            // The end of the table in either direction also stops the walk, should the clicked
            // record not be met.
            while (!wa->eof() && !wa->bof()) {
                xb::evalBlockWith(block, Value(false), Value(), Value(false));
                wa->skip(step);
                if (wa->recNo() == clicked)
                    break;
            }
        }
        // Back to the clicked row, so that the redraw leaves the cursor where the user put it.
        wa->goTo(clicked);
    }
    if (isCreated())
        refreshAll();
    // A used anchor is dropped: the next Shift click starts a new range.
    m(TB::TBLastMArkRec) = Value(0);
}

Value XbpZemBrowse::keyMove(int key)
{
    dbe::WorkArea* wa = areaOf(alias());
    // Compared after the key has been handled: only a key that really changed the record moves the
    // anchor, so a Shift click after cursor keys starts from the row they reached.
    const uint32_t before = wa ? wa->recNo() : 0;
    Value r = XbpBrowse::keyboard(key);
    // Looked up again, since handling the key may have changed which area stands behind the alias.
    wa = areaOf(alias());
    if (wa && m(TB::TbMArkBlock).isBlock() && wa->recNo() != before && !wa->eof())
        m(TB::TBLastMArkRec) = Value(double(wa->recNo()));
    return r;
}

void XbpZemBrowse::TbMArkMenu()
{
    const Value block = m(TB::TbMArkBlock);
    if (!block.isBlock())
        return;
    xb::evalBlockWith(block, Value(false));
    // The row marked by menu becomes the anchor for a following Shift click.
    if (dbe::WorkArea* wa = areaOf(alias()))
        m(TB::TBLastMArkRec) = Value(double(wa->recNo()));
    m(TB::TbMArkSwitch) = Value(false);
}

// --- Mark all ---------------------------------------------------------------------------------------------

bool stopRunningJob(const std::string& name)
{
    // Found by its key in one step: a job ending meanwhile must not shift another job under the position.
    Value object;
    if (!ZemDef().objectOf(Value(name), object))
        return false;
    if (object.isObject())
        if (auto running = std::dynamic_pointer_cast<ZemThread>(object.asObject()); running && running->active())
            running->terminate();
    // True means the name was registered, even if its job was no longer active. The job is only
    // asked to stop and may still be running when this returns.
    return true;
}

bool startBrowseJob(XbpZemBrowse& b, const BrowseJobStart& start, JobWalk walk, JobDone done)
{
    const Value dialog = b.m(TB::DialogObj);
    const Value mask = memberOf(dialog, "ZemMaske");
    if (start.wait)
        ZemDef().ZemStartWait(dialog);
    std::shared_ptr<ProgressBar> bar;
    // A bar needs a tip text and a place: the status row's field, or the window itself when the
    // caller allows it with freeBar.
    if (!start.tip.empty() && (start.freeBar || memberOf(dialog, "ZemStatusRowProgress").isObject()))
        bar = openBrowseBar(dialog, start.tip, start.max);
    const bool wait = start.wait;
    // Put right on the GUI thread whatever becomes of the job.
    auto finish = [bar, dialog, wait]() mutable {
        closeBrowseBar(bar, dialog);
        if (wait)
            ZemDef().ZemEndWait(dialog);
    };
    // The job holds the browse only weakly, so a list closed meanwhile is not kept alive until the
    // walk ends.
    std::weak_ptr<XbpZemBrowse> weak = std::static_pointer_cast<XbpZemBrowse>(b.self());
    ZemThreadRef thread = ZemThread::create(Value(start.name), mask);
    thread->set(ZT::DataRefnr, Value(start.name));
    // The walk gets a plain pointer. The bar outlives it because finish, held by the end block,
    // owns a share of it.
    ProgressBar* counter = bar.get();
    // The block receives its thread as first argument and makes the stop test from it, which the
    // walk polls.
    thread->set(ZT::StartBlock, Value(xb::makeBlock([walk = std::move(walk), counter](Args a) {
                    auto t = std::dynamic_pointer_cast<ZemThread>(arg(a, 0).isObject() ? arg(a, 0).asObject() : nullptr);
                    return walk([t] { return t && t->Isterminated(); }, counter);
                })));
    // In the job's thread: the result goes to the GUI thread, which applies it.
    thread->set(ZT::EndBlock, Value(xb::makeBlock([weak, finish, done](Args a) {
                    const Value result = arg(a, 0);
                    // The bar and the wait pointer are put right before the result is applied, and
                    // also when the browse is gone; only done needs a living browse. The block is
                    // mutable because closing the bar empties the captured pointer.
                    auto apply = Value(xb::makeBlock([weak, finish, done, result](Args) mutable {
                        finish();
                        if (auto b = weak.lock())
                            done(*b, result);
                        return Value();
                    }));
                    if (auto b = weak.lock())
                        xbp::postAppEvent(xbe::U_BrowseEnd, apply, Value(), b);
                    else  // nothing to apply to: only the bar and the pointer are put right
                        xbp::postToGui([apply] { xb::evalBlock(apply); });
                    return Value();
                })));
    thread->ZemStartThread();
    if (thread->started())
        return true;
    // No thread runs, so no end block will come: the bar and the wait pointer are put right here
    // instead.
    finish();
    return false;
}

void XbpZemBrowse::tbMArkAll(const Value& filter, const Value& toggleArg)
{
    const Value dialog = m(TB::DialogObj);
    const std::string name = "ALL" + memberOf(dialog, "ZemMaske").toStr();
    const bool toggle = toggleArg.toBool();
    // Without toggle the old marks go at once, before the walk starts and even when this call only
    // stops a running one.
    if (!toggle)
        TbArrdelete();
    // A job of this window still registered is asked to stop and no new one starts, so calling
    // mark all a second time cancels the first.
    if (stopRunningJob(name) || !dialog.isObject())
        return;
    BrowseJobStart start{name, "Alles markieren"};
    {
        InAlias in(alias());
        // Counts all records of the table, though the walk may be limited by a scope: with 1000
        // records and 200 in scope the bar ends at about a fifth.
        if (in.area())
            start.max = double(in.area()->lastRec());
    }
    const BrowseJob job = browseJobOf(*this, currentOrderName(alias()), filter);
    // Filled in the job's thread and read on the GUI thread only after the result has been posted,
    // so the two do not use it at the same time.
    auto ready = std::make_shared<MarkIndex>();
    startBrowseJob(
        *this, start,
        [job, ready](const std::function<bool()>& stop, ProgressBar* bar) { return walkMarkAll(job, stop, bar, ready.get()); },
        [ready, toggle](XbpZemBrowse& b, const Value& result) { b.applyMarks(result, ready, toggle); });
}

Value XbpZemBrowse::TbMArkAllThread(const Value& thread, const Value& orderName, const Value& filter)
{
    // Walks in the calling thread and returns the array directly, without bar or prepared index.
    // It reads the browse's members to describe the job, unlike the walk started by tbMArkAll.
    const BrowseJob job = browseJobOf(*this, orderName.toStr(), filter);
    auto t = std::dynamic_pointer_cast<ZemThread>(thread.isObject() ? thread.asObject() : nullptr);
    return walkMarkAll(job, [t] { return t && t->Isterminated(); }, nullptr, nullptr);
}

void XbpZemBrowse::TbMArkAllEndThread(const Value& result, const Value& toggle)
{
    // Without a prepared index the next isMarked builds one from the new list.
    applyMarks(result, nullptr, toggle.toBool());
}

void XbpZemBrowse::applyMarks(const Value& result, const std::shared_ptr<MarkIndex>& ready, bool toggle)
{
    auto marks = of(m(TB::MArkObject));
    // Without a marks browse, or with a result that is no array, the marks stay as they are and
    // only the redraw below happens.
    if (result.isArray() && marks) {
        m(TB::TbIsRecMArked) = Value(false);
        if (toggle) {
            // Each number of the result is removed when marked, else appended: the unmarked ones keep
            // their order, the new ones follow in the result's order.
            Value list = marks->m(TB::MArkArr);
            auto& items = itemsOf(list);
            // For the list {4, 7, 9} and the result {7, 2, 9, 5}, the first loop keeps 4 and the
            // second appends 2 and 5, giving {4, 2, 5}. The set and the index keep this to one
            // pass over each list.
            std::unordered_set<double> hits;
            for (const Value& v : result.asArray().items)
                hits.insert(v.toNum());
            MarkIndex before;
            before.sync(list);
            std::vector<Value> kept;
            kept.reserve(items.size() + hits.size());
            for (const Value& v : items)
                if (!hits.count(v.toNum()))
                    kept.push_back(v);
            for (const Value& v : result.asArray().items)
                if (!before.contains(v.toNum()))
                    kept.push_back(v);
            // The array is changed in place, so its address stays the same. The index still
            // notices: when numbers were added, the last one was not in the old list, and when
            // some were only removed, the list is shorter.
            items = std::move(kept);
            marks->m(TB::MArkArr) = list;
            m(TB::MArkArrTb) = list;
        } else {
            // The job's array is its own: it becomes the list of both browses.
            marks->m(TB::MArkArr) = result;
            m(TB::MArkArrTb) = result;
            if (ready) {
                // The prepared index replaces the browse's own and takes over the fingerprint of
                // this very array, so the first isMarked needs no pass over the list.
                markIndex_ = ready;
                markIndex_->adopt(result);
            }
        }
        // Positions count from 1; 0 stands for an empty list.
        marks->m(TB::MArkArrPos) = Value(lengthOf(m(TB::MArkArrTb)) > 0 ? 1 : 0);
        marks->positionArray();
        TBDispMArkStatus(m(TB::MArkArrTb));
    }
    if (isCreated())
        refreshAll();
    if (marks && marks->isCreated())
        marks->refreshAll();
}

// --- The class table --------------------------------------------------------------------------------------

void XbpZemBrowse::addMarkMethods(xb::ClassTable<XbpZemBrowse>& c)
{
    // As a method this name answers for the current row, while the member of the same name says
    // whether any row is marked.
    c.method("TbIsRecMArked", [](XbpZemBrowse& b, Args) { return Value(b.isRecMarked()); })
        .method("TBMOUSEMARKED", [](XbpZemBrowse& b, Args) { b.TBMOUSEMARKED(); return Value(); })
        .method("TbMArkMenu", [](XbpZemBrowse& b, Args) { b.TbMArkMenu(); return Value(); })
        .method("TBAaddRec", [](XbpZemBrowse& b, Args a) {
            b.TBAaddRec(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3));
            return Value();
        })
        .method("TbArrdelete", [](XbpZemBrowse& b, Args a) {
            b.TbArrdelete(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3));
            return Value();
        })
        .method("TBDispMArkStatus", [](XbpZemBrowse& b, Args a) { b.TBDispMArkStatus(arg(a, 0)); return Value(); })
        .method("TBSetMArkArr", [](XbpZemBrowse& b, Args a) { b.TBSetMArkArr(arg(a, 0)); return Value(); })
        .method("TBCopyMArk", [](XbpZemBrowse& b, Args) { b.TBCopyMArk(); return Value(); })
        .method("tbMArkAll", [](XbpZemBrowse& b, Args a) { b.tbMArkAll(arg(a, 0), arg(a, 1)); return Value(); })
        .method("TbMArkAllThread", [](XbpZemBrowse& b, Args a) {
            return b.TbMArkAllThread(arg(a, 0), arg(a, 1), arg(a, 2));
        })
        .method("TbMArkAllEndThread", [](XbpZemBrowse& b, Args a) {
            // Takes the array that TbMArkAllThread returned as its first argument and the toggle
            // switch as its second.
            b.TbMArkAllEndThread(arg(a, 0), arg(a, 1));
            return Value();
        })
        .method("TbDispMArkarrObj", [](XbpZemBrowse& b, Args a) { return b.TbDispMArkarrObj(arg(a, 0), arg(a, 1)); })
        .method("TbMArkObjShow", [](XbpZemBrowse& b, Args a) { b.TbMArkObjShow(arg(a, 0), arg(a, 1)); return Value(); })
        .method("TbSkipArray", [](XbpZemBrowse& b, Args a) { return Value(b.TbSkipArray(int(arg(a, 0).toNum()))); })
        .method("TBarrSync", [](XbpZemBrowse& b, Args a) { b.TBarrSync(arg(a, 0), arg(a, 1), arg(a, 2)); return Value(); });
}

}  // namespace zem
