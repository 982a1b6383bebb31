// A shared memory mapping of a table or index file, for reads and writes without a system call each.
// It reaches beyond the end of the file so that the file can grow into it; only the range the file is
// known to cover is ever touched (bytes past the end of a file must not be touched through a mapping).
// Files are never cut while another open of ours holds them (zap, pack and reindex need an exclusive
// open, a new file is emptied only when nobody holds it), so the covered part stays inside the file.
#pragma once

#include <cstdint>

namespace xb::dbe {

class FileMap {
public:
    FileMap() = default;
    ~FileMap();
    FileMap(const FileMap&) = delete;
    FileMap& operator=(const FileMap&) = delete;

    // Maps the open file, writable when the descriptor allows writing. False (and nothing mapped:
    // the caller keeps to pread/pwrite) when the system refuses.
    bool map(int fd);
    // [0, end) can be accessed through data(); asks for the file size, and maps more of the file when
    // it has outgrown the mapping, only when end lies beyond what is known.
    bool covers(uint64_t end);
    // The same without asking the system (for writes, which can always go through the file).
    bool covered(uint64_t end) const { return end <= mapped_; }
    // The caller made the file at least end bytes long by a write.
    void grown(uint64_t end);
    // The caller cut the file: nothing is covered until it grows again.
    void truncated() { mapped_ = 0; }
    char* data() const { return map_; }
    bool writable() const { return writable_; }

private:
    bool remap(uint64_t size);
    int fd_ = -1;
    char* map_ = nullptr;
    uint64_t reserve_ = 0;
    uint64_t mapped_ = 0;
    bool writable_ = false;
};

}  // namespace xb::dbe
