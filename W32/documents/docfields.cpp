#include "W32/documents/docfields.h"

#include "W32/documents/linescope.h"
#include "WFUNX/registry/aliases.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/fieldcodec.h"
#include "platform/dbe/filterplan.h"
#include "platform/dbe/order.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/error.h"
#include "platform/tools/format.h"
#include "platform/value/text.h"

namespace w32::documents {

namespace dbe = xb::dbe;

namespace docfield {

namespace {

int requirePos(dbe::WorkArea& wa, std::string_view name, const char* operation)
{
    const int pos = wa.fieldPos(name);
    if (!pos)
        xb::raiseError(xb::makeError(xb::eg::NOVAR, 1003, operation,
                                     "field " + std::string(name) + " not in " + wa.alias()));
    return pos;
}

}  // namespace

Value get(dbe::WorkArea& wa, std::string_view name)
{
    const int pos = requirePos(wa, name, "FieldGet");
    Value v;
    if (pos && !wa.fieldGet(pos, v))
        xb::raiseError(wa.lastError());
    return v;
}

double num(dbe::WorkArea& wa, std::string_view name) { return get(wa, name).toNum(); }

Value getOr(dbe::WorkArea& wa, std::string_view name, const Value& fallback)
{
    const int pos = wa.fieldPos(name);
    return pos ? wa.fieldGet(pos) : fallback;
}

double rounded(dbe::WorkArea& wa, std::string_view name, double n)
{
    const int pos = wa.fieldPos(name);
    return pos ? xb::xbRound(n, wa.field(pos).dec) : n;
}

void put(dbe::WorkArea& wa, std::string_view name, const Value& v)
{
    const int pos = requirePos(wa, name, "FieldPut");
    if (!pos)
        return;
    const Value stored = v.isNumeric() ? Value(xb::xbRound(v.asNum(), wa.field(pos).dec)) : v;
    if (!wa.fieldPut(pos, stored))
        xb::raiseError(wa.lastError());
}

void commit(dbe::WorkArea& wa)
{
    if (!wa.commit())
        xb::raiseError(wa.lastError());
}

}  // namespace docfield

dbe::WorkArea* areaOf(const Value& alias)
{
    if (!alias.isString())
        return nullptr;
    const std::string name = xb::upperAscii(xb::alltrim(alias.asStr()));
    return name.empty() ? nullptr : dbe::areaByAlias(name);
}

dbe::WorkArea* parameterRecord() { return areaOf(Value(zem::ZemDef().getStr(zem::ZD::ValAlias))); }

dbe::WorkArea* slotArea(const Value& browseNr, int slot)
{
    const Value alias = zem::MskAliasget(browseNr, Value(slot));
    return alias.isString() ? areaOf(alias) : nullptr;
}

bool seekUnderTag(dbe::WorkArea& wa, const char* tag, const Value& key)
{
    dbe::OrderLayer* orders = dbe::OrderLayer::of(wa);
    if (!orders)
        return false;
    const int previous = orders->focus();
    const int n = orders->orderByName(tag);
    if (n <= 0)
        return false;
    if (n != previous)
        orders->setFocus(wa, n);
    const bool found = wa.seek(key) && wa.found();
    if (n != previous)
        orders->setFocus(wa, previous);
    return found;
}

RecordSnapshot::RecordSnapshot(dbe::WorkArea& wa, std::initializer_list<const char*> fields)
    : alias_(wa.alias()), rec_(wa.recNo())
{
    for (const char* f : fields)
        if (const int pos = wa.fieldPos(f))
            values_.emplace_back(pos, wa.fieldGet(pos));
}

void RecordSnapshot::restore() const
{
    dbe::WorkArea* wa = alias_.empty() ? nullptr : dbe::areaByAlias(alias_);
    if (!wa || !rec_)
        return;
    wa->rollback();
    if (wa->recNo() != rec_)
        wa->goTo(rec_);
    for (const auto& [pos, v] : values_)
        wa->fieldPut(pos, v);
    wa->commit();
}

double documentLineSum(dbe::WorkArea& lines, const std::string& key, const char* field)
{
    dbe::OrderLayer* orders = dbe::OrderLayer::of(lines);
    const int order = orders ? orders->orderByName(kLineOrder) : 0;
    const int keyPos = lines.fieldPos("NUMMER"), pos = lines.fieldPos(field);
    if (!order || !keyPos || !pos)
        xb::raiseError(xb::makeError(xb::eg::NOORDER, 1201, "WposUpDateGesamt",
                                     "no line order " + std::string(kLineOrder) + " or field " + field));
    if (!order || !keyPos || !pos)
        return 0;
    // Pending changes of the caller's line go to the file first: the sum reads the file.
    lines.commit();
    dbe::RecordSet set(lines.lastRec());
    const dbe::KeyBound bound{false, key, false};
    if (!orders->collectRange(lines, order, bound, bound, set))
        xb::raiseError(orders->error());
    const dbe::FieldDesc& keyField = lines.field(keyPos);
    const dbe::FieldDesc& valueField = lines.field(pos);
    double sum = 0;
    std::string raw;
    for (uint32_t r = set.nextFrom(1); r; r = r < set.size() ? set.nextFrom(r + 1) : 0) {
        if (!lines.recordsAt(r, 1, raw))
            xb::raiseError(lines.lastError());
        if (raw.size() < lines.recordLength() || raw[0] == '*')
            continue;
        // The tag compares on the key's length: a line of another document never starts with it, but
        // the stored key is read again to be sure of the record as it is now.
        const std::string stored = dbe::decodeField(keyField, std::string_view(raw).substr(keyField.offset, size_t(keyField.len)),
                                                    lines.codePage())
                                       .toStr();
        if (stored != key)
            continue;
        sum += dbe::decodeField(valueField, std::string_view(raw).substr(valueField.offset, size_t(valueField.len)),
                                lines.codePage())
                   .toNum();
    }
    return sum;
}

}  // namespace w32::documents
