// The text protocol of the subscription runs: a file in the working directory, code page 850, every line
// preceded by CR LF (so the file starts with an empty line), begun by the run's title with the day and the
// user; read back and shown in the report layer's modal text window, whose edits are not kept.
#pragma once

#include "platform/value/date.h"

#include <string>

namespace w32::subscriptions {

// Message numbers of the subscription runs.
constexpr int kAskBilling = 1512;    // yes/no: start the billing run
constexpr int kAskDelivery = 1514;   // yes/no: make the delivery list
constexpr int kAskContinue = 2670;   // yes/no: continue the interrupted billing run
constexpr int kNotShown = 2671;      // the protocol cannot be shown

// The open protocol: lines written while it lives go into its file (any WAlternate call does, so the
// run's helpers write their own lines). A file that cannot be written is reported by the writer
// (message 107); the run goes on, and ok() says so.
class RunProtocol {
public:
    RunProtocol(std::string file, const std::string& title, xb::Date day, const std::string& user);
    ~RunProtocol();
    RunProtocol(const RunProtocol&) = delete;
    RunProtocol& operator=(const RunProtocol&) = delete;

    void line(const std::string& text);
    // Closes the file; a second call does nothing.
    void close();
    bool ok() const { return ok_; }
    const std::string& file() const { return file_; }

private:
    std::string file_;
    bool open_ = false;
    bool ok_ = false;
};

// The protocol file as text (read back from code page 850); false when it cannot be read.
bool readProtocol(const std::string& file, std::string& text);
// Shows the protocol in the modal text window over the root window and returns when it is closed. A file
// that cannot be read, or a window that cannot be shown, is reported with message 2671; then false.
bool showProtocol(const std::string& file);

void registerProtocolFunctions();

}  // namespace w32::subscriptions
