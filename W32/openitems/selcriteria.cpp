/*
 * Answers selection questions about one open item by combining it with tables that a task opened
 * for its own thread. WODSelopen runs first: it files the alias of each table it opens under the
 * thread key and a slot number. The level, due and rest criteria collect their areas through
 * itemAreas and leave the measuring to the item rules. WodSelDoppelt seeks for itself, in the item
 * area and then in the payment archive. The shared state is the alias registry and the order and
 * record of each work area. The last function makes all five callable by name.
 */
#include "W32/openitems/selcriteria.h"

#include "W32/openitems/rules.h"
#include "WFUNX/registry/aliasslots.h"
#include "WFUNX/shell/genfname.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/threadaliases.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/order.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/callstack.h"
#include "platform/macro/registry.h"
#include "platform/tools/files.h"
#include "platform/value/text.h"

namespace w32::openitems {

using xb::Date;
using xb::Value;
namespace dbe = xb::dbe;

namespace {

struct ThreadTable {
    const char* file;
    const char* order;  // nullptr: the order the open leaves
    int slot;
};

// In this order; Whrepos and WkUmsatz are read by no criterion here and are opened all the same, as for the
// other modules' tasks, so that a criterion text of the sales figures finds them.
const ThreadTable kTables[] = {
    {"Adressen", "AdrDref", zem::slot::Adressen}, {"Whrepos", nullptr, zem::slot::WhRePos},
    {"WkUmsatz", nullptr, zem::slot::WkUmsatz},   {"Mvalues", nullptr, zem::slot::MValues},
    {"Wzlgein", nullptr, zem::slot::Wzlgein},
};

dbe::WorkArea* areaOf(const Value& alias)
{
    // A value that is no string and a blank alias both end as nullptr, so callers need one test
    // only.
    if (!alias.isString())
        return nullptr;
    const std::string name = xb::trimBlanks(alias.asStr());
    return name.empty() ? nullptr : dbe::areaByAlias(name);
}

dbe::WorkArea* threadArea(const Value& key, int slot)
{
    return key.isNil() ? nullptr : areaOf(zem::ZemThreadAliasget(key, Value(slot)));
}

// The rules' areas of one item; false when the guard fails (no module alias or no parameter record).
bool itemAreas(const Value& alias, const Value& key, OpAreas& a)
{
    a.item = areaOf(alias);
    a.params = threadArea(key, zem::slot::MValues);
    a.address = threadArea(key, zem::slot::Adressen);
    return a.item && a.params;
}

// Seeks key in the named order of wa; the order stays set.
bool seekIn(dbe::WorkArea& wa, const char* order, const std::string& key)
{
    // An area without an order layer, or without an order of that name, counts as not found, and
    // the record is not moved.
    dbe::OrderLayer* orders = dbe::OrderLayer::of(wa);
    const int n = orders ? orders->orderByName(order) : 0;
    if (n <= 0 || !orders->setFocus(wa, n))
        return false;
    return wa.seek(Value(key)) && wa.found();
}

std::string fieldText(dbe::WorkArea& wa, const char* field)
{
    const int pos = wa.fieldPos(field);
    return pos > 0 ? wa.fieldGet(pos).toStr() : std::string();
}

}  // namespace

Value WODSelopen(const Value& threadKey)
{
    OXA_PROC("WODSELOPEN");
    if (threadKey.isNil())
        return Value();
    for (const ThreadTable& t : kTables) {
        // Tables are independent of each other: a missing file or a failed open leaves its slot
        // unfiled and the loop goes on with the next one.
        if (!xb::fileExists(zem::GenFname(t.file)))
            continue;
        if (!zem::NeUse(Value(t.file)))
            continue;
        if (t.order)
            zem::Nesetorder(Value(t.order));
        // The alias is read from the current work area, so this has to follow the open of the same
        // table directly.
        zem::ZemThreadAliasAdd(threadKey, Value(dbe::Alias()), Value(t.slot));
    }
    return Value();
}

std::string WodSelFaellig(const Value& alias, const Value& threadKey)
{
    // Due is the same as a level above 0, so both criteria agree by construction.
    return WodSelStufe(alias, threadKey) > 0 ? "J" : "N";
}

int WodSelStufe(const Value& alias, const Value& threadKey)
{
    OpAreas a;
    return itemAreas(alias, threadKey, a) ? mahnStufe(a) : 0;
}

double WodSelRestbetrag(const Value& alias, const Value& threadKey)
{
    OpAreas a;
    return itemAreas(alias, threadKey, a) ? rest(a) : 0.0;
}

std::string WodSelDoppelt(const Value& alias, const Value& threadKey)
{
    dbe::WorkArea* item = areaOf(alias);
    if (!item || item->eof())
        return "N";
    // Number and date are taken before any seek, because the seek below moves this same work area
    // to another record.
    const std::string number = fieldText(*item, "RECHNUNG");
    const Date datum = opDate(item, "DATUM");
    bool twice = false;
    if (dbe::OrderLayer* orders = dbe::OrderLayer::of(*item)) {
        // The engine's scan goes on from this record in this order afterwards.
        const int before = orders->focus();
        const uint32_t row = item->recNo();
        if (seekIn(*item, "WODRE", number)) {
            // The seek lands on the first item of the number, so a duplicate must be its neighbour
            // in this order. With 4711, 4711, 4712 the skip from the first 4711 meets the second
            // one; for 4712 alone it meets the end or another number.
            item->skip(1);
            twice = !item->eof() && fieldText(*item, "RECHNUNG") == number;
        }
        orders->setFocus(*item, before);
        item->goTo(row);
    }
    if (twice)
        return "J";
    dbe::WorkArea* archive = threadArea(threadKey, zem::slot::Wzlgein);
    // The key is the number as the field gives it, followed by the date as YYYYMMDD. The archive
    // keeps this order and position afterwards, unlike the item area.
    return archive && seekIn(*archive, "WZERE", number + datum.toDtos()) ? "J" : "N";
}

void registerOpenItemCriteria()
{
    using xb::arg;
    using xb::Args;
    xb::registerFunction("WODSelopen", [](Args a) { return WODSelopen(arg(a, 0)); });
    xb::registerFunction("WodSelFaellig", [](Args a) { return Value(WodSelFaellig(arg(a, 0), arg(a, 1))); });
    xb::registerFunction("WodSelStufe", [](Args a) { return Value(WodSelStufe(arg(a, 0), arg(a, 1))); });
    // The rest is handed over with width 12 and 2 decimals.
    xb::registerFunction("WodSelRestbetrag",
                         [](Args a) { return Value(WodSelRestbetrag(arg(a, 0), arg(a, 1)), 12, 2); });
    xb::registerFunction("WodSelDoppelt", [](Args a) { return Value(WodSelDoppelt(arg(a, 0), arg(a, 1))); });
}

}  // namespace w32::openitems
