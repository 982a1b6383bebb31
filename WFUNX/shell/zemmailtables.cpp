/*
 * Carries one mail from the stored parameter record to the stored protocol. A send opens the
 * parameter table, turns its fields into settings, hands them with the caller's arguments to the
 * mail layer, then shows the numbered messages and writes the collected log lines away. Calls by
 * function name and mails from report exports both end in the same send. The log object ties the
 * steps together: sending fills it, and storing and the error text read it.
 */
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
#include "platform/macro/registry.h"
#include "platform/os/os.h"
#include "platform/report/output.h"
#include "platform/tools/files.h"
#include "platform/value/collation.h"
#include "platform/value/text.h"

namespace zem {

using xb::Value;
namespace dbe = xb::dbe;

namespace {

constexpr const char* kParamTable = "MValues";
constexpr const char* kParamAlias = "A_MAILPAR";

// Reads from the work area selected at the moment, so the caller selects the parameter table
// first. A column missing from the table gives the same empty text as a blank one; for MAILSEC
// that ends in STARTTLS.
std::string field(const char* name)
{
    if (dbe::FieldPos(name) <= 0)
        return "";
    return xb::trimBlanks(dbe::FieldGet(name).toStr());
}

}  // namespace

xb::mail::Security mailSecurity(const std::string& setting)
{
    // Upper-casing must cover umlauts: " unverschlüsselt " becomes "UNVERSCHLÜSSELT" and matches
    // below. With an ASCII-only conversion the ü would stay small and the setting would fall
    // through to STARTTLS.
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
    // Written before the Maillog check and for failed and successful sends alike, so the whole
    // protocol is kept in one row even where Maillog is missing or cannot be opened.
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
        // A line whose record cannot be appended is skipped alone; the following lines are still
        // tried.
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
        // Commit and unlock stand outside the guarded block, whose result is not looked at, so a
        // failed field write does not skip them.
        NeCommitOrLog(Value("A_MAILLOG"), "Mailprotokoll nicht gespeichert");
        NeUnlock(Value("A_MAILLOG"));
    }
}

}  // namespace

bool ZemSendMail(const Value& server, const Value& sender, const Value& recipients, const Value& subject,
                 const Value& message, const Value& copies, const Value& blindCopies, const Value& attachments,
                 std::string& error)
{
    ZemMailSettings settings;
    // Leaves before a log exists: no message is shown and no protocol stored, so the error text is
    // the only trace.
    if (!readSettings(settings)) {
        error = "Mail-Einstellungen nicht lesbar";
        return false;
    }
    LogWriter log("Maillog");
    ZemMailOutcome out = ZemSendMailWith(settings, server, sender, recipients, subject, message, copies, blindCopies,
                                         attachments, log);
    for (int number : out.messages)
        Mess(Value(number));
    storeProtocol(log);
    // The last line logged serves as the reason; after a successful send the caller's text stays
    // untouched.
    if (!out.sent && !log.aMessage.empty())
        error = log.aMessage.back();
    return out.sent;
}

namespace {

Value fnZemSendMail(xb::Args a)
{
    using xb::arg;
    // Callers by name get only the logical result; this text is dropped.
    std::string error;
    return Value(ZemSendMail(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4), arg(a, 5), arg(a, 6),
                             arg(a, 7), error));
}

}  // namespace

void registerZemMailFunctions()
{
    xb::registerFunction("ZemSendMail", fnZemSendMail);
    // A report exported "as mail" goes the same way: the same settings, messages and protocol.
    xb::report::setReportMailHook([](const xb::report::ReportMail& m, std::string& error) {
        std::vector<Value> files;
        for (const auto& a : m.attachments)
            files.emplace_back(a);
        // Server, sender and both copy lists are passed as NIL, so the defaults apply. The
        // attachments go as an array, which is empty when the report has none.
        return ZemSendMail(Value(), Value(), Value(m.to), Value(m.subject), Value(m.body), Value(), Value(),
                           Value::array(std::move(files)), error);
    });
}

}  // namespace zem
