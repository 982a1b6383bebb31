/*
 * Computes the binary operators, unary minus, ++, -- and $ on dynamically typed values. arith
 * picks a helper by the operand types: numeric for two numbers, concat for two texts, shiftDate
 * for a date and a day count. Operands that no branch accepts go to raiseOperandError, and what
 * the error block answers becomes the operator's result. With no block installed, or one that
 * breaks, a BreakException leaves the call instead.
 */
#include "platform/macro/arith.h"

#include "platform/macro/error.h"

#include <algorithm>
#include <cmath>

namespace xb {

namespace {

// Longer texts than this are refused instead of exhausting memory in a runaway concatenation.
constexpr size_t kMaxString = size_t(256) << 20;
// Julian day of 31.12.9999, the last date the runtime represents.
constexpr int32_t kMaxJulian = 5373484;

struct OpInfo {
    const char* text;
    int subCode;
};

const OpInfo& info(ArithOp op)
{
    // Indexed by the enum value, so the rows must keep the order of ArithOp: Pow is 5 and finds
    // {"**", 1088}.
    static const OpInfo table[] = {{"+", 1081}, {"-", 1082}, {"*", 1083}, {"/", 1084}, {"%", 1085}, {"**", 1088}};
    return table[int(op)];
}

Value raiseOperandError(int genCode, int subCode, const char* op, Value args)
{
    auto e = makeError(genCode, subCode, op, {}, std::move(args));
    // Marks the error as one the handler may answer with a replacement value.
    e->canSubstitute = true;
    return raiseError(e);
}

Value argError(ArithOp op, const Value& a, const Value& b)
{
    return raiseOperandError(eg::ARG, info(op).subCode, info(op).text, Value::array({a, b}));
}

int decimalsOf(const Value& v) { return std::max(0, v.decimals()); }

Value number(double d, int dec) { return Value(d, Value::kNoWidth, std::min(dec, 15)); }

Value numeric(ArithOp op, const Value& a, const Value& b)
{
    double x = a.asNum(), y = b.asNum();
    int da = decimalsOf(a), db = decimalsOf(b);
    switch (op) {
    case ArithOp::Add: return number(x + y, std::max(da, db));
    case ArithOp::Sub: return number(x - y, std::max(da, db));
    // Only the decimal count is limited, the product itself is not rounded: 1.25 * 2.5 gets 2 + 1
    // = 3 decimals, while 5 + 6 stops at 9.
    case ArithOp::Mul: return number(x * y, std::min(da + db, 9));
    case ArithOp::Div:
        if (y == 0)
            return raiseOperandError(eg::ZERODIV, 1340, "/", Value::array({a, b}));
        return number(x / y, std::max(kDefaultDecimals, da));
    case ArithOp::Mod:
        if (y == 0)
            return raiseOperandError(eg::ZERODIV, 1341, "%", Value::array({a, b}));
        // fmod keeps the sign of the dividend: -7 % 3 gives -1.
        return number(std::fmod(x, y), std::max(da, db));
    case ArithOp::Pow: return number(std::pow(x, y), std::max(kDefaultDecimals, da));
    }
    return Value();
}

Value shiftDate(Date d, double days, ArithOp op, const Value& a, const Value& b)
{
    if (d.empty())
        return Value(d);
    // Adding in double keeps a huge day count from overflowing int32_t before the range test.
    // trunc cuts toward zero: 1.9 counts as 1, -1.9 as -1.
    double jd = double(d.jd) + std::trunc(days);
    // Written as a negated range so that NaN, which fails both comparisons, is refused too.
    if (!(jd >= 1 && jd <= kMaxJulian))
        return raiseOperandError(eg::NUMOVERFLOW, info(op).subCode, info(op).text, Value::array({a, b}));
    return Value(Date(int32_t(jd)));
}

Value concat(const std::string& left, const std::string& right, bool moveBlanks, ArithOp op, const Value& a,
             const Value& b)
{
    if (left.size() + right.size() > kMaxString)
        return raiseOperandError(eg::STROVERFLOW, 1209, info(op).text, Value::array({a, b}));
    if (!moveBlanks)
        return Value(left + right);
    size_t keep = left.find_last_not_of(' ');
    // keep is the length of left without its trailing blanks, 0 when it is all blanks. "AB  " -
    // "CD" has keep 2 and gives "ABCD  ", so the length stays the sum of both.
    keep = keep == std::string::npos ? 0 : keep + 1;
    std::string s;
    s.reserve(left.size() + right.size());
    s.append(left, 0, keep);
    s += right;
    s.append(left.size() - keep, ' ');
    return Value(std::move(s));
}

}  // namespace

Value arith(ArithOp op, const Value& a, const Value& b)
{
    if (a.isNumeric() && b.isNumeric())
        return numeric(op, a, b);
    if (op == ArithOp::Add) {
        if (a.isString() && b.isString())
            return concat(a.asStr(), b.asStr(), false, op, a, b);
        if (a.isDate() && b.isNumeric())
            return shiftDate(a.asDate(), b.asNum(), op, a, b);
        if (a.isNumeric() && b.isDate())
            return shiftDate(b.asDate(), a.asNum(), op, a, b);
    } else if (op == ArithOp::Sub) {
        if (a.isString() && b.isString())
            return concat(a.asStr(), b.asStr(), true, op, a, b);
        // Negating suffices because trunc is symmetric around zero; a and b go along unchanged as
        // the error's arguments.
        if (a.isDate() && b.isNumeric())
            return shiftDate(a.asDate(), -b.asNum(), op, a, b);
        if (a.isDate() && b.isDate()) {
            Date x = a.asDate(), y = b.asDate();
            return Value(x.empty() || y.empty() ? 0 : x.jd - y.jd);
        }
    }
    // Number - date ends here too, since only the sum accepts a date on the right of a number.
    return argError(op, a, b);
}

Value negate(const Value& a)
{
    // Unlike the binary operators, this keeps the operand's display width.
    if (a.isNumeric())
        return Value(-a.asNum(), a.width(), a.decimals());
    return raiseOperandError(eg::ARG, 1080, "-", Value::array({a}));
}

Value increment(const Value& a, int delta)
{
    if (a.isNumeric())
        return Value(a.asNum() + delta, a.width(), a.decimals());
    if (a.isDate())
        return a.asDate().empty() ? a : Value(Date(a.asDate().jd + delta));
    return raiseOperandError(eg::ARG, delta > 0 ? 1086 : 1087, delta > 0 ? "++" : "--", Value::array({a}));
}

Value contains(const Value& a, const Value& b)
{
    // An empty text is found nowhere, as AT() finds it nowhere.
    if (a.isString() && b.isString())
        return Value(!a.asStr().empty() && b.asStr().find(a.asStr()) != std::string::npos);
    return raiseOperandError(eg::ARG, 1109, "$", Value::array({a, b}));
}

}  // namespace xb
