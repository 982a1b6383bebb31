// The receivables lists over large tables, each to a PDF file as a clerk prints it (print dialog
// answered, progress display shown): the invoice archive of 100,000 invoices with a one-month range on the
// invoice date (the walk starts at the month), and the payments of one month out of 100,000 payments (the
// range as a filter). Target: under 3 s each. A plain program; prints the median wall time of three runs,
// the rows printed and the archive records the walk read.
//
//   bench_lists [records]
#include "bench/benchwrite.h"
#include "W32/lists/listframe.h"
#include "W32/lists/receivables.h"
#include "WFUNX/controls/xbpget.h"
#include "WFUNX/output/printdialog.h"
#include "WFUNX/shell/messagebox.h"
#include "WFUNX/shell/genfname.h"
#include "WFUNX/shell/zemdef.h"
#include "WFUNX/testsupport/runtime.h"
#include "app/registerall.h"
#include "bench/benchinstall.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"
#include "platform/tools/dates.h"
#include "platform/xbp/appevent.h"
#include "platform/xbp/guithread.h"
#include "platform/xbp/stddialogs.h"

#include <QDialog>
#include <QFileDialog>
#include <QtGlobal>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <unistd.h>

namespace fsys = std::filesystem;
using xb::Value;
namespace dbe = xb::dbe;

namespace {

// The dictionary text of a repository table without its demo rows.
std::string tableText(const char* name)
{
    std::ifstream in(fsys::path(OXA_SOURCE_DIR) / "install/dictionary" / (std::string(name) + ".txt"));
    std::string text, line;
    while (std::getline(in, line))
        if (!line.starts_with("+"))
            text += line + "\n";
    return text;
}

void fill(const char* table, long records, bool invoices)
{
    if (!dbe::DbUseArea(true, "FOXCDX", zem::GenFname(table, Value("M"), Value("D")), "FILL", false))
        std::exit(1);
    for (long r = 0; r < records; ++r) {
        benchwrite::must(dbe::DbAppend());
        // Fifty months from January 2022, the records of a month together as an archive grows.
        const int month = int(r * 50 / records);
        const xb::Date day = xb::Date::fromYmd(2022 + month / 12, 1 + month % 12, 1 + int(r % 28));
        dbe::FieldPut("RECHNUNG", Value(std::to_string(100000 + r)));
        dbe::FieldPut("DATUM", Value(day));
        dbe::FieldPut("DATAREFNRK", Value(std::string("0000000") + std::to_string(101 + r % 4)));
        dbe::FieldPut("SUMMEB", Value(double(r % 1000) + 0.5));
        if (!invoices)
            dbe::FieldPut("RDATUM", Value(day));
    }
    dbe::DbCloseArea();
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    xb::xbp::ensureGuiApplication();
    const long records = argc > 1 ? std::atol(argv[1]) : 100000;
    oxa::test::registerRuntime();
    oxa::registerAllFunctions();
    zem::ZemDef().Initclass();
    zem::ZemDef().set(zem::ZD::User, "BENCH");
    zem::ZemDef().set(zem::ZD::UserNr, "7");

    const fsys::path root = fsys::temp_directory_path() / ("oxa-bench-lists-" + std::to_string(::getpid()));
    fsys::remove_all(root);
    fsys::create_directories(root / "install");
    fsys::copy(fsys::path(OXA_SOURCE_DIR) / "install/vorlagen", root / "install/vorlagen");
    if (!benchinstall::make(root,
                            {"DSTRUCD.txt", "DSTRUCS.txt", "RUNERROR.txt", "DATAREF.txt", "PLFORMAT.txt", "SELPROFI.txt",
                             "ADRESSEN.txt", "AZADR.txt", "MVALUES.txt", "WZLGEIN.txt", "USERDEF.txt"},
                            "WHRECH", tableText("WHRECH")))
        return 1;
    fill("WHRECH", records, true);
    fill("WZLGEIN", records, false);
    // The last print of each form went to a PDF file: the run starts there.
    const fsys::path defaults = fsys::path(zem::GenFname("USER", Value("S"), Value(" "))) / "BENCH" / "M0001";
    fsys::create_directories(defaults);
    for (const char* form : {"RECHNUNGSLISTE.LST", "ZAHLUNGSLISTE.LST"})
        std::ofstream(defaults / (std::string(form) + ".ausgabe")) << "Ziel=PDF\n";
    fsys::current_path(root);
    const fsys::path pdf = root / "liste.pdf";

    // The dialog: March 2024 in the date criteria, the invoice date as sort; then OK. The save dialog
    // takes the PDF's name.
    std::string sort;
    zem::setPrintDialogHook([&](const zem::PrintDialogView& v) {
        for (const auto& r : v.criteria)
            if (auto f = zem::XbpGet::of(Value(r.control))) {
                const bool from = r.label.find("von") != std::string::npos, to = r.label.find("bis") != std::string::npos;
                if (!from && !to)
                    continue;
                const xb::Date day = from ? xb::Date::fromYmd(2024, 3, 1) : xb::Date::fromYmd(2024, 3, 31);
                f->m(zem::GM::value) = Value(day);
                f->SetEditBuffer(Value(xb::dtoc(day)));
            }
        for (const auto& r : v.rows)
            if (r.label == "Sortierfolge : " && !sort.empty())
                if (auto combo = std::dynamic_pointer_cast<xb::xbp::XbpComboBox>(r.control))
                    combo->setEditBuffer(sort);
        xb::xbp::postAppEvent(xb::xbe::P_Keyboard, Value(13), Value(), v.ok);
    });
    xb::xbp::setStandardDialogHook([&](QWidget* w) {
        if (auto* save = qobject_cast<QFileDialog*>(w)) {
            save->selectFile(QString::fromStdString(pdf.string()));
            static_cast<QDialog*>(save)->accept();
        } else if (auto* d = qobject_cast<QDialog*>(w)) {
            d->reject();
        }
    });
    // A bench never waits for a person: a message is printed and answered "no".
    zem::setMessageBoxFn([](const zem::MessageBox& m) {
        std::fprintf(stderr, "message %d: %s\n", m.id, m.text.c_str());
        return 0;
    });
    long rows = 0;
    w32::lists::setListRowHook([&](int, int) { ++rows; });

    struct List {
        const char* what;
        void (*setUp)(const Value&, const Value&, const Value&, const Value&);
        const char *group, *project, *sort;
    } lists[] = {
        {"invoice archive, one month on the invoice date", w32::lists::WlRechHFunc, "1551", "RECHNUNGSLISTE",
         "Rechnungsdatum"},
        {"payments of one month", w32::lists::WlZEFunc, "1552", "ZAHLUNGSLISTE", ""},
    };
    bool ok = true;
    for (const List& l : lists) {
        sort = l.sort;
        std::vector<double> walls;
        for (int round = 0; round < 3; ++round) {
            fsys::remove(pdf);
            rows = 0;
            const auto start = std::chrono::steady_clock::now();
            l.setUp(Value(l.group), Value(false), Value(l.project), Value(l.what));
            walls.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        std::sort(walls.begin(), walls.end());
        const bool written = fsys::exists(pdf);
        ok = ok && written && rows > 0;
        std::printf("%s of %ld records to PDF: %ld rows, median %.3f s, best %.3f s (target < 3 s); PDF %ju bytes\n",
                    l.what, records, rows, walls[1], walls.front(), uintmax_t(written ? fsys::file_size(pdf) : 0));
    }
    fsys::current_path(fsys::temp_directory_path());
    fsys::remove_all(root);
    return ok ? 0 : 1;
}
