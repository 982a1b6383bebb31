#include "WFUNX/dictionary/clientchoice.h"

#include "WFUNX/mask/opening.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/registry/rights.h"
#include "WFUNX/shell/lingering.h"
#include "WFUNX/shell/eventloop.h"
#include "WFUNX/shell/messages.h"
#include "WFUNX/shell/quiettable.h"
#include "WFUNX/shell/shutdown.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/order.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/callstack.h"
#include "platform/macro/registry.h"
#include "platform/os/instance.h"
#include "platform/os/os.h"
#include "platform/tools/files.h"
#include "platform/value/block.h"
#include "platform/value/text.h"
#include "platform/xbp/appevent.h"
#include "platform/xbp/dialog.h"
#include "platform/xbp/eventqueue.h"

#include <cstdlib>
#include <filesystem>

namespace zem {

using xb::arg;
using xb::Args;
namespace xbp = xb::xbp;

namespace {

constexpr const char* kListMask = "060";
constexpr int kListBrowse = 60;
constexpr const char* kListRights = "0000405";
constexpr const char* kDevMarker = "../dev.txt";

std::string field(const char* name)
{
    return xb::dbe::FieldGet(name).toStr();
}

// The client members of the context that a choice changes before it is sure of the client.
struct ClientKeys {
    Value number, name, group;
};
ClientKeys clientKeys()
{
    const ZemDefClass& ctx = ZemDef();
    return {ctx.get(ZD::MAndNr), ctx.get(ZD::Mandant), ctx.get(ZD::Gruppe)};
}
void restoreClientKeys(const ClientKeys& k)
{
    ZemDefClass& ctx = ZemDef();
    ctx.set(ZD::MAndNr, k.number);
    ctx.set(ZD::Mandant, k.name);
    ctx.set(ZD::Gruppe, k.group);
}

// Whether the client on the current record of the client table (alias) can be worked with: its folder
// holds its parameter record (MValues). Without them every table of the client would be looked for in
// another client's folder, or in none; message 2461 names the refused client when report is set.
bool clientUsable(const std::string& alias, bool report)
{
    xb::dbe::WorkArea* wa = xb::dbe::areaByAlias(alias);
    if (!wa || wa->eof())
        return false;
    auto text = [wa](const char* name) {
        const int pos = wa->fieldPos(name);
        return pos ? wa->fieldGet(pos).toStr() : std::string();
    };
    const std::string number = xb::trimBlanks(text("MANDNR"));
    bool usable = false;
    if (!number.empty()) {
        const ClientKeys keep = clientKeys();
        ZemDef().set(ZD::MAndNr, Value(text("MANDNR")));
        ZemDef().set(ZD::Gruppe, Value(text("GROUPNR")));
        {
            QuietTable values("MValues", "CHOICEMVL", "M");
            usable = values.ok() && values.go(1);
        }
        restoreClientKeys(keep);
    }
    if (!usable && report)
        Mess(Value(msg::ClientUnusable), Value(number + " " + xb::trimBlanks(text("MANDANT"))));
    return usable;
}

// Closes the choice list "060" with its table; the root window takes the focus.
void closeChoice(const Value& mask, const std::string& alias)
{
    Value window = mask.isNil() ? ZemDef().get(ZD::ZemMainDialog) : mask;
    xb::sendMethod(window, "ZemClose", {Value::array({Value(alias)}), Value(kListBrowse)});
    // Until the mask window closes itself, its registration, table and window go here.
    if (ZemMasken::find(Value(kListMask)) && MskGet(Value(kListMask)).identical(window))
        Mskdel(Value(kListMask), Value(kListBrowse));
    if (xb::dbe::areaByAlias(alias))
        NeUse(Value(), Value(alias));
    if (auto root = xbp::partFromValue(ZemDef().get(ZD::ZemMainDialog))) {
        xbp::setAppWindow(root);
        xbp::setAppFocus(root);
    }
}

void setClientMembers(bool all)
{
    ZemDefClass& ctx = ZemDef();
    ctx.set(ZD::MAndNr, Value(field("MANDNR")));
    ctx.set(ZD::Mandant, Value(field("MANDANT")));
    ctx.set(ZD::Gruppe, Value(field("GROUPNR")));
    if (!all)
        return;
    ctx.set(ZD::Name, Value(field("NAME")));
    ctx.set(ZD::Zusatz, Value(field("ZUSATZ")));
    ctx.set(ZD::Strasse, Value(field("STRASSE")));
    ctx.set(ZD::plzort, Value(xb::trimBlanks(field("PLZ")) + " " + field("ORT")));
}

// The automatic record number, 0 when the choice is not automatic or the number is out of range.
uint32_t automaticRecord(uint32_t count)
{
    if (!ZemDef().getBool(ZD::ZemAutoMandant))
        return 0;
    const std::string text = xb::trimBlanks(ZemDef().getStr(ZD::ZemAutoMandantNr));
    char* end = nullptr;
    const double n = text.empty() ? 0 : std::strtod(text.c_str(), &end);
    if (text.empty() || (end && *end) || n < 1 || n > double(count))
        return 0;
    return uint32_t(n);
}

enum class Listed { NoList, Taken, Refused };

// The list mask "060": waits in a nested loop until a row is chosen or the window closes, then takes the
// record under the cursor. A client that cannot be worked with is refused at Enter (the list stays) and
// at the close (nothing is taken). NoList when the mask window has no browse to choose from.
Listed chooseFromList(const std::string& alias)
{
    const std::string rights = GetKeyRights(kListRights);
    GuiOpen o;
    o.titel = Value("Mandantenauswahl");
    o.task = Value(false);
    o.disp = Value(false);
    o.profil = Value(kListMask);
    o.pobj = ZemDef().get(ZD::ZemMainDialog);
    // No menu bar: the list's own menu would offer the dictionary runs of "Systemdateien" at the login.
    o.fenster = Value(false);
    o.ualias = Value(alias);
    auto window = GuiStdOPen(o);
    const double recno = double(xb::dbe::RecNo());
    window->cargo = Value::array({Value(recno), Value(recno), Value(alias)});
    auto waiting = std::make_shared<bool>(true);
    // Each way out also posts an empty event: a close or choice that comes without an event of its own
    // would otherwise leave the loop below waiting for the next one.
    auto stopWaiting = [waiting] {
        *waiting = false;
        xbp::postAppEvent(xb::xbe::None);
    };
    window->setSlot("close", [stopWaiting](const Value&, const Value&, xbp::XbpPart&) {
        stopWaiting();
        return Value();
    });
    xb::sendMethod(Value(window), "ZemMskNew");
    if (!ZemMasken::find(Value(kListMask))) {
        MaskRegistration reg;
        reg.window = Value(window);
        reg.alias = Value(alias);
        reg.rights = Value(rights);
        MskRegister(kListMask, reg);
    }
    Value browse = xb::sendMethod(Value(window), "ZemTbNew",
                                  {Value(kListBrowse), Value(alias), Value("Mandant"), Value("060M"), Value(), Value(rights)});
    auto part = xbp::partFromValue(browse);
    if (!part) {
        // Without a browse to choose from the program goes on with the first client.
        Mskdel(Value(kListMask), Value(kListBrowse), Value(false));
        window->destroy();
        return Listed::NoList;
    }
    auto chosen = std::make_shared<bool>(false);
    part->setSlot("itemSelected", [stopWaiting, chosen, alias](const Value&, const Value&, xbp::XbpPart&) {
        if (clientUsable(alias, true)) {
            *chosen = true;
            stopWaiting();
        }
        return Value();
    });
    window->show();
    part->show();
    xbp::setAppFocus(part);
    while (*waiting && window->isCreated())
        ZemAppEvent();
    if (!*chosen && !clientUsable(alias, true)) {
        closeChoice(Value(window), alias);
        return Listed::Refused;
    }
    UtGetMandant(Value(window), true, alias);
    return Listed::Taken;
}

}  // namespace

bool UtMandantWahl(bool start)
{
    OXA_PROC("UTMANDANTWAHL");
    if (ZemMasken::GetPointer(Value(kListMask)) != 0) {
        if (auto open = xbp::partFromValue(MskGet(Value(kListMask)))) {
            xbp::setAppFocus(open);
            open->show();
        }
        SetTitleRootWindow(start);
        return true;
    }
    bool loaded = false;
    const ClientKeys before = clientKeys();
    if (NeUse(Value("Mandant"), Value(), Value("C"), Value("C"))) {
        const std::string alias = xb::dbe::Alias();
        xb::dbe::OrdSetFocus(Value(0));
        const uint32_t count = xb::dbe::LastRec();
        xb::dbe::DbGoTop();
        if (count == 0 || xb::dbe::Eof()) {
            // An empty client table would point every data path at no client: the context keeps its client.
            NeUse(Value(), Value(alias));
        } else {
            loaded = true;
            setClientMembers(false);
            bool chosen = false;
            if (const uint32_t n = automaticRecord(count)) {
                xb::dbe::DbGoto(n);
                chosen = !xb::dbe::Eof() && clientUsable(alias, true);
                if (!chosen)
                    xb::dbe::DbGoTop();
            }
            Listed listed = Listed::NoList;
            if (count > 1 && !chosen && !NeUseError())
                listed = chooseFromList(alias);
            bool taken = listed == Listed::Taken;
            if (listed == Listed::NoList) {
                xb::dbe::DbSelectArea(alias);
                taken = clientUsable(alias, !chosen);
                if (taken)
                    UtGetMandant(Value(), false, alias);
                NeUse(Value(), Value(alias));
            }
            // A refused client leaves the context with the client it had (at the start, whose parameter
            // record then cannot be read either: the start ends with that message).
            if (!taken)
                restoreClientKeys(before);
        }
    }
    if (!loaded)
        restoreClientKeys(before);
    SetTitleRootWindow(start);
    return loaded;
}

void UtGetMandant(const Value& mask, bool close, const std::string& alias)
{
    OXA_PROC("UTGETMANDANT");
    const int previous = xb::dbe::Select();
    if (xb::dbe::DbSelectArea(alias) && xb::dbe::Used())
        setClientMembers(true);
    xb::dbe::DbSelectArea(previous);
    if (close)
        closeChoice(mask, alias);
}

void UtMandWahl()
{
    OXA_PROC("UTMANDWAHL");
    if (!Mess_Jn(Value(msg::ClientChange)))
        return;
    const std::string before = ZemDef().getStr(ZD::MAndNr);
    xb::callIfRegistered("MskCloseAll");
    // Tables left open for the next posting are the former client's.
    closeLingering();
    UtMandantWahl();
    SetTitleRootWindow();
    // The parameter record open under ValAlias is the former client's: the main loop reopens it for the new
    // one, or every page of the parameters would write into the former client's record.
    if (ZemDef().getStr(ZD::MAndNr) != before)
        reopenClientParameters();
}

std::string rootWindowTitle(const std::string& client, const std::string& userNr, const std::string& user,
                            const std::string& address, bool development, const std::string& version)
{
    const std::string addressPart = address.empty() ? std::string() : " (" + xb::trimBlanks(address) + ")";
    const std::string suffix = development ? "  / (Entwicklungsumgebung) " : "";
    return xb::trimBlanks(xb::trimBlanks(client) + " / " + userNr + " " +
                          xb::trimBlanks(user + addressPart + suffix + "/ " + version));
}

void SetTitleRootWindow(bool check)
{
    OXA_PROC("SETTITLEROOTWINDOW");
    const ZemDefClass& ctx = ZemDef();
    std::error_code ec;
    const bool development = std::filesystem::exists(xb::resolvePath(kDevMarker), ec);
    const std::string title =
        rootWindowTitle(ctx.getStr(ZD::Mandant), ctx.getStr(ZD::UserNr), ctx.getStr(ZD::User),
                        xb::os::hostAddress(xb::os::hostName()), development, ctx.getStr(ZD::Version));
    Value find[] = {Value(0), Value(title)};
    const Value handle = xb::callIfRegistered("FindWindowA", Args(find));
    if (check && handle.toNum() != 0) {
        Value raise[] = {handle};
        xb::callIfRegistered("SetForegroundWindow", Args(raise));
        xb::callIfRegistered("BringWindowToTop", Args(raise));
        xb::callIfRegistered("UpdateWindow", Args(raise));
        progend();
        return;
    }
    if (auto root = std::dynamic_pointer_cast<xbp::XbpDialog>(xbp::partFromValue(ctx.get(ZD::ZemMainDialog))))
        root->setTitle(title);
}

void registerClientChoiceFunctions()
{
    xb::registerFunction("UtMandantWahl", [](Args a) {
        return Value(UtMandantWahl(arg(a, 0).isLogical() && arg(a, 0).asBool()));
    });
    xb::registerFunction("UtGetMandant", [](Args a) {
        UtGetMandant(arg(a, 0), arg(a, 1).isLogical() && arg(a, 1).asBool(), arg(a, 2).toStr());
        return Value();
    });
    xb::registerFunction("UtMandWahl", [](Args) {
        UtMandWahl();
        return Value();
    });
    xb::registerFunction("SetTitleRootWindow", [](Args a) {
        SetTitleRootWindow(arg(a, 0).isLogical() && arg(a, 0).asBool());
        return Value();
    });
}

}  // namespace zem
