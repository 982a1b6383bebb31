/*
 * Tries values against a table's fields before storing them, and words the German reason when one
 * does not fit. firstMisfit first resolves the names to field positions, then trial-encodes each
 * value; putFields writes into the record buffer only after that check passed and puts the former
 * values back if the engine still refuses one. writeFields adds the rollback, the log entry and
 * the message to the clerk.
 */
#include "WFUNX/shell/fieldwrites.h"

#include "WFUNX/shell/eventlog.h"
#include "WFUNX/shell/messages.h"
#include "platform/dbe/dbffile.h"
#include "platform/dbe/fieldcodec.h"
#include "platform/dbe/structure.h"
#include "platform/dbe/workarea.h"
#include "platform/tools/format.h"

#include <cmath>
#include <cstdio>

namespace zem {

namespace dbe = xb::dbe;

namespace {

// The largest number of the field: all nines before and after the point.
double widest(int digits, int decimals) { return std::pow(10.0, digits) - std::pow(10.0, -decimals); }

// The value is encoded into a scratch buffer as long as the field, so the record buffer stays
// untouched by the check.
std::string misfitAt(dbe::WorkArea& wa, int pos, const xb::Value& v, std::string_view label = {})
{
    const dbe::FieldDesc& f = wa.field(pos);
    const std::string name = label.empty() ? f.name : "\"" + std::string(label) + "\"";
    // A memo's length in the record does not limit its text, so the type alone decides.
    if (dbe::isMemoType(f.type))
        return v.isString() ? std::string() : "das Feld " + name + " nimmt nur Text auf";
    std::string scratch(size_t(f.len), ' ');
    size_t lost = 0;
    switch (dbe::encodeField(f, v, wa.codePage(), scratch.data(), &lost)) {
    case dbe::EncodeResult::Ok:
        return {};
    case dbe::EncodeResult::TooWide:
        return "das Feld " + name + " nimmt " + fieldRange(f) + " auf, nicht " + xb::germanNumber(v.toNum(), f.dec);
    case dbe::EncodeResult::TypeMismatch:
        break;
    }
    return "das Feld " + name + " (Typ " + std::string(1, f.type) + ") nimmt keinen Wert vom Typ " + v.typeName() +
           " auf";
}

// The values whose fields the table has: a missing one is an error unless passed over.
std::string present(dbe::WorkArea& wa, const std::vector<FieldValue>& values, std::vector<std::pair<int, const xb::Value*>>& out)
{
    for (const FieldValue& fv : values) {
        const int pos = wa.fieldPos(fv.name);
        if (!pos && fv.ifPresent)
            continue;
        if (!pos)
            return "das Feld " + std::string(fv.name) + " fehlt in " + wa.alias();
        // The pointer leads into values, which must outlive out.
        out.emplace_back(pos, &fv.value);
    }
    return {};
}

}  // namespace

std::string fieldRange(const dbe::FieldDesc& f)
{
    const int dec = f.dec > 0 ? f.dec : 0;
    // The point takes a place only when there are decimals: length 5 with 1 decimal leaves 3
    // digits, so the range is -99,9 to 999,9. With a single digit there is no room for a minus,
    // and the range starts at 0.
    const int digits = f.len - (dec > 0 ? dec + 1 : 0);
    // The minus sign takes a place of its own.
    const double low = digits > 1 ? -widest(digits - 1, dec) : 0;
    return xb::germanNumber(low, dec) + " bis " + xb::germanNumber(widest(digits, dec), dec);
}

std::string fieldMisfit(dbe::WorkArea& wa, std::string_view name, const xb::Value& v, std::string_view label)
{
    const int pos = wa.fieldPos(name);
    // The label serves only a value that does not fit; a missing field is reported by its own
    // name.
    return pos ? misfitAt(wa, pos, v, label) : "das Feld " + std::string(name) + " fehlt in " + wa.alias();
}

std::string firstMisfit(dbe::WorkArea& wa, const std::vector<FieldValue>& values)
{
    std::vector<std::pair<int, const xb::Value*>> fields;
    // A missing field is reported ahead of a value that does not fit, even one earlier in the
    // list.
    if (std::string why = present(wa, values, fields); !why.empty())
        return why;
    for (const auto& [pos, v] : fields)
        if (std::string why = misfitAt(wa, pos, *v); !why.empty())
            return why;
    return {};
}

bool putFields(dbe::WorkArea& wa, const std::vector<FieldValue>& values, std::string* why)
{
    if (std::string misfit = firstMisfit(wa, values); !misfit.empty()) {
        if (why)
            *why = std::move(misfit);
        return false;
    }
    std::vector<std::pair<int, const xb::Value*>> fields;
    // The answer can be ignored, since firstMisfit has just resolved the same names.
    present(wa, values, fields);
    // Put back in reverse, so a field listed twice regains its first value: A overwritten by B,
    // then C, goes back to B, then A.
    std::vector<std::pair<int, xb::Value>> former;
    for (const auto& [pos, v] : fields) {
        xb::Value old = wa.fieldGet(pos);
        if (!wa.fieldPut(pos, *v)) {
            if (why)
                *why = "das Feld " + wa.field(pos).name + " wurde nicht geschrieben: " +
                       (wa.lastError() ? wa.lastError()->description : std::string("abgelehnt"));
            // Putting back what was there can only fail as this write did (no lock): then the buffer
            // holds nothing new either.
            for (auto it = former.rbegin(); it != former.rend(); ++it)
                if (!wa.fieldPut(it->first, it->second))
                    break;
            return false;
        }
        former.emplace_back(pos, std::move(old));
    }
    return true;
}

bool putFieldValue(dbe::WorkArea& wa, std::string_view name, const xb::Value& v, std::string* why)
{
    return putFields(wa, {{name, v}}, why);
}

bool writeFields(dbe::WorkArea& wa, const std::vector<FieldValue>& values, const std::string& what)
{
    // Taken before the write because putFields answers false both for a misfit and for a refusal
    // by the engine; this picks the message.
    const bool fits = firstMisfit(wa, values).empty();
    std::string why;
    if (putFields(wa, values, &why))
        return true;
    wa.rollback();
    ZemWriteEp(-1, what + ": " + why, art::Program);
    if (fits)
        Mess(xb::Value(msg::FieldNotStored));
    else
        Mess(xb::Value(msg::ValueTooLarge), xb::Value(why));
    return false;
}

}  // namespace zem
