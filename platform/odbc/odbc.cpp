/*
 * Runs SQL through the ODBC C interface and turns columns and rows into the runtime's own types.
 * connect sets up the environment and connection handles; query binds the parameters, executes,
 * describes the columns and hands the rows one by one to a callback, which execute uses to fill a
 * ResultSet. describe chooses a Fetch kind per column, and readValue follows it for each row.
 * Failures go into an optional Error, filled from the handle's diagnostics before that handle is
 * freed. A mutex per connection is held for a whole query, callbacks included.
 */
#include "platform/odbc/odbc.h"

#include "platform/value/codepage.h"
#include "platform/value/text.h"

#include <sql.h>
#include <sqlext.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <mutex>

namespace xb::odbc {

namespace {

// A success with info is a success with a warning, such as cut-off data. SQL_NO_DATA is not ok
// here, so callers that expect it test for it themselves.
bool ok(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

// Every diagnostic record the driver left on a handle.
std::vector<Diagnostic> diagnostics(SQLSMALLINT handleType, SQLHANDLE handle)
{
    std::vector<Diagnostic> out;
    if (!handle)
        return out;
    // Records count from 1, and the first call without one ends the list; the bound stops after 19
    // whatever the driver answers.
    for (SQLSMALLINT rec = 1; rec < 20; ++rec) {
        SQLCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLCHAR text[1024] = {};
        SQLSMALLINT len = 0;
        SQLRETURN rc = SQLGetDiagRec(handleType, handle, rec, state, &native, text, sizeof text, &len);
        if (!ok(rc))
            break;
        // len is the length of the whole message, which may exceed the buffer: of 3000 bytes just
        // 1023 are in text, before the terminating zero.
        size_t n = std::min<size_t>(size_t(std::max<SQLSMALLINT>(len, 0)), sizeof text - 1);
        out.push_back({reinterpret_cast<char*>(state), long(native),
                       textFromDriver(std::string_view(reinterpret_cast<char*>(text), n))});
    }
    return out;
}

// Has to run before another call on the same handle replaces its records, and before the handle is
// freed.
void fail(Error* error, std::string operation, SQLSMALLINT handleType, SQLHANDLE handle)
{
    if (!error)
        return;
    error->operation = std::move(operation);
    error->diagnostics = diagnostics(handleType, handle);
}

// For failures with no driver record to read: HY000 is ODBC's general error state, and the native
// number is 0.
void fail(Error* error, std::string operation, std::string message)
{
    if (!error)
        return;
    error->operation = std::move(operation);
    error->diagnostics = {{"HY000", 0, std::move(message)}};
}

bool validUtf8(std::string_view s)
{
    for (size_t i = 0; i < s.size();) {
        size_t len = 0;
        char32_t cp = decodeUtf8(s, i, &len);
        // U+FFFD counts as a decoding failure unless the text really contains that character,
        // which takes exactly the three bytes EF BF BD.
        if (cp == 0xFFFD && !(len == 3 && s.compare(i, 3, "\xEF\xBF\xBD") == 0))
            return false;
        i += len;
    }
    return true;
}

// Splits "a=b;{c}=d" at semicolons outside braces.
std::vector<std::string_view> connectPieces(std::string_view s)
{
    std::vector<std::string_view> pieces;
    size_t start = 0;
    bool braced = false;
    // Goes one step past the end, so the last piece is pushed by the same branch, even after an
    // unclosed brace. "D={x;y};E=1" gives "D={x;y}" and "E=1"; "a=1;" gives "a=1" and an empty
    // piece.
    for (size_t i = 0; i <= s.size(); ++i) {
        if (i < s.size() && s[i] == '{')
            braced = true;
        else if (i < s.size() && s[i] == '}')
            braced = false;
        else if (i == s.size() || (s[i] == ';' && !braced)) {
            pieces.push_back(s.substr(start, i - start));
            start = i + 1;
        }
    }
    return pieces;
}

// Without '=' find returns npos and the whole piece is the key. " dbe = x" gives "DBE".
std::string upperKey(std::string_view piece) { return upperAscii(trimSpace(piece.substr(0, piece.find('=')))); }

// The statement handle of one query, freed on every path.
struct Statement {
    SQLHSTMT h = nullptr;
    ~Statement()
    {
        if (h)
            SQLFreeHandle(SQL_HANDLE_STMT, h);
    }
};

// Bound parameter data: the buffers must stay in place until the statement has run.
struct ParamBuffer {
    std::string text;
    double number = 0;
    SQLBIGINT integer = 0;
    SQL_DATE_STRUCT date{};
    unsigned char bit = 0;
    // The byte length for text or SQL_NULL_DATA for NULL; it stays 0 for types of fixed size,
    // whose length follows from the C type.
    SQLLEN indicator = 0;
};

// On false, why is set when the value itself cannot be passed and empty when the driver refused
// the binding; query chooses the source of its message by that.
bool bindParam(SQLHSTMT stmt, SQLUSMALLINT n, const Value& v, ParamBuffer& b, std::string& why)
{
    SQLSMALLINT cType = SQL_C_CHAR, sqlType = SQL_VARCHAR;
    // At least 1 even for NULL and empty text, because a column size of 0 can be refused for a
    // VARCHAR.
    SQLULEN size = 1;
    SQLSMALLINT digits = 0;
    SQLPOINTER data = nullptr;
    SQLLEN bufLen = 0;
    switch (v.type()) {
    case Type::Nil:
        b.indicator = SQL_NULL_DATA;
        break;
    case Type::Character:
        b.text = v.asStr();
        data = b.text.data();
        bufLen = SQLLEN(b.text.size());
        b.indicator = bufLen;
        size = std::max<SQLULEN>(1, b.text.size());
        // Counted in bytes: 8000 still go as VARCHAR, 8001 as LONGVARCHAR.
        if (size > 8000)
            sqlType = SQL_LONGVARCHAR;
        break;
    case Type::Numeric: {
        double d = v.asNum();
        if (!std::isfinite(d)) {
            why = "the number is not finite";
            return false;
        }
        // Whole numbers without decimals go as integers. The limit is 2^53, up to which a double
        // holds each whole number exactly, and it keeps the cast within 64 bits. 5 with no
        // decimals is bound as BIGINT, 5 with two decimals as DOUBLE.
        if (v.decimals() <= 0 && d == std::trunc(d) && std::fabs(d) < 9007199254740992.0) {
            b.integer = SQLBIGINT(d);
            cType = SQL_C_SBIGINT, sqlType = SQL_BIGINT, size = 19, data = &b.integer;
        } else {
            b.number = d;
            cType = SQL_C_DOUBLE, sqlType = SQL_DOUBLE, size = 15, data = &b.number;
        }
        break;
    }
    case Type::Date:
        // ODBC's date structure has no empty value, so an empty date goes as a NULL that still has
        // the date type.
        if (v.asDate().empty()) {
            cType = SQL_C_TYPE_DATE, sqlType = SQL_TYPE_DATE, size = 10;
            b.indicator = SQL_NULL_DATA;
            break;
        }
        b.date.year = SQLSMALLINT(v.asDate().year());
        b.date.month = SQLUSMALLINT(v.asDate().month());
        b.date.day = SQLUSMALLINT(v.asDate().day());
        cType = SQL_C_TYPE_DATE, sqlType = SQL_TYPE_DATE, size = 10, data = &b.date;
        break;
    case Type::Logical:
        b.bit = v.asBool() ? 1 : 0;
        cType = SQL_C_BIT, sqlType = SQL_BIT, data = &b.bit;
        break;
    default:
        why = std::string("a value of type ") + v.typeName() + " cannot be passed to the database";
        return false;
    }
    // This registers addresses; the driver reads data and indicator when the statement executes,
    // so b must neither move nor go before that.
    SQLRETURN rc = SQLBindParameter(stmt, n, SQL_PARAM_INPUT, cType, sqlType, size, digits, data, bufLen,
                                    &b.indicator);
    return ok(rc);
}

// How readValue asks the driver for a column; settled once per column, not for each row.
enum class Fetch { Text, Binary, Decimal, Integer, Real, Bit, Date, Timestamp };

// The column's type letter, length and decimals, and how its values are read.
Fetch describe(Column& c, SQLULEN size, SQLSMALLINT digits)
{
    // Lengths from 1 to 254 are kept, while 0 (unknown) and longer ones give dflt. VARCHAR(40)
    // becomes 'C' with length 40; VARCHAR(255) gets 0 and so becomes 'M'.
    auto textLen = [&](int dflt) { return size > 0 && size <= 254 ? int(size) : dflt; };
    switch (c.sqlType) {
    case SQL_CHAR: case SQL_VARCHAR: case SQL_WCHAR: case SQL_WVARCHAR:
        c.len = textLen(0);
        c.type = c.len > 0 ? 'C' : 'M';
        return Fetch::Text;
    case SQL_LONGVARCHAR: case SQL_WLONGVARCHAR:
        c.type = 'M', c.len = 10;
        return Fetch::Text;
    case SQL_BINARY: case SQL_VARBINARY:
        c.len = textLen(0);
        c.type = c.len > 0 ? 'C' : 'M';
        return Fetch::Binary;
    case SQL_LONGVARBINARY:
        c.type = 'M', c.len = 10;
        return Fetch::Binary;
    case SQL_DECIMAL: case SQL_NUMERIC:
        c.type = 'N', c.dec = std::max<int>(0, digits);
        // The size counts digits alone, so the sign and, with decimals, the point are added:
        // DECIMAL(10,2) gives 10 + 2 = 12, DECIMAL(10,0) gives 11. A size of 0 or from 40 up
        // counts as 19.
        c.len = int(size > 0 && size < 40 ? size : 19) + (c.dec > 0 ? 2 : 1);
        return Fetch::Decimal;
    // The integer widths fit the longest value with its sign: -128 takes 4, -32768 takes 6,
    // -2147483648 takes 11, and the lowest BIGINT takes 20.
    case SQL_TINYINT: c.type = 'N', c.len = 4; return Fetch::Integer;
    case SQL_SMALLINT: c.type = 'N', c.len = 6; return Fetch::Integer;
    case SQL_INTEGER: c.type = 'N', c.len = 11; return Fetch::Integer;
    case SQL_BIGINT: c.type = 'N', c.len = 20; return Fetch::Integer;
    case SQL_REAL: case SQL_FLOAT: case SQL_DOUBLE:
        c.type = 'N', c.len = 20, c.dec = std::max<int>(0, digits);
        return Fetch::Real;
    case SQL_BIT:
        c.type = 'L', c.len = 1;
        return Fetch::Bit;
    case SQL_TYPE_DATE: case SQL_DATE:
        c.type = 'D', c.len = 8;
        return Fetch::Date;
    // A date and time becomes a date: the value type has no time, and servers without a DATE type keep
    // plain dates in such columns.
    case SQL_TYPE_TIMESTAMP: case SQL_TIMESTAMP:
        c.type = 'D', c.len = 8;
        return Fetch::Timestamp;
    default:
        // Types without a case of their own are read as text, a form ODBC can convert them to.
        c.len = textLen(0);
        c.type = c.len > 0 ? 'C' : 'M';
        return Fetch::Text;
    }
}

// Reads a character or binary value in pieces; false on a driver error.
bool readChunks(SQLHSTMT stmt, SQLUSMALLINT col, SQLSMALLINT cType, std::string& out, bool& isNull)
{
    char buf[4096];
    // Character pieces end with a zero byte, so they carry at most 4095 bytes of data; binary
    // pieces use all 4096.
    const size_t terminator = cType == SQL_C_CHAR ? 1 : 0;
    out.clear();
    isNull = false;
    for (;;) {
        SQLLEN ind = 0;
        SQLRETURN rc = SQLGetData(stmt, col, cType, buf, sizeof buf, &ind);
        // The call before had already delivered the rest.
        if (rc == SQL_NO_DATA)
            return true;
        if (!ok(rc))
            return false;
        if (ind == SQL_NULL_DATA) {
            isNull = true;
            return true;
        }
        size_t room = sizeof buf - terminator;
        // ind is what was left before this call, not what is in buf now. A text of 10000 bytes
        // reports 10000, 5905 and 1810, and the pieces are 4095, 4095 and 1810. SQL_NO_TOTAL means
        // an unknown rest, which is taken as a full buffer.
        size_t got = (ind == SQL_NO_TOTAL || size_t(ind) > room) ? room : size_t(ind);
        out.append(buf, got);
        // Success with info means that the piece was cut off and more follows; plain success is
        // the last piece.
        if (rc == SQL_SUCCESS)
            return true;
    }
}

// A value of fixed size; convert makes the Value of a non-NULL one.
template <class T, class Convert>
bool readFixed(SQLHSTMT stmt, SQLUSMALLINT col, SQLSMALLINT cType, Value& v, Convert convert)
{
    T data{};
    SQLLEN ind = 0;
    SQLRETURN rc = SQLGetData(stmt, col, cType, &data, sizeof data, &ind);
    // A NULL leaves v alone, which readValue has already set to NIL, and still counts as success.
    if (ok(rc) && ind != SQL_NULL_DATA)
        v = convert(data);
    return ok(rc);
}

// One column value of the current row; NULL is NIL.
// why is set when the driver reported no error but its text could not be read.
bool readValue(SQLHSTMT stmt, SQLUSMALLINT col, const Column& c, Fetch fetch, Value& v, std::string& why)
{
    // query uses the same row for each fetch; without this reset a NULL would show the value of
    // the row before.
    v = Value();
    switch (fetch) {
    case Fetch::Text:
    case Fetch::Binary: {
        std::string bytes;
        bool isNull = false;
        if (!readChunks(stmt, col, fetch == Fetch::Text ? SQL_C_CHAR : SQL_C_BINARY, bytes, isNull))
            return false;
        // Text is checked for its encoding; binary bytes stay as they came.
        if (!isNull)
            v = fetch == Fetch::Text ? Value(textFromDriver(bytes)) : Value(std::move(bytes));
        return true;
    }
    case Fetch::Decimal: {
        char buf[64] = {};
        SQLLEN ind = 0;
        // Fetched as text, so that numberFromDriver can check the digits and attach the column's
        // length and decimals.
        SQLRETURN rc = SQLGetData(stmt, col, SQL_C_CHAR, buf, sizeof buf, &ind);
        if (!ok(rc))
            return false;
        if (ind == SQL_NULL_DATA)
            return true;
        std::string_view text(buf, std::min(sizeof buf - 1, size_t(std::max<SQLLEN>(ind, 0))));
        if (numberFromDriver(text, c.len, c.dec, v))
            return true;
        why = "\"" + std::string(text) + "\" is no number";
        return false;
    }
    case Fetch::Integer:
        // The Value gets the column's width, not the number's: a 7 from an INTEGER column has
        // length 11.
        return readFixed<SQLBIGINT>(stmt, col, SQL_C_SBIGINT, v,
                                    [&](SQLBIGINT n) { return Value(double(n), c.len, 0); });
    case Fetch::Real:
        return readFixed<double>(stmt, col, SQL_C_DOUBLE, v, [](double d) { return Value(d); });
    case Fetch::Bit:
        return readFixed<unsigned char>(stmt, col, SQL_C_BIT, v, [](unsigned char b) { return Value(b != 0); });
    case Fetch::Date:
        return readFixed<SQL_DATE_STRUCT>(stmt, col, SQL_C_TYPE_DATE, v, [](const SQL_DATE_STRUCT& d) {
            return Value(Date::fromYmd(d.year, d.month, d.day));
        });
    case Fetch::Timestamp:
        return readFixed<SQL_TIMESTAMP_STRUCT>(stmt, col, SQL_C_TYPE_TIMESTAMP, v,
                                               [](const SQL_TIMESTAMP_STRUCT& t) {
                                                   return Value(Date::fromYmd(t.year, t.month, t.day));
                                               });
    }
    return false;
}

}  // namespace

std::string Error::text() const
{
    std::string out = operation;
    // For example "connect: [08001] no server; [HY000] gave up"; without records it is the
    // operation alone.
    for (size_t i = 0; i < diagnostics.size(); ++i) {
        out += i == 0 ? ": " : "; ";
        out += "[" + diagnostics[i].sqlState + "] " + diagnostics[i].message;
    }
    return out;
}

// ODBC puts the most significant record first, so its number stands for the whole failure.
long Error::nativeCode() const { return diagnostics.empty() ? 0 : diagnostics.front().nativeCode; }

std::string driverConnectString(std::string_view connect)
{
    std::string out;
    for (std::string_view piece : connectPieces(connect)) {
        // The DBE key and blank pieces are left out; the others keep their order and spelling.
        // "DSN=x; dbe = y;;UID=z" becomes "DSN=x;UID=z".
        if (trimSpace(piece).empty() || upperKey(piece) == "DBE")
            continue;
        if (!out.empty())
            out += ';';
        out += piece;
    }
    return out;
}

bool numberFromDriver(std::string_view text, int len, int dec, Value& out)
{
    std::string_view s = trimSpace(text);
    // from_chars takes a minus sign but no plus.
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    double d = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
    // The whole text has to be used up: "12.50" passes, while "12,50" stops at the comma and is
    // refused. from_chars does not depend on the locale.
    if (s.empty() || ec != std::errc() || end != s.data() + s.size())
        return false;
    out = Value(d, len, dec);
    return true;
}

std::string textFromDriver(std::string_view bytes)
{
    // Plain ASCII passes unchanged. An "é" sent as the single byte E9 before a space is not valid
    // UTF-8, so the text is converted from code page 1252.
    if (validUtf8(bytes))
        return std::string(bytes);
    return toUtf8(bytes, CodePage::CP1252);
}

struct Connection::Impl {
    // Recursive, because query holds it while the row callback runs, and that callback may run
    // further statements on the same connection. It must not connect or disconnect there, which
    // would free the handles under the open statement.
    std::recursive_mutex mutex;
    SQLHENV env = nullptr;
    SQLHDBC dbc = nullptr;
    bool connected = false;

    // Works in reverse order of creation, since ODBC refuses to free a connection that is still
    // connected or an environment that still has connections. It copes with half-built states, so
    // connect can call it after a failure at any step. The caller holds the mutex.
    void close()
    {
        if (dbc) {
            if (connected)
                SQLDisconnect(dbc);
            SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        }
        if (env)
            SQLFreeHandle(SQL_HANDLE_ENV, env);
        dbc = nullptr, env = nullptr, connected = false;
    }

    bool setAutoCommit(bool on, Error* error)
    {
        if (!connected) {
            fail(error, "transaction", "not connected");
            return false;
        }
        // ODBC takes this attribute as an integer inside the pointer argument, not as an address.
        SQLULEN mode = on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF;
        if (!ok(SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(mode), 0))) {
            fail(error, "transaction", SQL_HANDLE_DBC, dbc);
            return false;
        }
        return true;
    }

    bool endTransaction(SQLSMALLINT how, Error* error)
    {
        if (!connected) {
            fail(error, "transaction", "not connected");
            return false;
        }
        // A failed commit returns with auto-commit still off, so the caller can still roll back.
        if (!ok(SQLEndTran(SQL_HANDLE_DBC, dbc, how))) {
            fail(error, how == SQL_COMMIT ? "commit" : "rollback", SQL_HANDLE_DBC, dbc);
            return false;
        }
        // Later statements commit on their own again. If this step fails the result is false
        // although the transaction has ended.
        return setAutoCommit(true, error);
    }
};

Connection::Connection() : d(std::make_unique<Impl>()) {}

Connection::~Connection()
{
    // The lock is released at the end of the body, before d and the mutex in it are destroyed.
    std::lock_guard lock(d->mutex);
    d->close();
}

bool Connection::connect(std::string_view connect, Error* error)
{
    std::lock_guard lock(d->mutex);
    // The old connection goes first, so a failed attempt leaves the object disconnected, not on
    // its former server.
    d->close();
    if (!ok(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &d->env))) {
        d->env = nullptr;
        fail(error, "connect", "the ODBC driver manager cannot be started");
        return false;
    }
    // ODBC wants the version declared before a connection handle can be allocated.
    SQLSetEnvAttr(d->env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    if (!ok(SQLAllocHandle(SQL_HANDLE_DBC, d->env, &d->dbc))) {
        d->dbc = nullptr;
        // Without a connection handle the records are on the environment; they are copied before
        // close frees it.
        fail(error, "connect", SQL_HANDLE_ENV, d->env);
        d->close();
        return false;
    }
    // An unreachable server must not hang the caller (the GUI thread waits for it).
    SQLSetConnectAttr(d->dbc, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(SQLULEN(15)), 0);
    std::string text = driverConnectString(connect);
    if (text.empty()) {
        fail(error, "connect", "the connection string is empty");
        d->close();
        return false;
    }
    SQLCHAR completed[1024];
    SQLSMALLINT completedLen = 0;
    // SQL_DRIVER_NOPROMPT makes a connect with missing settings fail instead of opening a dialog.
    SQLRETURN rc = SQLDriverConnect(d->dbc, nullptr, reinterpret_cast<SQLCHAR*>(text.data()),
                                    SQLSMALLINT(text.size()), completed, sizeof completed, &completedLen,
                                    SQL_DRIVER_NOPROMPT);
    if (!ok(rc)) {
        fail(error, "connect", SQL_HANDLE_DBC, d->dbc);
        d->close();
        return false;
    }
    d->connected = true;
    return true;
}

bool Connection::isConnected() const
{
    std::lock_guard lock(d->mutex);
    return d->connected;
}

void Connection::disconnect()
{
    std::lock_guard lock(d->mutex);
    d->close();
}

bool Connection::query(std::string_view sql, std::span<const Value> params, const RowFn& onRow,
                       std::vector<Column>* columnsOut, long long* rowCount, Error* error)
{
    std::lock_guard lock(d->mutex);
    if (columnsOut)
        columnsOut->clear();
    // The outputs are reset before the first test, so a failure cannot leave the results of an
    // earlier query in them.
    if (rowCount)
        *rowCount = -1;
    if (!d->connected) {
        fail(error, "execute", "not connected");
        return false;
    }
    // Declared after the lock and so destroyed before it: the handle is freed while the connection
    // is still locked.
    Statement stmt;
    if (!ok(SQLAllocHandle(SQL_HANDLE_STMT, d->dbc, &stmt.h))) {
        stmt.h = nullptr;
        fail(error, "execute", SQL_HANDLE_DBC, d->dbc);
        return false;
    }
    std::string text(sql);
    SQLRETURN rc;
    // Sized once before the binding; growing it later would move the buffers away from the
    // addresses the driver holds.
    std::vector<ParamBuffer> buffers(params.size());
    if (params.empty()) {
        rc = SQLExecDirect(stmt.h, reinterpret_cast<SQLCHAR*>(text.data()), SQLINTEGER(text.size()));
    } else {
        rc = SQLPrepare(stmt.h, reinterpret_cast<SQLCHAR*>(text.data()), SQLINTEGER(text.size()));
        if (!ok(rc)) {
            fail(error, "prepare", SQL_HANDLE_STMT, stmt.h);
            return false;
        }
        for (size_t i = 0; i < params.size(); ++i) {
            std::string why;
            if (!bindParam(stmt.h, SQLUSMALLINT(i + 1), params[i], buffers[i], why)) {
                std::string op = "parameter " + std::to_string(i + 1);
                if (why.empty())
                    fail(error, op, SQL_HANDLE_STMT, stmt.h);
                else
                    fail(error, op, why);
                return false;
            }
        }
        rc = SQLExecute(stmt.h);
    }
    // SQL_NO_DATA is the answer to an UPDATE or DELETE that matched no row, which is no failure.
    if (!ok(rc) && rc != SQL_NO_DATA) {
        fail(error, "execute", SQL_HANDLE_STMT, stmt.h);
        return false;
    }

    SQLSMALLINT count = 0;
    if (!ok(SQLNumResultCols(stmt.h, &count))) {
        fail(error, "execute", SQL_HANDLE_STMT, stmt.h);
        return false;
    }
    // No result columns, as with INSERT or UPDATE. The changed rows are asked for here alone, so
    // for a SELECT rowCount stays -1.
    if (count <= 0) {
        SQLLEN changed = -1;
        if (rowCount && ok(SQLRowCount(stmt.h, &changed)))
            *rowCount = changed;
        return true;
    }

    std::vector<Column> columns(static_cast<size_t>(count));
    std::vector<Fetch> fetches(static_cast<size_t>(count));
    for (SQLSMALLINT i = 0; i < count; ++i) {
        std::vector<SQLCHAR> name(256);
        SQLSMALLINT nameLen = 0, type = 0, digits = 0, nullable = SQL_NULLABLE_UNKNOWN;
        SQLULEN size = 0;
        rc = SQLDescribeCol(stmt.h, SQLUSMALLINT(i + 1), name.data(), SQLSMALLINT(name.size()), &nameLen,
                            &type, &size, &digits, &nullable);
        // nameLen is the full length without the terminating zero. A name of 300 characters does
        // not fit into 256, so it is asked for again with room for 301.
        if (ok(rc) && size_t(nameLen) >= name.size()) {
            name.resize(size_t(nameLen) + 1);
            rc = SQLDescribeCol(stmt.h, SQLUSMALLINT(i + 1), name.data(), SQLSMALLINT(name.size()), &nameLen,
                                &type, &size, &digits, &nullable);
        }
        if (!ok(rc)) {
            fail(error, "describe", SQL_HANDLE_STMT, stmt.h);
            return false;
        }
        Column& c = columns[size_t(i)];
        c.name = textFromDriver(std::string_view(reinterpret_cast<char*>(name.data()),
                                                 std::min<size_t>(size_t(nameLen), name.size() - 1)));
        c.sqlType = type;
        // A driver that does not know counts as nullable.
        c.nullable = nullable != SQL_NO_NULLS;
        fetches[size_t(i)] = describe(c, size, digits);
    }
    // Handed over before the first row, so the callback can use the columns and an empty result
    // has them too.
    if (columnsOut)
        *columnsOut = columns;

    // One row serves the whole result; a callback that keeps it has to copy it, as execute does.
    Row row(static_cast<size_t>(count));
    for (;;) {
        rc = SQLFetch(stmt.h);
        if (rc == SQL_NO_DATA)
            break;
        if (!ok(rc)) {
            fail(error, "fetch", SQL_HANDLE_STMT, stmt.h);
            return false;
        }
        // Ascending order matters: many drivers let SQLGetData move forward through a row but not
        // back.
        for (SQLSMALLINT i = 0; i < count; ++i) {
            std::string why;
            if (!readValue(stmt.h, SQLUSMALLINT(i + 1), columns[size_t(i)], fetches[size_t(i)], row[size_t(i)],
                           why)) {
                std::string op = "fetch column " + columns[size_t(i)].name;
                if (why.empty())
                    fail(error, op, SQL_HANDLE_STMT, stmt.h);
                else
                    fail(error, op, why);
                return false;
            }
        }
        // A callback that returns false ends the query early, and that still counts as success.
        // Without a callback the rows are read and dropped.
        if (onRow && !onRow(row))
            break;
    }
    return true;
}

bool Connection::execute(std::string_view sql, std::span<const Value> params, ResultSet& result, Error* error)
{
    // Emptied first; if a later fetch fails, the rows read up to then remain in result.
    result = ResultSet();
    return query(
        sql, params,
        [&result](const Row& row) {
            result.rows.push_back(row);
            return true;
        },
        &result.columns, &result.rowCount, error);
}

bool Connection::beginTransaction(Error* error)
{
    std::lock_guard lock(d->mutex);
    // No statement is sent for this: with auto-commit off, the next one opens the transaction,
    // which lasts until commit or rollback.
    return d->setAutoCommit(false, error);
}

bool Connection::commit(Error* error)
{
    std::lock_guard lock(d->mutex);
    return d->endTransaction(SQL_COMMIT, error);
}

bool Connection::rollback(Error* error)
{
    std::lock_guard lock(d->mutex);
    return d->endTransaction(SQL_ROLLBACK, error);
}

}  // namespace xb::odbc
