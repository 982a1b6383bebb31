/*
 * Builds the text of a KML file piece by piece: each writer assembles its lines and passes them
 * through kmlLine to WAlternate, and returns false at the first line that fails. ZemGenGeheader
 * has to come first, because it writes the file's first line and opens the document; styles and
 * folders follow, and ZemGenGeEnd closes what the header opened. The pieces are tied together by
 * style ids: the targets returned by kmlCountStyle and kmlSalesStyle have to match the "msn_" ids
 * that ZemGenGetag builds from kPointClasses. Header, point styles and folders each read the
 * picture configuration again through kmlImages, so no state is kept here between calls.
 */
#include "W32/statistics/kmlwriter.h"

#include "WFUNX/shell/alternate.h"
#include "WFUNX/shell/genfname.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/registry.h"
#include "platform/tools/dates.h"
#include "platform/tools/files.h"
#include "platform/tools/format.h"
#include "platform/value/codepage.h"
#include "platform/value/text.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>

namespace w32::statistics {

namespace dbe = xb::dbe;

namespace {

constexpr const char* kNamespace = "http://www.opengis.net/kml/2.2";
// The five point classes in marker order; "redtwo" has a style but no placemark uses it.
constexpr std::array<const char*, 5> kPointClasses{"redone", "redtwo", "red3", "red4", "red5"};

// The text goes in as it is, so callers escape it with kmlText first.
std::string tag(const char* name, const std::string& text)
{
    return std::string("<") + name + ">" + text + "</" + name + ">";
}

// A configured address: taken as it stands when it has a scheme, else a file beside the configuration.
std::string imageAddress(const std::string& value, const QString& folder)
{
    if (value.find("://") != std::string::npos)
        return value;
    QString path = QString::fromStdString(value);
    if (QFileInfo(path).isRelative())
        path = QDir(folder).filePath(path);
    path = QString::fromStdString(xb::resolvePath(path.toStdString()));
    // A file URL needs an absolute path, and full encoding keeps it valid: a blank in a file name
    // becomes "%20".
    return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded).toStdString();
}

}  // namespace

// These are bare file names, not addresses; kmlImages turns them into file URLs beside the
// configuration file.
KmlImages defaultImageNames()
{
    return {"karte_logo.png",
            {"karte_punkt1.png", "karte_punkt2.png", "karte_punkt3.png", "karte_punkt4.png", "karte_punkt5.png"},
            "karte_ordner_offen.png",
            "karte_ordner_zu.png"};
}

KmlImages kmlImages()
{
    KmlImages names = defaultImageNames();
    const std::string config = xb::resolvePath(zem::GenFname(kKmlConfigFile, Value("K"), Value(" ")));
    std::ifstream in(config);
    // When the file cannot be opened the stream tests false at once, the loop never runs and the
    // default names stay.
    for (std::string line; in && std::getline(in, line);) {
        line = xb::trimBlanks(xb::trimSpace(line));
        // The first "=" splits the line, so an address may itself contain "=". A "#" counts as a
        // comment only at the start of the trimmed line; further on it belongs to the value.
        const size_t eq = line.find('=');
        if (line.empty() || line[0] == '#' || eq == std::string::npos)
            continue;
        const std::string key = xb::upperAscii(xb::trimBlanks(line.substr(0, eq)));
        const std::string value = xb::trimBlanks(line.substr(eq + 1));
        // An entry without a value keeps the default instead of blanking the picture.
        if (value.empty())
            continue;
        // Keys are compared in upper case, and a later line for the same key replaces an earlier
        // one. For "Marker3" the seventh character '3' gives index 2 of the markers.
        if (key == "LOGO")
            names.logo = value;
        else if (key.size() == 7 && key.starts_with("MARKER") && key[6] >= '1' && key[6] <= '5')
            names.markers[size_t(key[6] - '1')] = value;
        else if (key == "ORDNEROFFEN")
            names.folderOpen = value;
        else if (key == "ORDNERZU")
            names.folderClosed = value;
    }
    // Taken from the path alone, so defaults get a folder even when the configuration file does
    // not exist.
    const QString folder = QFileInfo(QString::fromStdString(config)).absolutePath();
    KmlImages out;
    out.logo = imageAddress(names.logo, folder);
    for (size_t i = 0; i < names.markers.size(); ++i)
        out.markers[i] = imageAddress(names.markers[i], folder);
    out.folderOpen = imageAddress(names.folderOpen, folder);
    out.folderClosed = imageAddress(names.folderClosed, folder);
    return out;
}

std::string kmlText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    // Each input character is translated once, so the "&" of an inserted entity is not escaped
    // again. Text that already holds "&amp;" does come out as "&amp;amp;", so escape only once.
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        // The cast to unsigned matters: where char is signed, the bytes of a UTF-8 umlaut are
        // negative and would count as control characters, turning into blanks.
        default:
            // XML 1.0 allows no control character but tab, line feed and carriage return.
            out += (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') ? ' ' : c;
        }
    }
    return out;
}

// The arguments come as alpha, red, green, blue but are written as alpha, blue, green, red: (255,
// 255, 128, 0) gives "ff0080ff".
std::string kmlColour(double alpha, double red, double green, double blue)
{
    auto part = [](double v) {
        // Clamping happens before the conversion to int, which is undefined for values out of
        // range; NaN and infinity become 0. The result has at most two hex digits, so with the
        // terminator it fits the three bytes of buf.
        const int b = std::isfinite(v) ? int(std::clamp(std::round(v), 0.0, 255.0)) : 0;
        char buf[3];
        std::snprintf(buf, sizeof buf, "%02x", b);
        return std::string(buf);
    };
    return part(alpha) + part(blue) + part(green) + part(red);
}

std::string kmlClassNumber(int n)
{
    return n < 1000 ? xb::padL(std::to_string(n), 3, "0") : std::to_string(n);
}

std::string kmlPostcode(const std::string& plz)
{
    // "D-10115" becomes "10115" and two blanks. The offset is counted in UTF-8 characters, so a
    // multi-byte character is not cut in half, and std::min keeps it within the string, as substr
    // throws beyond the end.
    if (plz.find("D-") == std::string::npos)
        return plz;
    // The first two characters are dropped whatever they are, as the stored files always had it.
    return plz.substr(std::min(plz.size(), xb::utf8Offset(plz, 2))) + "  ";
}

// The upper bounds are exclusive: 1 and below give redone, 2 to 9 red3, 10 to 24 red4, 25 and more
// red5.
const char* kmlCountStyle(long count)
{
    return count <= 1 ? "#msn_redone" : count < 10 ? "#msn_red3" : count < 25 ? "#msn_red4" : "#msn_red5";
}

const char* kmlSalesStyle(double sales)
{
    // Holds the amount rounded to two decimals, not a number of cents. Rounding comes before the
    // comparison, so 999.996 counts as 1000.00 and falls into red3.
    const double cents = xb::xbRound(sales, 2);
    return cents < 1000 ? "#msn_redone" : cents < 10000 ? "#msn_red3" : cents < 50000 ? "#msn_red4" : "#msn_red5";
}

std::string kmlCount(long count) { return xb::padL(std::to_string(count), 10); }

std::string kmlAmount(double amount) { return xb::padL(xb::fixedText(amount, 2), 12); }

// The indent must not be negative, since the conversion to size_t would turn it into a huge
// length. The text is written unescaped, because it carries the markup.
bool kmlLine(int indent, const std::string& text, bool first)
{
    return zem::WAlternate(std::string(size_t(indent), ' ') + text, first);
}

namespace {

// One output line: the number of leading blanks and the finished markup, with table text already
// escaped.
struct Line {
    int indent;
    std::string text;
};

// Stops at the first failure, so the remaining lines are not attempted.
bool writeLines(const std::vector<Line>& lines)
{
    for (const Line& l : lines)
        if (!kmlLine(l.indent, l.text))
            return false;
    return true;
}

// The list style of the document (indent 12) or of a folder (indent 14): bgColor before the item icons.
std::vector<Line> listStyle(int at, const std::string& open, const std::string& closed, bool blankAfterOpen)
{
    // The nesting follows from the start indent: 12 gives 16, 24 and 32, while 14 gives 20, 28 and
    // 36. The closing Style line stands at 12 in both cases.
    const int inner = at + (at == 12 ? 4 : 6), item = inner + 8, leaf = item + 8;
    return {{at, "<Style>"},
            {inner, "<ListStyle>"},
            {item, "<listItemType>check</listItemType>"},
            {item, "<bgColor>00ffffff</bgColor>"},
            {item, "<ItemIcon>"},
            {leaf, "<state>open</state>"},
            {leaf, tag("href", kmlText(open)) + (blankAfterOpen ? " " : "")},
            {item, "</ItemIcon>"},
            {item, "<ItemIcon>"},
            {leaf, "<state>closed</state>"},
            {leaf, tag("href", kmlText(closed))},
            {item, "</ItemIcon>"},
            {inner, "</ListStyle>"},
            {12, "</Style> "}};
}

// Gives an empty text when there is no work area, it stands at end of file or it lacks the field,
// so callers need no check of their own.
std::string fieldText(dbe::WorkArea* wa, const char* name)
{
    const int pos = wa && !wa->eof() ? wa->fieldPos(name) : 0;
    return pos > 0 ? wa->fieldGet(pos).toStr() : std::string();
}

}  // namespace

bool ZemGenGeheader(const std::string& taskAlias)
{
    const KmlImages images = kmlImages();
    if (!kmlLine(0, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>", true) ||
        !kmlLine(0, std::string("<kml xmlns=\"") + kNamespace + "\">") || !kmlLine(0, "<Document>"))
        return false;
    if (!taskAlias.empty()) {
        dbe::WorkArea* wa = dbe::areaByAlias(taskAlias);
        // Position 0 stands for no area, end of file or no such field. The description is still
        // written then, with an empty date and a count of 0.
        const int datePos = wa && !wa->eof() ? wa->fieldPos("DATUM") : 0;
        const int countPos = wa && !wa->eof() ? wa->fieldPos("ANZAHL") : 0;
        const std::string date = xb::dtoc(datePos > 0 ? wa->fieldGet(datePos).toDate() : xb::Date());
        const double found = countPos > 0 ? wa->fieldGet(countPos).toNum() : 0;
        if (!kmlLine(5, tag("name", kmlText(xb::trimBlanks(fieldText(wa, "BEZEICH"))))) ||
            !kmlLine(5, tag("description", kmlText("Stand :" + date + "/ Gefunden : " +
                                                   xb::padL(std::to_string(std::lround(found)), 12)))))
            return false;
    }
    // The document shows the logo for both the open and the closed state.
    return writeLines(listStyle(12, images.logo, images.logo, false));
}

bool ZemGenGetag()
{
    const KmlImages images = kmlImages();
    std::vector<Line> lines;
    // Each class gets a highlight style "sh_" and a normal style "sn_" with the same icon and
    // scale, so a marker looks the same under the pointer.
    for (size_t i = 0; i < kPointClasses.size(); ++i) {
        const std::string c = kPointClasses[i], href = tag("href", kmlText(images.markers[i]));
        for (bool highlight : {true, false})
            lines.insert(lines.end(), {{5, "<Style id=\"" + std::string(highlight ? "sh_" : "sn_") + c + "\">"},
                                       {13, highlight ? "<IconStyle> " : "<IconStyle>"},
                                       {21, "<scale>0.3</scale>"},
                                       {21, "<Icon>"},
                                       {highlight ? 24 : 29, href},
                                       {21, "</Icon>"},
                                       {13, "</IconStyle>"},
                                       {5, "</Style>"}});
    }
    // The style map joins the two: "msn_red3" leads to "sn_red3" normally and to "sh_red3" when
    // highlighted. Placemarks refer to the "msn_" id.
    for (const char* c : kPointClasses)
        lines.insert(lines.end(), {{5, std::string("<StyleMap id=\"msn_") + c + "\">"},
                                   {13, "<Pair>"},
                                   {21, "<key>normal</key>"},
                                   {21, std::string("<styleUrl>#sn_") + c + "</styleUrl>"},
                                   {13, "</Pair>"},
                                   {13, "<Pair>"},
                                   {21, "<key>highlight</key>"},
                                   {21, std::string("<styleUrl>#sh_") + c + "</styleUrl>"},
                                   {13, "</Pair>"},
                                   {5, "</StyleMap>"}});
    return writeLines(lines);
}

bool ZemGenGeFolder(const std::string& name, bool visible)
{
    const KmlImages images = kmlImages();
    // The folder element stays open. A visibility line is needed only for a hidden folder, since
    // KML shows a feature by default.
    std::vector<Line> lines{{5, "<Folder>"}, {14, tag("name", kmlText(name))}};
    if (!visible)
        lines.push_back({14, "<visibility>0</visibility>"});
    for (Line& l : listStyle(14, images.folderOpen, images.folderClosed, true))
        lines.push_back(std::move(l));
    return writeLines(lines);
}

// Any folder must be closed by its caller before this, or the elements would not nest.
bool ZemGenGeEnd() { return kmlLine(0, "</Document>") && kmlLine(0, "</kml>"); }

// Only the colour of a class is used here; its number is its position in the list. The third class
// with count gets the style "sn_ylw-pushpin003_Anzahl" and the map "msn_ylw-pushpin003_Anzahl".
// The suffix keeps ids distinct if both sets go into one document.
bool ZemGenGePolytag(const std::vector<GisClass>& classes, bool count)
{
    const std::string suffix = count ? "_Anzahl" : "";
    for (size_t i = 0; i < classes.size(); ++i) {
        const std::string id = "sn_ylw-pushpin" + kmlClassNumber(int(i) + 1) + suffix;
        const std::string url = "<styleUrl>#" + id + "</styleUrl>";
        if (!writeLines({{5, "<Style id=\"" + id + "\">"},
                         {12, "<LineStyle>"},
                         {20, "<color>ff000000</color>"},
                         {12, "</LineStyle>"},
                         {12, "<PolyStyle> "},
                         {20, "<color>" + kmlText(classes[i].colour) + "</color> "},
                         {12, "</PolyStyle>"},
                         {5, "</Style>"},
                         {5, "<StyleMap id=\"m" + id + "\"> "},
                         {13, "<Pair>"},
                         {21, "<key>normal</key> "},
                         {21, url + " "},
                         {13, "</Pair> "},
                         {13, "<Pair> "},
                         {21, "<key>highlight</key>"},
                         {21, url},
                         {13, "</Pair> "},
                         {5, "</StyleMap> "}}))
            return false;
    }
    return true;
}

void registerKmlWriterFunctions()
{
    // An alias that is not a string counts as empty, and the header then has no name or
    // description.
    xb::registerFunction("ZemGenGeheader", [](xb::Args a) {
        const Value& alias = xb::arg(a, 0);
        return Value(ZemGenGeheader(alias.isString() ? xb::trimBlanks(alias.asStr()) : std::string()));
    });
    xb::registerFunction("ZemGenGetag", [](xb::Args) { return Value(ZemGenGetag()); });
    xb::registerFunction("ZemGenGeFolder", [](xb::Args a) {
        // Anything but a logical value, including a missing argument, means visible.
        const Value& visible = xb::arg(a, 1);
        return Value(ZemGenGeFolder(xb::arg(a, 0).toStr(), visible.isLogical() ? visible.asBool() : true));
    });
    xb::registerFunction("ZemGenGeEnd", [](xb::Args) { return Value(ZemGenGeEnd()); });
    xb::registerFunction("ZemGenGePolytag", [](xb::Args a) {
        std::vector<GisClass> classes;
        const Value& list = xb::arg(a, 0);
        // Entries that are not arrays of at least three elements are skipped, and later classes
        // then move up a number. Without an array the list stays empty, nothing is written and the
        // result is true.
        if (list.isArray())
            for (const Value& e : list.asArray().items)
                if (e.isArray() && e.arrayLen() >= 3)
                    classes.push_back({e[0].toNum(), e[1].toNum(), e[2].toStr()});
        const Value& count = xb::arg(a, 1);
        return Value(ZemGenGePolytag(classes, count.isLogical() && count.asBool()));
    });
}

}  // namespace w32::statistics
