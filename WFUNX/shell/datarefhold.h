// Keeping the identity counter open across a run of appends.
#pragma once

namespace zem {

// While one lives, the appends of the calling thread draw their identities from the counter DataRef opened
// once, not opened and closed for each append (a run of thousands of appends); each draw still takes the
// counter's lock and reaches the disk before the row carrying it. Nested holds share the counter; a
// DataRefCounter opened meanwhile on the thread uses it too.
class DataRefHold {
public:
    DataRefHold();
    ~DataRefHold();
    DataRefHold(const DataRefHold&) = delete;
    DataRefHold& operator=(const DataRefHold&) = delete;
};

}  // namespace zem
