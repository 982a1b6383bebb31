// oxatool dbf: inspect and repair tables. One function per subcommand, listed in kCommands.
#include "app/oxatool.h"
#include "app/oxatool_dbf_index.h"

#include "WFUNX/shell/tableopen.h"
#include "platform/dbe/check.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/fieldcodec.h"
#include "platform/dbe/order.h"
#include "platform/dbe/tablefiles.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/macro.h"
#include "platform/tools/files.h"
#include "platform/tools/format.h"
#include "platform/tools/tools.h"
#include "platform/value/codepage.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace oxatool {

namespace {

using namespace xb;
using namespace xb::dbe;

// Gives back status 1, so that a command can report and leave with "return fail(why)". Status 2
// from usage stands for wrong arguments; eachFile relies on this ranking when it keeps the highest
// status.
int fail(const std::string& text)
{
    std::fprintf(stderr, "oxatool dbf: %s\n", text.c_str());
    return 1;
}

int usage(const std::string& text)
{
    std::fprintf(stderr, "oxatool dbf: %s\n", text.c_str());
    return 2;
}

// Opens a table in the current area of this thread, so that stored texts see its fields. A repair open
// (reading, packing) takes the table without an index that cannot be read, and says so.
WorkArea* useTable(const std::string& file, bool shared, bool readOnly, std::string& why, bool repair = false)
{
    // The repair mode is a setting outside the call, so it is put on just before the open and
    // taken back right after it. The recover block below turns a raised error into false, so the
    // reset is reached after a failed open too.
    setRepairOpen(repair);
    // Alone, the table is asked of a station that keeps it lingering, which lets it go within a moment.
    zem::RetryBudget budget{Value(kAloneTries)};
    // The block may run more than once, as the budget allows. It must therefore report its outcome
    // through the return value and conflict and leave nothing half done between two tries.
    const bool opened = zem::tryOpen(resolveTableFile(file), budget, !shared, [&](bool& conflict) {
        Value outcome = sequence(
            [&] { return Value(DbUseArea(true, "FOXCDX", file, "", shared, readOnly)); },
            [&](const Value& v) {
                // What is raised need not be an error object; then why stays as it was and the
                // general text further down is used. With a file name the message reads "FILE:
                // description".
                if (v.isObject())
                    if (auto e = std::dynamic_pointer_cast<ErrorObject>(v.asObject()))
                        why = e->fileName.empty() ? e->description : e->fileName + ": " + e->description;
                return Value(false);
            });
        // Only a failed open with NetErr() set counts as a conflict with another user. A failure
        // for another reason, such as an unreadable header, is told apart from it here.
        conflict = !outcome.toBool() && NetErr();
        return outcome.toBool();
    });
    setRepairOpen(false);
    if (opened) {
        // The missing index is a warning on standard error, and the open still succeeds. A command
        // that cannot do without the index must ask openFailure() itself, as cmdPack does.
        if (OrderLayer* l = OrderLayer::of(*current()); l && l->openFailure())
            std::fprintf(stderr, "oxatool dbf: opened without its index: %s\n", l->openFailure()->message().c_str());
        return current();
    }
    // The open can also fail by returning false without raising anything; the caller still needs a
    // reason to print.
    if (why.empty())
        why = NetErr() ? file + ": table is in use" : file + ": cannot open";
    return nullptr;
}

// Turns what a recover block received into a message. Any value can be raised, so one that is no
// error object gets a fixed text.
std::string errorText(const Value& v)
{
    if (v.isObject())
        if (auto e = std::dynamic_pointer_cast<ErrorObject>(v.asObject()))
            return e->message();
    return "evaluation stopped";
}

// Tabs, line breaks and backslashes are escaped so that a record stays one line.
std::string escape(std::string_view s)
{
    std::string out;
    for (char c : s) {
        switch (c) {
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\\': out += "\\\\"; break;
        default: out += c;
        }
    }
    return out;
}

// Reverses escape. A backslash takes the next character with it, so a doubled backslash followed
// by t gives one backslash and the letter t, not a tab. Before any other character the backslash
// is dropped; one at the very end of the text stays.
std::string unescape(std::string_view s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        char n = s[++i];
        out += n == 't' ? '\t' : n == 'n' ? '\n' : n == 'r' ? '\r' : n;
    }
    return out;
}

// Text form of a value in a dump. The padding blanks of character fields are cut, so trailing
// blanks do not show. Dates as eight digits, T and F, and the empty text for an empty date are
// forms that parseValue reads back; NIL and the type name in angle brackets are for reading only.
std::string show(const Value& v)
{
    switch (v.type()) {
    case Type::Character: return escape(xb::rtrim(v.asStr()));
    case Type::Numeric: return fixedText(v.asNum(), std::max(v.decimals(), 0));
    case Type::Date: return v.asDate().empty() ? "" : v.asDate().toDtos();
    case Type::Logical: return v.asBool() ? "T" : "F";
    case Type::Nil: return "NIL";
    default: return std::string("<") + v.typeName() + ">";
    }
}

// Runs one subcommand over each file in turn. With several files each one's output follows a line
// "==> FILE <==" (as head and tail mark theirs), a failure does not stop the files after it, and the
// status is the worst of them: checking a whole installation costs one process, not one per table.
template <class One>
int eachFile(const std::vector<std::string>& files, One one)
{
    // One file alone gets no heading line, so its output can be piped on as it is.
    if (files.size() == 1)
        return one(files[0]);
    int status = 0;
    for (const std::string& file : files) {
        std::printf("==> %s <==\n", file.c_str());
        // Standard output is buffered and standard error is not: without the flush, an error
        // message could appear above the heading of its file.
        std::fflush(stdout);
        // With results 0, 1 and 0 the command ends with 1: a later success does not hide an
        // earlier failure.
        status = std::max(status, one(file));
        // Each table is closed before the next opens: nothing one left behind plays into the next.
        DbCloseAll();
        std::fflush(stdout);
    }
    return status;
}

// Opens shared and read-only, so others can go on working with the table, and as a repair open, so
// a damaged index does not keep the header from being shown.
int infoOne(const std::string& file)
{
    std::string why;
    WorkArea* wa = useTable(file, true, true, why, true);
    if (!wa)
        return fail(why);
    std::printf("file\t%s\n", wa->path().c_str());
    if (!wa->memoPath().empty())
        std::printf("memo file\t%s\n", wa->memoPath().c_str());
    std::printf("code page\t%s\n", wa->codePage() == CodePage::CP850 ? "850" : "1252");
    std::printf("records\t%u\n", wa->lastRec());
    std::printf("header length\t%u\nrecord length\t%u\n", wa->headerLength(), wa->recordLength());
    std::printf("structural index\t%s\n", wa->structuralIndexFlag() ? "yes" : "no");
    std::printf("fields\t%d\n", wa->fieldCount());
    // One line per field: name, type, length and decimals, separated by tabs.
    for (const FieldDesc& f : wa->structure())
        std::printf("%s\t%c\t%d\t%d\n", f.name.c_str(), f.type, f.len, f.dec);
    return 0;
}

int cmdInfo(std::vector<std::string> args)
{
    if (args.empty())
        return usage("usage: oxatool dbf info FILE...");
    return eachFile(args, infoOne);
}

int dumpOne(const std::string& file, const std::string& filterText, const std::vector<std::string>& exprs)
{
    std::string why;
    WorkArea* wa = useTable(file, true, true, why, true);
    if (!wa)
        return fail(why);
    // Every record, deleted ones marked.
    setDeletedHidden(false);
    // Filter and expressions are compiled before the first record is read, so a syntax error ends
    // the command without a partial listing of this file. Without a filter the value stays NIL,
    // which the loop takes as "pass every record".
    Value filter;
    if (!filterText.empty()) {
        CompileResult r = compileExpression(filterText);
        if (!r.ok())
            return fail("--filter: " + r.error->message());
        filter = r.block;
    }
    std::vector<Value> blocks;
    for (auto& e : exprs) {
        CompileResult r = compileExpression(e);
        if (!r.ok())
            return fail("--expr: " + r.error->message());
        blocks.push_back(r.block);
    }
    // Records in record order: an index, damaged or not, plays no part.
    if (OrderLayer* l = OrderLayer::of(*wa))
        l->setFocus(*wa, 0);
    // Filled in two ways: by a field that cannot be read, which returns false, and by an error
    // raised in a filter or expression, which arrives in the recover block. Both end the dump of
    // this file; lines already printed remain.
    std::string failure;
    Value done = sequence(
        [&] {
            for (wa->goTop(); !wa->eof(); wa->skip(1)) {
                if (!filter.isNil() && !evalBlock(filter).toBool())
                    continue;
                // Each line starts with the record number and a deleted mark ("*" or a blank),
                // then the values, as in 12, *, Meier. Because of these two leading columns a dump
                // line cannot be given to append unchanged.
                std::string line = std::to_string(wa->recNo()) + "\t" + (wa->deleted() ? "*" : " ");
                if (blocks.empty()) {
                    for (int p = 1; p <= wa->fieldCount(); ++p) {
                        Value v;
                        if (!wa->fieldGet(p, v)) {
                            failure = wa->lastError()->description;
                            return Value(false);
                        }
                        line += "\t" + show(v);
                    }
                } else {
                    // The blocks read the fields of the current work area, which is the table
                    // useTable has just opened, at the record the loop stands on.
                    for (auto& b : blocks)
                        line += "\t" + show(evalBlock(b));
                }
                std::printf("%s\n", line.c_str());
            }
            return Value(true);
        },
        [&](const Value& v) {
            failure = errorText(v);
            return Value(false);
        });
    if (!done.toBool())
        return fail(failure);
    return 0;
}

int cmdDump(std::vector<std::string> args)
{
    std::string filterText;
    std::vector<std::string> files, exprs;
    for (size_t i = 0; i < args.size(); ++i) {
        // The option must have a value after it: a --filter in last place falls through to the
        // usage message. A second --filter replaces the first, while each --expr adds a column.
        // The comma expression gives both arms of the conditional the same type, and the final ++i
        // steps over the value.
        if ((args[i] == "--filter" || args[i] == "--expr") && i + 1 < args.size())
            (args[i] == "--filter" ? filterText = args[i + 1] : (exprs.push_back(args[i + 1]), filterText)), ++i;
        else if (args[i].rfind("--", 0) != 0)
            files.push_back(args[i]);
        else
            return usage("usage: oxatool dbf dump FILE... [--filter TEXT] [--expr TEXT]...");
    }
    if (files.empty())
        return usage("usage: oxatool dbf dump FILE... [--filter TEXT] [--expr TEXT]...");
    return eachFile(files, [&](const std::string& file) { return dumpOne(file, filterText, exprs); });
}

// Converts one column of text for field f. On false, why holds the reason and out is not to be
// used. An empty text is accepted for each type handled here: blank, 0, the empty date or false.
bool parseValue(const FieldDesc& f, const std::string& text, Value& out, std::string& why)
{
    switch (f.type) {
    case 'C': {
        // One character of the text takes one byte of the field (in the table's code page): a text
        // longer than the field would be cut.
        size_t chars = 0;
        // Counts UTF-8 characters by leaving out continuation bytes (10xxxxxx), and ignores
        // trailing blanks. "Müller" followed by two blanks is 9 bytes but counts as 6, so it fits
        // a field of length 6. For a text of blanks only, npos + 1 wraps to 0 and the count is 0.
        for (unsigned char c : std::string_view(text).substr(0, text.find_last_not_of(' ') + 1))
            chars += (c & 0xC0) != 0x80;
        if (chars > size_t(f.len)) {
            why = "text of " + std::to_string(chars) + " characters is longer than the field (" +
                  std::to_string(f.len) + ")";
            return false;
        }
        out = Value(text);
        return true;
    }
    // A memo has no fixed width, so there is no length to check.
    case 'M':
        out = Value(text);
        return true;
    case 'N':
    case 'F': {
        if (text.empty()) {
            out = Value(0.0);
            return true;
        }
        char* end = nullptr;
        double d = std::strtod(text.c_str(), &end);
        // The whole text must have been read as a number: "12a" stops at the a and is refused, and
        // so is a text of blanks, where nothing is converted.
        if (*end != '\0') {
            why = "not a number: \"" + text + "\"";
            return false;
        }
        // An empty result is taken to mean that the number does not fit the field, as with 1234 in
        // a field N,3,0.
        if (formatNumber(d, f.len, f.dec).empty()) {
            why = "number " + text + " is too wide for the field (" + std::string(1, f.type) + " " +
                  std::to_string(f.len) + "," + std::to_string(f.dec) + ")";
            return false;
        }
        out = Value(d);
        return true;
    }
    case 'D': {
        int d = 0, m = 0, y = 0;
        // Catches text after the year: "1.2.2024" fills three values and passes, "1.2.2024x" fills
        // a fourth and is refused.
        char tail = 0;
        if (text.empty())
            out = Value(Date());
        else if (text.size() == 8 && std::strspn(text.c_str(), "0123456789") == 8 && !Date::fromDtos(text).empty())
            out = Value(Date::fromDtos(text));
        else if (std::sscanf(text.c_str(), "%d.%d.%d%c", &d, &m, &y, &tail) == 3 && Date::validYmd(y, m, d))
            out = Value(Date::fromYmd(y, m, d));
        else {
            why = "not a date: \"" + text + "\"";
            return false;
        }
        return true;
    }
    case 'L':
        if (text == "T" || text == "t" || text == "J" || text == "j" || text == "Y" || text == "y" || text == ".T.")
            out = Value(true);
        else if (text.empty() || text == "F" || text == "f" || text == "N" || text == "n" || text == ".F.")
            out = Value(false);
        else {
            why = "not a logical: \"" + text + "\"";
            return false;
        }
        return true;
    // Fields of other types refuse even an empty column. A line can still be appended if it ends
    // before such a field.
    default:
        why = std::string("field type ") + f.type + " cannot be written";
        return false;
    }
}

int cmdAppend(std::vector<std::string> args)
{
    if (args.size() != 1)
        return usage("usage: oxatool dbf append FILE < tab-separated UTF-8 lines");
    std::string why;
    WorkArea* wa = useTable(args[0], true, false, why);
    if (!wa)
        return fail(why);
    // Every line is checked before the first record is appended: a line with a value the table cannot
    // hold as given (not of the field's type, a number too wide, a text too long) is refused with a
    // protocol line, the others are appended, and the exit status tells that lines were refused.
    std::vector<std::vector<Value>> rows;
    std::string line;
    size_t refused = 0;
    // n is the number of the input line, counted from 1 and including refused lines, so the
    // message leads to the right place in the input.
    auto refuse = [&](int n, const std::string& text) {
        std::fprintf(stderr, "oxatool dbf: line %d refused: %s\n", n, text.c_str());
        ++refused;
    };
    for (int n = 1; std::getline(std::cin, line); ++n) {
        // Input with CRLF line ends would otherwise carry the CR into the last column.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::vector<std::string> cols;
        size_t start = 0;
        for (;;) {
            // The line is split first and each part unescaped afterwards, so an escaped tab inside
            // a value does not start a new column. An empty line still gives one column, an empty
            // one.
            size_t tab = line.find('\t', start);
            cols.push_back(unescape(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start)));
            if (tab == std::string::npos)
                break;
            start = tab + 1;
        }
        // Fewer columns than fields are allowed: the remaining fields keep what append() gives a
        // new record.
        if (int(cols.size()) > wa->fieldCount()) {
            refuse(n, std::to_string(cols.size()) + " values for " + std::to_string(wa->fieldCount()) + " fields");
            continue;
        }
        std::vector<Value> row;
        for (size_t i = 0; i < cols.size(); ++i) {
            Value v;
            if (!parseValue(wa->field(int(i + 1)), cols[i], v, why)) {
                refuse(n, "field " + wa->field(int(i + 1)).name + ": " + why);
                break;
            }
            row.push_back(v);
        }
        // The loop above breaks at the first bad value, so a row shorter than its columns marks a
        // refused line and is not kept.
        if (row.size() == cols.size())
            rows.push_back(std::move(row));
    }
    size_t lost = 0;
    // Column i goes to field i + 1, as field positions count from 1. If no record can be added,
    // the command leaves at once, before the unlock and commit below.
    for (auto& row : rows) {
        if (!wa->append())
            return fail(wa->lastError()->description);
        for (size_t i = 0; i < row.size(); ++i)
            if (!wa->fieldPut(int(i + 1), row[i]))
                std::fprintf(stderr, "oxatool dbf: record %u: %s\n", wa->recNo(), wa->lastError()->description.c_str());
    }
    lost = wa->lostCharacters();
    if (!wa->unlock() || !wa->commit())
        return fail(wa->lastError()->description);
    // Empty input reports "0 records appended", but when every line was refused only the refusal
    // is told. With three lines, one of them bad, this prints 2 records, then reports 1 line
    // refused and ends with status 1.
    if (!rows.empty() || refused == 0)
        std::printf("%zu records appended\n", rows.size());
    if (lost > 0)
        std::fprintf(stderr, "oxatool dbf: %zu characters are not in the table's code page and became \"?\"\n", lost);
    if (refused > 0)
        return fail(std::to_string(refused) + (refused == 1 ? " line" : " lines") + " refused");
    return 0;
}

int cmdCreate(std::vector<std::string> args)
{
    if (args.size() != 3 || args[1] != "--fields")
        return usage("usage: oxatool dbf create FILE --fields \"NAME,C,30;KUNR,N,5,0;...\"");
    Structure fields;
    size_t start = 0;
    std::string fieldList = args[2];
    // The last part sets start to size + 1, which ends the loop. The comparison with <= lets a
    // list that ends in ";" run once more with an empty part, which is skipped.
    while (start <= fieldList.size()) {
        size_t semi = fieldList.find(';', start);
        std::string part = fieldList.substr(start, semi == std::string::npos ? std::string::npos : semi - start);
        start = semi == std::string::npos ? fieldList.size() + 1 : semi + 1;
        if (part.empty())
            continue;
        char name[64] = {}, type = 0;
        int len = 0, dec = 0;
        // Name and type are required; length and decimals stay 0 when left out, so "DATUM,D"
        // passes here and validateStructure decides whether such a field is allowed. The width 63
        // leaves room for the terminating zero in name.
        int n = std::sscanf(part.c_str(), " %63[^,] , %c , %d , %d", name, &type, &len, &dec);
        if (n < 2)
            return usage("bad field description \"" + part + "\" (NAME,TYPE,LENGTH[,DECIMALS])");
        fields.push_back({name, type, len, dec, 0});
    }
    std::string why;
    // The whole structure is checked before DbCreate, so a bad field list is refused before any
    // file is made.
    if (!validateStructure(fields, &why))
        return fail(why);
    Value ok = sequence([&] { return Value(DbCreate(args[0], fields)); },
                        [&](const Value& v) {
                            why = errorText(v);
                            return Value(false);
                        });
    return ok.toBool() ? 0 : fail(why);
}

int cmdPack(std::vector<std::string> args)
{
    if (args.size() != 1)
        return usage("usage: oxatool dbf pack FILE");
    std::string why;
    // Packing moves records, so the table is opened exclusively and for writing. The repair open
    // lets a table with an unreadable index get as far as the check below, which tells the user
    // what to do first.
    WorkArea* wa = useTable(args[0], false, false, why, true);
    if (!wa)
        return fail(why);
    // The packed table needs its tags rebuilt: without their definitions the index would be lost.
    if (OrderLayer* l = OrderLayer::of(*wa); l && l->openFailure())
        return fail("the table is not packed: rebuild its index first (oxatool dbf reindex FILE "
                    "--from-dictionary DIR)");
    // Read before the pack, which lowers lastRec(): 100 before and 93 after prints "93 records, 7
    // removed".
    uint32_t before = wa->lastRec();
    // An error raised while packing becomes false here; its text is then taken from the work
    // area's last error, if there is one.
    Value ok = sequence([&] { return Value(wa->pack()); }, [](const Value&) { return Value(false); });
    if (!ok.toBool())
        return fail(wa->lastError() ? wa->lastError()->description : "pack failed");
    std::printf("%u records, %u removed\n", wa->lastRec(), before - wa->lastRec());
    return 0;
}

int checkOne(const std::string& file)
{
    std::vector<std::string> problems = checkTable(file);
    for (auto& p : problems)
        std::printf("%s\n", p.c_str());
    if (problems.empty())
        std::printf("table: no problems found\n");
    int status = problems.empty() ? 0 : 1;
    // The index files beside a sound table are checked too.
    std::string path = xb::resolvePath(file);
    // Cuts the extension to find the index beside the table: data/kunden.dbf gives data/kunden,
    // and with that data/kunden.cdx.
    std::string stem = path.substr(0, path.rfind('.') == std::string::npos ? path.size() : path.rfind('.'));
    // Tags are checked against the records, so with a damaged table their findings would mean
    // little. Here status is still 0, and the result of the tag check becomes the result for the
    // file.
    if (status == 0 && xb::fileExists(stem + ".cdx"))
        status = dbfCheckTags(file);
    return status;
}

int cmdCheck(std::vector<std::string> args)
{
    if (args.empty())
        return usage("usage: oxatool dbf check FILE...");
    return eachFile(args, checkOne);
}

// Fits a command that takes a vector to the plain function pointer in Command. The command is a
// template argument, so each one gets a function of its own and can stand in the table beside the
// index commands, which take argc and argv directly.
template <int (*Run)(std::vector<std::string>)>
int withArgs(int argc, char** argv)
{
    return Run(std::vector<std::string>(argv, argv + argc));
}

// One entry of the command table. run gets the arguments after the subcommand's name; help begins
// with that name, because the usage list prints only "oxatool dbf" before it.
struct Command {
    const char* name;
    int (*run)(int argc, char** argv);
    const char* help;
};

// Every subcommand; the index ones (tags … reindex) live in oxatool_dbf_index.cpp.
const Command kCommands[] = {
    {"info", withArgs<cmdInfo>, "info FILE...                 header, fields, code page, record count"},
    {"dump", withArgs<cmdDump>, "dump FILE... [--filter T] [--expr T]...   records as tab-separated UTF-8"},
    {"create", withArgs<cmdCreate>, "create FILE --fields \"NAME,C,30;KUNR,N,5,0\""},
    {"append", withArgs<cmdAppend>, "append FILE                  tab-separated UTF-8 lines from standard input"},
    {"pack", withArgs<cmdPack>, "pack FILE                    remove deleted records and unused memo space"},
    {"check", withArgs<cmdCheck>, "check FILE...                report every inconsistency (exit 1 on any)"},
    {"tags", dbfTags, "tags FILE                    the tags of the table's indexes"},
    {"walk", dbfWalk, "walk FILE TAG [--filter EXPR] record numbers in the tag's order (those the filter passes)"},
    {"seek", dbfSeek, "seek FILE TAG VALUE [--soft] [--last]   found, eof, record and key number"},
    {"index", dbfIndex, "index FILE TAG KEY [--for T] [--descending] [--unique]   add a tag"},
    {"reindex", dbfReindex, "reindex FILE [--from-dictionary DIR]   rebuild every tag (from the data dictionary)"},
};

}  // namespace

int dbfCommand(int argc, char** argv)
{
    // Both registrations come before any command runs: filters and expressions may call the
    // library's functions, and opening a table needs the table engine.
    xb::registerToolsFunctions();
    xb::dbe::dbeSys();
    if (argc >= 1) {
        // argv[0] is the subcommand's name here, not the program's; the command receives what
        // follows it.
        for (const Command& c : kCommands)
            if (std::strcmp(argv[0], c.name) == 0)
                return c.run(argc - 1, argv + 1);
    }
    // Asked for, the list goes to standard output; after a wrong command, to standard error.
    bool asked = argc >= 1 && std::strcmp(argv[0], "help") == 0;
    FILE* out = asked ? stdout : stderr;
    std::fprintf(out, "usage: oxatool dbf COMMAND ...\n");
    for (const Command& c : kCommands)
        std::fprintf(out, "  oxatool dbf %s\n", c.help);
    // Asking for help is a success; a missing or unknown command counts as wrong arguments.
    return asked ? 0 : 2;
}

}  // namespace oxatool
