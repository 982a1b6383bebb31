/*
 * Turns the result of an address selection into a KML map file and hands it to the desktop. Both
 * exports take their inputs from prepare, gather one entry per postcode in memory, and write the
 * file only after the walk is complete. ZemShowGe walks the address list and sets points;
 * ZemShowPolyGe walks the result table and draws postcode areas coloured by count class. The
 * address work area is shared with the open list, so KeepPosition restores its order and record on
 * every return. Failures end in an empty file name, and each line written is checked.
 */
#include "W32/statistics/kmlexport.h"

#include "W32/statistics/kmlwriter.h"
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/browsetools/tbget.h"
#include "WFUNX/controls/progressbar.h"
#include "WFUNX/mask/dispmess.h"
#include "WFUNX/shell/alternate.h"
#include "WFUNX/shell/genfname.h"
#include "WFUNX/shell/memotext.h"
#include "WFUNX/shell/messages.h"
#include "WFUNX/shell/quiettable.h"
#include "WFUNX/shell/shelltable.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/order.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/callstack.h"
#include "platform/macro/registry.h"
#include "platform/os/desktop.h"
#include "platform/tools/files.h"
#include "platform/tools/format.h"
#include "platform/value/text.h"
#include "platform/xbp/controls.h"
#include "platform/xbp/dialog.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <unordered_map>

namespace w32::statistics {

using zem::TB;
using zem::ZD;
namespace dbe = xb::dbe;
namespace xbp = xb::xbp;

namespace {

constexpr const char* kInfoTitle = "Erstellung GEO Datei";
constexpr const char* kCountFolder = "Ansicht Anzahl Adressen";
constexpr const char* kSalesFolder = "Ansicht nach Umsatz";
constexpr const char* kAreaFolder = "Verteilung nach Anzahl Kunden";

// A position of 0 means the table lacks the field; it then reads as an empty text, and in number
// below as 0.
std::string text(dbe::WorkArea& wa, int pos) { return pos > 0 ? wa.fieldGet(pos).toStr() : std::string(); }
double number(dbe::WorkArea& wa, int pos) { return pos > 0 ? wa.fieldGet(pos).toNum() : 0.0; }

// The address list's order and record as the export found them, given back on every way out.
class KeepPosition {
public:
    // A null area is accepted and makes the whole object do nothing.
    explicit KeepPosition(dbe::WorkArea* wa) : wa_(wa)
    {
        if (!wa_)
            return;
        orders_ = dbe::OrderLayer::of(*wa_);
        order_ = orders_ ? orders_->focus() : 0;
        recno_ = wa_->recNo();
    }
    ~KeepPosition()
    {
        if (!wa_)
            return;
        // The order comes back first and only if it was changed; the record is set last, so that
        // it has the final word on the position.
        if (orders_ && orders_->focus() != order_)
            orders_->setFocus(*wa_, order_);
        wa_->goTo(recno_);
    }
    KeepPosition(const KeepPosition&) = delete;
    KeepPosition& operator=(const KeepPosition&) = delete;

private:
    dbe::WorkArea* wa_;
    dbe::OrderLayer* orders_ = nullptr;
    int order_ = 0;
    uint32_t recno_ = 0;
};

// What both exports start from: the address list's work area and the task list with its current task.
struct Start {
    std::shared_ptr<zem::XbpZemBrowse> addresses;
    // The area pointers are borrowed from the engine: they are good only while the lists keep
    // their tables open.
    dbe::WorkArea* addressArea = nullptr;
    std::string taskAlias;
    dbe::WorkArea* taskArea = nullptr;
    Value taskWindow;
    std::string taskName;
    std::string refNr;
    std::string file;  // temp/<user>/<task name>.kml
};

std::string userFolder()
{
    const std::string user = xb::trimBlanks(zem::ZemDef().getStr(ZD::User));
    // A user name that cannot serve as a plain folder name is left out of the path, so the file
    // goes to temp itself. User "anna" gives temp/anna.
    return zem::isPlainFolderName(user) ? "temp/" + user : "temp";
}

// Fills s step by step and returns false at the first thing that is missing, so s may be half
// filled then and must not be used. A blank mask name ends silently, the other cases with a
// message.
bool prepare(const Value& mask, const Value& browseNr, Start& s)
{
    const std::string name = mask.isString() ? xb::trimBlanks(mask.asStr()) : std::string();
    if (name.empty())
        return false;
    // Without a browse number the mask name supplies it: mask "2000" stands for browse 2000.
    const Value number = browseNr.isNumeric() ? browseNr : Value(xb::xbVal(name).toNum());
    s.addresses = zem::XbpZemBrowse::of(zem::Tbget(number));
    auto tasks = zem::XbpZemBrowse::of(zem::Tbget(Value(kTaskListBrowse)));
    s.addressArea = s.addresses ? dbe::areaByAlias(s.addresses->alias()) : nullptr;
    s.taskAlias = tasks ? tasks->alias() : std::string();
    s.taskArea = s.taskAlias.empty() ? nullptr : dbe::areaByAlias(s.taskAlias);
    // An empty task list is treated like a closed one, because there is no current task to read
    // the name and reference from.
    if (!s.addressArea || !s.taskArea || s.taskArea->eof()) {
        zem::Mess(Value(kmlmsg::ListNotOpen));
        return false;
    }
    s.taskWindow = tasks->m(TB::DialogObj);
    s.taskName = xb::trimBlanks(text(*s.taskArea, s.taskArea->fieldPos("BEZEICH")));
    s.refNr = xb::trimBlanks(text(*s.taskArea, s.taskArea->fieldPos("DATAREFNR")));
    // Checked before any table is opened, since the task's name becomes the file name.
    const std::string file = kmlFileName(s.taskName);
    if (file.empty()) {
        zem::Mess(Value(kmlmsg::BadTaskName), Value(s.taskName));
        return false;
    }
    s.file = userFolder() + "/" + file;
    return true;
}

// The task's result table, open in a work area of its own for the export. A missing table means the
// task never ran to its end: message 90.
std::unique_ptr<zem::ShellTable> openResult(const Start& s)
{
    // The table's name hangs on the task's reference: 123 leads to SEL123.
    const std::string table = "SEL" + s.refNr;
    if (!xb::fileExists(zem::GenFname(table, Value("M")))) {
        zem::Mess(Value(kmlmsg::NoResult), Value(s.taskName));
        return nullptr;
    }
    auto result = std::make_unique<zem::ShellTable>(table, "KMLSEL", "M");
    if (!result->ok())
        return nullptr;
    return result;
}

// A reference table of the configuration directory; message 2761 naming it when it cannot be opened.
std::unique_ptr<zem::QuietTable> openReference(const char* table, const char* alias)
{
    auto t = std::make_unique<zem::QuietTable>(table, alias, "C");
    if (t->ok())
        return t;
    zem::Mess(Value(kmlmsg::CannotOpen), Value(table));
    return nullptr;
}

// Makes the folder and creates the file empty, so that a file that cannot be written is reported
// (message 2761 naming it) before anything is written.
bool createFile(const std::string& file)
{
    // The error code overload does not throw. A folder that could not be made shows itself when
    // the file below cannot be opened.
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(file).parent_path(), ec);
    // Truncation empties an earlier export of the same task at this point, which is why callers
    // come here only after gathering their data.
    std::ofstream probe(file, std::ios::binary | std::ios::trunc);
    if (probe)
        return true;
    zem::Mess(Value(kmlmsg::CannotOpen), Value(file));
    return false;
}

// The progress of a walk on the task window, with the wait pointer on every mask.
class Progress {
public:
    Progress(const Value& window, double max) : window_(window)
    {
        // The wait state starts before the bar and does not depend on it; the destructor ends it
        // in both cases.
        zem::ZemDef().ZemStartWait(window_);
        auto owner = xbp::partFromValue(window_);
        // Without a window part there is no bar, and step then does nothing.
        if (!owner)
            return;
        bar_ = std::make_shared<zem::ProgressBar>();
        auto dialog = std::dynamic_pointer_cast<xbp::XbpDialog>(owner);
        // In a dialog the bar sits in the drawing area; another kind of part carries it itself.
        bar_->createBar(dialog ? dialog->drawingArea() : owner, owner);
        bar_->Title = "";
        bar_->TitleObj = window_;
        bar_->setMinimum(Value(1));
        // The range starts at 1, so an empty walk with a maximum of 0 is raised to 1 to keep the
        // range valid.
        bar_->setMaximum(Value(std::max(1.0, max)));
        bar_->setCurrent(Value(1));
    }
    ~Progress()
    {
        // The bar goes before the wait state ends, the reverse of the order in which they were set
        // up.
        if (bar_)
            bar_->destroy();
        zem::ZemDef().ZemEndWait(window_);
    }
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;
    void step()
    {
        if (bar_)
            bar_->increment(1.0);
    }

private:
    Value window_;
    std::shared_ptr<zem::ProgressBar> bar_;
};

// The information window "Erstellung GEO Datei" while the placemarks are written.
class Info {
public:
    // The handle returned here ties the later detail lines and the closing to this one window.
    explicit Info(const Value& owner) : line_(zem::ZemDispMess(Value(kInfoTitle), owner)) {}
    ~Info() { zem::ZemDispMessClose(line_); }
    Info(const Info&) = delete;
    Info& operator=(const Info&) = delete;
    void show(const std::string& detail) { zem::ZemDispDetails(Value(detail), line_); }

private:
    Value line_;
};

// Opens the written file with the desktop's handler.
void handToDesktop(const std::string& file)
{
    xb::os::desktopOpen(xb::os::classifyLink(file));
}

// Writes the document through fill between opening and closing the alternate file; the file is removed
// when a line could not be written.
bool writeDocument(const std::string& file, const std::function<bool()>& fill)
{
    if (!zem::NeAlternate(Value(file), false, Value("UTF-8")))
        return false;
    const bool ok = fill();
    // The call without arguments closes the file. It runs after a failed fill as well, so the
    // output is not left redirected.
    zem::NeAlternate();
    return ok;
}

std::string seekKey(const std::string& text, dbe::WorkArea& wa, int pos)
{
    // Padded to the field's width the key covers the whole field: "123" then cannot match as the
    // mere beginning of "1234".
    return pos > 0 ? xb::padR(text, wa.field(pos).len) : text;
}

// The end of a run that left selected addresses off the map: the installation brings the positions of
// a few postcodes only, so the clerk learns how many are missing.
void reportUnplaced(long unplaced)
{
    // Singular and plural need different German wording; with 0 nothing is shown.
    if (unplaced == 1)
        zem::Mess(Value(kmlmsg::Unplaced), Value("1 Adresse hat"));
    else if (unplaced > 1)
        zem::Mess(Value(kmlmsg::Unplaced), Value(std::to_string(unplaced) + " Adressen haben"));
}

// One postcode of the points.
struct PointEntry {
    // geoRecord remembers where the postcode was found, so the writing can return there without a
    // second seek. bestName and bestSales belong to the same address.
    std::string postcode;
    long count = 0;
    double sales = 0;
    std::string bestName;
    double bestSales = 0;
    uint32_t geoRecord = 0;
};

}  // namespace

// "Kunden Nord" gives "Kunden Nord.kml", while "a/b" and "a..b" give "". The name must stay a
// single path element inside the user's folder.
std::string kmlFileName(const std::string& taskName)
{
    const std::string name = xb::trimBlanks(taskName);
    if (name.empty() || name.find("..") != std::string::npos)
        return {};
    for (char c : name)
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return {};
    return name + ".kml";
}

// Returns the path of the written file, or "" when any step fails. The stages run in a fixed
// order: open, gather, create, write, show.
std::string ZemShowGe(const Value& mask, const Value& browseNr, const Value& salesFolder)
{
    OXA_PROC("ZEMSHOWGE");
    Start s;
    if (!prepare(mask, browseNr, s))
        return {};
    // Only an explicit false drops the sales folder; a missing argument or one of another type
    // keeps it.
    const bool withSales = salesFolder.isLogical() ? salesFolder.asBool() : true;
    // Set up before the walk, because the loop below moves the very record the user sees in the
    // list.
    KeepPosition keep(s.addressArea);
    auto result = openResult(s);
    if (!result)
        return {};
    auto geo = openReference("GEO", "KMLGEO");
    if (!geo)
        return {};
    dbe::WorkArea* sel = dbe::areaByAlias(result->alias());
    dbe::WorkArea* geoArea = dbe::areaByAlias(geo->alias());
    if (!sel || !geoArea)
        return {};
    dbe::WorkArea& adr = *s.addressArea;
    const int refPos = adr.fieldPos("DATAREFNR"), plzPos = adr.fieldPos("PLZ"), namePos = adr.fieldPos("NAME");
    const int salesPos = sel->fieldPos("UMSATZ"), selRefPos = sel->fieldPos("REFERENZ");
    const int geoKeyPos = geoArea->fieldPos("PLZ");
    const int lonPos = geoArea->fieldPos("LAENGGRAD"), latPos = geoArea->fieldPos("BREITGRAD");

    std::vector<PointEntry> list;
    std::unordered_map<std::string, size_t> byPostcode;
    long unplaced = 0;
    {
        // The block ends the progress bar and its wait state before the writing opens its own
        // information window.
        Progress progress(s.taskWindow, double(adr.lastRec()));
        for (adr.goTop(); !adr.eof(); adr.skip()) {
            progress.step();
            // An address outside the selection is no gap in the map, so it is passed over without
            // being counted.
            if (!sel->seek(Value(seekKey(text(adr, refPos), *sel, selRefPos))) || !sel->found())
                continue;
            const std::string postcode = kmlPostcode(text(adr, plzPos));
            // Selected but without a known position: it is counted for the closing message and
            // gets no point.
            if (!geoArea->seek(Value(seekKey(postcode, *geoArea, geoKeyPos))) || !geoArea->found()) {
                ++unplaced;
                continue;
            }
            const double sales = withSales ? number(*sel, salesPos) : 0.0;
            // The map holds indexes into list, which stay right when the vector grows. list.size()
            // is taken before the push below and so is the index of the new entry.
            auto [it, added] = byPostcode.try_emplace(postcode, list.size());
            if (added) {
                list.push_back({postcode, 1, sales, text(adr, namePos), sales, geoArea->recNo()});
                continue;
            }
            PointEntry& e = list[it->second];
            ++e.count;
            if (withSales) {
                e.sales += sales;
                // A strict comparison keeps the first of equals. Sales of 100, 250 and 250 in one
                // postcode give a count of 3, a sum of 600 and the second address as the best.
                if (e.bestSales < sales) {
                    e.bestName = text(adr, namePos);
                    e.bestSales = sales;
                }
            }
        }
    }
    if (!createFile(s.file))
        return {};
    auto point = [&](const PointEntry& e) {
        // The walk left the position table on some other record, so each point goes back to its
        // own. KML wants longitude before latitude, then the height, here 0.
        geoArea->goTo(e.geoRecord);
        return "<coordinates>" + kmlText(xb::trimBlanks(text(*geoArea, lonPos))) + "," +
               kmlText(xb::trimBlanks(text(*geoArea, latPos))) + ",0</coordinates>";
    };
    const bool written = writeDocument(s.file, [&] {
        // Every writer returns whether it succeeded, and the chained tests stop at the first
        // failure, which becomes the result of the whole document.
        if (!ZemGenGeheader(s.taskAlias) || !ZemGenGetag() || !ZemGenGeFolder(kCountFolder, false))
            return false;
        Info info(s.taskWindow);
        for (const PointEntry& e : list) {
            info.show("Anzahl " + e.postcode);
            const std::string what = e.count == 1 ? "1 Adresse" : kmlCount(e.count) + " Adressen";
            // These placemarks start hidden. Those of the sales folder carry no visibility line
            // and so fall under KML's default, which is visible.
            if (!kmlLine(7, "<Placemark>") || !kmlLine(10, "<visibility>0</visibility>") ||
                !kmlLine(10, "<description>PLZ " + kmlText(e.postcode + what) + "</description>") ||
                !kmlLine(10, std::string("<styleUrl>") + kmlCountStyle(e.count) + "</styleUrl>") ||
                !kmlLine(10, "<Point>") || !kmlLine(15, point(e)) || !kmlLine(10, "</Point>") ||
                !kmlLine(6, "</Placemark>"))
                return false;
        }
        if (!kmlLine(5, "</Folder>"))
            return false;
        if (withSales) {
            if (!ZemGenGeFolder(kSalesFolder, true))
                return false;
            // The same entries are written a second time with another text and style, so a
            // postcode has one placemark in each folder.
            for (const PointEntry& e : list) {
                info.show("Umsatz " + e.postcode);
                // The best name's "&" has always become a blank here; the rest is escaped as any text.
                std::string best = xb::trimBlanks(e.bestName);
                std::replace(best.begin(), best.end(), '&', ' ');
                const std::string description = e.postcode + kmlAmount(e.sales) + " Euro Umsatz Bester Kunde :" +
                                                best + " mit " + kmlAmount(e.bestSales) + "Euro Umsatz ";
                if (!kmlLine(7, "<Placemark>") ||
                    !kmlLine(10, "<description>PLZ " + kmlText(description) + "</description>") ||
                    !kmlLine(10, std::string("<styleUrl>") + kmlSalesStyle(e.sales) + "</styleUrl>") ||
                    !kmlLine(10, "<Point>") || !kmlLine(15, point(e)) || !kmlLine(10, "</Point>") ||
                    !kmlLine(6, "</Placemark>"))
                    return false;
            }
            if (!kmlLine(5, "</Folder>"))
                return false;
        }
        return ZemGenGeEnd();
    });
    // After a failed write neither the desktop nor the closing message about missing positions is
    // reached.
    if (!written)
        return {};
    handToDesktop(s.file);
    reportUnplaced(unplaced);
    return s.file;
}

// Starts from the result table and looks up each address, the reverse of ZemShowGe. The order of
// entries therefore comes from the sort below and not from the list.
std::string ZemShowPolyGe(const Value& mask, const Value& browseNr)
{
    OXA_PROC("ZEMSHOWPOLYGE");
    Start s;
    if (!prepare(mask, browseNr, s))
        return {};
    KeepPosition keep(s.addressArea);
    dbe::WorkArea& adr = *s.addressArea;
    dbe::OrderLayer* orders = dbe::OrderLayer::of(adr);
    // Addresses are sought by reference here, so without this order the export cannot work and
    // stops before opening any table.
    const int byRef = orders ? orders->orderByName("ADRDREF") : 0;
    if (byRef <= 0) {
        zem::Mess(Value(kmlmsg::CannotOpen), Value("Adressen (ADRDREF)"));
        return {};
    }
    auto result = openResult(s);
    if (!result)
        return {};
    auto geopoly = openReference("GEOPOLY", "KMLGEOPOLY");
    if (!geopoly)
        return {};
    auto gis = openReference("GISPARA", "KMLGISPARA");
    if (!gis)
        return {};
    dbe::WorkArea* sel = dbe::areaByAlias(result->alias());
    dbe::WorkArea* poly = dbe::areaByAlias(geopoly->alias());
    dbe::WorkArea* gisArea = dbe::areaByAlias(gis->alias());
    if (!sel || !poly || !gisArea)
        return {};
    // Postcodes are sought in GEOPLZ where it exists; otherwise the table stays in the order its
    // opening left.
    if (dbe::OrderLayer* po = dbe::OrderLayer::of(*poly))
        if (const int tag = po->orderByName("GEOPLZ"); tag > 0)
            po->setFocus(*poly, tag);

    // Both vectors take one entry from each row, so the same index means the same class and colour
    // in both.
    std::vector<GisClass> salesClasses, countClasses;
    const int vonPos = gisArea->fieldPos("ANZAHLVON"), bisPos = gisArea->fieldPos("ANZAHLBIS");
    const int uvonPos = gisArea->fieldPos("UMSATZVON"), ubisPos = gisArea->fieldPos("UMSATZBIS");
    const int aPos = gisArea->fieldPos("ALPHA"), rPos = gisArea->fieldPos("ROT"), gPos = gisArea->fieldPos("GRUEN"),
              bPos = gisArea->fieldPos("BLAU");
    gis->forEach([&] {
        const std::string colour = kmlColour(number(*gisArea, aPos), number(*gisArea, rPos),
                                             number(*gisArea, gPos), number(*gisArea, bPos));
        salesClasses.push_back({number(*gisArea, uvonPos), number(*gisArea, ubisPos), colour});
        countClasses.push_back({number(*gisArea, vonPos), number(*gisArea, bisPos), colour});
    });

    // Switched only after the last table is open; keep gives the list its former order back.
    orders->setFocus(adr, byRef);
    const int refPos = adr.fieldPos("DATAREFNR"), plzPos = adr.fieldPos("PLZ");
    const int selRefPos = sel->fieldPos("REFERENZ"), polyKeyPos = poly->fieldPos("PLZ");
    struct AreaEntry {
        std::string postcode;
        long count = 0;
        uint32_t record = 0;
    };
    std::vector<AreaEntry> list;
    std::unordered_map<std::string, size_t> byPostcode;
    long unplaced = 0;
    {
        const int ergebnis = s.taskArea->fieldPos("ERGEBNIS");
        // The stored hits serve only to size the progress bar. If they do not form an array, the
        // maximum falls back to 1, and the walk is unaffected.
        const Value hits = zem::MemotoA(text(*s.taskArea, ergebnis));
        Progress progress(s.taskWindow, double(hits.isArray() ? hits.arrayLen() : 0));
        // The result table in record order: its rows, whatever its index says.
        const uint32_t rows = sel->lastRec();
        // Record numbers start at 1. Rows that are deleted or cannot be reached are left out and
        // do not move the bar.
        for (uint32_t r = 1; r <= rows; ++r) {
            if (!sel->goTo(r) || sel->deleted())
                continue;
            progress.step();
            // A result row whose address no longer exists is dropped without counting as unplaced,
            // since there is no address left to report.
            if (!adr.seek(Value(seekKey(xb::trimBlanks(text(*sel, selRefPos)), adr, refPos))) || !adr.found())
                continue;
            const std::string postcode = kmlPostcode(text(adr, plzPos));
            // A blank postcode is settled before the seek and counts as unplaced, the same as one
            // without an outline.
            if (xb::trimBlanks(postcode).empty() || !poly->seek(Value(seekKey(postcode, *poly, polyKeyPos))) ||
                !poly->found()) {
                ++unplaced;
                continue;
            }
            // As with the points, the map gives the entry's index: the first address of a postcode
            // creates it with a count of 1, later ones only raise the count.
            auto [it, added] = byPostcode.try_emplace(postcode, list.size());
            if (added)
                list.push_back({postcode, 1, poly->recNo()});
            else
                ++list[it->second].count;
        }
    }
    // Sorting makes the indexes in byPostcode stale, so the map must not be used from here on.
    // Postcodes compare as text, which puts "01067" before "10115".
    std::sort(list.begin(), list.end(), [](const AreaEntry& a, const AreaEntry& b) { return a.postcode < b.postcode; });
    if (!createFile(s.file))
        return {};
    // An area may consist of up to four separate outlines. The first belongs to the placemark with
    // name and style, the others follow below.
    const int outlines[] = {poly->fieldPos("POLYGONDAT"), poly->fieldPos("POLYDAT2"), poly->fieldPos("POLYDAT3"),
                            poly->fieldPos("POLYDAT4")};
    // Writes one complete ring, and stops at the first line that fails.
    auto polygon = [&](const std::string& coordinates) {
        return kmlLine(9, "<Polygon>") && kmlLine(15, "<tessellate>1</tessellate>") &&
               kmlLine(15, "<outerBoundaryIs>") && kmlLine(23, "<LinearRing>") &&
               kmlLine(15, "<coordinates>" + kmlText(coordinates) + "</coordinates>") &&
               kmlLine(24, "</LinearRing>") && kmlLine(15, "</outerBoundaryIs>") && kmlLine(9, "</Polygon>");
    };
    const bool written = writeDocument(s.file, [&] {
        // Styles for both kinds of class are written, the flag telling them apart; the areas below
        // refer to the count styles only. They must precede the folder that uses them.
        if (!ZemGenGeheader(s.taskAlias) || !ZemGenGePolytag(salesClasses, false) ||
            !ZemGenGePolytag(countClasses, true) || !ZemGenGeFolder(kAreaFolder, true))
            return false;
        Info info(s.taskWindow);
        for (const AreaEntry& e : list) {
            info.show("PLZ " + e.postcode);
            poly->goTo(e.record);
            int cls = 0;
            // Class numbers start at 1, and 0 means none fits, which leaves the style line out.
            // Both bounds are included and the first hit wins: with classes 1 to 10 and 10 to 50,
            // a count of 10 falls in class 1.
            for (size_t i = 0; i < countClasses.size() && cls == 0; ++i)
                if (countClasses[i].from <= double(e.count) && countClasses[i].to >= double(e.count))
                    cls = int(i) + 1;
            if (!kmlLine(7, "<Placemark>") ||
                !kmlLine(10, "<name>PLZ " + kmlText(e.postcode + kmlCount(e.count)) + " Kunde(n)</name>") ||
                !kmlLine(10, "<visibility>0</visibility>") ||
                (cls > 0 && !kmlLine(10, "<styleUrl>#msn_ylw-pushpin" + kmlClassNumber(cls) + "_Anzahl</styleUrl>")) ||
                !polygon(xb::trimBlanks(text(*poly, outlines[0]))) || !kmlLine(6, "</Placemark>"))
                return false;
            // Further outlines get placemarks of their own without name or style, and empty ones
            // are skipped.
            for (int k = 1; k < 4; ++k) {
                const std::string more = xb::trimBlanks(text(*poly, outlines[k]));
                if (!more.empty() &&
                    (!kmlLine(7, "<Placemark>") || !polygon(more) || !kmlLine(6, "</Placemark>")))
                    return false;
            }
        }
        return kmlLine(5, "</Folder>") && ZemGenGeEnd();
    });
    if (!written)
        return {};
    handToDesktop(s.file);
    reportUnplaced(unplaced);
    return s.file;
}

void registerKmlExportFunctions()
{
    // The file name matters to C++ callers only; a stored text gets NIL from both exports.
    xb::registerFunction("ZemShowGe", [](xb::Args a) {
        ZemShowGe(xb::arg(a, 0), xb::arg(a, 1), xb::arg(a, 2));
        return Value();
    });
    xb::registerFunction("ZemShowPolyGe", [](xb::Args a) {
        ZemShowPolyGe(xb::arg(a, 0), xb::arg(a, 1));
        return Value();
    });
}

}  // namespace w32::statistics
