/*
 * Wraps an ODBC connection with numbered settings and the outcome of the last operation, and
 * offers them to callers that know methods by name. callMethod looks the name up in one table
 * shared by the sessions, whose entries convert the arguments and forward to the public methods.
 * The constructor and execute pass their result through remember, where lastError and lastMessage
 * find it. The mutex here covers settings and last outcome; the connection has a lock of its own.
 */
#include "platform/odbc/dacsession.h"

#include "platform/macro/registry.h"

namespace xb::odbc {

namespace {

// The parameters of a statement given as an array argument; anything else means none.
std::vector<Value> paramList(const Value& v)
{
    return v.isArray() ? v.asArray().items : std::vector<Value>();
}

const ClassTable<DacSession>& classTable()
{
    // Built on the first call; C++ makes other threads wait until this initialisation is done.
    static const ClassTable<DacSession> table = [] {
        ClassTable<DacSession> t;
        t.method("isConnected", [](DacSession& s, Args) { return Value(s.isConnected()); })
            .method("disconnect",
                    [](DacSession& s, Args) {
                        s.disconnect();
                        return Value();
                    })
            .method("setProperty",
                    [](DacSession& s, Args a) { return s.setProperty(int(arg(a, 0).toNum()), arg(a, 1)); })
            .method("getProperty", [](DacSession& s, Args a) { return s.getProperty(int(arg(a, 0).toNum())); })
            .method("getLastError", [](DacSession& s, Args) { return Value(double(s.lastError()), 10, 0); })
            .method("getLastMessage", [](DacSession& s, Args) { return Value(s.lastMessage()); })
            // Rows changed by the statement, 0 when the driver does not say, -1 when it failed.
            .method("executeStatement", [](DacSession& s, Args a) {
                // Returns without running anything, so the last error still describes the
                // statement before.
                if (!arg(a, 0).isString())
                    return Value(-1);
                std::vector<Value> params = paramList(arg(a, 1));
                ResultSet result;
                if (!s.execute(arg(a, 0).asStr(), params, result))
                    return Value(-1);
                return Value(double(std::max<long long>(result.rowCount, 0)), 10, 0);
            });
        return t;
    }();
    return table;
}

}  // namespace

DacSession::DacSession(std::string_view connect)
{
    Error error;
    remember(connection_.connect(connect, &error), error);
}

bool DacSession::execute(std::string_view sql, std::span<const Value> params, ResultSet& result)
{
    // Kept in a local variable while the statement runs, so mutex_ is not held and other threads
    // can read the last outcome meanwhile.
    Error error;
    bool success = connection_.execute(sql, params, result, &error);
    remember(success, error);
    return success;
}

void DacSession::remember(bool success, const Error& error)
{
    std::lock_guard lock(mutex_);
    // Failures found without the driver, such as "not connected", carry the number 0 as well; the
    // text tells them from a success.
    lastError_ = success ? 0 : error.nativeCode();
    lastMessage_ = success ? std::string() : error.text();
}

Value DacSession::setProperty(int id, const Value& v)
{
    std::lock_guard lock(mutex_);
    // A new id gets an empty Value here, which is then returned as the previous one.
    Value& slot = properties_[id];
    Value previous = slot;
    slot = v;
    return previous;
}

Value DacSession::getProperty(int id) const
{
    std::lock_guard lock(mutex_);
    auto it = properties_.find(id);
    return it == properties_.end() ? Value() : it->second;
}

long DacSession::lastError() const
{
    std::lock_guard lock(mutex_);
    return lastError_;
}

std::string DacSession::lastMessage() const
{
    std::lock_guard lock(mutex_);
    return lastMessage_;
}

bool DacSession::callMethod(std::string_view name, Args args, Value& result)
{
    return classTable().call(*this, name, args, result);
}

}  // namespace xb::odbc
