// The order functions by their Xbase names. They act on the current work area and raise failures
// through the error block, as the other table functions do.
#include "platform/dbe/dbe.h"
#include "platform/dbe/order.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/registry.h"

namespace xb::dbe {

namespace {

// OrdCondSet() settings waiting for the next OrdCreate() of the thread.
thread_local OrderCreateSpec t_cond;
// Drops back to false when OrdCreate() takes the settings; from then on t_cond is ignored,
// whatever it still holds.
thread_local bool t_condSet = false;

// With no table in use, requireCurrent() has already raised the error, so callers only return a
// default when this gives null. waOut is filled on success only: the callers' wa is uninitialised
// until then and must not be used before the null test.
OrderLayer* layerOf(std::string_view op, WorkArea** waOut = nullptr)
{
    WorkArea* wa = requireCurrent(op);
    if (!wa)
        return nullptr;
    if (waOut)
        *waOut = wa;
    return &OrderLayer::ensure(*wa);
}

// Raises an error the layer holds after the call just made, and still hands result on for the case
// that the error block lets the program continue.
Value raised(const OrderLayer& l, Value result)
{
    if (l.error())
        raiseError(l.error());
    return result;
}

// An order given by name or number (NIL: the controlling one), optionally within a bag.
int orderArg(const OrderLayer& l, const Value& v, const Value& bag)
{
    // The bag matters for a name only. A number loses its fraction (2.9 gives 2) and is not
    // checked against the order count; OrdSetFocus() does that itself.
    if (v.isNumeric())
        return int(v.asNum());
    if (v.isString())
        return l.orderByName(v.asStr(), bag.toStr());
    return l.focus();
}

Value ordListAdd(Args a)
{
    WorkArea* wa;
    OrderLayer* l = layerOf("OrdListAdd", &wa);
    if (!l)
        return Value();
    if (!arg(a, 0).isString())
        raiseError(makeError(eg::ARG, 0, "OrdListAdd", "index file name expected"));
    else if (!l->addBag(*wa, arg(a, 0).asStr()))
        raiseError(l->error());
    return Value();
}

}  // namespace

// Returns the name of the order that was in focus before the call. A which that is neither number
// nor string changes nothing, so OrdSetFocus(NIL) is a plain query.
Value OrdSetFocus(const Value& which, const Value& bag)
{
    WorkArea* wa;
    OrderLayer* l = layerOf("OrdSetFocus", &wa);
    if (!l)
        return Value("");
    std::string prev = l->orderName(l->focus());
    if (which.isNumeric() || which.isString()) {
        int n = orderArg(*l, which, bag);
        if (which.isString() && which.asStr().find_first_not_of(' ') == std::string::npos)
            n = 0;
        // An order out of range becomes 0: with three orders 3 is kept, while 4 and -1 give 0. A
        // blank name was turned into 0 above.
        l->setFocus(*wa, n >= 0 && n <= l->orderCount() ? n : 0);
    }
    return Value(prev);
}

namespace {

Value ordSetFocus(Args a) { return OrdSetFocus(arg(a, 0), arg(a, 1)); }

Value ordKeyText(Args a)
{
    WorkArea* wa;
    OrderLayer* l = layerOf("OrdKey", &wa);
    return l ? Value(l->keyText(orderArg(*l, arg(a, 0), arg(a, 1)))) : Value("");
}

Value ordDescend(Args a)
{
    WorkArea* wa;
    OrderLayer* l = layerOf("OrdDescend", &wa);
    if (!l)
        return Value(false);
    int n = orderArg(*l, arg(a, 0), arg(a, 1));
    // Read before any change, as it is the return value; without a logical third argument the call
    // only queries.
    bool prev = l->descending(n);
    if (arg(a, 2).isLogical())
        l->setDescending(n, arg(a, 2).asBool());
    return Value(prev);
}

// The first argument picks the end: 0 top, 1 bottom, 2 or 255 both. When both are handled, the
// value returned is that of the top.
Value ordScope(Args a)
{
    WorkArea* wa;
    OrderLayer* l = layerOf("OrdScope", &wa);
    if (!l)
        return Value();
    int which = int(arg(a, 0).toNum());
    Value prev;
    // Counting the arguments keeps OrdScope(0), which reads the top scope, apart from OrdScope(0,
    // NIL), which passes NIL on to setScope().
    const bool set = a.size() >= 2;
    if (which == 0 || which == 2 || which == 255)
        prev = set ? l->setScope(ScopeEnd::Top, arg(a, 1)) : l->scope(ScopeEnd::Top);
    if (which == 1 || which == 2 || which == 255) {
        Value p = set ? l->setScope(ScopeEnd::Bottom, arg(a, 1)) : l->scope(ScopeEnd::Bottom);
        if (which == 1)
            prev = p;
    }
    return raised(*l, prev);
}

Value ordCondSet(Args a)
{
    // Starting from a fresh spec makes a second call replace the first one completely, with no
    // settings left over from it.
    t_cond = OrderCreateSpec();
    t_cond.forText = arg(a, 0).toStr();
    t_cond.forBlock = arg(a, 1).isBlock() ? arg(a, 1) : Value();
    t_cond.progress = arg(a, 4).isBlock() ? arg(a, 4) : Value();
    // Negative counts become 0 before the unsigned cast and fractions are cut: 2.7 gives 2, -5
    // gives 0, which the next step raises to 1 if there is a progress block.
    t_cond.progressEvery = arg(a, 5).isNumeric() ? uint32_t(std::max(0.0, arg(a, 5).asNum())) : 0;
    if (!t_cond.progress.isNil() && t_cond.progressEvery == 0)
        t_cond.progressEvery = 1;
    t_cond.descending = arg(a, 10).toBool();
    t_cond.current = arg(a, 12).toBool();
    t_cond.temporary = arg(a, 13).toBool();
    t_condSet = true;
    return Value(true);
}

Value ordCreate(Args a)
{
    WorkArea* wa;
    OrderLayer* l = layerOf("OrdCreate", &wa);
    if (!l)
        return Value();
    // The settings serve one creation: the flag drops before create() runs, so a failed one uses
    // them up too. The arguments then fill the fields that OrdCondSet() leaves alone.
    OrderCreateSpec request = t_condSet ? t_cond : OrderCreateSpec();
    t_condSet = false;
    request.bag = arg(a, 0).toStr();
    request.tag = arg(a, 1).toStr();
    request.keyText = arg(a, 2).toStr();
    request.keyBlock = arg(a, 3).isBlock() ? arg(a, 3) : Value();
    request.unique = arg(a, 4).toBool();
    if (!l->create(*wa, request))
        raiseError(l->error());
    return Value();
}

Value ordDestroy(Args a)
{
    WorkArea* wa;
    OrderLayer* l = layerOf("OrdDestroy", &wa);
    if (!l)
        return Value();
    // Without a name or number orderArg() returns the focus, so a bare OrdDestroy() is aimed at
    // the controlling order.
    int n = orderArg(*l, arg(a, 0), arg(a, 1));
    if (!l->destroy(*wa, n))
        raiseError(l->error());
    return Value();
}

Value ordListRebuild(Args)
{
    WorkArea* wa;
    OrderLayer* l = layerOf("OrdListRebuild", &wa);
    if (l && !l->rebuild(*wa))
        raiseError(l->error());
    return Value();
}

Value ordWildSeek(Args a)
{
    WorkArea* wa;
    OrderLayer* l = layerOf("OrdWildSeek", &wa);
    if (!l)
        return Value(false);
    bool found = l->wildSeek(*wa, arg(a, 0).toStr(), arg(a, 1).toBool(), arg(a, 2).toBool());
    // Set before raised() runs, so that the area already carries the outcome of this search when
    // the error block is called.
    wa->setFound(found);
    return raised(*l, Value(found));
}

}  // namespace

void registerOrderFunctions()
{
    // Has to be in place before a table is opened, since DbUseArea() calls the hook once, right
    // after listing the new area.
    setIndexOpenHook(&OrderLayer::openStructural);
    registerFunction("ORDLISTADD", ordListAdd);
    registerFunction("ORDLISTCLEAR", [](Args) {
        if (WorkArea* wa = requireCurrent("OrdListClear"))
            OrderLayer::ensure(*wa).clearBags();
        return Value();
    });
    registerFunction("ORDLISTREBUILD", ordListRebuild);
    registerFunction("ORDSETFOCUS", ordSetFocus);
    // INDEXORD and INDEXKEY use current() and OrderLayer::of(), so without a table or layer they
    // answer 0 or an empty string and raise nothing, unlike the functions that go through
    // layerOf().
    registerFunction("INDEXORD", [](Args) {
        WorkArea* wa = current();
        OrderLayer* l = wa ? OrderLayer::of(*wa) : nullptr;
        return Value(l ? l->focus() : 0);
    });
    registerFunction("INDEXKEY", [](Args a) {
        WorkArea* wa = current();
        OrderLayer* l = wa ? OrderLayer::of(*wa) : nullptr;
        if (!l)
            return Value("");
        // Zero or a missing number means the order in focus: with order 2 in focus, INDEXKEY(0)
        // asks for key 2 and INDEXKEY(1) for key 1.
        int n = arg(a, 0).isNumeric() && arg(a, 0).asNum() != 0 ? int(arg(a, 0).asNum()) : l->focus();
        return Value(l->keyText(n));
    });
    registerFunction("ORDKEY", ordKeyText);
    registerFunction("ORDFOR", [](Args a) {
        WorkArea* wa;
        OrderLayer* l = layerOf("OrdFor", &wa);
        return l ? Value(l->forText(orderArg(*l, arg(a, 0), arg(a, 1)))) : Value("");
    });
    registerFunction("ORDNAME", [](Args a) {
        WorkArea* wa;
        OrderLayer* l = layerOf("OrdName", &wa);
        return l ? Value(l->orderName(orderArg(*l, arg(a, 0), arg(a, 1)))) : Value("");
    });
    registerFunction("ORDNUMBER", [](Args a) {
        WorkArea* wa;
        OrderLayer* l = layerOf("OrdNumber", &wa);
        return l ? Value(orderArg(*l, arg(a, 0), arg(a, 1))) : Value(0);
    });
    registerFunction("ORDBAGNAME", [](Args a) {
        WorkArea* wa;
        OrderLayer* l = layerOf("OrdBagName", &wa);
        return l ? Value(l->bagName(orderArg(*l, arg(a, 0), Value()))) : Value("");
    });
    registerFunction("ORDISUNIQUE", [](Args a) {
        WorkArea* wa;
        OrderLayer* l = layerOf("OrdIsUnique", &wa);
        return Value(l && l->unique(orderArg(*l, arg(a, 0), arg(a, 1))));
    });
    registerFunction("ORDDESCEND", ordDescend);
    registerFunction("ORDKEYNO", [](Args) {
        WorkArea* wa;
        OrderLayer* l = layerOf("OrdKeyNo", &wa);
        return Value(l ? double(l->keyNo(*wa)) : 0.0);
    });
    registerFunction("ORDKEYCOUNT", [](Args) {
        WorkArea* wa;
        OrderLayer* l = layerOf("OrdKeyCount", &wa);
        return Value(l ? double(l->keyCount(*wa)) : 0.0);
    });
    registerFunction("ORDKEYVAL", [](Args) {
        WorkArea* wa;
        OrderLayer* l = layerOf("OrdKeyVal", &wa);
        return l ? l->currentKey(*wa) : Value();
    });
    registerFunction("ORDSCOPE", ordScope);
    registerFunction("ORDCONDSET", ordCondSet);
    registerFunction("ORDCREATE", ordCreate);
    registerFunction("ORDDESTROY", ordDestroy);
    registerFunction("ORDWILDSEEK", ordWildSeek);
    registerFunction("DBPOSITION", [](Args) {
        WorkArea* wa;
        OrderLayer* l = layerOf("DbPosition", &wa);
        return Value(l ? l->position(*wa) : 0.0);
    });
    registerFunction("DBGOPOSITION", [](Args a) {
        WorkArea* wa;
        OrderLayer* l = layerOf("DbGoPosition", &wa);
        return Value(l && l->gotoPosition(*wa, arg(a, 0).toNum()));
    });
}

}  // namespace xb::dbe
