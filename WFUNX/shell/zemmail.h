// The system's own mail, its sending part: the arguments checked, the mail built and sent through the mail
// layer, the dialogue collected in a LogWriter. Settings come in, messages and protocol go out as values;
// the table side (zemmailtables.h) reads the parameter record, shows the messages and stores the protocol.
#pragma once

#include "WFUNX/shell/msgnumbers.h"
#include "platform/mail/smtp.h"
#include "platform/value/value.h"

#include <string>
#include <vector>

namespace zem {

// The protocol of one send. Lines read "dd.mm.yyyy hh:mm text".
class LogWriter {
public:
    explicit LogWriter(std::string logFile) : cLogFile(std::move(logFile)) {}

    bool lIsError = false;
    std::vector<std::string> aMessage;
    std::string cLogFile;

    // Adds the line for the text and returns it.
    std::string write(const std::string& text);
    // Marks the send as failed, then writes.
    std::string logError(const std::string& text);
    bool isError() const { return lIsError; }
};

// What a send takes from the parameter record (server, Fromadr, login) and the version text (subject).
struct ZemMailSettings {
    xb::mail::MailSettings smtp;
    std::string sender;
    std::string subject;
};

struct ZemMailOutcome {
    bool sent = false;
    std::vector<int> messages;  // numbers to show, in order
};

// The send with its arguments as stored texts give them (NIL for defaults). A failed argument check
// stops the send before any connection; CC and BCC addresses receive the mail, BCC without a header.
ZemMailOutcome ZemSendMailWith(const ZemMailSettings& settings, const xb::Value& server, const xb::Value& sender,
                               const xb::Value& recipients, const xb::Value& subject, const xb::Value& message,
                               const xb::Value& copies, const xb::Value& blindCopies,
                               const xb::Value& attachments, LogWriter& log);

}  // namespace zem
