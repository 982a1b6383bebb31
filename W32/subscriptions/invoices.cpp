#include "W32/subscriptions/invoices.h"

#include "W32/documents/doclocks.h"
#include "W32/subscriptions/protocol.h"
#include "W32/subscriptions/runwindow.h"
#include "W32/subscriptions/tables.h"
#include "WFUNX/browse/listwindow.h"
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/registry/aliases.h"
#include "WFUNX/registry/aliasslots.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/shell/alternate.h"
#include "WFUNX/shell/auditfields.h"
#include "WFUNX/shell/datarefhold.h"
#include "WFUNX/shell/fieldwrites.h"
#include "WFUNX/shell/messages.h"
#include "WFUNX/shell/records.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/fileswap.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/callstack.h"
#include "platform/macro/registry.h"
#include "platform/tools/dates.h"
#include "platform/tools/format.h"
#include "platform/value/text.h"
#include "platform/xbp/dialog.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <vector>

namespace w32::subscriptions {

namespace dbe = xb::dbe;
using zem::WAlternate;

namespace {

constexpr double kLastNumber = 999999;  // invoice numbers have six digits
// Identities the run takes from the counter at a time (a crash leaves at most this many unused): each
// draw is flushed to the disk, and an invoice takes one for its header and one for each line.
constexpr int kIdentityBlock = 512;
constexpr int kCounterExhausted = 2660;
constexpr double kArticleStep = 1000;
constexpr double kTextStep = 100;

// Numbers of the named crash points of a test build (the programs users run have none).
thread_local int t_notes = 0, t_identities = 0, t_headers = 0, t_lines = 0, t_marks = 0, t_appends = 0;
void crashAt(const char* step, int n) { dbe::crashPoint((std::string(step) + "-" + std::to_string(n)).c_str()); }

std::string sixDigits(double n)
{
    std::string s = xb::xbStr(n, 6, 0);
    for (char& c : s)
        c = c == ' ' ? '0' : c;
    return s;
}

long long centsOf(double amount) { return std::llround(amount * 100); }
double euros(long long cents) { return double(cents) / 100; }

// The line amount: the unit price less the discount, rounded to the cent, times the quantity.
long long lineCents(double vk, double menge, double rabatt)
{
    long long unit = centsOf(vk);
    if (rabatt != 0)
        unit = std::llround(double(unit) * (10000 - std::llround(rabatt * 100)) / 10000.0);
    return std::llround(double(unit) * menge);
}

bool flagJ(dbe::WorkArea& wa, const char* field) { return trimmed(wa, field) == "J"; }

// Every field of a header back to blank, except its identity and audit stamps, as a new append has it;
// false (nothing changed) when the table refuses one.
[[nodiscard]] bool blankHeader(dbe::WorkArea& wa)
{
    FieldList blank;
    for (int f = 1; f <= wa.fieldCount(); ++f) {
        const auto& field = wa.field(f);
        if (zem::audit::isAuditField(field.name))
            continue;
        switch (field.type) {
        case 'N': blank.emplace_back(field.name.c_str(), Value(0.0)); break;
        case 'D': blank.emplace_back(field.name.c_str(), Value(xb::Date())); break;
        case 'L': blank.emplace_back(field.name.c_str(), Value(false)); break;
        default: blank.emplace_back(field.name.c_str(), Value(std::string())); break;
        }
    }
    return putAll(wa, blank);
}

enum class Outcome { Done, Skipped, Stop, Claimed };

// The invoices are made in groups, each step of a group on disk for all of its invoices before the next
// step begins: one flush of a table per group instead of one per invoice. The first group holds one
// invoice (a run that stops at once has claimed one number), each next one twice as many up to this.
// The parameter record is held while a group's numbers are claimed: a few milliseconds for the largest.
constexpr size_t kGroupMax = 256;

// An invoice of the current group: its work invoice, the number and identity noted there, how far it got.
struct Pending {
    uint32_t workRec = 0;
    std::string workNr, invoiceNr, ref;
    bool resumed = false;  // number and identity noted by a run that stopped: its header may exist
    bool built = false;    // header and lines written, the mark follows
    bool clean = true;     // no line failed
};

class Generation {
public:
    Generation(const GenerationRun& run) : run_(run) {}

    // Steps 6 to 11 of the window's run; false when the run stopped before or amid the work invoices.
    bool run()
    {
        // Identities in blocks: one counter write to the disk for many invoices, not one per row.
        zem::DataRefHold identities(kIdentityBlock);
        if (!openTables())
            return false;
        valAlias_ = xb::trimBlanks(zem::ZemDef().getStr(zem::ZD::ValAlias));
        values_ = areaOf(valAlias_);
        if (!values_) {
            WAlternate(" Parameter nicht geöffnet");
            return false;
        }
        if (values_->eof())
            values_->goTop();
        // The two texts once, at the start: every invoice of the run carries the same.
        values_->refresh();
        zweck_ = text(*values_, "ABOZWLS");
        rechtext_ = text(*values_, "ABOTXTRG");
        bool completed = true;
        dbe::WorkArea& work = *work_;
        // The commits of the run reach the disk at the points the restart relies on, not one by one.
        dbe::SyncBatch batch;
        std::vector<Pending> group;
        size_t groupSize = 1;
        for (work.goTop(); !work.eof(); work.skip(1)) {
            ++counts_.visited;
            if (run_.step)
                run_.step(counts_);
            if (trimmed(work, "ERSTELLEN") != "J" || !trimmed(work, "BERECHNET").empty())
                continue;
            ++counts_.attempted;
            if (run_.step)
                run_.step(counts_);
            if (!claiming_ && !startClaims()) {
                completed = false;
                break;
            }
            Pending p;
            p.workRec = work.recNo();
            p.workNr = text(work, "RECHNUNG");
            const Outcome o = claim(work, p);
            if (o == Outcome::Claimed)
                group.push_back(std::move(p));
            const bool stop = o == Outcome::Stop;
            if (stop || group.size() >= groupSize) {
                const uint32_t here = work.recNo();
                const bool went = makeGroup(group);
                group.clear();
                work.goTo(here);
                groupSize = std::min(2 * groupSize, kGroupMax);
                if (stop || !went) {
                    completed = false;
                    break;
                }
            }
        }
        // The numbers claimed are used also when the run ends amid a group.
        if (!makeGroup(group))
            completed = false;
        // What a run that stopped wrote since its last step (a number noted, a work invoice marked).
        if (!commitTables()) {
            WAlternate(" Daten konnten nicht auf die Platte geschrieben werden");
            ++counts_.errors;
            completed = false;
        }
        return completed;
    }

    const GenerationCounts& counts() const { return counts_; }

private:
    bool openTables()
    {
        // An interrupted billing run has left its proposals half made: they are continued there first.
        RunTable billing;
        if (billing.open("AboLauf", nullptr, false) && billing->lastRec() > 0) {
            for (billing->goTop(); !billing->eof(); billing->skip(1))
                if (!billing->deleted()) {
                    WAlternate(" Abo Lauf vom " + xb::dtoc(dateOf(*billing, "DATUM")) + " nicht beendet");
                    return false;
                }
        }
        billing.close();
        if (!work_.open("WAboRech", nullptr, false, "WAborech")) {
            WAlternate(" Datei WAboRech kann nicht geöffnet werden");
            return false;
        }
        // The lines and texts alone: no billing run may empty them meanwhile.
        struct Need {
            RunTable* table;
            const char* file;
            const char* dir;
            bool exclusive;
            const char* order;
        };
        const Need needs[] = {{&lines_, "WAboPos", nullptr, true, "WAboPos"},
                              {&texts_, "WAboTPos", nullptr, true, "WAbotPos"},
                              {&adr_, "Adressen", nullptr, false, "AdrKunr"},
                              {&art_, "WArtikel", "G", false, "Waan"},
                              {&pos_, "WPosten", nullptr, false, "WpNrPos"},
                              {&head_, "Wrech", nullptr, false, "WRechNr"},
                              {&archive_, "WhRech", nullptr, false, "WHRREDAT"}};
        for (const Need& n : needs)
            if (!n.table->open(n.file, n.dir, n.exclusive, n.order)) {
                WAlternate(" Datei " + std::string(n.file) + " kann nicht geöffnet werden");
                return false;
            }
        // The fields a header takes from its work invoice, worked out once for the run.
        headerMap_ = zem::CopyRecMap(*work_, *head_);
        // The identity counter stays open for the run: opening it for each of thousands of lines costs
        // more than the lines.
        const int selected = dbe::Select();
        const bool counter = identities_.open();
        dbe::DbSelectArea(selected);
        if (!counter) {
            WAlternate(" Datei DataRef kann nicht geöffnet werden");
            return false;
        }
        return true;
    }

    // The next identity, from the run's block (or alone from a counter opened before the run); empty when
    // none can be drawn.
    std::string identity()
    {
        std::optional<long long> id = zem::DataRefHold::take();
        if (!id) {
            if (identities_.lock())
                id = identities_.draw();
            identities_.unlock();
        }
        return id ? zem::DataRefCounter::text(*id) : std::string();
    }

    void error(const std::string& workNr, const std::string& what)
    {
        WAlternate(" ABO-Rechnung " + workNr + " " + what);
        ++counts_.errors;
    }

    // Writes fields of the work invoice under its lock; false when it cannot be locked or written. The
    // table is committed with its step (commitTables).
    bool writeWork(dbe::WorkArea& work, const std::vector<std::pair<const char*, Value>>& fields)
    {
        if (!zem::NeRLock(Value(work_.alias())))
            return false;
        if (!putAll(work, fields)) {
            work.rollback();
            zem::NeUnlock(Value(work_.alias()));
            return false;
        }
        return writeRecord(work);
    }

    // Writes the record the area holds and lets its lock go, without a commit of its own: the step's
    // commit (commitTables) follows for all its records. False, with the edits dropped, when the record
    // cannot be written.
    static bool writeRecord(dbe::WorkArea& wa)
    {
        if (wa.unlockRecord(wa.recNo()))
            return true;
        wa.rollback();
        return false;
    }

    // The records written by a step committed: each table once, not once per record. False when one
    // cannot be.
    bool commitTables()
    {
        bool ok = true;
        for (const RunTable* t : {&work_, &head_, &pos_})
            ok = zem::NeCommit(Value(t->alias())) && ok;
        return ok;
    }

    // The header of a noted invoice, locked and current; false when it is not in the table.
    bool findHeader(const std::string& invoiceNr, const std::string& ref)
    {
        dbe::WorkArea& head = *head_;
        head.seek(Value(invoiceNr));
        for (; !head.eof() && text(head, "RECHNUNG") == invoiceNr; head.skip(1))
            if (trimmed(head, "DATAREFNR") == ref)
                return true;
        return false;
    }

    // Whether the posting has taken the noted invoice into the archive (its number and identity).
    bool archived(const std::string& invoiceNr, const std::string& ref)
    {
        dbe::WorkArea& archive = *archive_;
        archive.seek(Value(invoiceNr));
        for (; !archive.eof() && text(archive, "RECHNUNG") == invoiceNr; archive.skip(1))
            if (!archive.deleted() && trimmed(archive, "DATAREFNR") == ref)
                return true;
        return false;
    }

    // The commits so far on disk before the next step: false (an error of the group's work invoices)
    // when they cannot be written.
    bool durable(const std::vector<Pending>& group)
    {
        if (commitTables() && dbe::SyncBatch::flush())
            return true;
        const std::string who = group.size() == 1 ? group.front().workNr
                                                  : group.front().workNr + " bis " + group.back().workNr;
        error(who, "Daten konnten nicht auf die Platte geschrieben werden");
        return false;
    }

    // The invoice's lines go again: they are written anew from the work lines. False when one cannot be
    // deleted (the invoice is then not made again: its lines would be there twice).
    bool removeLines(const std::string& key)
    {
        dbe::WorkArea& pos = *pos_;
        std::vector<uint32_t> recs;
        pos.seek(Value(key));
        for (; !pos.eof() && text(pos, "NUMMER") == key; pos.skip(1))
            recs.push_back(pos.recNo());
        for (uint32_t r : recs) {
            if (!pos.goTo(r) || !zem::NeRLock(Value(pos_.alias())))
                return false;
            if (!pos.deleteRecord() || !writeRecord(pos)) {
                zem::NeUnlock(Value(pos_.alias()));
                return false;
            }
        }
        return true;
    }

    // The claims of a group are made under the parameter record's lock, held until the counter is raised
    // past them; false (the run stops, NeRLock has said why) when it cannot be locked.
    bool startClaims()
    {
        if (!zem::NeRLock(Value(valAlias_)))
            return false;
        values_->refresh();
        counterOnDisk_ = next_ = number(*values_, "L_RECHNUNG");
        claiming_ = true;
        return true;
    }

    // Raises the counter past the numbers claimed and gives the lock back; false when it cannot be
    // written (the claims then stay unused: a run started again takes them while the counter is below).
    bool endClaims()
    {
        if (!claiming_)
            return true;
        claiming_ = false;
        bool ok = true;
        if (next_ > counterOnDisk_) {
            ok = putAll(*values_, {{"L_RECHNUNG", Value(next_)}}) && zem::NeCommit(Value(valAlias_));
            if (!ok)
                values_->rollback();
        }
        zem::NeUnlock(Value(valAlias_));
        return ok;
    }

    // The first step of a work invoice: its number claimed. A new number is noted in the work invoice
    // (without identity), the counter raised past it when the group's claims end. A number noted by a
    // run that stopped is taken up again: with its identity noted it is this invoice's for certain (an
    // identity is noted only once the counter is on disk past it); without, only while the counter is
    // below it, else it may have gone to another document meanwhile and is not used. Claimed when the
    // invoice is to be made with its group.
    Outcome claim(dbe::WorkArea& work, Pending& p)
    {
        p.invoiceNr = trimmed(work, "RGNUMMER");
        p.ref = trimmed(work, "RGREF");
        if (!p.invoiceNr.empty()) {
            const double mine = std::strtod(p.invoiceNr.c_str(), nullptr);
            // Made by a run that stopped and posted since: the archive holds it, the open invoices no longer.
            if (!p.ref.empty() && archived(p.invoiceNr, p.ref))
                return madeBefore(work, p.workNr, "Rechnung " + p.invoiceNr + " bereits gebucht, nicht neu erstellt");
            if (!p.ref.empty() || next_ < mine) {
                p.resumed = !p.ref.empty();
                next_ = std::max(next_, mine);
                return Outcome::Claimed;
            }
            WAlternate(" ABO-Rechnung " + p.workNr + " Nummer " + p.invoiceNr + " nach Abbruch nicht verwendet");
        }
        if (next_ >= kLastNumber) {
            zem::Mess(Value(kCounterExhausted), Value("L_Rechnung"));
            WAlternate(" ABO-Rechnung " + p.workNr + " Zähler L_Rechnung am Ende (999999)");
            ++counts_.errors;
            return Outcome::Stop;
        }
        p.invoiceNr = sixDigits(next_ + 1);
        p.ref.clear();
        if (!writeWork(work, {{"RGNUMMER", Value(p.invoiceNr)}, {"RGREF", Value(std::string())}})) {
            error(p.workNr, "Rechnung konnte nicht angelegt werden");
            return Outcome::Skipped;
        }
        ++next_;
        crashAt("genrech-note", ++t_notes);
        return Outcome::Claimed;
    }

    // The rest of a group's invoices, each step on disk for all of them before the next: the numbers
    // claimed with the counter past them, then their identities noted, then the headers with their lines,
    // then the marks (on disk with the next group's claims or at the run's end). False when the run must
    // stop.
    bool makeGroup(std::vector<Pending>& group)
    {
        if (!endClaims()) {
            for (const Pending& p : group)
                error(p.workNr, "Rechnung konnte nicht angelegt werden");
            return false;
        }
        if (group.empty())
            return true;
        dbe::WorkArea& work = *work_;
        // The index pages of a step's records are written once, when its flush lets them go, not at every
        // record; a kill in between leaves the indexes marked, and the next open rebuilds them.
        dbe::IndexHold hold;
        if (!durable(group))
            return false;
        bool noted = false;
        for (Pending& p : group) {
            if (!p.ref.empty())
                continue;
            noted = true;
            p.ref = work.goTo(p.workRec) ? identity() : std::string();
            if (p.ref.empty() || !writeWork(work, {{"RGREF", Value(p.ref)}})) {
                p.ref.clear();
                error(p.workNr, "Rechnung konnte nicht angelegt werden");
                continue;
            }
            crashAt("genrech-identity", ++t_identities);
        }
        // The identities on disk before the headers that carry them: a restart finds a header by both.
        if (noted && !durable(group))
            return false;
        for (Pending& p : group) {
            if (p.ref.empty())
                continue;
            if (work.goTo(p.workRec))
                make(work, p);
            else
                error(p.workNr, "Vorschlag konnte nicht gelesen werden");
        }
        // The headers and lines reach the disk before the marks that tell a restart the invoices are done.
        if (!durable(group))
            return false;
        for (const Pending& p : group) {
            if (!p.built)
                continue;
            crashAt("genrech-mark", ++t_marks);
            if (!work.goTo(p.workRec) || !writeWork(work, {{"BERECHNET", Value(p.clean ? kMade : kMadeWithErrors)}}))
                error(p.workNr, "Rechnung " + p.invoiceNr + " erstellt, Vorschlag nicht markiert");
        }
        // The marks reach the disk with the next group's claims or at the run's end.
        if (!commitTables() || !dbe::IndexHold::release()) {
            error(group.front().workNr, "Vorschlag nicht markiert");
            return false;
        }
        return true;
    }

    Outcome appendHeader(const std::string& workNr, const std::string& invoiceNr, const std::string& ref)
    {
        if (!zem::NeAppend(Value(head_.alias()), Value(false), Value(), Value(), Value(false))) {
            error(workNr, "Rechnung konnte nicht angelegt werden");
            return Outcome::Skipped;
        }
        // Written at once and kept locked: a restart finds the header by number and identity before any
        // of its lines is written.
        if (!putAll(*head_, {{"DATAREFNR", Value(ref)}}) || !fillHeader(invoiceNr) || !writeKeepingLock(*head_)) {
            head_->rollback();
            zem::takeBackRow(*head_, zem::TakeBack::Write);
            zem::NeUnlock(Value(head_.alias()));
            error(workNr, "Rechnung konnte nicht angelegt werden");
            return Outcome::Skipped;
        }
        crashAt("genrech-header", ++t_headers);
        return Outcome::Done;
    }

    // Writes the record the area holds; its lock stays. False, with the edits dropped, when it cannot.
    // (A lock of the current record, held already, writes it and reads it back without moving the
    // cursor in the order, which a goto would place anew.)
    static bool writeKeepingLock(dbe::WorkArea& wa)
    {
        if (wa.lockRecord(wa.recNo()))
            return true;
        wa.rollback();
        return false;
    }

    [[nodiscard]] bool fillHeader(const std::string& invoiceNr)
    {
        return zem::CopyRec(*work_, *head_, headerMap_) && putAll(*head_, {{"RECHNUNG", Value(invoiceNr)},
                                                                            {"ABO", Value("J")},
                                                                            {"ZWECK", Value(zweck_)},
                                                                            {"RECHTEXT", Value(rechtext_)}});
    }

    // What an invoice line takes from its article, read once per article for the run.
    struct Article {
        std::string name, sartnr;
        FieldList fields;  // the article's fields a line carries, as the table has them
    };

    // The article of the number (upper case), nullptr when there is none.
    const Article* article(const std::string& artnr)
    {
        if (auto it = articles_.find(artnr); it != articles_.end())
            return it->second ? &*it->second : nullptr;
        std::optional<Article> a;
        dbe::WorkArea& art = *art_;
        if (seekKey(art, artnr)) {
            a.emplace();
            a->name = text(art, "ARTBEZM");
            a->sartnr = text(art, "SARTNR");
            for (const char* f : {"EINHEIT", "MWST", "COLLI", "SPENDE", "AKOST"})
                if (const int p = art.fieldPos(f))
                    a->fields.emplace_back(f, art.fieldGet(p));
            for (const char* f : {"VERPROV", "SERIENNR", "LAGER", "RABATTF", "AHISTORIE", "ROHGEWINN"})
                a->fields.emplace_back(f, Value(flagJ(art, f)));
        }
        const auto& kept = articles_.emplace(artnr, std::move(a)).first->second;
        return kept ? &*kept : nullptr;
    }

    // One claimed invoice of the group: its header (new, or the noted one completed), lines and texts;
    // built when its mark is to follow.
    void make(dbe::WorkArea& work, Pending& p)
    {
        const std::string& workNr = p.workNr;
        const std::string& invoiceNr = p.invoiceNr;
        dbe::WorkArea& adr = *adr_;
        const bool customer = seekKey(adr, text(work, "KUNR"));
        const double rabatt = customer ? number(adr, "ABORABATT") : 0;
        const bool debit = customer && flagJ(adr, "LS");

        if (p.resumed && findHeader(invoiceNr, p.ref)) {
            // Made by a run that stopped: the same invoice, its lines written anew.
            if (!zem::NeRLock(Value(head_.alias()))) {
                error(workNr, "Rechnung " + invoiceNr + " ist gesperrt");
                return;
            }
            // A posting under way finishes it from the lines it has; they are not rewritten under it.
            if (!trimmed(*head_, w32::documents::kPostingMark).empty()) {
                zem::NeUnlock(Value(head_.alias()));
                madeBefore(work, workNr, "Rechnung " + invoiceNr + " wird gebucht, nicht neu erstellt");
                return;
            }
            if (!removeLines("R" + invoiceNr) || !blankHeader(*head_) || !fillHeader(invoiceNr) ||
                !writeKeepingLock(*head_)) {
                head_->rollback();
                zem::NeUnlock(Value(head_.alias()));
                error(workNr, "Rechnung " + invoiceNr + " konnte nicht neu erstellt werden");
                return;
            }
        } else if (appendHeader(workNr, invoiceNr, p.ref) != Outcome::Done) {
            return;
        }
        dbe::WorkArea& head = *head_;
        // The header follows its lines here and takes position, last line and sum once they are written.
        Tally tally{.position = number(head, "LPOSITION"),
                    .lastLine = number(head, "LPOSREC"),
                    .sum = centsOf(number(head, "SUMME"))};
        const std::string key = "R" + invoiceNr;
        const int errorsBefore = counts_.errors;

        // Article lines.
        int articleLines = 0;
        std::string ibestell;
        xb::Date idatum;
        dbe::WorkArea& lines = *lines_;
        lines.seek(Value(workNr));
        for (; !lines.eof() && text(lines, "RECHNUNG") == workNr; lines.skip(1)) {
            const std::string artnr = xb::upperAscii(text(lines, "ARTNR"));
            const Article* art = article(artnr);
            if (!art) {
                error(workNr, "Artikel nicht gefunden");
                continue;
            }
            const std::string ref = appendLine();
            if (ref.empty()) {
                error(workNr, "Posten konnte nicht angelegt werden");
                continue;
            }
            if (++articleLines == 1) {
                ibestell = text(lines, "IBESTELL");
                idatum = dateOf(lines, "IDATUM");
            }
            const double vk = number(lines, "VK"), menge = number(lines, "MENGE");
            const long long gesamt = lineCents(vk, menge, rabatt);
            FieldList line{{"DATAREFNR", Value(ref)},
                           {"NUMMER", Value(key)},
                           {"LPOSITION", Value(tally.position + kArticleStep)},
                           {"PTEXT", Value(false)},
                           {"MENGE", Value(menge)},
                           {"VK", Value(vk)},
                           {"ARTNR", Value(text(lines, "ARTNR"))},
                           {"DATAREFNRA", Value(text(lines, "DATAREFNRA"))},
                           {"TEXT", Value(art->name)},
                           {"SARTNR", Value(art->sartnr)},
                           {"RABATT", Value(rabatt)},
                           {"GESAMT", Value(euros(gesamt))},
                           {"PSTATUS", Value("  ")},
                           {"KUNPREIS", Value(false)},
                           {"TLIEFERUNG", Value(false)}};
            line.insert(line.end(), art->fields.begin(), art->fields.end());
            for (const char* f : {"BMENGE", "KUNVK", "FRACHT", "TEILMENGE"})
                line.emplace_back(f, Value(0.0));
            // A line whose total, or whose addition to the invoice's sum, does not fit is not written.
            std::string why = zem::firstMisfit(head, {{"SUMME", Value(euros(tally.sum + gesamt)), true}});
            if (!why.empty() || !putAll(*pos_, line, &why)) {
                dropLine();
                error(workNr, "Posten " + artnr + " nicht angelegt: " + why);
                continue;
            }
            if (!writeLine(tally)) {
                error(workNr, "Posten " + artnr + " konnte nicht geschrieben werden");
                continue;
            }
            tally.sum += gesamt;
            counts_.cents += gesamt;
        }

        // Recipient texts behind their heading.
        int texts = 0;
        dbe::WorkArea& tp = *texts_;
        tp.seek(Value(workNr));
        if (!tp.eof() && text(tp, "RECHNUNG") == workNr) {
            if (writeText(tally, key, "Lieferempfänger:"))
                error(workNr, "Text Lieferempfänger konnte nicht angelegt werden");
            for (; !tp.eof() && text(tp, "RECHNUNG") == workNr; tp.skip(1)) {
                ++texts;
                const std::string joined = trimmed(tp, "LTEXT0") + "\r\n" + trimmed(tp, "LTEXT") + "\r\n" +
                                           trimmed(tp, "LTEXT3") + "\r\n" + trimmed(tp, "LTEXT2");
                if (writeText(tally, key, joined))
                    error(workNr, "Text Lieferempfänger konnte nicht angelegt werden");
            }
        }
        if (!putAll(head, {{"LPOSITION", Value(tally.position)},
                           {"LPOSREC", Value(tally.lastLine)},
                           {"SUMME", Value(euros(tally.sum))}}))
            error(workNr, "Summe der Rechnung nicht fortgeschrieben");
        FieldList tail;
        if (articleLines == 1 && texts <= 1)
            tail.insert(tail.end(), {{"IBESTELL", Value(ibestell)}, {"IBESTLDAT", Value(idatum)}});
        if (debit)
            tail.emplace_back("ZKONDITION", Value("LS"));
        if (!putAll(head, tail))
            error(workNr, "Bestellung oder Zahlungsbedingung nicht in die Rechnung übernommen");
        // A header that cannot be written is not marked: a run started again completes it.
        if (!writeRecord(head)) {
            error(workNr, "Rechnung " + invoiceNr + " konnte nicht geschrieben werden");
            return;
        }

        // The mark: an invoice whose lines failed is made, but not clean, and is not made again.
        p.clean = counts_.errors == errorsBefore;
        if (!p.clean)
            WAlternate(" ABO-Rechnung " + workNr + " Rechnung " + invoiceNr + " mit Fehlern erstellt");
        p.built = true;
    }

    // A work invoice whose invoice exists beyond this run's reach: marked as made, named in the protocol.
    Outcome madeBefore(dbe::WorkArea& work, const std::string& workNr, const std::string& what)
    {
        WAlternate(" ABO-Rechnung " + workNr + " " + what);
        if (!writeWork(work, {{"BERECHNET", Value(kMade)}}))
            error(workNr, "Vorschlag nicht markiert");
        return Outcome::Done;
    }

    // A new line, locked; its identity, empty (nothing left behind) when either fails.
    std::string appendLine()
    {
        if (!zem::NeAppend(Value(pos_.alias()), Value(), Value(), Value(), Value(false)))
            return {};
        crashAt("genrech-append", ++t_appends);
        std::string ref = identity();
        if (ref.empty())
            dropLine();
        return ref;
    }

    // The line just appended goes again, nothing of it left behind.
    void dropLine()
    {
        pos_->rollback();
        zem::takeBackRow(*pos_);
        zem::NeUnlock(Value(pos_.alias()));
    }

    // Where the header's lines stand: the last position and line written, the sum in cents.
    struct Tally {
        double position = 0, lastLine = 0;
        long long sum = 0;
    };

    // The line just filled is written and let go, the tally follows it; false (nothing left behind) when
    // it cannot be written.
    bool writeLine(Tally& tally)
    {
        dbe::WorkArea& pos = *pos_;
        const double position = number(pos, "LPOSITION");
        const uint32_t rec = pos.recNo();
        if (!writeRecord(pos))
            return false;
        tally.position = position;
        tally.lastLine = double(rec);
        crashAt("genrech-line", ++t_lines);
        return true;
    }

    // A text line; true on error.
    bool writeText(Tally& tally, const std::string& key, const std::string& content)
    {
        const std::string ref = appendLine();
        if (ref.empty())
            return true;
        if (!putAll(*pos_, {{"DATAREFNR", Value(ref)},
                            {"NUMMER", Value(key)},
                            {"LPOSITION", Value(tally.position + kTextStep)},
                            {"PTEXT", Value(true)},
                            {"TEXT", Value(content)}})) {
            dropLine();
            return true;
        }
        return !writeLine(tally);
    }

    GenerationRun run_;
    GenerationCounts counts_;
    RunTable work_, lines_, texts_, adr_, art_, pos_, head_, archive_;
    zem::CopyMap headerMap_;
    std::map<std::string, std::optional<Article>> articles_;
    zem::DataRefCounter identities_;
    std::string valAlias_, zweck_, rechtext_;
    dbe::WorkArea* values_ = nullptr;
    // The group's claims: under the parameter record's lock, the counter as read and as it will be.
    bool claiming_ = false;
    double counterOnDisk_ = 0, next_ = 0;
};

// The generation without its window, as a stored text starts it (oxatool eval).
Value runUnattended(xb::Args)
{
    GenerationRun run;
    run.day = xb::Date::today();
    run.user = zem::ZemDef().getStr(zem::ZD::User);
    return Value(withParameterRecord([&run] {
        bool completed = false;
        runGeneration(run, &completed);
        return completed;
    }));
}

}  // namespace

std::string generationStatus(const GenerationCounts& c)
{
    return "Generiere Rechnung " + counterText(c.attempted, 4) + "/" + counterText(c.visited, 4) + " " +
           xb::padL(xb::moneyText(euros(c.cents)), 10) + " EUR";
}

GenerationCounts runGeneration(const GenerationRun& run, bool* completed)
{
    t_notes = t_identities = t_headers = t_lines = t_marks = t_appends = 0;
    RunProtocol protocol(kGenerationProtocol, "Rechnungen generieren vom ", run.day, run.user);
    Generation generation(run);
    const bool done = generation.run();
    const GenerationCounts& c = generation.counts();
    protocol.line("");
    protocol.line("Fehler     " + counterText(c.errors, 6));
    protocol.line("Rechnungen " + counterText(c.attempted, 6));
    protocol.line("");
    if (completed)
        *completed = done;
    return c;
}

namespace {

using namespace zem::listwin;

constexpr const char* kListMask = "2611";
constexpr const char* kRunMask = "058_ABOGENRG";

const zem::listwin::ListDef& reviewList()
{
    static const ListDef def{
        .function = "WAboEgenrech",
        .table = "WaboRech",
        .file = "WaboRech",
        .slot = zem::slot::WAboRech,
        .tables = {{.table = "Adressen", .slot = zem::slot::Adressen, .order = "AdrDref"}},
        .title = "Rechnungen aus dem ABO Lauf generieren",
        .mask = kListMask,
        .browse = kGenerationBrowse,
        .rightsKey = "5001503",
        .keyFixed = true,
        // The proposals are ticked and removed here; they are made by the billing run only.
        .withheld = "MNS",
        .menu = "445",
        .task = true,
        .editing = Editing::ListedCells,
        .cells = {"TbCheck_ICON_(2611, \"ERSTELLEN\")"},
    };
    return def;
}

// The name of the work invoice's customer, for the list's column.
Value customerName(xb::Args a)
{
    const Value browse = xb::arg(a, 0);
    const std::string work = xb::trimBlanks(zem::MskAliasget(browse, Value(zem::slot::WAboRech)).toStr());
    const std::string adr = xb::trimBlanks(zem::MskAliasget(browse, Value(zem::slot::Adressen)).toStr());
    dbe::WorkArea *w = areaOf(work), *a2 = areaOf(adr);
    if (!w || !a2 || w->eof() || !seekKey(*a2, text(*w, "DATAREFNRK")))
        return Value(std::string());
    return Value(xb::trimBlanks(trimmed(*a2, "NAME") + " " + trimmed(*a2, "VORNAME")));
}

const RunWindowDef& runWindow()
{
    using namespace zem::pagerow;
    static const RunWindowDef def{
        .mask = kRunMask,
        .title = "Rechnungen erstellen",
        .rows = {zem::pagerow::text("Status : ", 40), zem::pagerow::text("Fehler : ", 6),
                 zem::pagerow::text("Abo´s gefunden : ", 6), empty(), empty(),
                 field("Text Rechnung :", "ABOTXTRG", 50), field("Zweck Lastschrift :", "ABOZWLS", 27)},
        .startTip = "Rechnungen erstellen",
        .closed = [] { showReviewList(); }};
    return def;
}

}  // namespace

void showReviewList()
{
    auto b = zem::XbpZemBrowse::find(Value(double(kGenerationBrowse)));
    if (!b)
        return;
    zem::ZemMasken::Showmask(Value(kListMask), true);
    b->goTop();
    b->refreshAll();
    b->forceStable();
    xb::xbp::setAppFocus(b);
}

void WAboEgenrech()
{
    OXA_PROC("WABOEGENRECH");
    if (showOpen(kListMask)) {
        if (auto b = zem::XbpZemBrowse::find(Value(double(kGenerationBrowse))))
            xb::xbp::setAppFocus(b);
        return;
    }
    openList(reviewList(), ListCall{});
}

void WaboGenRealRg()
{
    OXA_PROC("WABOGENREALRG");
    RunWindow::open(runWindow(), [](RunWindow& w) {
        if (!zem::Mess_Jn(Value(kAskGenerate), false, Value(), true))
            return;
        w.setText("Status : ", "Initialisierung ....");
        GenerationRun run;
        run.day = xb::Date::today();
        run.user = zem::ZemDef().getStr(zem::ZD::User);
        run.step = [&w](const GenerationCounts& c) {
            w.setText("Status : ", generationStatus(c));
            w.setText("Fehler : ", counterText(c.errors, 6));
            w.setText("Abo´s gefunden : ", counterText(c.attempted, 6));
        };
        zem::ZemDef().ZemStartWait();
        // The counts as the run ends, as its protocol has them (each step shows those before it).
        run.step(runGeneration(run));
        zem::ZemDef().ZemEndWait();
        showProtocol(kGenerationProtocol);
    });
}

void registerInvoiceFunctions()
{
    xb::registerFunction("WAboEgenrech", [](xb::Args) { return WAboEgenrech(), Value(); });
    xb::registerFunction("WaboGenRealRg", [](xb::Args) { return WaboGenRealRg(), Value(); });
    xb::registerFunction("WaboGenRealRgRun", &runUnattended);
    xb::registerFunction("WAboRgKunName", &customerName);
}

}  // namespace w32::subscriptions
