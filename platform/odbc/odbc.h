// A connection to an SQL database through the ODBC driver manager (unixODBC): connect with a connection
// string, run one statement with ? parameters, read its rows as Values. Failure is a result carrying the
// driver's diagnostic text; nothing here throws.
#pragma once

#include "platform/value/value.h"

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace xb::odbc {

// One diagnostic record of the driver: SQLSTATE, the driver's own error number and its text.
struct Diagnostic {
    std::string sqlState;
    long nativeCode = 0;
    std::string message;
};

struct Error {
    std::string operation;  // what failed: "connect", "execute", "fetch", "parameter 2", …
    std::vector<Diagnostic> diagnostics;

    // "execute: [42000] near "SELEC": syntax error (1)"; several records are joined by "; ".
    std::string text() const;
    // The first record's native code, 0 when there is none.
    long nativeCode() const;
};

// A result column as the table engine describes a field: name, type letter C N D L M, length, decimals.
struct Column {
    std::string name;
    char type = 'C';
    int len = 0;
    int dec = 0;
    int sqlType = 0;  // the driver's SQL data type, for callers that need more than the letter
    bool nullable = true;
};

using Row = std::vector<Value>;

struct ResultSet {
    std::vector<Column> columns;  // empty for a statement that returns no rows
    std::vector<Row> rows;
    long long rowCount = -1;  // rows changed by INSERT / UPDATE / DELETE; -1 when the driver does not say
};

// Called for each fetched row; returning false stops the fetch (the statement still succeeds).
using RowFn = std::function<bool(const Row&)>;

// The connection string as given to the driver manager: the runtime's own "DBE=…" piece is dropped,
// every other piece is kept as written.
std::string driverConnectString(std::string_view connect);

// Text read from the database is UTF-8 when it is valid UTF-8, else Windows-1252 (what a Windows SQL
// server's ANSI code page gives); text sent to it is UTF-8.
std::string textFromDriver(std::string_view bytes);

// A DECIMAL / NUMERIC value as the driver writes it ("-12.50", blanks and a leading "+" allowed) as a
// number of the column's length and decimals; false when the text is no number.
bool numberFromDriver(std::string_view text, int len, int dec, Value& out);

// One connection. Every call takes the connection's lock, so threads sharing it run one statement at a
// time; the row callback runs under that lock and may itself run statements on the same connection.
class Connection {
public:
    Connection();
    ~Connection();  // disconnects
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Connects without prompting; an open connection is closed first. The password of the connection
    // string never appears in the error.
    bool connect(std::string_view connect, Error* error = nullptr);
    bool isConnected() const;
    // Closes the connection (open transactions are rolled back by the driver); harmless when closed.
    void disconnect();

    // Runs one statement; params bind to its ? markers in order (NIL binds NULL, an empty date NULL,
    // a number with no decimals an integer). columns receives the result's columns (empty when the
    // statement returns no rows), rowCount the rows changed.
    bool query(std::string_view sql, std::span<const Value> params, const RowFn& onRow,
               std::vector<Column>* columns, long long* rowCount, Error* error = nullptr);
    // The same, keeping every row.
    bool execute(std::string_view sql, std::span<const Value> params, ResultSet& result,
                 Error* error = nullptr);
    bool execute(std::string_view sql, ResultSet& result, Error* error = nullptr)
    {
        return execute(sql, {}, result, error);
    }

    // Manual commit: begin switches auto-commit off until commit or rollback ends the transaction.
    bool beginTransaction(Error* error = nullptr);
    bool commit(Error* error = nullptr);
    bool rollback(Error* error = nullptr);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

}  // namespace xb::odbc
