#include "W32/statistics/selopen.h"

#include "WFUNX/shell/genfname.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/threadaliases.h"
#include "platform/dbe/dbe.h"
#include "platform/macro/callstack.h"
#include "platform/macro/registry.h"
#include "platform/tools/files.h"

#include <span>

namespace w32::statistics {

using xb::Value;

namespace {

struct ThreadTable {
    const char* file;
    const char* order;  // nullptr: the order the open leaves
    int slot;
    const char* dir = nullptr;  // nullptr: the client's directory
};

// In this order; the tables no criterion of this system reads are opened and filed all the same. The
// subscriptions, like the articles, are kept per client group.
const ThreadTable kAddressTables[] = {
    {"Whrech", "WHrechDK", 16}, {"Whrepos", nullptr, 11},  {"Titel", nullptr, 5011}, {"Lguth", nullptr, 5016},
    {"WkUmsatz", nullptr, 26},  {"Elizenz", nullptr, 5000}, {"Wopdeb", "WopDebDK", 9}, {"Mvalues", nullptr, 3},
    {"BLAND", nullptr, 51},     {"TGENRE", nullptr, 67},   {"TKomp", "TKomp", 75},     {"Abo", "Abo", 59, "G"},
    {"PLZEX", nullptr, 52},     {"Tlizint", nullptr, 76},  {"WArtikel", "WaDref", 8, "G"},
    {"Pkosten", nullptr, 14},   {"Bemust", nullptr, 5002}, {"Ilizenz", nullptr, 80},
};

const ThreadTable kArticleTables[] = {
    {"WhRech", nullptr, 16},     {"WhRePos", nullptr, 11}, {"WkUmsatz", nullptr, 26},
    {"Adressen", "AdrDref", 27}, {"Btitel", "Btitel", 5012}, {"MValues", nullptr, 3},
    {"WaAutor", nullptr, 5030},  {"Pkosten", nullptr, 14},  {"Bemust", nullptr, 5002},
};

void openAll(const Value& key, std::span<const ThreadTable> tables)
{
    if (key.isNil())
        return;
    for (const ThreadTable& t : tables) {
        const Value dir = t.dir ? Value(t.dir) : Value();
        if (!xb::fileExists(zem::GenFname(t.file, dir)))
            continue;
        if (!zem::NeUse(Value(t.file), Value(), dir))
            continue;
        if (t.order)
            zem::Nesetorder(Value(t.order));
        zem::ZemThreadAliasAdd(key, Value(xb::dbe::Alias()), Value(t.slot));
    }
}

}  // namespace

Value AdrSelopen(const Value& threadKey)
{
    OXA_PROC("ADRSELOPEN");
    openAll(threadKey, kAddressTables);
    return Value();
}

Value WartSelopen(const Value& threadKey)
{
    OXA_PROC("WARTSELOPEN");
    openAll(threadKey, kArticleTables);
    return Value();
}

void registerSelectionOpenFunctions()
{
    xb::registerFunction("AdrSelopen", [](xb::Args a) { return AdrSelopen(xb::arg(a, 0)); });
    xb::registerFunction("WartSelopen", [](xb::Args a) { return WartSelopen(xb::arg(a, 0)); });
}

}  // namespace w32::statistics
