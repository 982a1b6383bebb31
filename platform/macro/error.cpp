/*
 * Builds error objects, hands them to the thread's error block and provides the break mechanism
 * that unwinds from it. The usual path is makeError, then raiseError, which evaluates the
 * installed block and returns its answer to the failing operation. When there is no block,
 * raiseError throws a BreakException carrying the error object; a block can throw one itself
 * through breakWith. sequence catches that exception and passes its value to the recovery
 * function.
 */
#include "platform/macro/error.h"

#include "platform/value/block.h"
#include "platform/value/text.h"

#include <atomic>
#include <cstdio>

namespace xb {

namespace {

// One per thread: installing a block in one thread leaves errors raised in the others unaffected.
thread_local Value t_errorBlock;

}  // namespace

bool ErrorObject::getMember(std::string_view name, Value& out)
{
    // Member names are matched without regard to case. A new member needs a branch here and in
    // setMember; position has none in either, so it is not reachable by name.
    std::string k = upperAscii(name);
    if (k == "GENCODE") out = Value(genCode);
    else if (k == "SUBCODE") out = Value(subCode);
    else if (k == "OSCODE") out = Value(osCode);
    else if (k == "SUBSYSTEM") out = Value(subSystem);
    else if (k == "DESCRIPTION") out = Value(description);
    else if (k == "OPERATION") out = Value(operation);
    else if (k == "FILENAME") out = Value(fileName);
    else if (k == "ARGS") out = args;
    else if (k == "CANDEFAULT") out = Value(canDefault);
    else if (k == "CANRETRY") out = Value(canRetry);
    else if (k == "CANSUBSTITUTE") out = Value(canSubstitute);
    else if (k == "SEVERITY") out = Value(severity);
    else if (k == "CARGO") out = cargo;
    else if (k == "TRIES") out = Value(tries);
    else if (k == "THREAD") out = Value(thread);
    else return false;
    return true;
}

bool ErrorObject::setMember(std::string_view name, const Value& v)
{
    std::string k = upperAscii(name);
    // Numeric members are converted and cut to int, so 2.9 is stored as 2.
    auto num = [&](int& field) { field = int(v.toNum()); };
    auto text = [&](std::string& field) { field = v.toStr(); };
    if (k == "GENCODE") num(genCode);
    else if (k == "SUBCODE") num(subCode);
    else if (k == "OSCODE") num(osCode);
    else if (k == "SUBSYSTEM") text(subSystem);
    else if (k == "DESCRIPTION") text(description);
    else if (k == "OPERATION") text(operation);
    else if (k == "FILENAME") text(fileName);
    else if (k == "ARGS") args = v;
    else if (k == "CANDEFAULT") canDefault = v.toBool();
    else if (k == "CANRETRY") canRetry = v.toBool();
    else if (k == "CANSUBSTITUTE") canSubstitute = v.toBool();
    else if (k == "SEVERITY") num(severity);
    else if (k == "CARGO") cargo = v;
    else if (k == "TRIES") num(tries);
    else if (k == "THREAD") num(thread);
    else return false;
    return true;
}

std::string escapeControls(std::string_view text)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    // unsigned char matters: with a signed char, the bytes of UTF-8 letters would be negative,
    // pass as below 0x20 and be escaped.
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F) {
            out += "\\x";
            // High half first, then low half: byte 0x1B becomes \x1B.
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += char(c);
        }
    }
    return out;
}

std::string ErrorObject::message() const
{
    // Parts of the text can come from the input: a control byte in them must not reach a log or a
    // terminal as it is.
    std::string s = "Error " + subSystem + "/" + std::to_string(subCode ? subCode : genCode);
    s += " " + escapeControls(description.empty() ? std::string(genCodeDescription(genCode)) : description);
    if (!operation.empty())
        s += ": " + escapeControls(operation);
    if (!fileName.empty())
        s += " (" + escapeControls(fileName) + ")";
    if (position > 0)
        s += " at position " + std::to_string(position);
    return s;
}

const char* genCodeDescription(int genCode)
{
    // Codes without an entry get the plain text "Error", so the result is never null.
    switch (genCode) {
    case eg::ARG: return "Argument error";
    case eg::BOUND: return "Bound error";
    case eg::STROVERFLOW: return "String overflow";
    case eg::NUMOVERFLOW: return "Numeric overflow";
    case eg::ZERODIV: return "Zero divide";
    case eg::NUMERR: return "Numeric error";
    case eg::SYNTAX: return "Syntax error";
    case eg::COMPLEXITY: return "Operation too complex";
    case eg::MEM: return "Memory low";
    case eg::NOFUNC: return "Undefined function";
    case eg::NOMETHOD: return "No exported method";
    case eg::NOVAR: return "Variable does not exist";
    case eg::NOALIAS: return "Alias does not exist";
    case eg::NOVARMETHOD: return "No exported variable";
    case eg::BADALIAS: return "Illegal characters in alias";
    case eg::DUPALIAS: return "Alias already in use";
    case eg::CREATE: return "Create error";
    case eg::OPEN: return "Open error";
    case eg::CLOSE: return "Close error";
    case eg::READ: return "Read error";
    case eg::WRITE: return "Write error";
    case eg::PRINT: return "Print error";
    case eg::UNSUPPORTED: return "Operation not supported";
    case eg::LIMIT: return "Limit exceeded";
    case eg::CORRUPTION: return "Corruption detected";
    case eg::DATATYPE: return "Data type error";
    case eg::DATAWIDTH: return "Data width error";
    case eg::NOTABLE: return "Workarea not in use";
    case eg::NOORDER: return "Workarea not indexed";
    case eg::SHARED: return "Exclusive required";
    case eg::UNLOCKED: return "Lock required";
    case eg::READONLY: return "Write not allowed";
    case eg::APPENDLOCK: return "Append lock failed";
    case eg::LOCK: return "Lock failure";
    }
    return "Error";
}

// Only fills the object, nothing is raised yet; callers can still set flags such as canSubstitute
// before raiseError.
ErrorRef makeError(int genCode, int subCode, std::string_view operation, std::string_view description, Value args)
{
    auto e = std::make_shared<ErrorObject>();
    e->genCode = genCode;
    e->subCode = subCode;
    e->operation = std::string(operation);
    e->description = description.empty() ? genCodeDescription(genCode) : std::string(description);
    e->args = std::move(args);
    // Records the creating thread, which need not be the one that later reads the error.
    e->thread = threadId();
    return e;
}

Value errorBlock() { return t_errorBlock; }

Value setErrorBlock(Value block)
{
    // The old block is moved out and returned so that the caller can put it back later.
    Value old = std::move(t_errorBlock);
    t_errorBlock = std::move(block);
    return old;
}

Value raiseError(const ErrorRef& error)
{
    // Counts how often this same object was raised; raising it again after a retry gives 2.
    ++error->tries;
    // Any value that is not a block, NIL included, counts as no handler.
    if (!t_errorBlock.isBlock())
        throw BreakException{Value(ObjectRef(error))};
    // The block runs with itself still installed; an error inside it that it does not handle breaks out.
    Value block = t_errorBlock;
    return evalBlockWith(block, ObjectRef(error));
}

void breakWith(Value v)
{
    throw BreakException{std::move(v)};
}

Value sequence(const std::function<Value()>& body, const std::function<Value(const Value&)>& recover)
{
    // Only BreakException is caught; other C++ exceptions pass through. The error block is not
    // touched, so a body that installs its own must restore it.
    try {
        return body();
    } catch (BreakException& b) {
        // Runs outside the try block, so a break within recover travels to the next outer
        // sequence. Without a recover function the result is NIL.
        return recover ? recover(b.value) : Value();
    }
}

int threadId()
{
    static std::atomic<int> next{1};
    // Numbers are given in the order in which threads first ask, so the main thread is 1 only if
    // it asks before the others.
    thread_local int id = next.fetch_add(1);
    return id;
}

}  // namespace xb
