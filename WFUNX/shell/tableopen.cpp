#include "WFUNX/shell/tableopen.h"

#include "WFUNX/shell/genfname.h"
#include "WFUNX/shell/lingering.h"
#include "WFUNX/shell/messagebox.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/filelock.h"
#include "platform/dbe/order.h"
#include "platform/dbe/tablefiles.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/callstack.h"
#include "platform/macro/error.h"
#include "platform/tools/files.h"
#include "platform/value/collation.h"
#include "platform/value/text.h"

#include <filesystem>
#include <optional>
#include <thread>

namespace zem {

namespace dbe = xb::dbe;

RetryBudget::RetryBudget(const Value& delay)
{
    left_ = delay.isNumeric() ? delay.asNum() : ZemDef().getNum(ZD::NetDelay);
    unlimited_ = left_ == 0;
}

void RetryBudget::spend(std::chrono::milliseconds pause)
{
    BeforeWaiting::notify();
    std::this_thread::sleep_for(pause);
    left_ -= 0.5;
}

namespace {

bool sameFile(const std::string& a, const std::string& b)
{
    std::error_code ec;
    return a == b || std::filesystem::equivalent(a, b, ec);
}

// The open brought the index file asked for as the area's only one, its first order in control: as
// NeSetindex would leave it, which would close and open the file again.
bool onlyIndexOpen(const std::string& index)
{
    dbe::WorkArea* wa = dbe::current();
    dbe::OrderLayer* orders = wa ? dbe::OrderLayer::of(*wa) : nullptr;
    if (!orders || orders->orderCount() == 0 || orders->focus() != 1)
        return false;
    bool found = false;
    const std::string file = xb::resolvePath(index, found);
    if (!found)
        return false;
    for (int n = 1; n <= orders->orderCount(); ++n)
        if (!sameFile(orders->bagPath(n), file))
            return false;
    return true;
}

}  // namespace

AliasChoice chooseAlias(const std::string& path, const std::string& wanted)
{
    std::string alias = xb::upperUtf8(xb::trimBlanks(wanted));
    const bool given = !alias.empty();
    if (!given)
        alias = xb::upperUtf8(dbe::aliasFromPath(dbe::resolveTableFile(path)));
    const dbe::WorkArea* holder = dbe::areaByAlias(alias);
    if (!holder)
        return {alias, true};
    // A given alias that names another table is the caller's mistake, not a further work area.
    if (given && !sameFile(holder->path(), dbe::resolveTableFile(path)))
        return {alias, false};
    const std::string base = alias;
    for (int n = 2; dbe::areaByAlias(alias); ++n)
        alias = base + "_" + std::to_string(n);
    return {alias, true};
}

bool tryOpen(const std::string& path, RetryBudget& budget, bool alone, const std::function<bool(bool& conflict)>& open)
{
    std::optional<dbe::AloneWish> wish;
    std::chrono::steady_clock::time_point wishedUntil;
    while (budget.more() || (wish && std::chrono::steady_clock::now() < wishedUntil)) {
        bool conflict = false;
        if (open(conflict))
            return true;
        if (!conflict)
            return false;
        // Said while it tries again: a station that keeps the table open only for its own next use lets it go.
        if (alone && !wish) {
            wish.emplace(path);
            wishedUntil = std::chrono::steady_clock::now() + kLetGoWithin;
        }
        budget.spend(kLockPause);
    }
    return false;
}

bool openTable(const TableOpen& request, bool& openedArea)
{
    const std::string name = request.file.toStr();
    const Value dirKind = request.sub.isNil() ? Value("M") : request.sub;
    const bool odbc = xb::upperUtf8(request.engine) == "ODBCDBE";
    const std::string path = odbc ? name : GenFname(name, dirKind, request.fType);
    std::string alias = request.alias.toStr();
    if (!odbc) {
        // A table already open in this thread gets a further work area under the next free alias.
        const AliasChoice choice = chooseAlias(path, alias);
        if (!choice.ok) {
            dbe::setNetErr(false);
            return false;
        }
        alias = choice.alias;
    }

    // A table of this station's left lingering would keep its own exclusive open out.
    if (request.exclusive)
        closeLingering();
    RetryBudget budget(request.delay);
    const bool opened = tryOpen(odbc ? path : dbe::resolveTableFile(path), budget, request.exclusive && !odbc,
                                [&](bool& conflict) {
                                    if (dbe::DbUseArea(true, request.engine, path, alias, !request.exclusive,
                                                       request.readOnly))
                                        return true;
                                    // An error the error handler let pass is no sharing conflict.
                                    conflict = dbe::NetErr();
                                    return false;
                                });
    if (!opened)
        return false;
    openedArea = true;
    if (xb::upperUtf8(name).find(".DBF") != std::string::npos) {
        // Named with ".dbf": no index order. The structural index stays open, so that changes still
        // reach it, but no tag controls the area.
        if (dbe::WorkArea* wa = dbe::current())
            if (dbe::OrderLayer* orders = dbe::OrderLayer::of(*wa))
                orders->setFocus(*wa, 0);
    } else if (const std::string index = GenFname(name, dirKind, Value("I")); !onlyIndexOpen(index)) {
        // Asked after the open's own index (the usual case, one stat): a path with its own extension (a
        // ".ctl" table, its archive) names the table itself, not an index.
        if (xb::fileExists(index) && !sameFile(index, dbe::resolveTableFile(path)))
            NeSetindex(Value(name), dirKind);
    }
    return true;
}

void NeSetindex(const Value& index, const Value& sub, const Value& top)
{
    OXA_PROC("NESETINDEX");
    dbe::WorkArea* wa = dbe::requireCurrent("NeSetindex");
    if (!wa)
        return;
    uint32_t recno = wa->recNo();
    dbe::OrderLayer& orders = dbe::OrderLayer::ensure(*wa);
    orders.clearBags();
    if (!orders.addBag(*wa, GenFname(index.toStr(), sub.isNil() ? Value("M") : sub, Value("I"))))
        xb::raiseError(orders.error());
    if (top.isLogical() && top.asBool())
        dbe::DbGoTop();
    else
        dbe::DbGoto(recno);
}

}  // namespace zem
