/*
 * Makes the dictionary functions callable by name. Each wrapper unpacks the argument list,
 * converts the values to the C++ parameter types and returns the result as a Value, or an empty
 * Value where there is none. registerDictionaryFunctions must run before a lookup by these names
 * can succeed.
 */
#include "WFUNX/dictionary/dictfunctions.h"

#include "WFUNX/dictionary/clientchoice.h"
#include "WFUNX/dictionary/memodialog.h"
#include "WFUNX/dictionary/password.h"
#include "WFUNX/dictionary/refcheck.h"
#include "WFUNX/dictionary/reorg.h"
#include "WFUNX/dictionary/sqlexport.h"
#include "WFUNX/dictionary/tablerun.h"
#include "WFUNX/shell/login.h"
#include "platform/macro/registry.h"

namespace zem {

namespace {

using xb::arg;
using xb::Args;
using xb::Value;

// Only a logical value counts; a number or text gives the default instead of being converted.
bool flag(const Value& v, bool dflt) { return v.isLogical() ? v.asBool() : dflt; }

Value fnUtHandle(Args a)
{
    // A value that is no string becomes an empty text here, whereas the third argument is
    // converted with toStr.
    std::string dict = arg(a, 1).isString() ? arg(a, 1).asStr() : std::string();
    // Without logical values, the fifth argument counts as true and the sixth as false.
    return Value(
        UtHandle(arg(a, 0), dict, arg(a, 2).toStr(), arg(a, 3), flag(arg(a, 4), true), flag(arg(a, 5), false)));
}

Value fnUtCreateFile(Args a)
{
    UtCreateFile(arg(a, 0), arg(a, 1), arg(a, 2));
    return Value();
}

Value fnUtReorgFile(Args a)
{
    UtReorgFile(arg(a, 0), arg(a, 1), arg(a, 2));
    return Value();
}

Value fnPdDatareorg(Args a) { return Value(PdDatareorg(arg(a, 0), arg(a, 1))); }

}  // namespace

// Also registers the client choice and memo dialog functions, so one call covers all three groups.
void registerDictionaryFunctions()
{
    xb::registerFunction("UTHANDLE", fnUtHandle);
    xb::registerFunction("UTCREATEFILE", fnUtCreateFile);
    xb::registerFunction("UTREORGFILE", fnUtReorgFile);
    xb::registerFunction("PDDATAREORG", fnPdDatareorg);
    xb::registerFunction("UTCHECKREF", [](Args a) {
        UtCheckRef(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3));
        return Value();
    });
    xb::registerFunction("UTCHECKHANDLE",
                         [](Args a) { return Value(UtCheckHandle(arg(a, 0), arg(a, 1).toStr(), arg(a, 2).toStr())); });
    xb::registerFunction("UTCHECKDATAHANDLE", [](Args a) {
        return Value(UtCheckDataHandle(arg(a, 0), arg(a, 1).toStr(), arg(a, 2).toStr(), arg(a, 3).toStr()));
    });
    // The fourth argument is optional and counts as false unless a logical true is passed.
    xb::registerFunction("UTSQLHANDLE", [](Args a) {
        return Value(UtSqlHandle(arg(a, 0), arg(a, 1).toStr(), arg(a, 2).toStr(), flag(arg(a, 3), false)));
    });
    xb::registerFunction("UTGENSQLS", [](Args) {
        UtGenSqLS();
        return Value();
    });
    xb::registerFunction("UTGENSQLD", [](Args) {
        UtGenSqLD();
        return Value();
    });
    registerClientChoiceFunctions();
    registerMemoDialogFunctions();
    // The login compares entered passwords with the hashes of table User.
    setPasswordCheck(verifyPassword);
}

}  // namespace zem
