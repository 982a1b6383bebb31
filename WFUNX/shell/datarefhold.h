// Keeping the identity counter open across a run of appends.
#pragma once

namespace zem {

// While one lives, the appends of the calling thread draw their identities from the counter DataRef opened
// once, not opened and closed for each append (a run of thousands of appends); each draw still takes the
// counter's lock and reaches the disk before the row carrying it. Nested holds share the counter (and the
// outermost one's block); a DataRefCounter opened meanwhile on the thread uses it too.
// block > 1: a draw takes that many identities at once, one counter write for the lot, and the appends
// use them in turn; what the hold leaves unused goes back when nobody has drawn since, else stays a gap.
class DataRefHold {
public:
    explicit DataRefHold(int block = 1);
    ~DataRefHold();
    DataRefHold(const DataRefHold&) = delete;
    DataRefHold& operator=(const DataRefHold&) = delete;
};

}  // namespace zem
