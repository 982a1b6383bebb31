/*
 * Takes the record locks for one document change and remembers which ones it took. acquire() works
 * through lockOne(), which appends each new lock to taken_; a refusal unwinds that list only to
 * its length at the start of the call, while release() empties it. Both look the areas up by alias
 * again, so one closed meanwhile is skipped.
 */
#include "W32/documents/doclocks.h"

#include "W32/documents/dockinds.h"
#include "WFUNX/shell/messages.h"
#include "WFUNX/shell/tableaccess.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"
#include "platform/value/text.h"

namespace w32::documents {

namespace dbe = xb::dbe;

bool isBeingPosted(const std::string& headerAlias)
{
    // An empty alias, an area not found, the end of the table or a missing field all leave
    // position 0 and so give false.
    dbe::WorkArea* wa = headerAlias.empty() ? nullptr : dbe::areaByAlias(headerAlias);
    const int pos = wa && !wa->eof() ? wa->fieldPos(kPostingMark) : 0;
    return pos && !xb::trimBlanks(wa->fieldGet(pos).toStr()).empty();
}

bool DocumentLocks::lockOne(const std::string& alias, bool quiet)
{
    dbe::WorkArea* wa = dbe::areaByAlias(alias);
    if (!wa || wa->eof())
        return false;
    // A lock already held is not noted in taken_, so release() leaves it in place.
    if (wa->isLocked(wa->recNo()) || wa->fileLocked())
        return true;
    if (!zem::NeRLock(Value(alias), Value(!quiet)))
        return false;
    taken_.push_back({alias, wa->recNo()});
    return true;
}

bool DocumentLocks::acquire(const std::string& header, const std::string& article, const std::string& line,
                            bool quiet)
{
    posting_ = false;
    // With two locks kept from an earlier call this is 2, and a refusal pops back to those two
    // entries.
    const size_t before = taken_.size();
    auto refuse = [&] {
        while (taken_.size() > before) {
            if (dbe::WorkArea* wa = dbe::areaByAlias(taken_.back().alias))
                wa->unlockRecord(taken_.back().recNo);
            taken_.pop_back();
        }
        return false;
    };
    // The header's lock reads its record again, so the mark seen is the one on disk.
    if (!header.empty() && !lockOne(header, quiet))
        return refuse();
    if (isBeingPosted(header)) {
        posting_ = true;
        if (!quiet)
            zem::Mess(Value(kBeingPosted));
        return refuse();
    }
    for (const std::string* alias : {&article, &line})
        if (!alias->empty() && !lockOne(*alias, quiet))
            return refuse();
    return true;
}

void DocumentLocks::release()
{
    while (!taken_.empty()) {
        if (dbe::WorkArea* wa = dbe::areaByAlias(taken_.back().alias))
            wa->unlockRecord(taken_.back().recNo);
        taken_.pop_back();
    }
}

}  // namespace w32::documents
