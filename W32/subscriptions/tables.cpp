/*
 * Opens and closes the tables of a run and reads, writes and seeks their fields by name. RunTable
 * remembers its work area and alias, and its methods put the caller's selected area back after
 * switching, so runs can hold several tables without minding which is current. The readers work on
 * the current record of the area given and turn a field the table lacks into an empty value.
 */
#include "W32/subscriptions/tables.h"

#include "WFUNX/shell/fieldwrites.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"
#include "platform/tools/format.h"
#include "platform/value/text.h"

namespace w32::subscriptions {

namespace dbe = xb::dbe;

RunTable::~RunTable() { close(); }

void RunTable::close()
{
    if (!wa_)
        return;
    wa_ = nullptr;
    const int previous = dbe::Select();
    zem::NeUse(Value(), Value(alias_));
    dbe::DbSelectArea(previous);
}

bool RunTable::open(const char* file, const char* dir, bool exclusive, const char* orderName, const char* ext)
{
    const int previous = dbe::Select();
    // No alias is passed, so the one the new area received is read from it below; close() and
    // order() depend on it.
    if (zem::NeUse(Value(file), Value(), dir ? Value(dir) : Value(), ext ? Value(ext) : Value(), Value(), Value(exclusive)))
        wa_ = dbe::current();
    if (wa_) {
        alias_ = wa_->alias();
        // Must come before the caller's area is selected again, since the order is set in the
        // current area.
        if (orderName)
            zem::Nesetorder(Value(orderName));
    }
    dbe::DbSelectArea(previous);
    return wa_ != nullptr;
}

void RunTable::order(const char* name)
{
    const int previous = dbe::Select();
    dbe::DbSelectArea(alias_);
    zem::Nesetorder(Value(name));
    dbe::DbSelectArea(previous);
}

bool withParameterRecord(const std::function<bool()>& run)
{
    RunTable values;
    // True when ValAlias is blank or names no open area; otherwise the record already open is used
    // and stays open.
    const bool own = !areaOf(xb::trimBlanks(zem::ZemDef().getStr(zem::ZD::ValAlias)));
    if (own) {
        if (!values.open("MValues", nullptr, false))
            return false;
        // Published so that code reading the settings through ValAlias finds the record during the
        // run. It is blanked afterwards because the table closes when this function returns.
        zem::ZemDef().set(zem::ZD::ValAlias, Value(values.alias()));
    }
    const bool result = run();
    if (own)
        zem::ZemDef().set(zem::ZD::ValAlias, Value(""));
    return result;
}

std::string text(dbe::WorkArea& wa, const char* field)
{
    // Position 0 means the table has no such field; a caller cannot tell that from an empty one.
    const int p = wa.fieldPos(field);
    return p ? wa.fieldGet(p).toStr() : std::string();
}

std::string trimmed(dbe::WorkArea& wa, const char* field) { return xb::trimBlanks(text(wa, field)); }

double number(dbe::WorkArea& wa, const char* field)
{
    const int p = wa.fieldPos(field);
    return p ? wa.fieldGet(p).toNum() : 0.0;
}

xb::Date dateOf(dbe::WorkArea& wa, const char* field)
{
    const int p = wa.fieldPos(field);
    return p ? wa.fieldGet(p).toDate() : xb::Date();
}

bool putAll(dbe::WorkArea& wa, const FieldList& fields, std::string* why)
{
    std::vector<zem::FieldValue> values;
    for (const auto& [field, v] : fields)
        values.push_back({field, v, true});
    return zem::putFields(wa, values, why);
}

dbe::WorkArea* areaOf(const std::string& alias) { return alias.empty() ? nullptr : dbe::areaByAlias(alias); }

bool seekKey(dbe::WorkArea& wa, const std::string& key)
{
    wa.seek(Value(key));
    return wa.found();
}

// The "#" keeps the two kinds of key apart: record 17 without an identity gives "#17", not the
// "17" an identity could hold.
std::string subscriptionKey(dbe::WorkArea& abo)
{
    const std::string ref = trimmed(abo, "DATAREFNR");
    return ref.empty() ? "#" + std::to_string(abo.recNo()) : ref;
}

// A text shorter than the prefix does not match ("AB" against "ABC"), and an empty prefix matches
// every text.
bool beginsWith(const std::string& text, const std::string& prefix) { return text.compare(0, prefix.size(), prefix) == 0; }

std::string counterText(double n, int width) { return xb::xbStr(n, width, 0); }

}  // namespace w32::subscriptions
