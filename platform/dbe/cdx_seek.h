// Seek in a tag as the Xbase DbSeek does it, in the order a tag presents (descending tags backwards):
// a character value matches every key it is a prefix of; "last" finds the last matching key; a soft
// seek stays on the next key in presentation order when none matches.
#pragma once

#include "platform/dbe/cdx_file.h"

#include <functional>

namespace xb::dbe {

// Records the deleted setting (or a filter) hides; an empty function hides none.
using HiddenFn = std::function<bool(uint32_t recno)>;

struct SeekOutcome {
    bool found = false;
    CdxCursor pos;  // invalid: Eof
};

// value is the stored form of the seek value (encodeSeekKey). Hidden records are passed over in the
// direction of the seek, and a match is checked on the record it ends on.
// desc: present the tag backwards (the tag's own flag, possibly switched by the work area).
SeekOutcome cdxSeek(CdxTag& tag, std::string_view value, bool soft, bool last, const HiddenFn& hidden, bool desc);

// Movement in presentation order (desc: the stored order backwards).
bool viewFirst(CdxTag& tag, CdxCursor& c, bool desc);
bool viewLast(CdxTag& tag, CdxCursor& c, bool desc);
bool viewNext(CdxTag& tag, CdxCursor& c, bool desc);
bool viewPrev(CdxTag& tag, CdxCursor& c, bool desc);
// 1-based position in presentation order, 0 when the cursor is on no entry.
uint32_t viewKeyNo(CdxTag& tag, CdxCursor& c, bool desc);
bool viewGotoKeyNo(CdxTag& tag, uint32_t n, CdxCursor& c, bool desc);

}  // namespace xb::dbe
