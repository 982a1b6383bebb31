// ZIP archives as office documents use them: every entry read whole into memory (stored or deflated,
// its CRC checked), written back in the same order. Encrypted entries, other compression methods and
// ZIP64 archives are refused as unreadable. Any thread; no shared state.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

namespace xb::office {

struct ZipEntry {
    QByteArray name;        // path inside the archive, "/" separated, as stored
    QByteArray data;        // uncompressed content
    bool deflated = true;   // written deflated, else stored (the ODF "mimetype" entry must be stored)
    uint16_t dosTime = 0;   // modification time and date as the archive keeps them
    uint16_t dosDate = 0x21;
};

// The entries of an archive in their stored order; false with why in error (German) when the bytes are no
// readable archive.
bool readZip(const QByteArray& archive, std::vector<ZipEntry>& entries, QString* error = nullptr);
// The archive of the entries, in their order.
QByteArray writeZip(const std::vector<ZipEntry>& entries);

}  // namespace xb::office
