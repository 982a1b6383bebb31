/*
 * Console text passes through write, which consults the calling thread's OutputState and copies
 * the text to stdout, to the alternate file, to both or to neither. The setters and the SET
 * function change that state, while QOUT and QQOUT first join their arguments into one line.
 * Opening a file and switching alternate output on are separate steps, and text reaches the file
 * only after both.
 */
#include "platform/tools/console.h"

#include "platform/macro/registry.h"
#include "platform/tools/format.h"
#include "platform/value/codepage.h"

#include <cctype>
#include <cstdio>
#include <map>

namespace xb {

namespace {

struct OutputState {
    bool console = true;
    bool alternate = false;
    std::FILE* file = nullptr;
    std::string fileName;
    FileEncoding encoding = FileEncoding::Cp850;
    bool failed = false;
    std::map<int, Value> otherSettings;

    ~OutputState()
    {
        if (file)
            std::fclose(file);
    }
};

thread_local OutputState t_out;

void write(std::string_view text)
{
    if (t_out.console) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
    }
    if (t_out.alternate && t_out.file) {
        std::string bytes;
        switch (t_out.encoding) {
        case FileEncoding::Cp850: bytes = fromUtf8(text, CodePage::CP850); break;
        case FileEncoding::Cp1252: bytes = fromUtf8(text, CodePage::CP1252); break;
        case FileEncoding::Utf8: bytes = std::string(text); break;
        }
        // The flush after each write shows a full disk here instead of at a later close. The flag
        // survives later successful writes until setAlternateFile opens a file again.
        if (std::fwrite(bytes.data(), 1, bytes.size(), t_out.file) != bytes.size() || std::fflush(t_out.file) != 0)
            t_out.failed = true;
    }
}

bool onOff(const Value& v, bool current)
{
    if (v.isLogical())
        return v.asBool();
    if (v.isString()) {
        std::string s = xb::upperAscii(v.asStr());
        if (s == "ON")
            return true;
        if (s == "OFF")
            return false;
    }
    // Other text and other types leave the setting as it was.
    return current;
}

// QOut's arguments separated by a blank, each as the runtime shows it.
std::string outputLine(Args a)
{
    std::string line;
    for (size_t i = 0; i < a.size(); ++i)
        line += (i ? " " : "") + (a[i].isString() ? a[i].asStr() : displayValue(a[i]));
    return line;
}

}  // namespace

bool setConsole(bool on)
{
    bool old = t_out.console;
    t_out.console = on;
    return old;
}

bool setAlternate(bool on)
{
    bool old = t_out.alternate;
    t_out.alternate = on;
    return old;
}

bool setAlternateFile(const std::string& name, bool additive, FileEncoding encoding, std::string* error)
{
    // The old file is closed before the new one is tried, so after a failed open no alternate file
    // is open.
    if (t_out.file) {
        std::fclose(t_out.file);
        t_out.file = nullptr;
        t_out.fileName.clear();
    }
    if (name.empty())
        return true;
    std::FILE* f = std::fopen(name.c_str(), additive ? "ab" : "wb");
    if (!f) {
        if (error)
            *error = "cannot open " + name;
        return false;
    }
    t_out.file = f;
    t_out.fileName = name;
    t_out.encoding = encoding;
    t_out.failed = false;
    return true;
}

std::string alternateFileName() { return t_out.fileName; }

// Closing the file also ends the report of a failure, so ask before closing.
bool alternateFailed() { return t_out.file && t_out.failed; }

void qout(std::string_view text)
{
    // The line break comes first, so a following QQOUT continues the same line.
    write("\r\n");
    write(text);
}

void qqout(std::string_view text) { write(text); }

void registerConsoleFunctions()
{
    // SET(setting [, value [, additive]]) returns the previous value of the setting.
    registerFunction("SET", [](Args a) -> Value {
        int which = int(arg(a, 0).toNum());
        const Value& v = arg(a, 1);
        switch (which) {
        case kSetConsole: {
            bool old = t_out.console;
            if (!v.isNil())
                setConsole(onOff(v, old));
            return Value(old);
        }
        case kSetAlternate: {
            bool old = t_out.alternate;
            if (!v.isNil())
                setAlternate(onOff(v, old));
            return Value(old);
        }
        case kSetAltFile: {
            std::string old = t_out.fileName;
            // An empty string closes the file, NIL only asks for the name. The encoding in force
            // carries over to the new file.
            if (v.isString())
                setAlternateFile(v.asStr(), arg(a, 2).toBool(), t_out.encoding);
            return Value(old);
        }
        default: {
            // Here the argument count decides: an explicit NIL is stored, whereas the three
            // settings above take NIL as a mere query.
            Value old = t_out.otherSettings[which];
            if (a.size() > 1)
                t_out.otherSettings[which] = v;
            return old;
        }
        }
    });
    registerFunction("QOUT", [](Args a) -> Value {
        qout(outputLine(a));
        return Value();
    });
    registerFunction("QQOUT", [](Args a) -> Value {
        qqout(outputLine(a));
        return Value();
    });
}

}  // namespace xb
