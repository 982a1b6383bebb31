// Keeping the identity counter and the tables a run of appends writes to open across the run.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace zem {

// While one lives, the appends of the calling thread draw their identities from the counter DataRef opened
// once, not opened and closed for each append (a run of thousands of appends); each draw still takes the
// counter's lock and reaches the disk before the row carrying it. Nested holds share the counter (and the
// outermost one's block); a DataRefCounter opened meanwhile on the thread uses it too. The deleted-records
// archives of NeDelete and the change history stay open for the next row too.
// block > 1: a draw takes that many identities at once, one counter write for the lot, and the appends
// use them in turn; what the hold leaves unused goes back when nobody has drawn since, else stays a gap.
// keepRest: what it leaves unused is kept for the thread's next hold with keepRest on the same counter
// file instead, and such a hold opens the counter only once that is used up: postings that come one at a
// time open, write and flush the counter once a block. What the thread keeps at its end stays a gap.
class DataRefHold {
public:
    explicit DataRefHold(int block = 1, bool keepRest = false);
    ~DataRefHold();
    DataRefHold(const DataRefHold&) = delete;
    DataRefHold& operator=(const DataRefHold&) = delete;

    // The next identity of the thread's hold: from its block, or a new block drawn under the counter's lock
    // and on disk before it is given. nullopt without a hold or when the counter cannot be written.
    static std::optional<long long> take();

    // The alias of the table named by key that the thread's hold keeps open: open() opens and selects it
    // the first time (and again when it was closed meanwhile; one left lingering is taken up instead);
    // closed when the outermost hold ends. Empty without a hold (the caller opens and closes the table
    // itself) or when open() fails.
    static std::string keptOpen(const std::string& key, const std::function<bool()>& open);

    // The tables the thread's holds keep open are left lingering (zem::linger) when the outermost hold
    // ends, for the next hold to take up, instead of being closed. For postings that come one at a time.
    static void lingerTables();
};

}  // namespace zem
