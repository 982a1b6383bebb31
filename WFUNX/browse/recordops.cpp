// New, copy and delete of records of the browsed table, and the browse's text for the clipboard.
#include "WFUNX/browse/zembrowse.h"

#include "WFUNX/browse/inalias.h"
#include "WFUNX/browse/marks.h"
#include "WFUNX/controls/progressbar.h"
#include "WFUNX/mask/binding.h"
#include "WFUNX/mask/zemdialog.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/shell/auditfields.h"
#include "WFUNX/shell/clipboardtext.h"
#include "WFUNX/shell/errorhandler.h"
#include "WFUNX/shell/eventlog.h"
#include "WFUNX/shell/fieldwrites.h"
#include "WFUNX/shell/messages.h"
#include "WFUNX/shell/objectcalls.h"
#include "WFUNX/shell/records.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/order.h"
#include "platform/dbe/session.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/callstack.h"
#include "platform/macro/compare.h"
#include "platform/tools/dates.h"
#include "platform/tools/format.h"
#include "platform/value/block.h"
#include "platform/value/text.h"
#include "platform/xbp/appevent.h"
#include "platform/xbp/column.h"
#include "platform/xbp/eventqueue.h"

#include <algorithm>

namespace zem {

using xb::arg;
using xb::Args;
namespace dbe = xb::dbe;
namespace xbp = xb::xbp;
namespace xbe = xb::xbe;

namespace {

namespace recmsg {
constexpr int CopyQuestion = 2061;   // "Soll der aktuelle Datensatz kopiert werden?"
constexpr int NewFailed = 2052;      // a run-time error ended the new record
}  // namespace recmsg

// Private aliases of the dependent copies: the list may hold DstrucC or a detail table open itself.
constexpr const char* kDetailAlias = "ZEMNEWPOS";
constexpr const char* kCopyMarkField = "COPYNR";
constexpr const char* kNumberPicture = "@Z 99,999,999.99";
// The same number style for a value the picture cannot hold: all its integer digits.
constexpr const char* kWideNumberPicture = "@Z 999,999,999,999,999.99";

// The field's value of the current record of a work area; an unknown field is a run-time error, as it
// is for the stored texts that name it.
Value fieldOf(dbe::WorkArea& wa, const std::string& field)
{
    const int pos = wa.fieldPos(field);
    if (pos == 0) {
        xb::raiseError(xb::makeError(xb::eg::NOVAR, 0, field, "no field " + field + " in " + wa.alias()));
        return Value();
    }
    return wa.fieldGet(pos);
}

// A record of some table this run has made, to take back on a run-time error.
struct Made {
    std::string table;
    Value dir;
    uint32_t recNo;
};

// Marks the records made by a failed run deleted again, directly: no archive copy, no history row.
void takeBack(const std::vector<Made>& made)
{
    for (const Made& m : made) {
        if (!NeUse(Value(m.table), Value(kDetailAlias), m.dir))
            continue;
        if (dbe::WorkArea* wa = dbe::areaByAlias(kDetailAlias); wa && wa->goTo(m.recNo))
            takeBackRow(*wa);
        NeUse(Value(), Value(kDetailAlias));
    }
}

// Copies the dependent rows of one DstrucC definition from the old link value to the new one.
void copyDependents(const CopyDefinition& def, const std::string& ownerAlias, uint32_t source, uint32_t fresh,
                    const Value& copyMark, std::vector<Made>& made)
{
    const Value dir = ZemCopyDetailDir(def.table);
    if (!NeUse(Value(def.table), Value(kDetailAlias), dir))
        return;
    // Found again after the open: work areas may move while others open.
    dbe::WorkArea& owner = *dbe::areaByAlias(ownerAlias);
    dbe::WorkArea* wa = dbe::areaByAlias(kDetailAlias);
    if (!def.tag.empty())
        dbe::OrdSetFocus(Value(def.tag));
    owner.goTo(source);
    const std::string from = def.constant + fieldOf(owner, def.ownerField).toStr();
    owner.goTo(fresh);
    const std::string to =
        def.constant + (copyMark.isString() ? copyMark.asStr() : fieldOf(owner, def.ownerField).toStr());
    if (from != to) {
        const std::string key(xb::rtrim(from));
        for (dbe::DbSeek(Value(key)); !wa->eof() && xb::rtrim(fieldOf(*wa, def.detailField).toStr()) == key;) {
            const uint32_t here = wa->recNo();
            if (NeAppend(Value(kDetailAlias))) {
                made.push_back({def.table, dir, wa->recNo()});
                // A copy that cannot name its new owner would stay with the old one: it goes again.
                if (!CopyRec(Value(kDetailAlias), Value(kCopyMarkField), Value(double(here))) ||
                    !writeFields(*wa, {{def.detailField, Value(to)}}, "Detailsatz nicht kopiert"))
                    takeBackRow(*wa);
                else
                    NeCommitOrLog(Value(kDetailAlias), "Detailsatz nicht kopiert");
                NeUnlock(Value(kDetailAlias));
            }
            wa->goTo(here);
            wa->skip(1);
        }
    }
    NeUse(Value(), Value(kDetailAlias));
}

// The copy marker of a new record: "XX" and its own reference number, as much of the number's end as
// the field holds, so that no two open copies share their dependents. Without a reference number the
// user number stands in.
std::string copyMarkOf(dbe::WorkArea& wa, int pos)
{
    std::string ref;
    if (const int refPos = wa.fieldPos("DATAREFNR"))
        ref = xb::trimBlanks(wa.fieldGet(refPos).toStr());
    if (ref.empty())
        ref = xb::trimBlanks(xb::xbStr(ZemDef().get(ZD::UserNr)));
    const size_t room = wa.field(pos).len > 2 ? size_t(wa.field(pos).len) - 2 : 0;
    if (ref.size() > room)
        ref = ref.substr(ref.size() - room);
    return "XX" + ref;
}

// A cell of the marks' clipboard text.
std::string clipCell(const Value& v)
{
    if (v.isString())
        return xb::trimBlanks(v.asStr());
    if (v.isNumeric()) {
        std::string text = xb::xbTransform(v, kNumberPicture);
        if (text.find('*') != std::string::npos)
            text = xb::xbTransform(v, kWideNumberPicture);
        return xb::trimBlanks(text);
    }
    if (v.isDate())
        return v.asDate().empty() ? std::string() : xb::dtoc(v.asDate());
    return {};
}

// The first line of a column's heading when it is text, trimmed.
std::string headingText(const xbp::XbpColumn& col)
{
    const Value v = col.heading() ? col.heading()->getCell(1) : Value();
    return v.isString() ? xb::trimBlanks(v.asStr()) : std::string();
}

// Every field of the current record but the change stamps: a mask's save that writes the values the
// record had stamps it, and that is no input.
std::vector<Value> recordFields(dbe::WorkArea& wa)
{
    std::vector<Value> out;
    for (int i = 1; i <= wa.fieldCount(); ++i) {
        out.push_back(audit::isChangeStamp(wa.field(i).name) ? Value() : wa.fieldGet(i));
    }
    return out;
}

bool sameFields(const std::vector<Value>& a, const std::vector<Value>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const Value& x, const Value& y) { return xb::valuesExactEqual(x, y); });
}

// A record appended here goes again, as if it had never been made: deleted in place, without a copy in
// the deleted-records archive or a history row (no clerk deleted it). The caller holds its lock.
bool takeBack(dbe::WorkArea& wa, uint32_t rec) { return wa.goTo(rec) && takeBackRow(wa); }

}  // namespace

// --- New and copy ---------------------------------------------------------------------------------------

bool XbpZemBrowse::TbRecordNew(const Value& mask, const Value& recNoArg)
{
    OXA_PROC("TBRECORDNEW");
    // The new row is a move in the list: not while the record mask holds input that fails its check.
    if (!mayLeaveRow())
        return false;
    TbDropUntouchedNew();
    const uint32_t source = recNoArg.isNumeric() && recNoArg.asNum() > 0 ? uint32_t(recNoArg.asNum()) : 0;
    const bool copy = source != 0;
    bool result = false;
    bool appended = false, finished = false, refused = false;
    uint32_t fresh = 0;
    std::vector<Made> made;
    const std::string area = alias();
    dbe::detail::SelectGuard selection(dbe::Select());
    uint32_t before = 0;
    if (dbe::WorkArea* wa = dbe::areaByAlias(area); wa && !wa->eof())
        before = wa->recNo();

    // The copy's question names its source where the list names its records.
    std::string sourceName;
    if (dbe::WorkArea* wa = dbe::areaByAlias(area); copy && wa) {
        const uint32_t here = wa->eof() ? wa->lastRec() + 1 : wa->recNo();
        wa->goTo(source);
        sourceName = recordName(*wa);
        wa->goTo(here);
    }

    const bool ran = runUnderZemBreak([&] {
        if (copy && !(recordNaming ? Mess_Jn(Value(msg::CopyNamedQuestion), false, Value(sourceName))
                                   : Mess_Jn(Value(recmsg::CopyQuestion))))
            return;
        // Posted or deleted elsewhere while the question was open: no copy of it, nor of another.
        if (copy && !shows(source)) {
            refused = true;
            Mess(Value(msg::ChosenGone), Value(sourceName));
            return;
        }
        dbe::WorkArea* wa = dbe::areaByAlias(area);
        if (area.empty() || !wa)
            return;
        {
            // A new record goes into the table's own order, not a header sort.
            InAlias in(area);
            dbe::OrderLayer* l = in.orders();
            const Value box = m(TB::TBComboIndex);
            if (l && l->focus() > 0 && xb::upperUtf8(l->orderName(l->focus())) == "TEMP" && box.isObject() &&
                sendTo(box, "numItems").toNum() > 1) {
                TBSetIndex(sendTo(box, "getItem", {Value(1)}), Value(true));
                if (isCreated())
                    refreshAll();
            }
        }
        Value newFunc, alternative;
        if (mask.isString())
            if (auto rec = ZemMasken::find(mask)) {
                newFunc = rec->get(MK::ZemNewFunc);
                alternative = rec->get(MK::ZemNewAlternativeFunc);
            }
        if (alternative.isBlock() && !copy) {
            xb::evalBlock(alternative);
            return;
        }
        wa = dbe::areaByAlias(area);
        if (!wa->isLocked(wa->recNo()) && !wa->fileLocked())
            wa->refresh();
        // The history row follows once the record is complete: a failed new leaves no trace.
        if (!NeAppend(Value(area), Value(), Value(), Value(false)))
            return;
        appended = true;
        fresh = wa->recNo();
        Value copyMark;
        if (copy) {
            if (const int pos = wa->fieldPos(kCopyMarkField);
                pos && writeFields(*wa, {{kCopyMarkField, Value(copyMarkOf(*wa, pos))}}, "Kopiermarke nicht gesetzt"))
                copyMark = wa->fieldGet(pos);
            // A refused value was raised by CopyRec; the row goes again.
            refused = !CopyRec(Value(area), Value(kCopyMarkField), Value(double(source)));
            if (refused || !NeCommitOrLog(Value(area), "Kopie nicht gespeichert")) {
                refused = true;
                return;
            }
        }
        // A new-record block answering false refused the row and has said why: the row goes again.
        if (newFunc.isBlock()) {
            const Value answer = xb::evalBlockWith(newFunc, Value(), Value(copy));
            if (answer.isLogical() && !answer.asBool()) {
                refused = true;
                return;
            }
        }
        if (m(TB::NewRecordfunc).isBlock())
            xb::evalBlock(m(TB::NewRecordfunc));
        if (copy) {
            bool opened = false;
            const std::vector<CopyDefinition> defs =
                ZemCopyDefinitions(memberOf(m(TB::DialogObj), "ZemMaske").toStr(), opened);
            for (const CopyDefinition& def : defs) {
                if (def.table.empty())
                    continue;
                if (!def.caption.empty() && !Mess_Jn(Value("Kopieren der " + def.caption)))
                    continue;
                copyDependents(def, area, source, fresh, copyMark, made);
            }
        }
        wa = dbe::areaByAlias(area);
        if (!NeCommitOrLog(Value(area), "Neuer Datensatz nicht gespeichert")) {
            Mess(Value(recmsg::NewFailed));
            refused = true;
            return;
        }
        NeUnlock(Value(area));
        finished = true;
        if (ZemDef().getBool(ZD::DoDbhistorie)) {
            wa->goTo(fresh);
            MskDbHistorie(area, "N", "angelegt");
        }
        wa->goTo(fresh);
        if (const Value refresh = memberOf(m(TB::DialogObj), "ZemRefreshTableBlock"); refresh.isBlock())
            xb::evalBlockWith(refresh, Value(true));
        if (dbe::WorkArea* again = dbe::areaByAlias(area); again && !again->isLocked(again->recNo()))
            again->refresh();
        refreshStable();
        TbCheckNumCol();
        if (mask.isString() && mask.asStr().find('M') != std::string::npos)
            sendTo(m(TB::DialogObj), "ZemMskStd", {mask, Value(self())});
        else if (mask.isNil()) {
            // In-place editing of the new row's first column.
            xbp::postAppEvent(xbe::P_Keyboard, Value(xbe::K_HOME), Value(), self());
            xbp::postAppEvent(xbe::P_Keyboard, Value(tbkey::Enter), Value(), self());
        }
        // A new record (not a copy) as it is shown: left so, it goes again.
        if (dbe::WorkArea* now = dbe::areaByAlias(area); !copy && now && now->goTo(fresh))
            untouchedNew_ = UntouchedNew{fresh, before, recordFields(*now)};
        result = true;
    });
    if (!ran || refused) {
        if (appended && !finished) {
            // No half-made copy stays: the new record and the dependents made so far go again.
            if (dbe::WorkArea* wa = dbe::areaByAlias(area)) {
                wa->rollback();
                takeBack(*wa, fresh);
                NeUnlock(Value(area));
            }
            NeUse(Value(), Value(kDetailAlias));
            takeBack(made);
            if (dbe::WorkArea* wa = dbe::areaByAlias(area))
                wa->goTop();
            if (isCreated())
                refreshStable();
        }
        if (!refused)
            Mess(Value(recmsg::NewFailed));
        result = false;
    }
    return result;
}

bool XbpZemBrowse::TbDropUntouchedNew()
{
    if (!untouchedNew_ || droppingNew_)
        return false;
    const UntouchedNew note = std::move(*untouchedNew_);
    untouchedNew_.reset();
    dbe::WorkArea* wa = dbe::areaByAlias(alias());
    if (!wa)
        return false;
    struct Dropping {
        bool& flag;
        explicit Dropping(bool& f) : flag(f) { flag = true; }
        ~Dropping() { flag = false; }
    } dropping(droppingNew_);
    dbe::detail::SelectGuard selection(dbe::Select());
    const bool onIt = !wa->eof() && wa->recNo() == note.rec;
    // Typed into the record mask and not yet saved is input too: it is written first. What the mask cannot
    // write yet (a field failing its check) keeps the record, for the clerk to mend or take back.
    if (onIt) {
        ZemMasken::SaveMAsk(m(TB::TbMAske), m(TB::TbAlias));
        if (auto shown = XbpZemDialog::of(MskGet(m(TB::TbMAske))); shown && shown->isVisible() && ZemHasChanged(*shown)) {
            untouchedNew_ = note;
            return false;
        }
    }
    const uint32_t here = wa->recNo();
    bool gone = false;
    if (wa->goTo(note.rec) && !wa->deleted() && NeRLock(Value(alias()), Value(false))) {
        // Read under the lock: what another save wrote into it counts.
        if (sameFields(recordFields(*wa), note.fields))
            gone = takeBackNew ? takeBackNew(*wa) : takeBack(*wa, note.rec);
        NeUnlock(Value(alias()));
    }
    // Gone, the list stands where it stood before the new record; kept, where it stands.
    const uint32_t stay = gone && onIt ? note.before : here;
    if (stay == 0 || !wa->goTo(stay) || wa->deleted())
        wa->goTop();
    if (gone) {
        if (const Value refresh = memberOf(m(TB::DialogObj), "ZemRefreshTableBlock"); refresh.isBlock())
            xb::evalBlockWith(refresh, Value(true));
        if (isCreated())
            refreshStable();
        TbCheckNumCol();
    }
    return gone;
}

void XbpZemBrowse::TbKeepNew()
{
    if (!untouchedNew_ || droppingNew_)
        return;
    if (dbe::WorkArea* wa = dbe::areaByAlias(alias()); wa && !wa->eof() && wa->recNo() == untouchedNew_->rec)
        untouchedNew_.reset();
}

// --- Delete ---------------------------------------------------------------------------------------------

bool XbpZemBrowse::TbrecDelete(const Value& confirmArg)
{
    OXA_PROC("TBRECDELETE");
    const Value confirm = confirmArg.isNil() ? Value(true) : confirmArg;
    uint32_t rec = 0;
    if (dbe::WorkArea* wa = dbe::areaByAlias(alias()))
        rec = wa->recNo();
    bool result = false;
    if (m(TB::deletefunc).isBlock())
        result = xb::evalBlockWith(m(TB::deletefunc), Value(self())).toBool();
    else
        result = NeDelete(Value(alias()), confirm, Value(), Value(), m(TB::TBSearchFile));
    if (!result)
        return false;
    if (const Value refresh = memberOf(m(TB::DialogObj), "ZemRefreshTableBlock"); refresh.isBlock())
        xb::evalBlockWith(refresh, Value(true));
    const Value list = m(TB::MArkArrTb);
    if (list.isArray() && list.arrayLen() > 0) {
        markIndex().remove(list, double(rec));
        TBDispMArkStatus(list);
        if (auto marks = of(m(TB::MArkObject))) {
            marks->positionArray();
            marks->refreshStable();
        }
    }
    refreshStable();
    TbCheckNumCol();
    return true;
}

void XbpZemBrowse::TbDelModusfunc(const Value& block) { m(TB::deletefunc) = block; }

// --- Clipboard ------------------------------------------------------------------------------------------

void XbpZemBrowse::TbKopieCol()
{
    if (m(TB::MArkArrTb).isArray() && m(TB::MArkArrTb).arrayLen() > 0) {
        TBCopyMArk();
        return;
    }
    auto col = std::dynamic_pointer_cast<xbp::XbpColumn>(xbp::partFromValue(m(TB::TBActCol)));
    if (!col && colPos() >= 1 && colPos() <= colCount())
        col = getColumn(colPos());
    Value v;
    if (col && col->type != xbp::COLTYPE_BITMAP) {
        InAlias in(alias());
        v = xb::evalBlock(col->dataLink);
    }
    std::string text;
    if (v.isString())
        text = v.asStr();
    else if (v.isNumeric())
        text = xb::xbStr(v);
    else if (v.isDate() && !v.asDate().empty())
        text = xb::dtoc(v.asDate());
    // A check box or a value without a text form copies an empty text.
    ZemClipboardPut(xb::trimBlanks(text));
}

std::string XbpZemBrowse::copyAllText(const std::function<void()>& step)
{
    std::vector<xbp::ColumnRef> cols;
    for (int i = 1; i <= colCount(); ++i)
        if (auto c = getColumn(i))
            cols.push_back(c);
    std::string out;
    for (const auto& c : cols)
        out += headingText(*c) + '\t';
    out += '\n';
    const Value list = m(TB::MArkArrTb);
    if (!list.isArray())
        return out;
    InAlias in(alias());
    dbe::WorkArea* wa = in.area();
    if (!wa)
        return out;
    for (const Value& rec : list.asArray().items) {
        if (step)
            step();
        wa->goTo(uint32_t(rec.toNum()));
        for (const auto& c : cols) {
            if (c->type != xbp::COLTYPE_BITMAP)
                out += clipCell(xb::evalBlock(c->dataLink));
            out += '\t';
        }
        out += '\n';
    }
    return out;
}

Value XbpZemBrowse::TbCopyAllSimple()
{
    OXA_PROC("TBCOPYALLSIMPLE");
    const Value window = m(TB::DialogObj);
    dbe::WorkArea* wa = dbe::areaByAlias(alias());
    const uint32_t back = wa ? wa->recNo() : 0;
    ZemDef().ZemStartWait();
    std::shared_ptr<ProgressBar> bar =
        xbp::partFromValue(window) ? openBrowseBar(window, "kopieren", double(m(TB::MArkArrTb).isArray() ? m(TB::MArkArrTb).arrayLen() : 0)) : nullptr;
    const std::string text = copyAllText([&bar] {
        if (bar)
            bar->increment();
    });
    ZemClipboardPut(text);
    closeBrowseBar(bar, window);
    ZemDef().ZemEndWait();
    sendTo(window, "show");
    if (dbe::WorkArea* again = dbe::areaByAlias(alias()))
        again->goTo(back);
    return Value::array();
}

void XbpZemBrowse::addRecordMethods(xb::ClassTable<XbpZemBrowse>& c)
{
    c.method("TbRecordNew", [](XbpZemBrowse& b, Args a) { return Value(b.TbRecordNew(arg(a, 0), arg(a, 1))); })
        .method("TbDropUntouchedNew", [](XbpZemBrowse& b, Args) { return Value(b.TbDropUntouchedNew()); })
        .method("TbKeepNew", [](XbpZemBrowse& b, Args) {
            b.TbKeepNew();
            return Value();
        })
        .method("TbrecDelete", [](XbpZemBrowse& b, Args a) { return Value(b.TbrecDelete(arg(a, 0))); })
        .method("TbDelModusfunc", [](XbpZemBrowse& b, Args a) {
            b.TbDelModusfunc(arg(a, 0));
            return Value();
        })
        .method("TbKopieCol", [](XbpZemBrowse& b, Args) {
            b.TbKopieCol();
            return Value();
        })
        .method("TbCopyAllSimple", [](XbpZemBrowse& b, Args) { return b.TbCopyAllSimple(); });
}

}  // namespace zem
