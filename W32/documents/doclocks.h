// The engine's lock rule. An operation that changes a document's lines takes the header record's lock
// first, then the article's, then the line's, all before its first write, and changes nothing when one is
// refused; so two workstations never wait on each other in opposite order, and a half-done change (a
// line freed while the stock or the total stayed) cannot happen. A header carrying the posting mark is
// refused: a document cannot change while it is being posted.
#pragma once

#include <string>
#include <vector>

namespace w32::documents {

// The posting mark of a header: the posting writes its log row's identity here while it runs.
inline constexpr const char* kPostingMark = "VERBREF";

// Whether the header record the alias stands on carries the posting mark (a table without the field
// carries none).
bool isBeingPosted(const std::string& headerAlias);

// The locks of one change of a document, taken in the rule's order. Locks held before stay held; the
// locks taken here are given back by release() or when the object goes.
class DocumentLocks {
public:
    DocumentLocks() = default;
    ~DocumentLocks() { release(); }
    DocumentLocks(const DocumentLocks&) = delete;
    DocumentLocks& operator=(const DocumentLocks&) = delete;

    // Locks the current records of the header, the article and the line (an empty alias is passed over).
    // False with no lock taken when one is refused (message 102 unless quiet) or when the header is being
    // posted (message 2661 unless quiet).
    bool acquire(const std::string& header, const std::string& article = {}, const std::string& line = {},
                 bool quiet = false);
    // Whether the last refusal was the posting mark.
    bool refusedForPosting() const { return posting_; }
    // Commits and unlocks what was taken here, in reverse order.
    void release();

private:
    struct Taken {
        std::string alias;
        unsigned recNo;
    };
    bool lockOne(const std::string& alias, bool quiet);
    std::vector<Taken> taken_;
    bool posting_ = false;
};

}  // namespace w32::documents
