/*
 * Keeps the work table of a task's run apart from the task's stored result table, which is
 * replaced only when the run completed. At the start leftovers are cleared and the template is
 * copied together with its index; the path returned there is handed back at the end. The end locks
 * the task record, replaces the result table and stamps the record, in that order, and removes the
 * work table whichever way it goes.
 */
#include "WFUNX/tasks/resulttables.h"

#include "WFUNX/dictionary/workfiles.h"
#include "WFUNX/shell/eventlog.h"
#include "WFUNX/shell/genfname.h"
#include "WFUNX/shell/messages.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/winapi.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/dbe/dbe.h"
#include "platform/macro/guarded.h"
#include "platform/os/os.h"
#include "platform/value/text.h"

#include <signal.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <filesystem>

namespace zem {

namespace dbe = xb::dbe;
namespace fsys = std::filesystem;

namespace {

constexpr const char* kTemplate = "TAsksR";

std::string trimmedText(const Value& v) { return xb::trimBlanks(v.isString() ? v.asStr() : v.toStr()); }

// The workstation's name as it may stand in a file name.
std::string stationPart()
{
    // An underscore is replaced as well, so it remains a separator in the file name: "PC_1"
    // becomes "PC-1". The cast is needed because isalnum is undefined for negative characters.
    std::string out;
    for (char c : NetName())
        out += std::isalnum(static_cast<unsigned char>(c)) || c == '-' ? c : '-';
    return out.empty() ? std::string("X") : out;
}

// "TMP" + user number + DATAREFNR + "_" + workstation + "_": what every work table of the task made on
// this workstation by this user starts with.
std::string workPrefix(const Value& refNr)
{
    return "TMP" + trimmedText(ZemDef().get(ZD::UserNr)) + trimmedText(refNr) + "_" + stationPart() + "_";
}

// The index lies beside its table under the same name, so the two must be copied and removed
// together.
std::string indexOf(const std::string& table) { return fsys::path(table).replace_extension(".CDX").string(); }

// Signal 0 only tests for the process. A process of another user fails with EPERM and still runs,
// so only ESRCH counts as gone. Zero and negative ids would address process groups.
bool processGone(long pid) { return pid > 0 && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH; }

// Deletes the work files of the task that processes of this workstation left when they ended without
// cleaning up (a killed run): the name carries the process id, and only an ended process's are touched.
void removeLeftovers(const std::string& workTable, const Value& refNr)
{
    const std::string prefix = xb::upperAscii(workPrefix(refNr));
    std::error_code ec;
    // A directory that cannot be opened sets ec and gives an empty range, so nothing is removed.
    for (const auto& e : fsys::directory_iterator(fsys::path(workTable).parent_path(), ec)) {
        const std::string name = xb::upperAscii(e.path().filename().string());
        if (!name.starts_with(prefix))
            continue;
        const std::string rest = name.substr(prefix.size());
        // For "4242.CDX" the digits are "4242"; a name with anything else before the dot is not a
        // work file of this form and is left alone.
        const size_t dot = rest.find('.');
        const std::string digits = rest.substr(0, dot);
        if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos)
            continue;
        if (processGone(std::stol(digits)))
            fsys::remove(e.path(), ec);
    }
}

// The reason goes to the event log only; the user sees the message with the task's title.
void report(int number, const std::string& title, const std::string& why)
{
    ZemWriteEp(number, "Aufgabe " + title + ": " + why, art::Process);
    Mess(Value(number), Value(title));
}

// A complete copy of the work table under a work name beside the result table, then put in its place.
bool replaceResultTable(const std::string& workTable, const std::string& target, std::string& why)
{
    WorkFiles files(target);
    if (!files.prepare(why))
        return false;
    // The copies go to the work name, so a failure up to here leaves the old result table
    // untouched.
    if (!xb::os::copyFile(workTable, files.table(), false) ||
        !xb::os::copyFile(indexOf(workTable), indexOf(files.table()), false)) {
        why = "Kopie der Arbeitstabelle fehlgeschlagen";
        return false;
    }
    files.keepModes();
    return WorkFiles::replaceAll({&files}, why);
}

}  // namespace

// The process id at the end keeps two processes of one user apart and lets removeLeftovers see
// whose file it is, as in "TMP7123_PC1_4242".
std::string resultWorkName(const Value& refNr) { return workPrefix(refNr) + std::to_string(long(::getpid())); }

std::string resultTableName(const Value& refNr) { return "SEL" + trimmedText(refNr); }

std::string makeResultWorkTable(const Value& refNr, const Value& title)
{
    const std::string table = GenFname(resultWorkName(refNr));
    // A table left by an earlier run of this same process must go here, as removeLeftovers spares
    // running processes.
    removeResultWorkTable(table);
    removeLeftovers(table, refNr);
    const std::string source = GenFname(kTemplate);
    const std::string sourceIndex = GenFname(kTemplate, Value(), Value("I"));
    if (existingFile(source).empty() || existingFile(sourceIndex).empty()) {
        report(resultmsg::NoWorkTable, trimmedText(title), "Vorlage " + source + " fehlt");
        return {};
    }
    // If only the index fails, the table is already there, so both are removed. The empty result
    // tells the caller that there is no work table.
    if (!xb::os::copyFile(source, table, true) || !xb::os::copyFile(sourceIndex, indexOf(table), true)) {
        removeResultWorkTable(table);
        report(resultmsg::NoWorkTable, trimmedText(title), "Arbeitstabelle " + table + " nicht angelegt");
        return {};
    }
    return table;
}

void removeResultWorkTable(const std::string& workTable)
{
    if (workTable.empty())
        return;
    for (const std::string& f : {existingFile(workTable), existingFile(indexOf(workTable))})
        if (!f.empty())
            ::unlink(f.c_str());
}

// An interrupted run also returns true: its end is stamped and the former result table stays.
// False means the end could not be stored as the run left it, and the user has been told.
bool endStoredSelection(const std::string& taskAlias, const std::string& workTable, const SelectionEnd& end)
{
    Value refNr, title;
    const int previous = dbe::Select();
    xb::runGuarded([&] {
        dbe::DbSelectArea(taskAlias);
        refNr = dbe::FieldGet("DATAREFNR");
        title = dbe::FieldGet("BEZEICH");
        return true;
    });
    // Guarded separately, so that a failed read of the task record does not leave the task's area
    // selected.
    xb::runGuarded([&] { return dbe::DbSelectArea(previous) >= 0; });

    // The destructor covers every return below. It refers to the caller's string, which outlives
    // this call.
    struct RemoveWork {
        const std::string& table;
        ~RemoveWork() { removeResultWorkTable(table); }
    } removeWork{workTable};

    // Another workstation may hold the record for a moment: NeRLock retries within its budget.
    if (!NeRLock(Value(taskAlias), Value(false))) {
        report(resultmsg::TaskLocked, trimmedText(title),
               "Datensatz gesperrt, Ende des Laufs nicht gespeichert");
        return false;
    }
    if (!end.completed) {
        stampTaskRecord(taskAlias, end);
        return true;
    }
    std::string why;
    if (workTable.empty() || !replaceResultTable(workTable, GenFname(resultTableName(refNr)), why)) {
        // The run's own end is not written, since its hits did not reach the result table; a
        // default one takes its place.
        stampTaskRecord(taskAlias, SelectionEnd{});
        report(resultmsg::NotStored, trimmedText(title), "Ergebnistabelle nicht ersetzt: " + why);
        return false;
    }
    stampTaskRecord(taskAlias, end);
    return true;
}

}  // namespace zem
