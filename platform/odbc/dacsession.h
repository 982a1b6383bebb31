// The SQL layer's session object as stored texts see it (DacSession): one connection with its settings
// and the last error, shared by every thread of the process.
#pragma once

#include "platform/odbc/odbc.h"
#include "platform/value/object.h"

#include <map>
#include <mutex>

namespace xb::odbc {

class DacSession : public Object {
public:
    // Connects at once; isConnected() tells whether it worked and lastMessage() why not.
    explicit DacSession(std::string_view connect);

    bool isConnected() const { return connection_.isConnected(); }
    void disconnect() { connection_.disconnect(); }
    // The connection itself, for callers that read result sets (the ODBC table engine, SQL mode).
    Connection& connection() { return connection_; }

    // Runs a statement; a failure is kept as the session's last error.
    bool execute(std::string_view sql, std::span<const Value> params, ResultSet& result);

    // Settings by number; the session keeps them for whoever asks (returns the previous value).
    Value setProperty(int id, const Value& v);
    Value getProperty(int id) const;

    // The driver's error number and diagnostic text of the last failure; 0 and "" after a success.
    long lastError() const;
    std::string lastMessage() const;

    std::string className() const override { return "DacSession"; }
    bool callMethod(std::string_view name, Args args, Value& result) override;

private:
    void remember(bool success, const Error& error);

    Connection connection_;
    mutable std::mutex mutex_;  // properties and last error
    std::map<int, Value> properties_;
    long lastError_ = 0;
    std::string lastMessage_;
};

}  // namespace xb::odbc
