// Judging one record against the conditions of a task: each condition's value (a field of the record or a
// criterion function) compared with its compare values by its operator, the truth values linked by AND
// and OR. A condition's evaluator is made at its first use and kept in its CompareBlock for the run.
#include "WFUNX/tasks/taskengine.h"

#include "WFUNX/shell/eventlog.h"
#include "WFUNX/shell/objectcalls.h"
#include "WFUNX/tasks/zemtasks.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/compare.h"
#include "platform/macro/error.h"
#include "platform/macro/macro.h"
#include "platform/macro/registry.h"
#include "platform/tools/dates.h"
#include "platform/tools/format.h"
#include "platform/value/codepage.h"
#include "platform/value/collation.h"
#include "platform/value/text.h"

#include <map>

namespace zem {

namespace {

MemberHolder* holderOf(const Value& v)
{
    return v.isObject() ? dynamic_cast<MemberHolder*>(v.asObject().get()) : nullptr;
}

std::string text(const Value& v) { return v.isString() ? v.asStr() : std::string(); }

std::string upperTrimmed(const Value& v) { return xb::upperUtf8(xb::trimBlanks(text(v))); }

enum class Op { None, NotEqual, Equal, Exact, Less, LessEqual, Greater, GreaterEqual, Contains, NotContains, Unknown };

Op operatorOf(const std::string& s)
{
    static const std::pair<const char*, Op> ops[] = {
        {"<>", Op::NotEqual}, {"=", Op::Equal},      {"==", Op::Exact},       {"<", Op::Less},  {"<=", Op::LessEqual},
        {">", Op::Greater},   {">=", Op::GreaterEqual}, {"$", Op::Contains}, {"!$", Op::NotContains}};
    if (s.empty())
        return Op::None;
    for (const auto& [t, op] : ops)
        if (s == t)
            return op;
    return Op::Unknown;
}

// What a condition evaluates, made once: a field of the evaluated area read in place, or a compiled text.
struct RowEvaluator {
    std::string source;    // the CompareFunction it was made from
    bool call = false;     // a criterion function: called with L_Alias, L_RefNr, L_Selobj
    Value block;           // the compiled text (NIL until needed)
    std::string areaName;  // the field reference's alias, upper case
    std::string fieldName;
    std::string boundAlias;  // the area the field position belongs to
    int fieldPos = 0;
    bool reported = false;  // the condition's first error went to the event log

    explicit RowEvaluator(std::string text) : source(std::move(text))
    {
        call = source.find('(') != std::string::npos;
        if (call)
            return;
        const size_t arrow = source.find("->");
        if (arrow != std::string::npos) {
            areaName = xb::upperAscii(xb::trimBlanks(source.substr(0, arrow)));
            fieldName = xb::trimBlanks(source.substr(arrow + 2));
        }
    }

    Value value(const Value& row, const Value& alias, const Value& threadKey)
    {
        if (!call && !areaName.empty() && !fieldName.empty()) {
            // A field of a table open in this thread: read where it stands, as the reference would.
            if (xb::dbe::WorkArea* wa = xb::dbe::areaByAlias(areaName)) {
                if (boundAlias != areaName || fieldPos == 0) {
                    fieldPos = wa->fieldPos(fieldName);
                    boundAlias = areaName;
                }
                if (fieldPos > 0)
                    return wa->fieldGet(fieldPos);
            }
        }
        if (block.isNil()) {
            const xb::CompileResult compiled =
                call ? xb::compileExpression(source, {"L_Alias", "L_RefNr", "L_Selobj"}) : xb::compileExpression(source);
            if (!compiled.ok()) {
                xb::raiseError(compiled.error);
                return Value();
            }
            block = compiled.block;
        }
        if (call) {
            Value args[] = {alias, threadKey, row};
            return xb::evalBlock(block, xb::Args(args));
        }
        return xb::evalBlock(block);
    }
};

Value compareData(const Value& data, const std::string& type)
{
    const std::string t = text(data);
    if (type == "D")
        return Value(xb::ctod(xb::trimBlanks(t)));
    if (type == "N")
        return xb::xbVal(t);
    if (type == "C")
        return Value(xb::upperUtf8(t));
    return data;
}

// The first n characters of s, padded with blanks.
std::string leftPadded(const std::string& s, size_t n)
{
    const size_t len = xb::utf8Length(s);
    if (len >= n)
        return s.substr(0, xb::utf8Offset(s, n));
    return s + std::string(n - len, ' ');
}

bool contains(const Value& field, const Value& data)
{
    if (!field.isString() || !data.isString()) {
        xb::raiseError(xb::makeError(xb::eg::ARG, 1109, "$", "Argumentfehler"));
        return false;
    }
    return field.asStr().find(data.asStr()) != std::string::npos;
}

// The operator applied; an unknown operator leaves truth as it was.
bool applyOperator(Op op, const Value& field, const Value& data, bool truth)
{
    using xb::CompareOp;
    auto cmp = [&](CompareOp o) { return xb::compareValues(field, data, o).toBool(); };
    switch (op) {
    case Op::NotEqual: return cmp(CompareOp::NotEqual);
    case Op::Equal: return cmp(CompareOp::Equal);
    case Op::Exact: return cmp(CompareOp::ExactEqual);
    case Op::Less: return cmp(CompareOp::Less);
    case Op::LessEqual: return cmp(CompareOp::LessEqual);
    case Op::Greater: return cmp(CompareOp::Greater);
    case Op::GreaterEqual: return cmp(CompareOp::GreaterEqual);
    case Op::Contains: return contains(field, data);
    case Op::NotContains: return !contains(field, data);
    case Op::None:
    case Op::Unknown: break;
    }
    return truth;
}

// The condition being checked in this thread, for the report of its error.
thread_local RowEvaluator* t_checking = nullptr;

Value check(RowEvaluator& eval, const Value& row, const Value& alias, const Value& threadKey)
{
    struct Checking {
        RowEvaluator* previous;
        explicit Checking(RowEvaluator* e) : previous(t_checking) { t_checking = e; }
        ~Checking() { t_checking = previous; }
    } checking(&eval);
    MemberHolder* r = holderOf(row);
    if (!r)
        return Value::array({Value(false), Value()});
    Value value{xb::Date()};
    bool truth = false;
    const Op op = operatorOf(xb::trimBlanks(text(r->get("CompareOperator"))));
    const Value typeValue = r->get("CompareTyp");
    const std::string type = typeValue.isString() ? upperTrimmed(typeValue) : std::string("C");
    const bool textual = type == "C" || type == "M";
    const Value list = r->get("CompareDataArr");
    const size_t count = list.isArray() && list.arrayLen() > 0 ? list.arrayLen() : 1;
    for (size_t i = 0; i < count; ++i) {
        const Value data = compareData(list.isArray() && list.arrayLen() > 0 ? list[i] : r->get("CompareData"), type);
        Value field = eval.value(row, alias, threadKey);
        value = field;
        if (!field.isNil()) {
            if (field.isLogical()) {
                truth = field.asBool();
            } else {
                if (textual && field.isString()) {
                    std::string s = field.asStr();
                    for (char& c : s)
                        if (c == '\'')
                            c = ' ';
                    if (op != Op::Contains && op != Op::NotContains)
                        s = leftPadded(s, xb::utf8Length(text(data)));
                    field = Value(xb::upperUtf8(s));
                }
                truth = applyOperator(op, field, data, truth);
            }
        }
        if (truth)
            break;
    }
    return Value::array({Value(truth), value});
}

// The test block of a condition: its evaluator kept with it for the run.
Value testBlock(const std::shared_ptr<RowEvaluator>& eval)
{
    return Value(xb::makeBlock(
        [eval](xb::Args a) { return check(*eval, xb::arg(a, 0), xb::arg(a, 1), xb::arg(a, 2)); },
        "{|o, a, k| TbSelChecker(o, a, k)}"));
}

bool isAnd(const std::string& link) { return link != "OR"; }

std::string normalisedLink(const Value& logic, bool last)
{
    if (last)
        return "AND";
    const std::string l = upperTrimmed(logic);
    return l == "ODER" || l == "OR" ? "OR" : "AND";
}

// The truth values linked as the condition list says: ".t. .AND. .f. .OR. .t. ", compiled (AND before OR).
bool linked(const std::vector<std::pair<std::string, bool>>& links)
{
    std::string expr;
    for (size_t i = 0; i < links.size(); ++i) {
        expr += links[i].second ? ".t. " : ".f. ";
        if (i + 1 < links.size())
            expr += "." + links[i].first + ". ";
    }
    // Few distinct texts occur in a run: each is compiled once per thread.
    thread_local std::map<std::string, Value> compiled;
    auto it = compiled.find(expr);
    if (it == compiled.end()) {
        const xb::CompileResult c = xb::compileText("{|| " + expr + "}");
        if (!c.ok())
            return false;
        if (compiled.size() > 256)
            compiled.clear();
        it = compiled.emplace(expr, c.block).first;
    }
    bool result = false;
    const Value saved = xb::setErrorBlock(Value(xb::makeBlock([](xb::Args a) -> Value {
        xb::breakWith(xb::arg(a, 0));
        return Value();
    })));
    xb::sequence(
        [&]() -> Value {
            const Value v = xb::evalBlock(it->second);
            result = v.isLogical() && v.asBool();
            return Value();
        },
        [&](const Value&) -> Value {
            result = false;
            return Value();
        });
    xb::setErrorBlock(saved);
    return result;
}

void zeroFigures(MemberHolder& row)
{
    if (MemberHolder* sales = holderOf(row.get("CompareUmsatzobj")))
        for (const char* n : {"Umsatz", "Menge", "Umsatz_Vorjahr", "Menge_Vorjahr"})
            sales->set(n, Value(0.0));
}

}  // namespace

Value TbSelChecker(const Value& row, const Value& alias, const Value& threadKey)
{
    MemberHolder* r = holderOf(row);
    RowEvaluator eval(r ? text(r->get("CompareFunction")) : std::string());
    return check(eval, row, alias, threadKey);
}

bool TbSelThreadData(const Value& rows, const Value& alias, const Value& threadKey, int resultRow)
{
    if (!rows.isArray())
        return true;
    const std::vector<Value> items = rows.asArray().items;
    const size_t n = items.size();
    std::vector<std::pair<std::string, bool>> links(n);
    bool allAnd = true;
    for (size_t i = 0; i < n; ++i) {
        MemberHolder* r = holderOf(items[i]);
        links[i].first = normalisedLink(r ? r->get("CompareLogic") : Value(), i + 1 == n);
        allAnd = allAnd && isAnd(links[i].first);
    }

    bool truth = true;
    bool broken = false;
    // An error in a condition ends the record's test: it does not match. The first error of each
    // condition is written to the event log, so that a faulty criterion is found without a box per record
    // (and the run goes on, for an administrator too).
    const Value saved = xb::setErrorBlock(Value(xb::makeBlock([threadKey](xb::Args a) -> Value {
        auto e = a.empty() || !a[0].isObject() ? nullptr : std::dynamic_pointer_cast<xb::ErrorObject>(a[0].asObject());
        if (e && t_checking && !t_checking->reported) {
            t_checking->reported = true;
            ZemWriteEp(-1,
                       "Aufgabe " + xb::trimBlanks(text(threadKey)) + ": Kriterium " + t_checking->source + ": " +
                           e->description + " " + e->operation,
                       art::Process);
        }
        xb::breakWith(xb::arg(a, 0));
        return Value();
    })));
    xb::sequence(
        [&]() -> Value {
            Value value;
            for (size_t i = 0; i < n; ++i) {
                MemberHolder* r = holderOf(items[i]);
                if (!r)
                    continue;
                zeroFigures(*r);
                r->set("Result", Value());
                Value test = r->get("CompareBlock");
                if (test.isNil() && !xb::trimBlanks(text(r->get("CompareOperator"))).empty()) {
                    auto eval = std::make_shared<RowEvaluator>(text(r->get("CompareFunction")));
                    test = testBlock(eval);
                    r->set("CompareBlock", test);
                }
                if (test.isBlock()) {
                    Value args[] = {items[i], alias, threadKey};
                    const Value outcome = xb::evalBlock(test, xb::Args(args));
                    truth = outcome.isArray() && outcome.arrayLen() > 0 && outcome[0].isLogical() && outcome[0].asBool();
                    value = outcome.isArray() && outcome.arrayLen() > 1 ? outcome[1] : Value();
                }
                if (int(i) + 1 == resultRow)
                    r->set("Result", value);
                links[i].second = truth;
                if (allAnd && !truth)
                    return Value();
            }
            return Value();
        },
        [&](const Value&) -> Value {
            broken = true;
            return Value();
        });
    xb::setErrorBlock(saved);
    if (broken)
        return false;
    if (allAnd)
        return truth;
    return linked(links);
}

}  // namespace zem
