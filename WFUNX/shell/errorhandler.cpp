#include "WFUNX/shell/errorhandler.h"

#include "WFUNX/shell/eventlog.h"
#include "WFUNX/shell/genfname.h"
#include "WFUNX/shell/messages.h"
#include "WFUNX/shell/quiettable.h"
#include "WFUNX/shell/upcalls.h"
#include "WFUNX/shell/winapi.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/dbe/dbe.h"
#include "platform/macro/callstack.h"
#include "platform/macro/guarded.h"
#include "platform/macro/registry.h"
#include "platform/os/os.h"
#include "platform/tools/dates.h"
#include "platform/tools/files.h"
#include "platform/tools/format.h"
#include "platform/value/block.h"
#include "platform/value/hook.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <tuple>

namespace zem {

using xb::Value;

namespace {

constexpr int kLastExtension = 999;
constexpr const char* kMailSubject = "Oxa-Error : ";
const std::string kDashes(78, '-');

xb::Hook<void(int)> g_programEnd;

// Depth of the handler on this thread: an error inside the handler must not start it over and over.
thread_local int t_handling = 0;


std::string ltrimmed(double n) { return xb::trimBlanks(xb::xbStr(n, -1, 0)); }

bool isAdmin() { return ZemDef().getBool(ZD::IsAdmin); }

// A lock held by another open file description: what the sharing violation of an open is here.
bool isLockConflict(int osCode) { return osCode == EAGAIN || osCode == EACCES; }

// The display form of a value in the protocol: texts as they are, numbers as STR gives them.
std::string shown(const Value& v)
{
    switch (v.type()) {
    case xb::Type::Character: return v.asStr();
    case xb::Type::Numeric: return xb::xbStr(v);
    case xb::Type::Nil: return "NIL";
    case xb::Type::Object: return v.asObject()->className();
    default: return xb::displayValue(v);
    }
}

std::string attribute(const char* label, const Value& v) { return std::string(label) + " " + shown(v); }

// The event-log row of an error: operation, codes right-aligned, file, subsystem, description.
void logError(const xb::ErrorObject& e, const std::string& callStack, const char* kind)
{
    RunErrorRow row;
    row.durchf = e.operation;
    row.fehlerCode = xb::xbStr(e.genCode, 10, 0);
    row.datei = e.fileName;
    row.subSystem = e.subSystem;
    row.subCode = xb::xbStr(e.subCode, 5, 0);
    row.msDos = xb::xbStr(e.osCode, 10, 0);
    row.beschreib = e.description;
    row.info = xb::os::osText();
    row.callStack = callStack;
    row.art = kind;
    appendRunError(row);
}

// Each default-answered kind is logged once per run: a filter that divides zero by zero on every record
// must not write a row per record.
void logDefaulted(const xb::ErrorObject& e)
{
    static std::mutex mutex;
    static std::set<std::tuple<int, int, std::string>> seen;
    {
        std::lock_guard lock(mutex);
        if (!seen.insert({e.genCode, e.subCode, e.operation}).second)
            return;
    }
    logError(e, xb::callStackText(2), art::Defaulted);
}

void systemBox(const std::string& text)
{
    MessageBox box;
    box.id = 0;
    box.text = text;
    box.captions = {" OK "};
    box.heading = Value("Programmfehler");
    showMessageBox(box);
}

std::vector<std::string> argLines(const Value& args, bool mail)
{
    std::vector<std::string> lines;
    if (!args.isArray())
        return lines;
    for (const Value& a : args.asArray().items) {
        std::string line = mail ? "-> VALTYPE:" : "          -> VALTYPE: ";
        line += a.typeLetter();
        if (a.isObject())
            line += " CLASS: " + a.asObject()->className();
        else if (mail)  // fifteen characters of the value, whatever its type
            line += " VALUE:" + xb::padR(a.isString() ? a.asStr() : xb::displayValue(a), 15);
        else
            line += " VALUE: " + shown(a);
        lines.push_back(line);
    }
    return lines;
}

std::string protocolDir()
{
    std::string user = xb::trimBlanks(ZemDef().getStr(ZD::User));
    // A user name that is no plain folder name ("..", "a/b") must not lead the protocol out of temp.
    return !isPlainFolderName(user) ? "temp/" : "temp/" + user + "/";
}

// Creates the protocol file under the first free name: an earlier protocol is never overwritten.
int createProtocolFile(std::string& shownName)
{
    std::string dir = protocolDir();
    std::string resolved = xb::resolvePath(dir.substr(0, dir.size() - 1)) + "/";
    for (int attempt = 0; attempt <= kLastExtension; ++attempt) {
        std::string ext = attempt == 0 ? "LOG" : xb::padL(std::to_string(attempt), 3, "0");
        int fd = ::open((resolved + "ZEMERROR." + ext).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            shownName = dir + "ZEMERROR." + ext;
            return fd;
        }
        if (errno != EEXIST && errno != EACCES && errno != EPERM)
            break;  // no directory, no space: no other name would do better
    }
    return -1;
}

void sendErrorMails(const xb::ErrorObject& e, const std::string& callStack)
{
    // Read below table access, whose open would lead back here: a failed open is reported as NeUse does.
    QuietTable params("MValues", "", "M");
    if (!params.ok()) {
        if (params.error())
            Mess(Value(msg::OpenError));
        return;
    }
    auto field = [&](const char* name) { return xb::trimBlanks(params.get(name).toStr()); };
    std::string server = field("MAILSERVER");
    std::string support = field("EMAILZEM");
    std::string from = field("FROMADR");
    if (server.empty() || support.empty())
        return;
    std::string body = errorMailBody(e, callStack);
    auto send = [&](const std::string& sender, const std::string& to, const std::string& subject) {
        Value args[] = {Value(server), Value(sender), Value(to), Value(subject), Value(body)};
        Value sent;
        xb::runGuarded([&] {
            sent = xb::callIfRegistered("ZemSendMail", xb::Args(args, 5));
            return true;
        });
        return sent.toBool();
    };
    if (field("FEHLERP") == "J") {
        std::string email = xb::trimBlanks(ZemDef().getStr(ZD::Email));
        if (send(email.empty() ? from : email, support, kMailSubject))
            Mess(Value(msg::MailSentSupport));
    }
    if (field("FEHLERA") == "J" && send(from, from, ZemDef().getStr(ZD::Version)))
        Mess(Value(msg::MailSentAdmin));
}

// The lines of a call-stack text, whose lines end in CR LF.
std::vector<std::string> stackLines(const std::string& callStack)
{
    std::vector<std::string> lines;
    for (size_t pos = 0; pos < callStack.size();) {
        size_t end = callStack.find("\r\n", pos);
        lines.push_back(callStack.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
        pos = end == std::string::npos ? callStack.size() : end + 2;
    }
    return lines;
}

// One step of the handler: an error inside it must not keep the program from ending.
void step(const std::function<void()>& fn)
{
    try {
        fn();
    } catch (...) {
    }
}

}  // namespace

std::optional<Value> defaultAnswer(const xb::ErrorObject& e)
{
    namespace eg = xb::eg;
    switch (e.genCode) {
    case eg::NUMOVERFLOW:
    case eg::NUMERR:
        return Value(0);
    case eg::ZERODIV: {
        bool zeroByZero = e.operation.find('/') != std::string::npos && e.args.isArray() && e.args.arrayLen() >= 2 &&
                          e.args[0].isNumeric() && e.args[0].asNum() == 0 && e.args[1].isNumeric() &&
                          e.args[1].asNum() == 0;
        if (zeroByZero)
            return Value(0);
        break;
    }
    case eg::OPEN:
    case eg::SHARED:
        if (isLockConflict(e.osCode) && e.canDefault)
            return Value(false);
        break;
    case eg::LOCK:
    case eg::APPENDLOCK:
        if (e.canDefault)
            return Value(false);
        break;
    }
    return std::nullopt;
}

std::string ErrorMessage(const xb::ErrorObject& e)
{
    std::string text = e.severity > 1 ? "Fehler " : "Warnung ";
    text += e.subSystem + "/" + ltrimmed(e.subCode);
    text += ";Beschreibung : " + e.description;
    if (!e.fileName.empty())
        text += ";Datei : " + e.fileName;
    if (!e.operation.empty())
        text += ";Operation : " + e.operation;
    text += ";Thread ID : " + ltrimmed(e.thread);
    return text;
}

Value StandardEH(const xb::ErrorRef& e)
{
    OXA_PROC("STANDARDEH");
    if (auto answer = defaultAnswer(*e)) {
        logDefaulted(*e);
        return *answer;
    }
    if (t_handling > 0) {
        // An error while the handler runs ends only the step it arose in (a guarded open fails, an
        // unguarded step is left): the handler goes on to the end of the program.
        std::fprintf(stderr, "oxa: error while handling an error: %s\n", e->message().c_str());
        xb::breakWith(Value(xb::ObjectRef(e)));
    }
    ++t_handling;
    Value owner = xb::callIfRegistered("SetAppFocus");
    std::string text = ErrorMessage(*e);
    if (isAdmin()) {
        if (e->osCode != 0)
            text += ";Betriebsystem Fehler : " + ltrimmed(e->osCode);
        // Level 0 is this handler, level 1 the block or function that called it.
        for (const std::string& line : stackLines(xb::callStackText(2)))
            text += ";Aufgerufen von " + line;
    }
    MessageBox box;
    box.id = msg::ProgramError;
    box.owner = owner;
    box.text = text;
    box.captions = {" OK "};
    box.icon = msgicon::Error;
    box.heading = Value("Programmfehler");
    step([&] { showMessageBox(box); });
    step([&] { ErrorLog(e, 2); });
    step([] { upcalls::closeAllMasks(); });
    ZemQuit(1);
}

void ZemStandardEH(const xb::ErrorRef& e)
{
    OXA_PROC("ZEMSTANDARDEH");
    StandardEH(e);
}

void ZemBreak(const xb::ErrorRef& e)
{
    if (isAdmin()) {
        ZemStandardEH(e);
        return;
    }
    xb::breakWith(Value(xb::ObjectRef(e)));
}

Value zemBreakBlock()
{
    return Value(xb::makeBlock(
        [](xb::Args a) -> Value {
            OXA_PROC("ZEMBREAK");
            auto e = a.empty() || !a[0].isObject() ? nullptr : std::dynamic_pointer_cast<xb::ErrorObject>(a[0].asObject());
            if (!e)
                xb::breakWith(a.empty() ? Value() : a[0]);
            ZemBreak(e);
            // An administrator comes back here only for a kind answered by default: the operation goes
            // on with that answer.
            return defaultAnswer(*e).value_or(Value());
        },
        "{|e| ZemBreak(e)}"));
}

bool runUnderZemBreak(const std::function<void()>& body)
{
    const Value saved = xb::setErrorBlock(zemBreakBlock());
    bool ok = true;
    xb::sequence(
        [&]() -> Value {
            body();
            return Value();
        },
        [&](const Value&) -> Value {
            ok = false;
            return Value();
        });
    xb::setErrorBlock(saved);
    return ok;
}

void ErrorSys()
{
    xb::setErrorBlock(Value(xb::makeBlock(
        [](xb::Args a) -> Value {
            OXA_PROC("ERRORSYS");
            auto e = a.empty() || !a[0].isObject() ? nullptr : std::dynamic_pointer_cast<xb::ErrorObject>(a[0].asObject());
            if (!e)
                xb::breakWith(a.empty() ? Value() : a[0]);
            return StandardEH(e);
        },
        "{|o| StandardEH(o)}")));
}

std::string errorProtocolText(const xb::ErrorObject& e, const std::string& callStack)
{
    std::vector<std::string> lines = {
        kDashes,
        "FEHLERPROTOKOLL von \"" + xb::os::executableName() + "\" Datum: " + shown(Value(xb::Date::today())) + " " +
            xb::timeString(),
        "",
        "Oxa                 : " + ZemDef().getStr(ZD::Version),
        "Betriebssystem      : " + xb::os::osText(),
        kDashes,
        "oError:args         :",
    };
    if (e.args.isArray()) {
        for (auto& line : argLines(e.args, false))
            lines.push_back(line);
    } else {
        lines.push_back("           -> NIL");
    }
    lines.push_back(attribute("oError:canDefault   :", Value(e.canDefault)));
    lines.push_back(attribute("oError:canRetry     :", Value(e.canRetry)));
    lines.push_back(attribute("oError:canSubstitute:", Value(e.canSubstitute)));
    lines.push_back(attribute("oError:cargo        :", e.cargo));
    lines.push_back(attribute("oError:description  :", Value(e.description)));
    lines.push_back(attribute("oError:filename     :", Value(e.fileName)));
    lines.push_back(attribute("oError:genCode      :", Value(e.genCode)));
    lines.push_back(attribute("oError:operation    :", Value(e.operation)));
    lines.push_back(attribute("oError:osCode       :", Value(e.osCode)));
    lines.push_back(attribute("oError:severity     :", Value(e.severity)));
    lines.push_back(attribute("oError:subCode      :", Value(e.subCode)));
    lines.push_back(attribute("oError:subSystem    :", Value(e.subSystem)));
    lines.push_back(attribute("oError:thread       :", Value(e.thread)));
    lines.push_back(attribute("oError:tries        :", Value(e.tries)));
    lines.push_back(kDashes);
    lines.push_back("CALLSTACK:");
    lines.push_back(kDashes);
    std::string text;
    for (auto& line : lines)
        text += "\r\n" + line;
    for (const std::string& line : stackLines(callStack))
        text += "\r\n" + line;
    return text + "\r\n";
}

std::string errorMailBody(const xb::ErrorObject& e, const std::string& callStack)
{
    std::string body = callStack;
    auto line = [&](const std::string& s) { body += s + "\r\n"; };
    line("Benutzer    : " + ZemDef().getStr(ZD::User));
    line("Datum       : " + shown(Value(xb::Date::today())));
    line("Uhrzeit     : " + xb::timeString());
    line("Operation   : " + e.operation);
    line("Filename    : " + e.fileName);
    line("Subsystem   : " + e.subSystem);
    line("Description : " + e.description);
    line("OS          : " + xb::os::osText());
    line("Error-Code  : " + xb::xbStr(e.genCode, 10, 0));
    line("Sub-  Code  : " + xb::xbStr(e.subCode, 10, 0));
    line("OS    Code  : " + xb::xbStr(e.osCode, 10, 0));
    line("Station     : " + NetName());
    line("");
    line("Thread      : " + xb::xbStr(e.thread, 5, 0));
    for (auto& a : argLines(e.args, true))
        line(a);
    return body;
}

void ErrorLog(const xb::ErrorRef& e, int skip)
{
    OXA_PROC("ERRORLOG");
    // Level 0 is this writer; skip more levels above it lead to the procedure the handler's box starts at.
    std::string callStack = xb::callStackText(skip + 1);
    // The protocol is written to its own file: the alternate and console output stay as they are.
    xb::runGuarded([] {
        xb::dbe::DbCloseAll();
        return true;
    });

    std::string name;
    int fd = createProtocolFile(name);
    if (fd < 0) {
        systemBox("Datei für Fehlerprotokoll kann nicht geöffnet werden");
        ZemQuit(1);
    }
    std::string text = errorProtocolText(*e, callStack);
    if (FILE* f = ::fdopen(fd, "wb")) {
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    } else {
        ::close(fd);
    }

    logError(*e, callStack, art::Program);

    systemBox("Fehlerprotokoll wurde in die Datei " + name + " geschrieben");
    sendErrorMails(*e, callStack);
}

void setProgramEnd(ProgramEndFn fn) { g_programEnd.set(std::move(fn)); }

void ZemQuit(int exitCode)
{
    if (ProgramEndFn fn = g_programEnd.get())
        fn(exitCode);
    // Other threads may still run: leave without the static destructors they could be using.
    std::fflush(nullptr);
    std::_Exit(exitCode);
}

namespace {

xb::ErrorRef errorArg(xb::Args a)
{
    const Value& v = xb::arg(a, 0);
    return v.isObject() ? std::dynamic_pointer_cast<xb::ErrorObject>(v.asObject()) : nullptr;
}

Value fnErrorSys(xb::Args)
{
    ErrorSys();
    return Value();
}

Value fnStandardEH(xb::Args a)
{
    auto e = errorArg(a);
    return e ? StandardEH(e) : Value();
}

Value fnZemStandardEH(xb::Args a)
{
    if (auto e = errorArg(a))
        ZemStandardEH(e);
    return Value();
}

Value fnZemBreak(xb::Args a)
{
    auto e = errorArg(a);
    if (!e)
        xb::breakWith(xb::arg(a, 0));
    ZemBreak(e);
    return Value();
}

Value fnErrorMessage(xb::Args a)
{
    auto e = errorArg(a);
    return e ? Value(ErrorMessage(*e)) : Value("");
}

}  // namespace

void registerErrorHandlerFunctions()
{
    xb::registerFunction("ErrorSys", fnErrorSys);
    xb::registerFunction("StandardEH", fnStandardEH);
    xb::registerFunction("ZemStandardEH", fnZemStandardEH);
    xb::registerFunction("ZemBreak", fnZemBreak);
    xb::registerFunction("ErrorMessage", fnErrorMessage);
}

}  // namespace zem
