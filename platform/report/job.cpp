#include "platform/report/job.h"

#include "platform/report/barcode.h"
#include "platform/report/expr.h"
#include "platform/report/jobview.h"
#include "platform/report/pdfwriter.h"
#include "platform/report/placeholder.h"
#include "platform/report/textlayout.h"
#include "platform/tools/format.h"
#include "platform/value/collation.h"

#include <QFileInfo>
#include <QGuiApplication>

#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <cctype>
#include <string_view>
#include <thread>

namespace xb::report {
namespace {

constexpr double kPadX = kCellPadX;
constexpr double kPadY = kCellPadY;
constexpr double kEps = 1e-6;
constexpr double kMinHeadingSize = 5;  // points: a heading shrinks no further, then it is clipped

struct Definition {
    std::string contents;
    long type = kTypeText;
    std::string name;  // as defined (the map's key is upper-cased)
    uint64_t order = 0;  // when the name was first defined, among all names of the job
    bool blankInAddressBlocks = false;  // address blocks read it as blank (a domestic address's country)
};
using Definitions = std::map<std::string, Definition>;  // by upper-cased name

// to = from; where both hold the same names (a row's fields, row after row) each definition is assigned in
// place, keeping its node and the room of its texts.
void assignDefinitions(Definitions& to, const Definitions& from)
{
    if (to.size() == from.size()) {
        auto t = to.begin();
        auto f = from.begin();
        while (f != from.end() && t->first == f->first) {
            t->second = f->second;
            ++t;
            ++f;
        }
        if (f == from.end())
            return;
    }
    to = from;
}

Value typedValue(const Definition& d)
{
    const long t = d.type;
    if (t & (kTypeBarcode | kTypeDrawing | kTypeText))
        return Value(d.contents);
    if (t & kTypeNumber)
        return xbVal(d.contents);
    if (t & kTypeDate) {
        std::string s(alltrim(d.contents));
        if (s.empty())
            return Value(Date());
        return Value(Date(int32_t(std::strtol(s.c_str(), nullptr, 10))));
    }
    if (t & kTypeBoolean) {
        std::string s(alltrim(d.contents));
        return Value(!s.empty() && (s[0] == 'T' || s[0] == 't' || s[0] == 'J' || s[0] == 'Y' || s[0] == '1'));
    }
    return Value(d.contents);
}

struct Sum {
    double total = 0;
    int decimals = 0;
    void add(const Value& v)
    {
        total += v.toNum();
        decimals = std::max(decimals, shownDecimals(v));
    }
    Value value() const { return Value(xbRound(total, decimals), 19, decimals); }
};
using Sums = std::map<std::string, Sum>;

// One block of table lines about to be placed: texts per column with their font.
struct Block {
    struct Line {
        std::vector<std::vector<std::string>> cells;  // wrapped lines per column
        std::vector<FontSpec> fonts;                   // per column
        std::vector<double> widths;
        std::vector<Align> aligns;
        FontSpec font;
        std::string fill;
        double frame = 0;
        double height = 0;
    };
    std::vector<Line> lines;
    double height() const
    {
        double h = 0;
        for (const auto& l : lines)
            h += l.height;
        return h;
    }
};

bool mentionsPageCount(const std::string& text)
{
    return upperUtf8(text).find("SEITEN") != std::string::npos;
}

class Job {
public:
    explicit Job(int language) : language_(language), owner_(std::this_thread::get_id()) {}
    bool ownedByCaller() const { return owner_ == std::this_thread::get_id(); }

    Definitions vars, fields, chartFields;
    uint64_t definitions = 0;  // names defined so far, for their order
    // Where defineAll found each name of its last run, per map (fields, variables); emptied with the map.
    std::vector<Definition*> fieldPlaces, varPlaces;
    std::map<int, long> options, printOptions;
    std::map<int, std::string> optionStrings, printOptionStrings;
    std::map<std::string, std::string> exportParams;
    std::map<int, std::string> exprs;  // parsed formula results
    int nextExpr = 1;
    std::string lastError;
    std::string boxText;
    int boxPercent = 0;
    JobOutput out;

    int start(int kind, const std::string& file);
    // Starts printing the project as it is (no file): the sample pages of the designer.
    void begin(Project p);
    void closePages()
    {
        endDocument();
        printing_ = false;
    }
    int printNext();
    int printRow();
    int printEnd();
    int endTable();
    int reset();
    int end();
    // A call's result, or kErrExpression when an expression of the form failed during it.
    int checked(int result)
    {
        if (exprFailure_.empty() || result == kErrBadJob)
            return result;
        lastError = exprFailure_;
        exprFailure_.clear();
        return kErrExpression;
    }

    int page() const { return pageNo_; }
    int itemsPerPage() const;
    const std::vector<Page>& pages() const { return pages_; }
    const std::vector<std::string>& warnings() const { return warnings_; }
    int chartRows() const { return chartRows_; }
    void declareChartRow() { ++chartRows_; }
    bool printing() const { return printing_; }
    JobView view(int handle)
    {
        return JobView{handle, printOptions, printOptionStrings, exportParams, out, lastError, pages_,
                       projectFile_, project_, printing_};
    }
    int handle = 0;

private:
    int language_;
    std::thread::id owner_;

    // The print in progress.
    bool printing_ = false;
    Project project_;
    std::vector<TableGroup> levels_;  // the table's group levels, outermost first
    std::string projectFile_;
    std::vector<Page> pages_;
    std::vector<std::string> warnings_;
    bool pageOpen_ = false;
    int pageNo_ = 0;
    double y_ = 0;
    double topShift_ = 0;  // how far growing texts pushed this page's table down
    bool contentOnPage_ = false;
    size_t rowLinesDone_ = 0;  // a row taller than a page: the lines already drawn
    std::vector<std::string> groupKeys_;  // the keys of the open group levels
    std::vector<Sums> levelSums_;         // per level
    int sumLevel_ = -1;                   // the level a group end line reads its sums from; -1 innermost
    int footersPlaced_ = -1;  // a group change whose end lines are on the page before: from this level
    bool repeatPending_ = false;  // a new page: continuing groups show their header again
    bool continuing_ = false;     // while a repeated group header is laid out
    Sums sums_;
    // Sums are read only by names that begin with SUMME. or GRUPPENSUMME., which only the project's texts
    // can give: a project that names none has no sums kept row by row.
    bool sumsWanted_ = true;
    int labelIndex_ = 0;
    bool labelOffsetUsed_ = false;
    int chartRows_ = 0;
    std::vector<bool> columnShown_;

    // Objects that show the page count wait until their document ends; they keep what they saw.
    struct Deferred {
        size_t page;
        const ReportObject* object;
        double dx, dy;
        Definitions vars, fields;
        int pageNo;
        Sums sums;
    };
    std::vector<Deferred> deferred_;
    size_t docStart_ = 0;  // the first page of the document in progress
    int pageCount_ = 0;    // the document's page count once known
    size_t target_ = SIZE_MAX;  // the page drawn on; SIZE_MAX: the last one

    Expressions expressions_;
    std::string exprFailure_;

    // A long print to PDF is drawn while it goes on: the pages of each finished document go to the stream.
    std::unique_ptr<PdfStream> stream_;
    size_t streamed_ = 0;
    int streamState_ = 0;  // 0: not yet decided, 1: streaming, -1: not
    void streamFinishedPages();

    Page& current() { return target_ == SIZE_MAX ? pages_.back() : pages_[target_]; }
    bool firstArea() const
    {
        const auto& t = project_.table;
        return pageNo_ <= 1 && (t.firstTop > 0 || t.firstBottom > 0);
    }
    double tableTop() const
    {
        const auto& t = project_.table;
        if (firstArea())
            return t.firstTop;
        return t.top > 0 || t.bottom > 0 ? t.top : project_.marginTop;
    }
    double tableBottom() const
    {
        const auto& t = project_.table;
        if (firstArea())
            return t.firstBottom;
        return t.top > 0 || t.bottom > 0 ? t.bottom : project_.height() - project_.marginBottom;
    }

    Definitions lastRow_;  // the fields of the last complete row

    std::optional<Value> lookup(const std::string& name, const Definitions* rowFields) const;
    // Rows see their fields first, then the variables; the end of a group sees its last row's fields.
    Lookup rowLookup() const
    {
        return [this](const std::string& n) { return lookup(n, &fields); };
    }
    Lookup groupEndLookup() const
    {
        return [this](const std::string& n) { return lookup(n, &lastRow_); };
    }
    Lookup pageLookup() const
    {
        return [this](const std::string& n) { return lookup(n, nullptr); };
    }
    std::optional<Value> evaluate(const std::string& expression, const Lookup& lk)
    {
        std::string why;
        auto v = expressions_.eval(expression, lk, why);
        if (!v && exprFailure_.empty())
            exprFailure_ = why;
        return v;
    }
    bool blankInAddressBlocks(const std::string& name) const
    {
        for (const Definitions* d : {&vars, &fields})
            if (auto it = d->find(name); it != d->end() && it->second.blankInAddressBlocks)
                return true;
        return false;
    }
    std::string expand(const std::string& text, const Lookup& page, bool skipBlankLines = false)
    {
        // An address block (a text that closes up its blank lines) reads the definitions marked for it as
        // blank, so that their line goes; every other text reads their contents.
        const Lookup block = [&](const std::string& n) {
            return blankInAddressBlocks(n) ? std::optional<Value>(Value("")) : page(n);
        };
        const Lookup& lk = skipBlankLines ? block : page;
        if (text.find("{=") == std::string::npos)
            return expandText(text, lk, {}, skipBlankLines);
        return expandText(text, lk, [&](const std::string& e) { return evaluate(e, lk); }, skipBlankLines);
    }
    bool conditionHolds(const std::string& condition, const Lookup& lk);
    bool conditionHolds(const std::string& condition) { return conditionHolds(condition, pageLookup()); }
    bool onThisPage(const ReportObject& o) const
    {
        return o.pages == Pages::All || (o.pages == Pages::First && pageNo_ <= 1) ||
               (o.pages == Pages::NotFirst && pageNo_ > 1);
    }

    void openPage();
    void finishPage();
    void endDocument();
    // The visible objects of a band with how far growing texts above them push them down; the push
    // of everything from `below` on (the table top) goes to *pushBelow.
    std::vector<std::pair<const ReportObject*, double>> layoutBand(Band band, bool allBands, double below,
                                                                   double* pushBelow);
    double drawObjects(Band band, double dx, double dy, bool allBands = false);
    // Draws one object; returns the height it took (texts that grow: their lines).
    double drawObject(const ReportObject& o, double dx, double dy);
    double textHeight(const ReportObject& o, const std::vector<std::string>& lines) const;
    void addText(const std::string& text, const FontSpec& font, Align align, double x, double y, double w);
    void drawHeadings();
    Block::Line makeLine(const std::vector<std::string>& cells, const FontSpec& font, const Lookup& lk);
    Block::Line makeLine(const TableLine& l, const FontSpec& font, const Lookup& lk);
    void addLines(const std::vector<TableLine>& lines, Block& block, const Lookup& lk);
    void addGroupEnds(size_t downTo, Block& block);
    void placeLine(const Block::Line& line, size_t from, size_t count);
    void placeBlock(const Block& block);
    bool rowLine(Block::Line& row);
    void addToSums();
    double afterTableHeight();
};

std::optional<Value> Job::lookup(const std::string& name, const Definitions* rowFields) const
{
    if (rowFields)
        if (auto it = rowFields->find(name); it != rowFields->end())
            return typedValue(it->second);
    if (auto it = vars.find(name); it != vars.end())
        return typedValue(it->second);
    if (name == "SEITE")
        return Value(pageNo_);
    if (name == "SEITEN")
        return Value(pageCount_ > 0 ? pageCount_ : pageNo_);
    if (name == "FORTSETZUNG")
        return Value(continuing_);
    auto sumOf = [&](const Sums& m, size_t prefix) -> std::optional<Value> {
        auto it = m.find(name.substr(prefix));
        return it == m.end() ? Value(0) : it->second.value();
    };
    if (name.rfind("SUMME.", 0) == 0)
        return sumOf(sums_, 6);
    if (name.rfind("GRUPPENSUMME.", 0) == 0) {
        if (levelSums_.empty())
            return Value(0);
        size_t level = sumLevel_ >= 0 ? size_t(sumLevel_) : levelSums_.size() - 1;
        return sumOf(levelSums_[std::min(level, levelSums_.size() - 1)], 13);
    }
    return std::nullopt;
}

bool Job::conditionHolds(const std::string& condition, const Lookup& lk)
{
    std::string c(alltrim(condition));
    if (c.empty())
        return true;
    if (isSimpleCondition(c)) {
        // A name of the old kind: an unknown one counts as false.
        bool negate = c[0] == '!';
        if (negate)
            c = std::string(alltrim(c.substr(1)));
        auto v = lk(upperUtf8(c));
        bool holds = v && v->toBool();
        return holds != negate;
    }
    auto v = evaluate(c, lk);
    if (v && !v->isLogical()) {
        if (exprFailure_.empty())
            exprFailure_ = "Die Bedingung ergibt keinen Wahrheitswert: " + c;
        return false;
    }
    return v && v->asBool();
}

int Job::itemsPerPage() const
{
    if (project_.kind == ProjectKind::Label)
        return project_.label.columns * project_.label.rows;
    return 1;
}

int Job::start(int kind, const std::string& file)
{
    if (printing_) {
        lastError = "Es läuft schon ein Druck dieses Auftrags";
        return kErrAlreadyPrinting;
    }
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        lastError = "Die Berichtsausgabe braucht die grafische Oberfläche des Programms";
        return kErrNoApplication;
    }
    if (kind < 1 || kind > 3) {
        lastError = "Unbekannte Projektart " + std::to_string(kind);
        return kErrKind;
    }
    Project p;
    if (!loadProject(file, p, lastError))
        return kErrProject;
    if (int(p.kind) != kind) {
        static const char* names[] = {"", "ein Etikettenprojekt", "ein Listenprojekt", "ein Karteikartenprojekt"};
        lastError = "Druckvorlage " + file + " ist " + names[int(p.kind)] + ", verlangt ist " + names[kind];
        return kErrKind;
    }
    projectFile_ = file;
    begin(std::move(p));
    JobView v = view(handle);
    applyPrinterDefaults(v);
    return kOk;
}

void Job::begin(Project p)
{
    project_ = std::move(p);
    sumsWanted_ = upperUtf8(projectToJson(project_)).find("SUMME.") != std::string::npos;
    levels_.clear();
    const auto& t = project_.table;
    if (!t.groupKey.empty()) {
        levels_.push_back(TableGroup{t.groupKey, t.groupHeader, t.groupFooter, t.repeatGroupHeader});
        levels_.insert(levels_.end(), t.innerGroups.begin(), t.innerGroups.end());
    }
    pages_.clear();
    stream_.reset();
    streamed_ = 0;
    streamState_ = 0;
    warnings_.clear();
    lastError.clear();
    exprFailure_.clear();
    deferred_.clear();
    docStart_ = 0;
    pageOpen_ = false;
    pageNo_ = 0;
    chartRows_ = 0;
    labelOffsetUsed_ = false;
    reset();
    printing_ = true;
}

int Job::reset()
{
    endDocument();
    pageNo_ = 0;
    sums_.clear();
    groupKeys_.clear();
    levelSums_.assign(levels_.size(), Sums{});
    footersPlaced_ = -1;
    repeatPending_ = false;
    lastRow_.clear();
    rowLinesDone_ = 0;
    labelIndex_ = 0;
    return kOk;
}

void Job::openPage()
{
    Page pg;
    pg.width = project_.width();
    pg.height = project_.height();
    pages_.push_back(std::move(pg));
    ++pageNo_;
    pageOpen_ = true;
    contentOnPage_ = false;
    labelIndex_ = 0;
    if (project_.kind == ProjectKind::Label)
        return;  // label objects belong to each label, not to the sheet
    if (project_.kind == ProjectKind::List) {
        repeatPending_ = true;
        columnShown_.clear();
        for (const auto& c : project_.table.columns)
            columnShown_.push_back(conditionHolds(c.condition));
    }
    topShift_ = drawObjects(Band::PageStart, 0, 0, project_.kind == ProjectKind::Card);
    if (project_.kind == ProjectKind::List) {
        y_ = tableTop() + topShift_;
        drawHeadings();
    }
}

void Job::finishPage()
{
    if (project_.kind != ProjectKind::Label)
        drawObjects(Band::PageEnd, 0, 0);
    pageOpen_ = false;
}

// The document's last page is known: its objects of the last page, then every text that waited for
// the page count.
void Job::endDocument()
{
    if (pageOpen_)
        finishPage();
    if (pages_.size() > docStart_ && project_.kind != ProjectKind::Label) {
        pageCount_ = int(pages_.size() - docStart_);
        for (const auto& o : project_.objects)
            if (o.pages == Pages::Last && o.band != Band::AfterTable && conditionHolds(o.condition))
                drawObject(o, 0, 0);
        std::vector<Deferred> waiting;
        waiting.swap(deferred_);
        const int keepPage = pageNo_;
        // Each waiting object sees what it saw; swapped in and out again, nothing is copied.
        for (auto& d : waiting) {
            std::swap(vars, d.vars);
            std::swap(fields, d.fields);
            std::swap(sums_, d.sums);
            pageNo_ = d.pageNo;
            target_ = d.page;
            if (conditionHolds(d.object->condition))
                drawObject(*d.object, d.dx, d.dy);
            std::swap(vars, d.vars);
            std::swap(fields, d.fields);
            std::swap(sums_, d.sums);
        }
        target_ = SIZE_MAX;
        pageNo_ = keepPage;
        pageCount_ = 0;
    }
    deferred_.clear();
    docStart_ = pages_.size();
    streamFinishedPages();
}

// Short prints are written at their end on this thread, whose fonts are known; from a few pages on, the
// pages done go to a thread of their own as each document ends.
void Job::streamFinishedPages()
{
    constexpr size_t kStreamFrom = 8;
    if (streamState_ < 0 || docStart_ <= streamed_)
        return;
    if (streamState_ == 0) {
        if (docStart_ < kStreamFrom)
            return;
        JobView v = view(handle);
        streamState_ = handle > 0 && printing_ && deliversPdf(v) ? 1 : -1;
        if (streamState_ < 0)
            return;
        stream_ = std::make_unique<PdfStream>();
    }
    while (streamed_ < docStart_)
        stream_->add(pages_[streamed_++]);
}

std::vector<std::pair<const ReportObject*, double>> Job::layoutBand(Band band, bool allBands, double below,
                                                                    double* pushBelow)
{
    std::vector<std::pair<const ReportObject*, double>> shown;
    for (const auto& o : project_.objects) {
        bool inBand = allBands ? o.band != Band::PageEnd : o.band == band;
        // Below the table is the document's end already: the page choice does not apply there.
        if (inBand && (band == Band::AfterTable || onThisPage(o)))
            shown.push_back({&o, 0.0});
    }
    // A growing text pushes down everything that starts below its frame.
    double push = 0;
    for (const auto& [g, unused] : shown) {
        if (g->type != ObjectType::Text || !g->grow)
            continue;
        if (mentionsPageCount(g->text) && pageCount_ == 0)
            continue;
        const double bottom = g->y + g->height;
        double need = textHeight(*g, g->width > 0 ? wrapText(g->font, expand(g->text, pageLookup(), g->skipBlankLines), g->width)
                                                  : std::vector<std::string>{""});
        double extra = std::max(0.0, need - g->height);
        if (extra <= 0)
            continue;
        for (auto& [o, shift] : shown)
            if (o != g && o->y >= bottom - kEps)
                shift += extra;
        if (below >= bottom - kEps)
            push += extra;
    }
    if (pushBelow)
        *pushBelow = push;
    return shown;
}

double Job::drawObjects(Band band, double dx, double dy, bool allBands)
{
    double push = 0;
    auto shown = layoutBand(band, allBands, band == Band::PageStart ? tableTop() : 1e9, &push);
    for (const auto& [o, shift] : shown) {
        if (pageCount_ == 0 && (mentionsPageCount(o->text) || mentionsPageCount(o->condition))) {
            deferred_.push_back({pages_.size() - 1, o, dx, dy + shift, vars, fields, pageNo_, sums_});
            continue;
        }
        if (conditionHolds(o->condition))
            drawObject(*o, dx, dy + shift);
    }
    return push;
}

void Job::addText(const std::string& text, const FontSpec& font, Align align, double x, double y, double w)
{
    PageItem it;
    it.kind = PageItem::Text;
    it.x = x;
    it.y = y;
    it.width = w;
    it.height = lineHeightMm(font);
    it.text = text;
    it.font = font;
    it.align = align;
    current().items.push_back(std::move(it));
}

double Job::textHeight(const ReportObject& o, const std::vector<std::string>& lines) const
{
    return double(lines.size()) * lineHeightMm(o.font);
}

double Job::drawObject(const ReportObject& o, double dx, double dy)
{
    PageItem it;
    it.x = o.x + dx;
    it.y = o.y + dy;
    it.width = o.width;
    it.height = o.height;
    it.lineWidth = o.lineWidth;
    switch (o.type) {
    case ObjectType::Text: {
        std::string text = expand(o.text, pageLookup(), o.skipBlankLines);
        auto lines = o.width > 0 ? wrapText(o.font, text, o.width) : std::vector<std::string>{text};
        double lh = lineHeightMm(o.font);
        size_t fit = lines.size();
        if (!o.grow && o.height > 0)
            fit = std::max<size_t>(1, size_t(std::floor((o.height + kEps) / lh)));
        if (fit < lines.size()) {
            // The frame holds no more lines: the last one it holds says that the text goes on.
            lines.resize(fit);
            lines.back() = elideLine(o.font, lines.back(), o.width);
        }
        for (size_t i = 0; i < lines.size(); ++i)
            addText(lines[i], o.font, o.align, it.x, it.y + double(i) * lh,
                    o.width > 0 ? o.width : textWidthMm(o.font, text));
        return double(lines.size()) * lh;
    }
    case ObjectType::Line:
        it.kind = PageItem::Line;
        break;
    case ObjectType::Box:
        it.kind = PageItem::Box;
        it.fill = o.fill;
        break;
    case ObjectType::Barcode: {
        std::string value(alltrim(expand(o.text, pageLookup())));
        std::string error;
        std::vector<PageItem> items;
        if (!barcodeItems(o.symbology, value, it.x, it.y, o.width, o.height, o.font, items, error)) {
            warnings_.push_back(error);
            FontSpec small = o.font;
            small.size = std::min(small.size, 7.0);
            addText(error, small, Align::Left, it.x, it.y, std::max(o.width, 40.0));
            return o.height;
        }
        for (auto& b : items)
            current().items.push_back(std::move(b));
        return o.height;
    }
    case ObjectType::Image: {
        std::string file;
        if (!o.variable.empty()) {
            auto v = lookup(upperUtf8(o.variable), &fields);
            file = v && v->isString() ? std::string(alltrim(v->asStr())) : std::string();
        } else {
            file = std::string(alltrim(expand(o.file, pageLookup())));
        }
        if (file.empty() || !QFileInfo(QString::fromStdString(file)).isFile()) {
            warnings_.push_back("Bild nicht gefunden: " + (file.empty() ? o.variable : file));
            return o.height;
        }
        it.kind = PageItem::Image;
        it.imageFile = file;
        break;
    }
    }
    current().items.push_back(std::move(it));
    return o.height;
}

void Job::drawHeadings()
{
    const auto& t = project_.table;
    bool any = false;
    std::vector<std::string> cells;
    for (const auto& c : t.columns) {
        cells.push_back(c.heading);
        any = any || !c.heading.empty();
    }
    if (!any)
        return;
    auto line = makeLine(cells, t.headingFont, pageLookup());
    // A heading never breaks inside a word: a word wider than its column makes the heading smaller,
    // down to a least size; what is still too wide is cut at the column's edge.
    const auto lk = pageLookup();
    double most = 1;
    for (size_t c = 0; c < t.columns.size(); ++c) {
        const double w = std::max(1.0, t.columns[c].width - 2 * kPadX);
        std::string text = columnShown_.size() > c && !columnShown_[c] ? std::string() : expand(cells[c], lk);
        FontSpec f = t.headingFont;
        auto widest = [&] {
            double m = 0;
            for (const auto& word : QString::fromStdString(text).replace('\n', ' ').split(' '))
                m = std::max(m, textWidthMm(f, word.toStdString()));
            return m;
        };
        while (f.size > kMinHeadingSize && widest() > w + kEps)
            f.size = std::max(kMinHeadingSize, f.size - 0.5);
        line.fonts[c] = f;
        line.cells[c] = wrapText(f, text, w, false);
        most = std::max(most, double(line.cells[c].size()) * lineHeightMm(f));
    }
    line.height = most + 2 * kPadY;
    placeLine(line, 0, SIZE_MAX);
    PageItem rule;
    rule.kind = PageItem::Line;
    rule.x = project_.marginLeft;
    rule.y = y_;
    double w = 0;
    for (const auto& c : t.columns)
        w += c.width;
    rule.width = w;
    rule.lineWidth = 0.2;
    current().items.push_back(rule);
}

Block::Line Job::makeLine(const std::vector<std::string>& cells, const FontSpec& font, const Lookup& lk)
{
    TableLine l;
    l.cells = cells;
    return makeLine(l, font, lk);
}

Block::Line Job::makeLine(const TableLine& l, const FontSpec& font, const Lookup& lk)
{
    Block::Line line;
    line.font = font;
    line.fill = l.fill;
    line.frame = l.frame;
    const auto& cols = project_.table.columns;
    const bool own = !l.widths.empty();
    const size_t n = own ? l.widths.size() : cols.size();
    double most = 1;
    for (size_t i = 0; i < n; ++i) {
        const double width = own ? l.widths[i] : cols[i].width;
        line.widths.push_back(width);
        line.aligns.push_back(own ? (i < l.aligns.size() ? l.aligns[i] : Align::Left) : cols[i].align);
        line.fonts.push_back(font);
        bool hidden = !own && columnShown_.size() > i && !columnShown_[i];
        std::string text = i < l.cells.size() && !hidden ? expand(l.cells[i], lk) : std::string();
        line.cells.push_back(wrapText(font, text, std::max(1.0, width - 2 * kPadX)));
        most = std::max(most, double(line.cells.back().size()));
    }
    line.height = most * lineHeightMm(font) + 2 * kPadY;
    return line;
}

void Job::addLines(const std::vector<TableLine>& lines, Block& block, const Lookup& lk)
{
    for (const auto& l : lines) {
        if (!conditionHolds(l.condition, lk))
            continue;
        FontSpec f = project_.table.font;
        f.bold = l.bold;
        block.lines.push_back(makeLine(l, f, lk));
    }
}

// The end lines of the open groups from the innermost up to level downTo, each with its own sums.
void Job::addGroupEnds(size_t downTo, Block& block)
{
    for (size_t lvl = groupKeys_.size(); lvl-- > downTo;) {
        sumLevel_ = int(lvl);
        addLines(levels_[lvl].footer, block, groupEndLookup());
    }
    sumLevel_ = -1;
}

// Draws lines [from, from + count) of every cell of one table line at the current position.
void Job::placeLine(const Block::Line& line, size_t from, size_t count)
{
    double height = 0;
    for (size_t c = 0; c < line.cells.size(); ++c) {
        size_t n = line.cells[c].size() > from ? std::min(count, line.cells[c].size() - from) : 0;
        height = std::max(height, double(n) * lineHeightMm(line.fonts[c]));
    }
    height = count == SIZE_MAX ? line.height : std::max(height, lineHeightMm(line.font)) + 2 * kPadY;
    double total = 0;
    for (double w : line.widths)
        total += w;
    if (!line.fill.empty()) {
        PageItem box;
        box.kind = PageItem::Box;
        box.x = project_.marginLeft;
        box.y = y_;
        box.width = total;
        box.height = height;
        box.lineWidth = 0;
        box.fill = line.fill;
        current().items.push_back(box);
    }
    double x = project_.marginLeft;
    for (size_t c = 0; c < line.cells.size(); ++c) {
        const auto& lines = line.cells[c];
        const double lh = lineHeightMm(line.fonts[c]);
        size_t n = 0;
        for (size_t i = from; i < lines.size() && n < count; ++i, ++n)
            if (!lines[i].empty())
                addText(lines[i], line.fonts[c], line.aligns[c], x + kPadX, y_ + kPadY + double(n) * lh,
                        line.widths[c] - 2 * kPadX);
        if (line.frame > 0) {
            PageItem box;
            box.kind = PageItem::Box;
            box.x = x;
            box.y = y_;
            box.width = line.widths[c];
            box.height = height;
            box.lineWidth = line.frame;
            current().items.push_back(box);
        }
        x += line.widths[c];
    }
    y_ += height;
}

// Lines of the table's flow (not the headings): the page now holds content of its own.
void Job::placeBlock(const Block& block)
{
    for (const auto& l : block.lines)
        placeLine(l, 0, SIZE_MAX);
    contentOnPage_ = contentOnPage_ || !block.lines.empty();
}

// A row is complete: its fields count into the sums and stay readable for the group's end line.
void Job::addToSums()
{
    assignDefinitions(lastRow_, fields);
    if (!sumsWanted_)
        return;
    for (const auto& [name, def] : fields) {
        if (!(def.type & kTypeNumber) || (def.type & (kTypeText | kTypeDrawing | kTypeBarcode)))
            continue;
        Value v = typedValue(def);
        sums_[name].add(v);
        for (auto& level : levelSums_)
            level[name].add(v);
    }
}

// The row's line: the first kind whose condition holds, or the columns' texts; false when no kind does.
bool Job::rowLine(Block::Line& row)
{
    const auto& t = project_.table;
    auto lk = rowLookup();
    if (t.rows.empty()) {
        std::vector<std::string> cells;
        for (const auto& c : t.columns)
            cells.push_back(c.text);
        row = makeLine(cells, t.font, lk);
        return true;
    }
    for (const auto& kind : t.rows) {
        if (!conditionHolds(kind.condition, lk))
            continue;
        FontSpec f = t.font;
        f.bold = kind.bold;
        row = makeLine(kind, f, lk);
        return true;
    }
    return false;
}

int Job::printNext()
{
    switch (project_.kind) {
    case ProjectKind::List:
        if (pageOpen_)
            finishPage();
        openPage();
        return kOk;
    case ProjectKind::Card:
        if (pageOpen_)
            finishPage();
        openPage();
        finishPage();
        return kOk;
    case ProjectKind::Label: {
        const auto& g = project_.label;
        const int perPage = itemsPerPage();
        if (!pageOpen_) {
            openPage();
            if (!labelOffsetUsed_) {
                labelOffsetUsed_ = true;
                auto it = printOptions.find(kOptLabelOffset);
                long skip = it == printOptions.end() ? 0 : it->second;
                labelIndex_ = int(std::clamp<long>(skip, 0, perPage - 1));
            }
        } else if (labelIndex_ >= perPage) {
            finishPage();
            openPage();
        }
        double x = g.left + (labelIndex_ % g.columns) * (g.width + g.hGap);
        double y = g.top + (labelIndex_ / g.columns) * (g.height + g.vGap);
        for (const auto& o : project_.objects)
            if (conditionHolds(o.condition))
                drawObject(o, x, y);
        ++labelIndex_;
        contentOnPage_ = true;
        return kOk;
    }
    }
    return kOk;
}

int Job::printRow()
{
    if (project_.kind != ProjectKind::List) {
        lastError = "Zeilen gibt es nur in Listenprojekten";
        return kErrKind;
    }
    if (!pageOpen_)
        openPage();
    const double bottom = tableBottom();
    auto lk = rowLookup();

    Block ends, lead;  // a group change goes before the row: the old groups' ends, then headers
    std::vector<std::string> keys;
    size_t change = levels_.size();
    if (rowLinesDone_ == 0 && !levels_.empty()) {
        for (const auto& level : levels_)
            keys.push_back(expand(level.key, lk));
        change = 0;
        while (change < levels_.size() && change < groupKeys_.size() && keys[change] == groupKeys_[change])
            ++change;
        if (footersPlaced_ < 0)
            addGroupEnds(change, ends);
        if (repeatPending_) {
            continuing_ = true;
            for (size_t lvl = 0; lvl < std::min(change, groupKeys_.size()); ++lvl)
                if (levels_[lvl].repeatHeader)
                    addLines(levels_[lvl].header, lead, lk);
            continuing_ = false;
        }
        for (size_t lvl = change; lvl < levels_.size(); ++lvl)
            addLines(levels_[lvl].header, lead, lk);
    }
    auto openGroups = [&] {
        if (keys.empty())
            return;
        groupKeys_ = keys;
        for (size_t lvl = change; lvl < levelSums_.size(); ++lvl)
            levelSums_[lvl].clear();
        footersPlaced_ = -1;
        repeatPending_ = false;
    };
    Block::Line row;
    bool printed = rowLine(row);
    if (!printed) {
        // No kind of row holds: the row prints nothing but its group change, and still counts.
        if (y_ + ends.height() + lead.height() > bottom + kEps && contentOnPage_)
            return kPageFull;
        placeBlock(ends);
        placeBlock(lead);
        openGroups();
        addToSums();
        return kOk;
    }

    const double lh = lineHeightMm(row.font);
    size_t rowLines = size_t(std::lround((row.height - 2 * kPadY) / lh));
    if (rowLinesDone_ > 0) {
        // The rest of a row that a page could not hold.
        size_t fit = size_t(std::max(0.0, std::floor((bottom - y_ - 2 * kPadY + kEps) / lh)));
        size_t n = std::max<size_t>(1, std::min(fit, rowLines - std::min(rowLines, rowLinesDone_)));
        placeLine(row, rowLinesDone_, n);
        contentOnPage_ = true;
        rowLinesDone_ += n;
        if (rowLinesDone_ < rowLines)
            return kPageFull;
        rowLinesDone_ = 0;
        addToSums();
        return kOk;
    }
    if (y_ + ends.height() + lead.height() + row.height > bottom + kEps) {
        if (contentOnPage_) {
            // The old groups' end lines stay with their rows when they fit; the rest comes whole on
            // the next page.
            if (!ends.lines.empty() && y_ + ends.height() <= bottom + kEps) {
                placeBlock(ends);
                footersPlaced_ = int(change);
            }
            return kPageFull;
        }
        // Taller than an empty page: draw what fits and go on after the next page start.
        placeBlock(ends);
        placeBlock(lead);
        openGroups();
        size_t fit = size_t(std::max(0.0, std::floor((bottom - y_ - 2 * kPadY + kEps) / lh)));
        size_t n = std::max<size_t>(1, std::min(fit, rowLines));
        placeLine(row, 0, n);
        contentOnPage_ = true;
        if (n < rowLines) {
            rowLinesDone_ = n;
            return kPageFull;
        }
        addToSums();
        return kOk;
    }
    placeBlock(ends);
    placeBlock(lead);
    openGroups();
    placeLine(row, 0, SIZE_MAX);
    contentOnPage_ = true;
    addToSums();
    return kOk;
}

double Job::afterTableHeight()
{
    double h = 0;
    for (const auto& [o, shift] : layoutBand(Band::AfterTable, false, 1e9, nullptr)) {
        double oh = std::max(0.0, o->height);
        if (o->type == ObjectType::Text && o->grow && o->width > 0)
            oh = std::max(oh, textHeight(*o, wrapText(o->font, expand(o->text, pageLookup(), o->skipBlankLines), o->width)));
        h = std::max(h, o->y + shift + oh);
    }
    return h;
}

int Job::endTable()
{
    if (project_.kind != ProjectKind::List) {
        lastError = "Tabellenenden gibt es nur in Listenprojekten";
        return kErrKind;
    }
    if (!pageOpen_)
        openPage();
    const auto& t = project_.table;
    Block ends, block;
    addGroupEnds(0, ends);
    addLines(t.footer, block, groupEndLookup());
    const double after = afterTableHeight();
    if (y_ + ends.height() + block.height() + after > tableBottom() + kEps && contentOnPage_) {
        // The groups' end lines stay with their rows when they fit.
        if (!ends.lines.empty() && y_ + ends.height() <= tableBottom() + kEps) {
            placeBlock(ends);
            groupKeys_.clear();
        }
        finishPage();
        openPage();
        return kPageFull;
    }
    placeBlock(ends);
    placeBlock(block);
    groupKeys_.clear();
    drawObjects(Band::AfterTable, 0, y_);
    y_ += after;
    contentOnPage_ = true;
    return kOk;
}

int Job::end()
{
    endDocument();
    printing_ = false;
    // A print ended before its first page (its dialog was cancelled) sends nothing anywhere.
    if (pages_.empty())
        return kOk;
    JobView v = view(handle);
    if (stream_ && streamed_ == pages_.size())
        v.stream = stream_.get();
    const int r = deliverPages(v);
    stream_.reset();
    return r;
}

// The job table: handles are never reused within a process.
struct Registry {
    std::mutex mutex;
    std::map<int, std::shared_ptr<Job>> jobs;
    int next = 1;
} g_registry;

std::shared_ptr<Job> find(int handle)
{
    std::lock_guard lock(g_registry.mutex);
    auto it = g_registry.jobs.find(handle);
    if (it == g_registry.jobs.end() || !it->second->ownedByCaller())
        return nullptr;
    return it->second;
}

// Runs fn on the caller's own job, or answers kErrBadJob.
template <class F>
int withJob(int handle, F&& fn)
{
    auto j = find(handle);
    return j ? fn(*j) : kErrBadJob;
}

template <class F>
int whilePrinting(int handle, F&& fn)
{
    return withJob(handle, [&](Job& j) {
        if (!j.printing()) {
            j.lastError = "Der Druck ist nicht gestartet";
            return kErrNotPrinting;
        }
        return fn(j);
    });
}

// The key of a name: upper-cased; plain ASCII names (nearly all) without the Unicode case table.
void nameKey(std::string_view n, std::string& key)
{
    key.clear();
    for (char c : n) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            key = upperUtf8(n);
            return;
        }
        key.push_back(c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c);
    }
}

// The definition of name n (trimmed) in defs, made when new; its contents and type are the caller's to set.
Definition& definitionOf(Job& j, Definitions& defs, std::string_view n, long type)
{
    thread_local std::string key;
    nameKey(n, key);
    auto it = defs.find(key);
    if (it == defs.end())
        it = defs.emplace(key, Definition{{}, type, std::string(n), ++j.definitions}).first;
    Definition& d = it->second;
    if (d.name != n)
        d.name = n;
    return d;
}

int define(int handle, Definitions Job::*which, const std::string& name, const std::string& contents, long type)
{
    return withJob(handle, [&](Job& j) {
        // Changed in place: a row's fields are defined anew for every row.
        Definition& d = definitionOf(j, j.*which, alltrim(name), type);
        d.contents = contents;
        d.type = type;
        d.blankInAddressBlocks = false;
        return kOk;
    });
}

int clear(int handle, Definitions Job::*which)
{
    return withJob(handle, [&](Job& j) {
        (j.*which).clear();
        // The places pointed into the map.
        if (which == &Job::fields)
            j.fieldPlaces.clear();
        else if (which == &Job::vars)
            j.varPlaces.clear();
        return kOk;
    });
}

// Options and option strings by number: unset ones read as 0 and "".
template <class T>
int setIn(int handle, std::map<int, T> Job::*which, int index, const T& value)
{
    return withJob(handle, [&](Job& j) {
        (j.*which)[index] = value;
        return kOk;
    });
}

long getIn(int handle, std::map<int, long> Job::*which, int index)
{
    auto j = find(handle);
    if (!j)
        return kErrBadJob;
    auto it = ((*j).*which).find(index);
    return it == ((*j).*which).end() ? 0 : it->second;
}

int getIn(int handle, std::map<int, std::string> Job::*which, int index, std::string& value)
{
    return withJob(handle, [&](Job& j) {
        auto it = (j.*which).find(index);
        value = it == (j.*which).end() ? std::string() : it->second;
        return kOk;
    });
}

Value valueOf(int handle, Definitions Job::*which, const std::string& name)
{
    auto j = find(handle);
    if (!j)
        return Value();
    auto it = ((*j).*which).find(upperUtf8(std::string(alltrim(name))));
    return it == ((*j).*which).end() ? Value() : typedValue(it->second);
}

}  // namespace

int jobOpen(int language)
{
    std::lock_guard lock(g_registry.mutex);
    int h = g_registry.next++;
    auto j = std::make_shared<Job>(language);
    j->handle = h;
    g_registry.jobs[h] = std::move(j);
    return h;
}

void jobClose(int job)
{
    if (!find(job))
        return;
    std::lock_guard lock(g_registry.mutex);
    g_registry.jobs.erase(job);
}

int defineVariableStart(int job) { return clear(job, &Job::vars); }
int defineFieldStart(int job) { return clear(job, &Job::fields); }
int defineChartFieldStart(int job) { return clear(job, &Job::chartFields); }
int defineSortOrderStart(int job) { return withJob(job, [](Job&) { return kOk; }); }

int defineVariable(int job, const std::string& name, const std::string& contents, long type)
{
    return define(job, &Job::vars, name, contents, type);
}
int defineField(int job, const std::string& name, const std::string& contents, long type)
{
    return define(job, &Job::fields, name, contents, type);
}
int defineChartField(int job, const std::string& name, const std::string& contents, long type)
{
    return define(job, &Job::chartFields, name, contents, type);
}

int setBlankInAddressBlocks(int job, const std::string& name, bool blank)
{
    return withJob(job, [&](Job& j) {
        thread_local std::string key;
        nameKey(alltrim(name), key);
        for (Definitions* d : {&j.vars, &j.fields})
            if (auto it = d->find(key); it != d->end())
                it->second.blankInAddressBlocks = blank;
        return kOk;
    });
}

int defineAll(int job, bool asFields, const std::vector<NamedContents>& defs)
{
    return withJob(job, [&](Job& j) {
        Definitions& map = asFields ? j.fields : j.vars;
        std::vector<Definition*>& places = asFields ? j.fieldPlaces : j.varPlaces;
        if (places.size() < defs.size())
            places.resize(defs.size(), nullptr);
        for (size_t i = 0; i < defs.size(); ++i) {
            const std::string_view n = alltrim(defs[i].name);
            // A place holds the name as last defined, so the same name means the same key.
            Definition* d = places[i];
            if (!d || d->name != n)
                d = places[i] = &definitionOf(j, map, n, defs[i].type);
            d->contents = defs[i].contents;
            d->type = defs[i].type;
            d->blankInAddressBlocks = false;
        }
        return kOk;
    });
}

Value variableValue(int job, const std::string& name) { return valueOf(job, &Job::vars, name); }
Value fieldValue(int job, const std::string& name) { return valueOf(job, &Job::fields, name); }

int setOption(int job, int index, long value) { return setIn(job, &Job::options, index, value); }
long getOption(int job, int index) { return getIn(job, &Job::options, index); }
int setOptionString(int job, int index, const std::string& value) { return setIn(job, &Job::optionStrings, index, value); }
int getOptionString(int job, int index, std::string& value) { return getIn(job, &Job::optionStrings, index, value); }

namespace {

// DateToJulian(DATE("dd.mm.yyyy")) with blanks anywhere between, names in any case: day, month and year;
// false for any other text. Read by hand: a print defines a date field per row through it.
bool dateFormula(std::string_view t, int& day, int& month, int& year)
{
    size_t at = 0;
    auto blanks = [&] {
        while (at < t.size() && std::isspace(static_cast<unsigned char>(t[at])))
            ++at;
    };
    auto word = [&](std::string_view w) {
        blanks();
        if (t.size() - at < w.size())
            return false;
        for (size_t i = 0; i < w.size(); ++i)
            if (std::toupper(static_cast<unsigned char>(t[at + i])) != w[i])
                return false;
        at += w.size();
        return true;
    };
    auto digits = [&](size_t least, size_t most, int& v) {
        size_t n = 0;
        v = 0;
        while (at < t.size() && n < most && std::isdigit(static_cast<unsigned char>(t[at]))) {
            v = v * 10 + (t[at++] - '0');
            ++n;
        }
        return n >= least && !(at < t.size() && std::isdigit(static_cast<unsigned char>(t[at])));
    };
    if (!word("DATETOJULIAN") || !word("(") || !word("DATE") || !word("(") || !word("\""))
        return false;
    auto dot = [&] { return at < t.size() && t[at] == '.' && ++at; };
    blanks();
    if (!digits(1, 2, day) || !dot() || !digits(1, 2, month) || !dot() || !digits(4, 4, year))
        return false;
    if (!word("\"") || !word(")") || !word(")"))
        return false;
    blanks();
    return at == t.size();
}

}  // namespace

int exprParse(int job, const std::string& text)
{
    auto j = find(job);
    if (!j)
        return 0;
    int day = 0, month = 0, year = 0;
    if (!dateFormula(text, day, month, year)) {
        j->lastError = "Formel nicht bekannt: " + text;
        return 0;
    }
    const std::string number = dayNumber(Date::fromYmd(year, month, day));
    if (number.empty()) {
        j->lastError = "Kein gültiges Datum in der Formel: " + text;
        return 0;
    }
    int h = j->nextExpr++;
    j->exprs[h] = number;
    return h;
}

std::string dayNumber(const Date& date)
{
    // The formula's year has four digits.
    int year = 0, month = 0, day = 0;
    date.toYmd(year, month, day);
    if (date.empty() || year < 0 || year > 9999 || !Date::validYmd(year, month, day))
        return {};
    return std::to_string(date.jd);
}

int exprEvaluate(int job, int expr, std::string& result)
{
    return withJob(job, [&](Job& j) {
        auto it = j.exprs.find(expr);
        if (it == j.exprs.end()) {
            j.lastError = "Unbekannte Formel " + std::to_string(expr);
            result.clear();
            return kErrExpression;
        }
        result = it->second;
        return kOk;
    });
}

void exprFree(int job, int expr)
{
    withJob(job, [&](Job& j) {
        j.exprs.erase(expr);
        return kOk;
    });
}

std::string exprError(int job)
{
    auto j = find(job);
    return j ? j->lastError : std::string("Unbekannter Druckauftrag");
}

int printStart(int job, int kind, const std::string& projectFile)
{
    return withJob(job, [&](Job& j) { return j.start(kind, projectFile); });
}

int printSetOption(int job, int index, long value)
{
    return withJobView(job, [&](JobView& v) { return setPrintOption(v, index, value); });
}
long printGetOption(int job, int index)
{
    long value = 0;
    const int r = withJobView(job, [&](JobView& v) {
        value = readPrintOption(v, index);
        return kOk;
    });
    return r == kOk ? value : r;
}
int printSetOptionString(int job, int index, const std::string& value)
{
    return withJobView(job, [&](JobView& v) { return setPrintOptionString(v, index, value); });
}
int printGetOptionString(int job, int index, std::string& value)
{
    value.clear();
    return withJobView(job, [&](JobView& v) {
        value = readPrintOptionString(v, index);
        return kOk;
    });
}

int print(int job) { return whilePrinting(job, [](Job& j) { return j.checked(j.printNext()); }); }
int printFields(int job) { return whilePrinting(job, [](Job& j) { return j.checked(j.printRow()); }); }
int printFieldsEnd(int job) { return whilePrinting(job, [](Job& j) { return j.checked(j.endTable()); }); }
int resetProjectState(int job) { return whilePrinting(job, [](Job& j) { return j.checked(j.reset()); }); }
int printEnd(int job)
{
    return whilePrinting(job, [](Job& j) {
        int r = j.end();
        return r == kOk ? j.checked(r) : r;
    });
}

int printDeclareChartRow(int job, int flags)
{
    return withJob(job, [&](Job& j) {
        if (flags == 1)
            j.declareChartRow();
        return kOk;
    });
}

int printSetBoxText(int job, const std::string& text, int percent)
{
    return withJob(job, [&](Job& j) {
        j.boxText = text;
        j.boxPercent = percent;
        return kOk;
    });
}

int currentPage(int job)
{
    return withJob(job, [](Job& j) { return j.page(); });
}

int itemsPerPage(int job)
{
    return whilePrinting(job, [](Job& j) { return j.itemsPerPage(); });
}

int setExportParameter(int job, const std::string& key, const std::string& value)
{
    return withJob(job, [&](Job& j) {
        j.exportParams[upperUtf8(std::string(alltrim(key)))] = value;
        return kOk;
    });
}

std::string exportParameter(int job, const std::string& key)
{
    auto j = find(job);
    if (!j)
        return {};
    auto it = j->exportParams.find(upperUtf8(std::string(alltrim(key))));
    return it == j->exportParams.end() ? std::string() : it->second;
}

int withJobView(int job, const std::function<int(JobView&)>& fn)
{
    return withJob(job, [&](Job& j) {
        JobView v = j.view(job);
        return fn(v);
    });
}

std::vector<DefinedName> definedNames(int job)
{
    std::vector<DefinedName> out;
    auto j = find(job);
    if (!j)
        return out;
    int kind = 0;
    for (const Definitions* d : {&j->vars, &j->fields, &j->chartFields}) {
        for (const auto& [key, def] : *d) {
            Value v = typedValue(def);
            out.push_back({kind, def.name.empty() ? key : def.name, def.type,
                           v.isString() ? v.asStr() : displayValue(v), def.contents, def.order});
        }
        ++kind;
    }
    return out;
}

std::vector<Page> samplePages(int job, const Project& project, std::string& why)
{
    Job sample(0);
    if (auto j = find(job)) {
        sample.vars = j->vars;
        sample.fields = j->fields;
    }
    sample.begin(project);
    switch (project.kind) {
    case ProjectKind::List:
        sample.printNext();
        if (sample.printRow() == kPageFull)
            sample.printNext();
        for (int guard = 0; guard < 5 && sample.endTable() == kPageFull; ++guard) {
        }
        break;
    case ProjectKind::Label:
        for (int i = 0, n = sample.itemsPerPage(); i < n; ++i)
            sample.printNext();
        break;
    case ProjectKind::Card:
        sample.printNext();
        break;
    }
    sample.closePages();
    sample.checked(kOk);  // a failed expression of the form is the reason shown
    why = sample.lastError;
    return sample.pages();
}

std::vector<Page> finishedPages(int job)
{
    auto j = find(job);
    return j ? j->pages() : std::vector<Page>{};
}

int chartRowCount(int job)
{
    return withJob(job, [](Job& j) { return j.chartRows(); });
}

std::vector<std::string> printWarnings(int job)
{
    auto j = find(job);
    return j ? j->warnings() : std::vector<std::string>{};
}

}  // namespace xb::report
