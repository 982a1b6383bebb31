#include "WFUNX/shell/messages.h"

#include "WFUNX/shell/eventlog.h"
#include "WFUNX/shell/genfname.h"
#include "WFUNX/shell/shelltable.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/macro/callstack.h"
#include "platform/macro/registry.h"
#include "platform/tools/files.h"
#include "platform/tools/format.h"
#include "platform/value/codepage.h"
#include "platform/value/hook.h"
#include "platform/xbp/appevent.h"
#include "platform/xbp/guithread.h"
#include "platform/xbp/stddialogs.h"

#include <QCoreApplication>

#include <cstdio>

namespace zem {

using xb::Value;

namespace {

constexpr size_t kLineWidth = 79;
constexpr int kIdText = 2;
// Shown when the message table itself cannot be opened: its own failure message would need it again.
constexpr const char* kNoMessageTable = "Der Meldungstext kann nicht gelesen werden (Meldungstabelle nicht verfügbar).";

xb::Hook<int(const MessageBox&)> g_boxFn;

// Set while a thread reads a message table: a message the table access shows about that very table
// would need it again.
thread_local bool t_readingMessageTable = false;

// The plain box of the GUI layer: the system message box with its own Yes/No or OK buttons.
int plainBox(const MessageBox& box)
{
    auto* app = QCoreApplication::instance();
    if (!app || !app->inherits("QApplication")) {
        std::fprintf(stderr, "%s: %s\n", box.heading.toStr().c_str(), box.text.c_str());
        return 0;
    }
    std::string text;
    for (char c : box.text)
        text += c == ';' ? '\n' : c;
    bool question = box.captions.size() > 1;
    int r = xb::xbp::msgBox(text, box.heading.toStr(), question ? xb::xbe::MB_YESNO : xb::xbe::MB_OK);
    if (question)
        return r == xb::xbe::MB_RET_YES ? 1 : r == xb::xbe::MB_RET_NO ? 2 : 0;
    return r == xb::xbe::MB_RET_OK ? 1 : 0;
}

Value focusWindow()
{
    return xb::callIfRegistered("SetAppFocus");
}

void restoreFocus(Value window)
{
    if (window.isObject())
        xb::callIfRegistered("SetAppFocus", xb::Args(&window, 1));
}

// One line of at most kLineWidth characters from the start of a paragraph; rest gets what follows.
std::string takeLine(std::string_view para, std::string_view& rest)
{
    size_t chars = xb::utf8Length(para);
    if (chars <= kLineWidth) {
        rest = {};
        return std::string(para);
    }
    size_t cut = xb::utf8Offset(para, kLineWidth);
    // Word wrap: break at the last blank that leaves the line within the width (a blank right after
    // the width counts too); a word longer than a line is cut.
    size_t blank = para.substr(0, cut + 1).find_last_of(' ');
    if (blank != std::string_view::npos && blank > 0) {
        rest = para.substr(blank + 1);
        return std::string(para.substr(0, blank));
    }
    rest = para.substr(cut);
    return std::string(para.substr(0, cut));
}

}  // namespace

MessageBoxFn setMessageBoxFn(MessageBoxFn fn) { return g_boxFn.set(std::move(fn)); }

int showMessageBox(const MessageBox& box)
{
    MessageBoxFn fn = g_boxFn.get();
    // Widgets live on the GUI thread only: a worker waits there for the user's answer.
    return xb::xbp::onGuiResult([&] { return fn ? fn(box) : plainBox(box); });
}

std::string MessBoxText(const std::string& text)
{
    std::string out;
    std::string_view all(text);
    size_t pos = 0;
    while (pos < all.size()) {
        // CR LF, a lone CR (put after each element of an array message) and LF end a line.
        size_t end = all.find_first_of("\r\n", pos);
        std::string_view para = all.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        if (end == std::string_view::npos)
            pos = all.size();
        else
            pos = end + (all.compare(end, 2, "\r\n") == 0 ? 2 : 1);
        do {
            std::string_view rest;
            out += xb::padR(takeLine(para, rest), kLineWidth) + ";";
            para = rest;
        } while (!para.empty());
    }
    return out;
}

MessageRecord MessLookup(const std::string& type, int number)
{
    MessageRecord rec;
    rec.heading = Value(" ");
    bool error = xb::upperAscii(type) == "E";
    const char* name = error ? "Error" : "Message";
    // A missing table is not an error to report: that report would be a message from the same table.
    if (!xb::fileExists(GenFname(name, Value("S"), Value("D")))) {
        rec.text = kNoMessageTable;
        return rec;
    }
    t_readingMessageTable = true;
    {
        ShellTable table(name, error ? "A_EF" : "A_ME", "S");
        if (!table.ok()) {
            rec.text = kNoMessageTable;
        } else if (number > 0 && table.go(uint32_t(number))) {
            std::string heading = " " + xb::trimBlanks(table.get("MESSKOPF").toStr());
            if (xb::upperAscii(heading) == " OHNE")
                rec.heading = Value();
            else
                rec.heading = Value(xb::trimBlanks(heading).empty() ? std::string(" Bitte beachten Sie") : heading);
            rec.text = xb::trimBlanks(table.get("MESSTEXT").toStr());
            if (rec.text.empty())
                rec.text = table.get("MESSMEMO").toStr();
        }
    }
    t_readingMessageTable = false;
    return rec;
}

Value MessShow(const std::string& type, const Value& message, bool yesNo, bool, const Value& value, bool changesData)
{
    OXA_PROC("MESSSHOW");
    // A message about the message table, raised while it is being read: the message being built shows
    // the fallback text, so this one is left out instead of asking for the same table again.
    if (t_readingMessageTable)
        return yesNo ? Value(false) : Value();
    Value owner = focusWindow();
    Value heading(" ");
    std::string text;
    int id = kIdText;
    if (message.isNumeric()) {
        id = int(message.asNum());
        MessageRecord rec = MessLookup(type, id);
        heading = rec.heading;
        text = rec.text;
    } else if (message.isString()) {
        heading = Value("");
        text = xb::trimBlanks(message.asStr());
    } else if (message.isArray()) {
        heading = Value("");
        for (const Value& line : message.asArray().items)
            text += line.toStr() + "\r";
    }

    if (value.isString()) {
        size_t at = text.find("&MSG&");
        if (at != std::string::npos)
            text.replace(at, 5, " " + xb::trimBlanks(value.asStr()) + " ");
    }
    std::string boxText = MessBoxText(text);

    if (ZemDef().getBool(ZD::IsAdmin) && message.isNumeric()) {
        std::string number = xb::xbStr(message.asNum(), 5, 0);
        heading = Value(heading.isNil() ? number : number + " " + heading.toStr());
    }

    Value result;
    if (ZemDef().getBool(ZD::IsDataServer)) {
        // Nobody is there to answer: a question that would change or delete data is declined.
        ZemWriteEp(id, boxText, art::DataServer);
        if (yesNo)
            result = Value(!changesData);
    } else {
        MessageBox box;
        box.id = id;
        box.owner = owner;
        box.text = boxText;
        box.heading = heading;
        if (yesNo) {
            box.captions = {"Ja", "Nein"};
            box.icon = msgicon::Question;
            box.hotKeys = "JN";
        } else {
            box.captions = {" OK "};
            box.icon = msgicon::Information;
        }
        int chosen = showMessageBox(box);
        if (yesNo)
            result = Value(chosen == 1);
    }
    restoreFocus(owner);
    return result;
}

void Mess(const Value& message, const Value& value)
{
    OXA_PROC("MESS");
    MessShow("M", message, false, false, value);
}

bool Mess_Jn(const Value& message, bool brk, const Value& value, bool changesData)
{
    OXA_PROC("MESS_JN");
    return MessShow("M", message, true, brk, value, changesData).toBool();
}

void ErrMess(const Value& message)
{
    OXA_PROC("ERRMESS");
    MessShow("E", message);
}

namespace {

using xb::arg;

Value fnMessShow(xb::Args a)
{
    return MessShow(arg(a, 0).isString() ? arg(a, 0).asStr() : "M", arg(a, 1), arg(a, 2).toBool(),
                    arg(a, 3).toBool(), arg(a, 4), arg(a, 5).toBool());
}

Value fnMess(xb::Args a)
{
    Mess(arg(a, 0), arg(a, 1));
    return Value();
}

Value fnMessJn(xb::Args a) { return Value(Mess_Jn(arg(a, 0), arg(a, 1).toBool(), arg(a, 2), arg(a, 3).toBool())); }

Value fnErrMess(xb::Args a)
{
    ErrMess(arg(a, 0));
    return Value();
}

}  // namespace

void registerMessageFunctions()
{
    xb::registerFunction("MessShow", fnMessShow);
    xb::registerFunction("Mess", fnMess);
    xb::registerFunction("Mess_Jn", fnMessJn);
    xb::registerFunction("ErrMess", fnErrMess);
}

}  // namespace zem
