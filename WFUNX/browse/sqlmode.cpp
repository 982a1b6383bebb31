/*
 * Builds, runs and shows an SQL search for a browse. TBExecuteSQL reads the rows of a task,
 * TbSqlCriteria checks them and turns them into condition objects, TbSqlStatement turns those into
 * text and bound values, and runInto streams the answer into a ResultTable. The browse changes
 * over to the new table only once that table is complete, so a refused condition or failed query
 * leaves it on the table it showed before. An earlier result is closed last, after columns and
 * position have moved on. The alias, "SQL", browse number, "_" and run counter, is what later
 * marks a table as such a result.
 */
#include "WFUNX/browse/sqlmode.h"

#include "WFUNX/browse/inalias.h"
#include "WFUNX/browse/upcalls.h"
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/registry/aliases.h"
#include "WFUNX/registry/aliasslots.h"
#include "WFUNX/shell/eventlog.h"
#include "WFUNX/shell/memotext.h"
#include "WFUNX/shell/messages.h"
#include "WFUNX/shell/odbcsession.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/tablecreate.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/registry.h"
#include "platform/odbc/dacsession.h"
#include "platform/os/os.h"
#include "platform/tools/format.h"
#include "platform/value/codepage.h"
#include "platform/value/collation.h"
#include "platform/value/text.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>

namespace zem {

namespace dbe = xb::dbe;

namespace {

std::string trimmedUpperText(const std::string& s) { return xb::upperUtf8(xb::trimBlanks(s)); }

// Table and column names go into the statement's text: only plain names do.
bool plainName(const std::string& s)
{
    // The cast matters: isdigit and isalnum are undefined for a negative char, which a UTF-8 byte
    // can be.
    if (s.empty() || std::isdigit(static_cast<unsigned char>(s[0])))
        return false;
    // A dot, blank, quote or hyphen fails the test, so "KUNDEN_2" passes while "DB.KUNDEN" does
    // not.
    return std::all_of(s.begin(), s.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

bool knownOperator(const std::string& op)
{
    return std::any_of(std::begin(sqlmode::kOperators), std::end(sqlmode::kOperators),
                       [&](const char* known) { return op == known; });
}

Value member(const Value& obj, const char* name)
{
    Value v;
    if (obj.isObject())
        obj.asObject()->getMember(name, v);
    // Stays NIL when obj is not an object.
    return v;
}

}  // namespace

std::string sqlLikeEscaped(const std::string& value)
{
    // Example: "50%_A" becomes "50!%!_A". Working byte by byte is sound for UTF-8, as the bytes of
    // a multibyte character never equal one of these four signs.
    std::string out;
    for (char c : value) {
        if (c == '!' || c == '%' || c == '_' || c == '[')
            out += '!';
        out += c;
    }
    return out;
}

std::vector<Value> TbSqlCriteria(const std::vector<SqlCriterionRow>& rows, const Value& captions,
                                 const std::vector<std::string>& fields, std::vector<std::string>& refused)
{
    std::vector<Value> out;
    for (const SqlCriterionRow& row : rows) {
        const std::string field = trimmedUpperText(row.feld);
        if (field.empty())
            continue;
        std::string column = field;
        // The first entry with this caption wins, and entries with fewer than three elements are
        // passed over. Without a match the row's own field text is taken as the column name.
        if (captions.isArray())
            for (const Value& e : captions.asArray().items)
                if (e.isArray() && e.arrayLen() >= 3 && trimmedUpperText(e[0].toStr()) == field) {
                    column = trimmedUpperText(e[2].toStr());
                    break;
                }
        const std::string op = trimmedUpperText(row.op);
        const bool isField = plainName(column) && std::find(fields.begin(), fields.end(), column) != fields.end();
        // A row without an operator passes even with an unknown column, because TbSqlStatement
        // writes "1=1" for it and leaves the column out of the text. For the others this test is
        // what keeps free text out of the statement.
        if (!op.empty() && (!isField || !knownOperator(op))) {
            refused.push_back(xb::trimBlanks(row.feld) + " " + xb::trimBlanks(row.op) + " " + xb::trimBlanks(row.wert));
            continue;
        }
        // A condition object of the selection engine; without it (a process that skipped the start's check)
        // the row is refused rather than left out.
        const std::shared_ptr<MemberHolder> condition = upcalls::newSelCondition();
        if (!condition) {
            refused.push_back(xb::trimBlanks(row.feld) + " " + xb::trimBlanks(row.op) + " " + xb::trimBlanks(row.wert));
            continue;
        }
        const Value c{xb::ObjectRef(condition)};
        const auto set = [&c](const char* member, const Value& v) { c.asObject()->setMember(member, v); };
        // Only the length of the parameter counts later: "ABCDE" gives CompareLen 5, and "==" then
        // compares with the value brought to five characters. The length is taken in characters,
        // not bytes, after trimming.
        const std::string parameter = trimmedUpperText(row.parameter);
        set("CompareData", Value(trimmedUpperText(row.wert)));
        set("CompareOperator", Value(op));
        set("CompareLogic", Value(trimmedUpperText(row.logik)));
        set("CompareParameter", Value(parameter));
        set("CompareFunction", Value(column));
        set("CompareTyp", Value("C"));
        set("CompareLen", Value(double(xb::utf8Length(parameter))));
        out.push_back(c);
    }
    return out;
}

// File and column names are written as they stand, so the caller must have checked them:
// TBExecuteSQL does it for the file, TbSqlCriteria for the columns. Example: file "kunden" with
// NAME "=" "MEI" linked ODER, then ORT "<>" "ULM", gives "SELECT * FROM KUNDEN WHERE NAME LIKE ?
// ESCAPE '!' OR ORT<>?" with "MEI%" and "ULM". No brackets are set, so SQL binds AND before OR.
SqlStatement TbSqlStatement(const std::string& file, const std::vector<Value>& criteria)
{
    SqlStatement s;
    s.text = "SELECT * FROM " + xb::upperAscii(file);
    std::string link;
    for (size_t i = 0; i < criteria.size(); ++i) {
        const Value& c = criteria[i];
        const std::string column = member(c, "CompareFunction").toStr();
        const std::string op = member(c, "CompareOperator").toStr();
        std::string data = member(c, "CompareData").toStr();
        // The lower bound of 0 keeps a negative number from becoming a huge size_t.
        const size_t len = size_t(std::max(0.0, member(c, "CompareLen").toNum()));
        // With a length set, an empty value becomes that many blanks here and so does not reach
        // the single blank below.
        if (op == "==" && len > 0)
            data = xb::padR(data, len);
        else if (data.empty())
            data = " ";
        // link comes from the condition before this one, so the logic of the last condition has no
        // effect.
        s.text += i == 0 ? " WHERE " : link;
        if (op.empty()) {
            s.text += "1=1";
        } else if (op == "=" || op == "$" || op == "!$") {
            s.text += column + (op == "!$" ? " NOT LIKE ? ESCAPE '!'" : " LIKE ? ESCAPE '!'");
            // The value is escaped before the wildcards are added, so only these act as wildcards:
            // "A_1" becomes "A!_1%" for "=" and "%A!_1%" for "$" and "!$".
            s.params.push_back(Value((op == "=" ? "" : "%") + sqlLikeEscaped(data) + "%"));
        } else {
            // "==" (exactly equal) is SQL's "=".
            s.text += column + (op == "==" ? "=" : op) + "?";
            s.params.push_back(Value(data));
        }
        const std::string logic = member(c, "CompareLogic").toStr();
        // An empty or unknown link counts as AND.
        link = logic == "ODER" || logic == "OR" ? " OR " : " AND ";
    }
    return s;
}

namespace {

constexpr const char* kResultPrefix = "SQL";

// The result alias of a browse: "SQL" + browse number + "_" + a run counter.
std::string resultAliasPrefix(int number) { return kResultPrefix + std::to_string(std::max(number, 0)) + "_"; }

// The file of a result table: temporary folder, user number, alias, process (one user may work on two
// stations sharing the folder).
std::string resultPath(const std::string& alias)
{
    // dropResult works out the path again from the alias, so the user number must stay the same
    // between creating a table and dropping it.
    return xb::os::tempPath() + ZemDef().getStr(ZD::UserNr) + alias + "_" + std::to_string(long(getpid())) + ".dbf";
}

// Closes a result table and removes its files.
void dropResult(const std::string& alias)
{
    // The alias may not be open, for instance when the run failed before its table was made; the
    // files are then still removed.
    if (dbe::Select(alias) > 0) {
        const int previous = dbe::Select();
        // DbCloseArea works on the current area, so the result's area is selected first and the
        // caller's selection is put back afterwards.
        dbe::DbSelectArea(alias);
        dbe::DbCloseArea();
        dbe::DbSelectArea(previous);
    }
    // Errors are collected here and ignored: a missing file, such as the memo file of a table
    // without memo fields, must not throw, also because the destructor of ResultTable comes
    // through here.
    std::error_code ec;
    const std::string path = resultPath(alias);
    std::filesystem::remove(path, ec);
    // Replaces the four characters ".dbf" by the extension of the memo file.
    std::filesystem::remove(path.substr(0, path.size() - 4) + ".fpt", ec);
}

// The result columns as table fields: names a table can have (unique, at most ten characters), lengths
// it can store.
dbe::Structure resultStructure(const std::vector<xb::odbc::Column>& columns)
{
    dbe::Structure fields;
    std::set<std::string> used;
    for (size_t i = 0; i < columns.size(); ++i) {
        const auto& c = columns[i];
        std::string name;
        // Each byte that is no letter or digit becomes "_", so a name such as "SUM(X)" turns into
        // "SUM_X_".
        for (char ch : xb::upperAscii(c.name))
            name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        // A field name must not start with a digit: "2ND" becomes "F2ND", and an empty name
        // becomes "F".
        if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0])))
            name = "F" + name;
        name = name.substr(0, 10);
        // Each try puts a number at the end, shortening the name so that it stays within ten
        // characters. A second "CUSTOMER_N" becomes "CUSTOMER_2". The number is added to the name
        // of the last try, so three columns "ID" become "ID", "ID2" and "ID23".
        for (int n = 2; !used.insert(name).second; ++n) {
            const std::string tail = std::to_string(n);
            name = name.substr(0, std::min(name.size(), 10 - tail.size())) + tail;
        }
        dbe::FieldDesc f;
        f.name = name;
        f.type = c.type;
        f.len = c.len;
        f.dec = c.dec;
        // Decimals leave room for the point and one digit before it: length 5 allows at most 3
        // decimals, lengths 1 and 2 allow none. Types other than N and C keep the length the query
        // reported.
        if (f.type == 'N') {
            f.len = std::clamp(f.len, 1, 20);
            f.dec = std::clamp(f.dec, 0, std::max(0, f.len - 2));
        } else if (f.type == 'C') {
            f.len = std::clamp(f.len, 1, 254);
        }
        fields.push_back(f);
    }
    return fields;
}

// The temporary result table of one run: created on the first row (or at the end for none), filled row
// by row, open exclusively under its alias.
class ResultTable {
public:
    // path_ is declared before alias_ and so is initialised first; swapping the two members would
    // make resultPath read an alias already moved from.
    explicit ResultTable(std::string alias) : path_(resultPath(alias)), alias_(std::move(alias)) {}
    // Every early return of a run thus closes the table and removes its files, unless keep() was
    // called.
    ~ResultTable()
    {
        if (!kept_)
            drop();
    }
    bool add(const std::vector<xb::odbc::Column>& columns, const xb::odbc::Row* row)
    {
        // Creation waits until here because the columns are known only once the query delivers. A
        // null row just makes sure that the table exists.
        if (!wa_ && !open(columns))
            return false;
        if (!row)
            return true;
        if (!wa_->append()) {
            why_ = "die Ergebnistabelle nimmt keinen Satz auf";
            return false;
        }
        for (size_t i = 0; i < row->size() && int(i) < wa_->fieldCount(); ++i) {
            // A NIL value is skipped, which leaves the field as append() made it. Field positions
            // count from 1, row values from 0.
            const Value& v = (*row)[i];
            if (v.isNil())
                continue;
            const int pos = int(i) + 1;
            // A character field takes only text, so numbers, dates and the like are converted
            // first; values for other field types go in unchanged.
            const Value stored = wa_->field(pos).type == 'C' && !v.isString() ? Value(v.toStr()) : v;
            if (!wa_->fieldPut(pos, stored)) {
                why_ = "der Wert der Spalte " + columns[i].name + " passt nicht in die Ergebnistabelle";
                return false;
            }
        }
        return true;
    }
    const std::string& why() const { return why_; }
    const std::string& alias() const { return alias_; }
    // The table stays open for the browse.
    void keep()
    {
        // A failed commit is only logged; the table is kept and shown all the same.
        if (wa_ && !wa_->commit())
            ZemWriteEp(-1, "SQL-Ergebnis nicht gespeichert: " + alias_, art::Program);
        kept_ = true;
    }

private:
    bool open(const std::vector<xb::odbc::Column>& columns)
    {
        xb::ErrorRef err;
        // err stays empty when there are no columns, since createTable is then not called; the
        // message falls back to that case.
        if (columns.empty() || !dbe::createTable(path_, resultStructure(columns), err)) {
            why_ = err ? err->description : "die Abfrage liefert keine Spalten";
            return false;
        }
        // The new area becomes the current one on opening. The former selection is restored on
        // success and on failure, as this runs in the middle of the query.
        const int previous = dbe::Select();
        if (dbe::DbUseArea(true, "FOXCDX", path_, alias_, false, false))
            wa_ = dbe::current();
        dbe::DbSelectArea(previous);
        if (!wa_)
            why_ = "die Ergebnistabelle " + path_ + " lässt sich nicht öffnen";
        return wa_ != nullptr;
    }
    void drop()
    {
        // The pointer is cleared first because closing the area makes it invalid.
        wa_ = nullptr;
        dropResult(alias_);
    }

    std::string path_, alias_, why_;
    // Borrowed from the table engine and not deleted here; null until open() succeeds.
    dbe::WorkArea* wa_ = nullptr;
    bool kept_ = false;
};

// Runs the statement on the application's connection into table; false with the reason in why.
bool runInto(const SqlStatement& statement, ResultTable& table, std::string& why)
{
    // Returning here skips ZemEndDacSession, which is called only after a successful open.
    if (!ZemopenDacsession()) {
        why = "keine Verbindung zur SQL-Datenbank";
        return false;
    }
    const Value held = ZemDef().get(ZD::DacSession);
    // session points into the object that held refers to, so held must stay in scope until the
    // query is over.
    auto* session = held.isObject() ? dynamic_cast<xb::odbc::DacSession*>(held.asObject().get()) : nullptr;
    std::vector<xb::odbc::Column> columns;
    xb::odbc::Error error;
    // Keeps the outcome of the last add(), which is also the callback's answer to the query, so
    // that a storing error can be told from a database error afterwards.
    bool stored = true;
    ZemDef().ZemStartWait();
    const bool ran = session && session->connection().query(
                                    statement.text, statement.params,
                                    [&](const xb::odbc::Row& row) { return stored = table.add(columns, &row); },
                                    &columns, nullptr, &error);
    // The wait state and the session are ended before any result is checked, so that both failure
    // returns below leave them closed.
    ZemDef().ZemEndWait();
    ZemDef().ZemEndDacSession();
    if (!ran) {
        why = session ? error.text() : "keine Verbindung zur SQL-Datenbank";
        return false;
    }
    // The call with a null row creates an empty table when the query gave no rows; otherwise it
    // changes nothing.
    if (!stored || !table.add(columns, nullptr)) {
        why = table.why();
        return false;
    }
    return true;
}

// The conditions of a task from TasksE, in the order of its first tag; false when it cannot be opened
// (NeUse has said so).
bool readConditions(const std::string& refNr, std::vector<SqlCriterionRow>& rows)
{
    const int previous = dbe::Select();
    if (!NeUse(Value("TasksE"), Value(), Value("D"))) {
        dbe::DbSelectArea(previous);
        return false;
    }
    dbe::WorkArea* wa = dbe::current();
    // A field missing from the table reads as empty text.
    auto text = [wa](const char* name) {
        const int pos = wa->fieldPos(name);
        return pos ? wa->fieldGet(pos).toStr() : std::string();
    };
    // Starts at the first record of the task and stops at the first with another REFERENZ, which
    // relies on the order keeping a task's records together. refNr must come in trimmed, as the
    // stored value is trimmed before comparing.
    for (bool found = dbe::DbSeek(Value(refNr)); found && !wa->eof() && xb::trimBlanks(text("REFERENZ")) == refNr;
         wa->skip(1))
        rows.push_back({text("FELD"), text("WERT"), text("OPERATOR"), text("LOGIK"), text("PARAMETER")});
    dbe::DbCloseArea();
    dbe::DbSelectArea(previous);
    return true;
}

// The log receives the details in what, such as the statement text; the user's message shows only
// the reason.
void refuse(int number, const std::string& why, const std::string& what)
{
    ZemWriteEp(number, "TBExecuteSQL: " + why + " (" + what + ")", "SQL");
    Mess(Value(number), Value(why));
}

}  // namespace

void XbpZemBrowse::TBExecuteSQL(const Value& refNrArg)
{
    const std::string refNr = xb::trimBlanks(refNrArg.toStr());
    const std::string file = trimmedUpper(m(TB::TBSearchFile));
    std::vector<SqlCriterionRow> rows;
    // A task without a number or without conditions ends here with no message, and the browse
    // stays as it is.
    if (refNr.empty() || !readConditions(refNr, rows) || rows.empty())
        return;

    // Taken from the table shown now, in upper case to match the column names. Without an open
    // table the list is empty, and each row with an operator is then refused.
    std::vector<std::string> fields;
    if (dbe::WorkArea* wa = alias().empty() ? nullptr : dbe::areaByAlias(alias()))
        for (int i = 1; i <= wa->fieldCount(); ++i)
            fields.push_back(xb::upperAscii(wa->field(i).name));
    std::vector<std::string> refused;
    // The clipboard profiles' column list belongs to the browse tools.
    const std::vector<Value> criteria =
        TbSqlCriteria(rows, upcalls::colConfigArr(Value(file), Value(false), Value()), fields, refused);
    // One refused row stops the whole run, because leaving it out would give a different result
    // from the one the task describes.
    if (!refused.empty()) {
        std::string list;
        for (const std::string& r : refused)
            list += (list.empty() ? "" : "; ") + r;
        refuse(sqlmode::CriterionRefused, list, "Aufgabe " + refNr);
        return;
    }
    if (!plainName(file)) {
        refuse(sqlmode::StatementFailed, "kein gültiger Tabellenname: " + file, "Aufgabe " + refNr);
        return;
    }
    const SqlStatement statement = TbSqlStatement(file, criteria);

    // Shared by all browses of the process, so a new result never takes the alias of the one still
    // open. Browse 12 in the first run gets "SQL12_1".
    static int runs = 0;
    const std::string resultAlias = resultAliasPrefix(proNr()) + std::to_string(++runs);
    ResultTable table(resultAlias);
    std::string why;
    if (!runInto(statement, table, why)) {
        refuse(sqlmode::StatementFailed, why, statement.text);
        return;
    }
    // Must come before the browse takes over the alias; otherwise the destructor of table would
    // remove the files under it.
    table.keep();

    const std::string previous = alias();
    // The "_" in the prefix keeps browse 1 apart from browse 12: "SQL12_3" does not start with
    // "SQL1_".
    const bool previousResult = previous.starts_with(resultAliasPrefix(proNr()));
    m(TB::TbAlias) = Value(resultAlias);
    // Only an earlier result gives up its alias entry; the browse's ordinary table stays
    // registered and open.
    if (previousResult)
        MskAliasRemove(m(TB::TBProNr), Value(previous));
    MskAliasAdd(m(TB::TBProNr), Value(resultAlias), Value(slot::SqlResult));
    // Marks are record numbers of the table shown before.
    TbArrdelete(Value(0), Value(), Value(false));
    // The columns are rebuilt for the new alias before the browse is positioned and painted.
    applySqlColumns();
    TBGOTop();
    if (isCreated()) {
        refreshAll();
        // Ends as soon as the browse is stable; the limit keeps one that does not settle from
        // blocking the program.
        for (int i = 0; i < 50 && !forceStable(); ++i) {
        }
    }
    // Closed last, since up to this point columns and position could still refer to the old table.
    if (previousResult)
        dropResult(previous);
}

void XbpZemBrowse::dropSqlResult()
{
    // A browse showing its ordinary table is left alone, so the call does no harm when no SQL
    // search ran.
    if (!alias().starts_with(resultAliasPrefix(proNr())))
        return;
    MskAliasRemove(m(TB::TBProNr), m(TB::TbAlias));
    dropResult(alias());
}

// Chooses the columns in this order: standard columns, the columns shown so far, then every field
// of the result except memos.
void XbpZemBrowse::applySqlColumns()
{
    auto blank = [](const Value& v) { return !v.isString() || xb::alltrim(v.asStr()).empty(); };
    // TbColumns may fill in the standard columns, which is why they are tested again below.
    if (blank(m(TB::TbStdCols)))
        TbColumns();
    Value defs;
    if (!blank(m(TB::TbStdCols))) {
        // Only the browse registered under its number can be served by the column profiles, which
        // are addressed by that number; another instance builds its columns here itself.
        if (find(m(TB::TBProNr)).get() == this) {
            // The column profiles belong to the browse tools.
            upcalls::twAct(Value(), Value(true), m(TB::TBProNr), Value(false));
            return;
        }
        defs = MemotoA(m(TB::TbStdCols).asStr());
    } else if (!blank(m(TB::TbActCols))) {
        // Without standard columns: the columns shown so far.
        defs = MemotoA(m(TB::TbActCols).asStr());
    }
    // Also reached when a stored column text yields no entries, so a damaged or empty definition
    // falls back to the table's own fields.
    if (!defs.isArray() || defs.arrayLen() == 0) {
        std::vector<Value> list;
        if (dbe::WorkArea* wa = dbe::areaByAlias(alias()))
            for (int i = 1; i <= wa->fieldCount(); ++i)
                if (wa->field(i).type != 'M')
                    list.push_back(Value::array({Value(wa->field(i).name), Value(""), Value(wa->field(i).name)}));
        defs = Value::array(std::move(list));
    }
    TbGenColumns(Value::array({defs}), Value(true), Value(false));
}

// Makes TBExecuteSQL callable by name on the browse object; the call returns NIL whether or not
// the run succeeded.
void XbpZemBrowse::addSqlMethods(xb::ClassTable<XbpZemBrowse>& c)
{
    c.method("TBExecuteSQL", [](XbpZemBrowse& b, xb::Args a) {
        b.TBExecuteSQL(xb::arg(a, 0));
        return Value();
    });
}

}  // namespace zem
