#include "W32/documents/lineappend.h"

#include "W32/documents/dockinds.h"
#include "W32/documents/doclocks.h"
#include "W32/documents/linescope.h"
#include "WFUNX/browse/columns.h"
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/shell/eventlog.h"
#include "WFUNX/shell/fieldwrites.h"
#include "WFUNX/shell/records.h"
#include "WFUNX/shell/tableaccess.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/order.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/callstack.h"
#include "platform/value/collation.h"
#include "platform/value/text.h"

namespace w32::documents {

namespace dbe = xb::dbe;
using zem::XbpZemBrowse;

namespace {

// How often a freed line that another workstation took between the seek and the lock sends the search
// back to the first freed line before the table grows instead.
constexpr int kFreedLineRounds = 20;
// Stabilising a browse is repeated until it reports stable, at most this often.
constexpr int kStabiliseRounds = 100;

Value get(dbe::WorkArea& wa, const char* field)
{
    const int pos = wa.fieldPos(field);
    return pos ? wa.fieldGet(pos) : Value();
}

bool isFreed(dbe::WorkArea& wa) { return !wa.eof() && get(wa, "NUMMER").toStr().starts_with(kFreedKey); }

// A reused line is a new line: it gets an identity of its own, as posting keeps line identities in the
// archive, where a kept one would repeat.
[[nodiscard]] bool newIdentity(dbe::WorkArea& wa)
{
    if (!wa.fieldPos("DATAREFNR"))
        return true;
    zem::DataRefCounter counter;
    if (!counter.open() || !counter.lock())
        return false;
    const auto n = counter.draw();
    if (!n)
        return false;
    return zem::putFieldValue(wa, "DATAREFNR", Value(zem::DataRefCounter::text(*n)));
}

// Locks the first freed line that is still freed once locked (another workstation may have taken it
// between the seek and the lock), and gives it a new identity. False when none is left.
bool takeFreedLine(dbe::WorkArea& wa, const std::string& alias)
{
    for (int round = 0; round < kFreedLineRounds; ++round) {
        wa.seek(Value("X"));
        bool moved = false;
        for (; isFreed(wa); wa.skip(1)) {
            const uint32_t rec = wa.recNo();
            const bool heldBefore = wa.isLocked(rec);
            if (!zem::NeRLock(Value(alias), Value(false), Value(0.5)))
                continue;  // held elsewhere: the next freed line
            if (isFreed(wa) && newIdentity(wa))
                return true;
            if (!heldBefore)
                wa.unlockRecord(rec);
            if (isFreed(wa))
                return false;  // no identity can be drawn: an append cannot have one either
            moved = true;       // its key changed under us: the freed lines are sought again
            break;
        }
        if (!moved)
            return false;
    }
    return false;
}

// The first browse column whose field expression names ARTNR, else the first.
int articleColumn(XbpZemBrowse& b)
{
    for (int i = 1; i <= b.colCount(); ++i)
        if (auto c = std::dynamic_pointer_cast<zem::XbpZemColumn>(b.getColumn(i)))
            if (xb::upperUtf8(c->OrgField.toStr()).find("ARTNR") != std::string::npos)
                return i;
    return 1;
}

void stabilise(XbpZemBrowse& b)
{
    for (int i = 0; i < kStabiliseRounds && !b.stabilize(); ++i) {
    }
}

void setScope(dbe::OrderLayer& orders, const Value& top, const Value& bottom)
{
    orders.setScope(dbe::ScopeEnd::Top, top);
    orders.setScope(dbe::ScopeEnd::Bottom, bottom);
}

// The new line's key, position and blank values, written at once; false (the buffer rolled back, the
// clerk told) when the table refuses one.
[[nodiscard]] bool writeNewLine(dbe::WorkArea& wa, const std::string& key, double position)
{
    std::vector<zem::FieldValue> values{{"NUMMER", Value(key), true},     {"DATAREFNRA", Value(""), true},
                                        {"LIEFERBAR", Value("J"), true},  {"LPOSITION", Value(position), true},
                                        {"TEXT", Value(""), true},        {"ARTNR", Value(""), true},
                                        {"EINHEIT", Value(""), true},     {"PSTATUS", Value("  "), true}};
    const Value zero(0), no(false);
    for (const char* f : {"RABATT", "MWST", "MENGE", "GESAMT", "GESAMTB", "VK", "BMENGE", "VK_BRUTTO", "KUNVK",
                          "COLLI", "FRACHT", "TEILMENGE"})
        values.push_back({f, zero, true});
    for (const char* f : {"PTEXT", "VERPROV", "KUNPREIS", "SERIENNR", "LAGER", "TLIEFERUNG", "RABATTF",
                          "AHISTORIE", "ROHGEWINN"})
        values.push_back({f, no, true});
    return zem::writeFields(wa, values, "Neue Position nicht angelegt") && wa.commit();
}

}  // namespace

double insertPosition(double p, const Value& q) { return q.isNumeric() ? p - (p - q.asNum()) / 2 : p / 2; }

bool WpostenAppend(const Value& kindArg, const Value& lineAliasArg, const Value& headerAliasArg,
                   const Value& browseArg, const Value& insertArg, const Value& headerBrowseNr)
{
    OXA_PROC("WPOSTENAPPEND");
    const std::string lineAlias = xb::trimBlanks(lineAliasArg.toStr());
    const std::string header = xb::trimBlanks(headerAliasArg.toStr());
    const std::string letter = xb::trimBlanks(kindArg.toStr());
    dbe::WorkArea* wa = lineAlias.empty() ? nullptr : dbe::areaByAlias(lineAlias);
    dbe::WorkArea* head = header.empty() ? nullptr : dbe::areaByAlias(header);
    const DocKind* kind = letter.empty() ? nullptr : kindOf(letter[0]);
    dbe::OrderLayer* orders = wa ? dbe::OrderLayer::of(*wa) : nullptr;
    if (!head || head->eof() || !kind || !*kind->numberField || !orders ||
        xb::upperUtf8(orders->orderName(orders->focus())) != xb::upperUtf8(kLineOrder))
        return true;
    const std::string key = documentKey(*kind, header);
    // A header without a number has no document key: its lines would mix with those of every other one.
    if (xb::trimBlanks(key.substr(1)).empty())
        return true;

    const uint32_t remembered = wa->recNo();
    const bool onOwnLine = !wa->eof() && get(*wa, "NUMMER").toStr() == key;
    const double p = wa->eof() ? 0 : get(*wa, "LPOSITION").toNum();
    // Before nothing of this document a line can only go to its end.
    const bool insert = insertArg.toBool() && onOwnLine;
    double position = 0;
    if (insert) {
        Value q;
        if (wa->skip(-1) && !wa->bof() && get(*wa, "NUMMER").toStr() == key)
            q = get(*wa, "LPOSITION");
        wa->goTo(remembered);
        position = insertPosition(p, q);
    }
    auto giveUp = [&] {
        setScope(*orders, Value(key), Value(key));
        wa->goTo(remembered);
        if (wa->eof())
            wa->goTop();
        return true;
    };

    DocumentLocks locks;
    if (!locks.acquire(header))
        return giveUp();
    if (!insert)
        position = get(*head, "LPOSITION").toNum() + kPositionStep;

    setScope(*orders, Value(), Value());
    if (!takeFreedLine(*wa, lineAlias) && !zem::NeAppend(Value(lineAlias)))
        return giveUp();
    if (!writeNewLine(*wa, key, position)) {
        // A row without its document's key belongs to none: it goes, a freed line stays freed.
        if (!isFreed(*wa))
            zem::takeBackRow(*wa);
        wa->unlockRecord(wa->recNo());
        return giveUp();
    }
    const uint32_t line = wa->recNo();
    wa->unlockRecord(line);

    const std::string scope = headerBrowseNr.isNil() ? key : WposAcess(headerBrowseNr);
    setScope(*orders, Value(scope), Value(scope));
    wa->goTo(line);
    if (!insert && zem::writeFields(*head, {{"LPOSREC", Value(double(line)), true}, {"LPOSITION", Value(position), true}},
                                     "Letzte Position des Belegs nicht vermerkt"))
        if (!head->commit())
            zem::ZemWriteEp(-1, "Letzte Position des Belegs nicht gespeichert", zem::art::Process);
    locks.release();

    if (auto b = XbpZemBrowse::of(browseArg)) {
        if (!insert) {
            b->goBottom();
            b->refreshAll();
            stabilise(*b);
        }
        const int column = articleColumn(*b);
        b->firstCol();
        b->refreshAll();
        stabilise(*b);
        b->setColPos(column);
        if (auto c = b->getColumn(column)) {
            Value ignored;
            c->callMethod("read", {}, ignored);
        }
    }
    return true;
}

}  // namespace w32::documents
