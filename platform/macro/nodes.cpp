/*
 * Evaluates compiled expressions as a tree of nodes. Each form of expression is a Node subclass
 * whose eval computes a value from an Env; those that can be assigned also have update, which
 * finds the target, reads the old value if needed and lets Update::apply work out what to store
 * and what to return. runProto runs a whole prototype: it bounds the recursion, runBody binds the
 * arguments to an Env, and foreign exceptions become runtime errors. Failures go through raise,
 * whose return value takes the place of the failed operation's result. The node classes are local
 * to this code and are built through the make functions.
 */
#include "platform/macro/nodes.h"

#include "platform/macro/arith.h"
#include "platform/macro/compare.h"
#include "platform/macro/error.h"
#include "platform/macro/fieldaccess.h"
#include "platform/macro/memvar.h"
#include "platform/macro/parser.h"
#include "platform/macro/registry.h"
#include "platform/value/object.h"
#include "platform/value/text.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <new>

namespace xb::macro {

namespace {

// Callers return the result of this directly, so a value supplied by the error block can stand in
// for the failed operation and the expression goes on with it.
Value raise(int genCode, int subCode, std::string operation, Value args = Value())
{
    auto e = makeError(genCode, subCode, operation, {}, std::move(args));
    e->canSubstitute = true;
    return raiseError(e);
}

// Height of a node above its children: one more than the tallest. Null children (omitted arguments
// or branches) are skipped, so heights 2 and 4 give 5, and no children give 1.
int heightOf(std::initializer_list<const Node*> children)
{
    int h = 0;
    for (const Node* c : children)
        if (c)
            h = std::max(h, c->height);
    return h + 1;
}

int heightOf(const std::vector<NodePtr>& children)
{
    int h = 0;
    for (const auto& c : children)
        if (c)
            h = std::max(h, c->height);
    return h + 1;
}

// Runaway recursion (a block that evaluates itself through a variable, a macro text that expands to
// itself) ends in an error instead of a stack overflow: the depth of nested evaluations and the stack
// they use are both bounded.
constexpr int kMaxDepth = 2000;
// Comes to 2 MiB, measured from the outermost guard of the thread. The thread's stack needs to
// have more than that left at that point, as the check is made only where a guard is created.
constexpr uintptr_t kStackBudget = uintptr_t(2) << 20;
thread_local int t_depth = 0;
thread_local uintptr_t t_stackBase = 0;

class DepthGuard {
public:
    DepthGuard()
    {
        auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
        // The outermost guard sets the base that nested guards on this thread measure from.
        if (t_depth == 0)
            t_stackBase = here;
        // The distance is taken in either direction, so the way the stack grows does not matter.
        uintptr_t used = t_stackBase > here ? t_stackBase - here : here - t_stackBase;
        ok_ = t_depth < kMaxDepth && used < kStackBudget;
        // Counted even when the guard refuses, because the destructor takes one off in both cases.
        // Depths 0 to 1999 pass, so the 2001st nested guard is refused.
        ++t_depth;
    }
    ~DepthGuard() { --t_depth; }
    bool ok() const { return ok_; }

private:
    bool ok_;
};

// Argument values of one call: inline for the usual few, on the heap for more.
class ArgFrame {
public:
    explicit ArgFrame(size_t n) : n_(n)
    {
        if (n > kInline)
            heap_.resize(n);
        data_ = n > kInline ? heap_.data() : inline_;
    }
    // data_ may point into the object itself, so a copy would refer to the storage of its source.
    ArgFrame(const ArgFrame&) = delete;
    ArgFrame& operator=(const ArgFrame&) = delete;
    Value& operator[](size_t i) { return data_[i]; }
    // The span is valid only while this frame lives.
    Args args() { return Args(data_, n_); }

private:
    static constexpr size_t kInline = 6;
    Value inline_[kInline];
    std::vector<Value> heap_;
    Value* data_;
    size_t n_;
};

void evalArgs(const std::vector<NodePtr>& nodes, Env& env, ArgFrame& frame)
{
    // Arguments are evaluated from left to right. An omitted argument is a null node and leaves
    // its slot NIL.
    for (size_t i = 0; i < nodes.size(); ++i)
        if (nodes[i])
            frame[i] = nodes[i]->eval(env);
}

// Arguments passed by reference receive what the function left in them.
void writeBack(const std::vector<NodePtr>& nodes, Env& env, ArgFrame& frame)
{
    for (size_t i = 0; i < nodes.size(); ++i)
        if (const Node* target = nodes[i] ? nodes[i]->refTarget() : nullptr) {
            // With direct set, Update::apply takes the value in the slot instead of evaluating a
            // right side. The target is located afresh here, so for an element such as a[f()] the
            // array and index expressions run a second time, after the call.
            Update u;
            u.direct = &frame[i];
            target->update(env, u);
        }
}

// Brings alias and function names that are computed at run time to the form in which they are
// looked up.
std::string trimmedUpper(const std::string& s) { return upperAscii(alltrim(s)); }

// The field position of a name in an area, cached per node: the area, its stamp and the position are
// packed into one word so that threads sharing a compiled block never see a torn entry.
class FieldSlot {
public:
    explicit FieldSlot(std::string name) : name_(std::move(name)) {}
    const std::string& name() const { return name_; }

    // Gives the position of the field in the area, from the cached word if that still fits. The
    // word holds the stamp from bit 24 up, the area in bits 12 to 23 and the position in bits 0 to
    // 11: stamp 5, area 3 and position 7 give 0x5003007. A changed stamp makes the comparison fail
    // and leads to a new lookup.
    int pos(FieldAccess& fa, int area) const
    {
        uint64_t want = (fa.areaStamp(area) << 24) | (uint64_t(area & 0xFFF) << 12);
        uint64_t key = key_.load(std::memory_order_relaxed);
        // Position 0 is no hit, so the initial key of 0 leads to a lookup. The area is tested in
        // full because want holds only its low 12 bits: area 4097 would otherwise pass for area 1.
        if ((key & ~uint64_t(0xFFF)) == want && (key & 0xFFF) != 0 && area < 0x1000 &&
            access_.load(std::memory_order_relaxed) == &fa)
            return int(key & 0xFFF);
        int p = fa.fieldPos(area, name_);
        // Only areas and positions from 1 to 4095 fit their 12 bits. Anything else, a missing
        // field included, is looked up again on each call.
        if (p > 0 && p < 0x1000 && area > 0 && area < 0x1000) {
            access_.store(&fa, std::memory_order_relaxed);
            key_.store(want | uint64_t(p), std::memory_order_relaxed);
        }
        return p;
    }

private:
    std::string name_;
    mutable std::atomic<uint64_t> key_{0};
    mutable std::atomic<FieldAccess*> access_{nullptr};
};

class Literal : public Node {
public:
    Literal(uint32_t pos, Value v) : Node(pos), v_(std::move(v)) {}
    Value eval(Env&) const override { return v_; }

private:
    Value v_;
};

class Local : public Node {
public:
    Local(uint32_t pos, int depth, int index) : Node(pos), depth_(depth), index_(index) {}
    Value eval(Env& env) const override { return slot(env); }
    bool assignable() const override { return true; }
    Value update(Env& env, const Update& u) const override
    {
        // The old value is read before apply runs the right side. With x at 1, x += (x := 5) adds
        // 5 to the old 1 and stores 6.
        Value old = u.needsOld() ? slot(env) : Value();
        Value stored;
        Value result = u.apply(old, stored);
        slot(env) = std::move(stored);
        return result;
    }

private:
    // depth_ is the number of enclosing blocks to climb: 0 means the parameters of the block
    // itself, 1 those of the block around it. Neither the depth nor the index is checked, so both
    // must have been resolved correctly when the node was built.
    Value& slot(Env& env) const
    {
        Env* e = &env;
        for (int d = depth_; d > 0; --d)
            e = e->outer;
        return e->vars[index_];
    }
    int depth_, index_;
};

// An undeclared name: a memory variable, else a field of the current work area.
class Name : public Node {
public:
    Name(uint32_t pos, std::string name) : Node(pos), slot_(std::move(name)) {}

    Value eval(Env&) const override
    {
        Value v;
        if (memvarGet(slot_.name(), v))
            return v;
        FieldAccess* fa;
        int area, pos;
        if (currentField(fa, area, pos) && fa->fieldGet(area, pos, v))
            return v;
        return raise(eg::NOVAR, 1003, slot_.name());
    }

    bool assignable() const override { return true; }

    // An existing variable or field is assigned; otherwise a PRIVATE variable is created.
    Value update(Env&, const Update& u) const override
    {
        Value old, stored;
        // The value is fetched even for a plain assignment, because the lookup also tells whether
        // the variable exists.
        if (memvarGet(slot_.name(), old)) {
            Value result = u.apply(old, stored);
            memvarSet(slot_.name(), stored);
            return result;
        }
        FieldAccess* fa;
        int area, pos;
        if (currentField(fa, area, pos)) {
            if (u.needsOld())
                fa->fieldGet(area, pos, old);
            Value result = u.apply(old, stored);
            fa->fieldPut(area, pos, stored);
            return result;
        }
        // x += 1 needs a value to start from, so it fails on an unknown name before the right side
        // is evaluated, while x := 1 goes on and creates the variable.
        if (u.needsOld())
            return raise(eg::NOVAR, 1003, slot_.name());
        Value result = u.apply(old, stored);
        memvarAssign(slot_.name(), stored);
        return result;
    }

private:
    // Looks for the name as a field of the current area. The outputs can be used only when this
    // returns true: without a table engine or a current area, pos is never set.
    bool currentField(FieldAccess*& fa, int& area, int& pos) const
    {
        fa = fieldAccess();
        if (!fa)
            return false;
        area = fa->areaOf({});
        if (area <= 0)
            return false;
        pos = slot_.pos(*fa, area);
        return pos > 0;
    }

    FieldSlot slot_;
};

// M->name
class Memvar : public Node {
public:
    Memvar(uint32_t pos, std::string name) : Node(pos), name_(std::move(name)) {}
    Value eval(Env&) const override
    {
        Value v;
        if (memvarGet(name_, v))
            return v;
        return raise(eg::NOVAR, 1003, "M->" + name_);
    }
    bool assignable() const override { return true; }
    Value update(Env&, const Update& u) const override
    {
        Value old, stored;
        // The lookup stands first in the condition so that old is filled whenever the variable
        // exists. A missing variable is an error only for operations that need the old value.
        if (!memvarGet(name_, old) && u.needsOld())
            return raise(eg::NOVAR, 1003, "M->" + name_);
        Value result = u.apply(old, stored);
        // memvarAssign rather than memvarSet, so that a plain assignment to an unknown name
        // creates the variable.
        memvarAssign(name_, stored);
        return result;
    }

private:
    std::string name_;
};

// Finds the work area an alias names; raises the runtime's alias error when there is none.
bool resolveArea(const AliasSpec& alias, Env& env, FieldAccess*& fa, int& area, Value& failure)
{
    std::string label = alias.name;
    Value aliasValue;
    // An alias given by an expression is evaluated once, here, even when there is no table engine;
    // the value then serves both the lookup and the error.
    if (alias.kind == AliasSpec::Dynamic) {
        aliasValue = alias.expr->eval(env);
        // The label goes into the alias error: the cleaned name for a text, or the type name in
        // parentheses for other values.
        label = aliasValue.isString() ? trimmedUpper(aliasValue.asStr()) : std::string("(") + aliasValue.typeName() + ")";
    }
    fa = fieldAccess();
    area = 0;
    // A text is looked up as an alias name, and a number from 1 to 65535 is taken as the area
    // itself with its fraction dropped, so 2.7 selects area 2. Other types, numbers out of range
    // and a missing engine leave the area at 0, which ends in the error below.
    if (fa) {
        if (alias.kind == AliasSpec::Current)
            area = fa->areaOf({});
        else if (alias.kind == AliasSpec::Named)
            area = fa->areaOf(alias.name);
        else if (aliasValue.isString())
            area = fa->areaOf(trimmedUpper(aliasValue.asStr()));
        else if (aliasValue.isNumeric() && aliasValue.asNum() >= 1 && aliasValue.asNum() < 65536)
            area = int(aliasValue.asNum());
    }
    if (area > 0)
        return true;
    // failure receives what the error block returned, and the callers return it as their own
    // result.
    failure = alias.kind == AliasSpec::Current ? raise(eg::NOTABLE, 1001, "FIELD")
                                               : raise(eg::NOALIAS, 1002, label, Value::array({aliasValue}));
    return false;
}

std::string aliasLabel(const AliasSpec& alias)
{
    return alias.kind == AliasSpec::Named ? alias.name : alias.kind == AliasSpec::Current ? "FIELD" : "(alias)";
}

// alias->field, FIELD->field, (expr)->field
class Field : public Node {
public:
    Field(uint32_t pos, AliasSpec alias, std::string name)
        : Node(pos), alias_(std::move(alias)), slot_(std::move(name))
    {
    }

    Value eval(Env& env) const override
    {
        FieldAccess* fa;
        int area, pos;
        Value v;
        // v serves twice: as the substitute value when the field cannot be located, and as the
        // field's value otherwise.
        if (!locate(env, fa, area, pos, v))
            return v;
        fa->fieldGet(area, pos, v);
        return v;
    }

    bool assignable() const override { return true; }

    Value update(Env& env, const Update& u) const override
    {
        FieldAccess* fa;
        int area, pos;
        Value old, stored;
        // The field is located before the right side is evaluated, so an unknown alias or field
        // leaves the right side unrun.
        if (!locate(env, fa, area, pos, old))
            return old;
        if (u.needsOld())
            fa->fieldGet(area, pos, old);
        Value result = u.apply(old, stored);
        // A refused assignment was reported by the table engine itself.
        fa->fieldPut(area, pos, stored);
        return result;
    }

private:
    bool locate(Env& env, FieldAccess*& fa, int& area, int& pos, Value& failure) const
    {
        if (!resolveArea(alias_, env, fa, area, failure))
            return false;
        pos = slot_.pos(*fa, area);
        if (pos > 0)
            return true;
        failure = raise(eg::NOVAR, 1003, aliasLabel(alias_) + "->" + slot_.name());
        return false;
    }

    AliasSpec alias_;
    FieldSlot slot_;
};

// alias->(expr): the expression runs with the alias's area selected.
class Aliased : public Node {
public:
    Aliased(uint32_t pos, AliasSpec alias, NodePtr expr) : Node(pos), alias_(std::move(alias)), expr_(std::move(expr))
    {
        height = heightOf({alias_.expr.get(), expr_.get()});
    }
    Value eval(Env& env) const override
    {
        FieldAccess* fa;
        int area;
        Value failure;
        if (!resolveArea(alias_, env, fa, area, failure))
            return failure;
        // The destructor selects the earlier area again on a normal return and also when the
        // expression is left by a BREAK; without it the caller would carry on in the wrong area.
        // selectArea hands back the area that was selected before.
        struct Restore {
            FieldAccess* fa;
            int previous;
            ~Restore() { fa->selectArea(previous); }
        } restore{fa, fa->selectArea(area)};
        return expr_->eval(env);
    }

private:
    AliasSpec alias_;
    NodePtr expr_;
};

class Call : public Node {
public:
    Call(uint32_t pos, std::string name, std::vector<NodePtr> args)
        : Node(pos), name_(std::move(name)), fn_(findFunction(name_)), args_(std::move(args))
    {
        height = heightOf(args_);
        for (const auto& a : args_)
            hasRefs_ = hasRefs_ || (a && a->refTarget());
    }

    Value eval(Env& env) const override
    {
        ArgFrame frame(args_.size());
        // The values live in the frame until the call is over, because writeBack reads from it
        // what the function left there.
        evalArgs(args_, env, frame);
        // Functions registered after the text was compiled are found at the first call.
        NativeFn fn = fn_.load(std::memory_order_relaxed);
        // Once a function is found, its pointer stays in the node and the registry is not asked
        // again. Threads that get here together at worst repeat the lookup.
        if (!fn && (fn = findFunction(name_)))
            fn_.store(fn, std::memory_order_relaxed);
        Value result = fn ? fn(frame.args()) : callFunction(name_, frame.args());
        // Worked out in the constructor, so that calls without reference arguments skip the scan.
        if (hasRefs_)
            writeBack(args_, env, frame);
        return result;
    }

private:
    // Must stay declared before fn_: members are initialised in the order of declaration, and the
    // lookup for fn_ reads name_.
    std::string name_;
    mutable std::atomic<NativeFn> fn_;
    std::vector<NodePtr> args_;
    bool hasRefs_ = false;
};

// &name(args), &(expr)(args): the function name is known only at run time.
class MacroCall : public Node {
public:
    MacroCall(uint32_t pos, NodePtr nameText, std::vector<NodePtr> args)
        : Node(pos), nameText_(std::move(nameText)), args_(std::move(args))
    {
        height = std::max(nameText_->height + 1, heightOf(args_));
    }
    Value eval(Env& env) const override
    {
        // The name is evaluated and checked before the arguments, so a name that is not a text
        // leaves them unevaluated.
        Value name = nameText_->eval(env);
        if (!name.isString())
            return raise(eg::ARG, 1065, "&", Value::array({name}));
        ArgFrame frame(args_.size());
        evalArgs(args_, env, frame);
        // The name is resolved on each call, since the text may differ from one evaluation to the
        // next.
        Value result = callFunction(trimmedUpper(name.asStr()), frame.args());
        writeBack(args_, env, frame);
        return result;
    }

private:
    NodePtr nameText_;
    std::vector<NodePtr> args_;
};

// An argument passed by reference. It evaluates like its target; refTarget is what sets it apart,
// giving writeBack the node to update after the call.
class RefArg : public Node {
public:
    // The base class is initialised before target_, so the position is read while target still
    // owns the node.
    explicit RefArg(NodePtr target) : Node(target->pos), target_(std::move(target)) { height = target_->height + 1; }
    Value eval(Env& env) const override { return target_->eval(env); }
    const Node* refTarget() const override { return target_.get(); }

private:
    NodePtr target_;
};

// IIF(c, a, b) and IF(c, a, b): only the branch taken is evaluated.
class Iif : public Node {
public:
    Iif(uint32_t pos, NodePtr c, NodePtr a, NodePtr b) : Node(pos), c_(std::move(c)), a_(std::move(a)), b_(std::move(b))
    {
        height = heightOf({c_.get(), a_.get(), b_.get()});
    }
    Value eval(Env& env) const override
    {
        Value c = c_->eval(env);
        // A condition that is not logical is raised once. If the error block answers with a
        // logical value, that value picks the branch; any other answer becomes the result of the
        // whole IIF.
        if (!c.isLogical()) {
            c = raise(eg::ARG, 1066, "IIF", Value::array({c}));
            if (!c.isLogical())
                return c;
        }
        const Node* branch = c.asBool() ? a_.get() : b_.get();
        // An omitted branch gives NIL.
        return branch ? branch->eval(env) : Value();
    }

private:
    NodePtr c_, a_, b_;
};

class Binary : public Node {
public:
    Binary(uint32_t pos, BinOp op, NodePtr l, NodePtr r) : Node(pos), op_(op), l_(std::move(l)), r_(std::move(r))
    {
        height = heightOf({l_.get(), r_.get()});
    }

    Value eval(Env& env) const override
    {
        // These two must leave before the operands are evaluated below, as the right one may have
        // to be skipped.
        if (op_ == BinOp::And || op_ == BinOp::Or)
            return logical(env);
        // Separate statements fix the order, left before right, which C++ does not promise for the
        // arguments of one function call.
        Value a = l_->eval(env);
        Value b = r_->eval(env);
        switch (op_) {
        case BinOp::Add: return arith(ArithOp::Add, a, b);
        case BinOp::Sub: return arith(ArithOp::Sub, a, b);
        case BinOp::Mul: return arith(ArithOp::Mul, a, b);
        case BinOp::Div: return arith(ArithOp::Div, a, b);
        case BinOp::Mod: return arith(ArithOp::Mod, a, b);
        case BinOp::Pow: return arith(ArithOp::Pow, a, b);
        case BinOp::Eq: return compareValues(a, b, CompareOp::Equal);
        case BinOp::ExactEq: return compareValues(a, b, CompareOp::ExactEqual);
        case BinOp::NotEq: return compareValues(a, b, CompareOp::NotEqual);
        case BinOp::Less: return compareValues(a, b, CompareOp::Less);
        case BinOp::LessEq: return compareValues(a, b, CompareOp::LessEqual);
        case BinOp::Greater: return compareValues(a, b, CompareOp::Greater);
        case BinOp::GreaterEq: return compareValues(a, b, CompareOp::GreaterEqual);
        case BinOp::Contains: return contains(a, b);
        case BinOp::And:
        case BinOp::Or: break;
        }
        return Value();
    }

private:
    // .AND. and .OR. stop at the first operand that decides.
    Value logical(Env& env) const
    {
        bool isAnd = op_ == BinOp::And;
        const char* text = isAnd ? ".AND." : ".OR.";
        int subCode = isAnd ? 1078 : 1079;
        Value a = l_->eval(env);
        if (!a.isLogical())
            return raise(eg::ARG, subCode, text, Value::array({a}));
        // isAnd is also the value that leaves the matter open. .F. .AND. x gives .F. and .T. .OR.
        // x gives .T., in both cases without evaluating x.
        if (a.asBool() != isAnd)
            return a;
        // The left side has not decided, so the result is the right side alone: .T. .AND. b is b,
        // and so is .F. .OR. b.
        Value b = r_->eval(env);
        if (!b.isLogical())
            return raise(eg::ARG, subCode, text, Value::array({a, b}));
        return b;
    }

    BinOp op_;
    NodePtr l_, r_;
};

class Unary : public Node {
public:
    enum Kind { Not, Negate, Plus };
    Unary(uint32_t pos, Kind kind, NodePtr x) : Node(pos), kind_(kind), x_(std::move(x)) { height = x_->height + 1; }
    Value eval(Env& env) const override
    {
        Value v = x_->eval(env);
        switch (kind_) {
        case Not:
            if (v.isLogical())
                return Value(!v.asBool());
            return raise(eg::ARG, 1077, ".NOT.", Value::array({v}));
        case Negate: return negate(v);
        // Unary plus changes nothing; it only insists on a number.
        case Plus:
            if (v.isNumeric())
                return v;
            return raise(eg::ARG, 1081, "+", Value::array({v}));
        }
        return v;
    }

private:
    Kind kind_;
    NodePtr x_;
};

class Assign : public Node {
public:
    Assign(uint32_t pos, AssignKind kind, NodePtr target, NodePtr rhs)
        : Node(pos), kind_(kind), target_(std::move(target)), rhs_(std::move(rhs))
    {
        height = heightOf({target_.get(), rhs_.get()});
    }
    // The right side is handed over unevaluated together with its frame, so that the target can
    // locate itself and read its old value first. The Update holds plain pointers and must not be
    // kept beyond this call.
    Value eval(Env& env) const override
    {
        Update u;
        u.kind = kind_;
        u.rhs = rhs_.get();
        u.rhsEnv = &env;
        return target_->update(env, u);
    }

private:
    AssignKind kind_;
    NodePtr target_, rhs_;
};

class Index : public Node {
public:
    Index(uint32_t pos, NodePtr c, NodePtr i) : Node(pos), c_(std::move(c)), i_(std::move(i))
    {
        height = heightOf({c_.get(), i_.get()});
    }

    Value eval(Env& env) const override
    {
        Value a, i, failure;
        size_t k;
        if (!locate(env, false, a, i, k, failure))
            return failure;
        return a[k];
    }

    bool assignable() const override { return true; }

    Value update(Env& env, const Update& u) const override
    {
        Value a, i, failure;
        size_t k;
        if (!locate(env, true, a, i, k, failure))
            return failure;
        // The element is copied before apply, because the right side may change the array.
        Value old = u.needsOld() ? a[k] : Value();
        Value stored;
        Value result = u.apply(old, stored);
        // The right side may have shrunk the array.
        if (k >= a.arrayLen())
            return raise(eg::BOUND, 1133, "array assign", Value::array({a, i}));
        // a is only this method's copy of the Value, so the store relies on array Values sharing
        // their elements.
        a[k] = std::move(stored);
        return result;
    }

private:
    // Evaluates the array and the index and checks them; k is the 0-based element.
    bool locate(Env& env, bool assign, Value& a, Value& i, size_t& k, Value& failure) const
    {
        // Both expressions are evaluated, array first, before either is checked, so the error can
        // carry both values.
        a = c_->eval(env);
        i = i_->eval(env);
        if (!a.isArray() || !i.isNumeric()) {
            failure = raise(eg::ARG, assign ? 1069 : 1068, assign ? "array assign" : "array access",
                            Value::array({a, i}));
            return false;
        }
        // The fraction is dropped before the range check: 2.9 names element 2, so k is 1, while
        // 0.5 becomes 0 and is refused. The check is written as a negation so that NaN, for which
        // both comparisons are false, is refused too.
        double n = std::trunc(i.asNum());
        if (!(n >= 1 && n <= double(a.arrayLen()))) {
            failure = raise(eg::BOUND, assign ? 1133 : 1132, assign ? "array assign" : "array access",
                            Value::array({a, i}));
            return false;
        }
        k = size_t(n) - 1;
        return true;
    }

    NodePtr c_, i_;
};

// o:member, o:method(args), o:member := v
class Send : public Node {
public:
    Send(uint32_t pos, NodePtr receiver, std::string name, bool isCall, std::vector<NodePtr> args)
        : Node(pos), receiver_(std::move(receiver)), name_(std::move(name)), isCall_(isCall), args_(std::move(args))
    {
        height = std::max(receiver_->height + 1, heightOf(args_));
    }

    Value eval(Env& env) const override
    {
        Value r = receiver_->eval(env);
        if (!r.isObject() || !r.asObject())
            return raise(eg::NOMETHOD, 1004, name_, Value::array({r}));
        // o refers to an object that r holds, so r has to stay in scope for as long as o is used.
        Object& o = *r.asObject();
        Value result;
        if (isCall_) {
            ArgFrame frame(args_.size());
            evalArgs(args_, env, frame);
            // An unknown method shows only here, after its arguments have been evaluated.
            if (!o.callMethod(name_, frame.args(), result))
                return raise(eg::NOMETHOD, 1004, name_, Value::array({r}));
            writeBack(args_, env, frame);
            return result;
        }
        // A member without parentheses may also be an access method of the class.
        if (o.getMember(name_, result) || o.callMethod(name_, {}, result))
            return result;
        return raise(eg::NOMETHOD, 1004, name_, Value::array({r}));
    }

    // o:member can be assigned, but the result of o:method(args) cannot.
    bool assignable() const override { return !isCall_; }

    Value update(Env& env, const Update& u) const override
    {
        Value r = receiver_->eval(env);
        if (!r.isObject() || !r.asObject())
            return raise(eg::NOVARMETHOD, 1005, name_, Value::array({r}));
        Object& o = *r.asObject();
        Value old, stored;
        // A plain assignment does not read the member, so setMember alone decides whether it
        // exists. Compound operations also need getMember to succeed; the access method that eval
        // falls back on is not tried here.
        if (u.needsOld() && !o.getMember(name_, old))
            return raise(eg::NOVARMETHOD, 1005, name_, Value::array({r}));
        Value result = u.apply(old, stored);
        if (!o.setMember(name_, stored))
            return raise(eg::NOVARMETHOD, 1005, name_, Value::array({r, stored}));
        return result;
    }

private:
    NodePtr receiver_;
    std::string name_;
    bool isCall_;
    std::vector<NodePtr> args_;
};

class ArrayLiteral : public Node {
public:
    ArrayLiteral(uint32_t pos, std::vector<NodePtr> items) : Node(pos), items_(std::move(items))
    {
        height = heightOf(items_);
    }
    Value eval(Env& env) const override
    {
        std::vector<Value> values;
        values.reserve(items_.size());
        // Unlike call arguments, items are not tested for null, so each element needs a node.
        for (const auto& n : items_)
            values.push_back(n->eval(env));
        return Value::array(std::move(values));
    }

private:
    std::vector<NodePtr> items_;
};

class BlockLiteral : public Node {
public:
    BlockLiteral(uint32_t pos, std::shared_ptr<BlockProto> proto) : Node(pos), proto_(std::move(proto))
    {
        // The nested body counts towards the height although eval only creates the block and does
        // not run it.
        height = proto_->body->height + 1;
    }
    // The new block shares the frame it was created in (always a heap frame: see BlockProto::heapEnv).
    Value eval(Env& env) const override { return Value(makeBlockInstance(proto_, env.weak_from_this().lock())); }

private:
    ProtoRef proto_;
};

class List : public Node {
public:
    List(uint32_t pos, std::vector<NodePtr> items) : Node(pos), items_(std::move(items)) { height = heightOf(items_); }
    Value eval(Env& env) const override
    {
        // The values before the last are dropped; these items run for their effects. Comparing i +
        // 1 avoids the wrap-around of size() - 1 on an empty list.
        for (size_t i = 0; i + 1 < items_.size(); ++i)
            items_[i]->eval(env);
        return items_.back()->eval(env);
    }

private:
    std::vector<NodePtr> items_;
};

// &var and &(expr): the text is compiled (once per thread) and run without access to block parameters.
class Macro : public Node {
public:
    Macro(uint32_t pos, NodePtr text) : Node(pos), text_(std::move(text)) { height = text_->height + 1; }

    Value eval(Env& env) const override
    {
        Value failure;
        ProtoRef proto = compile(env, failure);
        return proto ? runProto(*proto, nullptr, {}) : failure;
    }

    bool assignable() const override { return true; }

    Value update(Env& env, const Update& u) const override
    {
        Value failure;
        ProtoRef proto = compile(env, failure);
        if (!proto)
            return failure;
        // What the text contains is known only at run time, so whether it can be a target is asked
        // here and not when the node is built.
        if (!proto->body->assignable())
            return raise(eg::SYNTAX, 1449, "&", Value::array({Value(proto->text)}));
        // The body's update is called directly and not through runProto, so the recursion limit
        // has to be applied here as well.
        DepthGuard guard;
        if (!guard.ok())
            return raise(eg::COMPLEXITY, 1450, "&");
        // The target gets an empty frame and sees no block parameters. The right side still runs
        // in the frame stored in u, so &name := x can use a parameter x.
        Env target;
        return proto->body->update(target, u);
    }

private:
    ProtoRef compile(Env& env, Value& failure) const
    {
        // The expression that yields the text runs in the caller's frame and can use its
        // parameters, unlike the code compiled from that text.
        Value text = text_->eval(env);
        if (!text.isString()) {
            failure = raise(eg::ARG, 1065, "&", Value::array({text}));
            return nullptr;
        }
        ErrorRef error;
        ProtoRef proto = compileMacro(text.asStr(), error);
        if (!proto) {
            // The error is relabelled as one of the macro operator and given the offending text as
            // its argument before it is raised.
            error->operation = "&" + error->operation;
            error->args = Value::array({text});
            failure = raiseError(error);
        }
        return proto;
    }

    NodePtr text_;
};

// The text of &name.suffix: the variable's value followed by the suffix.
class MacroText : public Node {
public:
    MacroText(uint32_t pos, std::string name, std::string suffix)
        : Node(pos), name_(std::move(name)), suffix_(std::move(suffix))
    {
    }
    Value eval(Env&) const override
    {
        Value v;
        // Only memory variables are searched; a field of the same name is not considered.
        if (!memvarGet(name_, v))
            return raise(eg::NOVAR, 1003, name_);
        if (!v.isString())
            return raise(eg::ARG, 1065, "&", Value::array({v}));
        // With a variable holding CUST and the suffix _ID the text is CUST_ID.
        return suffix_.empty() ? v : Value(v.asStr() + suffix_);
    }

private:
    std::string name_, suffix_;
};

// Presents a prototype as a code block. Instances share the prototype, and each holds the frame it
// was created in, which therefore lives at least as long as the block.
class MacroBlock : public CodeBlock {
public:
    MacroBlock(ProtoRef proto, std::shared_ptr<Env> captured) : proto_(std::move(proto)), captured_(std::move(captured))
    {
    }
    Value eval(Args args) override { return runProto(*proto_, captured_, args); }
    std::string text() const override { return proto_->text; }
    int paramCount() const override { return proto_->nparams; }
    bool capturesFrame() const { return captured_ != nullptr; }

private:
    ProtoRef proto_;
    std::shared_ptr<Env> captured_;
};

// Binds the arguments to the parameters and evaluates the body, in one of three ways: in a heap
// frame, directly on the caller's arguments, or in a padded copy. In each, what the body leaves in
// the passed parameters is in args after a normal return, which is what passing by reference
// builds on.
Value runBody(const BlockProto& proto, const std::shared_ptr<Env>& captured, Args args)
{
    size_t n = size_t(proto.nparams);
    if (proto.heapEnv) {
        auto env = std::make_shared<Env>();
        // The frame takes all arguments, surplus ones too, and grows to the parameter count with
        // NIL.
        env->own.assign(args.begin(), args.end());
        if (env->own.size() < n)
            env->own.resize(n);
        env->vars = env->own.data();
        // outer is the pointer that Local follows; outerKeep owns the same frame, so it stays
        // alive while a block created by this body still refers to it.
        env->outer = captured.get();
        env->outerKeep = captured;
        Value result = proto.body->eval(*env);
        // Only the values that were passed go back, not the padding. A BREAK out of the body skips
        // this copy.
        std::copy_n(env->own.begin(), args.size(), args.begin());
        return result;
    }
    // This frame lives on the stack and has no shared owner, so a block literal evaluated in it
    // would capture nothing. Bodies whose inner blocks need the frame must have heapEnv set.
    Env env;
    env.outer = captured.get();
    if (args.size() >= n) {
        // Here the parameters are the caller's own slots, so an assignment to one is visible to
        // the caller at once.
        env.vars = args.data();
        return proto.body->eval(env);
    }
    // Fewer arguments than parameters: the missing ones are NIL.
    ArgFrame frame(n);
    // With one argument for three parameters, slot 0 is copied in, slots 1 and 2 stay NIL, and
    // only slot 0 is copied back. n is at least 1 here, so the first slot exists.
    std::copy(args.begin(), args.end(), frame.args().begin());
    env.vars = &frame[0];
    Value result = proto.body->eval(env);
    std::copy_n(frame.args().begin(), args.size(), args.begin());
    return result;
}

}  // namespace

// The default for nodes that cannot be assigned. The Update is not applied, so the right side is
// never evaluated.
Value Node::update(Env&, const Update&) const { return raise(eg::SYNTAX, 1449, "assignment"); }

// Computes the new value into stored, which the caller must write to the target, and returns the
// value of the assignment expression. These differ for the postfix forms: with x at 5, x++ stores
// 6 and returns 5, while ++x returns 6.
Value Update::apply(const Value& old, Value& stored) const
{
    // A ready value takes precedence over a right side. With neither, v is NIL, which does no harm
    // for the increments as they do not use it.
    Value v = direct ? *direct : rhs ? rhs->eval(*rhsEnv) : Value();
    switch (kind) {
    case AssignKind::Set: stored = std::move(v); return stored;
    case AssignKind::Add: stored = arith(ArithOp::Add, old, v); return stored;
    case AssignKind::Sub: stored = arith(ArithOp::Sub, old, v); return stored;
    case AssignKind::Mul: stored = arith(ArithOp::Mul, old, v); return stored;
    case AssignKind::Div: stored = arith(ArithOp::Div, old, v); return stored;
    case AssignKind::Mod: stored = arith(ArithOp::Mod, old, v); return stored;
    case AssignKind::Pow: stored = arith(ArithOp::Pow, old, v); return stored;
    case AssignKind::PreInc: stored = increment(old, 1); return stored;
    case AssignKind::PreDec: stored = increment(old, -1); return stored;
    case AssignKind::PostInc: stored = increment(old, 1); return old;
    case AssignKind::PostDec: stored = increment(old, -1); return old;
    }
    return stored;
}

Value runProto(const BlockProto& proto, const std::shared_ptr<Env>& captured, Args args)
{
    // Stays in force until the function returns, so raising an error from the handlers below still
    // counts as one level.
    DepthGuard guard;
    if (!guard.ok())
        return raise(eg::COMPLEXITY, 1450, "recursion too deep");
    // Only BREAK may leave an evaluation; anything else a called function throws becomes a runtime error.
    try {
        return runBody(proto, captured, args);
    } catch (const BreakException&) {
        // Has to be caught ahead of the general handlers, which would otherwise turn a BREAK into
        // a runtime error.
        throw;
    } catch (const std::bad_alloc&) {
        return raise(eg::MEM, 0, "out of memory");
    } catch (const std::exception& e) {
        // Built without raise, which has no parameter for the exception's message.
        auto error = makeError(eg::UNSUPPORTED, 0, "block", e.what());
        return raiseError(error);
    } catch (...) {
        return raise(eg::UNSUPPORTED, 0, "block");
    }
}

// captured may be null, for a block that refers to no frame outside its own.
BlockRef makeBlockInstance(ProtoRef proto, std::shared_ptr<Env> captured)
{
    return std::make_shared<MacroBlock>(std::move(proto), std::move(captured));
}

// True for a block made here that takes no parameters and holds no frame, so its result does not
// hang on where it was created. Other kinds of CodeBlock fail the cast and give false.
bool freeStanding(const CodeBlock& block)
{
    auto* b = dynamic_cast<const MacroBlock*>(&block);
    return b && b->paramCount() == 0 && !b->capturesFrame();
}

NodePtr makeLiteral(uint32_t pos, Value v) { return std::make_unique<Literal>(pos, std::move(v)); }
NodePtr makeLocal(uint32_t pos, int depth, int index) { return std::make_unique<Local>(pos, depth, index); }
NodePtr makeName(uint32_t pos, std::string name) { return std::make_unique<Name>(pos, std::move(name)); }
NodePtr makeMemvar(uint32_t pos, std::string name) { return std::make_unique<Memvar>(pos, std::move(name)); }

NodePtr makeField(uint32_t pos, AliasSpec alias, std::string name)
{
    // Read before the alias is moved into the node; afterwards alias.expr would be null. An alias
    // without an expression gives height 1.
    int h = alias.expr ? alias.expr->height + 1 : 1;
    auto n = std::make_unique<Field>(pos, std::move(alias), std::move(name));
    n->height = h;
    return n;
}

NodePtr makeAliased(uint32_t pos, AliasSpec alias, NodePtr expr)
{
    return std::make_unique<Aliased>(pos, std::move(alias), std::move(expr));
}

NodePtr makeCall(uint32_t pos, std::string name, std::vector<NodePtr> args)
{
    return std::make_unique<Call>(pos, std::move(name), std::move(args));
}

NodePtr makeMacroCall(uint32_t pos, NodePtr nameText, std::vector<NodePtr> args)
{
    return std::make_unique<MacroCall>(pos, std::move(nameText), std::move(args));
}

// target must not be null, as its position and height are read at once.
NodePtr makeRefArg(NodePtr target) { return std::make_unique<RefArg>(std::move(target)); }

// yes and no may be null for omitted branches, but cond is evaluated without a test.
NodePtr makeIif(uint32_t pos, NodePtr cond, NodePtr yes, NodePtr no)
{
    return std::make_unique<Iif>(pos, std::move(cond), std::move(yes), std::move(no));
}

NodePtr makeBinary(uint32_t pos, BinOp op, NodePtr left, NodePtr right)
{
    return std::make_unique<Binary>(pos, op, std::move(left), std::move(right));
}

// The operand of a unary node must not be null: the constructor reads its height.
NodePtr makeNot(uint32_t pos, NodePtr operand) { return std::make_unique<Unary>(pos, Unary::Not, std::move(operand)); }
NodePtr makeNegate(uint32_t pos, NodePtr operand)
{
    return std::make_unique<Unary>(pos, Unary::Negate, std::move(operand));
}
NodePtr makeUnaryPlus(uint32_t pos, NodePtr operand)
{
    return std::make_unique<Unary>(pos, Unary::Plus, std::move(operand));
}

// rhs may be null, as increments and decrements have no right side.
NodePtr makeAssign(uint32_t pos, AssignKind kind, NodePtr target, NodePtr rhs)
{
    return std::make_unique<Assign>(pos, kind, std::move(target), std::move(rhs));
}

NodePtr makeIndex(uint32_t pos, NodePtr container, NodePtr index)
{
    return std::make_unique<Index>(pos, std::move(container), std::move(index));
}

// args are evaluated only when isCall is true; for a plain member they are ignored.
NodePtr makeSend(uint32_t pos, NodePtr receiver, std::string name, bool isCall, std::vector<NodePtr> args)
{
    return std::make_unique<Send>(pos, std::move(receiver), std::move(name), isCall, std::move(args));
}

NodePtr makeArray(uint32_t pos, std::vector<NodePtr> items)
{
    return std::make_unique<ArrayLiteral>(pos, std::move(items));
}

// The body of proto must be in place before this call, since the constructor takes the height from
// it.
NodePtr makeBlockLiteral(uint32_t pos, std::shared_ptr<BlockProto> proto)
{
    return std::make_unique<BlockLiteral>(pos, std::move(proto));
}

// items must hold at least one node, because the list's value is that of its last item.
NodePtr makeList(uint32_t pos, std::vector<NodePtr> items) { return std::make_unique<List>(pos, std::move(items)); }
NodePtr makeMacro(uint32_t pos, NodePtr text) { return std::make_unique<Macro>(pos, std::move(text)); }
NodePtr makeMacroText(uint32_t pos, std::string name, std::string suffix)
{
    return std::make_unique<MacroText>(pos, std::move(name), std::move(suffix));
}

}  // namespace xb::macro
