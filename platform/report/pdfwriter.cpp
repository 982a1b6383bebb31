/*
 * Builds a complete PDF in memory from laid-out pages with its own operators, and returns false
 * when a page holds something it does not draw, such as a picture. An Assembler takes the pages in
 * order: PageContent turns a page into drawing operators and marks the glyphs it shows in the
 * thread's Fonts, the content is compressed, and Writer appends it as numbered objects. The fonts
 * are written last, in finish, because the glyph subset is known only after the last page. ownPdf
 * does this on the calling thread in batches, PdfStream on a worker that takes pages as they
 * arrive. The glyph marks live in the thread's font cache, so one thread can build only one
 * document at a time.
 */
#include "platform/report/pdfwriter.h"

#include "platform/report/textlayout.h"

#include <QColor>
#include <QDateTime>
#include <QRawFont>

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <charconv>
#include <cmath>
#include <map>
#include <memory>
#include <thread>
#include <unordered_map>

namespace xb::report {
namespace {

// Layout dots per millimetre. The page matrix in PageContent::page scales by 0.06, which is 72 /
// 1200, so it holds only for a layout of 1200 dots per inch; the two must change together.
constexpr double kDotsPerMm = kLayoutDpi / 25.4;

// Font tables are big-endian. There is no range check here: the caller has to know that both bytes
// lie inside the table, which Fonts::load establishes for the fixed fields, loca and hmtx.
uint16_t be16(const QByteArray& t, qsizetype at)
{
    return uint16_t((uint8_t(t[at]) << 8) | uint8_t(t[at + 1]));
}
uint32_t be32(const QByteArray& t, qsizetype at) { return (uint32_t(be16(t, at)) << 16) | be16(t, at + 2); }
void put16(std::string& s, size_t at, uint16_t v)
{
    s[at] = char(v >> 8);
    s[at + 1] = char(v);
}
void append16(std::string& s, uint16_t v)
{
    s.push_back(char(v >> 8));
    s.push_back(char(v));
}
void append32(std::string& s, uint32_t v)
{
    append16(s, uint16_t(v >> 16));
    append16(s, uint16_t(v));
}

// A number as PDF writes it: up to four decimals, no trailing zeros.
void num(std::string& s, double v)
{
    char buf[48];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 4);
    if (ec != std::errc())
        end = buf + std::snprintf(buf, sizeof buf, "%.4f", v);
    // Zeros go first, then a bare point: 12.5 comes as 12.5000 and leaves 12.5, while 3 comes as
    // 3.0000 and leaves 3.
    char* e = end;
    while (e > buf && e[-1] == '0')
        --e;
    if (e > buf && e[-1] == '.')
        --e;
    // A tiny negative value such as -0.00001 is rounded to -0.0000 and stripped to -0; it is
    // written as plain 0.
    if (e == buf || (e - buf == 2 && buf[0] == '-' && buf[1] == '0') || (e - buf == 1 && buf[0] == '-'))
        s.push_back('0');
    else
        s.append(buf, size_t(e - buf));
    // The trailing blank separates operands, so callers append the next number or the operator
    // directly.
    s.push_back(' ');
}

// Four digits make the two-byte codes of the content streams and the UTF-16 units of the text
// strings: 31 becomes 001F.
void hex4(std::string& s, uint16_t v)
{
    static const char digits[] = "0123456789ABCDEF";
    s.push_back(digits[(v >> 12) & 15]);
    s.push_back(digits[(v >> 8) & 15]);
    s.push_back(digits[(v >> 4) & 15]);
    s.push_back(digits[v & 15]);
}

// Qt rounds glyph positions to 1/64 of a dot; so does this writer, so both put a glyph on the same spot.
double fixed64(double v) { return std::round(v * 64.0) / 64.0; }

// One font file: its tables, and per document the glyphs used, numbered in the order of first use.
struct Face {
    std::string name;
    QByteArray head, hhea, maxp, loca, glyf, hmtx, os2;
    int upem = 2048, numGlyphs = 0, numHMetrics = 0;
    bool longLoca = false;
    uint16_t macStyle = 0;

    // subsetOf and glyphs are inverse to each other, and unicode runs parallel to glyphs. Only
    // reset and use change them, which keeps the three in step.
    std::vector<int32_t> subsetOf;  // original glyph -> its number in the subset, -1: unused
    std::vector<uint16_t> glyphs;   // the subset's glyphs, by their number there
    std::vector<char16_t> unicode;  // the character a subset glyph shows; 0: a part of others only
    int fileObj = 0, descriptorObj = 0, toUnicodeObj = 0;

    // Glyph 0, the shape for missing characters, is taken first so that it keeps number 0 in the
    // subset, as TrueType requires. Needs numGlyphs > 0, since use indexes subsetOf without a
    // check.
    void reset()
    {
        subsetOf.assign(size_t(numGlyphs), -1);
        glyphs.clear();
        unicode.clear();
        use(0, 0);
    }
    // Glyphs past the last full entry share its advance: with numHMetrics 3, glyph 7 reads entry 2
    // at byte 8. Their bearings follow the full entries as bare 16-bit values, so glyph 7 has its
    // bearing at byte 4 * 3 + 2 * 4 = 20.
    uint16_t designAdvance(uint16_t g) const { return be16(hmtx, 4 * std::min<int>(g, numHMetrics - 1)); }
    int16_t leftBearing(uint16_t g) const
    {
        return int16_t(g < numHMetrics ? be16(hmtx, 4 * g + 2) : be16(hmtx, 4 * numHMetrics + 2 * (g - numHMetrics)));
    }
    // Start and end of the outline in glyf. An entry's end is the next entry's start, so an empty
    // glyph such as a blank gives two equal offsets. The short format stores half the offset: 256
    // stands for byte 512.
    std::pair<uint32_t, uint32_t> range(uint16_t g) const
    {
        if (longLoca)
            return {be32(loca, 4 * g), be32(loca, 4 * g + 4)};
        return {2u * be16(loca, 2 * g), 2u * be16(loca, 2 * g + 2)};
    }
    // The loca table may have the right size and still point past glyf, so a glyph is tested here,
    // through Sized::glyph, before a text line passes it to use.
    bool valid(uint16_t g) const
    {
        if (g >= numGlyphs)
            return false;
        auto [a, b] = range(g);
        return a <= b && b <= uint32_t(glyf.size());
    }
    // The glyph's number in the subset; a composite glyph brings its parts.
    uint16_t use(uint16_t g, char16_t c)
    {
        int32_t& slot = subsetOf[g];
        if (slot >= 0) {
            // A glyph first taken as a part of another has no character yet and gets one when a
            // text shows it directly. If two characters share a glyph, the first one stays.
            if (c && !unicode[size_t(slot)])
                unicode[size_t(slot)] = c;
            return uint16_t(slot);
        }
        // The number is assigned before the parts are visited, so a composite that refers back to
        // itself ends here instead of recursing without end. The reference stays valid through the
        // recursion because subsetOf is not resized there.
        slot = int32_t(glyphs.size());
        const uint16_t mine = uint16_t(slot);
        glyphs.push_back(g);
        unicode.push_back(c);
        auto [a, b] = range(g);
        // The glyph header takes 10 bytes, and a negative contour count in it marks a composite.
        if (b - a >= 10 && int16_t(be16(glyf, a)) < 0)
            forEachComponent(a, b, [&](uint32_t, uint16_t part) {
                if (part < numGlyphs)
                    use(part, 0);
            });
        return mine;
    }
    // Calls fn(offset of the glyph index, glyph index) for each part of the composite glyph at [a, b).
    template <class F>
    void forEachComponent(uint32_t a, uint32_t b, F&& fn) const
    {
        uint32_t at = a + 10;
        for (;;) {
            // A component needs at least its flags and glyph index; a record cut off by the end of
            // the glyph ends the walk.
            if (at + 4 > b)
                return;
            const uint16_t flags = be16(glyf, at);
            fn(at + 2, be16(glyf, at + 2));
            // The record's length depends on its flags: 4 bytes of flags and index, then the
            // offsets as two words (bit 0) or two bytes, then one scale (2 bytes), separate x and
            // y scales (4) or a full matrix (8). Flags 0x0009 thus give 4 + 4 + 2 = 10 bytes.
            at += 4 + ((flags & 0x0001) ? 4 : 2);
            if (flags & 0x0008)
                at += 2;
            else if (flags & 0x0040)
                at += 4;
            else if (flags & 0x0080)
                at += 8;
            // Bit 0x0020 says that another component follows.
            if (!(flags & 0x0020))
                return;
        }
    }
    // A TrueType font of the used glyphs only, numbered as in the subset.
    std::string program() const
    {
        const size_t n = glyphs.size();
        std::string glyfOut, locaOut, hmtxOut;
        for (size_t i = 0; i < n; ++i) {
            append32(locaOut, uint32_t(glyfOut.size()));
            auto [a, b] = range(glyphs[i]);
            const size_t start = glyfOut.size();
            if (b - a >= 10 && int16_t(be16(glyf, a)) < 0) {
                // The first pass finds where the last component record ends, so that the
                // instructions behind it are not copied.
                uint32_t end = a + 10;
                uint16_t lastFlags = 0;
                size_t lastAt = 0;
                forEachComponent(a, b, [&](uint32_t at, uint16_t) {
                    lastAt = at - 2 - a;
                    lastFlags = be16(glyf, at - 2);
                    end = at + 2 + ((lastFlags & 0x0001) ? 4 : 2) + ((lastFlags & 0x0008) ? 2 : (lastFlags & 0x0040) ? 4 : (lastFlags & 0x0080) ? 8 : 0);
                });
                glyfOut.append(glyf.constData() + a, std::min(end, b) - a);
                // The second pass renumbers the parts in the copy. Their new numbers exist
                // already, because use took them in together with the composite; an index outside
                // the font becomes glyph 0.
                forEachComponent(a, b, [&](uint32_t at, uint16_t part) {
                    put16(glyfOut, start + (at - a), part < numGlyphs ? uint16_t(subsetOf[part]) : 0);
                });
                // With the instructions gone, the last record must no longer announce them (bit
                // 0x0100). lastAt is at least 10 when there is a component, so 0 means there was
                // none.
                if (lastAt)
                    put16(glyfOut, start + lastAt, uint16_t(lastFlags & ~0x0100));
            } else if (b - a >= 12) {
                // A simple glyph without its hinting program.
                const uint32_t contours = uint32_t(std::max<int16_t>(0, int16_t(be16(glyf, a))));
                // The instruction length follows the contour end points, 2 bytes each: with 2
                // contours it sits 14 bytes into the glyph. The copy takes what is before it, a
                // length of 0 and what follows the instructions; if the length runs past the
                // glyph, the outline is copied whole.
                const uint32_t lengthAt = a + 10 + 2 * contours;
                const uint32_t code = lengthAt + 2 <= b ? be16(glyf, lengthAt) : 0;
                if (lengthAt + 2 + code <= b) {
                    glyfOut.append(glyf.constData() + a, lengthAt - a);
                    append16(glyfOut, 0);
                    glyfOut.append(glyf.constData() + lengthAt + 2 + code, b - (lengthAt + 2 + code));
                } else {
                    glyfOut.append(glyf.constData() + a, b - a);
                }
            } else {
                glyfOut.append(glyf.constData() + a, b - a);
            }
            // The padding counts into the next loca offset, so outlines start on 4-byte
            // boundaries. An empty glyph adds nothing and keeps its two equal offsets.
            while (glyfOut.size() % 4)
                glyfOut.push_back('\0');
            append16(hmtxOut, designAdvance(glyphs[i]));
            append16(hmtxOut, uint16_t(leftBearing(glyphs[i])));
        }
        append32(locaOut, uint32_t(glyfOut.size()));
        std::string headOut(head.constData(), size_t(head.size()));
        // The whole-file adjustment must be zero while the checksums are computed; it is filled in
        // at the end.
        put16(headOut, 8, 0);
        put16(headOut, 10, 0);
        // The offsets in locaOut are 32-bit whatever the source font used, so head has to announce
        // the long format.
        put16(headOut, 50, 1);
        std::string hheaOut(hhea.constData(), size_t(hhea.size()));
        // Every subset glyph got a full pair of advance and bearing above, so the metric count
        // equals the glyph count.
        put16(hheaOut, 34, uint16_t(n));
        std::string maxpOut(maxp.constData(), size_t(maxp.size()));
        put16(maxpOut, 4, uint16_t(n));
        auto str = [](const QByteArray& b) { return std::string(b.constData(), size_t(b.size())); };
        // Outlines without hinting, as Qt embeds them: a viewer draws the glyphs as it drew Qt's.
        std::vector<std::pair<const char*, std::string>> tables = {
            {"OS/2", str(os2)}, {"glyf", std::move(glyfOut)}, {"head", std::move(headOut)},
            {"hhea", std::move(hheaOut)}, {"hmtx", std::move(hmtxOut)}, {"loca", std::move(locaOut)},
            {"maxp", std::move(maxpOut)}};
        // A font may lack OS/2. Empty tables go before the directory is counted; the rest stay in
        // ascending tag order, as the font format wants them.
        std::erase_if(tables, [](const auto& t) { return t.second.empty(); });
        // Sums the data as big-endian 32-bit words, a short last word filled up with zeros. The
        // sum wraps at 32 bits, as the format defines it.
        auto checksum = [](const std::string& d) {
            uint32_t sum = 0;
            for (size_t i = 0; i < d.size(); i += 4) {
                uint32_t v = 0;
                for (size_t k = 0; k < 4; ++k)
                    v = (v << 8) | (i + k < d.size() ? uint8_t(d[i + k]) : 0u);
                sum += v;
            }
            return sum;
        };
        const uint16_t count = uint16_t(tables.size());
        // The directory's binary-search fields are derived from the largest power of two within
        // the count: 7 tables give power 4 and log2 2, so 64, 2 and 112 - 64 = 48 are written.
        uint16_t power = 1, log2 = 0;
        while (power * 2 <= count) {
            power *= 2;
            ++log2;
        }
        std::string out;
        append32(out, 0x00010000);
        append16(out, count);
        append16(out, uint16_t(power * 16));
        append16(out, log2);
        append16(out, uint16_t(count * 16 - power * 16));
        // Data starts after the 12-byte header and 16 bytes per directory entry, so at 124 for 7
        // tables.
        uint32_t offset = 12 + 16u * count;
        size_t headAt = 0;
        for (const auto& [tag, data] : tables) {
            out.append(tag, 4);
            append32(out, checksum(data));
            append32(out, offset);
            append32(out, uint32_t(data.size()));
            if (std::string_view(tag) == "head")
                headAt = offset;
            // The directory holds the true length, but the next table starts at a multiple of 4:
            // the 54 bytes of a head table occupy 56. The padding in the loop below has to match
            // this.
            offset += uint32_t((data.size() + 3) & ~size_t(3));
        }
        for (const auto& [tag, data] : tables) {
            out += data;
            out.append((4 - data.size() % 4) % 4, '\0');
        }
        // The adjustment brings the sum over the whole file to the constant 0xB1B0AFBA. The
        // directory keeps the head checksum made with the field at zero, as the format asks.
        const uint32_t adjust = 0xB1B0AFBAu - checksum(out);
        put16(out, headAt + 8, uint16_t(adjust >> 16));
        put16(out, headAt + 10, uint16_t(adjust));
        return out;
    }
};

// The PostScript name from the font's name table, else its family and style run together.
std::string postScriptName(const QRawFont& raw)
{
    const QByteArray t = raw.fontTable("name");
    if (t.size() >= 6) {
        const uint16_t count = be16(t, 2), strings = be16(t, 4);
        for (uint16_t i = 0; i < count && 6 + 12 * (i + 1) <= t.size(); ++i) {
            const qsizetype r = 6 + 12 * i;
            const uint16_t platform = be16(t, r), id = be16(t, r + 6), len = be16(t, r + 8), off = be16(t, r + 10);
            // Id 6 is the PostScript name. A record whose string would run past the table is
            // passed over, and the first usable one wins.
            if (id != 6 || strings + off + len > t.size())
                continue;
            std::string name;
            if (platform == 1) {
                name.assign(t.constData() + strings + off, len);
            } else if (platform == 3 || platform == 0) {
                // These platforms store UTF-16, high byte first; only printable ASCII without the
                // blank is kept.
                for (qsizetype k = 0; k + 1 < len; k += 2) {
                    const uint16_t ch = be16(t, strings + off + k);
                    if (ch > 0x20 && ch < 0x7f)
                        name.push_back(char(ch));
                }
            }
            if (!name.empty())
                return name;
        }
    }
    std::string name = (raw.familyName() + raw.styleName()).toStdString();
    // The name is written unescaped after a slash, where a blank or a PDF delimiter would end it.
    // If nothing is left, a fixed name keeps the dictionaries well-formed.
    std::erase_if(name, [](char c) { return c <= 0x20 || c >= 0x7f || std::string_view("()<>[]{}/%#").find(c) != std::string_view::npos; });
    return name.empty() ? std::string("Font") : name;
}

// One font at the size it is drawn, with what this document used of it.
struct Sized {
    Face* face = nullptr;
    GlyphFont* glyphs = nullptr;

    int resource = -1;             // this document's /F number; -1: not used yet
    std::vector<double> advances;  // by subset glyph; NaN: not drawn at this size
    int fontObj = 0, cidObj = 0;

    // False when the font file has no usable outline for the character; the page is then given up,
    // as a missing glyph would otherwise shift or drop text.
    bool glyph(char16_t c, uint16_t& g, double& advance)
    {
        return glyphs->glyph(c, g, advance) && face->valid(g);
    }
};

// The fonts of one thread. Sizes of the same font share a Face and so one embedded file. Both are
// held by unique_ptr, so the raw pointers kept in Sized and in the documents stay valid when the
// containers grow.
struct Fonts {
    std::map<std::string, std::unique_ptr<Face>> faces;  // by family, style, weight and slant
    std::vector<std::pair<FontSpec, std::unique_ptr<Sized>>> sized;

    // The font as drawn, or nullptr when Qt's writer must draw it.
    Sized* of(const FontSpec& wanted)
    {
        for (auto& [s, f] : sized)
            if (s == wanted)
                return f.get();
        auto made = std::make_unique<Sized>();
        GlyphFont& glyphs = glyphFont(wanted);
        const QRawFont& raw = glyphs.raw;
        if (raw.isValid()) {
            // The size is not part of the key. The line breaks keep family and style apart, so
            // that different pairs cannot run together into the same key.
            const std::string key = (raw.familyName() + '\n' + raw.styleName()).toStdString() + '\n' +
                                    std::to_string(raw.weight()) + '\n' + std::to_string(int(raw.style()));
            auto& face = faces[key];
            if (!face)
                face = load(raw);
            // Bold or slant that was asked for but is not in the file's own style bits (1 bold, 2
            // italic) would have to be imitated while drawing; the embedded outlines would show
            // the plain shape, so such a font is not taken.
            const bool synthetic = face && ((wanted.bold && !(face->macStyle & 1)) || (wanted.italic && !(face->macStyle & 2)));
            if (face && face->numGlyphs > 0 && !synthetic) {
                made->face = face.get();
                made->glyphs = &glyphs;
            }
        }
        sized.emplace_back(wanted, std::move(made));
        return sized.back().second->face ? sized.back().second.get() : nullptr;
    }

    // Reads the tables once and checks their sizes, so that later lookups by glyph number can do
    // without range checks. numGlyphs 0 marks a font that cannot be used; the result itself is not
    // null.
    static std::unique_ptr<Face> load(const QRawFont& raw)
    {
        auto f = std::make_unique<Face>();
        f->head = raw.fontTable("head");
        f->hhea = raw.fontTable("hhea");
        f->maxp = raw.fontTable("maxp");
        f->loca = raw.fontTable("loca");
        f->glyf = raw.fontTable("glyf");
        f->hmtx = raw.fontTable("hmtx");
        f->os2 = raw.fontTable("OS/2");
        // The minimum sizes cover the fixed fields read here and patched in Face::program, the
        // last being at bytes 50, 34 and 4.
        if (f->head.size() < 54 || f->hhea.size() < 36 || f->maxp.size() < 6 || f->glyf.isEmpty() ||
            f->loca.isEmpty() || f->hmtx.isEmpty())
            return f;  // no TrueType outlines: numGlyphs stays 0
        f->upem = be16(f->head, 18);
        f->macStyle = be16(f->head, 44);
        f->longLoca = be16(f->head, 50) == 1;
        f->numGlyphs = be16(f->maxp, 4);
        f->numHMetrics = be16(f->hhea, 34);
        // loca has one entry more than there are glyphs, the end of the last one: 100 glyphs in
        // the short format need 202 bytes. With 3 full metrics hmtx needs 12 + 2 * 97 = 206.
        const qsizetype locaNeed = qsizetype(f->numGlyphs + 1) * (f->longLoca ? 4 : 2);
        const qsizetype hmtxNeed = 4 * qsizetype(f->numHMetrics) + 2 * qsizetype(f->numGlyphs - f->numHMetrics);
        if (f->upem == 0 || f->numHMetrics == 0 || f->numHMetrics > f->numGlyphs || f->loca.size() < locaNeed ||
            f->hmtx.size() < hmtxNeed) {
            f->numGlyphs = 0;
            return f;
        }
        f->name = postScriptName(raw);
        f->reset();
        return f;
    }

    // Forgets what the last document used but keeps the loaded tables. Fonts without usable
    // outlines are left out, as their subsetOf is empty and taking glyph 0 would index past it.
    void reset()
    {
        for (auto& [k, f] : faces)
            if (f->numGlyphs > 0)
                f->reset();
        for (auto& [s, f] : sized) {
            f->resource = -1;
            f->advances.clear();
        }
    }
};

// The cache lives as long as its thread, so later documents on that thread do not load the fonts
// again. No lock is needed, but an Assembler has to be used on the thread that made it.
Fonts& fonts()
{
    thread_local Fonts cache;
    return cache;
}

// Replaces what out held. Yields one unit per character, so that units and glyphs can be paired by
// index: the bytes C3 BC give (3 << 6) | 0x3C = 0xFC. A character cut off by the end of the text
// becomes 0xFFFD.
void appendUtf16(std::u16string& out, const std::string& text)
{
    out.clear();
    for (size_t i = 0; i < text.size();) {
        const uint8_t c = uint8_t(text[i]);
        uint32_t cp;
        size_t len;
        if (c < 0x80) {
            cp = c;
            len = 1;
        } else if ((c >> 5) == 6) {
            cp = c & 0x1f;
            len = 2;
        } else if ((c >> 4) == 14) {
            cp = c & 0x0f;
            len = 3;
        } else {
            cp = 0xfffd;  // four-byte characters and broken bytes are never plain: Qt's writer takes them
            len = 1;
        }
        for (size_t k = 1; k < len; ++k)
            cp = i + k < text.size() ? (cp << 6) | (uint8_t(text[i + k]) & 0x3f) : 0xfffd;
        out.push_back(char16_t(cp));
        i += len;
    }
}

// The content of one page in dots with y downwards, as Qt's engine sets it up.
class PageContent {
public:
    PageContent(Fonts& f, std::vector<Sized*>& used) : fonts_(f), used_(used) {}

    // On false, s holds a half-written page and must be dropped.
    bool page(const Page& pg, double heightPt, std::string& s)
    {
        s.clear();
        // Scales dots to points (72 / 1200 = 0.06) and turns y downwards from the top edge. The
        // square caps and bevel joins set after it are the defaults of a QPen.
        s += "0.06 0 0 -0.06 0 ";
        num(s, heightPt);
        s += "cm\n2 J 2 j\n";
        // A content stream starts with PDF's default state, so nothing carries over from the
        // previous page: the fill is black, no font is set, and a width of -1 matches no line,
        // which forces the first one to be written.
        inText_ = false;
        fillBlack_ = true;
        lineWidth_ = -1;
        current_ = nullptr;
        for (const auto& it : pg.items) {
            const double x = it.x * kDotsPerMm, y = it.y * kDotsPerMm, w = it.width * kDotsPerMm,
                         h = it.height * kDotsPerMm;
            switch (it.kind) {
            case PageItem::Text:
                if (!text(it, x, y, w, s))
                    return false;
                break;
            case PageItem::Line:
                // Path operators are not allowed inside a text object, so an open one is closed
                // first.
                endText(s);
                width(std::max(1.0, it.lineWidth * kDotsPerMm), s);
                num(s, x);
                num(s, y);
                s += "m ";
                num(s, x + w);
                num(s, y + h);
                s += "l S\n";
                break;
            case PageItem::Box: {
                const bool stroke = it.lineWidth > 0, fill = !it.fill.empty();
                // paintPage draws nothing visible for such a box either.
                if (!stroke && !fill)
                    break;
                endText(s);
                if (stroke)
                    width(std::max(1.0, it.lineWidth * kDotsPerMm), s);
                if (fill) {
                    const QColor c(QString::fromStdString(it.fill));
                    num(s, c.redF());
                    num(s, c.greenF());
                    num(s, c.blueF());
                    s += "rg ";
                    // Text is painted with the fill colour too, so the next line of text has to
                    // set black again. Stroking keeps its own colour, which stays black
                    // throughout.
                    fillBlack_ = false;
                }
                num(s, x);
                num(s, y);
                num(s, w);
                num(s, h);
                s += fill && stroke ? "re B\n" : fill ? "re f\n" : "re S\n";
                break;
            }
            case PageItem::Image:
                return false;
            }
        }
        endText(s);
        return true;
    }

private:
    Fonts& fonts_;
    std::vector<Sized*>& used_;
    bool inText_ = false, fillBlack_ = true;
    double lineWidth_ = -1;
    Sized* current_ = nullptr;
    // Members rather than locals, so their memory is reused from line to line. After a successful
    // lookup both have the same length and belong together by index.
    std::u16string chars_;
    std::vector<std::pair<uint16_t, double>> run_;

    void endText(std::string& s)
    {
        if (inText_)
            s += "ET\n";
        inText_ = false;
    }
    void width(double w, std::string& s)
    {
        if (w == lineWidth_)
            return;
        num(s, w);
        s += "w\n";
        lineWidth_ = w;
    }
    // One line of text in the frame [x, x + w) from y down, aligned as QPainter::drawText aligns it.
    bool text(const PageItem& it, double x, double y, double w, std::string& s)
    {
        if (it.text.empty())
            return true;
        Sized* f = fonts_.of(it.font);
        if (!f)
            return false;
        appendUtf16(chars_, it.text);
        run_.clear();
        double advance = 0;
        // All characters are looked up before anything is written or any glyph is marked, so a
        // line that cannot be drawn leaves no trace in the subset.
        for (char16_t c : chars_) {
            uint16_t g;
            double a;
            if (!f->glyph(c, g, a))
                return false;
            run_.emplace_back(g, a);
            advance += a;
        }
        // Aligned by the whole advance, spaces at the end too, as QPainter::drawText aligns a line.
        double xoff = 0;
        // In a frame of 1000 dots, a line of 400 starts at 600 when right-aligned and at 300 when
        // centred. A line wider than the frame gets a negative offset and sticks out on the left.
        if (it.align == Align::Right)
            xoff = w - advance;
        else if (it.align == Align::Center)
            xoff = (w - advance) / 2;
        // The first use in this document gives the font its /F number, counted from 1. finish
        // writes the resource dictionary from the same list, which is why the number and the entry
        // are made together.
        if (f->resource < 0) {
            f->resource = int(used_.size()) + 1;
            used_.push_back(f);
        }
        if (!fillBlack_) {
            s += "0 g\n";
            fillBlack_ = true;
        }
        if (!inText_) {
            s += "BT\n";
            inText_ = true;
        }
        // The font is part of the graphics state and outlasts ET, so it is written again only when
        // it changes, not for each text object.
        if (f != current_) {
            s += "/F";
            s += std::to_string(f->resource);
            s.push_back(' ');
            num(s, f->glyphs->pixelSize);
            s += "Tf\n";
            current_ = f;
        }
        // The page matrix has y downwards, which would draw the glyphs upside down; the -1 turns
        // them back. The matrix is absolute, so lines do not depend on each other, and it places
        // the baseline, the ascent below the top of the frame.
        s += "1 0 0 -1 ";
        num(s, fixed64(x + xoff));
        num(s, fixed64(y) + fixed64(f->glyphs->ascent));
        s += "Tm <";
        Face& face = *f->face;
        for (size_t i = 0; i < run_.size(); ++i) {
            const uint16_t sub = face.use(run_[i].first, chars_[i]);
            // The advance is noted for the /W widths in finish. The string carries no positions of
            // its own, so it is these widths that make a viewer set the glyphs where the layout
            // put them. Gaps are filled with NaN.
            if (f->advances.size() <= sub)
                f->advances.resize(size_t(sub) + 1, std::nan(""));
            f->advances[sub] = run_[i].second;
            hex4(s, sub);
        }
        s += "> Tj\n";
        return true;
    }
};

// Empty means failure: even empty input gives a few bytes of zlib framing, so the callers can test
// for an empty result.
std::string compressed(const std::string& in)
{
    uLongf size = compressBound(uLong(in.size()));
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(in.data()),
                  uLong(in.size()), Z_DEFAULT_COMPRESSION) != Z_OK)
        return {};
    out.resize(size);
    return out;
}

// The contents compressed, on up to four threads for long documents; the same bytes on any number.
void compressAll(std::vector<std::string>& contents)
{
    const size_t n = contents.size();
    // One thread per 16 pages begun: 16 pages need one, 17 two, 64 four. hardware_concurrency may
    // answer 0 when it does not know, hence the lower bound of 1.
    const size_t threads = std::min<size_t>({4, std::max(1u, std::thread::hardware_concurrency()), (n + 15) / 16});
    if (threads <= 1) {
        for (auto& c : contents)
            c = compressed(c);
        return;
    }
    std::vector<std::thread> pool;
    for (size_t t = 1; t < threads; ++t)
        pool.emplace_back([&contents, t, threads, n] {
            // Thread t takes pages t, t + threads and so on, and the calling thread those from 0.
            // No two touch the same string and the vector keeps its size, so no lock is needed.
            for (size_t i = t; i < n; i += threads)
                contents[i] = compressed(contents[i]);
        });
    for (size_t i = 0; i < n; i += threads)
        contents[i] = compressed(contents[i]);
    for (auto& th : pool)
        th.join();
}

// The file as it grows, with the byte offset of each object. Object numbers index offsets; entry 0
// is the head of the free list that the format demands.
class Writer {
public:
    std::string out;
    std::vector<size_t> offsets{0};

    // Hands out a number before the object exists, so that objects can refer to later ones. Each
    // reserved number must be written before the cross-reference table is made, or its entry would
    // point to byte 0.
    int reserve()
    {
        offsets.push_back(0);
        return int(offsets.size() - 1);
    }
    void begin(int obj)
    {
        offsets[size_t(obj)] = out.size();
        out += std::to_string(obj);
        out += " 0 obj\n";
    }
    void object(int obj, const std::string& body)
    {
        begin(obj);
        out += body;
        out += "\nendobj\n";
    }
    // The dictionary text brings its own leading blank. /Length counts the data alone, without the
    // line break before endstream.
    void stream(int obj, const std::string& dict, const std::string& data)
    {
        begin(obj);
        out += "<<";
        out += dict;
        out += " /Length ";
        out += std::to_string(data.size());
        out += ">>\nstream\n";
        out += data;
        out += "\nendstream\nendobj\n";
    }
};

// UTF-16 in hex with a leading byte order mark, so no character needs escaping: A becomes
// <FEFF0041>.
std::string textString(const std::string& text)
{
    std::u16string u = QString::fromStdString(text).toStdU16String();
    std::string s = "<FEFF";
    for (char16_t c : u)
        hex4(s, c);
    s += ">";
    return s;
}

// Maps subset numbers back to characters, which lets a viewer search and copy the text. Glyphs
// that came in only as parts have no character and are left out.
std::string toUnicode(const Face& f)
{
    std::string s =
        "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
        "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    std::vector<std::pair<uint16_t, char16_t>> map;
    for (size_t i = 0; i < f.unicode.size(); ++i)
        if (f.unicode[i])
            map.emplace_back(uint16_t(i), f.unicode[i]);
    // A bfchar block may hold at most 100 entries, so 250 are written as 100, 100 and 50.
    for (size_t i = 0; i < map.size(); i += 100) {
        const size_t n = std::min<size_t>(100, map.size() - i);
        s += std::to_string(n) + " beginbfchar\n";
        for (size_t k = i; k < i + n; ++k) {
            s += "<";
            hex4(s, map[k].first);
            s += "> <";
            hex4(s, map[k].second);
            s += ">\n";
        }
        s += "endbfchar\n";
    }
    s += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    return s;
}

}  // namespace

namespace {

// A PDF put together page by page on one thread (the fonts it draws with are that thread's).
class Assembler {
public:
    Assembler() : fonts_(fonts()), content_(fonts_, used_)
    {
        // Marks left by an earlier document on this thread would otherwise put its glyphs and /F
        // numbers into this one.
        fonts_.reset();
        w_.out = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
        // Reserved now because pages name the tree and the resources long before finish writes
        // them.
        catalog_ = w_.reserve();
        tree_ = w_.reserve();
        resources_ = w_.reserve();
        info_ = w_.reserve();
    }
    // The page's content uncompressed; false when Qt's writer must draw it.
    bool content(const Page& pg, std::string& out)
    {
        // Looked for ahead of the drawing, so a page with a picture is turned down before any of
        // its text is laid out.
        for (const auto& it : pg.items)
            if (it.kind == PageItem::Image)
                return false;
        // The height is rounded as for the MediaBox in put: 297 mm are 841.89 and give 842 points.
        // If the two differed, the content would shift against the top edge.
        return content_.page(pg, std::round(pg.height * 72 / 25.4), out);
    }
    // The page with its content compressed, next in the document.
    bool put(const Page& pg, const std::string& data)
    {
        if (data.empty())
            return false;
        const int pageObj = w_.reserve(), contentObj = w_.reserve();
        pageObjs_.push_back(pageObj);
        std::string dict = "<< /Type /Page /Parent " + std::to_string(tree_) + " 0 R /MediaBox [0 0 ";
        num(dict, std::round(pg.width * 72 / 25.4));
        num(dict, std::round(pg.height * 72 / 25.4));
        dict += "] /Resources " + std::to_string(resources_) + " 0 R /Contents " + std::to_string(contentObj) + " 0 R >>";
        w_.object(pageObj, dict);
        w_.stream(contentObj, " /Filter /FlateDecode", data);
        return true;
    }
    bool add(const Page& pg)
    {
        std::string data;
        return content(pg, data) && put(pg, compressed(data));
    }
    // Can succeed only once, since it moves the finished file out; no page may follow. On false,
    // pdf is left as it was.
    bool finish(const std::string& title, std::string& pdf)
    {
        if (pageObjs_.empty())
            return false;
        // The fonts: each file's glyphs once, each size a font of its own with the widths it is drawn at.
        std::vector<Face*> faces;
        for (Sized* s : used_)
            if (std::find(faces.begin(), faces.end(), s->face) == faces.end())
                faces.push_back(s->face);
        for (Face* f : faces) {
            f->fileObj = w_.reserve();
            f->descriptorObj = w_.reserve();
            f->toUnicodeObj = w_.reserve();
            const std::string program = f->program();
            const std::string packed = compressed(program);
            if (packed.empty())
                return false;
            // /Length1 is the size of the font program before compression.
            w_.stream(f->fileObj, " /Filter /FlateDecode /Length1 " + std::to_string(program.size()), packed);
            // Font units to thousandths of the em: an ascent of 1854 at 2048 units per em becomes
            // 905.
            auto units = [&](int v) { return std::to_string(int(std::lround(v * 1000.0 / f->upem))); };
            const int ascent = int16_t(be16(f->hhea, 4)), descent = int16_t(be16(f->hhea, 6));
            // The box, ascent and descent come from the font's tables. The cap height is set to
            // the ascent, and the stem width and the italic angle are fixed values rather than
            // measured ones.
            std::string d = "<< /Type /FontDescriptor /FontName /" + f->name + " /Flags 4 /FontBBox [" +
                            units(int16_t(be16(f->head, 36))) + " " + units(int16_t(be16(f->head, 38))) + " " +
                            units(int16_t(be16(f->head, 40))) + " " + units(int16_t(be16(f->head, 42))) +
                            "] /ItalicAngle " + std::string((f->macStyle & 2) ? "-12" : "0") + " /Ascent " +
                            units(ascent) + " /Descent " + units(descent) + " /CapHeight " + units(ascent) +
                            " /StemV 80 /FontFile2 " + std::to_string(f->fileObj) + " 0 R >>";
            w_.object(f->descriptorObj, d);
            w_.stream(f->toUnicodeObj, "", toUnicode(*f));
        }
        std::string fontList;
        for (Sized* s : used_) {
            const Face& f = *s->face;
            s->fontObj = w_.reserve();
            s->cidObj = w_.reserve();
            // Each size is a font of its own because its widths differ; the descriptor, and with
            // it the embedded file, and the character map are shared.
            w_.object(s->fontObj, "<< /Type /Font /Subtype /Type0 /BaseFont /" + f.name +
                                     " /Encoding /Identity-H /DescendantFonts [" + std::to_string(s->cidObj) +
                                     " 0 R] /ToUnicode " + std::to_string(f.toUnicodeObj) + " 0 R >>");
            std::string widths;
            for (size_t g = 0; g < f.glyphs.size(); ++g) {
                // Widths are in thousandths of the font size: an advance of 30 dots at 50 pixels
                // gives 600. The array runs from glyph 0 without gaps, so glyphs not drawn at this
                // size, such as parts or those of another size, are filled in with the design
                // advance.
                const double a = g < s->advances.size() && !std::isnan(s->advances[g])
                                     ? s->advances[g] * 1000.0 / s->glyphs->pixelSize
                                     : f.designAdvance(f.glyphs[g]) * 1000.0 / f.upem;
                num(widths, a);
            }
            w_.object(s->cidObj, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /" + f.name +
                                    " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> "
                                    "/FontDescriptor " +
                                    std::to_string(f.descriptorObj) + " 0 R /DW 0 /W [0 [" + widths +
                                    "]] /CIDToGIDMap /Identity >>");
            fontList += "/F" + std::to_string(s->resource) + " " + std::to_string(s->fontObj) + " 0 R ";
        }
        // All pages share this one dictionary, so an /F number means the same font throughout the
        // document.
        w_.object(resources_, "<< /ProcSet [/PDF /Text] /Font << " + fontList + ">> >>");
        std::string kids;
        for (int p : pageObjs_)
            kids += std::to_string(p) + " 0 R ";
        w_.object(tree_, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pageObjs_.size()) + " >>");
        w_.object(catalog_, "<< /Type /Catalog /Pages " + std::to_string(tree_) + " 0 R >>");
        // The time is taken in UTC to fit the Z suffix. It also means that printing the same pages
        // twice does not give identical files.
        w_.object(info_, "<< /Title " + textString(title) + " /Creator (Oxa) /Producer (Oxa) /CreationDate (D:" +
                           QDateTime::currentDateTimeUtc().toString("yyyyMMddHHmmss").toStdString() + "Z) >>");
        const size_t xref = w_.out.size();
        w_.out += "xref\n0 " + std::to_string(w_.offsets.size()) + "\n0000000000 65535 f \n";
        char line[24];
        for (size_t i = 1; i < w_.offsets.size(); ++i) {
            // The format fixes an entry at 20 bytes, which is why a blank stands before the line
            // break: 10 digits, 5 digits, the letter, three blanks and the break.
            std::snprintf(line, sizeof line, "%010zu 00000 n \n", w_.offsets[i]);
            w_.out += line;
        }
        w_.out += "trailer\n<< /Size " + std::to_string(w_.offsets.size()) + " /Root " + std::to_string(catalog_) +
                 " 0 R /Info " + std::to_string(info_) + " 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
        pdf = std::move(w_.out);
        return true;
    }

private:
    // The order matters: content_ keeps references to fonts_ and used_, so both are declared, and
    // thus constructed, before it.
    Fonts& fonts_;
    std::vector<Sized*> used_;
    PageContent content_;
    Writer w_;
    int catalog_ = 0, tree_ = 0, resources_ = 0, info_ = 0;
    std::vector<int> pageObjs_;
};

}  // namespace

// The contents are made one after the other on this thread, as the font cache belongs to it and
// the glyph numbers follow the order of use; only the compression is spread out. An empty list of
// pages gives false through finish. pdf is set only on success.
bool ownPdf(const std::vector<Page>& pages, const std::string& title, std::string& pdf)
{
    Assembler a;
    // A few pages at a time: their contents made, compressed together (on several threads), put in.
    constexpr size_t kBatch = 64;
    std::vector<std::string> contents;
    for (size_t first = 0; first < pages.size(); first += kBatch) {
        const size_t last = std::min(pages.size(), first + kBatch);
        contents.resize(last - first);
        for (size_t i = first; i < last; ++i)
            if (!a.content(pages[i], contents[i - first]))
                return false;
        compressAll(contents);
        for (size_t i = first; i < last; ++i)
            if (!a.put(pages[i], contents[i - first]))
                return false;
    }
    return a.finish(title, pdf);
}

// Shared between the caller and the worker. The mutex guards queue, closing and title; failed is
// atomic because add reads it without the lock. pdf and made belong to the worker until it is
// joined, and the join makes them visible to the caller.
struct PdfStream::State {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Page> queue;
    bool closing = false;
    std::atomic<bool> failed = false;
    std::string title, pdf;
    bool made = false;
    std::thread worker;
};

PdfStream::PdfStream() : s_(std::make_unique<State>())
{
    s_->worker = std::thread([s = s_.get()] {
        // Made inside the thread, so that it draws with the worker's own font cache.
        Assembler a;
        for (;;) {
            std::unique_lock lock(s->mutex);
            s->wake.wait(lock, [&] { return s->closing || !s->queue.empty(); });
            // Woken with nothing in the queue means closing, so pages added before the close are
            // still taken.
            if (s->queue.empty())
                break;
            Page pg = std::move(s->queue.front());
            s->queue.pop_front();
            // Drawing happens without the lock, so add does not wait for a page to be finished.
            lock.unlock();
            // After the first page that cannot be drawn, the rest are taken out of the queue and
            // dropped.
            if (!s->failed && !a.add(pg))
                s->failed = true;
        }
        std::string title;
        {
            std::lock_guard lock(s->mutex);
            title = s->title;
        }
        if (!s->failed)
            s->made = a.finish(title, s->pdf);
    });
}

PdfStream::~PdfStream()
{
    // Not finished: the pages still waiting are not drawn.
    s_->failed = true;
    // Joins the worker, which holds a plain pointer to the State, before that is freed. After a
    // finish there is nothing left to join.
    close();
}

// May be called again: a joined worker ends it at once. Returns only when the worker has emptied
// the queue and, unless it failed, put the file together.
void PdfStream::close()
{
    if (!s_->worker.joinable())
        return;
    {
        // Set under the lock, as the worker could otherwise miss the wake-up between testing the
        // condition and going to sleep.
        std::lock_guard lock(s_->mutex);
        s_->closing = true;
    }
    s_->wake.notify_one();
    s_->worker.join();
}

// Queues a copy, so the caller may change or free its page at once. Pages are counted even when
// they are no longer taken, after a failure or a finish. The worker handle is read without a lock,
// so add and finish belong on one thread.
void PdfStream::add(const Page& page)
{
    ++added_;
    if (s_->failed || !s_->worker.joinable())
        return;
    {
        std::lock_guard lock(s_->mutex);
        s_->queue.push_back(page);
    }
    s_->wake.notify_one();
}

// A second call returns false, since the worker is gone. The title has to be in place before
// close, because the worker reads it as soon as the queue has run empty.
bool PdfStream::finish(const std::string& title, std::string& pdf)
{
    if (!s_->worker.joinable())
        return false;
    {
        std::lock_guard lock(s_->mutex);
        s_->title = title;
    }
    close();
    if (!s_->made)
        return false;
    pdf = std::move(s_->pdf);
    return true;
}

}  // namespace xb::report
