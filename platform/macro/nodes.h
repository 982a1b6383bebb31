// The compiled form of a stored text: a tree of nodes evaluated against the frame of block parameters.
// Internal to platform/macro; the parser builds trees through the make* functions.
#pragma once

#include "platform/value/block.h"

#include <memory>
#include <string>
#include <vector>

namespace xb::macro {

// The parameters of one running block. A block that creates inner blocks keeps its frame on the heap
// (the inner blocks share it, so an inner block sees and changes the outer parameters); any other block
// runs on a frame on the C++ stack that points straight at its arguments.
struct Env : std::enable_shared_from_this<Env> {
    Value* vars = nullptr;
    Env* outer = nullptr;
    std::vector<Value> own;
    std::shared_ptr<Env> outerKeep;
};

class Node;
using NodePtr = std::unique_ptr<Node>;

enum class AssignKind : uint8_t { Set, Add, Sub, Mul, Div, Mod, Pow, PreInc, PreDec, PostInc, PostDec };

// One assignment, compound assignment or ++/-- applied to an assignable node. The new value comes from
// rhs (evaluated in rhsEnv) or from direct.
struct Update {
    AssignKind kind = AssignKind::Set;
    const Node* rhs = nullptr;
    Env* rhsEnv = nullptr;
    const Value* direct = nullptr;

    bool needsOld() const { return kind != AssignKind::Set; }
    // Sets `stored` to the value to store and returns the value of the whole expression.
    Value apply(const Value& old, Value& stored) const;
};

class Node {
public:
    explicit Node(uint32_t position) : pos(position) {}
    virtual ~Node() = default;
    virtual Value eval(Env& env) const = 0;
    virtual bool assignable() const { return false; }
    // Only called on assignable nodes.
    virtual Value update(Env& env, const Update& u) const;
    // For an argument passed by reference (@x): the variable written back after the call.
    virtual const Node* refTarget() const { return nullptr; }

    uint32_t pos;     // byte offset of the node in its text
    int height = 1;   // depth of the tree below, to refuse trees that would exhaust the stack
};

// A compiled block (or a compiled expression list, which is a block without parameters).
struct BlockProto {
    std::string text;
    int nparams = 0;
    bool heapEnv = false;
    NodePtr body;
};
using ProtoRef = std::shared_ptr<const BlockProto>;

// Evaluates a prototype with arguments; `captured` is the frame of the block that created it, if any.
Value runProto(const BlockProto& proto, const std::shared_ptr<Env>& captured, Args args);
BlockRef makeBlockInstance(ProtoRef proto, std::shared_ptr<Env> captured);
// A compiled block without parameters made outside any other block: every name in it is a field or a
// memory variable.
bool freeStanding(const CodeBlock& block);

enum class BinOp : uint8_t {
    Add, Sub, Mul, Div, Mod, Pow,
    Eq, ExactEq, NotEq, Less, LessEq, Greater, GreaterEq, Contains,
    And, Or,
};

// How an aliased reference names its work area.
struct AliasSpec {
    enum Kind : uint8_t { Current, Named, Dynamic } kind = Current;
    std::string name;  // upper case, Named
    NodePtr expr;      // Dynamic: an expression giving an alias name or an area number
};

NodePtr makeLiteral(uint32_t pos, Value v);
NodePtr makeLocal(uint32_t pos, int depth, int index);
NodePtr makeName(uint32_t pos, std::string name);
NodePtr makeMemvar(uint32_t pos, std::string name);
NodePtr makeField(uint32_t pos, AliasSpec alias, std::string name);
NodePtr makeAliased(uint32_t pos, AliasSpec alias, NodePtr expr);
// Omitted arguments are null.
NodePtr makeCall(uint32_t pos, std::string name, std::vector<NodePtr> args);
NodePtr makeMacroCall(uint32_t pos, NodePtr nameText, std::vector<NodePtr> args);
NodePtr makeRefArg(NodePtr target);
NodePtr makeIif(uint32_t pos, NodePtr cond, NodePtr yes, NodePtr no);
NodePtr makeBinary(uint32_t pos, BinOp op, NodePtr left, NodePtr right);
NodePtr makeNot(uint32_t pos, NodePtr operand);
NodePtr makeNegate(uint32_t pos, NodePtr operand);
NodePtr makeUnaryPlus(uint32_t pos, NodePtr operand);
NodePtr makeAssign(uint32_t pos, AssignKind kind, NodePtr target, NodePtr rhs);
NodePtr makeIndex(uint32_t pos, NodePtr container, NodePtr index);
NodePtr makeSend(uint32_t pos, NodePtr receiver, std::string name, bool isCall, std::vector<NodePtr> args);
NodePtr makeArray(uint32_t pos, std::vector<NodePtr> items);
NodePtr makeBlockLiteral(uint32_t pos, std::shared_ptr<BlockProto> proto);
NodePtr makeList(uint32_t pos, std::vector<NodePtr> items);
// &name[.suffix] and &(expr): the text is compiled and evaluated (or assigned) at run time.
NodePtr makeMacro(uint32_t pos, NodePtr text);
// The text of a macro variable: the memory variable's value with the suffix appended.
NodePtr makeMacroText(uint32_t pos, std::string name, std::string suffix);

}  // namespace xb::macro
