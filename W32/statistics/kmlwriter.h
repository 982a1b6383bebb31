// The pieces of the KML files of a selection's postcodes (points and areas): the document header, the
// point styles, a folder's opening, the area styles of a class list and the document end, each written
// as lines through WAlternate into the open alternate file; and the text rules of those files. The files
// are KML 2.2 in UTF-8: every text taken from a table is XML-escaped where it is written.
#pragma once

#include "platform/value/value.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace w32::statistics {

using xb::Value;

// The addresses of the pictures the files show: the logo of the lists, the five point markers (one per
// class, in class order) and the map viewer's icons of an open and a closed folder.
struct KmlImages {
    std::string logo;
    std::array<std::string, 5> markers;
    std::string folderOpen;
    std::string folderClosed;
};

// The configuration file of the pictures, in the graphics directory, where a new installation puts it
// with the pictures themselves.
constexpr const char* kKmlConfigFile = "KARTE.CFG";

// Reads the configuration file: lines "Name=address" for Logo, Marker1 … Marker5, OrdnerOffen and
// OrdnerZu ("#" starts a comment). An address with a scheme ("http://…", "file://…") is taken as it
// stands; any other names a file, relative to the configuration file's folder, and becomes its file URL.
// A missing file or entry takes the installation's own picture of that name (defaultImageNames).
KmlImages kmlImages();
// The pictures a new installation ships, by file name in the graphics directory.
KmlImages defaultImageNames();

// Text of a table written into the file: XML-escaped (& < > " '), a control character becomes a blank.
std::string kmlText(std::string_view text);
// The area colour aabbggrr of a class: each part clamped to 0 … 255, two lower-case hex digits each.
std::string kmlColour(double alpha, double red, double green, double blue);
// The class number text: three digits with leading zeros up to 999, then as many as it has.
std::string kmlClassNumber(int n);
// The postcode text of an address's PLZ as stored: with "D-" anywhere in it, the first two characters
// go and two blanks are appended, so the text keeps its length.
std::string kmlPostcode(const std::string& plz);
// The style lines' targets of a count and of summed sales.
const char* kmlCountStyle(long count);
const char* kmlSalesStyle(double sales);
// A count right-aligned in 10, an amount with two decimals right-aligned in 12 (wider when it does
// not fit, never asterisks).
std::string kmlCount(long count);
std::string kmlAmount(double amount);

// One class of the GIS parameters as the area styles need it: its bounds and its colour text.
struct GisClass {
    double from = 0;
    double to = 0;
    std::string colour;
};

// The writers. Each returns false once a line could not be written (WAlternate has then reported it and
// removed the file); the caller ends its run.
// The document header; with a task alias also the document's name and description from its current
// record (name and description stand before the list style, where KML 2.2 wants them).
bool ZemGenGeheader(const std::string& taskAlias = {});
// The ten point styles and five style maps.
bool ZemGenGetag();
// A folder's opening with its list style; the caller writes its placemarks and "</Folder>".
bool ZemGenGeFolder(const std::string& name, bool visible = true);
bool ZemGenGeEnd();
// One area style and style map per class, numbered from 1; with count the ids end in "_Anzahl".
bool ZemGenGePolytag(const std::vector<GisClass>& classes, bool count = false);

// One line of the file at its indent (the first line of a file has no line break in front).
bool kmlLine(int indent, const std::string& text, bool first = false);

// The writers by name; ZemGenGePolytag takes an array of {from, to, colour}.
void registerKmlWriterFunctions();

}  // namespace w32::statistics
