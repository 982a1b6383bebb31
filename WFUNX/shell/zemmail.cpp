/*
 * Checks the parts of an e-mail, hands it to the mail layer and reports the result as message
 * numbers plus a time-stamped log. Recipients, copies, blind copies and attachments are turned
 * into lists and all checked before anything is sent, so one call can report several problems.
 * Only when no check failed are defaults from the settings filled in and the mail sent, with the
 * mail layer's protocol copied to the log.
 */
#include "WFUNX/shell/zemmail.h"

#include "platform/tools/files.h"

#include <ctime>

namespace zem {

using xb::Value;

namespace {

std::string stamp()
{
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    ::localtime_r(&now, &tm);
    // The format yields 16 characters, which fit with the terminator.
    char buf[32];
    std::strftime(buf, sizeof buf, "%d.%m.%Y %H:%M", &tm);
    return buf;
}

// A text, or a list of texts, as a list; false for anything else. A text is one address, never split.
bool textList(const Value& v, std::vector<std::string>& out)
{
    out.clear();
    if (v.isString()) {
        out.push_back(v.asStr());
        return true;
    }
    if (!v.isArray())
        return false;
    for (size_t i = 0; i < v.arrayLen(); ++i) {
        // On failure out may already hold the earlier elements, so use it only after true. An
        // empty array is a valid, empty list.
        if (!v[i].isString())
            return false;
        out.push_back(v[i].asStr());
    }
    return true;
}

// The parsed address is dropped and the text kept; parsing only decides whether the text is
// accepted. The first bad entry ends the check.
bool addressList(const Value& v, std::vector<std::string>& out, std::string& bad)
{
    if (!textList(v, out)) {
        bad = std::string("not a text or list of texts: ") + v.typeName();
        return false;
    }
    for (const auto& text : out) {
        xb::mail::Address a;
        if (!xb::mail::parseAddress(text, a, bad))
            return false;
    }
    return true;
}

std::string textOr(const Value& v, const std::string& fallback)
{
    // Only NIL takes the fallback; an empty text given by the caller stays empty.
    return v.isNil() ? fallback : v.toStr();
}

}  // namespace

std::string LogWriter::write(const std::string& text)
{
    std::string line = stamp() + " " + text;
    aMessage.push_back(line);
    return line;
}

std::string LogWriter::logError(const std::string& text)
{
    // Nothing in these methods clears the flag, so one error marks the whole log.
    lIsError = true;
    return write(text);
}

ZemMailOutcome ZemSendMailWith(const ZemMailSettings& settings, const Value& server, const Value& sender,
                               const Value& recipients, const Value& subject, const Value& message,
                               const Value& copies, const Value& blindCopies, const Value& attachments,
                               LogWriter& log)
{
    ZemMailOutcome out;
    xb::mail::MailMessage mail;
    std::string bad;
    auto fail = [&](int number, const std::string& what) {
        out.messages.push_back(number);
        log.logError(what);
    };
    // Unlike the copies, recipients are not optional: NIL fails here, while an empty array passes
    // and leaves the decision to the address count below.
    if (!addressList(recipients, mail.to, bad))
        fail(mailmsg::Recipients, "Empfänger: " + bad);
    if (!copies.isNil() && !addressList(copies, mail.cc, bad))
        fail(mailmsg::Copy, "Kopie-Empfänger: " + bad);
    if (!blindCopies.isNil() && !addressList(blindCopies, mail.bcc, bad))
        fail(mailmsg::BlindCopy, "Blindkopie-Empfänger: " + bad);
    // Runs only when the lists themselves were accepted, so a bad recipient is not reported twice.
    // A mail with only copies or blind copies is allowed.
    if (out.messages.empty() && mail.to.empty() && mail.cc.empty() && mail.bcc.empty())
        fail(mailmsg::Recipients, "Empfänger: keine Adresse");
    if (!attachments.isNil()) {
        if (!textList(attachments, mail.attachments)) {
            fail(mailmsg::Attachments, "Anhang: keine Liste von Dateinamen");
        } else {
            for (const auto& file : mail.attachments) {
                if (file.empty() || !xb::fileExists(file)) {
                    fail(mailmsg::Attachments, "Anhang fehlt: " + file);
                    // One missing file is enough: the number is reported once, not per file.
                    break;
                }
            }
        }
    }
    if (!out.messages.empty()) {
        log.logError("E-Mail nicht gesendet");
        return out;
    }

    // Works on a copy, so a server given for this call does not change the caller's settings.
    xb::mail::MailSettings smtp = settings.smtp;
    smtp.server = textOr(server, smtp.server);
    mail.from = textOr(sender, settings.sender);
    mail.subject = textOr(subject, settings.subject);
    mail.body = message.toStr();

    xb::mail::SendResult r = xb::mail::sendMail(smtp, mail);
    for (const auto& line : r.protocol) {
        // An error line sets the log's error flag even if the mail is sent in the end; out.sent
        // tells whether it went out.
        if (line.error)
            log.logError(line.text);
        else
            log.write(line.text);
    }
    if (r.sent) {
        out.sent = true;
        return out;
    }
    // A sender or server text the mail layer refused counts as a connection that could not be made.
    out.messages.push_back(r.failure == xb::mail::Failure::Refused ? mailmsg::Refused : mailmsg::Connect);
    return out;
}

}  // namespace zem
