// Footer sums of a browse: a click on the footer of a number column shows the total of the column over
// the marks, or over the scope without marks; the count column counts. The total is computed in a job
// "SUM_" + field + mask name over the table opened again in the job's own work area (scope only); a
// column of an expression with a function call is summed at once in the browse's own work area. The
// footer, its colour and IsNumTotalDisp change on the GUI thread only.
#include "WFUNX/browse/columns.h"
#include "WFUNX/browse/inalias.h"
#include "WFUNX/browse/marks.h"
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/controls/progressbar.h"
#include "WFUNX/shell/objectcalls.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/zemdef.h"
#include "WFUNX/shell/zemthread.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/order.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/macro.h"
#include "platform/macro/registry.h"
#include "platform/tools/format.h"
#include "platform/value/block.h"
#include "platform/xbp/appevent.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>

namespace zem {

using xb::arg;
using xb::Args;
namespace dbe = xb::dbe;
namespace xbe = xb::xbe;
namespace xbp = xb::xbp;

namespace {

constexpr const char* kOverflowPicture = "@Z 99,999,999.99";

// What a sum needs of its column: the field (alias prefix removed; empty: count) or the expression to
// evaluate, and the record numbers of the marks (empty: the scope).
struct SumRequest {
    std::string field;
    Value block;
    std::vector<double> marks;
    bool marked = false;
};

std::shared_ptr<XbpZemColumn> columnOf(const Value& footer)
{
    auto group = std::dynamic_pointer_cast<xbp::XbpCellGroup>(xbp::partFromValue(footer));
    if (!group || !group->column())
        return nullptr;
    return std::dynamic_pointer_cast<XbpZemColumn>(group->column()->self());
}

bool hasCall(const Value& field) { return field.isString() && field.asStr().find('(') != std::string::npos; }

// The field text as summed: an expression with a call as it stands, else without what precedes its first
// ">" (an alias prefix "ALIAS->").
SumRequest requestOf(const Value& field, const Value& marks)
{
    SumRequest s;
    if (field.isString()) {
        std::string f = xb::trimBlanks(field.asStr());
        if (!hasCall(field))
            if (const size_t gt = f.find('>'); gt != std::string::npos)
                f = xb::trimBlanks(f.substr(gt + 1));
        s.field = f;
        xb::CompileResult c = xb::compileText("{|| " + f + "}");
        if (c.ok())
            s.block = c.block;
    }
    if (marks.isArray())
        for (const Value& v : marks.asArray().items)
            s.marks.push_back(v.toNum());
    s.marked = !s.marks.empty();
    return s;
}

// The total over the selected work area: its records from the first in scope, or the marks. NIL when the
// stop test asked to stop (tested before each record).
Value total(dbe::WorkArea& wa, const SumRequest& s, const std::function<bool()>& stop, ProgressBar* bar)
{
    const bool count = s.field.empty();
    const int pos = count ? 0 : wa.fieldPos(s.field);
    if (!count && pos <= 0 && !s.block.isBlock())
        return Value();
    // The total carries the most decimals of its values (a field's, or an expression's result): a sum
    // of whole numbers is shown whole. A value without decimals of its own has none when it is whole.
    int decimals = pos > 0 && size_t(pos) <= wa.structure().size() ? wa.structure()[size_t(pos - 1)].dec : 0;
    auto value = [&]() -> double {
        const Value v = pos > 0 ? wa.fieldGet(pos) : xb::evalBlock(s.block);
        if (!v.isNumeric())
            return 0;
        const bool whole = v.asNum() == std::floor(v.asNum());
        decimals = std::max(decimals, v.decimals() >= 0 ? v.decimals() : whole ? 0 : 2);
        return v.asNum();
    };
    double sum = 0;
    if (s.marked && count)
        return Value(double(s.marks.size()), 12, 0);
    // A filter the index tags answer is counted from their record sets, without a walk.
    if (count && wa.filterPlan())
        return Value(double(wa.countVisible()), 12, 0);
    if (s.marked) {
        for (double rec : s.marks) {
            if (stop())
                return Value();
            wa.goTo(uint32_t(rec));
            sum += value();
            if (bar)
                bar->increment(1.0);
        }
        return Value(sum, 12, decimals);
    }
    if (count)
        decimals = 0;
    for (wa.goTop(); !wa.eof(); wa.skip(1)) {
        if (stop())
            return Value();
        sum += count ? 1 : value();
        if (bar)
            bar->increment(1.0);
    }
    return Value(sum, 12, decimals);
}

// Without a picture: Str with width 12 and the decimals the total carries (2 when it carries none).
std::string totalText(const Value& total, const Value& picture)
{
    const double value = total.asNum();
    const std::string pict = picture.isString() ? xb::trimBlanks(picture.asStr()) : std::string();
    if (pict.empty())
        return xb::xbStr(value, 12, total.decimals() >= 0 && total.decimals() <= 9 ? total.decimals() : 2);
    std::string text = xb::xbTransform(Value(value), pict);
    if (!text.empty() && text[0] == '*')
        text = xb::xbTransform(Value(value), kOverflowPicture);
    return text;
}

// Blanks a footer: its total goes and the column shows none.
void blankFooter(XbpZemColumn& col)
{
    col.TbColDelFootercell();
    col.footing()->setCell(1, Value(""));
}

void showTotal(XbpZemColumn& col, const Value& total, const Value& picture, bool marked)
{
    col.footing()->setCell(1, Value(totalText(total, picture)));
    col.footing()->setColorFG(marked ? xbe::clr::CYAN : xbe::clr::BLUE);
    col.footing()->invalidateRect();
    col.IsNumTotalDisp = Value(true);
}

// The number of the latest sum started per column (GUI thread only); an entry lives while its sum runs.
std::map<const XbpZemColumn*, uint64_t>& sumGenerations()
{
    static std::map<const XbpZemColumn*, uint64_t> generations;
    return generations;
}

}  // namespace

void XbpZemBrowse::TbSumAll(const Value& footer, const Value& field, const Value& picture, const Value& update,
                            const Value& wait)
{
    auto col = columnOf(footer);
    if (!col)
        return;
    const Value dialog = m(TB::DialogObj);
    const std::string key =
        "SUM_" + (field.isNil() ? std::string("STD") : field.toStr()) + memberOf(dialog, "ZemMaske").toStr();
    if (alias().empty() || !dbe::areaByAlias(alias()))
        return;
    if (hasCall(field)) {
        TbSumAllThread(Value(), footer, field, picture, update, wait);
        return;
    }
    // A click on a running sum stops it. A recount (the list changed) stops it too and counts again: the
    // footer would otherwise stay blank.
    if (stopRunningJob(key) && !update.toBool())
        return;
    blankFooter(*col);
    if (col->IsNumTotalDisp.toBool() && !update.toBool()) {
        col->IsNumTotalDisp = Value(false);
        return;
    }
    const SumRequest request = requestOf(field, m(TB::MArkArrTb));
    BrowseJobStart start{key, "Summieren"};
    start.wait = wait.isNil() || wait.toBool();
    start.freeBar = false;
    if (request.marked)
        start.max = double(request.marks.size());
    else if (dbe::WorkArea* wa = dbe::areaByAlias(alias()))
        start.max = double(wa->lastRec());
    const BrowseJob job = browseJobOf(*this, currentOrderName(alias()));
    std::weak_ptr<XbpZemColumn> weakCol = col;
    // Only the latest sum of a column is shown: one stopped late may still end with a total.
    const uint64_t generation = ++sumGenerations()[col.get()];
    startBrowseJob(
        *this, start,
        [job, request](const std::function<bool()>& stop, ProgressBar* bar) {
            dbe::WorkArea* wa = openJobTable(job);
            if (!wa)
                return Value();
            const Value aliasName(dbe::Alias());
            const Value result = total(*wa, request, stop, bar);
            NeUse(Value(), aliasName);
            return result;
        },
        [weakCol, picture, marked = request.marked, generation](XbpZemBrowse&, const Value& result) {
            auto c = weakCol.lock();
            if (!c)
                return;
            auto& generations = sumGenerations();
            const auto it = generations.find(c.get());
            if (it == generations.end() || it->second != generation)
                return;
            generations.erase(it);
            if (result.isNumeric())
                showTotal(*c, result, picture, marked);
        });
}

void XbpZemBrowse::TbSumAllThread(const Value& thread, const Value& footer, const Value& field, const Value& picture,
                                  const Value& update, const Value& wait, const Value& orderName)
{
    auto col = columnOf(footer);
    if (!col)
        return;
    const bool waiting = wait.isNil() || wait.toBool();
    const Value dialog = m(TB::DialogObj);
    blankFooter(*col);
    if (col->IsNumTotalDisp.toBool() && !update.toBool()) {
        col->IsNumTotalDisp = Value(false);
        return;
    }
    const SumRequest request = requestOf(field, m(TB::MArkArrTb));
    auto never = [] { return false; };
    Value result;
    if (waiting)
        ZemDef().ZemStartWait(dialog);
    if (thread.isObject()) {
        // A work area of its own, as the job has.
        BrowseJob job = browseJobOf(*this, orderName.isString() ? orderName.asStr() : currentOrderName(alias()));
        if (dbe::WorkArea* wa = openJobTable(job)) {
            const Value aliasName(dbe::Alias());
            result = total(*wa, request, never, nullptr);
            NeUse(Value(), aliasName);
        }
    } else {
        // The browse's own work area with its filter; natural order without a scope, put back after.
        InAlias in(alias());
        if (dbe::WorkArea* wa = in.area()) {
            dbe::OrderLayer* l = in.orders();
            const bool unscoped = m(TB::TBFilterSeek).isNil() || xb::trimBlanks(m(TB::TBFilterSeek).toStr()).empty();
            const int order = l ? l->focus() : 0;
            if (unscoped && l)
                l->setFocus(*wa, 0);
            const uint32_t rec = wa->recNo();
            result = total(*wa, request, never, nullptr);
            wa->goTo(rec);
            if (unscoped && l)
                l->setFocus(*wa, order);
        }
    }
    if (waiting)
        ZemDef().ZemEndWait(dialog);
    if (result.isNumeric())
        showTotal(*col, result, picture, request.marked);
}

void XbpZemBrowse::TBInvalidColFooter()
{
    for (int i = 1; i <= colCount(); ++i)
        if (auto c = getColumn(i); c && c->footing())
            c->footing()->invalidateRect();
}

void XbpZemBrowse::addFooterSumMethods(xb::ClassTable<XbpZemBrowse>& c)
{
    c.method("TbSumAll", [](XbpZemBrowse& b, Args a) {
         b.TbSumAll(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4));
         return Value();
     })
        .method("TbSumAllThread", [](XbpZemBrowse& b, Args a) {
            b.TbSumAllThread(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4), arg(a, 5), arg(a, 6));
            return Value();
        })
        .method("TBInvalidColFooter", [](XbpZemBrowse& b, Args) { b.TBInvalidColFooter(); return Value(); });
}

// The footers' click blocks call TbSumAll by name with the footer: the browse is the footer's column's.
void registerFooterSumFunctions()
{
    xb::registerFunction("TbSumAll", [](Args a) {
        auto col = columnOf(arg(a, 0));
        if (col && col->browse())
            if (auto b = XbpZemBrowse::of(Value(col->browse()->self())))
                b->TbSumAll(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4));
        return Value();
    });
}

}  // namespace zem
