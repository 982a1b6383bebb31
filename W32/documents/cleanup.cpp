/*
 * Deletes document lines whose header is gone, by walking the line table once and seeking each
 * line's number in the header tables of its kind. Tables opens the areas and sets the orders these
 * seeks depend on, and closes the areas again on every way out. holds decides whether a header
 * carries the number; a line goes only when no table of its kind does.
 */
#include "W32/documents/cleanup.h"

#include "W32/documents/docfields.h"
#include "WFUNX/mask/dispmess.h"
#include "WFUNX/shell/eventlog.h"
#include "WFUNX/shell/records.h"
#include "WFUNX/shell/startup.h"
#include "WFUNX/shell/tableaccess.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/callstack.h"
#include "platform/macro/registry.h"
#include "platform/value/text.h"
#include "platform/xbp/guithread.h"

#include <string>
#include <vector>

namespace w32::documents {

namespace dbe = xb::dbe;

namespace {

constexpr const char* kTask = "Fragmente löschen";

// The four tables of the walk, each in a work area of its own, closed with the object.
class Tables {
public:
    Tables()
    {
        // The place in this list is the index for at(): 0 to 2 are the header tables, 3 the lines.
        // The lines get no order, as they are walked and not sought.
        const struct {
            const char* table;
            const char* order;
        } tables[] = {{"WRech", "WRECHNR"}, {"WLSCH", "WLSLS"}, {"WLSH", "WLSHS"}, {"WPosten", nullptr}};
        // Opening a table changes the selected area, and Alias() reads the one just opened; the
        // caller's selection is restored at the end.
        const int selected = dbe::Select();
        for (const auto& t : tables) {
            // Stops at the first failure; the areas opened before it are already in aliases_ and
            // are closed by the destructor.
            if (!zem::NeUse(Value(t.table))) {
                missing_ = t.table;
                break;
            }
            aliases_.push_back(dbe::Alias());
            if (t.order)
                zem::Nesetorder(Value(t.order));
        }
        dbe::DbSelectArea(selected);
    }
    ~Tables()
    {
        for (const std::string& a : aliases_)
            zem::NeUse(Value(), Value(a));
    }
    // A copy would close the same areas a second time.
    Tables(const Tables&) = delete;
    Tables& operator=(const Tables&) = delete;
    // The table that could not be opened, "" when all are open.
    const std::string& missing() const { return missing_; }
    dbe::WorkArea& at(size_t i) const { return *dbe::areaByAlias(aliases_.at(i)); }

private:
    std::vector<std::string> aliases_;
    std::string missing_;
};

bool holds(dbe::WorkArea& headers, const char* field, const std::string& number)
{
    // A seek can also match on the beginning of a key, so the number found is compared in full,
    // outer blanks aside.
    return headers.seek(Value(number)) && !headers.eof() &&
           xb::trimBlanks(docfield::getOr(headers, field, Value("")).toStr()) == xb::trimBlanks(number);
}

}  // namespace

Value WaufResReset()
{
    OXA_PROC("WAUFRESRESET");
    // Off the GUI thread no window of the task may stand in the user's way.
    const Value progress =
        zem::ZemDispMess(Value("Löschen Fragmente "), zem::RootWindow(), Value(!xb::xbp::isGuiThread()));
    // Closes the progress window on each return and on an exception. Being declared before the
    // tables, it closes after them.
    struct Close {
        Value line;
        ~Close() { zem::ZemDispMessClose(line); }
    } close{progress};
    Tables t;
    if (!t.missing().empty()) {
        zem::ZemWriteEp(-1, std::string(kTask) + ": die Tabelle " + t.missing() + " kann nicht geöffnet werden",
                        zem::art::Process);
        return Value(false);
    }
    dbe::WorkArea &invoices = t.at(0), &notes = t.at(1), &archived = t.at(2), &lines = t.at(3);
    int removed = 0;
    for (lines.goTop(); !lines.eof(); lines.skip(1)) {
        zem::ZemDispDetails(Value(docfield::getOr(lines, "ARTNR", Value("")).toStr() + " Reset 2"), progress);
        if (lines.deleted())
            continue;
        const std::string key = docfield::getOr(lines, "NUMMER", Value("")).toStr();
        // "R540002" is kind R with number "540002". An empty key becomes ' ' and is skipped below,
        // which also keeps substr(1, 6) in range.
        const char kind = key.empty() ? ' ' : key[0];
        if (kind != 'R' && kind != 'L')
            continue;
        // Only the headers of the line's own kind: the number ranges of invoices and notes overlap.
        const std::string number = key.substr(1, 6);
        const bool kept = kind == 'R' ? holds(invoices, "RECHNUNG", number)
                                      : holds(notes, "NUMMER", number) || holds(archived, "NUMMER", number);
        if (kept)
            continue;
        const uint32_t rec = lines.recNo();
        if (zem::NeDelete(Value(lines.alias()), Value(false), Value(false), Value(), Value("WPosten")))
            ++removed;
        // The deletion may move the area, so the walk returns to this record before it skips on.
        lines.goTo(rec);
    }
    zem::ZemWriteEp(-1, std::string(kTask) + ": " + std::to_string(removed) + " verwaiste Belegpositionen gelöscht",
                    zem::art::Process);
    return Value();
}

void registerLineCleanup()
{
    xb::registerFunction("WaufResReset", [](xb::Args) { return WaufResReset(); });
}

}  // namespace w32::documents
