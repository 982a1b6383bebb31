// The address list with the yearly sales table of each address ("Umsatzliste", form group "2000UMS") for
// 1,000 addresses marked in the address list, each with ten yearly statistics rows (10,000 rows), to a
// PDF file as a clerk prints it; against the same number of rows printed as a plain list: the plain
// address list ("2000", the frame's own row print with the same address fields on each row) of 10,000
// addresses. Target: the sales list at most 1.5 times the plain list, measured in one run. A plain
// program; prints the median wall time of three runs of each and the rows printed. OXA_BENCH_DIR keeps
// the installation between runs.
//
//   bench_addresssales
#include "bench/benchwrite.h"
#include "W32/lists/addresslists.h"
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/output/llbinding.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/shell/genfname.h"
#include "bench/listprint.h"
#include "bench/listsession.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/registry.h"
#include "platform/xbp/guithread.h"

#include <QtGlobal>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace fsys = std::filesystem;
using xb::Value;
namespace dbe = xb::dbe;

namespace {

constexpr uint32_t kAddresses = 1000, kYears = 10, kAllAddresses = kAddresses * kYears;

std::string addressRef(uint32_t i)
{
    char ref[16];
    std::snprintf(ref, sizeof ref, "B%09u", i + 1);
    return ref;
}

void address(uint32_t i)
{
    char number[8];
    std::snprintf(number, sizeof number, "%05u", 20000 + i);
    dbe::FieldPut("DATAREFNR", Value(addressRef(i)));
    dbe::FieldPut("KUNR", Value(number));
    dbe::FieldPut("FLAGKUNDE", Value("J"));
    dbe::FieldPut("NAME", Value("Buchhandlung " + std::to_string(i + 1)));
    dbe::FieldPut("STRASSE", Value("Marktplatz " + std::to_string(i % 90 + 1)));
    dbe::FieldPut("PLZ", Value(std::to_string(10000 + i * 7 % 89999)));
    dbe::FieldPut("ORT", Value(i % 3 ? "Leipzig" : "Dresden"));
    dbe::FieldPut("LCODE", Value(i % 10 ? "D" : "A"));
}

// The ten yearly rows of every bench address, appended once.
bool salesRows()
{
    const std::string path = zem::GenFname("WkUmsatz", Value("M"), Value("D"));
    if (!dbe::DbUseArea(true, "FOXCDX", path, "FILLUMS", false, false))
        return false;
    const bool filled = dbe::LastRec() >= kAddresses * kYears;
    const int year = xb::Date::today().year();
    for (uint32_t i = 0; !filled && i < kAddresses; ++i)
        for (uint32_t k = 0; k < kYears; ++k) {
            benchwrite::must(dbe::DbAppend());
            dbe::FieldPut("DATAREFNRD", Value(addressRef(i)));
            dbe::FieldPut("ZUSATZ", Value("JAHR"));
            dbe::FieldPut("MONAT", Value("  "));
            dbe::FieldPut("JAHR", Value(std::to_string(year - int(k))));
            dbe::FieldPut("UMSATZ", Value(double((i * 37 + k * 11) % 5000) + 0.35));
            dbe::FieldPut("MENGE", Value(double((i + k) % 40 + 1)));
        }
    dbe::DbCommit();
    dbe::DbCloseArea();
    return true;
}

double seconds(const std::function<void()>& run)
{
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    xb::xbp::ensureGuiApplication();
    if (!listbench::openSession("oxa-bench-addresssales", "ADRESSEN", "M", kAllAddresses, address) || !salesRows())
        return 1;
    // The address list with the bench's first 1,000 addresses marked.
    dbe::WorkArea* list = nullptr;
    auto browse = listbench::openAddressList(list);
    if (!browse)
        return 1;
    std::vector<Value> marks;
    for (list->goTop(); !list->eof(); list->skip(1))
        if (const std::string ref = list->fieldGet(list->fieldPos("DATAREFNR")).toStr();
            ref[0] == 'B' && std::stoul(ref.substr(1)) <= kAddresses)
            marks.emplace_back(double(list->recNo()));
    list->goTop();
    if (marks.size() != kAddresses)
        return 1;
    zem::ZemDef().set(zem::ZD::ZemChartGruppe, Value(true));

    const fsys::path pdf = fsys::path(benchdir::directory("oxa-bench-addresssales")) / "liste.pdf";
    listbench::printToPdf(pdf);
    long printed = 0;
    const int printFields = zem::llRowOf("LlPrintFields");
    zem::setLlCallObserver([&](int row, xb::Args, const Value& answer) { printed += row == printFields && answer.toNum() == 0; });

    const auto salesList = [&] {
        browse->m(zem::TB::MArkArrTb) = Value::array(marks);
        w32::lists::AlAdrFunc(Value("2000UMS"), Value(false), Value("UMSATZLISTE"), Value("Umsatzliste"), Value(),
                              Value(), Value(), Value(), Value(false), Value(), Value(true));
    };
    const auto plainList = [&] {
        browse->m(zem::TB::MArkArrTb) = Value::array();
        w32::lists::AlAdrFunc(Value("2000"), Value(false), Value("ADRLISTE"), Value("Adressliste"), Value());
    };
    std::vector<double> sales, plain;
    long salesRowsPrinted = 0, plainRowsPrinted = 0;
    for (int round = 0; round < 3; ++round) {
        fsys::remove(pdf);
        printed = 0;
        sales.push_back(seconds(salesList));
        salesRowsPrinted = printed;
        fsys::remove(pdf);
        printed = 0;
        plain.push_back(seconds(plainList));
        plainRowsPrinted = printed;
    }
    std::sort(sales.begin(), sales.end());
    std::sort(plain.begin(), plain.end());
    const double ratio = sales[1] / plain[1];
    std::printf("sales list of %u marked addresses to PDF: %ld rows, median %.3f s; plain address list: %ld rows, "
                "median %.3f s; ratio %.2f (target <= 1.5)\n",
                kAddresses, salesRowsPrinted, sales[1], plainRowsPrinted, plain[1], ratio);
    return salesRowsPrinted == long(kAddresses * kYears) && plainRowsPrinted >= long(kAllAddresses) ? 0 : 1;
}
