#include "WFUNX/shell/odbcsession.h"

#include "WFUNX/shell/genfname.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/macro/registry.h"
#include "platform/odbc/dacsession.h"
#include "platform/tools/files.h"
#include "platform/value/text.h"

#include <fstream>
#include <iostream>
#include <mutex>

namespace zem {

namespace {


bool reportsConnected(const Value& session)
{
    Value result;
    return session.isObject() && session.asObject()->callMethod("isConnected", {}, result) && result.toBool();
}

// Run under the context's lock.
void addUser(ZemDefClass& ctx)
{
    ctx.set(ZD::DacSessionCounter, Value(ctx.getNum(ZD::DacSessionCounter) + 1, Value::kNoWidth, 0));
}

enum class Counted { Yes, NotConnected, NoSession };

// One more user of the open connection, decided and counted under the context's lock so that a
// concurrent ZemEndDacSession cannot close the connection between the look and the count.
Counted countUser()
{
    ZemDefClass& ctx = ZemDef();
    Counted counted = Counted::NoSession;
    ctx.locked([&] {
        Value session = ctx.get(ZD::DacSession);
        if (session.isNil())
            return;
        if (!reportsConnected(session)) {
            counted = Counted::NotConnected;
            return;
        }
        addUser(ctx);
        counted = Counted::Yes;
    });
    return counted;
}

// A new connection with the property the system switches on; NIL (and one line on stderr) when it fails.
Value connectSession(const Value& connect)
{
    std::string text = connect.isString() ? std::string(xb::trimSpace(connect.asStr())) : std::string();
    if (text.empty()) {
        std::string why;
        text = ZemDacSessionConnectString(&why);
        if (text.empty()) {
            std::cerr << "ZemopenDacsession: no connection string: " << why << '\n';
            return Value();
        }
    }
    auto session = std::make_shared<xb::odbc::DacSession>(text);
    if (!session->isConnected()) {
        std::cerr << "ZemopenDacsession: " << session->lastMessage() << '\n';
        return Value();
    }
    session->setProperty(kDacSessionProperty, Value(true));
    return Value(session);
}

std::mutex& openMutex()
{
    static std::mutex m;
    return m;
}

}  // namespace

std::string ZemDacSessionConnectString(std::string* why)
{
    std::string path = xb::resolvePath(GenFname("DACSESSION", Value("C"), Value("T")));
    std::ifstream in(path);
    if (!in) {
        if (why)
            *why = path + " is missing";
        return "";
    }
    std::string line;
    std::getline(in, line);
    // An editor on Windows may have put a byte-order mark in front.
    if (line.rfind("\xEF\xBB\xBF", 0) == 0)
        line.erase(0, 3);
    line = std::string(xb::trimSpace(line));
    if (line.empty() && why)
        *why = path + " holds no connection string";
    return line;
}

bool ZemopenDacsession(const Value& connect)
{
    // Two first users at once must not open two connections; only this function stores one.
    std::lock_guard lock(openMutex());
    if (countUser() != Counted::NoSession)
        return true;
    ZemDefClass& ctx = ZemDef();
    ctx.ZemStartWait();
    Value session = connectSession(connect);
    ctx.ZemEndWait();
    if (session.isNil())
        return false;
    ctx.locked([&] {
        ctx.set(ZD::DacSession, session);
        addUser(ctx);
    });
    return true;
}

void registerOdbcSessionFunctions()
{
    xb::registerFunction("ZemopenDacsession",
                         [](xb::Args a) { return Value(ZemopenDacsession(xb::arg(a, 0))); });
}

}  // namespace zem
