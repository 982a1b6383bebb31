#include "platform/dbe/cdx_seek.h"

namespace xb::dbe {

bool viewFirst(CdxTag& tag, CdxCursor& c, bool desc) { return desc ? tag.last(c) : tag.first(c); }
bool viewLast(CdxTag& tag, CdxCursor& c, bool desc) { return desc ? tag.first(c) : tag.last(c); }
bool viewNext(CdxTag& tag, CdxCursor& c, bool desc) { return desc ? tag.prev(c) : tag.next(c); }
bool viewPrev(CdxTag& tag, CdxCursor& c, bool desc) { return desc ? tag.next(c) : tag.prev(c); }

uint32_t viewKeyNo(CdxTag& tag, CdxCursor& c, bool desc)
{
    uint32_t n = tag.keyNo(c);
    if (n == 0 || !desc)
        return n;
    return tag.keyCount() - n + 1;
}

bool viewGotoKeyNo(CdxTag& tag, uint32_t n, CdxCursor& c, bool desc)
{
    if (desc) {
        uint32_t count = tag.keyCount();
        if (n == 0 || n > count)
            return c.recno = 0, false;
        n = count - n + 1;
    }
    return tag.gotoKeyNo(n, c);
}

SeekOutcome cdxSeek(CdxTag& tag, std::string_view value, bool soft, bool last, const HiddenFn& hidden, bool desc)
{
    SeekOutcome out;
    value = value.substr(0, tag.keyLen());
    // In stored order: the first key >= value, or the last key <= value. A descending tag presents
    // the stored order backwards, so its first match is the stored last one and vice versa.
    const bool backward = last != desc;
    CdxCursor& c = out.pos;
    if (!backward) {
        tag.seekFirst(value, c);
    } else if (!tag.seekFirst(value, c, true)) {
        tag.last(c);
    } else {
        tag.prev(c);
    }
    if (hidden)
        while (c.valid() && hidden(c.recno))
            backward ? tag.prev(c) : tag.next(c);
    out.found = c.valid() && tag.keyBegins(c, value);
    if (!out.found && !soft)
        c.recno = 0;
    return out;
}

}  // namespace xb::dbe
