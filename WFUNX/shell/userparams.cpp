#include "WFUNX/shell/userparams.h"

#include "WFUNX/shell/genfname.h"
#include "WFUNX/shell/shelltable.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/macro/registry.h"
#include "platform/tools/files.h"
#include "platform/tools/format.h"
#include "platform/value/codepage.h"
#include "platform/value/collation.h"
#include "platform/value/text.h"

#include <mutex>
#include <set>

namespace zem {

using xb::Value;

namespace {

constexpr const char* kParamUsrAlias = "A_PARAMUSR";

bool isYes(const Value& v) { return v.toStr().starts_with("J"); }

// A missing group table is told once per file and run: the start-up asks for three groups in a row, and
// the same open error three times says nothing more than once.
bool missingGroupTableToldBefore(const std::string& file)
{
    static std::mutex mutex;
    static std::set<std::string> told;
    std::lock_guard lock(mutex);
    return !told.insert(file).second;
}
bool isSet(const Value& v) { return !xb::isEmptyValue(v); }

}  // namespace

uint32_t userParamRecord()
{
    double n = xb::xbVal(xb::trimBlanks(ZemDef().getStr(ZD::UserNr))).toNum();
    return n >= 1 && n < 4294967296.0 ? uint32_t(n) : 0;
}

void readTelephoneSettings(const ShellTable& t, bool trimPrefix)
{
    ZemDefClass& ctx = ZemDef();
    ctx.locked([&] {
        if (Value v = t.get("TELEDELAY"); isSet(v))
            ctx.set(ZD::TelefonDelay, v);
        if (Value v = t.get("TELEPORT"); isSet(v))
            ctx.set(ZD::TelefonPort, v);
        if (Value v = t.get("TELEWAHL"); isSet(v))
            ctx.set(ZD::TelefonWahl, trimPrefix ? Value(xb::trimBlanks(v.toStr())) : v);
        if (Value v = t.get("SPEED"); isSet(v))
            ctx.set(ZD::Telefonspeed, v);
    });
}

void ZemGetUSrParameter()
{
    ShellTable t(kParamUsrTable, kParamUsrAlias, "C", "P");
    if (!t.go(userParamRecord()))
        return;
    ZemDefClass& ctx = ZemDef();
    auto field = [&](const char* name) { return t.get(name); };
    ctx.locked([&] {
        readTelephoneSettings(t, false);
        ctx.set(ZD::Izeichen, Value(field("IZEICHEN").toStr()));
        ctx.set(ZD::USerVerNr, Value(field("VERNR").toStr()));
        ctx.set(ZD::Iname, Value(field("INAME").toStr()));
        ctx.set(ZD::Zebra, Value(isYes(field("ZEBRA"))));
        ctx.set(ZD::Direktdruck, Value(isYes(field("DIREKTPRN"))));
        ctx.set(ZD::Zentral, Value(isYes(field("ZENTRAL"))));
        ctx.set(ZD::Negativ, Value(isYes(field("NEGATIV"))));
        ctx.set(ZD::Email, Value(xb::trimBlanks(field("EMAIL").toStr())));
        ctx.set(ZD::TableUp, Value(false));
        ctx.set(ZD::UmsatzPreview, Value(isYes(field("UMSATZPRE"))));
        // Older tables lack the field; the context then keeps its switch.
        if (Value v = field("FENSTERR"); !v.isNil())
            ctx.set(ZD::ZemTEstWindow, Value(isYes(v)));
    });
}

bool IsInGroup(const Value& group)
{
    ZemDefClass& ctx = ZemDef();
    if (ctx.getStr(ZD::User).starts_with("SUPERVISOR"))
        return true;
    if (!group.isString())
        return false;
    if (const std::string file = GenFname("UserGrps", Value("C"), Value("C"));
        !xb::fileExists(file) && missingGroupTableToldBefore(file))
        return false;
    ShellTable t("UserGrps", "A_USERGRPS", "C", "C");
    // The key is the name at the field's width (the blank record at the end has it too), so that "ADM"
    // does not find "ADMIN".
    const size_t width = xb::utf8Length(t.get("GROUP").toStr());
    std::string name = group.asStr();
    name = xb::upperUtf8(xb::padR(name.substr(0, xb::utf8Offset(name, width)), width));
    if (!t.seek(Value(name)))
        return false;
    // One character per group: a group number of another width could match part of other groups.
    std::string number = xb::trimBlanks(t.get("GROUPNR").toStr());
    return xb::utf8Length(number) == 1 && ctx.getStr(ZD::UserGrps).find(number) != std::string::npos;
}

void registerUserParamFunctions()
{
    xb::registerFunction("ZemGetUSrParameter", [](xb::Args) {
        ZemGetUSrParameter();
        return Value();
    });
    xb::registerFunction("IsInGroup", [](xb::Args a) { return Value(IsInGroup(xb::arg(a, 0))); });
}

}  // namespace zem
