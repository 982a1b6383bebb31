// The maps of a task's addresses: 100,000 addresses over 8,000 postcodes, of which the task found 20,000,
// written as the point file (with the sales folder) and as the area file (each postcode with a 60-point
// outline). Target: each under 10 s. A plain program; prints the median wall time (with its CPU time) of
// three runs of each, the file sizes and the placemarks written. OXA_BENCH_DIR keeps the installation between
// runs.
//
//   bench_kmlmaps
#include "bench/benchwrite.h"
#include "W32/statistics/kmlexport.h"
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/browsetools/tbget.h"
#include "WFUNX/shell/genfname.h"
#include "WFUNX/tasks/systasks.h"
#include "WFUNX/tasks/tasklist.h"
#include "bench/listprint.h"
#include "bench/listsession.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"
#include "platform/os/desktop.h"
#include "platform/value/date.h"
#include "platform/xbp/guithread.h"

#include <QtGlobal>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace fsys = std::filesystem;
using xb::Value;
namespace dbe = xb::dbe;

namespace {

constexpr uint32_t kAddresses = 100000, kFound = 20000, kPostcodes = 8000;
constexpr const char* kTaskRef = "0000000005";

std::string addressRef(uint32_t i)
{
    char ref[16];
    std::snprintf(ref, sizeof ref, "K%09u", i + 1);
    return ref;
}

std::string postcode(uint32_t i) { return std::to_string(10000 + (i * 7919u) % kPostcodes * 11); }

void address(uint32_t i)
{
    dbe::FieldPut("DATAREFNR", Value(addressRef(i)));
    dbe::FieldPut("FLAGKUNDE", Value("J"));
    dbe::FieldPut("NAME", Value("Buchhandlung " + std::to_string(i + 1) + (i % 7 ? "" : " & Söhne")));
    dbe::FieldPut("PLZ", Value(postcode(i)));
    dbe::FieldPut("LCODE", Value("D"));
}

bool fill(const char* table, const char* dirKind, uint32_t rows, const std::function<void(uint32_t)>& row)
{
    if (!dbe::DbUseArea(true, "FOXCDX", zem::GenFname(table, Value(dirKind), Value("D")), "FILL", false, false))
        return false;
    for (uint32_t i = 0; i < rows; ++i) {
        benchwrite::must(dbe::DbAppend());
        row(i);
    }
    dbe::DbCommit();
    dbe::DbCloseArea();
    return true;
}

// The reference data of every postcode and the task's result: every fifth address.
bool referenceData()
{
    const auto point = [](uint32_t i) {
        const std::string plz = std::to_string(10000 + i * 11);
        dbe::FieldPut("PLZ", Value(plz));
        dbe::FieldPut("LAENGGRAD", Value(std::to_string(6.0 + (i % 90) * 0.1)));
        dbe::FieldPut("BREITGRAD", Value(std::to_string(47.5 + (i / 90) * 0.06)));
    };
    const auto area = [](uint32_t i) {
        dbe::FieldPut("PLZ", Value(std::to_string(10000 + i * 11)));
        std::ostringstream ring;
        const double lon = 6.0 + (i % 90) * 0.1, lat = 47.5 + (i / 90) * 0.06;
        for (int k = 0; k <= 60; ++k) {
            const double a = 2 * M_PI * (k % 60) / 60;
            ring << (k ? " " : "") << lon + 0.04 * std::cos(a) << "," << lat + 0.025 * std::sin(a) << ",0";
        }
        dbe::FieldPut("POLYGONDAT", Value(ring.str()));
    };
    const fsys::path from = zem::GenFname("TASKSR", Value("M"));
    const fsys::path to = zem::GenFname(std::string("SEL") + kTaskRef, Value("M"));
    std::error_code ec;
    fsys::copy_file(from, to, fsys::copy_options::overwrite_existing, ec);
    fsys::copy_file(fsys::path(from).replace_extension(".CDX"), fsys::path(to).replace_extension(".CDX"),
                    fsys::copy_options::overwrite_existing, ec);
    return !ec && fill("GEO", "C", kPostcodes, point) && fill("GEOPOLY", "C", kPostcodes, area) &&
           fill((std::string("SEL") + kTaskRef).c_str(), "M", kFound, [](uint32_t i) {
               dbe::FieldPut("REFERENZ", Value(addressRef(i * (kAddresses / kFound))));
               dbe::FieldPut("UMSATZ", Value(double(i % 977) * 13.25));
           });
}

double processCpu()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

struct Timing {
    double wall = 0, cpu = 0;
    bool operator<(const Timing& o) const { return wall < o.wall; }
};

// Wall and process CPU time of one run; the machine is shared, so the CPU time tells load from work.
Timing seconds(const std::function<void()>& run)
{
    const auto start = std::chrono::steady_clock::now();
    const double cpu = processCpu();
    run();
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), processCpu() - cpu};
}

size_t placemarks(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    const std::string text = s.str();
    size_t n = 0;
    for (size_t at = text.find("<Placemark>"); at != std::string::npos; at = text.find("<Placemark>", at + 1))
        ++n;
    return n;
}

}  // namespace

int main()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    xb::xbp::ensureGuiApplication();
    if (!listbench::openSession("oxa-bench-kmlmaps", "ADRESSEN", "M", kAddresses, address, referenceData))
        return 1;
    xb::os::setDesktopOpener("true", true);
    // The program's start registers the module descriptors; without them the address list has no task list.
    zem::ZemRegisterTasks();
    dbe::WorkArea* list = nullptr;
    auto browse = listbench::openAddressList(list);
    if (!browse) {
        std::fprintf(stderr, "the address list does not open\n");
        return 1;
    }
    zem::TBShowTask(Value(browse));
    listbench::settle();
    auto tasks = zem::XbpZemBrowse::of(zem::Tbget(Value(w32::statistics::kTaskListBrowse)));
    dbe::WorkArea* task = tasks ? dbe::areaByAlias(tasks->alias()) : nullptr;
    if (!task) {
        std::fprintf(stderr, "the address list opens no task list\n");
        return 1;
    }
    for (task->goTop(); !task->eof(); task->skip())
        if (task->fieldGet(task->fieldPos("DATAREFNR")).toStr() == kTaskRef)
            break;
    if (task->eof() || !task->lockRecord(task->recNo())) {
        std::fprintf(stderr, "task %s not found or locked\n", kTaskRef);
        return 1;
    }
    // The date and count a finished run leaves, for the file's heading.
    benchwrite::must(task->fieldPut(task->fieldPos("DATUM"), Value(xb::Date::fromYmd(2026, 12, 14))));
    benchwrite::must(task->fieldPut(task->fieldPos("ANZAHL"), Value(double(kFound))));
    benchwrite::must(task->commit());
    task->unlock();

    // Both exports write the same file (temp/<user>/<task name>.kml): each is measured before the next.
    struct Written {
        double mb = 0;
        size_t marks = 0;
    } pointFile, areaFile;
    const auto written = [](const std::string& file, Written& w) {
        if (file.empty()) {
            std::fprintf(stderr, "an export wrote no file\n");
            return false;
        }
        w = {double(fsys::file_size(file)) / 1e6, placemarks(file)};
        return true;
    };
    std::vector<Timing> points, areas;
    for (int round = 0; round < 3; ++round) {
        std::string file;
        points.push_back(seconds([&] { file = w32::statistics::ZemShowGe(Value("2000")); }));
        if (!written(file, pointFile))
            return 1;
        areas.push_back(seconds([&] { file = w32::statistics::ZemShowPolyGe(Value("2000")); }));
        if (!written(file, areaFile))
            return 1;
    }
    std::sort(points.begin(), points.end());
    std::sort(areas.begin(), areas.end());
    std::printf("%u addresses, %u found: point file %.1f MB, %zu placemarks, median %.3f s (cpu %.3f s); area "
                "file %.1f MB, %zu placemarks, median %.3f s (cpu %.3f s) (target < 10 s each)\n",
                kAddresses, kFound, pointFile.mb, pointFile.marks, points[1].wall, points[1].cpu, areaFile.mb,
                areaFile.marks, areas[1].wall, areas[1].cpu);
    return points[1].wall < 10 && areas[1].wall < 10 ? 0 : 1;
}
