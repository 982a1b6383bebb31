/*
 * Passes the open bookings of the journal to the bookkeeping as a text file, takes a run back by
 * its number, and exports the flagged customer addresses. A transfer goes through a fixed chain:
 * lock, selection with checks, run number, kept file, marks in the journal, copy into the target,
 * copied mark. Its state lies on disk in the journal's marks, the kept file and the copied mark,
 * from which a later start sees where an earlier run stopped. Transfer and undo exclude each other
 * through the same RunLock. The windows edit parameter fields and start these functions, which
 * read the stored values again.
 */
#include "W32/transfers/fibu.h"

#include "W32/subscriptions/runwindow.h"
#include "W32/transfers/fibulines.h"
#include "W32/transfers/settables.h"
#include "WFUNX/controls/xbpget.h"
#include "WFUNX/mask/dispmess.h"
#include "WFUNX/shell/eventlog.h"
#include "WFUNX/shell/fieldwrites.h"
#include "WFUNX/shell/genfname.h"
#include "WFUNX/shell/messages.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/filelock.h"
#include "platform/dbe/fileswap.h"
#include "platform/dbe/order.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/callstack.h"
#include "platform/macro/registry.h"
#include "platform/tools/dates.h"
#include "platform/value/codepage.h"
#include "platform/value/text.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace w32::transfers {

namespace dbe = xb::dbe;
namespace fs = std::filesystem;
using subscriptions::RunButton;
using subscriptions::RunWindow;
using subscriptions::RunWindowDef;

namespace {

constexpr const char* kLogKind = "Finanzbuchhaltung";
constexpr const char* kFolderKind = "M\\FIBU";
constexpr const char* kLockName = "UEBERGABE.LCK";
constexpr int kUndoBitmap = 14;  // the undo arrow
// The run number is kept as six digits in the marks and in the file name, so this is the highest
// one that fits.
constexpr double kMaxRun = 999999;
constexpr auto kLockPoll = std::chrono::milliseconds(50);

std::string paramAlias() { return xb::trimBlanks(zem::ZemDef().getStr(zem::ZD::ValAlias)); }

// A field of the parameter record as stored now.
Value param(const char* field)
{
    dbe::WorkArea* wa = dbe::areaByAlias(paramAlias());
    const int pos = wa ? wa->fieldPos(field) : 0;
    // A parameter area that is not open and an unknown field both give an empty Value.
    if (!pos)
        return Value();
    // Goes to the current record once more before reading, or to record 1 when the area stands on
    // none.
    wa->goTo(wa->recNo() ? wa->recNo() : 1);
    return wa->fieldGet(pos);
}

std::string paramText(const char* field) { return xb::trimBlanks(param(field).toStr()); }

// The installation's base path: the folder GenFname puts a bare name of no kind into.
std::string basePath()
{
    // "X" merely gives GenFname a name to work on; parent_path takes it off again.
    return fs::path(zem::GenFname("X", Value("*"), Value(" "))).parent_path().string();
}

// The client's transfer lock: a lock on a file of the FIBU folder, held while the object lives (and
// given up by the system when the process ends in any way).
class RunLock {
public:
    RunLock() = default;
    ~RunLock()
    {
        // fd_ is -1 when take was not called or failed, and then there is nothing to give up.
        if (fd_ >= 0) {
            dbe::unlockRange(fd_, 0, 1);
            ::close(fd_);
        }
    }
    // A copy would unlock and close the same descriptor a second time.
    RunLock(const RunLock&) = delete;
    RunLock& operator=(const RunLock&) = delete;

    // Waits for the lock as long as the lock budget allows; false when another station keeps it.
    bool take()
    {
        const std::string path = zem::GenFname(kLockName, Value(kFolderKind), Value(" "));
        std::error_code ec;
        // An error here is not reported by itself: without the folder, the open below fails and
        // take returns false.
        fs::create_directories(fs::path(path).parent_path(), ec);
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd_ < 0)
            return false;
        double budget = zem::ZemDef().getNum(zem::ZD::NetDelay);
        // The budget is in seconds. A value of 0 or less, or above 60, is replaced by 10; 2.5
        // gives 2500 ms.
        if (budget <= 0 || budget > 60)
            budget = 10;
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(long(budget * 1000));
        // The lock is tried before the time is looked at, so there is at least one attempt. The
        // steady clock keeps the wait independent of changes to the system time.
        while (!dbe::lockRange(fd_, 0, 1, true, false)) {
            if (std::chrono::steady_clock::now() >= until) {
                ::close(fd_);
                // Tells the destructor that the descriptor is already closed.
                fd_ = -1;
                return false;
            }
            std::this_thread::sleep_for(kLockPoll);
        }
        return true;
    }

private:
    int fd_ = -1;
};

// The progress window of a run, closed on every way out.
class Progress {
public:
    explicit Progress(const char* title) : line_(zem::ZemDispMess(Value(title)))
    {
        zem::ZemDispDetails(Value("Initialisierung ...."), line_);
    }
    ~Progress() { zem::ZemDispMessClose(line_); }
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;
    void detail(const std::string& text) { zem::ZemDispDetails(Value(text), line_); }

private:
    Value line_;
};

// The natural order of the table: the order its rows were written in.
void naturalOrder(dbe::WorkArea& wa)
{
    // Focus 0 selects no index. A table without an order layer has none to switch off.
    if (dbe::OrderLayer* orders = dbe::OrderLayer::of(wa))
        orders->setFocus(wa, 0);
}

// Position 0 means the table lacks the field; it then reads as empty text.
std::string text(dbe::WorkArea& wa, int pos) { return pos ? wa.fieldGet(pos).toStr() : std::string(); }

// The journal's field positions.
struct JournalFields {
    int konto, gkonto, erloes0, rechNr, kost1, betext, egls, ustIdNr, rdate, uebergabe, abr, satz;
    explicit JournalFields(dbe::WorkArea& wa)
        : konto(wa.fieldPos("KONTO")), gkonto(wa.fieldPos("GKONTO")), erloes0(wa.fieldPos("ERLOES0")),
          rechNr(wa.fieldPos("RECHNR")), kost1(wa.fieldPos("KOST1")), betext(wa.fieldPos("BETEXT")),
          egls(wa.fieldPos("EGLS")), ustIdNr(wa.fieldPos("USTIDNR")), rdate(wa.fieldPos("RDATE")),
          uebergabe(wa.fieldPos("UEBERGABE")), abr(wa.fieldPos("DATEVABR")), satz(wa.fieldPos("SATZ"))
    {
    }
    // Just the four fields that are read or written without a test of their position are required.
    // The text fields of a booking may be missing, as text() gives "" for them.
    bool complete() const { return rdate && uebergabe && abr && satz; }
    fibu::Booking booking(dbe::WorkArea& wa) const
    {
        return {text(wa, konto),  text(wa, gkonto), text(wa, erloes0), text(wa, rechNr), text(wa, kost1),
                text(wa, betext), text(wa, egls),   text(wa, ustIdNr), wa.fieldGet(rdate).toDate()};
    }
    // The UEBERGABE date alone decides whether a booking is open; fibuUndo opens it again by
    // writing an empty date.
    bool open(dbe::WorkArea& wa) const { return wa.fieldGet(uebergabe).toDate().empty(); }
    // The transfer's marks of the current booking: all three or none (reported).
    [[nodiscard]] bool mark(dbe::WorkArea& wa, const Value& day, const Value& run, const Value& row) const
    {
        // Used in both directions: the transfer writes day, run and row, the undo writes three
        // empty values.
        return zem::writeFields(wa, {{wa.field(uebergabe).name, day}, {wa.field(abr).name, run}, {wa.field(satz).name, row}},
                                "Übergabe Fibu: Buchung nicht gekennzeichnet");
    }
};

// The record number lets mark go back to the row after the file has been written.
struct Candidate {
    uint32_t recno;
    fibu::Booking booking;
};

// How a booking is named to the clerk.
std::string bookingName(const Candidate& c)
{
    return "Beleg " + xb::trimBlanks(c.booking.rechNr) + " vom " + xb::dtoc(c.booking.rdate) + ", Konto " +
           xb::trimBlanks(c.booking.konto) + " (Journalzeile " + std::to_string(c.recno) + ")";
}

bool plainFileName(const std::string& name)
{
    // The name is appended to the target folder, so it must not lead out of it: "KUNDEN.TXT"
    // passes, "../X", "A/B" and "A..B" do not.
    if (name.empty() || name == "." || name == ".." || name.find("..") != std::string::npos)
        return false;
    // As unsigned char, the UTF-8 bytes of an umlaut stay above 0x7F; with a signed char they
    // would be negative and count as control characters.
    for (unsigned char ch : name)
        if (ch < 0x20 || ch == 0x7f || ch == '/' || ch == '\\' || ch == ':')
            return false;
    return true;
}

std::string cp850(const std::string& utf8) { return xb::fromUtf8(utf8, xb::CodePage::CP850); }

// Beside the kept file of a run once it is in the target: a run whose bookings are marked and whose file
// has no such mark stopped before its copy.
std::string copiedMark(long long run) { return fs::path(fibuRunFile(run)).replace_extension(".KOP").string(); }

void markCopied(long long run)
{
    // The file's existence is the whole mark, it has no content. If it cannot be created, the run
    // counts as not copied and its file is offered again at the next start.
    const int fd = ::open(copiedMark(run).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0)
        ::close(fd);
}

// One transfer run, from the lock to the copy into the target.
class Transfer {
public:
    long long run(bool ask);

private:
    bool select(dbe::WorkArea& wa, const JournalFields& f);
    bool number();
    [[nodiscard]] bool mark(dbe::WorkArea& wa, const JournalFields& f, const std::string& alias);
    void refuse(const std::string& why, const std::string& kept = {})
    {
        // With the kept file gone, a later start finds nothing of this run to deliver. An error in
        // removing it is ignored.
        if (!kept.empty()) {
            std::error_code ec;
            fs::remove(kept, ec);
        }
        zem::ZemWriteEp(-1, "Übergabe Fibu nicht durchgeführt: " + why, kLogKind);
        zem::Mess(Value(kMsgFibuNotWritten), Value(why));
    }

    bool deliver(long long run, const std::string& targetFile);

    // In the order of the journal; the index gives both the place of the line in the file and the
    // row number written into the mark.
    std::vector<Candidate> taken_;
    std::set<long long> markedRuns_;  // the runs the journal holds marks of
    // Bookings that fit but exceed kFibuMaxLines. They stay open, so a later run can take them.
    size_t leftOver_ = 0;
    // Stays 0 until number() has stored the raised counter.
    long long run_ = 0;
    xb::Date from_, to_;
    // Held by pointer so that the window can be closed before a message or question appears.
    std::unique_ptr<Progress> progress_;
};

// The open bookings of the range, every one checked; false (1313) when one does not fit.
bool Transfer::select(dbe::WorkArea& wa, const JournalFields& f)
{
    naturalOrder(wa);
    // The end is fixed before the loop, so rows appended during the walk are left to a later run.
    const uint32_t last = wa.lastRec();
    for (uint32_t r = 1; r <= last; ++r) {
        if (!wa.goTo(r) || wa.deleted())
            continue;
        if (!f.open(wa)) {
            // Already transferred rows yield their run numbers, "000042" as 42, from which run()
            // looks for files that were not copied.
            markedRuns_.insert(std::atoll(text(wa, f.abr).c_str()));
            continue;
        }
        const xb::Date day = wa.fieldGet(f.rdate).toDate();
        // Both limits belong to the range.
        if (day < from_ || day > to_)
            continue;
        Candidate c{r, f.booking(wa)};
        // The first booking that does not fit ends the run before a number is used or a file
        // written. Bookings beyond the line limit are checked as well.
        if (const std::string why = fibu::bookingFault(c.booking); !why.empty()) {
            const std::string named = bookingName(c) + ": " + why;
            zem::ZemWriteEp(-1, "Übergabe Fibu abgelehnt: " + named, kLogKind);
            zem::Mess(Value(kMsgFibuBooking), Value(named));
            return false;
        }
        if (taken_.size() < size_t(kFibuMaxLines))
            taken_.push_back(std::move(c));
        else
            ++leftOver_;
    }
    return true;
}

// Raises the run counter of the parameter record under its lock; false (102 shown) when it is locked.
bool Transfer::number()
{
    const std::string alias = paramAlias();
    dbe::WorkArea* wa = dbe::areaByAlias(alias);
    if (!wa || !wa->fieldPos("DATEVABR")) {
        refuse("der Laufzähler DATEVABR der Mandantenparameter fehlt");
        return false;
    }
    if (!zem::NeRLock(Value(alias)))
        return false;
    // Read after the lock is held, so no other station can raise the counter between this reading
    // and the write.
    wa->goTo(wa->recNo());
    const double next = wa->fieldGet(wa->fieldPos("DATEVABR")).toNum() + 1;
    // A counter of 999998 still gives run 999999; after that the run is refused and the counter
    // stays as it is.
    if (next > kMaxRun) {
        zem::NeUnlock(Value(alias));
        refuse("der Laufzähler hat 999999 erreicht");
        return false;
    }
    // The commit is tried after a successful write. If either fails, the change is rolled back
    // before the lock is released, so no unsaved counter stays in the area.
    if (!zem::writeFields(*wa, {{"DATEVABR", Value(next)}}, "Übergabe Fibu: Laufnummer nicht vergeben") ||
        !zem::NeCommitOrLog(Value(alias), "Übergabe Fibu: Laufnummer nicht gespeichert")) {
        wa->rollback();
        zem::NeUnlock(Value(alias));
        return false;
    }
    zem::NeUnlock(Value(alias));
    // Set after the counter is stored: when number() returns false, no number has been used.
    run_ = (long long)next;
    dbe::crashPoint("fibu-number");
    return true;
}

// Marks every booking of the file under the journal's file lock, after testing again that none was taken
// meanwhile. False when nothing was marked.
bool Transfer::mark(dbe::WorkArea& wa, const JournalFields& f, const std::string& alias)
{
    if (!zem::NeFLock(Value(alias), Value(false)))
        return false;
    // A pass of its own before the first write: if a single booking was taken meanwhile, the
    // journal is left untouched.
    for (const Candidate& c : taken_)
        if (!wa.goTo(c.recno) || !f.open(wa)) {
            zem::NeUnlock(Value(alias));
            return false;
        }
    const Value today(xb::Date::today());
    const Value runText(fibu::zeroPadded(run_, 6));
    for (size_t i = 0; i < taken_.size(); ++i) {
        wa.goTo(taken_[i].recno);
        // Rows count from 1: the first booking gets "00001", the tenth "00010".
        if (!f.mark(wa, today, runText, Value(fibu::zeroPadded(long(i + 1), 5)))) {
            // The bookings marked so far stay marked under this run: its reset takes them back.
            zem::NeCommitOrLog(Value(alias), "Übergabe Fibu: Kennzeichen nicht gespeichert");
            zem::NeUnlock(Value(alias));
            return false;
        }
        // The first booking's marks are committed before the others are written, so from here on
        // the run's number can be found in the journal.
        if (i == 0) {
            zem::NeCommitOrLog(Value(alias), "Übergabe Fibu: Kennzeichen nicht gespeichert");
            dbe::crashPoint("fibu-mark");
        }
    }
    const bool stored = zem::NeCommitOrLog(Value(alias), "Übergabe Fibu: Buchungen nicht gekennzeichnet");
    zem::NeUnlock(Value(alias));
    dbe::crashPoint("fibu-marked");
    return stored;
}

// Returns 0 when the run ended before it got a number, and the run number from then on, even if a
// later step failed. The caller cannot take a number other than 0 as success.
long long Transfer::run(bool ask)
{
    const std::string lw = paramText("DATEVLW");
    const std::string target = fibuTargetFolder(lw);
    if (target.empty()) {
        zem::Mess(Value(kMsgFibuTarget), Value(lw));
        return 0;
    }
    // ask = false leaves out this question alone; those about replacing the target file and about
    // an undelivered run are still put.
    if (ask && !zem::Mess_Jn(Value(kMsgFibuStart), false, Value(), true))
        return 0;
    // Lives to the end of the function and so covers everything from the selection to the copy.
    // The journal, declared after it, is closed before the lock is given up.
    RunLock lock;
    if (!lock.take()) {
        zem::Mess(Value(kMsgFibuBusy));
        return 0;
    }
    dbe::crashPoint("fibu-locked");
    from_ = param("DTVVDATUM").toDate();
    to_ = param("DTVBDATUM").toDate();

    OwnArea journal("DtvBuch");
    dbe::WorkArea* wa = journal.area();
    if (!wa) {
        zem::Mess(Value(kMsgFibuNothing));
        return 0;
    }
    const JournalFields f(*wa);
    if (!f.complete()) {
        refuse("dem Buchungsjournal fehlen die Felder der Übergabe");
        return 0;
    }
    progress_ = std::make_unique<Progress>("Übergabe Fibu");
    if (!select(*wa, f))
        return 0;
    const std::string targetFile = target + "/" + kFibuFile;
    // A run stopped between its marks and its copy: its bookings reach the target before any new one.
    for (long long r : markedRuns_)
        if (fs::exists(fibuRunFile(r)) && !fs::exists(copiedMark(r))) {
            progress_.reset();
            // The set is sorted, so the lowest such run comes first, one per start. Whatever the
            // answer, no new transfer follows; this repeats until the file is copied or the run is
            // undone, which takes its marks out of the journal.
            deliver(r, targetFile);
            return 0;
        }
    // Asked before the number is drawn, so that a refusal does not use one up.
    if (fs::exists(targetFile) && !zem::Mess_Jn(Value(kMsgFibuReplace), false, Value(targetFile), true))
        return 0;
    if (!number())
        return 0;

    // An empty selection does not stop the run: it has its number by now and goes on to write
    // files without bookings.
    std::vector<std::string> lines;
    lines.reserve(taken_.size());
    for (const Candidate& c : taken_) {
        progress_->detail("Bearbeitung : " + c.booking.konto + " " + xb::dtoc(c.booking.rdate));
        lines.push_back(fibu::bookingLine(c.booking));
    }
    // The same bytes go into the kept file and the target, so a later delivery gives the same
    // content.
    const std::string bytes = cp850(fibu::fileText(lines));
    const std::string kept = fibuRunFile(run_);
    std::error_code ec;
    fs::create_directories(fs::path(kept).parent_path(), ec);
    // The kept file has to come before the marks. A stop in between leaves the bookings open and a
    // file that no mark refers to; the other way round there would be marked bookings with no file
    // to deliver them from.
    if (const std::string why = writeFileChecked(kept, bytes); !why.empty()) {
        refuse(why);
        // The number stays used; the next run gets the following one.
        return run_;
    }
    dbe::crashPoint("fibu-file");
    if (!mark(*wa, f, journal.alias())) {
        refuse("das Buchungsjournal ist an einem anderen Arbeitsplatz gesperrt oder wurde inzwischen übergeben",
               kept);
        return run_;
    }
    const std::string period = xb::dtoc(from_) + " bis " + xb::dtoc(to_);
    const std::string runText = fibu::zeroPadded(run_, 6);
    // A failure here does not take the marks back. The kept file has no copied mark, so the next
    // start offers to deliver it.
    if (const std::string why = writeFileChecked(targetFile, bytes); !why.empty()) {
        zem::ZemWriteEp(-1, "Übergabe Fibu Lauf " + runText + ": " + std::to_string(lines.size()) +
                                " Buchungen gekennzeichnet, nicht ins Ziel kopiert (" + why + "), Datei " + kept,
                        kLogKind);
        progress_.reset();
        zem::Mess(Value(kMsgFibuNotCopied), Value(kept));
        return run_;
    }
    // Set after the copy: a stop between the two merely causes the file to be offered once more,
    // while the reverse order could hide a missing copy.
    markCopied(run_);
    dbe::crashPoint("fibu-copied");
    zem::ZemWriteEp(-1, "Übergabe Fibu Lauf " + runText + ": " + std::to_string(lines.size()) + " Buchungen vom " +
                            period + " nach " + targetFile + " (Datei " + kept + ")",
                    kLogKind);
    progress_.reset();
    if (lines.empty())
        zem::Mess(Value(kMsgFibuNothing));
    if (leftOver_)
        zem::Mess(Value(kMsgFibuMore), Value(std::to_string(leftOver_)));
    return run_;
}

// Offers to copy the kept file of a run that stopped after its marks (1319); the copy replaces an earlier
// Fib0.asc only as a new run's would (1314).
bool Transfer::deliver(long long run, const std::string& targetFile)
{
    // Works from the kept file and not from the journal, so the target gets what was written when
    // the bookings were marked.
    const std::string kept = fibuRunFile(run);
    if (!zem::Mess_Jn(Value(kMsgFibuUndelivered), false, Value(kept), true))
        return false;
    if (fs::exists(targetFile) && !zem::Mess_Jn(Value(kMsgFibuReplace), false, Value(targetFile), true))
        return false;
    std::string bytes;
    {
        // Binary, as the bytes are already in the target's code page and must not be changed.
        std::ifstream in(kept, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Without a copied mark the run is offered again at the next start, as it is after a refused
    // question.
    if (const std::string why = writeFileChecked(targetFile, bytes); !why.empty()) {
        zem::Mess(Value(kMsgFibuNotCopied), Value(kept));
        return false;
    }
    markCopied(run);
    zem::ZemWriteEp(-1, "Übergabe Fibu Lauf " + fibu::zeroPadded(run, 6) + " nachträglich nach " + targetFile +
                            " kopiert (Datei " + kept + ")",
                    kLogKind);
    return true;
}

// The target test after the dialog, also when it was left without a run.
void tellTargetNotReady()
{
    // Reads the parameter again, since the dialog may have changed it.
    const std::string lw = paramText("DATEVLW");
    if (fibuTargetFolder(lw).empty())
        zem::Mess(Value(kMsgFibuTarget), Value(lw));
}

RunWindowDef& transferDef()
{
    using namespace zem::pagerow;
    // Static, so the call that opens the window and the one that brings it to the front use the
    // same definition.
    static RunWindowDef def{
        .mask = kFibuMask,
        .title = "Übergabe Fibu",
        .rows = {date("von Datum :", "DTVVDATUM"), date("bis Datum :", "DTVBDATUM"), field("Laufwerk :", "DATEVLW", 50)},
        .startTip = "Übergabe starten",
        .buttons = {RunButton{kUndoBitmap, "Rücksetzen", [] { DatevUndo(); }}},
        .cancelled = tellTargetNotReady};
    return def;
}

RunWindowDef& undoDef()
{
    using namespace zem::pagerow;
    // The row names no parameter field: the run number lives in the window and is read from there
    // with fieldText.
    static RunWindowDef def{
        .mask = kFibuUndoMask, .title = "Übergabe zurücksetzen", .rows = {field("Lauf :", "", 6, "999999")},
        .startTip = "Zurücksetzen"};
    return def;
}

RunWindowDef& customerDef()
{
    using namespace zem::pagerow;
    // Shares DATEVLW with the transfer window, so a folder entered in one also holds for the
    // other.
    static RunWindowDef def{.mask = kFibuCustomerMask,
                            .title = "Übergabe Fibu-Kunden",
                            .rows = {field("Dateiname :", "DTVFNAME", 10), field("Laufwerk :", "DATEVLW", 50)},
                            .startTip = "Datei schreiben",
                            .cancelled = tellTargetNotReady};
    return def;
}

}  // namespace

// Gives the folder without a trailing slash, or an empty text when it cannot be used.
// "EXPORT\FIBU\" becomes EXPORT/FIBU below the base path; "C:\FIBU" is refused for its colon.
std::string fibuTargetFolder(const std::string& value)
{
    std::string v = xb::trimBlanks(value);
    for (char& ch : v)
        if (ch == '\\')
            ch = '/';
    // A drive letter names nothing here; a level ".." would leave the folder given.
    if (v.empty() || v.find(':') != std::string::npos || zem::climbsOut(v))
        return {};
    if (v[0] != '/')
        v = basePath() + "/" + v;
    // Stops at one character, so the root "/" is kept.
    while (v.size() > 1 && v.back() == '/')
        v.pop_back();
    std::vector<Value> args{Value(v + "/")};
    return xb::callFunction("DISKREADY", args).toBool() ? v : std::string();
}

std::string fibuRunFile(long long run)
{
    // Run 42 is named FIB000042.ASC. The padding has to match the one used for the marks.
    return zem::GenFname("FIB" + fibu::zeroPadded(run, 6) + ".ASC", Value(kFolderKind), Value(" "));
}

long long fibuTransfer(bool ask)
{
    OXA_PROC("UEFIBU");
    // A new object for each run, so no selection or run number is carried over from an earlier
    // one.
    Transfer t;
    return t.run(ask);
}

void UeFibu()
{
    // With the window already open, the question below is skipped and no second start routine is
    // passed.
    if (RunWindow::of(kFibuMask)) {
        RunWindow::open(transferDef(), nullptr);  // brings it to the front
        return;
    }
    if (!zem::Mess_Jn(Value(kMsgFibuAsk)))
        return;
    RunWindow::open(transferDef(), [](RunWindow&) { fibuTransfer(true); });
}

// Returns how many bookings were opened again, 0 when the journal holds no mark of this run, or -1
// when the reset could not begin. Neither the counter nor the run's files are touched, so a new
// transfer of these bookings gets a new number.
long long fibuUndo(long long run)
{
    OXA_PROC("DATEVUNDO");
    RunLock lock;
    if (!lock.take()) {
        zem::Mess(Value(kMsgFibuBusy));
        return -1;
    }
    OwnArea journal("DtvBuch");
    dbe::WorkArea* wa = journal.area();
    if (!wa) {
        zem::Mess(Value(kMsgFibuUndone), Value("0"));
        return -1;
    }
    const JournalFields f(*wa);
    Progress progress("Fibu");
    progress.detail("Daten werden zurückgesetzt");
    if (!f.complete() || !zem::NeFLock(Value(journal.alias())))
        return -1;
    const std::string runText = fibu::zeroPadded(run, 6);
    naturalOrder(*wa);
    long long n = 0;
    const uint32_t last = wa->lastRec();
    for (uint32_t r = 1; r <= last; ++r) {
        // Compared as text in the stored form: run 42 matches "000042".
        if (!wa->goTo(r) || wa->deleted() || xb::trimBlanks(text(*wa, f.abr)) != runText)
            continue;
        // Empty values in all three fields make the booking open for select again. When a write
        // fails the loop ends, and those reset so far are still committed and counted.
        if (!f.mark(*wa, Value(xb::Date()), Value(""), Value("")))
            break;
        ++n;
    }
    zem::NeCommitOrLog(Value(journal.alias()), "Übergabe Fibu: Kennzeichen nicht gespeichert");
    zem::NeUnlock(Value(journal.alias()));
    zem::ZemWriteEp(-1, "Übergabe Fibu Lauf " + runText + " zurückgesetzt: " + std::to_string(n) + " Buchungen",
                    kLogKind);
    return n;
}

void DatevUndo()
{
    if (RunWindow::of(kFibuUndoMask)) {
        RunWindow::open(undoDef(), nullptr);
        return;
    }
    auto w = RunWindow::open(undoDef(), [](RunWindow& self) {
        // A text without leading digits gives 0.
        const long long run = std::atoll(self.fieldText("Lauf :").c_str());
        const std::string runText = fibu::zeroPadded(run, 6);
        if (!zem::Mess_Jn(Value(kMsgFibuUndo), false, Value(runText), true))
            return;
        const long long n = fibuUndo(run);
        // A reset that could not begin returns -1 and gets no count message here.
        if (n >= 0)
            zem::Mess(Value(kMsgFibuUndone), Value(std::to_string(n)));
    });
    // The last run is offered.
    if (auto get = w ? w->field("Lauf :") : nullptr)
        get->SetData(Value(fibu::zeroPadded((long long)param("DATEVABR").toNum(), 6)));
}

// Returns the number of addresses written, where 0 is a valid result, or -1 when no file was
// completed.
long long fibuCustomers(bool ask)
{
    OXA_PROC("UEFIBUK");
    const std::string name = paramText("DTVFNAME");
    const std::string lw = paramText("DATEVLW");
    const std::string folder = fibuTargetFolder(lw);
    if (folder.empty() || !plainFileName(name)) {
        // Names the value at fault: the folder setting if that is unusable, otherwise the file
        // name.
        zem::Mess(Value(kMsgFibuTarget), Value(folder.empty() ? lw : name));
        return -1;
    }
    if (ask && !zem::Mess_Jn(Value(kMsgFibuCustomersWrite), false, Value(), true))
        return -1;
    Progress progress("Übergabe Fibu Kunden");
    OwnArea addresses("Adressen");
    dbe::WorkArea* wa = addresses.area();
    if (!wa) {
        zem::Mess(Value(kMsgFibuNotWritten), Value("die Adressen können nicht geöffnet werden"));
        return -1;
    }
    const int fibuFlag = wa->fieldPos("FIBU");
    auto pos = [wa](const char* field) { return wa->fieldPos(field); };
    const int kunr = pos("KUNR"), titel = pos("TITEL"), vorname = pos("VORNAME"), nm = pos("NAME"),
              zusatz = pos("ZUSATZ"), anrede = pos("ANREDE"), strasse = pos("STRASSE"), plz = pos("PLZ"),
              ort = pos("ORT"), ust = pos("USTIDNR"), lcode = pos("LCODE");
    naturalOrder(*wa);
    std::vector<std::string> lines;
    const uint32_t last = wa->lastRec();
    // Without a FIBU column its position is 0 and no address is selected.
    for (uint32_t r = 1; fibuFlag && r <= last; ++r) {
        // Just the exact text "J" selects an address; a small "j" or a blank does not.
        if (!wa->goTo(r) || wa->deleted() || text(*wa, fibuFlag) != "J")
            continue;
        // A column the table lacks has position 0 and is passed on as empty text.
        const fibu::Address a{text(*wa, kunr),    text(*wa, titel), text(*wa, vorname), text(*wa, nm),
                              text(*wa, zusatz),  text(*wa, anrede), text(*wa, strasse), text(*wa, plz),
                              text(*wa, ort),     text(*wa, ust),    text(*wa, lcode)};
        progress.detail("Bearbeitung : " + a.name);
        lines.push_back(fibu::customerLine(a));
    }
    const std::string path = folder + "/" + name;
    // The lines are collected first and written in one go, so the target is not touched while the
    // table is being read.
    if (const std::string why = writeFileChecked(path, cp850(fibu::fileText(lines))); !why.empty()) {
        zem::ZemWriteEp(-1, "Übergabe Fibu-Kunden nicht durchgeführt: " + why, kLogKind);
        zem::Mess(Value(kMsgFibuNotWritten), Value(why));
        return -1;
    }
    zem::ZemWriteEp(-1, "Übergabe Fibu-Kunden: " + std::to_string(lines.size()) + " Adressen nach " + path, kLogKind);
    return (long long)lines.size();
}

void UeFibuK()
{
    // As in UeFibu, an open window is brought to the front without asking again.
    if (RunWindow::of(kFibuCustomerMask)) {
        RunWindow::open(customerDef(), nullptr);
        return;
    }
    if (!zem::Mess_Jn(Value(kMsgFibuCustomersAsk)))
        return;
    RunWindow::open(customerDef(), [](RunWindow&) { fibuCustomers(true); });
}

void registerFibu()
{
    // The registered routines ignore their arguments and return an empty Value, so a macro learns
    // nothing about the outcome.
    xb::registerFunction("UeFibu", [](xb::Args) {
        UeFibu();
        return Value();
    });
    xb::registerFunction("DatevUndo", [](xb::Args) {
        DatevUndo();
        return Value();
    });
    xb::registerFunction("UeFibuK", [](xb::Args) {
        UeFibuK();
        return Value();
    });
}

}  // namespace w32::transfers
