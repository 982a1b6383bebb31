// The maps of a task's addresses: 100,000 addresses over 8,000 postcodes, of which the task found 20,000,
// written as the point file (with the sales folder) and as the area file (each postcode with a 60-point
// outline). Target: each under 10 s. A plain program; prints the median wall time of three runs of each,
// the file sizes and the placemarks written. OXA_BENCH_DIR keeps the installation between runs.
//
//   bench_kmlmaps
#include "W32/statistics/kmlexport.h"
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/browsetools/tbget.h"
#include "WFUNX/shell/genfname.h"
#include "WFUNX/tasks/tasklist.h"
#include "bench/listprint.h"
#include "bench/listsession.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"
#include "platform/os/desktop.h"
#include "platform/xbp/guithread.h"

#include <QtGlobal>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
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
        dbe::DbAppend();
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

double seconds(const std::function<void()>& run)
{
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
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
    dbe::WorkArea* list = nullptr;
    auto browse = listbench::openAddressList(list);
    if (!browse)
        return 1;
    zem::TBShowTask(Value(browse));
    listbench::settle();
    auto tasks = zem::XbpZemBrowse::of(zem::Tbget(Value(w32::statistics::kTaskListBrowse)));
    dbe::WorkArea* task = tasks ? dbe::areaByAlias(tasks->alias()) : nullptr;
    if (!task)
        return 1;
    for (task->goTop(); !task->eof(); task->skip())
        if (task->fieldGet(task->fieldPos("DATAREFNR")).toStr() == kTaskRef)
            break;
    if (task->eof())
        return 1;

    std::string pointFile, areaFile;
    std::vector<double> points, areas;
    for (int round = 0; round < 3; ++round) {
        points.push_back(seconds([&] { pointFile = w32::statistics::ZemShowGe(Value("2000")); }));
        areas.push_back(seconds([&] { areaFile = w32::statistics::ZemShowPolyGe(Value("2000")); }));
    }
    if (pointFile.empty() || areaFile.empty())
        return 1;
    std::sort(points.begin(), points.end());
    std::sort(areas.begin(), areas.end());
    const size_t pointMarks = placemarks(pointFile), areaMarks = placemarks(areaFile);
    std::printf("%u addresses, %u found: point file %.1f MB, %zu placemarks, median %.3f s; area file %.1f MB, "
                "%zu placemarks, median %.3f s (target < 10 s each)\n",
                kAddresses, kFound, double(fsys::file_size(pointFile)) / 1e6, pointMarks, points[1],
                double(fsys::file_size(areaFile)) / 1e6, areaMarks, areas[1]);
    return points[1] < 10 && areas[1] < 10 ? 0 : 1;
}
