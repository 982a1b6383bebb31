/*
 * Gives the payment sets their table access, message routing and checked file writing. Tables are
 * opened under aliases of their own, areas are looked up again through these aliases, and the
 * destructors close them, so the caller's selected area is put back afterwards. Seeks go through a
 * tag by name and hand back the focus they found. Messages pass through Tell, which shows them at
 * once or, between beginRun and endRun, collects them in a list per thread until the outermost run
 * ends. The two run calls must therefore be paired on the same thread.
 */
#include "W32/transfers/settables.h"

#include "W32/openitems/rules.h"
#include "W32/transfers/dtaus.h"
#include "WFUNX/registry/aliases.h"
#include "WFUNX/shell/eventlog.h"
#include "WFUNX/shell/fieldwrites.h"
#include "WFUNX/shell/genfname.h"
#include "WFUNX/shell/messages.h"
#include "WFUNX/shell/tableaccess.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/order.h"
#include "platform/dbe/workarea.h"
#include "platform/tools/files.h"
#include "platform/tools/format.h"
#include "platform/value/text.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace w32::transfers {

namespace dbe = xb::dbe;

namespace {

constexpr const char* kLogKind = "Zahlungsverkehr";

// Opens a table in a new work area; its alias, "" when it did not open (nothing stays open then).
std::string openOwn(const char* table, const char* dir)
{
    // A table that is not there is named by the caller alone.
    if (!xb::fileExists(zem::GenFname(table, dir ? Value(dir) : Value())))
        return {};
    if (!zem::NeUse(Value(table), Value(), dir ? Value(dir) : Value()))
        return {};
    // Read before anything else can select another area; from here on the table is known by this
    // alias alone.
    const std::string alias = dbe::Alias();
    // An open that reports an error may still have left an area behind, so it is closed before ""
    // goes back.
    if (zem::NeUseError(Value(false)) || !dbe::areaByAlias(alias)) {
        zem::NeUse(Value(), Value(alias));
        return {};
    }
    return alias;
}

// An empty alias or one whose area is already gone is skipped, so a repeated call does no harm.
void closeOwn(const std::string& alias)
{
    if (!alias.empty() && dbe::areaByAlias(alias))
        zem::NeUse(Value(), Value(alias));
}

}  // namespace

// Leaves the tag in focus for the following reads, unlike seekIn. False when the area has no order
// layer or no tag of this name (number 0).
bool focusOn(dbe::WorkArea& wa, const char* tag)
{
    dbe::OrderLayer* layer = dbe::OrderLayer::of(wa);
    const int n = layer ? layer->orderByName(tag) : 0;
    return n && layer->setFocus(wa, n);
}

namespace {

// The runs of the thread and what their calls would have shown: the message, its value and the line.
struct Held {
    // message and value serve when this is the run's sole entry; line serves when several are
    // listed together.
    int message;
    std::string value;
    std::string line;
};
struct RunLines {
    // Number of runs begun and not yet ended; above 0, messages are held.
    int depth = 0;
    std::vector<Held> held;
};
thread_local RunLines t_lines;

}  // namespace

// The log entry is written before show decides anything, so a quiet call leaves its trace too.
void Tell::failure(int message, const std::string& value, const std::string& logText)
{
    zem::ZemWriteEp(-1, logText, kLogKind);
    show(message, value, logText);
}

void Tell::notice(int message, const std::string& value, const std::string& line)
{
    // A run's box may not list them all: the event log does.
    if (!quiet_ && t_lines.depth > 0)
        zem::ZemWriteEp(-1, line, kLogKind);
    show(message, value, line);
}

void Tell::show(int message, const std::string& value, const std::string& line)
{
    // Tested before the run, so a quiet call adds nothing to the run's box either.
    if (quiet_)
        return;
    if (t_lines.depth > 0)
        t_lines.held.push_back({message, value, line});
    else
        zem::Mess(Value(message), value.empty() ? Value() : Value(value));
}

void Tell::beginRun() { ++t_lines.depth; }

void Tell::endRun()
{
    // With two nested runs the inner end takes depth from 2 to 1 and returns; the outer end
    // reaches 0 and shows what both gathered.
    if (--t_lines.depth > 0 || t_lines.held.empty())
        return;
    // The list is emptied before a box opens, so the next run on this thread starts without these
    // entries.
    const std::vector<Held> held = std::exchange(t_lines.held, {});
    // One message of the run is shown as the call would have shown it.
    if (held.size() == 1) {
        zem::Mess(Value(held[0].message), held[0].value.empty() ? Value() : Value(held[0].value));
        return;
    }
    std::vector<std::string> lines;
    for (const Held& h : held)
        lines.push_back(h.line);
    zem::Mess(Value(kMsgRunPassed), Value(boxLines(lines)));
}

std::string boxLines(const std::vector<std::string>& lines)
{
    return zem::boxLines(lines, Tell::kRunLines, " (im Ereignisprotokoll)");
}

// selected_ is taken in the initializer, before openOwn changes the selection; the destructor
// needs the earlier area.
OwnArea::OwnArea(const char* table, const char* dir) : selected_(dbe::Select()) { alias_ = openOwn(table, dir); }

OwnArea::~OwnArea()
{
    closeOwn(alias_);
    if (selected_)
        dbe::DbSelectArea(selected_);
}

dbe::WorkArea* OwnArea::area() const { return alias_.empty() ? nullptr : dbe::areaByAlias(alias_); }

SetTables::~SetTables()
{
    for (const std::string* a : {&details, &orders, &ctl})
        closeOwn(*a);
}

// True only when each wanted table is open with its tag in focus. On failure none stays open and
// tell has reported the table.
bool SetTables::open(Tell& tell, bool headerOnly)
{
    // The caller's area stays selected.
    struct Reselect {
        int area = dbe::Select();
        ~Reselect()
        {
            if (area)
                dbe::DbSelectArea(area);
        }
    } reselect;
    struct Want {
        const char* table;
        const char* tag;
        std::string* alias;
    };
    // The header must stay first: with headerOnly the loop stops at the first other table.
    const Want all[] = {{"ZvExpCtl", "ZECZSNR", &ctl}, {"ZvExpAuf", "ZEAZSNR", &orders}, {"ZvDetAuf", "ZEDZSNR", &details}};
    for (const Want& w : all) {
        if (headerOnly && w.alias != &ctl)
            break;
        *w.alias = openOwn(w.table, nullptr);
        dbe::WorkArea* wa = area(*w.alias);
        if (!wa || !focusOn(*wa, w.tag)) {
            for (std::string* a : {&details, &orders, &ctl}) {
                closeOwn(*a);
                // A stale alias would let the destructor close whatever area bears that name by
                // then.
                a->clear();
            }
            tell.failure(kMsgTableNotOpen, w.table, std::string("Tabelle ") + w.table + " nicht geöffnet");
            return false;
        }
    }
    return true;
}

dbe::WorkArea* SetTables::area(const std::string& alias) const
{
    return alias.empty() ? nullptr : dbe::areaByAlias(alias);
}

// Leaves the area on the record found, but with its former tag in focus. False also when the tag
// is missing, in which case the record does not move.
bool seekIn(dbe::WorkArea& wa, const char* tag, const std::string& key, bool last, bool exact)
{
    dbe::OrderLayer* layer = dbe::OrderLayer::of(wa);
    const int n = layer ? layer->orderByName(tag) : 0;
    if (!n)
        return false;
    const int previous = layer->focus();
    layer->setFocus(wa, n);
    bool found = wa.seek(Value(key), false, last) && wa.found();
    // The key must be read while the sought tag still has the focus. Trailing blanks do not count:
    // "123" matches "123  " but not "1234".
    if (found && exact)
        found = xb::rtrim(layer->currentKey(wa).toStr()) == xb::rtrim(key);
    layer->setFocus(wa, previous);
    return found;
}

bool putValue(dbe::WorkArea& wa, const char* field, const Value& v) { return zem::putFieldValue(wa, field, v); }

bool addTo(dbe::WorkArea& wa, std::initializer_list<std::pair<const char*, double>> amounts)
{
    // Every sum starts from the stored value and all are written in one call, so a field named
    // twice would not accumulate. A negative amount lowers the total.
    std::vector<zem::FieldValue> sums;
    for (const auto& [field, amount] : amounts)
        sums.push_back({field, Value(openitems::cents(openitems::opNum(&wa, field) + amount))});
    return zem::writeFields(wa, sums, "Zahlungsset " + openitems::opText(&wa, "ZSNR") + " nicht fortgeschrieben");
}

// Rounds instead of cutting: 19.99 * 100 gives 1998.9999999999998 in binary, which a plain cast
// would turn into 1998 instead of 1999.
int64_t centsOf(double amount) { return std::llround(amount * 100.0); }

// A value that is no string counts like a blank one; otherwise must not be null, as it becomes a
// std::string.
std::string given(const Value& v, const char* otherwise)
{
    const std::string s = v.isString() ? xb::trimBlanks(v.asStr()) : std::string();
    return s.empty() ? otherwise : s;
}

std::string aliasIn(const Value& browse, int slot)
{
    const Value a = zem::MskAliasget(browse, Value(slot));
    return a.isString() ? xb::trimBlanks(a.asStr()) : std::string();
}

CustomerLook lookUpCustomer(const std::string& addressAlias, const std::string& ref)
{
    CustomerLook look;
    dbe::WorkArea* wa = dbe::areaByAlias(addressAlias);
    if (!wa || ref.empty())
        return look;
    // The address area belongs to the caller, so its record is noted here and restored after the
    // fields are read, whether or not the seek hit.
    const uint32_t recno = wa->recNo();
    if (seekIn(*wa, "ADRDREF", ref, false, true)) {
        look.found = true;
        look.ls = openitems::opText(wa, "LS");
        look.name = openitems::opText(wa, "NAME");
        look.kunr = openitems::opText(wa, "KUNR");
    }
    wa->goTo(recno);
    return look;
}

// On false p is untouched. The payee comes from ZVKTOBEZ1, or from KONTOBEZ when that is empty.
bool readConnection(dbe::WorkArea& banks, const std::string& ref, dtaus::Payment& p)
{
    if (ref.empty() || !seekIn(banks, "ABANKREF", ref, false, true))
        return false;
    p.account = openitems::opText(&banks, "KONTO");
    p.bankCode = openitems::opText(&banks, "BLZ");
    const std::string holder = openitems::opText(&banks, "ZVKTOBEZ1");
    p.payee = holder.empty() ? openitems::opText(&banks, "KONTOBEZ") : holder;
    return true;
}

std::string connectionFault(const std::string& ref)
{
    OwnArea banks("Abanken");
    dbe::WorkArea* wa = banks.area();
    if (!wa)
        return "die Bankverbindungen können nicht geöffnet werden";
    dtaus::Payment p;
    if (!readConnection(*wa, ref, p))
        return "keine Bankverbindung";
    return dtaus::faultText(dtaus::checkConnection(p));
}

// Returns "" on success, otherwise the reason as text. The bytes go to a neighbouring temporary
// file first, so path keeps its old content until the final rename.
std::string writeFileChecked(const std::string& path, const std::string& bytes)
{
    const std::string temp = path + ".neu";
    auto failed = [&](const std::string& what) {
        std::error_code ec;
        std::filesystem::remove(temp, ec);
        return what;
    };
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return failed("die Datei " + temp + " kann nicht angelegt werden (" + std::strerror(errno) + ")");
    size_t done = 0;
    // write may take fewer bytes than asked; the loop goes on from done. Empty content skips it
    // and yields an empty file.
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            // Kept before close, which may change errno.
            const std::string why = std::strerror(errno);
            ::close(fd);
            return failed("die Datei " + temp + " kann nicht geschrieben werden (" + why + ")");
        }
        done += size_t(n);
    }
    // The result is stored so that the descriptor gets closed even when the sync failed.
    const bool synced = ::fsync(fd) == 0;
    if (::close(fd) != 0 || !synced)
        return failed("die Datei " + temp + " kann nicht gesichert werden (" + std::strerror(errno) + ")");
    std::ifstream in(temp, std::ios::binary);
    const std::string back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof())
        return failed("die Datei " + temp + " kann nicht gelesen werden");
    if (back != bytes)
        return failed("die Datei " + temp + " enthält nach dem Schreiben andere Daten");
    std::error_code ec;
    // Replaces an existing file in one step; the temporary name lies in the same directory, so no
    // copying is involved.
    std::filesystem::rename(temp, path, ec);
    if (ec)
        return failed("die Datei " + path + " kann nicht ersetzt werden (" + ec.message() + ")");
    return {};
}

}  // namespace w32::transfers
