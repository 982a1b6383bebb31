/*
 * Reads a ZIP archive into entries held unpacked in memory and writes such entries as a new
 * archive. readZip() starts from the end record, walks the central directory and follows each
 * header to its data, checking bounds, sizes and the checksum on the way. writeZip() collects
 * local headers with data in one buffer and the directory in a second, and joins them at the end.
 * ZIP64 and encrypted archives are refused on reading.
 */
#include "platform/office/zip.h"

#include <zlib.h>

namespace xb::office {

namespace {

constexpr uint32_t kLocalSig = 0x04034b50;
constexpr uint32_t kCentralSig = 0x02014b50;
constexpr uint32_t kEndSig = 0x06054b50;
constexpr uint16_t kUtf8Names = 0x0800;
constexpr qsizetype kMaxEntry = qsizetype(1) << 30;  // larger entries are no letter template

// The casts to uint8_t keep a negative char from filling the high bits; bytes 0x50 0x4b give
// 0x4b50. The caller has to make sure that at + 1 lies inside the array.
uint16_t u16(const QByteArray& b, qsizetype at)
{
    return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8);
}

uint32_t u32(const QByteArray& b, qsizetype at) { return uint32_t(u16(b, at)) | uint32_t(u16(b, at + 2)) << 16; }

void put16(QByteArray& b, uint16_t v)
{
    b.append(char(v & 0xff));
    b.append(char(v >> 8));
}

void put32(QByteArray& b, uint32_t v)
{
    put16(b, uint16_t(v & 0xffff));
    put16(b, uint16_t(v >> 16));
}

bool fail(QString* error, const QString& why)
{
    if (error)
        *error = why;
    return false;
}

bool inflateRaw(const QByteArray& in, qsizetype size, QByteArray& out)
{
    out.resize(size);
    z_stream s{};
    // Negative window bits select deflate data without a zlib header, as ZIP holds it. The stream
    // must unpack to exactly the declared size; a longer or shorter one fails.
    if (inflateInit2(&s, -MAX_WBITS) != Z_OK)
        return false;
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
    s.avail_in = uInt(in.size());
    s.next_out = reinterpret_cast<Bytef*>(out.data());
    s.avail_out = uInt(size);
    const int rc = inflate(&s, Z_FINISH);
    const bool ok = rc == Z_STREAM_END && s.total_out == uLong(size);
    inflateEnd(&s);
    return ok;
}

QByteArray deflateRaw(const QByteArray& in)
{
    z_stream s{};
    deflateInit2(&s, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // deflateBound() gives the worst-case size, so a single deflate() call can finish; the array
    // is cut to the real length afterwards.
    QByteArray out(qsizetype(deflateBound(&s, uLong(in.size()))), Qt::Uninitialized);
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
    s.avail_in = uInt(in.size());
    s.next_out = reinterpret_cast<Bytef*>(out.data());
    s.avail_out = uInt(out.size());
    deflate(&s, Z_FINISH);
    out.resize(qsizetype(s.total_out));
    deflateEnd(&s);
    return out;
}

uint32_t crcOf(const QByteArray& data)
{
    return uint32_t(crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(data.constData()), uInt(data.size())));
}

}  // namespace

bool readZip(const QByteArray& a, std::vector<ZipEntry>& entries, QString* error)
{
    // After a failure the list may still hold entries read before the damaged one, so only the
    // return value tells whether it is complete.
    entries.clear();
    const QString damaged = QStringLiteral("Die Datei ist kein lesbares ZIP-Archiv");
    if (a.size() < 22)
        return fail(error, damaged);
    qsizetype end = -1;
    // The end record takes 22 bytes plus a comment of up to 0xffff, so the search runs backwards
    // from the last possible place and stops at the longest comment.
    for (qsizetype at = a.size() - 22; at >= 0 && at >= a.size() - 22 - 0xffff; --at)
        if (u32(a, at) == kEndSig) {
            end = at;
            break;
        }
    if (end < 0)
        return fail(error, damaged);
    const uint16_t count = u16(a, end + 10);
    const uint32_t dirSize = u32(a, end + 12);
    const uint32_t dirStart = u32(a, end + 16);
    // These values mark fields moved to ZIP64 records; an archive of exactly 65535 entries is
    // refused with them.
    if (dirStart == 0xffffffff || count == 0xffff)
        return fail(error, QStringLiteral("ZIP64-Archive werden nicht unterstützt"));
    if (qsizetype(dirStart) + qsizetype(dirSize) > end)
        return fail(error, damaged);
    qsizetype at = dirStart;
    for (uint16_t i = 0; i < count; ++i) {
        if (at + 46 > end || u32(a, at) != kCentralSig)
            return fail(error, damaged);
        const uint16_t flags = u16(a, at + 8), method = u16(a, at + 10);
        // Taken from the directory, because a local header may hold zeros here when the sizes were
        // written behind the data.
        const uint32_t crc = u32(a, at + 16), packed = u32(a, at + 20), size = u32(a, at + 24);
        const uint16_t nameLen = u16(a, at + 28), extraLen = u16(a, at + 30), commentLen = u16(a, at + 32);
        const uint32_t local = u32(a, at + 42);
        ZipEntry e;
        e.dosTime = u16(a, at + 12);
        e.dosDate = u16(a, at + 14);
        if (at + 46 + nameLen > end)
            return fail(error, damaged);
        e.name = a.mid(at + 46, nameLen);
        // Moves on to the next header; if an extra field or comment overruns the directory, the
        // check at the top of the next round fails.
        at += 46 + nameLen + extraLen + commentLen;
        if (flags & 1)
            return fail(error, QStringLiteral("Verschlüsselte Archive werden nicht unterstützt"));
        if (packed == 0xffffffff || size == 0xffffffff || local == 0xffffffff)
            return fail(error, QStringLiteral("ZIP64-Archive werden nicht unterstützt"));
        if (method != 0 && method != 8)
            return fail(error, QStringLiteral("Unbekannte Kompression im Archiv"));
        if (qsizetype(local) + 30 > a.size() || u32(a, local) != kLocalSig)
            return fail(error, damaged);
        // The local header has its own name and extra lengths, and its extra field can differ from
        // the directory's, so both are read again here.
        const qsizetype data = qsizetype(local) + 30 + u16(a, local + 26) + u16(a, local + 28);
        if (data + qsizetype(packed) > a.size() || qsizetype(size) > kMaxEntry)
            return fail(error, damaged);
        const QByteArray raw = a.mid(data, packed);
        e.deflated = method == 8;
        if (!e.deflated) {
            if (packed != size)
                return fail(error, damaged);
            e.data = raw;
        } else if (!inflateRaw(raw, size, e.data)) {
            return fail(error, damaged);
        }
        if (crcOf(e.data) != crc)
            return fail(error, damaged);
        entries.push_back(std::move(e));
    }
    return true;
}

QByteArray writeZip(const std::vector<ZipEntry>& entries)
{
    QByteArray out, dir;
    for (const ZipEntry& e : entries) {
        const QByteArray packed = e.deflated ? deflateRaw(e.data) : e.data;
        const uint32_t crc = crcOf(e.data);
        bool ascii = true;
        for (char c : e.name)
            ascii = ascii && uint8_t(c) < 0x80;
        const uint16_t flags = ascii ? 0 : kUtf8Names;
        const uint16_t method = e.deflated ? 8 : 0;
        // Taken before the local header is appended, because the directory entry must point at its
        // first byte.
        const uint32_t offset = uint32_t(out.size());
        put32(out, kLocalSig);
        put16(out, 20);
        put16(out, flags);
        put16(out, method);
        put16(out, e.dosTime);
        put16(out, e.dosDate);
        put32(out, crc);
        put32(out, uint32_t(packed.size()));
        put32(out, uint32_t(e.data.size()));
        put16(out, uint16_t(e.name.size()));
        put16(out, 0);
        out.append(e.name);
        out.append(packed);

        put32(dir, kCentralSig);
        put16(dir, 20);
        put16(dir, 20);
        put16(dir, flags);
        put16(dir, method);
        put16(dir, e.dosTime);
        put16(dir, e.dosDate);
        put32(dir, crc);
        put32(dir, uint32_t(packed.size()));
        put32(dir, uint32_t(e.data.size()));
        put16(dir, uint16_t(e.name.size()));
        put16(dir, 0);  // extra
        put16(dir, 0);  // comment
        put16(dir, 0);  // disk
        put16(dir, 0);  // internal attributes
        put32(dir, 0);  // external attributes
        put32(dir, offset);
        dir.append(e.name);
    }
    // Noted before dir is appended; afterwards out.size() would give the directory's end.
    const uint32_t dirStart = uint32_t(out.size());
    out.append(dir);
    put32(out, kEndSig);
    put16(out, 0);
    put16(out, 0);
    put16(out, uint16_t(entries.size()));
    put16(out, uint16_t(entries.size()));
    put32(out, uint32_t(dir.size()));
    put32(out, dirStart);
    // There is no archive comment, so readZip() finds the end record at its first try, 22 bytes
    // before the end.
    put16(out, 0);
    return out;
}

}  // namespace xb::office
