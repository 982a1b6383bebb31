// A report project: the layout of one form (list, label or card) as a readable JSON file. One file per
// form, named as the form table names it (".lst", ".lbl", ".crd"). All positions and sizes are in mm from
// the page's top left corner (for labels: from the label's top left corner).
#pragma once

#include <string>
#include <vector>

namespace xb::report {

// The numbers are the project kinds callers hand to a print start.
enum class ProjectKind { Label = 1, List = 2, Card = 3 };

// When an object is drawn: when its page starts, when its page is finished (so it sees every variable as
// it is at that moment, e.g. "Druckende"), or once below the table after its last line.
enum class Band { PageStart, PageEnd, AfterTable };
enum class Align { Left, Center, Right };
enum class ObjectType { Text, Line, Box, Image, Barcode };
// The pages of a document an object appears on. An object of the last page is drawn when the document
// ends (it sees the variables as they are then).
enum class Pages { All, First, NotFirst, Last };

struct FontSpec {
    std::string family = "DejaVu Sans";
    double size = 10;  // points
    bool bold = false;
    bool italic = false;
    friend bool operator==(const FontSpec&, const FontSpec&) = default;
};

struct ReportObject {
    ObjectType type = ObjectType::Text;
    double x = 0, y = 0, width = 0, height = 0;  // a line runs from (x, y) to (x + width, y + height)
    std::string text;  // text objects: literal text with {Name}, {Name:picture}, {= expression}; barcodes: the value
    FontSpec font;
    Align align = Align::Left;
    Band band = Band::PageStart;
    std::string condition;  // an expression (a logical variable, "!Name", "Betrag <> 0" …); empty: always drawn
    double lineWidth = 0.3;  // lines and box frames, mm
    std::string fill;        // boxes: "#rrggbb", empty: not filled
    std::string file;        // images: a file name (placeholders allowed)
    std::string variable;    // images: a variable of drawing type holding the file name
    Pages pages = Pages::All;
    bool grow = false;         // texts: as high as their lines, pushing what lies below them down
    bool skipBlankLines = false;  // texts: a line of placeholders only that comes out blank is left out
    std::string symbology{};   // barcodes: "ean13", "code128" or "qr"
    friend bool operator==(const ReportObject&, const ReportObject&) = default;
};

struct TableColumn {
    std::string heading;
    std::string text;  // placeholders of the row's fields
    double width = 20;
    Align align = Align::Left;
    std::string condition{};  // an expression: the column stays empty on a page where it does not hold
    friend bool operator==(const TableColumn&, const TableColumn&) = default;
};

// A line of the table: a kind of row, or a line outside the row flow (group header, group end, footer).
// One text per column, placeholders of fields, variables and sums ("Summe.<field>",
// "Gruppensumme.<field>"); its own columns when it names their widths.
struct TableLine {
    std::vector<std::string> cells;
    bool bold = true;
    std::string condition{};       // an expression: the line is printed only when it holds
    std::vector<double> widths{};  // own column widths, mm; empty: the table's columns
    std::vector<Align> aligns{};   // with own widths: their alignment (left when missing)
    std::string fill{};            // shading "#rrggbb"; empty: none
    double frame = 0;              // border around each cell, mm; 0: none
    friend bool operator==(const TableLine&, const TableLine&) = default;
};

// A group level below the first: its own key, header and end lines.
struct TableGroup {
    std::string key;
    std::vector<TableLine> header, footer;
    bool repeatHeader = false;  // the header again at the top of a page the group continues on
    friend bool operator==(const TableGroup&, const TableGroup&) = default;
};

struct ListTable {
    double top = 0, bottom = 0;  // the table's area on every page; 0 and 0: the page inside its margins
    FontSpec font;
    FontSpec headingFont{"DejaVu Sans", 10, true, false};
    std::vector<TableColumn> columns;
    std::string groupKey;  // placeholder text; a change of its expansion starts a new group
    std::vector<TableLine> groupHeader;
    std::vector<TableLine> groupFooter;
    std::vector<TableLine> footer;
    double firstTop = 0, firstBottom = 0;  // the first page's table area; 0 and 0: as on the others
    std::vector<TableLine> rows{};         // kinds of row: the first whose condition holds prints;
                                           // empty: the columns' texts
    bool repeatGroupHeader = false;        // the first level's header again on a page it continues on
    std::vector<TableGroup> innerGroups{};  // the group levels below the first, outermost first
    friend bool operator==(const ListTable&, const ListTable&) = default;
};

struct LabelGrid {
    double width = 70, height = 37;
    int columns = 3, rows = 8;
    double left = 0, top = 0;      // first label's corner on the page
    double hGap = 0, vGap = 0;     // space between labels
    friend bool operator==(const LabelGrid&, const LabelGrid&) = default;
};

struct Project {
    static constexpr int kVersion = 2;
    ProjectKind kind = ProjectKind::List;
    double pageWidth = 210, pageHeight = 297;  // portrait sizes; landscape swaps them on output
    bool landscape = false;
    double marginLeft = 15, marginTop = 15, marginRight = 15, marginBottom = 15;
    std::vector<ReportObject> objects;
    ListTable table;
    LabelGrid label;
    friend bool operator==(const Project&, const Project&) = default;

    double width() const { return landscape ? pageHeight : pageWidth; }
    double height() const { return landscape ? pageWidth : pageHeight; }
};

// Reads and checks a project file. On failure returns false with a German text saying what is wrong
// (the text a print start reports); project is then unchanged.
bool loadProject(const std::string& path, Project& project, std::string& error);

// Writes the project; the file is replaced only when the new one is complete.
bool saveProject(const Project& project, const std::string& path, std::string& error);

// The JSON text of a project and its reading; used by load/save and by tests that craft files.
std::string projectToJson(const Project& project);
bool projectFromJson(const std::string& json, Project& project, std::string& error);

}  // namespace xb::report
