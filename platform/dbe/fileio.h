// Positioned reads and writes that finish the whole request (EINTR and short transfers handled).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace xb::dbe {

bool writeAt(int fd, const char* p, size_t n, uint64_t at);
// Bytes read (fewer at the end of the file), -1 on error.
long long readAt(int fd, char* p, size_t n, uint64_t at);
// Size of an open file, -1 on error.
long long fileSize(int fd);
// Asks for huge pages for a large buffer not touched yet: filling fresh memory page by page is slow
// (an index build over a million records fills tens of megabytes).
void adviseHugePages(const void* p, size_t bytes);
// Writes a whole new file (created or truncated); false with errno set on failure.
bool writeNewFile(const std::string& path, const std::string& bytes);
// Forces a file's data to the disk (fdatasync) and tells the crash hook which file it was: the one way
// table, memo and index files reach the disk at a commit.
bool syncData(int fd, const std::string& path);

}  // namespace xb::dbe
