#include "WFUNX/shell/eventlog.h"

#include "WFUNX/shell/genfname.h"
#include "WFUNX/shell/messagebox.h"
#include "WFUNX/shell/quiettable.h"
#include "WFUNX/shell/tableopen.h"
#include "WFUNX/shell/winapi.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/callstack.h"
#include "platform/macro/guarded.h"
#include "platform/macro/registry.h"
#include "platform/os/os.h"
#include "platform/tools/dates.h"
#include "platform/tools/format.h"

#include <cstdio>
#include <fstream>

namespace zem {

using xb::Value;
namespace dbe = xb::dbe;

namespace {

constexpr const char* kRunError = "RunError";
constexpr const char* kRunErrorAlias = "A_RE";
constexpr size_t kDurchfWidth = 100;

// Set while this thread writes RunError: a message about RunError itself (its open failed, its index
// is damaged) must not start another write, which would fail the same way until the stack overflows.
thread_local bool t_writingRunError = false;

// The row as one line of the fallback: date, time, user, kind, number, operation, description.
std::string fallbackLine(const RunErrorRow& row)
{
    std::string line = xb::Date::today().toDtos() + " " + xb::timeString() + " " + eventLogUser() + " [" + row.art +
                       "] " + xb::trimBlanks(row.msDos) + " " + xb::trimBlanks(row.fehlerCode) + " " + row.durchf;
    if (!row.beschreib.empty())
        line += " | " + row.beschreib;
    if (!row.datei.empty())
        line += " | " + row.datei;
    for (char& c : line)
        if (c == '\r' || c == '\n')
            c = ' ';
    return line;
}

}  // namespace

std::string runErrorFallbackPath() { return GenFname("RUNERROR.LOG", Value("C"), Value("")); }

void writeRunErrorFallback(const RunErrorRow& row)
{
    std::string line = fallbackLine(row);
    std::fprintf(stderr, "RunError: %s\n", line.c_str());
    std::ofstream out(runErrorFallbackPath(), std::ios::app | std::ios::binary);
    if (out)
        out << line << "\r\n";
}

dbe::Structure runErrorStructure()
{
    return {{"USER", 'C', 41, 0},      {"FEHLERDAT", 'D', 8, 0},  {"FEHLERTIME", 'C', 8, 0},
            {"DURCHF", 'C', kDurchfWidth, 0},   {"FEHLERCODE", 'C', 10, 0}, {"DATEI", 'C', 100, 0},
            {"SUBSYSTEM", 'C', 20, 0}, {"SUBCODE", 'C', 5, 0},    {"MS_DOS", 'C', 10, 0},
            {"BESCHREIB", 'C', 200, 0}, {"INFO", 'C', 80, 0},     {"CALLSTACK", 'M', 10, 0},
            {"ART", 'C', 2, 0}};
}

bool RunErrorCreate()
{
    std::string path = GenFname(kRunError, Value("C"), Value("D"));
    return xb::runGuarded([&] { return dbe::DbCreate(path, runErrorStructure()); });
}

std::string eventLogUser() { return xb::trimBlanks(ZemDef().getStr(ZD::User)) + "/" + NetName(); }

namespace {

// An event row: number -1 leaves MS_DOS empty.
RunErrorRow eventRow(double number, const std::string& text, const std::string& kind, std::string callStack)
{
    RunErrorRow row;
    row.callStack = std::move(callStack);
    row.durchf = xb::trimBlanks(text);
    row.info = xb::os::osText();
    row.art = kind;
    if (number != -1)
        row.msDos = xb::xbStr(number, 5, 0);
    return row;
}

// A run-time error ended the open of RunError: reported as NeUse reports a failed open, with message 10;
// the data server's report of it goes to the fallback, since RunError is what it would be logged in.
void reportOpenFailure()
{
    MessageBox box = numberedBox("M", Value(msg::OpenError), false, Value());
    if (ZemDef().getBool(ZD::IsDataServer))
        writeRunErrorFallback(eventRow(box.id, box.text, art::DataServer, ""));
    else
        showMessageBox(box);
    restoreFocus(box);
}

// A blank record, retried while the append lock is held elsewhere (as NeAppend does).
bool appendBlank(dbe::WorkArea& wa)
{
    RetryBudget budget{Value()};
    while (budget.more()) {
        if (wa.append(true))
            return true;
        if (!wa.netError())
            return false;
        budget.spend(kAppendPause);
    }
    return false;
}

// A text in rows of at most width characters (UTF-8 sequences kept whole), each broken before a blank
// where the row holds one, so that no word is split (a word longer than a row is cut): the blanks begin
// the next row, and the rows with their trailing blanks taken off give the text again. One empty piece
// for "".
std::vector<std::string> pieces(const std::string& text, size_t width)
{
    std::vector<std::string> out;
    for (size_t start = 0;;) {
        size_t end = start, chars = 0, blank = 0;
        while (end < text.size() && chars < width) {
            ++end;
            while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
                ++end;  // inside a character
            ++chars;
            if (end < text.size() && text[end] == ' ' && text[end - 1] != ' ')
                blank = end;
        }
        if (end >= text.size()) {
            out.push_back(text.substr(start));
            return out;
        }
        const size_t cut = blank > start ? blank : end;
        out.push_back(text.substr(start, cut - start));
        start = cut;
    }
}

// Appends the row to RunError itself; false when the table cannot be opened or written. The table is
// written through the engine: table access reports through messages, which log here. A text longer
// than DURCHF goes on in further rows of the same stamp and kind, broken between words, so that nothing
// of it is lost.
bool appendRunErrorRow(const RunErrorRow& row)
{
    const std::vector<std::string> texts = pieces(row.durchf, kDurchfWidth);
    if (texts.size() > 1) {
        RunErrorRow part = row;
        part.durchf = texts[0];
        if (!appendRunErrorRow(part))
            return false;
        for (size_t i = 1; i < texts.size(); ++i) {
            RunErrorRow more;
            more.durchf = texts[i];
            more.art = row.art;
            more.msDos = row.msDos;
            if (!appendRunErrorRow(more))
                return false;
        }
        return true;
    }
    QuietTable table(kRunError, kRunErrorAlias, "C");
    if (!table.ok()) {
        // A sharing conflict the retries did not outlast is no error to report.
        if (table.error())
            reportOpenFailure();
        return false;
    }
    dbe::WorkArea* wa = dbe::areaByAlias(kRunErrorAlias);
    if (!wa)
        return false;
    bool written = xb::runGuarded([&] {
        if (!appendBlank(*wa))
            return false;
        dbe::DbSelectArea(kRunErrorAlias);
        auto put = [](const char* field, const Value& v) {
            if (dbe::FieldPos(field) > 0)
                dbe::FieldPut(field, v);
        };
        put("USER", Value(eventLogUser()));
        put("FEHLERDAT", Value(xb::Date::today()));
        put("FEHLERTIME", Value(xb::timeString()));
        put("DURCHF", Value(row.durchf));
        put("FEHLERCODE", Value(row.fehlerCode));
        put("DATEI", Value(row.datei));
        put("SUBSYSTEM", Value(row.subSystem));
        put("SUBCODE", Value(row.subCode));
        if (!row.msDos.empty())
            put("MS_DOS", Value(row.msDos));
        put("BESCHREIB", Value(row.beschreib));
        put("INFO", Value(row.info));
        put("ART", Value(row.art));
        put("CALLSTACK", Value(row.callStack));
        return true;
    });
    bool committed = wa->commit();
    wa->unlock();
    return written && committed;
}

}  // namespace

bool appendRunError(const RunErrorRow& row)
{
    if (t_writingRunError) {
        writeRunErrorFallback(row);
        return false;
    }
    t_writingRunError = true;
    struct Reset {
        ~Reset() { t_writingRunError = false; }
    } reset;
    bool ok = appendRunErrorRow(row);
    if (!ok)
        writeRunErrorFallback(row);
    return ok;
}

void ZemWriteEp(double number, const std::string& text, const std::string& kind, const Value& callStack)
{
    OXA_PROC("ZEMWRITEEP");
    // Level 0 is this writer and level 1 its caller: the stack starts at the caller's caller.
    appendRunError(eventRow(number, text, kind, callStack.isString() ? callStack.asStr() : xb::callStackText(2)));
}

namespace {

Value fnZemWriteEp(xb::Args args)
{
    ZemWriteEp(xb::arg(args, 0).isNumeric() ? xb::arg(args, 0).asNum() : -1, xb::arg(args, 1).toStr(),
               xb::arg(args, 2).toStr(), xb::arg(args, 3));
    return Value();
}

}  // namespace

void registerEventLogFunctions() { xb::registerFunction("ZemWriteEp", fnZemWriteEp); }

}  // namespace zem
