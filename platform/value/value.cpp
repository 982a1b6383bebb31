/*
 * Builds arrays and native code blocks, names and compares values, and carries method and member
 * requests from a Value to the object inside it. sendMethod and readMember turn a request to
 * anything but a live object into nil, so callers need no test first. DataObject keeps its members
 * in a map under upper-case names and runs a member that holds a block as a method, through
 * evalBlock.
 */
#include "platform/value/value.h"

#include "platform/value/block.h"
#include "platform/value/object.h"
#include "platform/value/text.h"

namespace xb {

Value Value::array(size_t n)
{
    auto a = std::make_shared<ArrayData>();
    a->items.resize(n);
    return Value(std::move(a));
}

Value Value::array(std::vector<Value> items)
{
    auto a = std::make_shared<ArrayData>();
    a->items = std::move(items);
    return Value(std::move(a));
}

Value Value::array(std::initializer_list<Value> items)
{
    return array(std::vector<Value>(items));
}

char Value::typeLetter() const
{
    static const char letters[] = "ULNCDABO";
    // The memo test comes first because a memo text is stored as a plain string and would give C.
    // The letters follow the order of the variant's alternatives: a date has index 4 and gives D.
    return isMemo() ? 'M' : letters[v_.index()];
}

const char* Value::typeName() const
{
    static const char* const names[] = {"NIL", "Logical", "Numeric", "Character", "Date", "Array", "Block", "Object"};
    return names[v_.index()];
}

// Numbers compare by value alone, so 5 with two decimals is identical to 5 without; a memo
// likewise equals a character value of the same text.
bool Value::identical(const Value& other) const
{
    if (v_.index() != other.v_.index())
        return false;
    switch (type()) {
    case Type::Nil: return true;
    case Type::Logical: return asBool() == other.asBool();
    case Type::Numeric: return asNum() == other.asNum();
    case Type::Character: return asStr() == other.asStr();
    case Type::Date: return asDate() == other.asDate();
    case Type::Array: return arrayRef() == other.arrayRef();
    case Type::Block: return asBlock() == other.asBlock();
    case Type::Object: return asObject() == other.asObject();
    }
    return false;
}

namespace {

class NativeBlock : public CodeBlock {
public:
    NativeBlock(std::function<Value(Args)> fn, std::string text) : fn_(std::move(fn)), text_(std::move(text)) {}
    Value eval(Args args) override { return fn_(args); }
    std::string text() const override { return text_; }

private:
    std::function<Value(Args)> fn_;
    std::string text_;
};

}  // namespace

BlockRef makeBlock(std::function<Value(Args)> fn, std::string text)
{
    return std::make_shared<NativeBlock>(std::move(fn), std::move(text));
}

Value evalBlock(const Value& block, Args args)
{
    // A block value may hold a null reference, hence the second test.
    if (!block.isBlock() || !block.asBlock())
        return Value();
    return block.asBlock()->eval(args);
}

bool Object::getMember(std::string_view, Value&) { return false; }
bool Object::setMember(std::string_view, const Value&) { return false; }
bool Object::callMethod(std::string_view, Args, Value&) { return false; }

bool DataObject::getMember(std::string_view name, Value& out)
{
    auto it = members_.find(upperAscii(name));
    if (it == members_.end())
        return false;
    out = it->second;
    return true;
}

bool DataObject::setMember(std::string_view name, const Value& v)
{
    members_[upperAscii(name)] = v;
    return true;
}

// args is taken by value, so the span handed to the method stays valid for the whole call.
Value sendMethod(const Value& obj, std::string_view method, std::vector<Value> args)
{
    Value result;
    if (obj.isObject() && obj.asObject())
        obj.asObject()->callMethod(method, Args(args), result);
    return result;
}

Value readMember(const Value& obj, std::string_view member)
{
    Value result;
    if (obj.isObject() && obj.asObject())
        obj.asObject()->getMember(member, result);
    return result;
}

bool DataObject::callMethod(std::string_view name, Args args, Value& result)
{
    // A member holding a block is callable as a method, with the object as first argument.
    auto it = members_.find(upperAscii(name));
    if (it == members_.end() || !it->second.isBlock())
        return false;
    // The arguments are copied behind the object itself: a call with two arguments evaluates the
    // block with three.
    std::vector<Value> all;
    all.reserve(args.size() + 1);
    all.push_back(Value(shared_from_this()));
    all.insert(all.end(), args.begin(), args.end());
    result = evalBlock(it->second, Args(all));
    return true;
}

}  // namespace xb
