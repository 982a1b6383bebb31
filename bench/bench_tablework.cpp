// The table engine on the work of an order-entry table: ID N(10), NAME C(30), CITY C(20), AMOUNT N(12,2),
// DATE D with the tags NAME (scattered 30-byte keys) and ID made on the empty table, then appends (one
// DbAppend, five FieldPut and one unlock per record, as a shared program writes), checked random exact
// seeks on NAME, a walk of every record in NAME order and a reindex. Prints each step's wall and CPU time
// (the CPU time tells more on a loaded machine), the process's own memory (heap) and the pages of the
// mapped files (the system's cache of them) apart, and the peak resident memory; every mode runs in a
// process of its own so that its peak is its own. Deleted records are hidden, as oxa runs.
//
//   bench_tablework [shared|exclusive|both|writers N|kill N|open N] [records] [--commit] [--keep DIR] [--reuse]
//                   [--only seek|walk|reindex] [--show-deleted]
//
// open N: N shared opens and closes of the table with its two tags (each with one seek and one record
// read, as a posting opens its tables); prints microseconds per open and close.
// writers N: N processes append records/N records each to one shared table (ascending identities in
// a range of their own); compare with one shared process appending all of them.
// kill N: N times a process appends to a shared table and is killed (kill -9) after a while of its own;
// then every record must be in every tag (each process may append up to `records`).
// --commit adds a DbCommit (which forces the file to the disk) to every record.
// --show-deleted walks with deleted records shown (as the engine runs by default).
// --reuse (with --keep) takes the table an earlier run left in DIR when it has the records asked for,
// and measures only seek, walk and reindex on it; --only takes one of those steps alone (for a profile).
#include "platform/dbe/cdx_file.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/order.h"
#include "platform/dbe/workarea.h"
#include "platform/testsupport/tempdir.h"
#include "platform/tools/tools.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace xb;
using namespace xb::dbe;

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
    std::string mode = "both";
    uint32_t records = 1000000;
    int writers = 4;
    bool commit = false;
    bool reuse = false;
    bool showDeleted = false;
    std::string only;
    std::string dir;
};

double seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

long peakKb()
{
    struct rusage ru {};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss;
}

// Resident memory now: anonymous (heap) and file-backed (the table and index mappings), in kB.
void residentKb(long& anon, long& file)
{
    anon = file = 0;
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f)
        return;
    char line[256];
    while (std::fgets(line, sizeof line, f)) {
        std::sscanf(line, "RssAnon: %ld", &anon);
        std::sscanf(line, "RssFile: %ld", &file);
    }
    std::fclose(f);
}

void report(const char* mode, const char* step, double secs, double cpu, const std::string& extra = {})
{
    long anon = 0, file = 0;
    residentKb(anon, file);
    std::printf("%-9s %-8s %9.3f s  cpu %8.3f s   heap %6.1f MB  mapped files %6.1f MB  peak %6.1f MB  %s\n", mode,
                step, secs, cpu, anon / 1024.0, file / 1024.0, peakKb() / 1024.0, extra.c_str());
    std::fflush(stdout);
}

// CPU time of this process (or of its waited-for children), user and system: on a loaded machine it
// tells more than the wall time.
double cpuSeconds(int who = RUSAGE_SELF)
{
    struct rusage ru {};
    getrusage(who, &ru);
    return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// Unique, scattered names of 30 bytes: a bijective scramble of the number behind a surname stem.
std::string nameOf(uint32_t i)
{
    static const char* stems[] = {"Müller", "Maier", "Schröder", "Öztürk", "Zimmermann", "Bauer", "Straßer", "Abel"};
    // Ten digits with leading zeros, built by hand: the benchmark measures the engine, not snprintf.
    std::string s = stems[(i * 40503u >> 7) % 8];
    s += ' ';
    char digits[10];
    for (uint32_t v = i * 2654435761u, k = 10; k-- > 0; v /= 10)
        digits[k] = char('0' + v % 10);
    s.append(digits, 10);
    return s;
}

const char* cityOf(uint32_t i)
{
    static const char* cities[] = {"München", "Köln", "Hamburg", "Düsseldorf", "Berlin", "Leipzig", "Essen"};
    return cities[i % 7];
}

void setUp()
{
    dbeSys();
    registerToolsFunctions();
}

OrderLayer& orders() { return OrderLayer::ensure(*current()); }

bool createTable(const std::string& table)
{
    std::filesystem::remove(table);
    std::filesystem::remove(std::filesystem::path(table).replace_extension(".cdx"));
    if (!DbCreate(table, Structure{{"ID", 'N', 10, 0}, {"NAME", 'C', 30, 0}, {"CITY", 'C', 20, 0},
                                   {"AMOUNT", 'N', 12, 2}, {"DATE", 'D', 8, 0}}))
        return false;
    if (!DbUseArea(true, "FOXCDX", table, "WORK", false, false))
        return false;
    for (const char* tag : {"NAME", "ID"}) {
        OrderCreateSpec request;
        request.tag = tag;
        request.keyText = tag;
        if (!orders().create(*current(), request))
            return false;
    }
    DbCloseAll();
    return true;
}

bool appendRange(uint32_t from, uint32_t count, bool commit)
{
    for (uint32_t i = from; i < from + count; ++i) {
        if (!DbAppend())
            return false;
        FieldPut(1, Value(double(i + 1)));
        FieldPut(2, Value(nameOf(i)));
        FieldPut(3, Value(cityOf(i)));
        FieldPut(4, Value(double(i % 100000) * 0.25));
        FieldPut(5, Value(Date(2460000 + int(i % 3000))));
        if (commit)
            DbCommit();
        DbUnlock();
    }
    return true;
}

int focus(const char* tag)
{
    OrderLayer& l = orders();
    l.setFocus(*current(), l.orderByName(tag));
    return l.focus();
}

uint32_t tagPages(const std::string& table, const char* tagName)
{
    std::string err;
    auto f = CdxFile::open(std::filesystem::path(table).replace_extension(".cdx").string(), false, true,
                           CodePage::CP850, err);
    CdxTag* t = f ? f->tag(tagName) : nullptr;
    if (!t || !f->lock(false))
        return 0;
    uint32_t n = t->pageCount();
    f->unlock();
    return n;
}

// One mode's whole run: create, append, seek, walk, reindex.
int runMode(const Options& o, bool shared)
{
    const char* mode = shared ? "shared" : "exclusive";
    setUp();
    setDeletedHidden(!o.showDeleted);
    const std::string table = o.dir + "/" + mode + ".dbf";
    bool reused = false;
    if (o.reuse && std::filesystem::exists(table)) {
        reused = DbUseArea(true, "FOXCDX", table, "WORK", shared, false) && LastRec() == o.records;
        DbCloseAll();
    }
    if (!reused && !createTable(table)) {
        std::fprintf(stderr, "%s: cannot create the table\n", mode);
        return 1;
    }
    if (!DbUseArea(true, "FOXCDX", table, "WORK", shared, false))
        return 1;
    auto t0 = Clock::now();
    double c0 = cpuSeconds();
    if (!reused) {
        if (!appendRange(0, o.records, o.commit))
            return 2;
        DbCommit();
        report(mode, "append", seconds(t0), cpuSeconds() - c0, std::to_string(LastRec()) + " records");
    }

    auto runs = [&](const char* step) { return o.only.empty() || o.only == step; };
    focus("NAME");
    std::mt19937 rng(11);
    uint32_t bad = 0;
    t0 = Clock::now();
    c0 = cpuSeconds();
    for (int i = 0; i < (runs("seek") ? 100000 : 0); ++i) {
        uint32_t n = rng() % o.records;
        if (!DbSeek(Value(nameOf(n))) || FieldGet(1).asNum() != double(n + 1))
            ++bad;
    }
    report(mode, "seek", seconds(t0), cpuSeconds() - c0, "100000 seeks, " + std::to_string(bad) + " wrong");

    uint32_t walked = runs("walk") ? 0 : o.records;
    t0 = Clock::now();
    c0 = cpuSeconds();
    for (DbGoTop(); !Eof() && runs("walk"); DbSkip(1))
        ++walked;
    report(mode, "walk", seconds(t0), cpuSeconds() - c0, std::to_string(walked) + " records");
    DbCloseAll();

    // Reindex needs the table to itself.
    if (!DbUseArea(true, "FOXCDX", table, "WORK", false, false))
        return 3;
    t0 = Clock::now();
    c0 = cpuSeconds();
    bool ok = !runs("reindex") || orders().rebuild(*current());
    report(mode, "reindex", seconds(t0), cpuSeconds() - c0, ok ? "" : "FAILED");
    DbCloseAll();
    std::printf("%-9s peak resident memory %.1f MB; tag pages NAME %u, ID %u\n", mode, peakKb() / 1024.0,
                tagPages(table, "NAME"), tagPages(table, "ID"));
    return ok && bad == 0 && walked == o.records ? 0 : 4;
}

// N processes append to one shared table at once.
int runWriters(const Options& o)
{
    setUp();
    const std::string table = o.dir + "/writers.dbf";
    if (!createTable(table))
        return 1;
    const uint32_t each = o.records / uint32_t(o.writers);
    auto t0 = Clock::now();
    const double c0 = cpuSeconds(RUSAGE_CHILDREN);
    std::vector<pid_t> kids;
    for (int w = 0; w < o.writers; ++w) {
        pid_t pid = fork();
        if (pid == 0) {
            bool ok = DbUseArea(true, "FOXCDX", table, "WORK", true, false) &&
                      appendRange(uint32_t(w) * each, each, o.commit);
            DbCloseAll();
            _exit(ok ? 0 : 2);
        }
        kids.push_back(pid);
    }
    int failed = 0;
    for (pid_t pid : kids) {
        int status = 0;
        waitpid(pid, &status, 0);
        failed += !(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    struct rusage kidsUsage {};
    getrusage(RUSAGE_CHILDREN, &kidsUsage);
    char what[128];
    std::snprintf(what, sizeof what, "%d writers x %u records%s, largest writer peak %.1f MB", o.writers, each,
                  failed ? ", FAILED" : "", double(kidsUsage.ru_maxrss) / 1024.0);
    report("writers", "append", seconds(t0), cpuSeconds(RUSAGE_CHILDREN) - c0, what);
    std::printf("writers   tag pages NAME %u, ID %u\n", tagPages(table, "NAME"), tagPages(table, "ID"));
    return failed ? 2 : 0;
}

// Appends until killed: the first kill -9 lands during appends, every time at another moment.
int runKills(const Options& o)
{
    setUp();
    const std::string table = o.dir + "/killed.dbf";
    if (!createTable(table))
        return 1;
    std::mt19937 rng(7);
    auto t0 = Clock::now();
    uint32_t next = 0;
    for (int round = 0; round < o.writers; ++round) {
        const uint32_t from = next;
        next += o.records;
        pid_t pid = fork();
        if (pid == 0) {
            bool ok = DbUseArea(true, "FOXCDX", table, "WORK", true, false) && appendRange(from, o.records, false);
            _exit(ok ? 0 : 2);
        }
        // Long enough for the open and some appends, short enough to land inside them.
        usleep(useconds_t(20000 + rng() % 180000));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
    }
    const double killing = seconds(t0);
    // The next open finds a write mark where a writer was killed inside a change, and rebuilds.
    t0 = Clock::now();
    if (!DbUseArea(true, "FOXCDX", table, "WORK", false, false))
        return 3;
    std::vector<std::string> faults;
    const bool sound = orders().verify(*current(), faults);
    const uint32_t records = LastRec();
    DbCloseAll();
    char what[160];
    std::snprintf(what, sizeof what, "%d kills, %u records left, every record in every tag: %s%s", o.writers, records,
                  sound ? "yes" : "NO, ", sound ? "" : faults.front().c_str());
    report("kill", "loop", killing, cpuSeconds(RUSAGE_CHILDREN), what);
    report("kill", "check", seconds(t0), 0, "open and verify");
    return sound ? 0 : 4;
}

// A table opened for one step and closed again: the open's cost is paid at every posting.
int runOpens(const Options& o)
{
    setUp();
    setDeletedHidden(!o.showDeleted);
    const std::string table = o.dir + "/opens.dbf";
    if (!createTable(table) || !DbUseArea(true, "FOXCDX", table, "WORK", true, false) ||
        !appendRange(0, o.records, false))
        return 1;
    DbCloseAll();
    uint32_t bad = 0;
    auto once = [&](int i) {
        if (!DbUseArea(true, "FOXCDX", table, "WORK", true, false)) {
            ++bad;
            return;
        }
        const uint32_t n = uint32_t(i * 7919) % std::max<uint32_t>(1, o.records);
        if (o.records && (!DbSeek(Value(nameOf(n))) || FieldGet(1).asNum() != double(n + 1)))
            ++bad;
        DbCloseArea();
    };
    for (int i = 0; i < 50; ++i)  // the first opens fill the caches
        once(i);
    const auto t0 = Clock::now();
    const double c0 = cpuSeconds();
    for (int i = 0; i < o.writers; ++i)
        once(i);
    const double wall = seconds(t0), cpu = cpuSeconds() - c0;
    char what[160];
    std::snprintf(what, sizeof what, "%d opens of %u records: %.1f us wall, %.1f us cpu per open and close%s",
                  o.writers, o.records, 1e6 * wall / o.writers, 1e6 * cpu / o.writers, bad ? ", FAILED" : "");
    report("open", "close", wall, cpu, what);
    return bad ? 2 : 0;
}

int inChild(const std::function<int()>& run)
{
    std::fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
        int rc = run();
        std::fflush(stdout);
        _exit(rc);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
}

}  // namespace

int main(int argc, char** argv)
{
    Options o;
    std::vector<std::string> args(argv + 1, argv + argc);
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--commit")
            o.commit = true;
        else if (args[i] == "--reuse")
            o.reuse = true;
        else if (args[i] == "--show-deleted")
            o.showDeleted = true;
        else if (args[i] == "--only" && i + 1 < args.size())
            o.only = args[++i];
        else if (args[i] == "--keep" && i + 1 < args.size())
            o.dir = args[++i];
        else if ((args[i] == "writers" || args[i] == "kill" || args[i] == "open") && i + 1 < args.size() &&
                 std::isdigit(uint8_t(args[i + 1][0])))
            o.mode = args[i], o.writers = std::max(1, std::atoi(args[++i].c_str()));
        else if (std::isdigit(uint8_t(args[i][0])))
            o.records = uint32_t(std::atol(args[i].c_str()));
        else
            o.mode = args[i];
    }
    std::optional<oxa::test::TempDir> scratch;  // without --keep: removed at the end
    if (o.dir.empty()) {
        scratch.emplace("oxa-bench-work");
        o.dir = scratch->path().string();
    }
    std::filesystem::create_directories(o.dir);
    std::printf("%u records%s, directory %s\n", o.records, o.commit ? ", DbCommit per record" : "", o.dir.c_str());
    int rc = 0;
    if (o.mode == "shared" || o.mode == "both")
        rc |= inChild([&] { return runMode(o, true); });
    if (o.mode == "exclusive" || o.mode == "both")
        rc |= inChild([&] { return runMode(o, false); });
    if (o.mode == "writers")
        rc |= inChild([&] { return runWriters(o); });
    if (o.mode == "kill")
        rc |= inChild([&] { return runKills(o); });
    if (o.mode == "open")
        rc |= inChild([&] { return runOpens(o); });
    return rc;
}
