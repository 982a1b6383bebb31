// The dynamic value of the Xbase runtime: nil, logical, numeric, character, date, array, code block, object.
#pragma once

#include "platform/value/date.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace xb {

enum class Type : uint8_t { Nil, Logical, Numeric, Character, Date, Array, Block, Object };

class Value;
class CodeBlock;
class Object;

// Arrays have reference semantics: copying a Value copies the reference, ACLONE copies the elements.
struct ArrayData {
    std::vector<Value> items;
};
using ArrayRef = std::shared_ptr<ArrayData>;
using BlockRef = std::shared_ptr<CodeBlock>;
using ObjectRef = std::shared_ptr<Object>;

class Value {
public:
    // Numbers keep the display width and decimals Xbase attaches to field values and literals;
    // kNoWidth means "not known", and STR/TRANSFORM then use their defaults.
    static constexpr int16_t kNoWidth = -1;

    Value() = default;
    // A copy whose text cannot be allocated throws bad_alloc and leaves nothing half-made: the variant's
    // own copy constructor of libstdc++ 12 would then destroy an alternative it never built and crash.
    Value(const Value& o) : v_(copyOf(o.v_)), width_(o.width_), dec_(o.dec_) {}
    Value(Value&&) noexcept = default;
    Value& operator=(const Value&) = default;
    Value& operator=(Value&&) noexcept = default;
    ~Value() = default;
    Value(std::nullptr_t) {}
    Value(bool b) : v_(b) {}
    Value(int n) : v_(double(n)), dec_(0) {}
    Value(long n) : v_(double(n)), dec_(0) {}
    Value(long long n) : v_(double(n)), dec_(0) {}
    Value(unsigned n) : v_(double(n)), dec_(0) {}
    Value(double d) : v_(d) {}
    Value(double d, int width, int dec) : v_(d), width_(int16_t(width)), dec_(int16_t(dec)) {}
    Value(std::string s) : v_(std::move(s)) {}
    Value(std::string_view s) : v_(std::string(s)) {}
    Value(const char* s) : v_(std::string(s)) {}
    Value(Date d) : v_(d) {}
    Value(ArrayRef a) : v_(std::move(a)) {}
    Value(BlockRef b) : v_(std::move(b)) {}
    Value(ObjectRef o) : v_(std::move(o)) {}
    template <class T>
        requires std::is_base_of_v<Object, T>
    Value(std::shared_ptr<T> o) : v_(ObjectRef(std::move(o))) {}

    // The text of a memo field: a character value whose VALTYPE is "M". Copies keep the mark; texts
    // computed from it are plain character values.
    static Value memo(std::string s)
    {
        Value v(std::move(s));
        v.width_ = kMemoMark;
        return v;
    }
    bool isMemo() const { return isString() && width_ == kMemoMark; }

    // A new array of n NIL elements, or of the given elements.
    static Value array(size_t n = 0);
    static Value array(std::vector<Value> items);
    static Value array(std::initializer_list<Value> items);

    Type type() const { return Type(v_.index()); }
    bool isNil() const { return v_.index() == 0; }
    bool isLogical() const { return type() == Type::Logical; }
    bool isNumeric() const { return type() == Type::Numeric; }
    bool isString() const { return type() == Type::Character; }
    bool isDate() const { return type() == Type::Date; }
    bool isArray() const { return type() == Type::Array; }
    bool isBlock() const { return type() == Type::Block; }
    bool isObject() const { return type() == Type::Object; }

    // Accessors assume the type; the lenient variants return the empty value of the type otherwise.
    bool asBool() const { return std::get<bool>(v_); }
    double asNum() const { return std::get<double>(v_); }
    const std::string& asStr() const { return std::get<std::string>(v_); }
    std::string& asStr() { return std::get<std::string>(v_); }
    Date asDate() const { return std::get<Date>(v_); }
    ArrayData& asArray() const { return *std::get<ArrayRef>(v_); }
    const ArrayRef& arrayRef() const { return std::get<ArrayRef>(v_); }
    const BlockRef& asBlock() const { return std::get<BlockRef>(v_); }
    const ObjectRef& asObject() const { return std::get<ObjectRef>(v_); }

    bool toBool() const { return isLogical() && asBool(); }
    double toNum() const { return isNumeric() ? asNum() : 0.0; }
    std::string toStr() const { return isString() ? asStr() : std::string(); }
    Date toDate() const { return isDate() ? asDate() : Date(); }

    int width() const { return width_; }
    int decimals() const { return dec_; }
    void setNumFormat(int width, int dec) { width_ = int16_t(width), dec_ = int16_t(dec); }

    // VALTYPE letter: U L N C D A B O, M for a memo text.
    char typeLetter() const;
    // The runtime's type name for messages: "NIL", "Logical", ...
    const char* typeName() const;

    // Array element access, 0-based; the caller checks bounds.
    size_t arrayLen() const { return asArray().items.size(); }
    Value& operator[](size_t i) const { return asArray().items[i]; }

    // Same type and same content (arrays, blocks and objects by identity); no Xbase rules.
    bool identical(const Value& other) const;

private:
    static constexpr int16_t kMemoMark = -2;  // in width_ of a character value

    using Storage = std::variant<std::monostate, bool, double, std::string, Date, ArrayRef, BlockRef, ObjectRef>;
    // The text is copied first, then moved in; the other alternatives copy without throwing.
    static Storage copyOf(const Storage& v)
    {
        if (const auto* s = std::get_if<std::string>(&v)) {
            std::string text(*s);
            return Storage(std::in_place_type<std::string>, std::move(text));
        }
        return v;
    }

    Storage v_;
    int16_t width_ = kNoWidth;
    int16_t dec_ = kNoWidth;
};

using Args = std::span<Value>;

}  // namespace xb
