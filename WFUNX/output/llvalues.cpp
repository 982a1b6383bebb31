/*
 * Turns program values into the text and type code the report layer expects and defines them there
 * as variables, fields or chart fields of a job. A single value takes its type from its own kind,
 * through defineTyped and llTyped; DefLLData instead takes a whole record of the current work area
 * and goes by a list of type letters. Drawings and barcodes pass their contents on unchanged.
 * These routines call the layer directly and not through llCall, so they check the thread's
 * binding themselves.
 */
#include "WFUNX/output/llvalues.h"

#include "WFUNX/output/llbinding.h"
#include "WFUNX/shell/codetables.h"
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

// The shared path of the three typed routines, which differ only in the layer function passed as
// define and in the name an error carries. On a thread without a binding the error is raised and
// nothing is defined. The layer's return code is dropped.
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

// The job is not used. The number 5 goes out as its text with LlTypeNumber, true as T with
// LlTypeBoolean; whatever is no number, date or logical goes through WinChar as text.
LlContents llTyped(int, const Value& value)
{
    if (value.isNumeric())
        return {xb::xbStr(value), LlTypeNumber};
    if (value.isDate()) {
        // An empty date stays empty: a form prints nothing for it, never a made-up day.
        xb::Date d = value.asDate();
        return {rp::dayNumber(d), LlTypeDate};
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

void DefLLCountry(int job, const std::string& name, const std::string& code, CountryNames* names)
{
    // Used when the caller passes no names. It is declared at function level so that it outlives
    // the reference c taken from it.
    CountryNames once;
    const CountryNames::Country& c = (names ? *names : once).of(code);
    DefLLVar(job, name, Value(c.name));
    rp::setBlankInAddressBlocks(job, name, c.domestic);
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
    // The shortest of the three sets the count: 12 fields, 10 names and 11 types define the first
    // 10 fields. The outer max keeps a negative count from turning into a huge size_t.
    const size_t count = size_t(std::max(0, std::min({area->fieldCount(), int(nameItems.size()), int(typeItems.size())})));
    // Defined together: a print walks this for every row, and the texts keep their room between rows.
    thread_local std::vector<rp::NamedContents> defs;
    // The elements still hold the previous row's data, so the loop has to set or clear name,
    // contents and type of each one; a part left out would print the row before.
    defs.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const Value& t = typeItems[i];
        // Only a text of exactly one character counts as a letter. With another entry, or a letter
        // not handled below, the field is still defined, as a text with empty contents.
        const char letter = t.isString() && t.asStr().size() == 1 ? t.asStr()[0] : '\0';
        // Work area fields are counted from 1, the arrays from 0.
        const Value v = area->fieldGet(int(i) + 1);
        rp::NamedContents& c = defs[i];
        const Value& n = nameItems[i];
        if (n.isString())
            c.name = n.asStr();
        else
            c.name.clear();
        c.contents.clear();
        c.type = LlTypeText;
        if (letter == 'N') {
            c.contents = xb::xbStr(v);
            c.type = LlTypeNumber;
        } else if (letter == 'D') {
            // The type is set before the value is tested, so a value that is no date is defined as
            // an empty date and not as a text.
            c.type = LlTypeDate;
            if (v.isDate())
                c.contents = rp::dayNumber(v.asDate());
        } else if (letter == 'L') {
            c.contents.assign(1, v.toBool() ? 'T' : 'N');
            c.type = LlTypeBoolean;
        } else if (letter == 'C') {
            // Trailing blanks of the field are cut before the conversion: "ABC   " is defined as
            // "ABC".
            if (v.isString())
                c.contents = winCharText(xb::rtrim(v.asStr()));
        } else if (letter == 'M') {
            c.contents = WinChar(v);
        }
    }
    rp::defineAll(job, asFields, defs);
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
    // NIL selects the default barcode type; another value is taken as the layer's type number, its
    // fraction dropped.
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
