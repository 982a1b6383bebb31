// SQL mode of a list: the conditions of a task (table TasksE) become one SELECT over the browsed table on
// the application's SQL connection, every compare value bound to a ? marker, never written into the
// text; the rows it returns are copied into a temporary table that the browse then shows. GUI thread.
#pragma once

#include "platform/value/value.h"

#include <string>
#include <vector>

namespace zem {

using xb::Value;

namespace sqlmode {
constexpr int CriterionRefused = 2109;  // a condition names no field of the table or has no SQL comparison
constexpr int StatementFailed = 2110;   // no connection, or the database refused the statement
// The comparisons a condition may use.
inline constexpr const char* kOperators[] = {"=", "==", "<>", "<", "<=", ">", ">=", "$", "!$"};
}  // namespace sqlmode

// One condition row of TasksE as stored.
struct SqlCriterionRow {
    std::string feld, wert, op, logik, parameter;
};

// The conditions (ZemTbSelParameter objects) of rows, in order; a row with an empty field is skipped.
// A field that equals a caption of captions (entries {caption, picture, field name}; trimmed, upper
// case) becomes that entry's field name. A row whose column is none of fields (upper case) or whose
// operator is not in sqlmode::kOperators is refused: its description goes to refused and it gives no
// object. An empty operator tests nothing: the condition is always true.
std::vector<Value> TbSqlCriteria(const std::vector<SqlCriterionRow>& rows, const Value& captions,
                                 const std::vector<std::string>& fields, std::vector<std::string>& refused);

// A statement and the values bound to its ? markers, in order.
struct SqlStatement {
    std::string text;
    std::vector<Value> params;
};

// "SELECT * FROM FILE", with the conditions after " WHERE ", joined by " OR " after a condition linked
// "ODER"/"OR", else by " AND ". "=" is a prefix match and "$"/"!$" a (not-)contains match through LIKE
// with "!" as escape character; "==" compares with the value padded or cut to CompareLen when that is
// set; any other empty value is compared with one blank.
SqlStatement TbSqlStatement(const std::string& file, const std::vector<Value>& criteria);

// The LIKE pattern text of a value: "!", "%", "_" and "[" each preceded by "!".
std::string sqlLikeEscaped(const std::string& value);

}  // namespace zem
