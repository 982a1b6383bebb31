#include "WFUNX/shell/zemmailtables.h"

#include "WFUNX/shell/eventlog.h"
#include "WFUNX/shell/genfname.h"
#include "WFUNX/shell/mailpassword.h"
#include "WFUNX/shell/messages.h"
#include "WFUNX/shell/records.h"
#include "WFUNX/shell/shelltable.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/zemdef.h"
#include "WFUNX/shell/zemmail.h"
#include "platform/dbe/dbe.h"
#include "platform/macro/guarded.h"
#include "platform/os/os.h"
#include "platform/tools/files.h"
#include "platform/value/collation.h"
#include "platform/value/text.h"

namespace zem {

using xb::Value;
namespace dbe = xb::dbe;

namespace {

constexpr const char* kParamTable = "MValues";
constexpr const char* kParamAlias = "A_MAILPAR";

std::string field(const char* name)
{
    if (dbe::FieldPos(name) <= 0)
        return "";
    return xb::trimBlanks(dbe::FieldGet(name).toStr());
}

}  // namespace

xb::mail::Security mailSecurity(const std::string& setting)
{
    std::string text = xb::upperUtf8(xb::trimBlanks(setting));
    if (text == "SSL")
        return xb::mail::Security::Ssl;
    if (text == "UNVERSCHLÜSSELT")
        return xb::mail::Security::Plain;
    // Empty (an installation from before the setting) or anything unknown: STARTTLS required.
    return xb::mail::Security::StartTls;
}

namespace {

// The parameter record is read afresh for every send, so that a change at another workstation counts.
bool readSettings(ZemMailSettings& s)
{
    ShellTable params(kParamTable, kParamAlias, "M");
    if (!params.ok())
        return false;
    return xb::runGuarded([&] {
        dbe::DbSelectArea(kParamAlias);
        dbe::DbGoTop();
        s.smtp.server = field("MAILSERVER");
        s.smtp.security = mailSecurity(field("MAILSEC"));
        s.sender = field("FROMADR");
        s.smtp.user = field("MAILUSER");
        // A sealed password that cannot be opened leaves it empty: no login rather than a wrong one.
        openMailPassword(field("MAILPASS"), s.smtp.password);
        s.subject = ZemDef().getStr(ZD::Version);
        return true;
    });
}

void storeProtocol(const LogWriter& log)
{
    std::string lines;
    for (const std::string& line : log.aMessage)
        lines += line + "\r\n";
    RunErrorRow row;
    row.durchf = "E-Mail";
    row.info = xb::os::osText();
    row.callStack = lines;
    appendRunError(row);

    // Maillog rows only where the table has been set up.
    std::string path = GenFname(log.cLogFile, Value("C"));
    if (!xb::fileExists(path))
        return;
    ShellTable maillog(log.cLogFile, "A_MAILLOG", "C");
    if (!maillog.ok())
        return;
    for (const std::string& line : log.aMessage) {
        if (!NeAppend(Value("A_MAILLOG"), Value(), Value(), Value(false), Value(false)))
            continue;
        xb::runGuarded([&] {
            dbe::DbSelectArea("A_MAILLOG");
            if (dbe::FieldPos("LOGTEXT") > 0)
                dbe::FieldPut("LOGTEXT", Value(line));
            if (dbe::FieldPos("USER") > 0)
                dbe::FieldPut("USER", ZemDef().get(ZD::User));
            return true;
        });
        NeCommit(Value("A_MAILLOG"));
        NeUnlock(Value("A_MAILLOG"));
    }
}

}  // namespace

void installZemMailTables()
{
    ZemMailHooks hooks;
    hooks.settings = readSettings;
    hooks.message = [](int number) { Mess(Value(number)); };
    setZemMailHooks(std::move(hooks));
    LogWriter::setStore(storeProtocol);
}

}  // namespace zem
