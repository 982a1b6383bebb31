/*
 * Serves print jobs: picks the folder for a job's printer defaults, runs a print block and brings
 * the right window back afterwards, and closes jobs. The folder choice tries a directory per user
 * and client first and falls back to the system's temporary one; the definition object records the
 * last one tried. Calls into the report layer look up their function row by name and pass the job
 * value through unchanged. No state is kept here between calls.
 */
#include "WFUNX/output/printjob.h"

#include "WFUNX/output/llbinding.h"
#include "WFUNX/output/msgnumbers.h"
#include "WFUNX/shell/genfname.h"
#include "WFUNX/shell/messages.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/macro/registry.h"
#include "platform/os/os.h"
#include "platform/report/job.h"
#include "platform/tools/files.h"
#include "platform/value/block.h"
#include "platform/value/object.h"
#include "platform/value/text.h"
#include "platform/xbp/dialog.h"

#include <filesystem>

namespace zem {

using xb::Value;

namespace {

// One level below an existing directory, found whatever the case of an existing one; made when missing.
std::string level(const std::string& parent, const std::string& name)
{
    // An existing directory gives no error here, so a log line means a real failure. The path is
    // returned even then; if the layer refuses it, PRnSetTempPath goes on to the temporary
    // directory.
    std::string path = xb::resolvePath(parent + "/" + name);
    std::error_code ec;
    std::filesystem::create_directory(path, ec);
    if (ec)
        xb::os::logLine("PRnSetTempPath: create_directory(" + path + "): " + ec.message());
    return path;
}

// The user's and client's printer-defaults directory, "" when a name cannot serve as a folder name (it
// would lead the directory elsewhere).
std::string printerDefaultsDir()
{
    std::string user = xb::trimBlanks(ZemDef().getStr(ZD::User));
    std::string client = xb::trimBlanks(ZemDef().getStr(ZD::MAndNr));
    // Both names are checked before a directory is made, so a bad client name leaves no user
    // folder behind.
    if (!isPlainFolderName(user) || !isPlainFolderName(client)) {
        xb::os::logLine("PRnSetTempPath: user \"" + user + "\" or client \"" + client +
                        "\" is no folder name; the temporary directory is used");
        return "";
    }
    std::string users = GenFname("USER", Value("S"), Value(" "));
    std::string top = xb::resolvePath(users);
    std::error_code ec;
    // The error is not looked at here: when this fails, level() cannot create the user folder
    // below it and logs that.
    std::filesystem::create_directories(top, ec);
    return level(level(top, user), client);
}

int setDefaultsDir(const Value& job, const std::string& dir)
{
    Value args[] = {job, Value(dir)};
    return int(llCall(llRowOf("LlSetPrinterDefaultsDir"), xb::Args(args)).toNum());
}

// The window shown again after a print, the focus back on the control of it that had the focus before
// (the form choice's list: Enter there prints again), else on the window.
void showAndFocus(const Value& window, const xb::xbp::PartRef& before = nullptr)
{
    auto part = xb::xbp::partFromValue(window);
    if (!part)
        return;
    part->show();
    xb::xbp::PartRef target = part;
    // The print block may have destroyed the control, hence isCreated(). The walk up the parents
    // then proves that it belongs to this window; otherwise the window itself gets the focus.
    if (before && before->isCreated())
        for (xb::xbp::PartRef p = before->parent(); p; p = p->parent())
            if (p == part) {
                target = before;
                break;
            }
    xb::xbp::setAppFocus(target);
}

Value fnPRnGetTempPath(xb::Args) { return Value(PRnGetTempPath()); }
Value fnPRnSetTempPath(xb::Args a) { return Value(double(PRnSetTempPath(xb::arg(a, 0)))); }
Value fnPrprintopen(xb::Args a)
{
    using xb::arg;
    Prprintopen(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4), arg(a, 5), arg(a, 6), arg(a, 7));
    return Value();
}
Value fnPrLLClose(xb::Args a)
{
    PrLLClose(xb::arg(a, 0));
    return Value();
}

}  // namespace

std::string PRnGetTempPath() { return xb::os::tempPath(); }

int PRnSetTempPath(const Value& outputDef)
{
    if (!outputDef.isObject())
        return xb::report::kErrBadJob;
    const auto& def = outputDef.asObject();
    Value job;
    def->getMember("Job", job);
    std::string dir = printerDefaultsDir();
    // Starts as an error so that an empty dir, which skips the first attempt, still reaches the
    // fallback.
    int result = xb::report::kErrOutput;
    if (!dir.empty()) {
        result = setDefaultsDir(job, dir);
        def->setMember("JobTempPath", Value(dir));
    }
    // After a refusal JobTempPath already holds the refused directory and is overwritten here. It
    // names the temporary directory even if the layer refuses that too.
    if (result != 0) {
        std::string temp = PRnGetTempPath();
        result = setDefaultsDir(job, temp);
        def->setMember("JobTempPath", Value(temp));
    }
    return result;
}

void Prprintopen(const Value& profile, const Value& designer, const Value& projectFile, const Value& printBlock,
                 const Value& title, const Value& choiceWindow, const Value& parentWindow, const Value& directPrint)
{
    Value designerFlag(designer.toBool());
    // Taken before the block runs, because the block may move the focus.
    const xb::xbp::PartRef before = xb::xbp::appFocus();
    // Without a block nothing is printed, but the window is still shown and focused below.
    if (printBlock.isBlock())
        xb::evalBlockWith(printBlock, profile, designerFlag, projectFile, title, choiceWindow, parentWindow);
    if (!directPrint.toBool())
        showAndFocus(choiceWindow, before);
    else if (xb::xbp::partFromValue(parentWindow))
        showAndFocus(parentWindow);
    else
        showAndFocus(ZemDef().get(ZD::ZemMainDialog));
}

void PrLLClose(const Value& job)
{
    // Only NIL is stopped here; any other value goes to LlJobClose as it is, and the answer is
    // dropped.
    if (job.isNil()) {
        Mess(Value(outmsg::NoJob));
        return;
    }
    Value args[] = {job};
    llCall(llRowOf("LlJobClose"), xb::Args(args));
}

void registerPrintJobFunctions()
{
    xb::registerFunction("PRnGetTempPath", fnPRnGetTempPath);
    xb::registerFunction("PRnSetTempPath", fnPRnSetTempPath);
    xb::registerFunction("Prprintopen", fnPrprintopen);
    xb::registerFunction("PrLLClose", fnPrLLClose);
}

}  // namespace zem
