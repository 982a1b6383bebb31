#include "WFUNX/shell/helpinfo.h"

#include "WFUNX/shell/objectcalls.h"
#include "WFUNX/shell/startup.h"
#include "WFUNX/shell/upcalls.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/macro/callstack.h"
#include "platform/macro/registry.h"
#include "platform/xbp/appevent.h"
#include "platform/xbp/eventqueue.h"
#include "platform/xbp/stddialogs.h"

namespace zem {

namespace xbe = xb::xbe;
using xb::arg;
using xb::Args;

namespace {

// The two lines under the version text; the maker's own lines are not ours to show.
constexpr const char* kAboutLine2 = "Auftragsbearbeitung und Warenwirtschaft für Verlage";
constexpr const char* kAboutLine3 = "Oxa-Projekt";

constexpr int kTab = 9;

void setMember(const Value& obj, std::string_view name, const Value& v)
{
    if (obj.isObject() && obj.asObject())
        obj.asObject()->setMember(name, v);
}

}  // namespace

std::string GetVersioninfo() { return ZemDef().getStr(ZD::Version); }

void ZemHelpInfo()
{
    // The box is a mask window: the masks stand above the shell.
    upcalls::aboutBox(Value(), Value(GetVersioninfo()), Value(kAboutLine2), Value(kAboutLine3));
}

Value ZemReadFileName(const Value& owner, const Value& file, const Value& get)
{
    OXA_PROC("ZEMREADFILENAME");
    auto dialog = std::make_shared<xb::xbp::XbpFileDialog>();
    const Value by = owner.isObject() ? owner : RootWindow();
    if (by.isObject())
        dialog->owner = by.asObject();
    dialog->restoreDir = true;
    const Value answer = dialog->open(file.isString() ? file.asStr() : std::string());
    if (!answer.isString() || answer.asStr().empty())
        return Value();
    if (get.isObject()) {
        const Value original = memberOf(get, "original");
        sendTo(get, "setdata", {answer});
        // Posted, not sent: the loop moves the focus only after the field's state below is set.
        if (memberOf(get, "controller").isObject())
            xb::xbp::postAppEvent(xbe::P_Keyboard, Value(kTab), Value(), get.asObject());
        setMember(get, "HelpModus", Value(false));
        setMember(get, "original", original);
        setMember(get, "changed", Value(true));
    }
    return answer;
}

namespace {

Value fnGetVersioninfo(Args) { return Value(GetVersioninfo()); }
Value fnZemHelpInfo(Args)
{
    ZemHelpInfo();
    return Value();
}
Value fnZemReadFileName(Args a) { return ZemReadFileName(arg(a, 0), arg(a, 1), arg(a, 2)); }

}  // namespace

void registerHelpInfoFunctions()
{
    xb::registerFunction("GETVERSIONINFO", fnGetVersioninfo);
    xb::registerFunction("ZEMHELPINFO", fnZemHelpInfo);
    xb::registerFunction("ZEMREADFILENAME", fnZemReadFileName);
}

}  // namespace zem
