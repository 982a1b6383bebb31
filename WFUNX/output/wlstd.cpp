/*
 * Prints the records behind an open browse with a report form the user chooses. WlStd finds the
 * browse, forms the name of the form group and passes the form choice a print block. That block
 * leads to WlStdFunc, which fills an output definition from the browse, opens the job, lets
 * PrLLOutStd do the run with printRow as the step for a row, and closes the job. The preview
 * choice is kept in a static variable between runs.
 */
#include "WFUNX/output/wlstd.h"

#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/browsetools/tbget.h"
#include "WFUNX/mask/zemdialog.h"
#include "WFUNX/output/formchoice.h"
#include "WFUNX/output/llbinding.h"
#include "WFUNX/output/llvalues.h"
#include "WFUNX/output/outinit.h"
#include "WFUNX/output/outputdef.h"
#include "WFUNX/output/printjob.h"
#include "WFUNX/output/recordwalk.h"
#include "WFUNX/output/reportrun.h"
#include "platform/macro/callstack.h"
#include "platform/macro/registry.h"
#include "platform/tools/format.h"
#include "platform/value/block.h"
#include "platform/value/text.h"

namespace zem {

using xb::Args;
using xb::arg;

namespace {

// The preview choice carried from one list print to the next.
bool& keptPreview()
{
    static bool preview = false;
    return preview;
}

Value ll(std::string_view name, const Value& job)
{
    Value args[] = {job};
    return llCall(llRowOf(name), Args(args));
}

// One row: the record's fields, printed; a full page is broken and the row printed again.
int printRow(const ZemOutputDefRef& def)
{
    const Value job = def->get(OD::Job);
    // The fields must be defined before LlPrintFields. They stay defined over a page break, so the
    // loop prints the same record again without reading it anew.
    DefLLData(int(job.toNum()), true, def->get(OD::Fields), def->get(OD::Type));
    int ret = int(ll("LlPrintFields", job).toNum());
    while (ret == kLlNeedsNewPage) {
        ll("LlPrint", job);
        ret = int(ll("LlPrintFields", job).toNum());
    }
    // An abort takes precedence over the result of the last print call.
    return def->aborted() ? kPrAborted : ret;
}

Value copyOf(const Value& list)
{
    // A new array keeps changes to the run's list of marks away from the browse's own; anything
    // but an array becomes an empty list.
    return list.isArray() ? Value::array(std::vector<Value>(list.asArray().items)) : Value::array();
}

Value fnWlStd(Args a)
{
    WlStd(arg(a, 0), arg(a, 1));
    return Value();
}

Value fnWlStdFunc(Args a)
{
    // The browse number is the sixth argument. The fifth, at index 4, is skipped, as in the block
    // text "g, d, f, t, o, nTb".
    WlStdFunc(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 5));
    return Value();
}

}  // namespace

void WlStd(const Value& browseNumber, const Value& mask)
{
    OXA_PROC("WLSTD");
    if (!browseNumber.isNumeric())
        return;
    auto browse = XbpZemBrowse::of(Tbget(browseNumber));
    if (!browse)
        return;
    std::string name = mask.isString() ? xb::trimBlanks(mask.asStr()) : std::string();
    // Without a mask name the browse number serves: 12 gives "12_PRN". xbStr pads to ten places,
    // hence the trimming.
    if (name.empty())
        name = xb::trimBlanks(xb::xbStr(browseNumber.asNum(), 10, 0));
    const std::string group = name + "_PRN";
    Value parentMask;
    if (auto dialog = XbpZemDialog::of(browse->m(TB::DialogObj)))
        parentMask = Value(dialog->maske());
    const Value number = browseNumber;
    const Value printBlock(xb::makeBlock(
        [number](Args a) {
            WlStdFunc(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), number);
            return Value();
        },
        "{|g, d, f, t, o| WlStdFunc(g, d, f, t, o, nTb)}"));
    PrChooseFormular(Value(group), printBlock, parentMask);
}

void WlStdFunc(const Value& group, const Value& designer, const Value& projectFile, const Value& title,
               const Value& browseNumber)
{
    OXA_PROC("WLSTDFUNC");
    // The browse is looked up again by its number, since it may have been closed since the print
    // block was made.
    auto browse = XbpZemBrowse::of(Tbget(browseNumber));
    if (!browse)
        return;
    ZemOutputDefRef def = ZemOutputDef::create();
    def->set(OD::Designer, Value(designer.isLogical() && designer.asBool()));
    def->set(OD::text, title);
    def->set(OD::Alias, browse->m(TB::TbAlias));
    def->set(OD::JobFile, projectFile);
    def->set(OD::Profil, group);
    def->set(OD::Vorschau, Value(keptPreview()));
    def->set(OD::Gotop, Value(true));
    def->set(OD::MArkArr, copyOf(browse->m(TB::MArkArrTb)));
    def->set(OD::RootTb, Value(xb::ObjectRef(browse)));
    def->set(OD::Filter, browse->m(TB::Tbrushmore));
    def->set(OD::Window, browse->m(TB::DialogObj));
    const Value job = PrLLOutinit(def);
    def->set(OD::Job, job);

    def->set(OD::Actsort, Value(false));
    // The definition owns this block, so a strong reference in it would form a cycle and keep the
    // definition alive for good.
    std::weak_ptr<ZemOutputDef> weak = def;
    def->set(OD::IBlock, Value(xb::makeBlock(
                             [weak](Args) {
                                 auto d = weak.lock();
                                 return Value(double(d ? printRow(d) : kPrAborted));
                             },
                             "{|nJob| WlStdIfunc(oPrint)}")));
    PrLLOutStd(def);
    PrLLClose(def->get(OD::Job));
    // Read after the run, so that a preview setting changed during it carries over to the next
    // print.
    keptPreview() = def->get(OD::Vorschau).toBool();
}

void registerWlStdFunctions()
{
    xb::registerFunction("WlStd", fnWlStd);
    xb::registerFunction("WlStdFunc", fnWlStdFunc);
}

}  // namespace zem
