/*
 * Both procedures take the same path: the two windows and the list's alias are resolved, the memo
 * of the list's current record is turned into record numbers of the module's table, and the marks
 * are rebuilt from them. Then the title, the result type and the columns follow, and last the new
 * array goes into both browses and a redraw is posted. The result values must be set before the
 * result type is worked out, because type and columns are derived from them. Looking up DATAREFNRs
 * moves the order and row of the module's table, so both are put back before the lookup returns.
 */
#include "WFUNX/tasks/resultmarks.h"

#include "WFUNX/tasks/resulttables.h"
#include "WFUNX/tasks/taskengine.h"

#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/browsetools/tbget.h"
#include "WFUNX/mask/zemdialog.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/shell/memotext.h"
#include "WFUNX/shell/genfname.h"
#include "WFUNX/shell/messages.h"
#include "WFUNX/shell/tableaccess.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/order.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/callstack.h"
#include "platform/macro/registry.h"
#include "platform/tools/files.h"
#include "platform/tools/format.h"
#include "platform/value/block.h"
#include "platform/value/text.h"
#include "platform/xbp/controls.h"
#include "platform/xbp/eventqueue.h"

#include <unordered_map>
#include <unordered_set>

namespace zem {

using xb::Args;
namespace dbe = xb::dbe;
namespace xbp = xb::xbp;

namespace {

constexpr int kAddressBrowse = 2000;
constexpr const char* kNotOpen = "Modul nicht geöffnet!";

// What both procedures work on: the module's browse with its marks window, and the window of the list.
struct Target {
    // The marks window is found through the browse, not opened here. The alias may stay empty;
    // every field read from the list then gives NIL.
    std::shared_ptr<XbpZemBrowse> browse;
    std::shared_ptr<XbpZemBrowse> marks;
    std::shared_ptr<XbpZemDialog> listWindow;
    std::string listAlias;
};

// A value that is not a string counts as empty, so a numeric mask name or DATAREFNR is treated as
// missing and not converted.
std::string textOf(const Value& v) { return v.isString() ? xb::trimBlanks(v.asStr()) : std::string(); }

// The common preparation; false (after the message where one is due) when nothing can be done.
bool prepare(const Value& maskArg, const Value& browseArg, const Value& listArg, Target& t)
{
    const std::string mask = textOf(maskArg);
    if (mask.empty())
        return false;
    // Mask "2000" alone leads to browse 2000 and list window "2000TASK"; a browse number or list
    // mask that was passed takes precedence.
    const Value number = browseArg.isNumeric() ? browseArg : Value(xb::xbVal(mask).toNum());
    const std::string listMask = listArg.isString() && !textOf(listArg).empty() ? textOf(listArg) : mask + "TASK";
    t.listWindow = XbpZemDialog::of(MskGet(Value(listMask)));
    t.browse = XbpZemBrowse::of(Tbget(number));
    // Only a missing list window or browse is reported to the user; a missing mask name or marks
    // window ends the call silently.
    if (!t.listWindow || !t.browse) {
        Mess(Value(kNotOpen));
        return false;
    }
    t.marks = XbpZemBrowse::of(t.browse->m(TB::MArkObject));
    if (!t.marks)
        return false;
    t.listAlias = t.listWindow->m(ZM::ObjAlias).toStr();
    // The third element of the window's cargo stands in for an empty alias, hence the length check
    // of 3 before index 2 is read.
    if (t.listAlias.empty() && t.listWindow->cargo.isArray() && t.listWindow->cargo.arrayLen() >= 3)
        t.listAlias = t.listWindow->cargo[2].toStr();
    return true;
}

// A field of the list's current record; NIL without the area, the field or a record.
Value listField(const Target& t, const char* name)
{
    dbe::WorkArea* wa = t.listAlias.empty() ? nullptr : dbe::areaByAlias(t.listAlias);
    if (!wa || wa->eof())
        return Value();
    const int pos = wa->fieldPos(name);
    return pos > 0 ? wa->fieldGet(pos) : Value();
}

// The DATAREFNRs of a task's hits as its result table holds them, one row per hit in the order of the
// record numbers in Ergebnis; empty when the record has no result table (an address action, a task never
// run) or it cannot be read.
std::vector<std::string> resultReferences(const Value& refNr)
{
    std::vector<std::string> refs;
    // An empty number would name the result table just "SEL", so it stops here.
    if (textOf(refNr).empty())
        return refs;
    const std::string file = GenFname(resultTableName(refNr));
    if (!xb::fileExists(file))
        return refs;
    // Opening the result table may select another area, so the caller's area is remembered and
    // selected again, also when the table could not be opened.
    const int previous = dbe::Select();
    constexpr const char* kAlias = "SELTAKE";
    if (NeUse(Value(file), Value(kAlias), Value(), Value(), Value(), Value(false), Value(true))) {
        if (dbe::WorkArea* wa = dbe::areaByAlias(kAlias); wa && wa->fieldPos("REFERENZ") > 0) {
            const int pos = wa->fieldPos("REFERENZ");
            const uint32_t last = wa->lastRec();
            refs.reserve(last);
            // Rows marked as deleted are skipped. The list can then be shorter than the stored
            // record numbers, and recordsHoldingHits looks the hits up instead of pairing them.
            for (uint32_t r = 1; r <= last; ++r)
                if (wa->goTo(r) && !wa->deleted())
                    refs.push_back(xb::trimBlanks(wa->fieldGet(pos).toStr()));
        }
        NeUse(Value(), Value(kAlias));
    }
    dbe::DbSelectArea(previous);
    return refs;
}

// The order of area on DATAREFNR alone, 0 when it has none.
int referenceOrder(const dbe::OrderLayer& orders)
{
    // An order with a FOR condition is passed over: it may leave records out, and their hits would
    // seem deleted. Orders count from 1, which leaves 0 free for none.
    for (int n = 1; n <= orders.orderCount(); ++n)
        if (xb::upperAscii(xb::trimBlanks(orders.keyText(n))) == "DATAREFNR" && xb::trimBlanks(orders.forText(n)).empty())
            return n;
    return 0;
}

}  // namespace

// Checks first, searches only if needed. With records {5, 9} and references {"A1", "B2"}, both
// numbers stay if record 5 holds A1 and record 9 holds B2. If record 9 now holds C7, the whole
// list is built again by reference, and with B2 in record 7 the result is {5, 7}. The table's row
// is restored on both ways out.
std::vector<double> recordsHoldingHits(std::vector<double> records, const std::vector<std::string>& refs,
                                       const std::string& alias)
{
    dbe::WorkArea* wa = refs.empty() || alias.empty() ? nullptr : dbe::areaByAlias(alias);
    const int refPos = wa ? wa->fieldPos("DATAREFNR") : 0;
    if (refPos <= 0)
        return records;
    const uint32_t row = wa->recNo();
    const uint32_t last = wa->lastRec();
    // Numbers and references are paired by position, so lists of different length cannot be
    // checked and go straight to the search.
    bool holding = records.size() == refs.size();
    // The range is tested before the number is cast and used for goTo, as the numbers come from a
    // memo and the table may have shrunk. The first mismatch ends the loop.
    for (size_t i = 0; holding && i < records.size(); ++i)
        holding = records[i] >= 1 && records[i] <= last && wa->goTo(uint32_t(records[i])) &&
                  xb::trimBlanks(wa->fieldGet(refPos).toStr()) == refs[i];
    if (holding) {
        wa->goTo(row);
        return records;
    }
    // The table was packed or reorganised since the run: the hits are found again by their identity, those
    // deleted since are left out.
    records.clear();
    dbe::OrderLayer* orders = dbe::OrderLayer::of(*wa);
    const int byRef = orders ? referenceOrder(*orders) : 0;
    if (byRef > 0) {
        const int before = orders->focus();
        orders->setFocus(*wa, byRef);
        // The reference was trimmed when read, so it is padded to the field's length again: "A1"
        // in a field of 10 is sought with eight blanks behind it and cannot match the longer
        // "A10".
        const size_t width = size_t(wa->field(refPos).len);
        for (const std::string& ref : refs)
            if (!ref.empty() && wa->seek(Value(xb::padR(ref, width))) && wa->found())
                records.push_back(double(wa->recNo()));
        orders->setFocus(*wa, before);
    } else {
        // One pass over the table replaces a search per hit. emplace keeps the first record of a
        // reference that occurs twice.
        std::unordered_map<std::string, uint32_t> where;
        for (uint32_t r = 1; r <= last; ++r)
            if (wa->goTo(r) && !wa->deleted())
                where.emplace(xb::trimBlanks(wa->fieldGet(refPos).toStr()), r);
        // Going through the references and not the map keeps the order of the hits.
        for (const std::string& ref : refs)
            if (auto it = where.find(ref); it != where.end())
                records.push_back(double(it->second));
    }
    wa->goTo(row);
    return records;
}

namespace {

// Only a list of numbers is checked against the result table, as numbers can go stale when the
// table is packed. A list of texts has just been looked up by storedRecords and is current.
std::vector<double> selectionOf(const Target& t)
{
    const Value memo = listField(t, "ERGEBNIS");
    const Value list = MemotoA(memo.isString() ? memo.asStr() : std::string());
    std::vector<double> records = storedRecords(list, t.browse->proNr(), t.browse->alias());
    if (list.isArray() && list.arrayLen() > 0 && !list[0].isString())
        records = recordsHoldingHits(std::move(records), resultReferences(listField(t, "DATAREFNR")),
                                     t.browse->alias());
    return records;
}

// The stored list's title in the status row's result field, caption and cargo.
void showTitle(const Target& t)
{
    const Value field = t.browse->m(TB::DialogObj).isObject()
                            ? XbpZemDialog::of(t.browse->m(TB::DialogObj))->m(ZM::ZemStatusErgebnis)
                            : Value();
    if (auto cell = std::dynamic_pointer_cast<xbp::XbpStatic>(xbp::partFromValue(field))) {
        const Value title(textOf(listField(t, "BEZEICH")));
        cell->setCaption(title);
        cell->cargo = title;
    }
}

// The columns built anew from the browse's present configuration, so that the task-result column takes the
// type of the values now held.
void regenerateColumns(XbpZemBrowse& b)
{
    // Without a configuration text, or when it decodes to no definitions, the present columns
    // stay.
    if (!b.m(TB::TbActCols).isString() || xb::trimBlanks(b.m(TB::TbActCols).asStr()).empty())
        return;
    const Value text = b.TbGetColArr();
    if (!text.isString() || xb::trimBlanks(text.asStr()).empty())
        return;
    b.m(TB::TbActCols) = text;
    const Value defs = MemotoA(text.asStr());
    if (defs.isArray() && defs.arrayLen() > 0)
        b.TbGenColumns(Value::array({defs, Value::array()}), Value(true));
}

// The task list notes the task taken over through its own mark block, where it has one.
void noteInList(const Target& t)
{
    auto list = XbpZemBrowse::of(t.listWindow->m(ZM::ZemTbObject));
    if (list && list->m(TB::TbMArkBlock).isBlock())
        xb::evalBlockWith(list->m(TB::TbMArkBlock), Value(false), Value(false));
}

// The marks of both browses become list (one shared array); the status shows them, and both browses are
// redrawn by the main loop once this call is done.
void setMarks(const Target& t, Value list)
{
    // Both browses hold the same array, so they must be given a new one together. Positions count
    // from 1; 0 stands for an empty list.
    t.marks->m(TB::MArkArr) = list;
    t.browse->m(TB::MArkArrTb) = list;
    t.marks->m(TB::MArkArrPos) = Value(list.arrayLen() > 0 ? 1 : 0);
    t.marks->positionArray();
    t.browse->TBDispMArkStatus(list);
    // The block runs later from the event queue, when the marks window may be gone. The weak
    // pointer does not keep it alive, and each browse is redrawn only if it still exists and is
    // created.
    std::weak_ptr<XbpZemBrowse> weakMarks = t.marks;
    xb::xbp::postAppEvent(kTaskListRefreshEvent, Value(xb::makeBlock([weakMarks](Args a) {
                              if (auto b = XbpZemBrowse::of(xb::arg(a, 0)); b && b->isCreated())
                                  b->refreshAll();
                              if (auto m = weakMarks.lock(); m && m->isCreated())
                                  m->refreshAll();
                              return Value();
                          })),
                          Value(), t.browse);
}

// The result type, the columns and the task list's note after the marks changed.
void resultShown(const Target& t)
{
    // The type is held as a sample value: 0 for numbers, an empty date for dates, otherwise an
    // empty text. The second element of the first result row decides, so a first row {17, 250.5}
    // gives 0. It must be set before the columns are built.
    t.browse->m(TB::TbAufgabenTyp) = Value("");
    const Value results = t.browse->m(TB::TBErgebnisArr);
    if (results.isArray() && results.arrayLen() > 0 && results[0].isArray() && results[0].arrayLen() >= 2) {
        const Value& first = results[0][1];
        if (first.isNumeric())
            t.browse->m(TB::TbAufgabenTyp) = Value(0);
        else if (first.isDate())
            t.browse->m(TB::TbAufgabenTyp) = Value(xb::Date());
    }
    regenerateColumns(*t.browse);
    noteInList(t);
}

// Returns a copy, so the procedures can change it freely while the browses keep the old marks
// until setMarks.
std::vector<Value> currentMarks(const Target& t)
{
    const Value list = t.marks->m(TB::MArkArr);
    return list.isArray() ? list.asArray().items : std::vector<Value>();
}

}  // namespace

// The first element decides how the whole list is read. In a list of numbers other items are
// dropped: {12, "x", 15} gives {12, 15}.
std::vector<double> storedRecords(const Value& list, int browseNr, const std::string& alias)
{
    std::vector<double> out;
    if (!list.isArray() || list.arrayLen() == 0)
        return out;
    if (!list[0].isString()) {
        for (const Value& v : list.asArray().items)
            if (v.isNumeric())
                out.push_back(v.asNum());
        return out;
    }
    dbe::WorkArea* wa = browseNr == kAddressBrowse && !alias.empty() ? dbe::areaByAlias(alias) : nullptr;
    dbe::OrderLayer* orders = wa ? dbe::OrderLayer::of(*wa) : nullptr;
    const int byRef = orders ? orders->orderByName("ADRDREF") : 0;
    // Without the order nothing has been moved yet, so there is nothing to restore.
    if (byRef <= 0)
        return out;
    // The browse's order and row come back afterwards.
    const int before = orders->focus();
    const uint32_t row = wa->recNo();
    orders->setFocus(*wa, byRef);
    const int width = wa->fieldPos("DATAREFNR") > 0 ? wa->field(wa->fieldPos("DATAREFNR")).len : 10;
    for (const Value& v : list.asArray().items) {
        const std::string ref = textOf(v);
        if (!ref.empty() && wa->seek(Value(xb::padR(ref, size_t(width)))) && wa->found())
            out.push_back(double(wa->recNo()));
    }
    orders->setFocus(*wa, before);
    wa->goTo(row);
    return out;
}

// The question appears only if marks are held. With marks {3, 8} and stored records {8, 5}, yes
// gives {3, 8, 5} and no gives {8, 5}. An empty selection that is not added therefore clears the
// marks.
void TBTakeOverMark(const Value& mask, const Value& browseNr, const Value& listMask, const Value& valuesFlag)
{
    OXA_PROC("TBTAKEOVERMARK");
    Target t;
    if (!prepare(mask, browseNr, listMask, t))
        return;
    const std::vector<double> selection = selectionOf(t);
    std::vector<Value> marks = currentMarks(t);
    const bool add = !marks.empty() && Mess_Jn(Value(msg::AddToMarks));
    if (add) {
        std::unordered_set<double> held;
        for (const Value& v : marks)
            held.insert(v.toNum());
        // insert reports whether the number was new, so a record already marked, or stored twice,
        // is added once.
        for (double r : selection)
            if (held.insert(r).second)
                marks.emplace_back(r);
        // The values belong to the hits of one task and do not fit a mixed list, so they are
        // emptied and the result type falls back to text.
        t.browse->m(TB::TBErgebnisArr) = Value::array();
    } else {
        marks.clear();
        for (double r : selection)
            marks.emplace_back(r);
        if (!valuesFlag.toBool()) {
            const Value data = listField(t, "DATA");
            t.browse->m(TB::TBErgebnisArr) = MemotoA(data.isString() ? data.asStr() : std::string());
        }
    }
    showTitle(t);
    resultShown(t);
    setMarks(t, Value::array(std::move(marks)));
}

// Marks {3, 8, 5} with stored records {8} become {3, 5}. The values flag is not looked at, since
// the result values are emptied whenever marks are removed.
void TBDElOverMark(const Value& mask, const Value& browseNr, const Value& listMask, const Value&)
{
    OXA_PROC("TBDELOVERMARK");
    Target t;
    if (!prepare(mask, browseNr, listMask, t))
        return;
    std::vector<Value> marks = currentMarks(t);
    if (!marks.empty() && Mess_Jn(Value(msg::RemoveFromMarks))) {
        // The selection is read only after the yes, as finding the hits again can mean a pass over
        // the whole table.
        const std::vector<double> selection = selectionOf(t);
        // Comparing doubles is exact here, because record numbers are whole and fit into 32 bits.
        const std::unordered_set<double> gone(selection.begin(), selection.end());
        std::erase_if(marks, [&](const Value& v) { return gone.count(v.toNum()) > 0; });
        t.browse->m(TB::TBErgebnisArr) = Value::array();
        showTitle(t);
        resultShown(t);
        setMarks(t, Value::array(std::move(marks)));
        return;
    }
    // With no marks or the answer no, the marks keep their content, but both browses get the same
    // array again and are redrawn. Title and result values stay.
    setMarks(t, t.marks->m(TB::MArkArr).isArray() ? t.marks->m(TB::MArkArr) : Value::array());
}

// Both procedures have no result, so a caller by name gets NIL.
void registerResultMarkFunctions()
{
    using xb::arg;
    xb::registerFunction("TBTakeOverMark", [](Args a) {
        TBTakeOverMark(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3));
        return Value();
    });
    xb::registerFunction("TBDElOverMark", [](Args a) {
        TBDElOverMark(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3));
        return Value();
    });
}

}  // namespace zem
