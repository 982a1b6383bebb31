/*
 * Finds browses by number, hands the building of a browse to the window's own ZemTbNew, and
 * registers the functions of the browse tools by name. Stored texts can call these functions only
 * after registerBrowseToolFunctions has run, as the names are bound there. Lookups go through
 * XbpZemBrowse::find, so an unknown number gives NIL or does nothing.
 */
#include "WFUNX/browsetools/tbget.h"

#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/browsetools/arraybrowse.h"
#include "WFUNX/browsetools/clipprofiles.h"
#include "WFUNX/browsetools/colprofiles.h"
#include "WFUNX/browsetools/extarray.h"
#include "WFUNX/browsetools/histories.h"
#include "WFUNX/browsetools/searchdialog.h"
#include "WFUNX/browsetools/tools.h"
#include "WFUNX/browsetools/userdefs.h"
#include "WFUNX/shell/windowhelpers.h"
#include "platform/macro/registry.h"
#include "platform/value/collation.h"
#include "platform/xbp/controls.h"

namespace zem {

using xb::arg;
using xb::Args;

namespace {

// ZemTbNew's arguments, as positions (0-based) of TbObjectDB's.
constexpr int kPassed[] = {3, 5, 8, 9, 10, 11, 13, 14, 15, 16, 17, 18, 19};

}  // namespace

Value Tbget(const Value& number)
{
    auto b = XbpZemBrowse::find(number);
    return b ? Value(b->self()) : Value();
}

Value TbObjectDB(Args a)
{
    const Value window = arg(a, 0);
    // Both tests come before the call: the window must be an object to have a ZemTbNew, and a
    // missing number counts as 0.
    if (arg(a, 3).toNum() <= 0 || !window.isObject())
        return Value();
    // The positions close up: argument 3, the number, becomes ZemTbNew's first, 5 its second and 8
    // its third, 13 values in all.
    std::vector<Value> pass;
    for (int i : kPassed)
        pass.push_back(arg(a, size_t(i)));
    Value result;
    window.asObject()->callMethod("ZemTbNew", Args(pass), result);
    return result;
}

void TbStartFilterStatus(const Value& window, const Value& number)
{
    // The window is the method's single argument; its result is dropped.
    if (auto b = XbpZemBrowse::find(number)) {
        Value r, w[] = {window};
        b->callMethod("TBConfigFilter", Args(w), r);
    }
}

void registerBrowseToolFunctions()
{
    registerBrowseFunctions();
    registerArrayBrowseFunctions();
    registerExtArrayFunctions();
    registerToolsFunctions();
    registerColumnProfileFunctions();
    registerClipProfileFunctions();
    registerUserDefFunctions();
    registerSearchDialogFunctions();
    registerHistoryWindowFunctions();
    xb::registerFunction("Tbget", [](Args a) { return Tbget(arg(a, 0)); });
    xb::registerFunction("TbObjectDB", [](Args a) { return TbObjectDB(a); });
    xb::registerFunction("TbStartFilterStatus", [](Args a) {
        TbStartFilterStatus(arg(a, 0), arg(a, 1));
        return Value();
    });
    xb::registerFunction("TbSetIcon", [](Args a) { return Value(TbSetIcon(arg(a, 0), int(arg(a, 1).toNum()), arg(a, 2))); });
    xb::registerFunction("TbChangeInsert", [](Args) {
        XbpZemBrowse::TbChangeInsert();
        return Value();
    });
}

}  // namespace zem
