// oxatool eval TEXT: compiles and evaluates a stored text and prints its value, so that an administrator
// can try a menu action or a criterion before storing it.
#include "app/oxatool.h"

#include "platform/macro/macro.h"
#include "platform/tools/arrays.h"
#include "platform/tools/format.h"
#include "app/registerall.h"
#include "platform/xbp/stddialogs.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace oxatool {

namespace {

std::string numberText(const xb::Value& v)
{
    // As STR shows the number (its decimals kept), without the leading blanks of the default width.
    return std::string(xb::ltrim(xb::xbStr(v)));
}

std::string dateText(xb::Date d)
{
    if (d.empty())
        return "  .  .    ";
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d.%02d.%04d", d.day(), d.month(), d.year());
    return buf;
}

// A text inside an array is shown as a literal, with a delimiter it does not contain.
std::string quoted(const std::string& s)
{
    if (s.find('\'') == std::string::npos)
        return "'" + s + "'";
    if (s.find('"') == std::string::npos)
        return "\"" + s + "\"";
    return "[" + s + "]";
}

std::string valueText(const xb::Value& v, bool nested, xb::ArrayPath& path)
{
    switch (v.type()) {
    case xb::Type::Nil: return "NIL";
    case xb::Type::Logical: return v.asBool() ? ".T." : ".F.";
    case xb::Type::Numeric: return numberText(v);
    case xb::Type::Character: return nested ? quoted(v.asStr()) : v.asStr();
    case xb::Type::Date: return dateText(v.asDate());
    case xb::Type::Array: {
        // An array met again inside itself is shown as "{...}".
        xb::ArrayPath::Step step(path, v);
        if (!step.ok())
            return "{...}";
        std::string s = "{";
        for (size_t i = 0; i < v.arrayLen(); ++i)
            s += (i ? ", " : "") + valueText(v[i], true, path);
        return s + "}";
    }
    case xb::Type::Block: return v.asBlock() ? v.asBlock()->text() : "{||...}";
    case xb::Type::Object: return v.asObject() ? "<object " + v.asObject()->className() + ">" : "<object>";
    }
    return "?";
}

// "Error BASE/1449 Syntax error at position 5: unexpected end of text" for compile errors.
std::string errorLine(const xb::ErrorObject& e)
{
    if (e.position <= 0)
        return e.message();
    return "Error " + e.subSystem + "/" + std::to_string(e.subCode ? e.subCode : e.genCode) + " " +
           xb::escapeControls(e.description) + " at position " + std::to_string(e.position) + ": " +
           xb::escapeControls(e.operation);
}

}  // namespace

int evalCommand(int argc, char** argv)
{
    if (argc < 1) {
        std::fputs("usage: oxatool eval TEXT\n", stderr);
        return 2;
    }
    std::string text = argv[0];
    for (int i = 1; i < argc; ++i)
        text += std::string(" ") + argv[i];
    oxa::registerAllFunctions();
    oxa::applyStartupSettings();
    // A text may create GUI parts; the GUI layer creates the application with the first one. Without a
    // display it draws offscreen, and a message box or other standard dialog is cancelled at once, as
    // nobody could answer it.
    bool headless = !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("QT_QPA_PLATFORM");
    if (headless) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        xb::xbp::cancelStandardDialogs([](const std::string& title, const std::string& text) {
            std::fprintf(stderr, "oxatool eval: dialog \"%s\" cancelled, no display: %s\n", title.c_str(), text.c_str());
        });
    }
    xb::EvalOutcome r = xb::evalTextSafely(text);
    if (r.error) {
        std::fprintf(stderr, "oxatool eval: %s\n", errorLine(*r.error).c_str());
        return 1;
    }
    xb::ArrayPath path;
    std::printf("%s\n", valueText(r.value, false, path).c_str());
    return 0;
}

}  // namespace oxatool
