/*
 * Writes a run's text protocol through the shell's alternate output and later reads it back for
 * display. The constructor opens the file and writes the two heading lines, line() adds to it, and
 * close() or the destructor ends the output. showProtocol() then decodes the file with
 * readProtocol() and takes the report layer's text window from opening its job to closing it.
 */
#include "W32/subscriptions/protocol.h"

#include "WFUNX/output/llbinding.h"
#include "WFUNX/output/printjob.h"
#include "WFUNX/shell/alternate.h"
#include "WFUNX/shell/messages.h"
#include "platform/macro/registry.h"
#include "platform/tools/dates.h"
#include "platform/value/codepage.h"
#include "platform/value/text.h"

#include <fstream>
#include <sstream>

namespace w32::subscriptions {

using xb::Value;

RunProtocol::RunProtocol(std::string file, const std::string& title, xb::Date day, const std::string& user)
    : file_(std::move(file))
{
    open_ = zem::NeAlternate(Value(file_), false, Value("850"));
    // Starts as the result of opening; line() can only lower it, so one failed write leaves ok()
    // false even when later lines succeed.
    ok_ = open_;
    line(title + xb::dtoc(day));
    line("Benutzer " + user);
}

RunProtocol::~RunProtocol() { close(); }

void RunProtocol::line(const std::string& text)
{
    if (open_ && !zem::WAlternate(text))
        ok_ = false;
}

void RunProtocol::close()
{
    if (!open_)
        return;
    // Cleared before the output is closed, so the destructor finds nothing left to do after an
    // explicit close().
    open_ = false;
    zem::NeAlternate(Value());
}

bool readProtocol(const std::string& file, std::string& text)
{
    // Binary, because text mode on Windows would turn CR LF into LF and stop at a Ctrl+Z byte.
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    text = xb::toUtf8(bytes.str(), xb::CodePage::CP850);
    return true;
}

namespace {

constexpr int kDocumentTitle = 3;  // the job's option string of its document title

// The first line that holds more than blanks.
std::string titleLine(const std::string& text, const std::string& fallback)
{
    std::istringstream lines(text);
    // The file starts with CR LF, so the first line read is a lone CR: find gives 0, the cut text
    // is empty and the loop goes on. A line without CR is taken whole.
    for (std::string line; std::getline(lines, line);)
        if (std::string t = xb::trimBlanks(line.substr(0, line.find('\r'))); !t.empty())
            return t;
    return fallback;
}

Value ll(const char* name, std::initializer_list<Value> given)
{
    std::vector<Value> args(given);
    return zem::llCall(zem::llRowOf(name), xb::Args(args));
}

}  // namespace

bool showProtocol(const std::string& file)
{
    std::string text;
    if (!readProtocol(file, text)) {
        zem::Mess(Value(kNotShown), Value(" die Datei " + file + " kann nicht gelesen werden."));
        return false;
    }
    zem::ll13ModuleInit();
    const Value job = ll("LlJobOpen", {Value(-1)});
    const Value object = ll("LlRTFCreateObject", {job});
    ll("LlRTFSetText", {job, object, Value(text)});
    // The window is titled with the run's title line ("Abo Lauf vom …"), the file name when it has none.
    ll("LlPrintSetOptionString", {job, Value(kDocumentTitle), Value("Protokoll " + titleLine(text, file))});
    // The window's answer: 0 once the user closed it, an error code when it could not be shown.
    const Value shown = ll("LlRTFEditObject", {job, object, Value(), Value(), Value(), Value(true)});
    // Object and job are released before the answer is examined, so a window that could not be
    // shown leaves neither behind.
    ll("LlRTFDeleteObject", {job, object});
    zem::PrLLClose(job);
    if (shown.toNum() != 0) {
        zem::Mess(Value(kNotShown), Value(" " + file + " (Fehler " + std::to_string(int(shown.toNum())) + ")."));
        return false;
    }
    return true;
}

void registerProtocolFunctions()
{
    xb::registerFunction("AboProtShow", [](xb::Args a) { return Value(showProtocol(xb::arg(a, 0).toStr())); });
}

}  // namespace w32::subscriptions
