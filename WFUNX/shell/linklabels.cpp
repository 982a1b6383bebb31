/*
 * Turns labels of a mask into links that start the mail client, the browser, the date picker or a
 * telephone call, and does the dialling itself. Each setter wraps its action in a block and
 * makeLink hangs that block on the label's click slot, so the work happens on the click and not
 * when the mask is built. A number then goes either to the telephony call or over the serial port
 * to a modem, with the GUI kept alive during the waits. The port's device name comes from a lookup
 * that the registration hands to the platform's serial code.
 */
#include "WFUNX/shell/linklabels.h"

#include "WFUNX/shell/eventloop.h"
#include "WFUNX/shell/genfname.h"
#include "WFUNX/shell/messages.h"
#include "WFUNX/shell/objectcalls.h"
#include "WFUNX/shell/upcalls.h"
#include "WFUNX/shell/winapi.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/macro/callstack.h"
#include "platform/macro/macro.h"
#include "platform/macro/registry.h"
#include "platform/os/os.h"
#include "platform/os/serial.h"
#include "platform/tools/files.h"
#include "platform/value/block.h"
#include "platform/value/text.h"
#include "platform/xbp/appevent.h"
#include "platform/xbp/part.h"

#include <atomic>
#include <fstream>

namespace zem {

namespace xbp = xb::xbp;
namespace xbe = xb::xbe;
using xb::arg;
using xb::Args;
using Clock = std::chrono::steady_clock;

namespace {

std::atomic<long long> g_readyLimitMs{5000};

// The value of a field reference at this moment; nullopt (logged) when it cannot be evaluated.
std::optional<Value> fieldValue(const Value& field)
{
    // Evaluated anew on each click, so the link uses what the reference yields then. On an error
    // the callers do nothing, and the log line is the only trace.
    xb::EvalOutcome out = xb::evalTextSafely(field.toStr());
    if (out.error) {
        xb::os::logLine("link label: " + field.toStr() + " cannot be read");
        return std::nullopt;
    }
    return out.value;
}

// Pointer, click action, hover colours and tool tip of a link label.
void makeLink(const Value& label, Value action, const std::string& tip)
{
    auto part = xbp::partFromValue(label);
    // A label that is no part is left as it is.
    if (!part)
        return;
    part->setPointer(xbe::PTR_HAND, xbe::PTR_SYSTEM);
    part->setSlot("lbClick", std::move(action));
    // The hover handlers capture nothing and work on the part they are handed.
    part->setSlot("enter", [](const Value&, const Value&, xbp::XbpPart& self) {
        self.setColorFG(kLinkHoverColour);
        return Value();
    });
    part->setSlot("leave", [](const Value&, const Value&, xbp::XbpPart& self) {
        self.setColorFG(kLinkColour);
        return Value();
    });
    if (!tip.empty())
        part->setToolTipText(tip);
}

// Keeps the GUI alive until done() holds or the time is up; true when done() held.
bool waitResponsive(Clock::duration time, const std::function<bool()>& done = {})
{
    const auto until = Clock::now() + time;
    // The condition is tested before the clock, so one that already holds succeeds even with a
    // time of zero. Without a condition the full time passes and the answer is false, which the
    // plain pauses ignore.
    while (!(done && done())) {
        if (Clock::now() >= until)
            return false;
        ZemAppEvent(Value(1));
    }
    return true;
}

std::string digitsOf(const std::string& number)
{
    std::string out;
    for (char c : number)
        if (c >= '0' && c <= '9')
            out += c;
    return out;
}

}  // namespace

void ZemSetEmaiLLink(const Value& label, const Value& field)
{
    Value action(xb::makeBlock(
        [field](Args) {
            if (auto v = fieldValue(field))
                ZemStartEmailClient(v->isString() ? v->asStr() : std::string());
            return Value();
        },
        "{|| ZemStartEmailClient(&(L_field))}"));
    makeLink(label, std::move(action), "E-Mail versenden");
}

void ZemSetWWWLink(const Value& label, const Value& field)
{
    Value action(xb::makeBlock(
        [field](Args) {
            // Blanks around the address are cut here, while the mail link passes its text on as it
            // is. A value that is no string becomes an empty text.
            if (auto v = fieldValue(field))
                ZemStartBrowser(xb::trimBlanks(v->isString() ? v->asStr() : std::string()));
            return Value();
        },
        "{|| ZemStartBrowser(AllTrim(&(L_field)))}"));
    makeLink(label, std::move(action), "Aufruf Internetbrowser");
}

void ZemSetCalendarLink(const Value& label, const Value& getObj, const Value& modal)
{
    if (label.isNil())
        return;
    Value action(xb::makeBlock(
        [getObj, modal](Args) {
            upcalls::pickADate(getObj, modal);
            return Value();
        },
        "{|| Pick_A_Date(L_GetObj, L_modal)}"));
    makeLink(label, std::move(action), "");
}

void ZemSetTelefonLink(const Value& label, const Value& getObj)
{
    // Read once, when the link is set: a later change of the setting reaches only labels linked
    // after it. The block's text is chosen by the same flag, so both name the same function.
    const bool tapi = ZemDef().getBool(ZD::TelefonUseTapi);
    Value action(xb::makeBlock(
        [getObj, tapi](Args) {
            const Value number = sendTo(getObj, "editBuffer");
            if (tapi)
                ZemTelefonTapiAnWahl(number);
            else
                ZemTelefonAnWahl(number);
            return Value();
        },
        tapi ? "{|| ZemTelefonTapiAnWahl(L_getobj:editBuffer())}" : "{|| ZemTelefonAnWahl(L_getobj:editBuffer())}"));
    makeLink(label, std::move(action), "Anwahl " + memberOf(label, "caption").toStr());
}

// Once comOpen has succeeded, every way out must close the port again.
void ZemTelefonAnWahl(const Value& numberArg)
{
    OXA_PROC("ZEMTELEFONANWAHL");
    const int port = int(ZemDef().getNum(ZD::TelefonPort));
    const std::string prefix = xb::trimBlanks(ZemDef().getStr(ZD::TelefonWahl));
    const int speed = int(ZemDef().getNum(ZD::Telefonspeed));
    const std::string number = xb::trimBlanks(numberArg.isString() ? numberArg.asStr() : std::string());
    if (number.empty()) {
        Mess(Value(msg::NoTelephoneNumber));
        return;
    }
    // Only the number is reduced to digits; the prefix goes out as set. With the prefix "0", the
    // number "(030) 12 34-5" is sent as "003012345" and a carriage return.
    const std::string digits = digitsOf(number);

    if (!xb::os::comOpen(port))
        return;
    if (!xb::os::comInit(port, speed, "N", 8, 1)) {
        Mess(Value(msg::PortNotInitialised));
        xb::os::comClose(port);
        return;
    }
    xb::os::comSoft(port, false);
    // Both lines are raised before the wait below, because a modem signals clear to send in answer
    // to them.
    xb::os::comDtr(port, true);
    xb::os::comRts(port, true);
    // A modem that never gets ready would take the digits nowhere: nothing is sent then.
    if (!waitResponsive(std::chrono::milliseconds(g_readyLimitMs.load()), [port] { return xb::os::comCts(port); })) {
        Mess(Value(msg::ModemNotReady));
        xb::os::comClose(port);
        return;
    }
    // The pause is read as microseconds: the start value 200000 gives the modem a fifth of a second.
    const auto pause = [] {
        // The setting is read again for each pause; a negative one counts as zero, which ends the
        // pause at once.
        return std::chrono::microseconds(std::max<long long>(0, (long long)ZemDef().getNum(ZD::TelefonDelay)));
    };
    waitResponsive(pause());
    xb::os::comSend(port, prefix + digits + "\r");
    // Holds the port open for a while after the send, before the close ends the connection.
    waitResponsive(pause());
    xb::os::comClose(port);
}

void ZemTelefonTapiAnWahl(const Value& number)
{
    // The number goes on unfiltered, unlike on the modem's way; the other three texts stay empty.
    Value args[] = {number, Value(""), Value(""), Value("")};
    xb::callIfRegistered("tapiRequestMakeCall", Args(args));
}

void setModemReadyLimit(std::chrono::milliseconds limit) { g_readyLimitMs = limit.count(); }

std::string ZemSerialPortDevice(int port)
{
    // The file is read on each call, so an edited entry counts from the next lookup. When it
    // cannot be opened, the loop does not run and the answer is empty.
    std::ifstream in(xb::resolvePath(GenFname("COMPORTS", Value("C"), Value("T"))));
    std::string line;
    while (std::getline(in, line)) {
        const std::string text(xb::trimSpace(line));
        const size_t eq = text.find('=');
        if (text.empty() || text[0] == '#' || eq == std::string::npos)
            continue;
        // For port 3, "com3 = /dev/ttyS0" gives the key "COM3", then "3", and the answer
        // "/dev/ttyS0"; "3=/dev/ttyS0" does the same. "COM03" leaves "03" and does not match. The
        // first matching line wins.
        std::string key = xb::upperAscii(xb::trimSpace(text.substr(0, eq)));
        if (key.rfind("COM", 0) == 0)
            key.erase(0, 3);
        if (key == std::to_string(port))
            return std::string(xb::trimSpace(text.substr(eq + 1)));
    }
    return "";
}

namespace {

// These adapters pass the arguments on by position and answer NIL, so a macro cannot tell whether
// a number was dialled.
Value fnSetEmailLink(Args a)
{
    ZemSetEmaiLLink(arg(a, 0), arg(a, 1));
    return Value();
}
Value fnSetWWWLink(Args a)
{
    ZemSetWWWLink(arg(a, 0), arg(a, 1));
    return Value();
}
Value fnSetCalendarLink(Args a)
{
    ZemSetCalendarLink(arg(a, 0), arg(a, 1), arg(a, 2));
    return Value();
}
Value fnSetTelefonLink(Args a)
{
    ZemSetTelefonLink(arg(a, 0), arg(a, 1));
    return Value();
}
Value fnTelefonAnWahl(Args a)
{
    ZemTelefonAnWahl(arg(a, 0));
    return Value();
}
Value fnTelefonTapiAnWahl(Args a)
{
    ZemTelefonTapiAnWahl(arg(a, 0));
    return Value();
}

}  // namespace

void registerLinkLabelFunctions()
{
    xb::os::setSerialDeviceMap(ZemSerialPortDevice);
    xb::registerFunction("ZEMSETEMAILLINK", fnSetEmailLink);
    xb::registerFunction("ZEMSETWWWLINK", fnSetWWWLink);
    xb::registerFunction("ZEMSETCALENDARLINK", fnSetCalendarLink);
    xb::registerFunction("ZEMSETTELEFONLINK", fnSetTelefonLink);
    xb::registerFunction("ZEMTELEFONANWAHL", fnTelefonAnWahl);
    xb::registerFunction("ZEMTELEFONTAPIANWAHL", fnTelefonTapiAnWahl);
}

}  // namespace zem
