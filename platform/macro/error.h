// The runtime's error object, error block and BEGIN SEQUENCE / BREAK.
#pragma once

#include "platform/value/object.h"

#include <functional>

namespace xb {

// Generic error codes (genCode) of the runtime.
namespace eg {
constexpr int ARG = 1;
constexpr int BOUND = 2;
constexpr int STROVERFLOW = 3;
constexpr int NUMOVERFLOW = 4;
constexpr int ZERODIV = 5;
constexpr int NUMERR = 6;
constexpr int SYNTAX = 7;
constexpr int COMPLEXITY = 8;
constexpr int MEM = 11;
constexpr int NOFUNC = 12;
constexpr int NOMETHOD = 13;
constexpr int NOVAR = 14;
constexpr int NOALIAS = 15;
constexpr int NOVARMETHOD = 16;
constexpr int BADALIAS = 17;
constexpr int DUPALIAS = 18;
constexpr int CREATE = 20;
constexpr int OPEN = 21;
constexpr int CLOSE = 22;
constexpr int READ = 23;
constexpr int WRITE = 24;
constexpr int PRINT = 25;
constexpr int UNSUPPORTED = 30;
constexpr int LIMIT = 31;
constexpr int CORRUPTION = 32;
constexpr int DATATYPE = 33;
constexpr int DATAWIDTH = 34;
constexpr int NOTABLE = 35;
constexpr int NOORDER = 36;
constexpr int SHARED = 37;
constexpr int UNLOCKED = 38;
constexpr int READONLY = 39;
constexpr int APPENDLOCK = 40;
constexpr int LOCK = 41;
}  // namespace eg

// Severity levels.
namespace es {
constexpr int WHOCARES = 0;
constexpr int WARNING = 1;
constexpr int ERROR = 2;
constexpr int CATASTROPHIC = 3;
}  // namespace es

class ErrorObject : public Object {
public:
    int genCode = 0;
    int subCode = 0;
    int osCode = 0;
    std::string subSystem = "BASE";
    std::string description;
    std::string operation;
    std::string fileName;
    Value args;  // array of the operands, or NIL
    bool canDefault = false;
    bool canRetry = false;
    bool canSubstitute = false;
    int severity = es::ERROR;
    Value cargo;
    int tries = 0;
    int thread = 0;
    // Compile errors: the 1-based character position in the source text, 0 otherwise.
    int position = 0;

    std::string className() const override { return "Error"; }
    bool getMember(std::string_view name, Value& out) override;
    bool setMember(std::string_view name, const Value& v) override;

    // "Error BASE/1081 Argument error: + (operation)" style one-line text.
    std::string message() const;
};
using ErrorRef = std::shared_ptr<ErrorObject>;

// The text with each control byte (below 32, and 127) written as \xNN, for messages that quote input.
std::string escapeControls(std::string_view text);

// The description of a generic code ("Argument error", "Zero divide", …).
const char* genCodeDescription(int genCode);

ErrorRef makeError(int genCode, int subCode, std::string_view operation, std::string_view description = {},
                   Value args = Value());

// BREAK: the only exception that leaves a function, caught only by a sequence.
struct BreakException {
    Value value;
};

// The thread's error block; setErrorBlock returns the previous one.
Value errorBlock();
Value setErrorBlock(Value block);

// Hands the error to the error block and returns what the block returned (the default or substituted value).
// With no error block, or when the block BREAKs, a BreakException carrying its value leaves this call.
Value raiseError(const ErrorRef& error);
[[noreturn]] void breakWith(Value v);

// BEGIN SEQUENCE body RECOVER USING v recover END SEQUENCE. The value of the body, or of recover.
Value sequence(const std::function<Value()>& body, const std::function<Value(const Value&)>& recover);

// Id of the calling thread as the runtime numbers threads (1 = main).
int threadId();

}  // namespace xb
