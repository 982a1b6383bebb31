/*
 * Implements the comparison operators and the sort order for values. compareValues first settles
 * operands of different types and refuses to order arrays, blocks and objects; only then does
 * compareSameType reduce the pair to a number whose sign the operator tests. The valuesEqual forms
 * share that core but answer false on a type mismatch. orderValues treats texts and reference
 * types itself, because a sort needs a consistent order.
 */
#include "platform/macro/compare.h"

#include "platform/macro/error.h"
#include "platform/value/collation.h"
#include "platform/value/number15.h"

#include <algorithm>
#include <cmath>

namespace xb {

bool numbersEqual(double a, double b) { return compareNumbers(a, b) == 0; }

namespace {

// '=' with EXACT off: an empty right side matches everything, otherwise the left side must begin with it.
bool stringsEqualInexact(const std::string& a, const std::string& b)
{
    if (b.empty())
        return true;
    // Not symmetric: "ABC" = "AB" is true, "AB" = "ABC" is false.
    return a.size() >= b.size() && a.compare(0, b.size(), b) == 0;
}

// -1, 0, 1 for same-typed scalar operands.
int compareSameType(const Value& a, const Value& b, bool exact)
{
    switch (a.type()) {
    case Type::Nil: return 0;
    case Type::Logical: return int(a.asBool()) - int(b.asBool());
    case Type::Numeric: return compareNumbers(a.asNum(), b.asNum());
    case Type::Date: return a.asDate().jd < b.asDate().jd ? -1 : a.asDate().jd > b.asDate().jd ? 1 : 0;
    case Type::Character:
        // The prefix rule applies to the ordering operators as well, since only "==" passes exact:
        // "ABC" <= "AB" is true and "ABC" > "AB" is false.
        if (exact ? a.asStr() == b.asStr() : stringsEqualInexact(a.asStr(), b.asStr()))
            return 0;
        {
            int c = collateUtf8(a.asStr(), b.asStr());
            // Texts equal in collation but not byte-equal still differ.
            return c != 0 ? c : (a.asStr() < b.asStr() ? -1 : 1);
        }
    // The 1 means only "not the same object" and carries no order, which is why callers must keep
    // ordering operators away from these types.
    default: return a.identical(b) ? 0 : 1;
    }
}

const char* opText(CompareOp op)
{
    switch (op) {
    case CompareOp::Equal: return "=";
    case CompareOp::ExactEqual: return "==";
    case CompareOp::NotEqual: return "!=";
    case CompareOp::Less: return "<";
    case CompareOp::LessEqual: return "<=";
    case CompareOp::Greater: return ">";
    case CompareOp::GreaterEqual: return ">=";
    }
    return "?";
}

// Each operator has its own argument error: "==" 1070, "=" 1071, "!=" 1072, "<" 1073, "<=" 1074,
// ">" 1075, ">=" 1076.
int argSubCode(CompareOp op)
{
    switch (op) {
    case CompareOp::ExactEqual: return 1070;
    case CompareOp::Equal: return 1071;
    case CompareOp::NotEqual: return 1072;
    case CompareOp::Less: return 1073;
    case CompareOp::LessEqual: return 1074;
    case CompareOp::Greater: return 1075;
    case CompareOp::GreaterEqual: return 1076;
    }
    return 1071;
}

}  // namespace

Value compareValues(const Value& a, const Value& b, CompareOp op)
{
    bool equality = op == CompareOp::Equal || op == CompareOp::ExactEqual || op == CompareOp::NotEqual;
    if (a.type() != b.type()) {
        // Exactly one side is NIL here, so the operands differ: NIL = 5 gives false and NIL != 5
        // gives true.
        if (equality && (a.isNil() || b.isNil()))
            return Value(op == CompareOp::NotEqual);
        auto e = makeError(eg::ARG, argSubCode(op), opText(op), {}, Value::array({a, b}));
        e->canSubstitute = true;
        return raiseError(e);
    }
    bool scalar = a.type() != Type::Array && a.type() != Type::Block && a.type() != Type::Object;
    if (!scalar && !equality) {
        auto e = makeError(eg::ARG, argSubCode(op), opText(op), {}, Value::array({a, b}));
        e->canSubstitute = true;
        return raiseError(e);
    }
    int c = compareSameType(a, b, op == CompareOp::ExactEqual);
    switch (op) {
    case CompareOp::Equal:
    case CompareOp::ExactEqual: return Value(c == 0);
    case CompareOp::NotEqual: return Value(c != 0);
    case CompareOp::Less: return Value(c < 0);
    case CompareOp::LessEqual: return Value(c <= 0);
    case CompareOp::Greater: return Value(c > 0);
    case CompareOp::GreaterEqual: return Value(c >= 0);
    }
    return Value(false);
}

bool valuesEqual(const Value& a, const Value& b)
{
    return a.type() == b.type() && compareSameType(a, b, false) == 0;
}

bool valuesExactEqual(const Value& a, const Value& b)
{
    return a.type() == b.type() && compareSameType(a, b, true) == 0;
}

int orderValues(const Value& a, const Value& b)
{
    // Values of different types are ranked by the numeric value of Type, so reordering that enum
    // changes how mixed arrays sort.
    if (a.type() != b.type())
        return int(a.type()) < int(b.type()) ? -1 : 1;
    if (a.isString()) {
        int c = collateUtf8(a.asStr(), b.asStr());
        // Texts that collate alike are separated by their bytes, so 0 is left for identical texts.
        return c != 0 ? c : a.asStr().compare(b.asStr()) < 0 ? -1 : a.asStr() == b.asStr() ? 0 : 1;
    }
    // Identity would give 1 in both directions for two different objects, which contradicts itself
    // in a sort; calling them equal does not.
    if (a.isArray() || a.isBlock() || a.isObject())
        return 0;
    return compareSameType(a, b, true);
}

}  // namespace xb
