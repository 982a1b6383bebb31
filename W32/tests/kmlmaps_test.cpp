// The maps of a task's addresses on a new installation: the address list, its task list on the demo task
// "Kunden im Süden" and the task's result table made by the test. The point and area files against golden
// files built from the documents' line tables, the classes, sums and names per postcode, the failures
// (each leaving the address list's order and record as they were), the GIS parameter list "204" driven by
// keys, and both maps from the task list's menu handed to the desktop. Every file written is checked with
// pugixml and libkml.
#include "W32/statistics/gisparams.h"
#include "W32/statistics/kmlexport.h"
#include "W32/statistics/kmlwriter.h"
#include "W32/tests/addresssublists.h"
#include "W32/tests/kmlcheck.h"
#include "WFUNX/registry/rights.h"
#include "WFUNX/shell/genfname.h"
#include "WFUNX/tasks/systasks.h"
#include "platform/dbe/order.h"
#include "platform/os/desktop.h"
#include "platform/tools/dates.h"
#include "platform/tools/files.h"
#include "platform/tools/format.h"

#include <QFileInfo>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include <sys/stat.h>

namespace {

using xb::Value;
namespace dbe = xb::dbe;
namespace fsys = std::filesystem;
namespace st = w32::statistics;
using Lines = std::vector<std::pair<int, std::string>>;

// The title serves three times: openTask looks the task up by it, the document's name repeats it,
// and the file is called after it.
constexpr const char* kTask = "Kunden im Süden";
// The result table's name is "SEL" followed by this reference.
constexpr const char* kTaskRef = "0000000005";
// Relative to the working directory, as the exports return it; the desktop is handed the absolute
// form.
constexpr const char* kFile = "temp/DEMO/Kunden im Süden.kml";
// The pictures as the test's configuration names them.
constexpr const char* kLogo = "https://karten.example/logo.gif?a=1&b=2";
constexpr const char* kOpen = "file:///opt/earth/open.png";
constexpr const char* kClosed = "file:///opt/earth/closed.png";

// Used both for the configuration written in SetUp and for the expected styles, so the two can't
// drift apart.
std::string marker(int n) { return "https://karten.example/punkt" + std::to_string(n) + ".bmp"; }

// The lines of a file: CR LF between them, none in front of the first or after the last.
std::string joined(const Lines& lines)
{
    // The number of each line is its count of leading blanks. Blanks at the end of a text, as in
    // "</Style> ", belong to the expected bytes and must not be tidied away.
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i)
        out += (i ? "\r\n" : "") + std::string(size_t(lines[i].first), ' ') + lines[i].second;
    return out;
}

// The source must be another list than the target, because inserting a vector's own range into
// itself is undefined.
void add(Lines& to, const Lines& more) { to.insert(to.end(), more.begin(), more.end()); }

// The document's tables, with what KML 2.2 asks: its namespace, name and description before the style,
// bgColor before the item icons, in placemarks name, visibility, description; texts escaped.
Lines header(const std::string& name, const std::string& description)
{
    // Name and description go in as they are, so a caller passes text that is already escaped. The
    // logo's address is written here with "&amp;" while the configuration holds a plain "&", which
    // makes the golden file check the escaping too.
    return {{0, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"},
            {0, "<kml xmlns=\"http://www.opengis.net/kml/2.2\">"},
            {0, "<Document>"},
            {5, "<name>" + name + "</name>"},
            {5, "<description>" + description + "</description>"},
            {12, "<Style>"},
            {16, "<ListStyle>"},
            {24, "<listItemType>check</listItemType>"},
            {24, "<bgColor>00ffffff</bgColor>"},
            {24, "<ItemIcon>"},
            {32, "<state>open</state>"},
            {32, "<href>https://karten.example/logo.gif?a=1&amp;b=2</href>"},
            {24, "</ItemIcon>"},
            {24, "<ItemIcon>"},
            {32, "<state>closed</state>"},
            {32, "<href>https://karten.example/logo.gif?a=1&amp;b=2</href>"},
            {24, "</ItemIcon>"},
            {16, "</ListStyle>"},
            {12, "</Style> "}};
}

// Five classes with two styles each, "sh_" for the highlighted and "sn_" for the normal state,
// then the five style maps that join them. The two styles differ in small ways, such as the blank
// after "<IconStyle> " and the indent of 24 against 29 before the href, and the byte comparison
// needs these differences kept.
Lines pointStyles()
{
    Lines out;
    const char* classes[] = {"redone", "redtwo", "red3", "red4", "red5"};
    for (int i = 0; i < 5; ++i) {
        // Class i takes the picture configured as Marker i + 1: "redone" gets Marker1 and "red5"
        // gets Marker5.
        const std::string c = classes[i], href = "<href>" + marker(i + 1) + "</href>";
        add(out, {{5, "<Style id=\"sh_" + c + "\">"}, {13, "<IconStyle> "}, {21, "<scale>0.3</scale>"}, {21, "<Icon>"},
                  {24, href}, {21, "</Icon>"}, {13, "</IconStyle>"}, {5, "</Style>"},
                  {5, "<Style id=\"sn_" + c + "\">"}, {13, "<IconStyle>"}, {21, "<scale>0.3</scale>"}, {21, "<Icon>"},
                  {29, href}, {21, "</Icon>"}, {13, "</IconStyle>"}, {5, "</Style>"}});
    }
    // A second loop, because the maps follow after all ten styles instead of standing beside their
    // own pair.
    for (const char* c : classes)
        add(out, {{5, std::string("<StyleMap id=\"msn_") + c + "\">"}, {13, "<Pair>"}, {21, "<key>normal</key>"},
                  {21, std::string("<styleUrl>#sn_") + c + "</styleUrl>"}, {13, "</Pair>"}, {13, "<Pair>"},
                  {21, "<key>highlight</key>"}, {21, std::string("<styleUrl>#sh_") + c + "</styleUrl>"},
                  {13, "</Pair>"}, {5, "</StyleMap>"}});
    return out;
}

// Opens a folder and leaves it open: the caller adds the placemarks and then the "</Folder>" line
// itself.
Lines folder(const std::string& name, bool visible)
{
    Lines out{{5, "<Folder>"}, {14, "<name>" + name + "</name>"}};
    // A visible folder has no visibility line at all, since KML takes a missing one as visible.
    if (!visible)
        out.push_back({14, "<visibility>0</visibility>"});
    add(out, {{14, "<Style>"},
              {20, "<ListStyle>"},
              {28, "<listItemType>check</listItemType>"},
              {28, "<bgColor>00ffffff</bgColor>"},
              {28, "<ItemIcon>"},
              {36, "<state>open</state>"},
              {36, std::string("<href>") + kOpen + "</href> "},
              {28, "</ItemIcon>"},
              {28, "<ItemIcon>"},
              {36, "<state>closed</state>"},
              {36, std::string("<href>") + kClosed + "</href>"},
              {28, "</ItemIcon>"},
              {20, "</ListStyle>"},
              {12, "</Style> "}});
    return out;
}

// KML orders coordinates as longitude, latitude, altitude, so the longitude comes first; the
// altitude is a fixed 0.
Lines point(const std::string& lon, const std::string& lat)
{
    return {{10, "<Point>"}, {15, "<coordinates>" + lon + "," + lat + ",0</coordinates>"}, {10, "</Point>"}};
}

// A placemark of the folder with the address counts. It carries no name, so marksOf must find the
// postcode in the description.
Lines countPlacemark(const std::string& description, const std::string& style, const std::string& lon,
                     const std::string& lat)
{
    Lines out{{7, "<Placemark>"},
              {10, "<visibility>0</visibility>"},
              {10, "<description>" + description + "</description>"},
              {10, "<styleUrl>" + style + "</styleUrl>"}};
    add(out, point(lon, lat));
    out.push_back({6, "</Placemark>"});
    return out;
}

// Differs from the count placemark in having no visibility line; the folder it goes into is a
// visible one.
Lines salesPlacemark(const std::string& description, const std::string& style, const std::string& lon,
                     const std::string& lat)
{
    Lines out{{7, "<Placemark>"}, {10, "<description>" + description + "</description>"},
              {10, "<styleUrl>" + style + "</styleUrl>"}};
    add(out, point(lon, lat));
    out.push_back({6, "</Placemark>"});
    return out;
}

// One style and one style map per colour, numbered from 001. With the suffix "_Anzahl" the first
// pair is "sn_ylw-pushpin001_Anzahl" and "msn_ylw-pushpin001_Anzahl"; the suffix keeps the ids of
// two sets in one document apart. Both states of a map name the same style, so highlighting
// changes nothing.
Lines areaStyles(const std::vector<std::string>& colours, const std::string& suffix)
{
    Lines out;
    for (size_t i = 0; i < colours.size(); ++i) {
        char n[24];
        // Three digits at least; the buffer also holds the longest size_t, which has 20 digits.
        std::snprintf(n, sizeof n, "%03zu", i + 1);
        const std::string id = "sn_ylw-pushpin" + std::string(n) + suffix;
        add(out, {{5, "<Style id=\"" + id + "\">"}, {12, "<LineStyle>"}, {20, "<color>ff000000</color>"},
                  {12, "</LineStyle>"}, {12, "<PolyStyle> "}, {20, "<color>" + colours[i] + "</color> "},
                  {12, "</PolyStyle>"}, {5, "</Style>"}, {5, "<StyleMap id=\"m" + id + "\"> "}, {13, "<Pair>"},
                  {21, "<key>normal</key> "}, {21, "<styleUrl>#" + id + "</styleUrl> "}, {13, "</Pair> "},
                  {13, "<Pair> "}, {21, "<key>highlight</key>"}, {21, "<styleUrl>#" + id + "</styleUrl>"},
                  {13, "</Pair> "}, {5, "</StyleMap> "}});
    }
    return out;
}

// The coordinates line stands further left than the ring around it (15 against 23), which is what
// the golden file expects.
Lines polygon(const std::string& coordinates)
{
    return {{9, "<Polygon>"},         {15, "<tessellate>1</tessellate>"},
            {15, "<outerBoundaryIs>"}, {23, "<LinearRing>"},
            {15, "<coordinates>" + coordinates + "</coordinates>"},
            {24, "</LinearRing>"},     {15, "</outerBoundaryIs>"},
            {9, "</Polygon>"}};
}

// The first outline carries the name, the visibility and the style; each further one becomes a
// placemark with a polygon alone. The list must hold at least one outline, as the first is taken
// without a check.
Lines areaPlacemarks(const std::string& name, const std::string& style, const std::vector<std::string>& outlines)
{
    Lines out{{7, "<Placemark>"}, {10, "<name>" + name + "</name>"}, {10, "<visibility>0</visibility>"}};
    // An empty style means a count that lies in no class, and the line is then absent.
    if (!style.empty())
        out.push_back({10, "<styleUrl>" + style + "</styleUrl>"});
    add(out, polygon(outlines[0]));
    out.push_back({6, "</Placemark>"});
    for (size_t i = 1; i < outlines.size(); ++i) {
        out.push_back({7, "<Placemark>"});
        add(out, polygon(outlines[i]));
        out.push_back({6, "</Placemark>"});
    }
    return out;
}

const Lines kEnd{{0, "</Document>"}, {0, "</kml>"}};

// Read as binary so that the CR LF pairs reach the comparison unchanged. A file that can't be
// opened yields an empty text.
std::string fileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Postcodes are compared and looked up at a width of eight characters, so "70173" becomes "70173
// ".
std::string pad(const std::string& s, size_t w) { return xb::padR(s, w); }
// Counts in the descriptions take ten characters and amounts twelve with two decimals; the tests
// cut the texts apart at these widths.
std::string count10(long n) { return xb::padL(std::to_string(n), 10); }
std::string amount12(double v) { return xb::padL(xb::fixedText(v, 2), 12); }

// One row for the address table; plz is the postcode as stored, which may still have a prefix such
// as "D-13001".
struct Address {
    std::string ref;
    std::string name;
    std::string plz;
};

// Fixture for the exports. A test first puts its rows into the tables, then lets openTask bring up
// the address list and the task list, calls an export, and compares the written file, the message
// numbers in shown and the paths the recorder noted.
class KmlMaps : public w32test::AddressSublists {
protected:
    void SetUp() override
    {
        // A fatal failure in the base's SetUp returns from that function alone, so it is asked for
        // here before the rest relies on what the base prepared.
        AddressSublists::SetUp();
        if (HasFatalFailure())
            return;
        // The start-up's registration of the module descriptors (the task lists need them).
        zem::ZemRegisterTasks();
        std::ofstream(recorder_) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"" << opened_.string() << "\"\n";
        ::chmod(recorder_.c_str(), 0755);
        xb::os::setDesktopOpener(recorder_.string(), true);
        // The comment line and the blanks around "Marker3" are there on purpose: the golden file
        // matches only if the reader skips the one and trims the other.
        std::ofstream(xb::resolvePath(zem::GenFname(st::kKmlConfigFile, Value("K"), Value(" "))))
            << "# the test's pictures\nLogo=" << kLogo << "\nMarker1=" << marker(1) << "\nMarker2=" << marker(2)
            << "\n Marker3 = " << marker(3) << "\nMarker4=" << marker(4) << "\nMarker5=" << marker(5)
            << "\nOrdnerOffen=" << kOpen << "\nOrdnerZu=" << kClosed << "\n";
    }
    void TearDown() override
    {
        // The opener is set for the whole process, so the usual command goes back in before the
        // next test; the recorder lies in this test's temporary folder.
        xb::os::setDesktopOpener("xdg-open");
        AddressSublists::TearDown();
    }

    // Rows appended to a table (dir: its directory kind) as another program would.
    static void append(const char* table, const char* dir,
                       const std::vector<std::vector<std::pair<const char*, Value>>>& rows)
    {
        // The tests work beside open lists, so the selected work area is remembered here and
        // selected again at the end.
        const int previous = dbe::Select();
        ASSERT_TRUE(zem::NeUse(Value(table), Value("KMLSEED"), dir ? Value(dir) : Value()));
        dbe::WorkArea* wa = dbe::areaByAlias("KMLSEED");
        for (const auto& row : rows) {
            ASSERT_TRUE(wa->append());
            // Columns a row doesn't name keep what the append gave them, so a test lists just the
            // fields it depends on.
            for (const auto& [name, v] : row)
                ASSERT_TRUE(wa->fieldPut(wa->fieldPos(name), v)) << table << "." << name;
            EXPECT_TRUE(wa->commit());
            wa->unlock();
        }
        // The alias is given up after the rows are in, so that the next call can open another
        // table under it.
        zem::NeUse(Value(), Value("KMLSEED"));
        dbe::DbSelectArea(previous);
    }
    // Each address is marked as a customer in the country "D"; the tests vary reference, name and
    // postcode.
    static void addresses(const std::vector<Address>& list)
    {
        std::vector<std::vector<std::pair<const char*, Value>>> rows;
        for (const Address& a : list)
            rows.push_back({{"DATAREFNR", Value(a.ref)}, {"NAME", Value(a.name)}, {"PLZ", Value(a.plz)},
                            {"FLAGKUNDE", Value("J")}, {"LCODE", Value("D")}});
        append("Adressen", nullptr, rows);
    }
    // Each entry is postcode, longitude, latitude, all as text, so a test can also store
    // coordinates with blanks around them.
    static void points(const std::vector<std::array<std::string, 3>>& list)
    {
        std::vector<std::vector<std::pair<const char*, Value>>> rows;
        for (const auto& p : list)
            rows.push_back({{"PLZ", Value(p[0])}, {"LAENGGRAD", Value(p[1])}, {"BREITGRAD", Value(p[2])}});
        append("GEO", "C", rows);
    }
    // The task's result table, made from the template as a run leaves it, with one row per address.
    static void result(const std::vector<std::pair<std::string, double>>& rows)
    {
        // The task's table is a fresh copy of the template "TASKSR", and an existing one is
        // overwritten. Calling this again therefore replaces the earlier rows and doesn't add to
        // them.
        const fsys::path from = xb::resolvePath(zem::GenFname("TASKSR", Value("M")));
        const fsys::path to = zem::GenFname(std::string("SEL") + kTaskRef, Value("M"));
        fsys::copy_file(from, to, fsys::copy_options::overwrite_existing);
        // The index file goes along under the table's new name, so that table and index start from
        // the same state before rows are appended.
        fsys::copy_file(fsys::path(from).replace_extension(".CDX"), fsys::path(to).replace_extension(".CDX"),
                        fsys::copy_options::overwrite_existing);
        std::vector<std::vector<std::pair<const char*, Value>>> out;
        for (const auto& [ref, sales] : rows)
            out.push_back({{"REFERENZ", Value(ref)}, {"UMSATZ", Value(sales)}});
        append((std::string("SEL") + kTaskRef).c_str(), nullptr, out);
    }
    // Empties a table of the configuration directory.
    static void zap(const char* table)
    {
        // The alias differs from the one append uses, so emptying a table and seeding it can't get
        // in each other's way.
        ASSERT_TRUE(zem::NeUse(Value(table), Value("KMLZAP"), Value("C"), Value(), Value(), Value(true)));
        EXPECT_TRUE(dbe::areaByAlias("KMLZAP")->zap());
        zem::NeUse(Value(), Value("KMLZAP"));
    }

    // The address list and its task list standing on the demo task, with its date and count set.
    void openTask(const std::string& title = kTask)
    {
        // Rows must be seeded before this call, or the lists are opened without them; the tests
        // that use result() call it first, apart from the one that needs it missing.
        openAddresses();
        press(browseOf("2000"), Qt::Key_A, Qt::AltModifier);
        auto tasks = browseOf("2000TASK");
        ASSERT_TRUE(tasks) << "Alt+A opened no task list";
        press(tasks, Qt::Key_PageUp, Qt::ControlModifier);
        // The search starts at the top and goes down at most ten rows. The limit ends it when no
        // row has the title, and the assertion after the loop then names the row it stopped on.
        for (int i = 0; i < 10 && stored("2000TASK", "BEZEICH") != title; ++i)
            press(tasks, Qt::Key_Down);
        ASSERT_EQ(stored("2000TASK", "BEZEICH"), title);
        dbe::WorkArea* wa = areaOf("2000TASK");
        // These two fields appear in the document's description as "Stand :14.12.2026/ Gefunden :
        // " and the 4 padded to twelve characters. The 4 is the task's stored count, not the
        // number of result rows: the golden tests put in five rows and still expect 4.
        storeField(wa, "DATUM", Value(xb::Date::fromYmd(2026, 12, 14)));
        storeField(wa, "ANZAHL", Value(4));
    }
    // The postcodes of the result's addresses in the address list's order, each once.
    std::vector<std::string> postcodesInListOrder(const std::set<std::string>& refs)
    {
        // Gives the order in which the point file must list its postcodes: that of the address
        // list at the moment, each postcode where it is first met.
        std::vector<std::string> out;
        auto b = browseOf("2000");
        dbe::WorkArea* wa = areaOf("2000");
        // The walk moves the list's own work area, so the record is kept here and gone back to at
        // the end; otherwise the export would start from another row.
        const uint32_t keep = wa->recNo();
        for (wa->goTop(); !wa->eof(); wa->skip()) {
            const std::string ref = xb::trimBlanks(wa->fieldGet(wa->fieldPos("DATAREFNR")).toStr());
            const std::string plz = st::kmlPostcode(wa->fieldGet(wa->fieldPos("PLZ")).toStr());
            // The find over the vector keeps the first-met order, which a set would lose. A
            // postcode without a longitude in GEO is left out, as the map can't place it.
            if (refs.count(ref) && std::find(out.begin(), out.end(), plz) == out.end() &&
                !geoField(plz, "LAENGGRAD").empty())
                out.push_back(plz);
        }
        wa->goTo(keep);
        return out;
    }
    // The file handed to the desktop, as the recorder saw them.
    std::vector<std::string> handedOver() const
    {
        // If the recorder was never run there is no file to read and the list is empty; the
        // failure test relies on this.
        std::vector<std::string> out;
        std::ifstream in(opened_);
        for (std::string l; std::getline(in, l);)
            out.push_back(l);
        return out;
    }
    static std::string written()
    {
        // An expectation and not an assertion, since this function returns a value; a missing file
        // then gives an empty text and the comparisons after it fail too.
        EXPECT_TRUE(fsys::exists(kFile));
        return fileText(kFile);
    }
    // Reads one field of a postcode's row, trimmed, from GEO or from another table with the same
    // key such as GEOPOLY. An unknown postcode gives "", the same as an empty field. The golden
    // tests take the expected coordinates from here, so they follow the installed data.
    static std::string geoField(const std::string& plz, const char* field, const char* table = "GEO")
    {
        const int previous = dbe::Select();
        std::string out;
        EXPECT_TRUE(zem::NeUse(Value(table), Value("KMLREAD"), Value("C")));
        dbe::WorkArea* wa = dbe::areaByAlias("KMLREAD");
        // The key is padded to eight characters before the seek; found() is asked as well, so a
        // row that merely lies near the key isn't read.
        if (wa && wa->seek(Value(pad(plz, 8))) && wa->found())
            out = xb::trimBlanks(wa->fieldGet(wa->fieldPos(field)).toStr());
        zem::NeUse(Value(), Value("KMLREAD"));
        dbe::DbSelectArea(previous);
        return out;
    }

    // Both paths start from the base class's temporary folder, which is already constructed when
    // these members are initialised.
    fsys::path recorder_ = temp.path() / "recorder";
    fsys::path opened_ = temp.path() / "opened";
};

// Placemarks of a file by postcode: what follows "PLZ " in the description (points) or name (areas), and
// the style each names ("" without one).
struct Mark {
    std::string text;
    std::string style;
    // One for the placemark with the label, plus one for each bare placemark that follows it.
    int outlines = 0;
};
// Takes the folder by its name and the label as "name" or "description", whichever holds the
// postcode in that map.
std::map<std::string, Mark> marksOf(const std::string& text, const char* folderName, const char* label)
{
    std::map<std::string, Mark> out;
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_buffer(text.data(), text.size()));
    for (pugi::xml_node f : doc.child("kml").child("Document").children("Folder")) {
        if (std::string(f.child_value("name")) != folderName)
            continue;
        std::string last;
        for (pugi::xml_node p : f.children("Placemark")) {
            const std::string shown = p.child_value(label);
            // A placemark without the label is a further outline of the one before it, as
            // areaPlacemarks builds them, so it counts towards the last postcode.
            if (shown.empty()) {
                ++out[last].outlines;
                continue;
            }
            // In "PLZ 70193   1 Adresse" the postcode takes characters 4 to 11, blanks included,
            // and the text from character 12 on is "1 Adresse".
            last = shown.substr(4, 8);
            out[last] = {shown.substr(12), p.child_value("styleUrl"), 1};
        }
    }
    return out;
}

TEST_F(KmlMaps, TextRulesOfTheFiles)
{
    // The parts come in as alpha, red, green, blue and go out as alpha, blue, green, red. In the
    // third row 300 becomes ff, the blue 10.6 rounds to 11 or 0b, the green 16 is 10, and the red
    // -4 becomes 00, giving "ff0b1000".
    struct Colour {
        double a, r, g, b;
        const char* out;
    } colours[] = {
        {255, 255, 0, 0, "ff0000ff"},   // opaque red in aabbggrr
        {128, 0, 0, 255, "80ff0000"},   // half-transparent blue
        {300, -4, 16, 10.6, "ff0b1000"}, // parts outside 0 to 255 clamped, fractions rounded
        {171, 205, 239, 18, "ab12efcd"}, // lower-case hex digits
    };
    for (const Colour& c : colours)
        EXPECT_EQ(st::kmlColour(c.a, c.r, c.g, c.b), c.out) << c.out;
    // The number is filled up to three digits but never cut, so class 1000 keeps its four.
    EXPECT_EQ(st::kmlClassNumber(1), "001");
    EXPECT_EQ(st::kmlClassNumber(999), "999");
    EXPECT_EQ(st::kmlClassNumber(1000), "1000");
    const std::pair<const char*, const char*> postcodes[] = {
        {"D-70173 ", "70173   "},  // the country prefix goes, the text keeps its length
        {"70173   ", "70173   "},
        {"13D-002 ", "D-002   "},  // "D-" in the middle: the first two characters go all the same
        {"Ö-1010  ", "Ö-1010  "},
    };
    for (const auto& [in, out] : postcodes)
        EXPECT_EQ(st::kmlPostcode(in), out) << in;
    // The control character at the end becomes a blank, because XML 1.0 doesn't allow it even as a
    // character reference.
    EXPECT_EQ(st::kmlText("a&b<c>\"d\" 'e'\x01"), "a&amp;b&lt;c&gt;&quot;d&quot; &apos;e&apos; ");
    EXPECT_EQ(st::kmlFileName(" Kunden im Süden "), "Kunden im Süden.kml");
    // An empty result stands for a name that can't be used as a file name: blank ones, those with
    // a slash or backslash, "..", and one with a tab.
    for (const char* bad : {"", "   ", "../x", "a/b", "a\\b", "..", "tab\there"})
        EXPECT_EQ(st::kmlFileName(bad), "") << bad;
}

// The point file of four demo addresses (one without a point) and one of the test's, with and without the
// sales folder, byte for byte; the second run overwrites the first file.
TEST_F(KmlMaps, PointFileMatchesItsGoldenFileWithAndWithoutSales)
{
    // The postcode is shared with the demo address 0000000101, so 70173 gets two addresses and the
    // sum 1200.5 + 99.99 = 1300.49. The name with the special characters isn't the best customer
    // there and must not appear.
    addresses({{"0000000901", "Buchhaus <Nord> & \"Co\"", "70173"}});
    // The row with 5000 is Vienna's address; having no point, it shows up in neither folder.
    result({{"0000000101", 1200.5}, {"0000000109", 80}, {"0000000102", 300}, {"0000000113", 5000}, {"0000000901", 99.99}});
    openTask();
    const std::vector<std::string> order =
        postcodesInListOrder({"0000000101", "0000000109", "0000000102", "0000000113", "0000000901"});
    ASSERT_EQ(order.size(), 3u) << "Vienna's postcode has no point";
    // Held by a shared pointer because the message box function stays set after the test body has
    // returned and its local variables are gone.
    auto texts = std::make_shared<std::vector<std::string>>();
    // Keeps the message's text besides its number, and still fills shown and returns answer for
    // the fixture.
    zem::setMessageBoxFn([this, texts](const zem::MessageBox& box) {
        shown.push_back(box.id);
        texts->push_back(box.text);
        return answer;
    });

    // The two descriptions as written, already escaped, and the count and sum that decide which
    // style each placemark names.
    struct Entry {
        std::string count, sales;
        long n;
        double sum;
    };
    const std::map<std::string, Entry> entries{
        {"70173   ", {"PLZ 70173   " + count10(2) + " Adressen",
                      "PLZ 70173   " + amount12(1300.49) + " Euro Umsatz Bester Kunde :Buchhandlung Müller   Söhne mit " +
                          amount12(1200.5) + "Euro Umsatz ",
                      2, 1300.49}},
        {"70193   ", {"PLZ 70193   1 Adresse",
                      "PLZ 70193   " + amount12(80) + " Euro Umsatz Bester Kunde :Böhm mit " + amount12(80) + "Euro Umsatz ",
                      1, 80}},
        {"79098   ", {"PLZ 79098   1 Adresse",
                      "PLZ 79098   " + amount12(300) + " Euro Umsatz Bester Kunde :Schäfer&apos;sche Buchhandlung mit " +
                          amount12(300) + "Euro Umsatz ",
                      1, 300}},
    };
    // The run with sales comes first, so the second file is the shorter one. Remains of the first
    // at its end would show in the byte comparison.
    for (bool sales : {true, false}) {
        SCOPED_TRACE(sales ? "with sales" : "without sales");
        Lines expected = header(kTask, "Stand :14.12.2026/ Gefunden : " + xb::padL("4", 12));
        add(expected, pointStyles());
        add(expected, folder("Ansicht Anzahl Adressen", false));
        for (const std::string& plz : order) {
            const Entry& e = entries.at(plz);
            // Of the three postcodes only 70173 has two addresses, which puts it in "red3"; the
            // single ones get "redone".
            add(expected, countPlacemark(e.count, e.n == 1 ? "#msn_redone" : "#msn_red3", geoField(plz, "LAENGGRAD"),
                                         geoField(plz, "BREITGRAD")));
        }
        expected.push_back({5, "</Folder>"});
        if (sales) {
            add(expected, folder("Ansicht nach Umsatz", true));
            for (const std::string& plz : order) {
                const Entry& e = entries.at(plz);
                // The first sales class ends below 1000: 80 and 300 fall into "redone", 1300.49
                // into "red3".
                add(expected, salesPlacemark(e.sales, e.sum < 1000 ? "#msn_redone" : "#msn_red3",
                                             geoField(plz, "LAENGGRAD"), geoField(plz, "BREITGRAD")));
            }
            expected.push_back({5, "</Folder>"});
        }
        add(expected, kEnd);

        EXPECT_EQ(st::ZemShowGe(Value("2000"), Value(), Value(sales)), kFile);
        const std::string text = written();
        EXPECT_EQ(text, joined(expected));
        // Compared with an empty list instead of asking for empty(), so that a failure prints the
        // problems found.
        EXPECT_EQ(w32test::kmlProblems(text), std::vector<std::string>{});
    }
    EXPECT_EQ(handedOver(), (std::vector<std::string>{fsys::absolute(kFile).string(), fsys::absolute(kFile).string()}));
    // Each run ends saying that Vienna's address has no position.
    EXPECT_EQ(shown, (std::vector<int>{st::kmlmsg::Unplaced, st::kmlmsg::Unplaced}));
    // The blank in front of the 1 is part of the search, so a count such as 11 doesn't pass.
    for (const std::string& t : *texts)
        EXPECT_NE(t.find(" 1 Adresse hat "), std::string::npos) << t;
}

// The area file of the demo classes: postcodes sorted, one with two outlines, byte for byte.
TEST_F(KmlMaps, AreaFileMatchesItsGoldenFile)
{
    // Again a second address for 70173, so one postcode of the map has the count 2 and falls into
    // the second class.
    addresses({{"0000000901", "Buchhaus Nord", "70173"}});
    // The references are not in the order of their postcodes, and the sales are 0 because this map
    // is built from counts alone.
    result({{"0000000106", 0}, {"0000000901", 0}, {"0000000109", 0}, {"0000000101", 0}, {"0000000113", 0}});
    openTask();
    // The demo classes: 1, 2 to 5, 6 to 20, 21 and more, coloured yellow, orange, red, dark red.
    const std::vector<std::string> colours{"8000e6ff", "8c008cff", "a01414dc", "be280082"};
    Lines expected = header(kTask, "Stand :14.12.2026/ Gefunden : " + xb::padL("4", 12));
    // The styles are written twice, without a suffix and with "_Anzahl"; the placemarks of this
    // map name those with the suffix.
    add(expected, areaStyles(colours, ""));
    add(expected, areaStyles(colours, "_Anzahl"));
    add(expected, folder("Verteilung nach Anzahl Kunden", true));
    add(expected, areaPlacemarks("PLZ 22767   " + count10(1) + " Kunde(n)", "#msn_ylw-pushpin001_Anzahl",
                                 {geoField("22767", "POLYGONDAT", "GEOPOLY"), geoField("22767", "POLYDAT2", "GEOPOLY")}));
    add(expected, areaPlacemarks("PLZ 70173   " + count10(2) + " Kunde(n)", "#msn_ylw-pushpin002_Anzahl",
                                 {geoField("70173", "POLYGONDAT", "GEOPOLY")}));
    add(expected, areaPlacemarks("PLZ 70193   " + count10(1) + " Kunde(n)", "#msn_ylw-pushpin001_Anzahl",
                                 {geoField("70193", "POLYGONDAT", "GEOPOLY")}));
    expected.push_back({5, "</Folder>"});
    add(expected, kEnd);
    // Guards the test data: without a second outline for 22767 the expected text above would hold
    // an empty polygon and no longer cover the case.
    ASSERT_FALSE(geoField("22767", "POLYDAT2", "GEOPOLY").empty());

    EXPECT_EQ(st::ZemShowPolyGe(Value("2000")), kFile);
    const std::string text = written();
    EXPECT_EQ(text, joined(expected));
    EXPECT_EQ(w32test::kmlProblems(text), std::vector<std::string>{});
    EXPECT_EQ(handedOver(), std::vector<std::string>{fsys::absolute(kFile).string()});
    EXPECT_EQ(shown, std::vector<int>{st::kmlmsg::Unplaced}) << "Vienna's postcode has no outline";
}

// Counts and sums on each class boundary, a negative sum, equal best sales, names with "&", "<", quotes
// and umlauts, "D-" at the start and in the middle, an address without a point.
TEST_F(KmlMaps, PointClassesCountsSumsAndNames)
{
    std::vector<Address> list;
    std::vector<std::pair<std::string, double>> rows;
    // References are ten characters, seven zeros and a three-digit number. The cases below add 79
    // addresses, 901 to 979, which keeps them clear of 991 to 994 used further down; a case with
    // many more addresses would run into these.
    int next = 900;
    // Adds n addresses to a postcode, each with the same sales, so a case's sum is n times each.
    auto many = [&](const std::string& plz, int n, double each, const std::string& name = "Kunde") {
        for (int i = 0; i < n; ++i) {
            const std::string ref = "0000000" + std::to_string(++next);
            list.push_back({ref, name + " " + std::to_string(i + 1), plz});
            rows.push_back({ref, each});
        }
    };
    // Each row sits on a class edge. For counts, 1 is "redone", 9 is "red3", 10 and 24 are "red4"
    // and 25 is "red5". For sums, "red3" starts at 1000, "red4" at 10000 and "red5" at 50000, with
    // the cent below each still in the class before.
    struct Case {
        const char* plz;  // as stored
        const char* key;  // as written
        int n;
        double each;
        const char* countStyle;
        const char* salesStyle;
    } cases[] = {
        {"11001", "11001   ", 1, 5, "#msn_redone", "#msn_redone"},
        {"11009", "11009   ", 9, 1, "#msn_red3", "#msn_redone"},
        {"11010", "11010   ", 10, 1, "#msn_red4", "#msn_redone"},
        {"11024", "11024   ", 24, 1, "#msn_red4", "#msn_redone"},
        {"11025", "11025   ", 25, 1, "#msn_red5", "#msn_redone"},
        {"12000", "12000   ", 1, 999.99, "#msn_redone", "#msn_redone"},
        {"12001", "12001   ", 1, 1000, "#msn_redone", "#msn_red3"},
        {"12002", "12002   ", 1, 9999.99, "#msn_redone", "#msn_red3"},
        {"12003", "12003   ", 1, 10000, "#msn_redone", "#msn_red4"},
        {"12004", "12004   ", 1, 49999.99, "#msn_redone", "#msn_red4"},
        {"12005", "12005   ", 1, 50000, "#msn_redone", "#msn_red5"},
        {"12006", "12006   ", 2, -7.5, "#msn_red3", "#msn_redone"},  // a negative sum
        {"D-13001", "13001   ", 1, 1, "#msn_redone", "#msn_redone"},
        {"13D-002", "D-002   ", 1, 1, "#msn_redone", "#msn_redone"},
    };
    // The points are stored under the postcode as written in the file, not as in the address:
    // "D-13001" finds its point under "13001".
    std::vector<std::array<std::string, 3>> geo;
    for (const Case& c : cases) {
        many(c.plz, c.n, c.each);
        geo.push_back({xb::trimBlanks(c.key), "8.5", "50.25"});
    }
    // Equal best sales: the first met stays; the names' "&" becomes a blank, the rest is escaped.
    list.push_back({"0000000991", "Erste & Beste", "14000"});
    list.push_back({"0000000992", "Zweite <GmbH> \"Ö\"", "14000"});
    list.push_back({"0000000993", "Dritte", "14000"});
    rows.insert(rows.end(), {{"0000000991", 400}, {"0000000992", 400}, {"0000000993", 100}});
    // The blanks around both numbers are stored on purpose; the file must have them without.
    geo.push_back({"14000", " 9.75 ", " 51.5 "});
    // No point is added for 15000, and its 70000 is large enough to stand out if it were counted
    // anywhere.
    list.push_back({"0000000994", "Ohne Punkt", "15000"});
    rows.push_back({"0000000994", 70000});
    addresses(list);
    points(geo);
    result(rows);
    openTask();
    auto b = browseOf("2000");
    ASSERT_TRUE(dbe::OrderLayer::of(*areaOf("2000")));
    // The walk in record order, so that "Erste & Beste" is met first.
    b->TBSetIndex(Value(""), Value(true));

    // Called without the sales argument, the export writes the sales folder as well, since sums is
    // read from it below.
    ASSERT_EQ(st::ZemShowGe(Value("2000")), kFile);
    const std::string text = written();
    EXPECT_EQ(w32test::kmlProblems(text), std::vector<std::string>{});
    const auto counts = marksOf(text, "Ansicht Anzahl Adressen", "description");
    const auto sums = marksOf(text, "Ansicht nach Umsatz", "description");
    EXPECT_EQ(counts.size(), std::size(cases) + 1) << "the postcode without a point is left out";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plz);
        ASSERT_TRUE(counts.count(c.key));
        EXPECT_EQ(counts.at(c.key).text, c.n == 1 ? std::string("1 Adresse") : count10(c.n) + " Adressen");
        EXPECT_EQ(counts.at(c.key).style, c.countStyle);
        ASSERT_TRUE(sums.count(c.key));
        // The first twelve characters are the amount, and the best customer's name after it is not
        // compared here. For 12006 the amount is 2 * -7.5 = -15.00.
        EXPECT_EQ(sums.at(c.key).text.substr(0, 12), amount12(c.n * c.each));
        EXPECT_EQ(sums.at(c.key).style, c.salesStyle);
    }
    ASSERT_TRUE(sums.count("14000   "));
    EXPECT_EQ(sums.at("14000   ").text, amount12(900) + " Euro Umsatz Bester Kunde :Erste   Beste mit " + amount12(400) +
                                             "Euro Umsatz ");
    EXPECT_NE(text.find("<coordinates>9.75,51.5,0</coordinates>"), std::string::npos) << "coordinates trimmed";
    // Searches the whole file, so the postcode may appear in neither of the folders.
    EXPECT_EQ(text.find("15000"), std::string::npos);
}

// Classes bounds inclusive and the earlier of two overlapping classes winning, a count in no class, up to
// four outlines with an empty one between, unsorted postcodes, an empty class table.
TEST_F(KmlMaps, AreaClassesOutlinesAndOrder)
{
    // The demo classes go first, so that the two added next are the only ones and get the numbers
    // 001 and 002.
    zap("GisPara");
    append("GisPara", "C",
           {{{"ANZAHLVON", Value(1)}, {"ANZAHLBIS", Value(3)}, {"ALPHA", Value(255)}, {"ROT", Value(255)}, {"GRUEN", Value(0)}, {"BLAU", Value(0)}},
            {{"ANZAHLVON", Value(2)}, {"ANZAHLBIS", Value(5)}, {"ALPHA", Value(100)}, {"ROT", Value(300)}, {"GRUEN", Value(1)}, {"BLAU", Value(2)}}});
    std::vector<Address> list;
    std::vector<std::pair<std::string, double>> rows;
    // The 17 addresses of the loop take 901 to 917, below the 990, 991 and 999 used after it.
    int next = 900;
    // Given out of order, while the file must list them sorted. The counts meet the classes 1 to 3
    // and 2 to 5 at their edges, in their overlap, and with 7 outside both.
    const std::pair<const char*, int> counts[] = {{"33000", 3}, {"31000", 4}, {"32000", 2}, {"30000", 7}, {"34000", 1}};
    for (const auto& [plz, n] : counts)
        for (int i = 0; i < n; ++i) {
            const std::string ref = "0000000" + std::to_string(++next);
            list.push_back({ref, "Kunde", plz});
            rows.push_back({ref, 0});
        }
    list.push_back({"0000000990", "Ohne Fläche", "35000"});
    rows.push_back({"0000000990", 0});
    // A row with an empty postcode is in GEOPOLY below as well. The address must still not be
    // drawn, which the five expected marks check.
    list.push_back({"0000000991", "Ohne PLZ", ""});
    rows.push_back({"0000000991", 0});
    rows.push_back({"0000000999", 0});  // an address that is gone
    addresses(list);
    append("GEOPOLY", "C",
           {{{"PLZ", Value("30000")}, {"POLYGONDAT", Value(" 1,1,0 2,2,0 1,1,0 ")}, {"POLYDAT2", Value("3,3,0 4,4,0 3,3,0")},
             {"POLYDAT3", Value("   ")}, {"POLYDAT4", Value("5,5,0 6,6,0 5,5,0")}},
            {{"PLZ", Value("31000")}, {"POLYGONDAT", Value("7,7,0 8,8,0 7,7,0")}},
            {{"PLZ", Value("32000")}, {"POLYGONDAT", Value("9,9,0 10,10,0 9,9,0")}},
            {{"PLZ", Value("33000")}, {"POLYGONDAT", Value("11,11,0 12,12,0 11,11,0")}},
            {{"PLZ", Value("34000")}, {"POLYGONDAT", Value("13,13,0 14,14,0 13,13,0")}},
            {{"PLZ", Value("")}, {"POLYGONDAT", Value("0,0,0 1,0,0 0,0,0")}}});
    result(rows);
    openTask();

    ASSERT_EQ(st::ZemShowPolyGe(Value("2000")), kFile);
    std::string text = written();
    EXPECT_EQ(w32test::kmlProblems(text), std::vector<std::string>{});
    auto marks = marksOf(text, "Verteilung nach Anzahl Kunden", "name");
    std::vector<std::string> order;
    // The loop serves as a scope that is entered when the text loads and left by the break after
    // one pass; if loading fails, order stays empty and the comparison reports it.
    for (pugi::xml_document doc; doc.load_buffer(text.data(), text.size());) {
        for (pugi::xml_node p : doc.child("kml").child("Document").child("Folder").children("Placemark"))
            if (*p.child_value("name"))
                order.push_back(std::string(p.child_value("name")).substr(4, 5));
        break;
    }
    EXPECT_EQ(order, (std::vector<std::string>{"30000", "31000", "32000", "33000", "34000"}));
    const std::map<std::string, std::pair<std::string, int>> want{
        {"30000   ", {"", 3}},  // 7 lies in no class; three outlines, the empty third left out
        {"31000   ", {"#msn_ylw-pushpin002_Anzahl", 1}},
        {"32000   ", {"#msn_ylw-pushpin001_Anzahl", 1}},  // 2 lies in both: the first class wins
        {"33000   ", {"#msn_ylw-pushpin001_Anzahl", 1}},  // the upper bound counts
        {"34000   ", {"#msn_ylw-pushpin001_Anzahl", 1}},  // the lower bound counts
    };
    // Asserted first, because marks[plz] below would otherwise add an empty entry for a missing
    // postcode.
    ASSERT_EQ(marks.size(), want.size());
    for (const auto& [plz, w] : want) {
        SCOPED_TRACE(plz);
        EXPECT_EQ(marks[plz].style, w.first);
        EXPECT_EQ(marks[plz].outlines, w.second);
    }
    // The trailing blank is part of the written line. The second class's 100, 300, 1, 2 become 64,
    // ff, 01, 02 and, in the order alpha, blue, green, red, "640201ff".
    EXPECT_NE(text.find("<color>ff0000ff</color> "), std::string::npos) << "opaque red";
    EXPECT_NE(text.find("<color>640201ff</color> "), std::string::npos) << "red 300 taken as 255";
    EXPECT_NE(text.find("<coordinates>1,1,0 2,2,0 1,1,0</coordinates>"), std::string::npos);

    // With no classes left the file has no styles and no references, yet all five postcodes are
    // still drawn.
    zap("GisPara");
    ASSERT_EQ(st::ZemShowPolyGe(Value("2000")), kFile);
    text = written();
    EXPECT_EQ(w32test::kmlProblems(text), std::vector<std::string>{});
    EXPECT_EQ(text.find("<Style id=\"sn_ylw"), std::string::npos);
    EXPECT_EQ(text.find("<styleUrl>"), std::string::npos);
    EXPECT_EQ(marksOf(text, "Verteilung nach Anzahl Kunden", "name").size(), 5u);
}

// Every failure reports its message and writes nothing; the address list keeps its order and record.
TEST_F(KmlMaps, FailuresWriteNothingAndKeepTheListsOrderAndRecord)
{
    result({{"0000000101", 10}});
    openTask();
    auto b = browseOf("2000");
    dbe::WorkArea* wa = areaOf("2000");
    dbe::OrderLayer* orders = dbe::OrderLayer::of(*wa);
    ASSERT_TRUE(orders);
    // The list in the order of customer numbers, on a row that is not its first.
    orders->setFocus(*wa, orders->orderByName("ADRKUNR"));
    // The browse is refreshed after the change of order, so that moveTo works on the rows as they
    // now stand.
    b->refreshAll();
    moveTo("0000000106");
    // Kept as the reference for the checks after each failing export.
    const int order = orders->focus();
    const uint32_t record = wa->recNo();
    // An export that forgot to put the order back would go unnoticed if the list already stood in
    // that order.
    ASSERT_NE(orders->orderName(order), "ADRDREF") << "the list must not stand in the order the areas use";
    const std::string table = zem::GenFname("GEO", Value("C"));
    // Renames within the folder of the resolved source: of the target just the file name is used.
    auto rename = [](const std::string& from, const std::string& to) {
        fsys::rename(xb::resolvePath(from), fsys::path(xb::resolvePath(from)).parent_path() / fsys::path(to).filename());
    };

    // before brings the failure about, run calls the export, and after takes the cause away again
    // so that it can't spill into the next case. The order counts: the first case needs the result
    // table missing, the second creates it, and the later ones use it.
    struct Case {
        const char* what;
        std::function<void()> before;
        std::function<std::string()> run;
        int message;
        std::function<void()> after;
    } cases[] = {
        {"no result table", [] {}, [] { return st::ZemShowGe(Value("2000")); }, st::kmlmsg::NoResult, [] {}},
        {"points without GEO", [&] { result({{"0000000101", 10}}); rename(zem::GenFname("GEO", Value("C")), "GEO.OFF"); },
         [] { return st::ZemShowGe(Value("2000")); }, st::kmlmsg::CannotOpen,
         [&] { rename(fsys::path(table).replace_filename("GEO.OFF").string(), "GEO.DBF"); }},
        {"areas without GEOPOLY", [&] { rename(zem::GenFname("GEOPOLY", Value("C")), "GEOPOLY.OFF"); },
         [] { return st::ZemShowPolyGe(Value("2000")); }, st::kmlmsg::CannotOpen,
         [&] { rename(fsys::path(table).replace_filename("GEOPOLY.OFF").string(), "GEOPOLY.DBF"); }},
        {"areas without GISPARA", [&] { rename(zem::GenFname("GISPARA", Value("C")), "GISPARA.OFF"); },
         [] { return st::ZemShowPolyGe(Value("2000")); }, st::kmlmsg::CannotOpen,
         [&] { rename(fsys::path(table).replace_filename("GISPARA.OFF").string(), "GISPARA.DBF"); }},
        {"a folder in the file's place", [] { fsys::create_directories(kFile); },
         [] { return st::ZemShowPolyGe(Value("2000")); }, st::kmlmsg::CannotOpen, [] { fsys::remove(kFile); }},
    };
    // Removed once the task list is open, so that the first case finds the task but not its table.
    fsys::remove(zem::GenFname(std::string("SEL") + kTaskRef, Value("M")));
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.before();
        shown.clear();
        EXPECT_EQ(c.run(), "");
        EXPECT_EQ(shown, std::vector<int>{c.message});
        // Asks for a regular file and not for mere existence, because the last case puts a folder
        // at this very path.
        EXPECT_FALSE(fsys::is_regular_file(kFile));
        EXPECT_EQ(orders->focus(), order);
        EXPECT_EQ(wa->recNo(), record);
        c.after();
    }

    // Task names that would leave the user's folder.
    for (const char* name : {"../Kunden", "Kunden/Süd", "..", "Nord\\Süd"}) {
        SCOPED_TRACE(name);
        // The title is changed in the open task list's record, which is where the exports take the
        // file name from.
        storeField(areaOf("2000TASK"), "BEZEICH", Value(name));
        shown.clear();
        EXPECT_EQ(st::ZemShowGe(Value("2000")), "");
        EXPECT_EQ(st::ZemShowPolyGe(Value("2000")), "");
        EXPECT_EQ(shown, (std::vector<int>{st::kmlmsg::BadTaskName, st::kmlmsg::BadTaskName}));
        EXPECT_EQ(orders->focus(), order);
        EXPECT_EQ(wa->recNo(), record);
    }
    // This is where "../Kunden" would have led from the folder temp/DEMO.
    EXPECT_FALSE(fsys::exists("temp/Kunden.kml"));
    // Covers all the cases so far, as the recorder's file is never emptied in between.
    EXPECT_TRUE(handedOver().empty());

    // The task list closed: nothing to export from.
    storeField(areaOf("2000TASK"), "BEZEICH", Value(kTask));
    press(browseOf("2000TASK"), Qt::Key_Escape);
    settle();
    // Makes sure the list is really gone, or the messages expected below would be tested against
    // an open one.
    ASSERT_FALSE(browseOf("2000TASK"));
    shown.clear();
    EXPECT_EQ(st::ZemShowGe(Value("2000")), "");
    EXPECT_EQ(st::ZemShowPolyGe(Value("2000")), "");
    EXPECT_EQ(shown, (std::vector<int>{st::kmlmsg::ListNotOpen, st::kmlmsg::ListNotOpen}));
    EXPECT_EQ(wa->recNo(), record);
    (void)b;
}

// The GIS parameters opened twice (one window), a class's red edited in its cell by keys, and the next area
// map taking the new colour.
TEST_F(KmlMaps, GisParameterListEditsTheColourOfTheNextMap)
{
    // One address means the count 1, so the map has a single placemark in class 1, the class
    // edited below.
    result({{"0000000101", 0}});
    openTask();
    st::WGisDisppara(Value("00071"));
    settle();
    auto w = window("204");
    ASSERT_TRUE(w && w->isVisible());
    EXPECT_EQ(w->getTitle(), "GIS Parameter");
    st::WGisDisppara(Value("00071"));
    settle();
    EXPECT_EQ(window("204"), w);
    int windows = 0;
    // Comparing the window pointers alone wouldn't show a second window of the same name, so the
    // registered ones are counted too.
    for (const auto& rec : zem::ZemMasken::GetMAskArr())
        windows += rec->name() == "204";
    EXPECT_EQ(windows, 1);
    auto b = browseOf("204");
    ASSERT_TRUE(b);
    EXPECT_EQ(b->m(zem::TB::TBRights).toStr(), zem::GetKeyRights("00071"));
    EXPECT_EQ(edited(*b), (std::set<std::string>{"ANZAHLVON", "ANZAHLBIS", "UMSATZVON", "UMSATZBIS", "FARBE", "ICON",
                                                 "ALPHA", "ROT", "GRUEN", "BLAU"}));

    // Class 1 (yellow: alpha 128, red 255, green 230, blue 0) gets green 0: red.
    press(b, Qt::Key_PageUp, Qt::ControlModifier);
    // Checks the starting value, so that changed demo data fails here and not as a puzzling colour
    // at the end.
    ASSERT_EQ(areaOf("204")->fieldGet(areaOf("204")->fieldPos("GRUEN")).toNum(), 230.0);
    auto green = cell(*b, "GRUEN");
    ASSERT_TRUE(green);
    // Columns count from 1, so 0 means the cell wasn't found. The loop of Right keys then gives up
    // after twelve steps and the assertion after it fails.
    int column = 0;
    for (int c = 1; c <= b->colCount(); ++c)
        if (b->getColumn(c) == green)
            column = c;
    for (int i = 0; i < 12 && b->colPos() != column; ++i)
        press(b, Qt::Key_Right);
    ASSERT_EQ(b->colPos(), column);
    press(b, Qt::Key_Return);
    ASSERT_TRUE(green->isOpen()) << "Enter opens the cell";
    QWindow* kw = keytest::keyWindow(green->editor()->widget());
    // Home, Shift+End and Delete clear the old 230 before the 0 is typed, whatever the editor had
    // selected on opening.
    QTest::keyClick(kw, Qt::Key_Home);
    QTest::keyClick(kw, Qt::Key_End, Qt::ShiftModifier);
    QTest::keyClick(kw, Qt::Key_Delete);
    QTest::keyClick(kw, '0');
    QTest::keyClick(kw, Qt::Key_Return);
    settle();
    EXPECT_EQ(areaOf("204")->recNo(), 2u) << "Enter saved the cell and moved to the next class";
    // The value is read back through a second alias, so the check sees what was stored in the
    // table and not what the list shows.
    ASSERT_TRUE(zem::NeUse(Value("GisPara"), Value("GISREAD"), Value("C")));
    dbe::WorkArea* gis = dbe::areaByAlias("GISREAD");
    ASSERT_TRUE(gis->goTo(1));
    EXPECT_EQ(gis->fieldGet(gis->fieldPos("GRUEN")).toNum(), 0.0);
    zem::NeUse(Value(), Value("GISREAD"));

    press(b, Qt::Key_Home);
    // A fixed size keeps the saved picture comparable from run to run.
    w->setSize({860, 240});
    settle();
    const QString path = (QString(W32_GALLERY_DIR) + QStringLiteral("/statistics_gisparameter.png"));
    ASSERT_TRUE(w->widget()->grab().save(path));
    EXPECT_GT(QFileInfo(path).size(), 2000);

    // Green 0 turns the colour of class 1 from "8000e6ff" into "800000ff": alpha 128 is 80, blue
    // and green are 00, red is ff.
    ASSERT_EQ(st::ZemShowPolyGe(Value("2000")), kFile);
    const std::string text = written();
    EXPECT_NE(text.find("<Style id=\"sn_ylw-pushpin001_Anzahl\">\r\n            <LineStyle>\r\n"
                        "                    <color>ff000000</color>\r\n            </LineStyle>\r\n"
                        "            <PolyStyle> \r\n                    <color>800000ff</color> "),
              std::string::npos);
    press(b, Qt::Key_Escape);
    settle();
    EXPECT_FALSE(window("204"));
    EXPECT_TRUE(shown.empty()) << ::testing::PrintToString(shown);
}

// Both entries of the task list's "Ergebnis" write their file for the demo task and hand it to the desktop;
// the installation's own pictures are files beside the configuration.
TEST_F(KmlMaps, TheTaskListsResultMenuWritesBothMapsForTheDesktop)
{
    // Takes away the configuration SetUp wrote, so that kmlImages() has to fall back on the
    // installation's own pictures.
    fsys::remove(xb::resolvePath(zem::GenFname(st::kKmlConfigFile, Value("K"), Value(" "))));
    const st::KmlImages images = st::kmlImages();
    for (const std::string& a : {images.logo, images.markers[0], images.markers[4], images.folderOpen, images.folderClosed}) {
        SCOPED_TRACE(a);
        ASSERT_TRUE(a.starts_with("file:///"));
        EXPECT_TRUE(fsys::is_regular_file(QUrl(QString::fromStdString(a)).toLocalFile().toStdString()));
    }
    result({{"0000000101", 250}, {"0000000102", 1500}, {"0000000109", 20}});
    openTask();
    for (const char* entry : {"Karte Punkte", "Karte Flächen"}) {
        SCOPED_TRACE(entry);
        // Both entries write the same file, so it is removed first; otherwise the second pass
        // could read what the first one left.
        fsys::remove(kFile);
        ASSERT_TRUE(chooseMenu(window("2000TASK"), "Ergebnis", entry));
        settle();
        const std::string text = written();
        EXPECT_EQ(w32test::kmlProblems(text), std::vector<std::string>{});
        // The comparison goes through std::string so that it compares the text and not two
        // pointers. Each map is known by a folder title the other doesn't have.
        EXPECT_NE(text.find(entry == std::string("Karte Punkte") ? "Ansicht nach Umsatz" : "Verteilung nach Anzahl"),
                  std::string::npos);
    }
    // One path per entry: the menu hands each map over once.
    EXPECT_EQ(handedOver().size(), 2u);
    EXPECT_TRUE(shown.empty()) << ::testing::PrintToString(shown);
}

}  // namespace
