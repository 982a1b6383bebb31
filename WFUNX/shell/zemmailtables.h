// The table side of the system's mail: settings from the client's parameter record, numbered messages,
// and the protocol stored in RunError ("E-Mail") and, when that table exists, in Maillog.
#pragma once

#include "platform/mail/smtp.h"

#include <string>

namespace zem {

// The MAILSEC setting of MValues: "STARTTLS" (also empty or unknown: the default), "SSL" (TLS from the
// first byte) or "unverschlüsselt" (in clear, the only way to send without TLS); any case.
xb::mail::Security mailSecurity(const std::string& setting);

void installZemMailTables();

}  // namespace zem
