#include "WFUNX/output/reportrun.h"

#include "WFUNX/browse/inalias.h"
#include "WFUNX/output/llbinding.h"
#include "WFUNX/output/llvalues.h"
#include "WFUNX/output/msgnumbers.h"
#include "WFUNX/output/printdialog.h"
#include "WFUNX/output/printjob.h"
#include "WFUNX/output/recordwalk.h"
#include "WFUNX/registry/history.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/shell/clipboardtext.h"
#include "WFUNX/shell/eventlog.h"
#include "WFUNX/shell/genfname.h"
#include "WFUNX/shell/messages.h"
#include "WFUNX/shell/startup.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/macro/callstack.h"
#include "platform/macro/registry.h"
#include "platform/report/designer.h"
#include "platform/report/output.h"
#include "platform/tools/format.h"
#include "platform/value/block.h"
#include "platform/xbp/dialog.h"
#include "platform/xbp/stddialogs.h"

#include <filesystem>

namespace zem {

namespace dbe = xb::dbe;
namespace rp = xb::report;
using xb::Args;

namespace {

constexpr const char* kFormChoiceMask = "200";
// The layer's option numbers; option 1 has no name there.
using rp::kDestExport;
using rp::kDestPreview;
using rp::kDestPrinter;
using rp::kOptCopies;
using rp::kOptDestination;
using rp::kOptFirstPage;
using rp::kOptLastPage;
constexpr int kOptOne = 1;
constexpr int kOptStrMedium = rp::kOptMedium;
constexpr int kOptStrTitle = rp::kOptTitle;
constexpr int kPrintStartFlags = 2048;
// Frame states of the root window while the preview shows.
constexpr int kFrameMinimized = 1;
constexpr int kFrameNormal = 3;

Value ll(std::string_view name, std::vector<Value>& args) { return llCall(llRowOf(name), Args(args)); }
int ll(std::string_view name, std::vector<Value>&& args) { return int(ll(name, args).toNum()); }

std::string trimmed(const Value& v) { return xb::trimBlanks(v.isString() ? v.asStr() : std::string()); }

bool isOpen(const char* mask) { return ZemMasken::GetPointer(Value(mask)) != 0; }

void defaultWhenNil(ZemOutputDef& o, OD member, const Value& value)
{
    if (o.get(member).isNil())
        o.set(member, value);
}

// The defaults of members the caller and the job opening left without a value.
void giveDefaults(ZemOutputDef& o)
{
    defaultWhenNil(o, OD::Aufgabe, Value(false));
    defaultWhenNil(o, OD::Actsort, Value(false));
    defaultWhenNil(o, OD::Gotop, Value(true));
    defaultWhenNil(o, OD::Einzel, Value(false));
    defaultWhenNil(o, OD::selectArr, Value::array());
    defaultWhenNil(o, OD::SelectUserVorgabe, Value::array());
    defaultWhenNil(o, OD::Kopien, Value(1.0));
    defaultWhenNil(o, OD::MArkArr, Value::array());
    defaultWhenNil(o, OD::Window, MskGet(Value(kFormChoiceMask)));
    defaultWhenNil(o, OD::MAske, Value(kFormChoiceMask));
    defaultWhenNil(o, OD::Vorschau, Value(false));
    defaultWhenNil(o, OD::VonSeite, Value(""));
    defaultWhenNil(o, OD::BisSeite, Value(""));
}

// The window that owns the options dialog and the progress window: the open form choice; without it the
// caller's window, else the root window, so that a run outside the form choice still has an owner.
Value ownerWindow(const Value& callers)
{
    const Value choice = MskGet(Value(kFormChoiceMask));
    if (xb::xbp::partFromValue(choice))
        return choice;
    if (xb::xbp::partFromValue(callers))
        return callers;
    return RootWindow();
}

// The form the run belongs to: the mask named MAske, when registered, and its work area of Plformat.
void findForm(const ZemOutputDef& o, PrRun& run)
{
    const Value mask = o.get(OD::MAske);
    if (!mask.isString() || ZemMasken::GetPointer(mask) == 0)
        return;
    run.formChoice = MskGet(mask);
    if (auto part = xb::xbp::partFromValue(run.formChoice)) {
        const Value& cargo = part->cargo;
        if (cargo.isArray() && cargo.asArray().items.size() >= 3)
            run.formAlias = cargo.asArray().items[2];
    }
}

// A field of the form record the run stands on ("" without a form).
std::string formField(const PrRun& run, const char* field)
{
    const std::string alias = trimmed(run.formAlias);
    if (alias.empty())
        return {};
    InAlias in(alias);
    return in.area() ? xb::trimBlanks(dbe::FieldGet(field).toStr()) : std::string();
}

void evalEach(const Value& blocks, const Value& self)
{
    if (!blocks.isArray())
        return;
    // A copy: a block may change the list it came from.
    const std::vector<Value> list = blocks.asArray().items;
    for (const Value& b : list)
        if (b.isBlock())
            xb::evalBlockWith(b, self);
}

// The fax goes to the printer queue the client's parameter record names, with the number.
void sendFaxToQueue(const Value& job, const std::string& number)
{
    std::string queue;
    if (const std::string values = xb::trimBlanks(ZemDef().getStr(ZD::ValAlias)); !values.empty()) {
        InAlias in(values);
        if (in.area() && dbe::FieldPos("FAXDRUCKER") > 0)
            queue = xb::trimBlanks(dbe::FieldGet("FAXDRUCKER").toStr());
    }
    if (queue.empty()) {
        ZemWriteEp(-1, "Fax an " + number + ": im Parameterdatensatz ist kein Fax-Drucker eingetragen", art::Defaulted);
        return;
    }
    if (llRequireBinding("PrLLOutStd"))
        rp::printSetFax(int(job.toNum()), queue, number);
}

// The export directory of a file output: "temp/" and the user, below the working directory.
std::string exportDirectory()
{
    const std::string user = xb::trimBlanks(ZemDef().getStr(ZD::User));
    return isPlainFolderName(user) ? "temp/" + user : "temp";
}

// A page as the caller or the print dialog gave it: a number, or a text read as one.
double pageOf(const Value& v)
{
    if (v.isNumeric())
        return v.asNum();
    return v.isString() ? xb::xbVal(v.asStr()).toNum() : 0;
}

// Step 13: the output options; the run's status.
int chooseOutput(ZemOutputDef& o, const ZemOutputDefRef& def, const PrRun& run)
{
    const Value job = o.get(OD::Job);
    int ret = 0;
    if (!run.formAlias.isNil() && formField(run, "AUTO").rfind('J', 0) == 0 && !o.get(OD::ViaEmail).toBool()) {
        // A form marked automatic prints at once on the printer; the options dialog only when that fails.
        ret = ll("LlPrintSetOption", {job, Value(double(kOptDestination)), Value(double(kDestPrinter))});
        if (ret != 0)
            ret = ll("LlPrintOptionsDialog", {job, o.get(OD::Window), o.get(OD::text)});
    } else if (o.get(OD::Dialog).toBool()) {
        ret = PrLLStdDialog(def);
    } else if (o.get(OD::Vorschau).toBool()) {
        ret = ll("LlPrintSetOption", {job, Value(double(kOptDestination)), Value(double(kDestPreview))});
    }
    if (ret != 0)
        return ret;
    // Copies and pages for every form, an automatic one too: its copies come from the form record.
    const double copies = o.get(OD::Kopien).toNum();
    if (copies > 1)
        ll("LlPrintSetOption", {job, Value(double(kOptCopies)), Value(copies)});
    const double from = pageOf(o.get(OD::VonSeite));
    const double to = pageOf(o.get(OD::BisSeite));
    if (from >= 1)
        ll("LlPrintSetOption", {job, Value(double(kOptFirstPage)), Value(from)});
    if (to >= 1 && to >= from)
        ll("LlPrintSetOption", {job, Value(double(kOptLastPage)), Value(to)});
    return 0;
}

// Steps 15 and 16: file export directory, fax and e-mail.
void prepareChannels(ZemOutputDef& o)
{
    const Value job = o.get(OD::Job);
    const int jobNo = int(job.toNum());
    const bool fax = o.get(OD::Fax).toBool();
    const bool mail = o.get(OD::ViaEmail).toBool();
    if (!fax && !mail && trimmed(o.get(OD::Viapdfpfad)).empty() &&
        ll("LlPrintGetOption", {job, Value(double(kOptDestination))}) == kDestExport) {
        const std::string dir = exportDirectory();
        ll("LlXSetParameter", {job, Value(1.0), Value(""), Value("Export.Path"), Value(dir)});
        o.set(OD::JobTempPath, Value(dir));
    }
    if (fax) {
        DefLLVar(jobNo, "FaxNr", o.get(OD::FaxNr));
        const std::string number = trimmed(o.get(OD::FaxNr));
        ZemClipboardPut(number);
        sendFaxToQueue(job, number);
    }
    if (mail) {
        DefLLVar(jobNo, "EMAIL_TO", o.get(OD::ViaEmailAdr));
        ZemClipboardPut(trimmed(o.get(OD::ViaEmailAdr)));
    }
}

// Step 17: the output device's name ("PRN", "PRV", "PDF" …), then option 1.
std::string readMedia(const Value& job)
{
    std::vector<Value> args{job, Value(double(kOptStrMedium)), Value(std::string(5, ' ')), Value(5.0)};
    std::string media;
    if (ll("LlPrintGetOptionString", args).toNum() == 0 && args[2].isString()) {
        media = args[2].asStr();
        media = media.substr(0, media.find('\0'));
    }
    ll("LlPrintSetOption", {job, Value(double(kOptOne)), Value(1.0)});
    return media;
}

// The layer's text of the job's last failed call, trimmed.
std::string layerError(const Value& job)
{
    std::vector<Value> args{job, Value(std::string(250, ' ')), Value(250.0)};
    ll("LlExprError", args);
    std::string error = args[1].isString() ? args[1].asStr() : std::string();
    return xb::trimBlanks(error.substr(0, error.find('\0')));
}

void setRootFrame(int state)
{
    if (auto root = std::dynamic_pointer_cast<xb::xbp::XbpDialog>(xb::xbp::partFromValue(RootWindow())))
        root->setFrameState(state);
}

// Step 19 after the walk's own end: history, "Druckende", the table footer, the print's end, the preview.
void endPrint(ZemOutputDef& o, PrRun& run)
{
    const Value job = o.get(OD::Job);
    if (o.get(OD::DbHistorie).toBool())
        MskDbHistorie(o.get(OD::Alias), Value("D"), Value(trimmed(o.get(OD::text))));
    DefLLVar(int(job.toNum()), "Druckende", Value(true));
    if (run.ret != kPrAborted && xb::upperAscii(trimmed(o.get(OD::JobArt))) == "L") {
        int end;
        do
            end = ll("LlPrintFieldsEnd", {job});
        while (end == kLlNeedsNewPage);
        // A walk that failed (a print call's error, a caller's block broken off) stays failed, else a
        // well-printed footer would report the print as done and its caller would post it.
        if (run.ret >= 0)
            run.ret = end;
    }
    // The pages go out at the end: an output that fails there (no printer, a file not written, a mail
    // not sent) is no print, and the user is told why; one the user cancelled (save dialog) says nothing.
    const int delivered = ll("LlPrintEnd", {job, Value(0.0)});
    if (delivered != 0 && run.ret == 0) {
        run.ret = delivered;
        if (delivered != rp::kAborted)
            xb::xbp::msgBox("Fehler Ausgabe " + layerError(job));
    }
    if (run.ret == 0)
        o.set(OD::printed, Value(true));
    if (xb::upperAscii(run.media.substr(0, 3)) == "PRV") {
        const std::string temp = PRnGetTempPath();
        if (run.ret != kPrAborted && delivered == 0) {
            setRootFrame(kFrameMinimized);
            ll("LlPreviewDisplay", {job, o.get(OD::JobFile), Value(temp)});
            setRootFrame(kFrameNormal);
        }
        // An aborted preview is not shown, and its pages do not stay behind in the temporary directory.
        ll("LlPreviewDeleteFiles", {job, o.get(OD::JobFile), Value(temp)});
    }
    o.set(OD::DispThread, Value());
    ZemDef().ZemEndWait();
}

// Step 20: order and record of Alias as the job opening found them; the start record with the form
// choice open.
void restore(const ZemOutputDef& o, const PrRun& run)
{
    const std::string alias = trimmed(o.get(OD::Alias));
    if (alias.empty())
        return;
    InAlias in(alias);
    if (!in.area())
        return;
    if (const Value order = o.get(OD::OrdOldfocus); !order.isNil())
        dbe::OrdSetFocus(order);
    if (const Value record = o.get(OD::OldRecord); record.isNumeric())
        dbe::DbGoto(uint32_t(record.asNum()));
    if (isOpen(kFormChoiceMask))
        dbe::DbGoto(run.startRecord);
}

// Steps 5 to 19; the run's status.
int print(ZemOutputDef& o, const ZemOutputDefRef& def, PrRun& run)
{
    const Value job = o.get(OD::Job);
    const int jobNo = int(job.toNum());
    if (const int dir = o.PrSetdefaultdir(); dir != 0) {
        // Nothing is printed: the caller must not take the run for a success.
        Mess(Value(outmsg::NoDefaultsDir));
        return dir;
    }
    if (o.get(OD::Sprache).toBool())
        evalEach(o.get(OD::SprachBlocks), Value(def));
    evalEach(o.get(OD::DefBlock), Value(def));

    o.set(OD::JobFile, Value(GenFname(trimmed(o.get(OD::JobFile)), Value("V"), Value(" "), false,
                                      o.get(OD::SprachCodeLayout))));
    DefLLVar(jobNo, "FaxNr", o.get(OD::FaxNr));
    DefLLVar(jobNo, "EMAIL_TO", o.get(OD::ViaEmailAdr));

    if (o.get(OD::Designer).toBool()) {
        // The designer saves forms only below the templates directory of this installation.
        rp::setTemplatesDir(std::filesystem::path(GenFname("X", Value("V"), Value(" "), false, Value(""))).parent_path().string());
        const Value root = RootWindow();
        if (auto dialog = std::dynamic_pointer_cast<xb::xbp::XbpDialog>(xb::xbp::partFromValue(root))) {
            xb::xbp::setAppFocus(dialog);
            dialog->toFront();
        }
        ll("LlDefineLayout", {job, root, Value("Designer"), Value(double(run.projectKind)), o.get(OD::JobFile)});
        return 0;
    }

    int ret = ll("LlPrintStart", {job, Value(double(run.projectKind)), o.get(OD::JobFile),
                                  Value(double(kPrintStartFlags))});
    if (ret == 0)
        ll("LlPrintSetOptionString", {job, Value(double(kOptStrTitle)), o.get(OD::text)});
    if (ret != 0) {
        xb::xbp::msgBox("Fehler Druck-Definition " + layerError(job));
        return ret;
    }
    ll("LlPreviewSetTempPath", {job, Value(PRnGetTempPath())});

    ret = chooseOutput(o, def, run);
    if (ret != 0) {
        ll("LlPrintEnd", {job, Value(0.0)});
        return ret;
    }
    prepareChannels(o);
    run.media = readMedia(job);

    // The walk runs under {|e| ZemBreak(e)} in a sequence of its own: an error ends it with kPrWalkFailed.
    run.ret = 0;
    PrLLWalk(def, run);
    PrLLWalkEnd(def, run);
    endPrint(o, run);
    return run.ret;
}

Value fnPrLLOutStd(Args a)
{
    auto def = ZemOutputDef::of(xb::arg(a, 0));
    return def ? Value(double(PrLLOutStd(def))) : Value();
}

}  // namespace

int PrLLOutStd(const ZemOutputDefRef& def)
{
    OXA_PROC("PRLLOUTSTD");
    ZemOutputDef& o = *def;
    PrRun run;
    {
        InAlias in(trimmed(o.get(OD::Alias)));
        run.startRecord = in.area() ? dbe::RecNo() : 0;
    }
    const Value callersWindow = o.get(OD::Window);
    giveDefaults(o);
    findForm(o, run);
    run.projectKind = PrProjectKind(o.get(OD::JobArt));
    o.set(OD::Window, ownerWindow(callersWindow));
    PrSaveAliasFilter(def, run);

    run.ret = print(o, def, run);
    restore(o, run);
    return run.ret;
}

void registerReportRunFunctions() { xb::registerFunction("PrLLOutStd", fnPrLLOutStd); }

}  // namespace zem
