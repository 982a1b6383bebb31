/*
 * Sends text to the topmost of a stack of alternate files and switches from one file to another.
 * NeAlternate keeps the stack and points the console library at its top entry; WAlternate writes
 * to whatever file is set there. The stack and the failure flag belong to the thread: after a
 * failed write WAlternate refuses to write until a successful NeAlternate call clears the flag.
 */
#include "WFUNX/shell/alternate.h"

#include "WFUNX/shell/messages.h"
#include "WFUNX/shell/msgnumbers.h"
#include "platform/macro/registry.h"
#include "platform/tools/console.h"
#include "platform/value/collation.h"
#include "platform/value/text.h"

#include <filesystem>
#include <optional>
#include <vector>

namespace zem {

using xb::Value;

namespace {

struct AlternateEntry {
    std::string file;
    bool additive;
    xb::FileEncoding encoding;
};
// The last entry is the file being written; those below it are resumed by name and encoding.
thread_local std::vector<AlternateEntry> S_Alternates;
// The file whose write failed: nothing more goes anywhere until another file is opened.
thread_local bool t_failed = false;

// Blanks and case do not matter: " utf8 " gives Utf8. An unknown name gives nullopt, which
// NeAlternate reports.
std::optional<xb::FileEncoding> encodingOf(const Value& v)
{
    if (v.isNil())
        return xb::FileEncoding::Cp850;
    const std::string e = xb::upperUtf8(xb::trimBlanks(v.toStr()));
    if (e == "850" || e == "CP850")
        return xb::FileEncoding::Cp850;
    if (e == "1252" || e == "CP1252" || e == "ANSI")
        return xb::FileEncoding::Cp1252;
    if (e == "UTF-8" || e == "UTF8")
        return xb::FileEncoding::Utf8;
    return std::nullopt;
}

void report(const std::string& what) { MessShow("E", Value(msg::WriteFailed), false, false, Value(what)); }

}  // namespace

bool WAlternate(const std::string& text, bool first)
{
    if (t_failed)
        return false;
    xb::setConsole(false);
    xb::setAlternate(true);
    if (first)
        xb::qqout(text);
    else
        xb::qout(text);
    xb::setAlternate(false);
    xb::setConsole(true);
    // Checked only after both switches are back, so the console is on again on the failure path
    // too.
    if (!xb::alternateFailed())
        return true;
    // A partial file is worse than none: it goes, and the run that wrote it is told to end.
    const std::string file = xb::alternateFileName();
    // The name is fetched before this call and the file closed before it is removed, since Windows
    // does not delete an open file.
    xb::setAlternateFile("", false);
    std::error_code ec;
    // Only a regular file is removed, not a device. The error_code overloads keep a failed removal
    // from throwing.
    if (std::filesystem::is_regular_file(file, ec))
        std::filesystem::remove(file, ec);
    t_failed = true;
    report(file + " (Datenträger voll?)");
    return false;
}

bool NeAlternate(const Value& file, bool additive, const Value& encoding)
{
    if (file.isString()) {
        const std::optional<xb::FileEncoding> enc = encodingOf(encoding);
        std::string why;
        if (!enc)
            why = file.asStr() + ": unbekannte Zeichenkodierung " + encoding.toStr();
        else if (!xb::setAlternateFile(file.asStr(), additive, *enc, &why))
            why = file.asStr() + " kann nicht angelegt werden";
        // Covers both an unknown encoding and a failed opening; the stack is still unchanged here,
        // so its top is the file to go back to.
        if (!why.empty()) {
            // The file below stays where it was.
            if (!S_Alternates.empty())
                xb::setAlternateFile(S_Alternates.back().file, true, S_Alternates.back().encoding);
            report(why);
            return false;
        }
        t_failed = false;
        S_Alternates.push_back({file.asStr(), additive, *enc});
        return true;
    }
    bool closeAll = file.isLogical() && file.asBool();
    // A logical .F. or a value of another type changes nothing.
    if (!file.isNil() && !closeAll)
        return false;
    // With A and B open, the first NIL drops B and resumes A, the second empties the stack and
    // closes A.
    if (!S_Alternates.empty())
        S_Alternates.pop_back();
    t_failed = false;
    if (closeAll || S_Alternates.empty()) {
        xb::setAlternateFile("", false);
        S_Alternates.clear();
    } else {
        // Reopened with true whatever the entry's own additive says, otherwise the lines already
        // written would be lost.
        xb::setAlternateFile(S_Alternates.back().file, true, S_Alternates.back().encoding);
    }
    return true;
}

void registerAlternateFunctions()
{
    xb::registerFunction("WAlternate", [](xb::Args a) {
        return Value(WAlternate(xb::arg(a, 0).toStr(), xb::arg(a, 1).toBool()));
    });
    xb::registerFunction("NeAlternate", [](xb::Args a) {
        return Value(NeAlternate(xb::arg(a, 0), xb::arg(a, 1).toBool(), xb::arg(a, 2)));
    });
}

}  // namespace zem
