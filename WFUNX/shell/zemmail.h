// The system's own mail: ZemSendMail checks its arguments, builds the mail and sends it through the mail
// layer, collecting the dialogue in a LogWriter. Reading the parameter record, showing numbered messages
// and storing the protocol in the event-log tables are installed by the table side through ZemMailHooks.
#pragma once

#include "WFUNX/shell/msgnumbers.h"
#include "platform/mail/smtp.h"
#include "platform/value/value.h"

#include <functional>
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
    // Hands the lines to the installed store (the event-log tables); without one they go to the OS log.
    void writeLogFile() const;

    using Store = std::function<void(const LogWriter&)>;
    static void setStore(Store store);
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

// Installed by the table side. settings: reads the parameter record afresh; false when it cannot be
// opened (it has shown its own message). message: shows a message by number.
struct ZemMailHooks {
    std::function<bool(ZemMailSettings&)> settings;
    std::function<void(int)> message;
};
void setZemMailHooks(ZemMailHooks hooks);

// Registers ZemSendMail(server, sender, recipients, subject, message, copies, blind copies, attachments)
// and sends the mails of report exports through it.
void registerZemMailFunctions();

}  // namespace zem
