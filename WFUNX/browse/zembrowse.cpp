#include "WFUNX/browse/zembrowse.h"

#include "WFUNX/browse/browsemask.h"

#include "WFUNX/browse/colfunctions.h"
#include "WFUNX/browse/columns.h"
#include "WFUNX/browse/filter.h"
#include "WFUNX/browse/getcolumn.h"
#include "WFUNX/browse/inalias.h"
#include "WFUNX/browse/search.h"

#include "WFUNX/registry/maskinput.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/shell/messages.h"
#include "WFUNX/shell/objectcalls.h"
#include "WFUNX/shell/eventloop.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/order.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/compare.h"
#include "platform/macro/registry.h"
#include "platform/value/block.h"
#include "platform/value/collation.h"
#include "platform/dbe/changes.h"
#include "platform/xbp/appevent.h"
#include "platform/xbp/stddialogs.h"

#include <chrono>
#include <mutex>

namespace zem {

using xb::arg;
using xb::Args;
namespace dbe = xb::dbe;
namespace xbp = xb::xbp;

namespace {

const char* const kMemberNames[] = {
#define ZEMBROWSE_NAME(name) #name,
    ZEMBROWSE_MEMBERS(ZEMBROWSE_NAME)
#undef ZEMBROWSE_NAME
};

std::mutex g_mutex;
std::vector<Value> g_container;  // ZemTbContainer: browse objects, NIL allowed

Value g_rowColor;  // TbrowColor

// A few grid redraws at most: forceStable answers true once the page is complete.
constexpr int kMaxStabilize = 50;

bool sameObject(const Value& entry, const XbpZemBrowse* b)
{
    return entry.isObject() && entry.asObject().get() == b;
}

int pointerLocked(const Value& number)
{
    for (size_t i = 0; i < g_container.size(); ++i) {
        Value nr = memberOf(g_container[i], "TBProNr");
        if (!g_container[i].isNil() && xb::valuesExactEqual(nr, number))
            return int(i) + 1;
    }
    return 0;
}

std::string orderName(dbe::OrderLayer* l) { return l && l->focus() > 0 ? l->orderName(l->focus()) : ""; }

}  // namespace

XbpZemBrowse::XbpZemBrowse()
{
    // The start values of INIT, in its order.
    m(TB::TBDoNotindex) = Value(false);
    m(TB::TbNewModus) = Value(false);
    m(TB::TbActKeys) = Value::array();
    m(TB::TBMskDispFocus) = Value(true);
    m(TB::TBSql) = Value(false);
    m(TB::Stichwortfelder) = Value::array();
    m(TB::TBIndexArr) = Value::array();
    m(TB::tbHeaderIndex) = Value(true);
    m(TB::TBErgebnisArr) = Value::array();
    m(TB::TbFelder) = Value::array();
    m(TB::TBSearchGetList) = Value::array();
    m(TB::TbMArkSwitch) = Value(false);
    m(TB::TBCheckBoxSet) = Value(false);
    m(TB::TbSSFocusStichwort) = Value(false);
    m(TB::TBLastMArkRec) = Value(0);
    m(TB::TBColDefHEader) = Value("");
    m(TB::TBSwitchHeaderIndex) = Value(false);
    m(TB::TbSearchGetBuffer) = Value(std::string(35, ' '));
    m(TB::MArkArrTb) = Value::array();
    m(TB::TbAutoRefresh) = Value(true);
    m(TB::TbStdIndex) = Value("");
    m(TB::TbStdName) = Value("");
    m(TB::TbStdDef) = Value("");
    m(TB::TbSekundArr) = Value::array();
    m(TB::TbIsRecMArked) = Value(false);
    m(TB::TBMarkRefObject) = Value(false);
    m(TB::TbAufgabenTyp) = Value("");
    m(TB::TBfileExtdir) = Value(false);
    m(TB::TbseekAdvice) = Value(false);
    cursorMode = xb::xbe::BRW_CURSOR_ROW;
    // Mouse marking belongs to the marks; until they are built the call finds no method and does nothing.
    setSlot("itemMarked", [](const Value& mp1, const Value& mp2, xbp::XbpPart& self) {
        Value r;
        Value a[] = {mp1, mp2};
        self.callMethod("TBMOUSEMARKED", Args(a), r);
        return Value();
    });

    // The paging blocks; the browse owns them, so they never outlive it.
    XbpZemBrowse* b = this;
    skipBlock = Value(xb::makeBlock([b](Args a) { return Value(b->TBSKIPPER(int(arg(a, 0).toNum()))); }));
    goTopBlock = Value(xb::makeBlock([b](Args) { b->TBGOTop(); return Value(false); }));
    goBottomBlock = Value(xb::makeBlock([b](Args) { b->TBGOBot(); return Value(); }));
    phyPosBlock = Value(xb::makeBlock([b](Args) { return Value(b->recordNumber()); }));
    goPhyPosBlock = Value(xb::makeBlock([b](Args a) { return Value(b->backToRecord(arg(a, 0).toNum())); }));
    stableBlock = Value(xb::makeBlock([b](Args) { b->TBMSKDISP(); return Value(); }));
    posBlock = Value(xb::makeBlock([b](Args) { return Value(b->scopePosition()); }));
    goPosBlock = Value(xb::makeBlock([b](Args a) { b->TBGOPOSITION(arg(a, 0).toNum()); return Value(); }));
    lastPosBlock = Value(xb::makeBlock([](Args) { return Value(100); }));
    firstPosBlock = Value(xb::makeBlock([](Args) { return Value(0); }));
    // The record mask beside the list holds the row's edits: a control failing its check keeps the row. A
    // mask closed holds none (its close wrote them or let them go), whatever its last control held.
    setSlot("mayLeaveRow", [b](const Value&, const Value&, xbp::XbpPart&) {
        const xbp::PartRef mask = xbp::partFromValue(MskGet(b->m(TB::TbMAske)));
        return Value(!mask || !mask->isVisible() || MskInputValidOf(b->m(TB::TbMAske)));
    });
}

std::shared_ptr<XbpZemBrowse> XbpZemBrowse::of(const Value& v)
{
    return v.isObject() ? std::dynamic_pointer_cast<XbpZemBrowse>(v.asObject()) : nullptr;
}

const char* XbpZemBrowse::memberName(TB member) { return kMemberNames[size_t(member)]; }

// --- Registry -------------------------------------------------------------------------------------------

int XbpZemBrowse::GetPointer(const Value& number)
{
    std::lock_guard lock(g_mutex);
    return pointerLocked(number);
}

int XbpZemBrowse::NewPointer(const Value& browse)
{
    std::lock_guard lock(g_mutex);
    g_container.push_back(browse);
    return int(g_container.size());
}

int XbpZemBrowse::SetObj(int position, const Value& browse)
{
    std::lock_guard lock(g_mutex);
    if (position >= 1 && size_t(position) <= g_container.size())
        g_container[size_t(position) - 1] = browse;
    return int(g_container.size());
}

Value XbpZemBrowse::Getobj(int position)
{
    std::lock_guard lock(g_mutex);
    if (position < 1 || size_t(position) > g_container.size())
        return Value();
    return g_container[size_t(position) - 1];
}

std::vector<Value> XbpZemBrowse::GetTbArr()
{
    std::lock_guard lock(g_mutex);
    return g_container;
}

void XbpZemBrowse::Delobj(int position)
{
    std::lock_guard lock(g_mutex);
    if (position >= 1 && size_t(position) <= g_container.size())
        g_container.erase(g_container.begin() + (position - 1));
}

void XbpZemBrowse::Register(const std::shared_ptr<XbpZemBrowse>& browse)
{
    if (!browse)
        return;
    Value v{xb::ObjectRef(browse)};
    std::lock_guard lock(g_mutex);
    if (int pos = pointerLocked(browse->m(TB::TBProNr)))
        g_container[size_t(pos) - 1] = v;
    else
        g_container.push_back(v);
}

std::shared_ptr<XbpZemBrowse> XbpZemBrowse::find(const Value& number)
{
    std::lock_guard lock(g_mutex);
    int pos = pointerLocked(number);
    return pos ? of(g_container[size_t(pos) - 1]) : nullptr;
}

void XbpZemBrowse::TbUpdate()
{
    // Re-reading the buffer throws a pending edit away: only a record nobody here may be editing (no lock
    // held, shared) is read again.
    if (dbe::WorkArea* wa = dbe::current();
        wa && wa->shared() && !wa->fileLocked() && !wa->isLocked(wa->recNo()))
        wa->refresh();
    for (const Value& entry : GetTbArr()) {
        auto b = of(entry);
        if (!b || !b->isCreated() || !b->m(TB::TbAutoRefresh).toBool())
            continue;
        b->TBREFRESH(Value(true));
        b->followChanges(true);
    }
}

void XbpZemBrowse::TbShowChanges()
{
    const xbp::EventQueueRef here = xbp::currentEventQueue();
    for (const Value& entry : GetTbArr()) {
        auto b = of(entry);
        // A browse without automatic refresh draws itself when its owner says; one whose window waits for
        // a modal dialog is left to it (the dialog works on the list's record), for a later look.
        if (!b || !b->isCreated() || !b->m(TB::TbAutoRefresh).toBool() || b->eventQueue() != here)
            continue;
        if (const xbp::PartRef window = xbp::partFromValue(b->m(TB::DialogObj)); window && !window->isEnabled())
            continue;
        b->followChanges(false);
    }
}

bool XbpZemBrowse::followChanges(bool idle)
{
    // An array browse shows marks, not its table.
    if (m(TB::MArkArr).isArray())
        return true;
    uint64_t own = 0, stamp = 0;
    {
        InAlias in(alias());
        dbe::WorkArea* wa = in.area();
        if (!wa)
            return true;
        // Locks held in the browse's area: a record is being edited there; moving over the page would
        // write it half done. The next look takes the change.
        if (wa->fileLocked() || !wa->lockedRecords().empty())
            return false;
        own = dbe::tableChanges(dbe::tableIdOf(wa->path()));
        stamp = dbe::fileStampOf(wa->path());
    }
    const uint64_t all = dbe::allTableChanges();
    if (!looked_) {
        // The first look: the browse shows its table as it stands (it drew itself when it was shown).
        seenOwn_ = own;
        seenStamp_ = stamp;
        seenAll_ = all;
        looked_ = true;
        return true;
    }
    const bool tableChanged = own != seenOwn_ || stamp != seenStamp_;
    if (!tableChanged && all == seenAll_) {
        // A filter or scope set by a way that did not count.
        if (countedView_ != viewKey())
            TbShowCount();
        return true;
    }
    if (tableChanged) {
        if (!idle) {
            // Neither an edit that fails its check nor an open cell editor is drawn over.
            if (ZemMasken::SaveMAskRefused(m(TB::TbMAske)) || XbpGetColumn::editingIn(*this))
                return false;
            redrawPage(true);
        }
        TbShowCount();
    }
    // The footer may show another table's values (the article's stock under an invoice line).
    renewFooter();
    seenOwn_ = own;
    seenStamp_ = stamp;
    seenAll_ = all;
    return true;
}

void XbpZemBrowse::renewFooter()
{
    const Value window = m(TB::DialogObj);
    if (!memberOf(window, "ZemWindowFooter").isObject())
        return;
    window.asObject()->setMember("ZemWindowFooterRec", Value(0));
    if (auto record = ZemMasken::find(m(TB::TbMAske)))
        record->ZemExeDispCodeBlocks();
}

namespace {

// A table of up to this many records is counted at once; a larger one between the clerk's keys, after
// its list is drawn (the deletion flags of a large shared table take long to read the first time).
constexpr uint32_t kCountAtOnce = 2000;
// A step of a count in the event loop: records looked at between looks at the clock, and its time.
constexpr uint32_t kCountLooks = 256;
constexpr auto kCountStep = std::chrono::milliseconds(4);

// The browses of the thread whose count runs in the event loop.
thread_local std::vector<std::weak_ptr<XbpZemBrowse>> t_counting;

}  // namespace

void XbpZemBrowse::TbShowCount()
{
    const Value window = m(TB::DialogObj);
    const Value field = memberOf(window, "ZemStatusRowRecords");
    if (!field.isObject())
        return;
    const std::string own = trimmedUpper(memberOf(window, "ObjAlias"));
    if (!own.empty() && own != trimmedUpper(Value(alias())))
        return;
    InAlias in(alias());
    dbe::WorkArea* wa = in.area();
    // The count reads the rows of the area: not while a record is being edited there (the next look
    // counts).
    if (!wa || wa->fileLocked() || !wa->lockedRecords().empty())
        return;
    seenOwn_ = dbe::tableChanges(dbe::tableIdOf(wa->path()));
    seenStamp_ = dbe::fileStampOf(wa->path());
    if (!looked_) {
        seenAll_ = dbe::allTableChanges();
        looked_ = true;
    }
    const std::string view = viewKey();
    // A count under way for this view goes to its end and then counts again: a table written more often
    // than it can be counted still shows a count.
    if (count_ && !count_->done() && !count_->failed() && countedView_ == view) {
        recount_ = true;
        return;
    }
    countedView_ = view;
    recount_ = false;
    count_ = std::make_shared<dbe::VisibleCount>();
    if (wa->lastRec() <= kCountAtOnce) {
        countOn(*wa, UINT32_MAX);
        return;
    }
    std::weak_ptr<XbpZemBrowse> me = std::static_pointer_cast<XbpZemBrowse>(self());
    std::erase_if(t_counting, [&](const std::weak_ptr<XbpZemBrowse>& w) { return w.expired() || w.lock().get() == this; });
    t_counting.push_back(me);
}

bool XbpZemBrowse::countOn(dbe::WorkArea& wa, uint32_t looks)
{
    if (!count_ || !wa.countVisible(*count_, looks))
        return false;
    // A count of the file would include deleted rows and rows outside the list's scope or filter.
    sendTo(memberOf(m(TB::DialogObj), "ZemStatusRowRecords"), "setCaption",
           {Value(std::to_string(count_->counted()))});
    if (std::exchange(recount_, false))
        count_ = std::make_shared<dbe::VisibleCount>();
    return true;
}

bool XbpZemBrowse::countWaits()
{
    // Not while a record is being edited in the area (the look after its write counts).
    InAlias in(alias());
    dbe::WorkArea* wa = in.area();
    return count_ && !count_->done() && wa && !wa->fileLocked() && wa->lockedRecords().empty();
}

bool XbpZemBrowse::TbCountStep(bool run)
{
    // A count that failed (a pending record not written) is left to the next look.
    std::erase_if(t_counting, [](const std::weak_ptr<XbpZemBrowse>& w) {
        auto b = w.lock();
        return !b || !b->isCreated() || !b->count_ || b->count_->done() || b->count_->failed();
    });
    std::shared_ptr<XbpZemBrowse> next;
    for (const auto& w : t_counting)
        if (auto b = w.lock(); b && b->countWaits()) {
            next = b;
            break;
        }
    if (!next || !run)
        return next != nullptr;
    // Another filter, order or scope since the count began: it begins again.
    if (const std::string view = next->viewKey(); view != next->countedView_) {
        next->countedView_ = view;
        next->count_ = std::make_shared<dbe::VisibleCount>();
    }
    InAlias in(next->alias());
    const auto until = std::chrono::steady_clock::now() + kCountStep;
    while (in.area() && !next->countOn(*in.area(), kCountLooks) && !next->count_->failed() &&
           std::chrono::steady_clock::now() < until) {
    }
    return TbCountStep(false);
}

std::string XbpZemBrowse::viewKey()
{
    InAlias in(alias());
    if (!in.area())
        return {};
    return in.area()->filterText() + '\x01' + orderName(in.orders()) + '\x01' + scopeValue().toStr();
}

void XbpZemBrowse::TbChangeInsert()
{
    const char* caption = xbp::readInsert() ? "EIN" : "ÜB";
    for (const Value& entry : GetTbArr()) {
        auto b = of(entry);
        if (!b || !b->m(TB::DialogObj).isObject())
            continue;
        Value field = memberOf(b->m(TB::DialogObj), "ZemStatusrowInsert");
        if (field.isObject())
            sendTo(field, "setCaption", {Value(caption)});
    }
}

void XbpZemBrowse::resetRegistry()
{
    std::lock_guard lock(g_mutex);
    g_container.clear();
}

bool XbpZemBrowse::Destroy()
{
    if (!m(TB::TBMarkRefObject).toBool()) {
        // Only this browse's own entry: a newer browse of the same number stays registered.
        std::lock_guard lock(g_mutex);
        int pos = pointerLocked(m(TB::TBProNr));
        if (pos && sameObject(g_container[size_t(pos) - 1], this))
            g_container.erase(g_container.begin() + (pos - 1));
    }
    dropSqlResult();
    for (TB a : {TB::SearchArr, TB::TbActKeys, TB::TBIndexArr, TB::TBErgebnisArr, TB::TbFelder, TB::TBSearchGetList,
                 TB::MArkArrTb, TB::MArkArrRec, TB::MArkArr, TB::TbSekundArr, TB::TBAddArr})
        m(a) = Value::array();
    destroy();
    // Blocks the browse made hold the browse itself (a heading's sort, the last index, the filter): a
    // closed browse keeps none of them, nor any of its columns' blocks, so that nothing keeps it alive.
    for (Value& member : members_)
        member = Value();
    for (int i = 1; i <= colCount(); ++i)
        if (auto column = getColumn(i))
            column->release();
    for (TB a : {TB::SearchArr, TB::TbActKeys, TB::TBIndexArr, TB::TBErgebnisArr, TB::TbFelder, TB::TBSearchGetList,
                 TB::MArkArrTb, TB::MArkArrRec, TB::MArkArr, TB::TbSekundArr, TB::TBAddArr})
        m(a) = Value::array();
    return true;
}

// --- Paging ---------------------------------------------------------------------------------------------

void XbpZemBrowse::skipRecord(int n)
{
    if (auto* wa = dbe::current())
        wa->skip(n);
}

int XbpZemBrowse::TBSKIPPER(int n)
{
    InAlias in(alias());
    dbe::WorkArea* wa = in.area();
    if (!wa)
        return 0;
    int moved = 0;
    if (wa->eof()) {
        // From the end of the file only backwards, onto the last record of the scope (when it has one now).
        if (n >= 0)
            return 0;
        TBGOBot();
        if (wa->eof())
            return 0;
        moved = -1;
    }
    if (n > 0) {
        while (moved < n) {
            skipRecord(1);
            if (wa->eof()) {
                TBGOBot();
                break;
            }
            ++moved;
        }
    } else if (n < 0) {
        while (moved > n) {
            skipRecord(-1);
            if (wa->bof()) {
                TBGOTop();
                break;
            }
            --moved;
        }
    }
    return moved;
}

bool XbpZemBrowse::TBGOTop(const Value& refresh)
{
    {
        InAlias in(alias());
        if (in.area())
            in.area()->goTop();
    }
    if (refresh.toBool())
        refreshAll();
    return false;
}

void XbpZemBrowse::TBGOBot(const Value& refresh)
{
    {
        InAlias in(alias());
        if (in.area())
            in.area()->goBottom();
    }
    if (refresh.toBool())
        refreshAll();
}

void XbpZemBrowse::TBGOPOSITION(double n)
{
    InAlias in(alias());
    dbe::WorkArea* wa = in.area();
    if (!wa)
        return;
    if (auto* l = in.orders(); l && l->focus() > 0)
        l->roughGotoPosition(*wa, n);
    else
        wa->goTo(uint32_t(std::max(1.0, n / 100.0 * double(wa->lastRec()))));
    if (n > 0 && wa->eof())
        TBGOBot();
    else if (wa->bof())
        TBGOTop();
}

double XbpZemBrowse::scopePosition()
{
    InAlias in(alias());
    dbe::WorkArea* wa = in.area();
    if (!wa)
        return 0;
    if (auto* l = in.orders(); l && l->focus() > 0)
        return l->roughPosition(*wa);
    const uint32_t last = wa->lastRec();
    return last > 1 && !wa->eof() ? double(wa->recNo() - 1) * 100.0 / double(last - 1) : 0.0;
}

double XbpZemBrowse::recordNumber()
{
    InAlias in(alias());
    return in.area() ? double(in.area()->recNo()) : 0.0;
}

bool XbpZemBrowse::shows(uint32_t rec)
{
    InAlias in(alias());
    dbe::WorkArea* wa = in.area();
    if (!wa || rec < 1)
        return false;
    const uint32_t here = wa->recNo();
    // A record deleted, filtered out or outside the scope meanwhile is not one the list shows.
    bool shown = wa->goTo(rec) && !wa->eof() && wa->visible();
    if (auto* l = in.orders(); shown && l && l->focus() > 0 &&
                               !(l->scope(dbe::ScopeEnd::Top).isNil() && l->scope(dbe::ScopeEnd::Bottom).isNil()))
        shown = l->keyNo(*wa) != 0;
    wa->goTo(here);
    return shown;
}

bool XbpZemBrowse::backToRecord(double rec)
{
    if (rec < 1 || !shows(uint32_t(rec)))
        return false;
    InAlias in(alias());
    return in.area() && in.area()->goTo(uint32_t(rec));
}

uint32_t XbpZemBrowse::chosenRecord()
{
    dbe::WorkArea* wa = dbe::areaByAlias(alias());
    if (!wa)
        return 0;
    const uint32_t here = wa->eof() ? 0 : wa->recNo();
    if (leftBehind_ && leftBehind_->landed == here)
        return leftBehind_->chosen;
    leftBehind_.reset();
    return here;
}

std::string XbpZemBrowse::recordName(dbe::WorkArea& wa) const
{
    return recordNaming ? recordNaming(wa) : std::string("der gewählte Datensatz");
}

bool XbpZemBrowse::backToChosen()
{
    const uint32_t rec = chosenRecord();
    dbe::WorkArea* wa = dbe::areaByAlias(alias());
    if (!wa || rec == 0)
        return false;
    if (shows(rec)) {
        wa->goTo(rec);
        return true;
    }
    // Named as it was: a deleted record keeps its fields.
    const uint32_t here = wa->eof() ? wa->lastRec() + 1 : wa->recNo();
    wa->goTo(rec);
    const std::string name = recordName(*wa);
    wa->goTo(here);
    // The list shows where it stands now, and that is chosen from here on: the clerk has been told.
    if (isCreated())
        redrawPage(true);
    leftBehind_.reset();
    Mess(Value(msg::ChosenGone), Value(name));
    return false;
}

bool XbpZemBrowse::TBCheckEof()
{
    bool result = false;
    if (alias().empty())
        return result;
    {
        InAlias in(alias());
        dbe::WorkArea* wa = in.area();
        if (!wa || wa->eof() || wa->bof())
            result = true;
        else if (m(TB::TbFilter).isBlock())
            result = !xb::evalBlock(m(TB::TbFilter)).toBool();
    }
    if (isCreated()) {
        if (result)
            deHilite();
        else
            hiliteRow();
    }
    return result;
}

void XbpZemBrowse::TBMSKDISP()
{
    // Moved by other means than a refresh: the record under the cursor is the one chosen.
    if (!followingChanges_)
        leftBehind_.reset();
    // The list moved off a new record that got no input: it goes again.
    if (untouchedNew_ && !droppingNew_)
        if (dbe::WorkArea* wa = dbe::areaByAlias(alias()); wa && (wa->eof() || wa->recNo() != untouchedNew_->rec))
            TbDropUntouchedNew();
    if (!TBCheckEof() && m(TB::DialogObj).isObject())
        sendTo(m(TB::DialogObj), "ZemDispRootDetails", {Value(self())});
}

void XbpZemBrowse::TBREFRESH(const Value& force)
{
    const Value mask = m(TB::TbMAske);
    // An edit that fails its check is neither written nor drawn over: this browse waits for the user.
    if (ZemMasken::SaveMAskRefused(mask))
        return;
    if (ZemMasken::SaveMAsk(mask, m(TB::TbAlias)))
        return;
    // An open cell editor is not drawn over: its row is written when the cursor leaves it.
    if (isCreated() && !XbpGetColumn::editingIn(*this))
        redrawPage(force.toBool());
}

void XbpZemBrowse::redrawPage(bool force)
{
    if (!isCreated())
        return;
    // A list standing on no record (its scope was empty) shows what arrived since from its first record.
    {
        InAlias in(alias());
        if (in.area() && in.area()->eof())
            in.area()->goTop();
    }
    dbe::WorkArea* wa = dbe::areaByAlias(alias());
    const uint32_t before = wa && !wa->eof() ? wa->recNo() : 0;
    // The page is filled around the record under the cursor, which keeps its row.
    {
        struct Following {
            bool& flag;
            explicit Following(bool& f) : flag(f) { flag = true; }
            ~Following() { flag = false; }
        } following(followingChanges_);
        refreshAll();
        if (force)
            for (int i = 0; i < kMaxStabilize && !forceStable(); ++i) {
            }
    }
    // The record under the cursor left the list: the cursor stands on another, which nobody chose.
    const uint32_t after = wa && !wa->eof() ? wa->recNo() : 0;
    if (before != 0 && after != before && !shows(before))
        leftBehind_ = LeftBehind{leftBehind_ && leftBehind_->landed == before ? leftBehind_->chosen : before, after};
}

void XbpZemBrowse::TbCheckNumCol()
{
    const int n = colCount();
    std::vector<xbp::ColumnRef> cols;
    for (int i = 1; i <= n; ++i)
        if (auto c = getColumn(i))
            cols.push_back(c);
    auto flag = [](const xbp::ColumnRef& c, const char* name) {
        Value v;
        return c->getMember(name, v) && v.toBool();
    };
    // The totals shown are stale: each total column blanks its footer cell before the sums run again.
    for (auto& c : cols)
        if (flag(c, "IsNumTotal"))
            if (auto column = std::dynamic_pointer_cast<XbpZemColumn>(c))
                column->TbColDelFootercell();
    for (auto& c : cols) {
        Value total;
        if (!c->getMember("IsNumTotal", total) || total.isNil() || !flag(c, "IsNumTotalDisp") || !c->footing())
            continue;
        Value footer(xb::ObjectRef(c->footing()));
        Value block = c->footing()->slot("lbClick").asValue();
        xb::evalBlockWith(block, Value(), Value(), footer, true, false);
    }
}

void XbpZemBrowse::dropMarks()
{
    // Emptied in place: the marks window and whoever holds the list see it empty.
    if (!m(TB::MArkArrTb).isArray() || m(TB::MArkArrTb).arrayLen() == 0)
        return;
    m(TB::MArkArrTb).asArray().items.clear();
    if (auto marks = of(m(TB::MArkObject))) {
        marks->m(TB::MArkArrPos) = Value(0);
        marks->positionArray();
        if (marks->isCreated())
            marks->refreshAll();
    }
    m(TB::TBLastMArkRec) = Value(0);
    TBDispMArkStatus(m(TB::MArkArrTb));
}

void XbpZemBrowse::TbSetFilter(const Value& test, const Value& seek, const Value& window, const Value& refresh)
{
    Value value = seek;
    {
        InAlias in(alias());
        m(TB::TBFilterOrdFocus) = Value(orderName(in.orders()));
    }
    m(TB::TbFilter) = test;
    // A value replaces an earlier block: the scope is whichever was set last.
    m(TB::TBFilterSeekBlock) = Value();
    if (seek.isBlock()) {
        value = xb::evalBlock(seek);
        if (window.isObject())
            window.asObject()->setMember("INdeXFilter", value);
        m(TB::TBFilterSeekBlock) = seek;
    }
    m(TB::TBFilterSeek) = value;
    {
        InAlias in(alias());
        m(TB::TBFilterRootIndex) = Value(orderName(in.orders()));
        if (auto* l = in.orders()) {
            l->setScope(dbe::ScopeEnd::Top, value);
            l->setScope(dbe::ScopeEnd::Bottom, value);
        }
    }
    TBGOTop();
    if (m(TB::TbDescend).toBool())
        sendTo(Value(self()), "TbSetDecend", {Value(), Value(true)});
    if (m(TB::TBComboIndex).isObject())
        sendTo(m(TB::TBComboIndex), "disable");
    const Value dialog = m(TB::DialogObj);
    Value indexDef = memberOf(dialog, "IndexDef");
    if (dialog.isObject() && indexDef.isString() && indexDef.asStr().find_first_not_of(' ') != std::string::npos) {
        sendTo(dialog, "show");
        Value title = memberOf(dialog, "IndexTitle");
        Value me(self());
        m(TB::TBSwitchHeaderLastINdex) = Value(xb::makeBlock([me, indexDef, title](Args) {
            return sendTo(me, "TBgenTempIndex", {indexDef, title});
        }));
        xb::evalBlock(m(TB::TBSwitchHeaderLastINdex));
    }
    if ((refresh.isNil() || refresh.toBool()) && isCreated())
        refreshAll();
    TbShowCount();
}

bool XbpZemBrowse::hasScope() const
{
    if (m(TB::TBFilterSeekBlock).isBlock())
        return true;
    const Value& v = m(TB::TBFilterSeek);
    return !(v.isNil() || (v.isString() && xb::trimBlanks(v.asStr()).empty()));
}

Value XbpZemBrowse::scopeValue()
{
    return m(TB::TBFilterSeekBlock).isBlock() ? xb::evalBlock(m(TB::TBFilterSeekBlock)) : m(TB::TBFilterSeek);
}

void XbpZemBrowse::applyScope(dbe::OrderLayer& orders)
{
    if (!hasScope())
        return;
    const Value scope = scopeValue();
    orders.setScope(dbe::ScopeEnd::Top, scope);
    orders.setScope(dbe::ScopeEnd::Bottom, scope);
}

void XbpZemBrowse::TbCheckAcess(const Value& windowArg, const Value& aliasArg)
{
    const Value window = windowArg.isNil() ? m(TB::DialogObj) : windowArg;
    const std::string area = aliasArg.isString() ? aliasArg.asStr() : alias();
    // Only a scope set as a block follows its parent; a value scope stays as it was set.
    if (!m(TB::TBFilterSeekBlock).isBlock()) {
        if (isCreated())
            refreshCurrent();
        return;
    }
    const Value current = xb::evalBlock(m(TB::TBFilterSeekBlock));
    if (xb::valuesExactEqual(memberOf(window, "INdeXFilter"), current)) {
        if (isCreated())
            refreshCurrent();
        return;
    }
    if (window.isObject())
        window.asObject()->setMember("INdeXFilter", xb::evalBlock(m(TB::TBFilterSeekBlock)));
    InAlias in(area);
    dbe::WorkArea* wa = in.area();
    if (!wa)
        return;
    m(TB::TBFilterSeek) = memberOf(window, "INdeXFilter");
    bool closed = false;
    dbe::OrderLayer* l = in.orders();
    auto focusOn = [&](const Value& name) {
        if (l && name.isString() && !name.asStr().empty())
            if (int n = l->orderByName(name.asStr()))
                l->setFocus(*wa, n);
    };
    if (m(TB::TBSwitchHeaderIndex).toBool()) {
        if (l)
            l->clearBags();
        if (m(TB::TBSearchFile).isString()) {
            // Back to the table's own index after a header sort closed every order.
            l = &dbe::OrderLayer::ensure(*wa);
            l->addBag(*wa, m(TB::TBSearchFile).asStr());
            focusOn(m(TB::TBFilterOrdFocus));
            focusOn(m(TB::TBSwitchHeaderOrder));
        } else {
            sendTo(m(TB::DialogObj), "close");
            closed = true;
        }
        m(TB::TBSwitchHeaderIndex) = Value(false);
    } else {
        focusOn(m(TB::TBFilterOrdFocus));
    }
    if (l) {
        l->setScope(dbe::ScopeEnd::Top, m(TB::TBFilterSeek));
        l->setScope(dbe::ScopeEnd::Bottom, m(TB::TBFilterSeek));
    }
    if (closed)
        return;
    if (m(TB::TBSwitchHeaderLastINdex).isBlock())
        xb::evalBlockWith(m(TB::TBSwitchHeaderLastINdex), Value(self()));
    TBGOTop();
    if (m(TB::TbDescend).toBool())
        sendTo(Value(self()), "TbSetDecend", {Value(), Value(true), Value(false)});
    dropMarks();
    if (isCreated())
        refreshAll();
    TbCheckNumCol();
    TbShowCount();
}

// --- Class table ----------------------------------------------------------------------------------------

const xb::ClassTable<XbpZemBrowse>& XbpZemBrowse::classTable()
{
    static const xb::ClassTable<XbpZemBrowse> t = [] {
        xb::ClassTable<XbpZemBrowse> c;
        for (size_t i = 0; i < size_t(TB::Count); ++i) {
            const TB member = TB(i);
            c.member(kMemberNames[i], [member](XbpZemBrowse& b) { return b.m(member); },
                     [member](XbpZemBrowse& b, const Value& v) { b.m(member) = v; });
        }
        c.member("Stableblock", [](XbpZemBrowse& b) { return b.stableBlock; },
                 [](XbpZemBrowse& b, const Value& v) { b.stableBlock = v; });
        c.member("CursorMode", [](XbpZemBrowse& b) { return Value(b.cursorMode); },
                 [](XbpZemBrowse& b, const Value& v) { b.cursorMode = int(v.toNum()); });
        c.member("TbrowColor", [](XbpZemBrowse&) { return g_rowColor; });
        auto self = [](XbpZemBrowse& b) { return Value(b.self()); };
        c.method("init", [self](XbpZemBrowse& b, Args a) {
             xbp::configureFromArgs(b, a);
             return self(b);
         })
            .method("TbSetFilter", [](XbpZemBrowse& b, Args a) {
                b.TbSetFilter(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3));
                return Value();
            })
            .method("TbCheckAcess", [](XbpZemBrowse& b, Args a) { b.TbCheckAcess(arg(a, 0), arg(a, 1)); return Value(); })
            .method("TBSKIPPER", [](XbpZemBrowse& b, Args a) { return Value(b.TBSKIPPER(int(arg(a, 0).toNum()))); })
            .method("TbSkipRecord", [](XbpZemBrowse& b, Args a) {
                InAlias in(b.alias());
                if (in.area())
                    b.skipRecord(int(arg(a, 0).toNum()));
                return Value();
            })
            .method("TBGOTop", [](XbpZemBrowse& b, Args a) { return Value(b.TBGOTop(arg(a, 0))); })
            .method("TBGOBot", [](XbpZemBrowse& b, Args a) { b.TBGOBot(arg(a, 0)); return Value(); })
            .method("TBGOPOSITION", [](XbpZemBrowse& b, Args a) { b.TBGOPOSITION(arg(a, 0).toNum()); return Value(); })
            .method("TBCheckEof", [](XbpZemBrowse& b, Args) { return Value(b.TBCheckEof()); })
            .method("TBMSKDISP", [](XbpZemBrowse& b, Args) { b.TBMSKDISP(); return Value(); })
            .method("TBREFRESH", [](XbpZemBrowse& b, Args a) { b.TBREFRESH(arg(a, 0)); return Value(); })
            .method("TbCheckNumCol", [](XbpZemBrowse& b, Args) { b.TbCheckNumCol(); return Value(); })
            .method("keyboard", [self](XbpZemBrowse& b, Args a) { return b.keyboard(int(arg(a, 0).toNum())); })
            .method("TbCheckEnterKey", [](XbpZemBrowse& b, Args a) { return Value(b.TbCheckEnterKey(arg(a, 0))); })
            .method("TbSetEnterKey", [](XbpZemBrowse& b, Args a) { b.TbSetEnterKey(arg(a, 0), arg(a, 1)); return Value(); })
            .method("TbActKey", [](XbpZemBrowse& b, Args a) { return b.TbActKey(int(arg(a, 0).toNum())); })
            .method("TbsetIcon", [](XbpZemBrowse& b, Args a) {
                return Value(b.TbsetIcon(int(arg(a, 0).toNum()), arg(a, 1), arg(a, 2)));
            })
            .method("TBReSize", [](XbpZemBrowse& b, Args a) { b.TBReSize(arg(a, 0), arg(a, 1)); return Value(); })
            .method("TbSetIconOrgPos", [](XbpZemBrowse& b, Args a) { b.TbSetIconOrgPos(arg(a, 0)); return Value(); })
            .method("TBShowAtStart", [](XbpZemBrowse& b, Args a) { b.TBShowAtStart(arg(a, 0)); return Value(); })
            .method("TbMskSetTb", [self](XbpZemBrowse& b, Args a) { b.TbMskSetTb(arg(a, 0)); return self(b); })
            .method("Destroy", [](XbpZemBrowse& b, Args) { return Value(b.Destroy()); });
        addSearchMethods(c);
        addColumnMethods(c);
        addIndexMethods(c);
        addTempIndexMethods(c);
        addMarkMethods(c);
        addFilterMethods(c);
        addKeywordMethods(c);
        addFooterSumMethods(c);
        addRecordMethods(c);
        addSqlMethods(c);
        addTaskMethods(c);
        return c;
    }();
    return t;
}

// --- The class object XbpZemBrowse() ---------------------------------------------------------------------

namespace {

class BrowseClassObject : public xb::Object {
public:
    std::string className() const override { return "XbpZemBrowse"; }
    bool getMember(std::string_view name, Value& out) override
    {
        if (xb::upperUtf8(std::string(name)) != "TBROWCOLOR")
            return false;
        out = g_rowColor;
        return true;
    }
    bool callMethod(std::string_view name, Args a, Value& result) override
    {
        const std::string m = xb::upperUtf8(std::string(name));
        result = Value();
        if (m == "GETPOINTER") {
            result = Value(XbpZemBrowse::GetPointer(arg(a, 0)));
        } else if (m == "NEWPOINTER") {
            result = Value(XbpZemBrowse::NewPointer(arg(a, 0)));
        } else if (m == "SETOBJ") {
            result = Value(XbpZemBrowse::SetObj(int(arg(a, 0).toNum()), arg(a, 1)));
        } else if (m == "GETOBJ") {
            result = XbpZemBrowse::Getobj(int(arg(a, 0).toNum()));
        } else if (m == "GETTBARR") {
            result = Value::array(XbpZemBrowse::GetTbArr());
        } else if (m == "DELOBJ") {
            XbpZemBrowse::Delobj(int(arg(a, 0).toNum()));
        } else if (m == "TBUPDATE") {
            XbpZemBrowse::TbUpdate();
        } else if (m == "TBCHANGEINSERT") {
            XbpZemBrowse::TbChangeInsert();
        } else if (m == "NEW") {
            auto b = std::make_shared<XbpZemBrowse>();
            xbp::configureFromArgs(*b, a);
            result = Value(xb::ObjectRef(b));
        } else if (m != "INITCLASS") {
            return false;
        }
        return true;
    }
};

}  // namespace

void registerBrowseFunctions()
{
    static std::once_flag once;
    std::call_once(once, [] { g_rowColor = Value(xb::xbe::clr::rgb(240, 240, 240)); });
    static Value cls{xb::ObjectRef(std::make_shared<BrowseClassObject>())};
    xb::registerFunction("XbpZemBrowse", [](Args) { return cls; });
    registerBrowseMaskFunctions();
    setBrowseRefresh([] { XbpZemBrowse::TbUpdate(); });
    setBrowseLook([] { XbpZemBrowse::TbShowChanges(); });
    setBrowseWork([](bool run) { return XbpZemBrowse::TbCountStep(run); });
    dbe::setTableChangeHook([] { requestBrowseLook(); });
    registerColumnFunctions();
    registerGetColumnFunctions();
    registerSearchFunctions();
    registerColumnExpressionFunctions();
    registerFilterFunctions();
    registerFooterSumFunctions();
}

}  // namespace zem
