/*
 * Shows a numbered or free message and gives back the clerk's answer, or logs it where no clerk is
 * present. The short calls for notices, questions and errors all end in one worker, which has the
 * box composed, then either writes it to the event log or shows it. Thin wrappers unpack
 * positional arguments so that the same calls can be reached by registered name.
 */
#include "WFUNX/shell/messages.h"

#include "WFUNX/shell/eventlog.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/macro/callstack.h"
#include "platform/macro/registry.h"

#include <algorithm>

namespace zem {

using xb::Value;

Value MessShow(const std::string& type, const Value& message, bool yesNo, bool, const Value& value, bool changesData)
{
    OXA_PROC("MESSSHOW");
    MessageBox box = numberedBox(type, message, yesNo, value);
    Value result;
    if (ZemDef().getBool(ZD::IsDataServer)) {
        // Nobody is there to answer: a question that would change or delete data is declined.
        ZemWriteEp(box.id, box.text, art::DataServer);
        if (yesNo)
            result = Value(!changesData);
    } else {
        // Button 1 is yes; the second button and a box closed without a choice (0) both count as
        // no.
        int chosen = showMessageBox(box);
        if (yesNo)
            result = Value(chosen == 1);
    }
    restoreFocus(box);
    return result;
}

void Mess(const Value& message, const Value& value)
{
    OXA_PROC("MESS");
    MessShow("M", message, false, false, value);
}

// The worker always returns a logical value for a question, so the conversion never meets NIL.
bool Mess_Jn(const Value& message, bool brk, const Value& value, bool changesData)
{
    OXA_PROC("MESS_JN");
    return MessShow("M", message, true, brk, value, changesData).toBool();
}

void ErrMess(const Value& message, const Value& value)
{
    OXA_PROC("ERRMESS");
    MessShow("E", message, false, false, value);
}

namespace {

using xb::arg;

Value fnMessShow(xb::Args a)
{
    // A type that is not a string falls back to the message table.
    return MessShow(arg(a, 0).isString() ? arg(a, 0).asStr() : "M", arg(a, 1), arg(a, 2).toBool(),
                    arg(a, 3).toBool(), arg(a, 4), arg(a, 5).toBool());
}

Value fnMess(xb::Args a)
{
    Mess(arg(a, 0), arg(a, 1));
    return Value();
}

// The second argument here is the brk flag and the placeholder value comes third, unlike Mess and
// ErrMess.
Value fnMessJn(xb::Args a) { return Value(Mess_Jn(arg(a, 0), arg(a, 1).toBool(), arg(a, 2), arg(a, 3).toBool())); }

Value fnErrMess(xb::Args a)
{
    ErrMess(arg(a, 0), arg(a, 1));
    return Value();
}

}  // namespace

// Five lines with most = 3 give the first three and then "… und 2 weitere" followed by more; with
// exactly three lines nothing is added.
std::string boxLines(const std::vector<std::string>& lines, size_t most, const std::string& more)
{
    std::string list;
    for (size_t i = 0; i < lines.size() && i < most; ++i) {
        std::string line = lines[i];
        std::replace(line.begin(), line.end(), ';', ',');
        list += (list.empty() ? "" : "\n") + line;
    }
    if (lines.size() > most)
        list += "\n… und " + std::to_string(lines.size() - most) + " weitere" + more;
    return list;
}

void registerMessageFunctions()
{
    xb::registerFunction("MessShow", fnMessShow);
    xb::registerFunction("Mess", fnMess);
    xb::registerFunction("Mess_Jn", fnMessJn);
    xb::registerFunction("ErrMess", fnErrMess);
}

}  // namespace zem
