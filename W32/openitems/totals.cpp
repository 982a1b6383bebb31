/*
 * Adds up open items and carries the result in an object that stored texts can read and write by
 * member name. WOpdCalc resolves the work areas, walks the items of one reference in order and
 * asks the item rules for the rest and level of each. Amounts are summed as whole cents and turned
 * back into amounts at the end. The member table behind getMember, setMember and callMethod is
 * shared by all instances, and a separate class object answers "new" for macro code.
 */
#include "W32/openitems/totals.h"

#include "W32/openitems/rules.h"
#include "platform/dbe/order.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/registry.h"
#include "platform/value/collation.h"

#include <array>
#include <cmath>

namespace w32::openitems {

namespace dbe = xb::dbe;

const xb::ClassTable<ZemWopDebFooter>& ZemWopDebFooter::classTable()
{
    // Built once, on first use, and shared by every object of the class.
    static const auto table = [] {
        xb::ClassTable<ZemWopDebFooter> t;
// One name yields both the text used for the lookup and the C++ member, so the two cannot drift
// apart.
#define OP_MEMBER(name) \
    t.member(#name, [](ZemWopDebFooter& o) { return o.name; }, [](ZemWopDebFooter& o, const Value& v) { o.name = v; })
        OP_MEMBER(OpGesamt);
        OP_MEMBER(OpFaellig);
        OP_MEMBER(OpGesperrt);
        OP_MEMBER(OpMenge);
        OP_MEMBER(OpStufe);
        OP_MEMBER(OpDispArr);
        OP_MEMBER(DataRefNrK);
        OP_MEMBER(DataRefNrA);
#undef OP_MEMBER
        // Returns the object itself, so that a call chained onto new() goes on with the same
        // object.
        t.method("init", [](ZemWopDebFooter& o, xb::Args) { return Value(o.shared_from_this()); });
        return t;
    }();
    return table;
}

std::shared_ptr<ZemWopDebFooter> ZemWopDebFooter::of(const Value& v)
{
    return v.isObject() ? std::dynamic_pointer_cast<ZemWopDebFooter>(v.asObject()) : nullptr;
}

bool ZemWopDebFooter::getMember(std::string_view name, Value& out) { return classTable().get(*this, name, out); }
bool ZemWopDebFooter::setMember(std::string_view name, const Value& v) { return classTable().set(*this, name, v); }
bool ZemWopDebFooter::callMethod(std::string_view name, xb::Args args, Value& result)
{
    return classTable().call(*this, name, args, result);
}

namespace {

class FooterClassObject : public xb::Object {
public:
    std::string className() const override { return "ZemWopDebFooter"; }
    bool callMethod(std::string_view name, xb::Args, Value& result) override
    {
        // Upper case first, so that new, New and NEW are the same method.
        const std::string m = xb::upperUtf8(name);
        if (m == "NEW") {
            result = Value(xb::ObjectRef(std::make_shared<ZemWopDebFooter>()));
            return true;
        }
        if (m == "INITCLASS") {
            result = Value();
            return true;
        }
        return false;
    }
};

// Whole cents keep binary fractions out of the sum: 0.10 and 0.20 add up as 10 + 20 = 30 and come
// back as 0.30.
long long toCents(double amount) { return std::llround(cents(amount) * 100); }
Value amountOf(long long c) { return Value(double(c) / 100, 12, 2); }

// Switches the item area to WopDebDK and back again, with its record, when it goes.
class OrderAndRecord {
public:
    // The record number is noted before the order changes. Without an order layer or without
    // WOPDEBDK the area stays in the order it has.
    explicit OrderAndRecord(dbe::WorkArea& wa) : wa_(wa), recno_(wa.recNo()), layer_(dbe::OrderLayer::of(wa))
    {
        if (layer_) {
            previous_ = layer_->focus();
            if (const int tag = layer_->orderByName("WOPDEBDK"))
                layer_->setFocus(wa_, tag);
        }
    }
    ~OrderAndRecord()
    {
        if (layer_)
            layer_->setFocus(wa_, previous_);
        wa_.goTo(recno_);
    }
    OrderAndRecord(const OrderAndRecord&) = delete;
    OrderAndRecord& operator=(const OrderAndRecord&) = delete;

private:
    dbe::WorkArea& wa_;
    uint32_t recno_;
    dbe::OrderLayer* layer_;
    int previous_ = 0;
};

}  // namespace

Value ZemWopDebFooterClass()
{
    static Value cls{xb::ObjectRef(std::make_shared<FooterClassObject>())};
    return cls;
}

std::shared_ptr<ZemWopDebFooter> WOpdCalc(const Value& ref, const Value& browse, const Value& item, const Value& params,
                                          const Value& address)
{
    auto totals = std::make_shared<ZemWopDebFooter>();
    long long gesamt = 0, faellig = 0;
    int menge = 0;
    std::array<int, 4> stufe{};
    const OpAreas a = resolveAreas(browse, item, address, params);
    if (a.item) {
        const std::string prefix = ref.toStr();
        // Lives until the end of this block, so order and record are restored before the totals
        // are filled in.
        OrderAndRecord keep(*a.item);
        const int refPos = a.item->fieldPos("DATAREFNRK");
        if (prefix.empty())
            a.item->goTop();
        else
            a.item->seek(Value(prefix));
        // Matching items lie together in this order, so the first reference with another beginning
        // ends the walk. The prefix "100" takes in "1001" as well, and "" matches every reference.
        for (; !a.item->eof() && a.item->fieldGet(refPos).toStr().starts_with(prefix); a.item->skip()) {
            const long long r = toCents(rest(a));
            gesamt += r;
            ++menge;
            // An item outside levels 1 to 4 counts in the total and the number only. A rest of
            // 50.00 at level 2 adds 5000 cents to both sums and 1 to stufe[1].
            if (const int level = mahnStufe(a); level >= 1 && level <= int(stufe.size())) {
                ++stufe[size_t(level - 1)];
                faellig += r;
            }
        }
    }
    // Without an item area these are zeros and not NIL; OpDispArr and the two reference members
    // stay NIL.
    totals->OpGesamt = amountOf(gesamt);
    totals->OpFaellig = amountOf(faellig);
    totals->OpGesperrt = Value(0);
    totals->OpMenge = Value(menge);
    totals->OpStufe = Value::array({Value(stufe[0]), Value(stufe[1]), Value(stufe[2]), Value(stufe[3])});
    return totals;
}

void registerOpenItemTotals()
{
    xb::registerFunction("ZemWopDebFooter", [](xb::Args) { return ZemWopDebFooterClass(); });
    xb::registerFunction("WOpdCalc", [](xb::Args a) {
        return Value(WOpdCalc(xb::arg(a, 0), xb::arg(a, 1), xb::arg(a, 2), xb::arg(a, 3), xb::arg(a, 4)));
    });
}

}  // namespace w32::openitems
