#include "platform/tools/arrays.h"

#include "platform/macro/compare.h"
#include "platform/macro/registry.h"
#include "platform/tools/argerror.h"
#include "platform/tools/tools.h"
#include "platform/value/block.h"

#include <cmath>
#include <unordered_map>

namespace xb {

namespace {

constexpr int kArrayArgError = 1230;
// Arrays beyond this many elements are refused with a clear error instead of exhausting memory.
constexpr double kMaxElements = 16.0 * 1024 * 1024;

Value limitError(const char* function, Args a) { return argError(function, kArrayArgError, a, eg::LIMIT); }

bool numOrNil(const Value& v) { return v.isNil() || v.isNumeric(); }

// The 0-based range [first, first + count) that nStart/nCount select in an array of len elements.
// Start defaults to 1, count to the rest; both are clipped to the array.
struct Range {
    size_t first = 0;
    size_t count = 0;
};
Range selectRange(size_t len, const Value& start, const Value& count)
{
    Range r;
    double s = start.isNumeric() ? std::floor(start.asNum()) : 1;
    if (!(s >= 1))
        s = 1;
    if (s > double(len))
        return {len, 0};
    r.first = size_t(s) - 1;
    size_t rest = len - r.first;
    if (count.isNumeric()) {
        double c = std::floor(count.asNum());
        r.count = !(c > 0) ? 0 : c >= double(rest) ? rest : size_t(c);  // NaN counts as 0
    } else {
        r.count = rest;
    }
    return r;
}

Value makeDims(Args dims, size_t level)
{
    size_t n = size_t(dims[level].asNum());
    Value v = Value::array(n);
    if (level + 1 < dims.size())
        for (size_t i = 0; i < n; ++i)
            v[i] = makeDims(dims, level + 1);
    return v;
}

// ARRAY(nDim1, [nDim2 …]): nested arrays of NIL.
Value fnArray(Args a)
{
    if (a.empty())
        return argError("ARRAY", kArrayArgError, a);
    double total = 1;
    for (auto& d : a) {
        if (!d.isNumeric() || !(d.asNum() >= 0))
            return argError("ARRAY", kArrayArgError, a);
        total *= std::max(1.0, std::floor(d.asNum()));
    }
    if (total > kMaxElements)
        return limitError("ARRAY", a);
    return makeDims(a, 0);
}

Value fnAadd(Args a)
{
    if (!arg(a, 0).isArray())
        return argError("AADD", kArrayArgError, a);
    if (double(arg(a, 0).arrayLen()) >= kMaxElements)
        return limitError("AADD", a);
    arg(a, 0).asArray().items.push_back(arg(a, 1));
    return arg(a, 1);
}

Value fnAsize(Args a)
{
    if (!arg(a, 0).isArray() || !arg(a, 1).isNumeric())
        return argError("ASIZE", kArrayArgError, a);
    double n = std::floor(arg(a, 1).asNum());
    if (std::isnan(n))
        return argError("ASIZE", kArrayArgError, a);
    if (n > kMaxElements)
        return limitError("ASIZE", a);
    arg(a, 0).asArray().items.resize(n > 0 ? size_t(n) : 0);
    return arg(a, 0);
}

// ADEL and AINS: the array and a position; a position outside the array leaves it as it is.
template <class Edit>
Value editAt(Args a, const char* name, Edit edit)
{
    if (!arg(a, 0).isArray() || !arg(a, 1).isNumeric())
        return argError(name, kArrayArgError, a);
    auto& items = arg(a, 0).asArray().items;
    double pos = std::floor(arg(a, 1).asNum());
    if (pos >= 1 && pos <= double(items.size()))
        edit(items, ptrdiff_t(pos - 1));
    return arg(a, 0);
}

// ADEL(aArray, nPos): removes the element; the others move up and the last becomes NIL.
Value fnAdel(Args a)
{
    return editAt(a, "ADEL", [](std::vector<Value>& items, ptrdiff_t i) {
        items.erase(items.begin() + i);
        items.emplace_back();
    });
}

// AINS(aArray, nPos, [xValue]): inserts at nPos; the last element falls off, the length stays.
Value fnAins(Args a)
{
    Value inserted = arg(a, 2);
    return editAt(a, "AINS", [&](std::vector<Value>& items, ptrdiff_t i) {
        items.pop_back();
        items.insert(items.begin() + i, inserted);
    });
}

// AFILL(aArray, xValue, [nStart], [nCount]).
Value fnAfill(Args a)
{
    if (!arg(a, 0).isArray() || !numOrNil(arg(a, 2)) || !numOrNil(arg(a, 3)))
        return argError("AFILL", kArrayArgError, a);
    auto& items = arg(a, 0).asArray().items;
    Range r = selectRange(items.size(), arg(a, 2), arg(a, 3));
    for (size_t i = r.first; i < r.first + r.count; ++i)
        items[i] = arg(a, 1);
    return arg(a, 0);
}

// ASCAN(aArray, xValue | bCondition, [nStart], [nCount]): the 1-based position of the first element
// equal to the value ('=' rule) or for which the block {|elem, pos| …} returns .T.; 0 when none.
Value fnAscan(Args a)
{
    if (!arg(a, 0).isArray() || !numOrNil(arg(a, 2)) || !numOrNil(arg(a, 3)))
        return argError("ASCAN", kArrayArgError, a);
    Value array = arg(a, 0);
    const Value& what = arg(a, 1);
    Range r = selectRange(array.arrayLen(), arg(a, 2), arg(a, 3));
    for (size_t i = r.first; i < r.first + r.count && i < array.arrayLen(); ++i) {
        bool hit = what.isBlock() ? evalBlockWith(what, array[i], double(i + 1)).toBool()
                                  : valuesEqual(array[i], what);
        if (hit)
            return double(i + 1);
    }
    return 0;
}

// ASORT(aArray, [nStart], [nCount], [bOrder]).
Value fnAsort(Args a)
{
    if (!arg(a, 0).isArray() || !numOrNil(arg(a, 1)) || !numOrNil(arg(a, 2)) ||
        !(arg(a, 3).isNil() || arg(a, 3).isBlock()))
        return argError("ASORT", kArrayArgError, a);
    Value array = arg(a, 0);
    Range r = selectRange(array.arrayLen(), arg(a, 1), arg(a, 2));
    // The block works on a snapshot: it may resize the array while we sort.
    std::vector<Value> part(array.asArray().items.begin() + ptrdiff_t(r.first),
                            array.asArray().items.begin() + ptrdiff_t(r.first + r.count));
    sortValues(part, 0, part.size(), arg(a, 3));
    auto& items = array.asArray().items;
    for (size_t i = 0; i < part.size() && r.first + i < items.size(); ++i)
        items[r.first + i] = std::move(part[i]);
    return array;
}

// ACOPY(aSource, aTarget, [nStart], [nCount], [nTargetPos]): copies as far as the target has room.
Value fnAcopy(Args a)
{
    if (!arg(a, 0).isArray() || !arg(a, 1).isArray() || !numOrNil(arg(a, 2)) || !numOrNil(arg(a, 3)) ||
        !numOrNil(arg(a, 4)))
        return argError("ACOPY", kArrayArgError, a);
    auto& src = arg(a, 0).asArray().items;
    auto& dst = arg(a, 1).asArray().items;
    Range r = selectRange(src.size(), arg(a, 2), arg(a, 3));
    Range t = selectRange(dst.size(), arg(a, 4), Value());
    std::vector<Value> copied(src.begin() + ptrdiff_t(r.first), src.begin() + ptrdiff_t(r.first + r.count));
    for (size_t i = 0; i < copied.size() && i < t.count; ++i)
        dst[t.first + i] = std::move(copied[i]);
    return arg(a, 1);
}

// AEVAL(aArray, bBlock, [nStart], [nCount], [lAssign]): calls {|elem, pos| …} per element; with
// lAssign the block's result replaces the element.
Value fnAeval(Args a)
{
    if (!arg(a, 0).isArray() || !arg(a, 1).isBlock() || !numOrNil(arg(a, 2)) || !numOrNil(arg(a, 3)) ||
        !(arg(a, 4).isNil() || arg(a, 4).isLogical()))
        return argError("AEVAL", kArrayArgError, a);
    Value array = arg(a, 0);
    Value block = arg(a, 1);
    bool assign = arg(a, 4).toBool();
    Range r = selectRange(array.arrayLen(), arg(a, 2), arg(a, 3));
    for (size_t i = r.first; i < r.first + r.count && i < array.arrayLen(); ++i) {
        Value result = evalBlockWith(block, array[i], double(i + 1));
        if (assign && i < array.arrayLen())
            array[i] = std::move(result);
    }
    return array;
}

Value fnAclone(Args a)
{
    if (!arg(a, 0).isArray())
        return Value();
    return cloneArray(arg(a, 0));
}

Value fnAtail(Args a)
{
    if (!arg(a, 0).isArray())
        return argError("ATAIL", kArrayArgError, a);
    auto& items = arg(a, 0).asArray().items;
    return items.empty() ? Value() : items.back();
}

}  // namespace

Value cloneArray(const Value& array)
{
    if (!array.isArray())
        return array;
    // Breadth-first with a map of copies already made, so that cycles end and deep nesting needs no stack.
    std::unordered_map<const ArrayData*, ArrayRef> copies;
    std::vector<std::pair<const ArrayData*, ArrayData*>> work;
    auto copyOf = [&](const ArrayRef& src) {
        auto it = copies.find(src.get());
        if (it != copies.end())
            return it->second;
        auto dst = std::make_shared<ArrayData>();
        copies.emplace(src.get(), dst);
        work.emplace_back(src.get(), dst.get());
        return dst;
    };
    Value result(copyOf(array.arrayRef()));
    for (size_t w = 0; w < work.size(); ++w) {
        auto [src, dst] = work[w];
        dst->items.reserve(src->items.size());
        for (const Value& item : src->items)
            dst->items.push_back(item.isArray() ? Value(copyOf(item.arrayRef())) : item);
    }
    return result;
}

void sortValues(std::vector<Value>& items, size_t start, size_t count, const Value& block)
{
    if (start >= items.size() || count < 2)
        return;
    count = std::min(count, items.size() - start);
    const Value* base = items.data() + start;
    auto before = [&](size_t x, size_t y) {
        if (block.isBlock())
            return evalBlockWith(block, base[x], base[y]).toBool();
        return orderValues(base[x], base[y]) < 0;
    };
    // Bottom-up merge sort of positions: stable, and safe with a block that is no consistent order.
    std::vector<size_t> order(count), buffer(count);
    for (size_t i = 0; i < count; ++i)
        order[i] = i;
    for (size_t width = 1; width < count; width *= 2) {
        for (size_t lo = 0; lo < count; lo += 2 * width) {
            size_t mid = std::min(lo + width, count), hi = std::min(lo + 2 * width, count);
            size_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi)
                buffer[k++] = before(order[j], order[i]) ? order[j++] : order[i++];
            while (i < mid)
                buffer[k++] = order[i++];
            while (j < hi)
                buffer[k++] = order[j++];
        }
        order.swap(buffer);
    }
    std::vector<Value> sorted;
    sorted.reserve(count);
    for (size_t i : order)
        sorted.push_back(std::move(items[start + i]));
    std::move(sorted.begin(), sorted.end(), items.begin() + ptrdiff_t(start));
}

void registerArrayFunctions()
{
    registerFunction("ARRAY", fnArray);
    registerFunction("AADD", fnAadd);
    registerFunction("ASIZE", fnAsize);
    registerFunction("ADEL", fnAdel);
    registerFunction("AINS", fnAins);
    registerFunction("AFILL", fnAfill);
    registerFunction("ASCAN", fnAscan);
    registerFunction("ASORT", fnAsort);
    registerFunction("ACOPY", fnAcopy);
    registerFunction("AEVAL", fnAeval);
    registerFunction("ACLONE", fnAclone);
    registerFunction("ATAIL", fnAtail);
}

ArrayPath::Step::Step(ArrayPath& path, const Value& array) : path_(path)
{
    const ArrayData* data = &array.asArray();
    for (const ArrayData* open : path_.open_)
        if (open == data)
            return;
    path_.open_.push_back(data);
    entered_ = true;
}

ArrayPath::Step::~Step()
{
    if (entered_)
        path_.open_.pop_back();
}

}  // namespace xb
