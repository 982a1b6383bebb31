// The table side of the system's mail: ZemSendMail with the settings of the client's parameter record,
// its numbered messages shown, and the protocol stored in RunError ("E-Mail") and, when that table
// exists, in Maillog. The sending itself is zemmail.h.
#pragma once

#include "platform/mail/smtp.h"
#include "platform/value/value.h"

#include <string>

namespace zem {

// The MAILSEC setting of MValues: "STARTTLS" (also empty or unknown: the default), "SSL" (TLS from the
// first byte) or "unverschlüsselt" (in clear, the only way to send without TLS); any case.
xb::mail::Security mailSecurity(const std::string& setting);

// ZemSendMail: a send with the parameter record read afresh (not sent when it cannot be read), its
// messages shown and its protocol stored; false when not sent, error then names the reason.
bool ZemSendMail(const xb::Value& server, const xb::Value& sender, const xb::Value& recipients,
                 const xb::Value& subject, const xb::Value& message, const xb::Value& copies,
                 const xb::Value& blindCopies, const xb::Value& attachments, std::string& error);

// Registers ZemSendMail(server, sender, recipients, subject, message, copies, blind copies, attachments)
// and sends the mails of report exports through it.
void registerZemMailFunctions();

}  // namespace zem
