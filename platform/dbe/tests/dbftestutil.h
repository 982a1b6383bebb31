// Helpers for the table engine's tests: a scratch directory and small table builders.
#pragma once

#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/error.h"
#include "platform/testsupport/tempdir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace xb::dbe::test {

// A fresh directory per test, removed afterwards; work areas of the thread are closed first.
class ScratchDir : public oxa::test::TempDir {
public:
    ScratchDir() : TempDir("oxa-dbe") {}
    ~ScratchDir() { DbCloseAll(); }
};

inline std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void writeAll(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Opens a table in a work area not registered with the thread; fails the test when it cannot.
inline std::unique_ptr<WorkArea> openTable(const std::string& path, bool shared = true, bool readOnly = false)
{
    ErrorRef err;
    auto wa = WorkArea::open({path, "", shared, readOnly}, err);
    EXPECT_TRUE(wa) << (err ? err->description : std::string());
    return wa;
}

// The genCode and text of the error a call raises (with no error block the error leaves as a BREAK).
template <class Fn>
ErrorRef raisedBy(Fn fn)
{
    try {
        fn();
    } catch (BreakException& b) {
        if (b.value.isObject())
            return std::dynamic_pointer_cast<ErrorObject>(b.value.asObject());
    }
    return nullptr;
}

// Runs work(1) … work(n) in forked processes at once; each must exit normally with status 0.
inline void runInProcesses(int n, const std::function<int(int)>& work)
{
    std::vector<pid_t> kids;
    for (int who = 1; who <= n; ++who) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0)
            _exit(work(who));
        kids.push_back(pid);
    }
    for (pid_t pid : kids) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
}

// Stored form of a whole number as a numeric index key: the sign bit flipped, big-endian.
inline std::string numKey(uint32_t v)
{
    std::string k(8, '\0');
    k[0] = char(0x80);
    for (int i = 0; i < 4; ++i)
        k[4 + i] = char(v >> (24 - 8 * i));
    return k;
}

inline uint32_t crc32(std::string_view s)
{
    uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : s) {
        c ^= b;
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

}  // namespace xb::dbe::test
