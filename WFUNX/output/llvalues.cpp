#include "WFUNX/output/llvalues.h"

#include "WFUNX/output/llbinding.h"
#include "WFUNX/shell/winapi.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/registry.h"
#include "platform/report/job.h"
#include "platform/tools/format.h"
#include "platform/value/text.h"

#include <cstdio>

namespace zem {

using xb::Value;
namespace rp = xb::report;

namespace {

using DefineFn = int (*)(int, const std::string&, const std::string&, long);

// The day number of a date, as the layer's formula DateToJulian(DATE("dd.mm.yyyy")) gives it; "" when the
// layer cannot evaluate it.
std::string dayNumber(int job, const xb::Date& date)
{
    char text[64];
    std::snprintf(text, sizeof text, "DateToJulian(DATE(\"%02d.%02d.%04d\"))", date.day(), date.month(), date.year());
    int expr = rp::exprParse(job, text);
    std::string result;
    rp::exprEvaluate(job, expr, result);
    rp::exprFree(job, expr);
    return result;
}

void defineTyped(const char* caller, DefineFn define, int job, const std::string& name, const Value& value)
{
    if (!llRequireBinding(caller))
        return;
    LlContents c = llTyped(job, value);
    define(job, name, c.contents, c.type);
}

int jobArg(xb::Args a) { return int(xb::arg(a, 0).toNum()); }
std::string textArg(xb::Args a, size_t i) { return xb::arg(a, i).toStr(); }

Value fnDefLLVar(xb::Args a)
{
    DefLLVar(jobArg(a), textArg(a, 1), xb::arg(a, 2));
    return Value();
}
Value fnDefLLField(xb::Args a)
{
    DefLLField(jobArg(a), textArg(a, 1), xb::arg(a, 2));
    return Value();
}
Value fnDefLLChartField(xb::Args a)
{
    DefLLChartField(jobArg(a), textArg(a, 1), xb::arg(a, 2));
    return Value();
}
Value fnDefLLData(xb::Args a)
{
    DefLLData(jobArg(a), xb::arg(a, 1).toBool(), xb::arg(a, 2), xb::arg(a, 3));
    return Value();
}
Value fnDefLLDrawVar(xb::Args a)
{
    DefLLDrawVar(jobArg(a), textArg(a, 1), textArg(a, 2));
    return Value();
}
Value fnDefLLDrawField(xb::Args a)
{
    DefLLDrawField(jobArg(a), textArg(a, 1), textArg(a, 2));
    return Value();
}
Value fnDefLLBArCodeField(xb::Args a)
{
    DefLLBArCodeField(jobArg(a), textArg(a, 1), textArg(a, 2), xb::arg(a, 3));
    return Value();
}

}  // namespace

LlContents llTyped(int job, const Value& value)
{
    if (value.isNumeric())
        return {xb::xbStr(value), LlTypeNumber};
    if (value.isDate()) {
        // An empty date stays empty: a form prints nothing for it, never a made-up day.
        xb::Date d = value.asDate();
        return {d.empty() ? std::string() : dayNumber(job, d), LlTypeDate};
    }
    if (value.isLogical())
        return {value.asBool() ? "T" : "F", LlTypeBoolean};
    return {WinChar(value), LlTypeText};
}

void DefLLVar(int job, const std::string& name, const Value& value)
{
    defineTyped("DefLLVar", rp::defineVariable, job, name, value);
}

void DefLLField(int job, const std::string& name, const Value& value)
{
    defineTyped("DefLLField", rp::defineField, job, name, value);
}

void DefLLChartField(int job, const std::string& name, const Value& value)
{
    defineTyped("DefLLChartField", rp::defineChartField, job, name, value);
}

void DefLLData(int job, bool asFields, const Value& names, const Value& types)
{
    if (!llRequireBinding("DefLLData"))
        return;
    xb::dbe::WorkArea* area = xb::dbe::current();
    if (!area || !names.isArray() || !types.isArray())
        return;
    const auto& nameItems = names.asArray().items;
    const auto& typeItems = types.asArray().items;
    int count = std::min({area->fieldCount(), int(nameItems.size()), int(typeItems.size())});
    DefineFn define = asFields ? rp::defineField : rp::defineVariable;
    for (int i = 1; i <= count; ++i) {
        std::string letter = typeItems[size_t(i - 1)].toStr();
        Value v = area->fieldGet(i);
        LlContents c;
        if (letter == "N") {
            c = {xb::xbStr(v), LlTypeNumber};
        } else if (letter == "D") {
            c.type = LlTypeDate;
            if (v.isDate() && !v.asDate().empty())
                c.contents = dayNumber(job, v.asDate());
        } else if (letter == "L") {
            c = {v.toBool() ? "T" : "N", LlTypeBoolean};
        } else if (letter == "C") {
            c.contents = WinChar(Value(std::string(xb::rtrim(v.toStr()))));
        } else if (letter == "M") {
            c.contents = WinChar(v);
        }
        define(job, nameItems[size_t(i - 1)].toStr(), c.contents, c.type);
    }
}

void DefLLDrawVar(int job, const std::string& name, const std::string& contents)
{
    if (llRequireBinding("DefLLDrawVar"))
        rp::defineVariable(job, name, contents, LlTypeDrawing);
}

void DefLLDrawField(int job, const std::string& name, const std::string& contents)
{
    if (llRequireBinding("DefLLDrawField"))
        rp::defineField(job, name, contents, LlTypeDrawing);
}

void DefLLBArCodeField(int job, const std::string& name, const std::string& contents, const Value& type)
{
    if (llRequireBinding("DefLLBArCodeField"))
        rp::defineField(job, name, contents, type.isNil() ? LlTypeBarcodeDefault : long(type.toNum()));
}

void registerLlValueFunctions()
{
    xb::registerFunction("DefLLVar", fnDefLLVar);
    xb::registerFunction("DefLLField", fnDefLLField);
    xb::registerFunction("DefLLChartField", fnDefLLChartField);
    xb::registerFunction("DefLLData", fnDefLLData);
    xb::registerFunction("DefLLDrawVar", fnDefLLDrawVar);
    xb::registerFunction("DefLLDrawField", fnDefLLDrawField);
    xb::registerFunction("DefLLBArCodeField", fnDefLLBArCodeField);
}

}  // namespace zem
