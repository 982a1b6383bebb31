#include "W32/transfers/settables.h"

#include "W32/openitems/rules.h"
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

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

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
    const std::string alias = dbe::Alias();
    if (zem::NeUseError(Value(false)) || !dbe::areaByAlias(alias)) {
        zem::NeUse(Value(), Value(alias));
        return {};
    }
    return alias;
}

void closeOwn(const std::string& alias)
{
    if (!alias.empty() && dbe::areaByAlias(alias))
        zem::NeUse(Value(), Value(alias));
}

}  // namespace

bool focusOn(dbe::WorkArea& wa, const char* tag)
{
    dbe::OrderLayer* layer = dbe::OrderLayer::of(wa);
    const int n = layer ? layer->orderByName(tag) : 0;
    return n && layer->setFocus(wa, n);
}

void Tell::failure(int message, const std::string& value, const std::string& logText)
{
    zem::ZemWriteEp(-1, logText, kLogKind);
    if (!quiet_)
        zem::Mess(Value(message), value.empty() ? Value() : Value(value));
}

void Tell::notice(int message, const std::string& value)
{
    if (!quiet_)
        zem::Mess(Value(message), value.empty() ? Value() : Value(value));
}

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
    const Want all[] = {{"ZvExpCtl", "ZECZSNR", &ctl}, {"ZvExpAuf", "ZEAZSNR", &orders}, {"ZvDetAuf", "ZEDZSNR", &details}};
    for (const Want& w : all) {
        if (headerOnly && w.alias != &ctl)
            break;
        *w.alias = openOwn(w.table, nullptr);
        dbe::WorkArea* wa = area(*w.alias);
        if (!wa || !focusOn(*wa, w.tag)) {
            for (std::string* a : {&details, &orders, &ctl}) {
                closeOwn(*a);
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

bool seekIn(dbe::WorkArea& wa, const char* tag, const std::string& key, bool last, bool exact)
{
    dbe::OrderLayer* layer = dbe::OrderLayer::of(wa);
    const int n = layer ? layer->orderByName(tag) : 0;
    if (!n)
        return false;
    const int previous = layer->focus();
    layer->setFocus(wa, n);
    bool found = wa.seek(Value(key), false, last) && wa.found();
    if (found && exact)
        found = xb::rtrim(layer->currentKey(wa).toStr()) == xb::rtrim(key);
    layer->setFocus(wa, previous);
    return found;
}

bool putValue(dbe::WorkArea& wa, const char* field, const Value& v) { return zem::putFieldValue(wa, field, v); }

bool addTo(dbe::WorkArea& wa, std::initializer_list<std::pair<const char*, double>> amounts)
{
    std::vector<zem::FieldValue> sums;
    for (const auto& [field, amount] : amounts)
        sums.push_back({field, Value(openitems::cents(openitems::opNum(&wa, field) + amount))});
    return zem::writeFields(wa, sums, "Zahlungsset " + openitems::opText(&wa, "ZSNR") + " nicht fortgeschrieben");
}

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
    const uint32_t recno = wa->recNo();
    if (seekIn(*wa, "ADRDREF", ref, false, true)) {
        look.found = true;
        look.ls = openitems::opText(wa, "LS");
        look.name = openitems::opText(wa, "NAME");
    }
    wa->goTo(recno);
    return look;
}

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
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            const std::string why = std::strerror(errno);
            ::close(fd);
            return failed("die Datei " + temp + " kann nicht geschrieben werden (" + why + ")");
        }
        done += size_t(n);
    }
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
    std::filesystem::rename(temp, path, ec);
    if (ec)
        return failed("die Datei " + path + " kann nicht ersetzt werden (" + ec.message() + ")");
    return {};
}

}  // namespace w32::transfers
