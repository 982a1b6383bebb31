#include "platform/report/job.h"

#include "platform/report/jobview.h"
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
#include <regex>
#include <thread>

namespace xb::report {
namespace {

constexpr double kPadX = kCellPadX;
constexpr double kPadY = kCellPadY;
constexpr double kEps = 1e-6;

struct Definition {
    std::string contents;
    long type = kTypeText;
    std::string name;  // as defined (the map's key is upper-cased)
};
using Definitions = std::map<std::string, Definition>;  // by upper-cased name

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

// One block of table lines about to be placed: texts per column with their font.
struct Block {
    struct Line {
        std::vector<std::vector<std::string>> cells;  // wrapped lines per column
        FontSpec font;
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

class Job {
public:
    explicit Job(int language) : language_(language), owner_(std::this_thread::get_id()) {}
    bool ownedByCaller() const { return owner_ == std::this_thread::get_id(); }

    Definitions vars, fields, chartFields;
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
        if (pageOpen_)
            finishPage();
        printing_ = false;
    }
    int printNext();
    int printRow();
    int printEnd();
    int endTable();
    int reset();
    int end();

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
    std::string projectFile_;
    std::vector<Page> pages_;
    std::vector<std::string> warnings_;
    bool pageOpen_ = false;
    int pageNo_ = 0;
    double y_ = 0;
    bool contentOnPage_ = false;
    size_t rowLinesDone_ = 0;  // a row taller than a page: the lines already drawn
    bool groupOpen_ = false;
    std::string groupKey_;
    std::map<std::string, Sum> sums_, groupSums_;
    int labelIndex_ = 0;
    bool labelOffsetUsed_ = false;
    int chartRows_ = 0;

    Page& current() { return pages_.back(); }
    double tableTop() const { return project_.table.top > 0 || project_.table.bottom > 0 ? project_.table.top : project_.marginTop; }
    double tableBottom() const
    {
        return project_.table.top > 0 || project_.table.bottom > 0 ? project_.table.bottom
                                                                   : project_.height() - project_.marginBottom;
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
    bool conditionHolds(const std::string& condition) const;

    void openPage();
    void finishPage();
    void drawObjects(Band band, double dx, double dy, bool allBands = false);
    void drawObject(const ReportObject& o, double dx, double dy);
    void addText(const std::string& text, const FontSpec& font, Align align, double x, double y, double w);
    void drawHeadings();
    Block::Line makeLine(const std::vector<std::string>& cells, const FontSpec& font, const Lookup& lk) const;
    void addLines(const std::vector<TableLine>& lines, Block& block, const Lookup& lk) const;
    void placeLine(const Block::Line& line, size_t from, size_t count);
    void placeBlock(const Block& block);
    void addToSums();
    void startGroup(const std::string& key)
    {
        groupOpen_ = true;
        groupKey_ = key;
        groupSums_.clear();
    }
    double afterTableHeight() const;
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
    auto sumOf = [&](const std::map<std::string, Sum>& m, size_t prefix) -> std::optional<Value> {
        auto it = m.find(name.substr(prefix));
        return it == m.end() ? Value(0) : it->second.value();
    };
    if (name.rfind("SUMME.", 0) == 0)
        return sumOf(sums_, 6);
    if (name.rfind("GRUPPENSUMME.", 0) == 0)
        return sumOf(groupSums_, 13);
    return std::nullopt;
}

bool Job::conditionHolds(const std::string& condition) const
{
    std::string c(alltrim(condition));
    if (c.empty())
        return true;
    bool negate = false;
    if (c[0] == '!') {
        negate = true;
        c = std::string(alltrim(c.substr(1)));
    }
    auto v = lookup(upperUtf8(c), nullptr);
    bool holds = v && v->toBool();
    return holds != negate;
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
    pages_.clear();
    warnings_.clear();
    lastError.clear();
    pageOpen_ = false;
    pageNo_ = 0;
    chartRows_ = 0;
    labelOffsetUsed_ = false;
    reset();
    printing_ = true;
}

int Job::reset()
{
    if (pageOpen_)
        finishPage();
    pageNo_ = 0;
    sums_.clear();
    groupSums_.clear();
    groupOpen_ = false;
    groupKey_.clear();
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
    drawObjects(Band::PageStart, 0, 0, project_.kind == ProjectKind::Card);
    if (project_.kind == ProjectKind::List) {
        y_ = tableTop();
        drawHeadings();
    }
}

void Job::finishPage()
{
    if (project_.kind != ProjectKind::Label)
        drawObjects(Band::PageEnd, 0, 0);
    pageOpen_ = false;
}

void Job::drawObjects(Band band, double dx, double dy, bool allBands)
{
    for (const auto& o : project_.objects) {
        bool inBand = allBands ? o.band != Band::PageEnd : o.band == band;
        if (inBand && conditionHolds(o.condition))
            drawObject(o, dx, dy);
    }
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

void Job::drawObject(const ReportObject& o, double dx, double dy)
{
    PageItem it;
    it.x = o.x + dx;
    it.y = o.y + dy;
    it.width = o.width;
    it.height = o.height;
    it.lineWidth = o.lineWidth;
    switch (o.type) {
    case ObjectType::Text: {
        std::string text = expandText(o.text, pageLookup());
        auto lines = o.width > 0 ? wrapText(o.font, text, o.width) : std::vector<std::string>{text};
        double lh = lineHeightMm(o.font);
        for (size_t i = 0; i < lines.size(); ++i) {
            if (i > 0 && o.height > 0 && (i + 1) * lh > o.height + kEps)
                break;  // the object's frame holds no more lines
            addText(lines[i], o.font, o.align, it.x, it.y + i * lh, o.width > 0 ? o.width : textWidthMm(o.font, text));
        }
        return;
    }
    case ObjectType::Line:
        it.kind = PageItem::Line;
        break;
    case ObjectType::Box:
        it.kind = PageItem::Box;
        it.fill = o.fill;
        break;
    case ObjectType::Image: {
        std::string file;
        if (!o.variable.empty()) {
            auto v = lookup(upperUtf8(o.variable), &fields);
            file = v && v->isString() ? std::string(alltrim(v->asStr())) : std::string();
        } else {
            file = std::string(alltrim(expandText(o.file, pageLookup())));
        }
        if (file.empty() || !QFileInfo(QString::fromStdString(file)).isFile()) {
            warnings_.push_back("Bild nicht gefunden: " + (file.empty() ? o.variable : file));
            return;
        }
        it.kind = PageItem::Image;
        it.imageFile = file;
        break;
    }
    }
    current().items.push_back(std::move(it));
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

Block::Line Job::makeLine(const std::vector<std::string>& cells, const FontSpec& font, const Lookup& lk) const
{
    Block::Line line;
    line.font = font;
    size_t most = 1;
    const auto& cols = project_.table.columns;
    for (size_t i = 0; i < cols.size(); ++i) {
        std::string text = i < cells.size() ? expandText(cells[i], lk) : std::string();
        line.cells.push_back(wrapText(font, text, std::max(1.0, cols[i].width - 2 * kPadX)));
        most = std::max(most, line.cells.back().size());
    }
    line.height = double(most) * lineHeightMm(font) + 2 * kPadY;
    return line;
}

void Job::addLines(const std::vector<TableLine>& lines, Block& block, const Lookup& lk) const
{
    for (const auto& l : lines) {
        FontSpec f = project_.table.font;
        f.bold = l.bold;
        block.lines.push_back(makeLine(l.cells, f, lk));
    }
}

// Draws lines [from, from + count) of every cell of one table line at the current position.
void Job::placeLine(const Block::Line& line, size_t from, size_t count)
{
    const auto& cols = project_.table.columns;
    const double lh = lineHeightMm(line.font);
    double x = project_.marginLeft;
    size_t drawn = 0;
    for (size_t c = 0; c < cols.size(); ++c) {
        const auto& lines = line.cells[c];
        size_t n = 0;
        for (size_t i = from; i < lines.size() && n < count; ++i, ++n)
            if (!lines[i].empty())
                addText(lines[i], line.font, cols[c].align, x + kPadX, y_ + kPadY + double(n) * lh,
                        cols[c].width - 2 * kPadX);
        drawn = std::max(drawn, n);
        x += cols[c].width;
    }
    y_ += count == SIZE_MAX ? line.height : double(std::max<size_t>(drawn, 1)) * lh + 2 * kPadY;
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
    lastRow_ = fields;
    for (const auto& [name, def] : fields) {
        if (!(def.type & kTypeNumber) || (def.type & (kTypeText | kTypeDrawing | kTypeBarcode)))
            continue;
        Value v = typedValue(def);
        sums_[name].add(v);
        groupSums_[name].add(v);
    }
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
    const auto& t = project_.table;
    const double bottom = tableBottom();
    auto lk = rowLookup();

    Block lead;  // a group change goes before the row
    bool newGroup = false;
    std::string key;
    if (rowLinesDone_ == 0 && !t.groupKey.empty()) {
        key = expandText(t.groupKey, lk);
        newGroup = !groupOpen_ || key != groupKey_;
        if (newGroup) {
            if (groupOpen_)
                addLines(t.groupFooter, lead, groupEndLookup());
            addLines(t.groupHeader, lead, lk);
        }
    }
    std::vector<std::string> cells;
    for (const auto& c : t.columns)
        cells.push_back(c.text);
    Block::Line row = makeLine(cells, t.font, lk);

    const double lh = lineHeightMm(t.font);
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
    if (y_ + lead.height() + row.height > bottom + kEps) {
        if (contentOnPage_)
            return kPageFull;  // nothing drawn: the row comes whole on the next page
        // Taller than an empty page: draw what fits and go on after the next page start.
        placeBlock(lead);
        if (newGroup)
            startGroup(key);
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
    placeBlock(lead);
    if (newGroup)
        startGroup(key);
    placeLine(row, 0, SIZE_MAX);
    contentOnPage_ = true;
    addToSums();
    return kOk;
}

double Job::afterTableHeight() const
{
    double h = 0;
    for (const auto& o : project_.objects)
        if (o.band == Band::AfterTable)
            h = std::max(h, o.y + std::max(0.0, o.height));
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
    Block block;
    if (groupOpen_)
        addLines(t.groupFooter, block, groupEndLookup());
    addLines(t.footer, block, groupEndLookup());
    if (y_ + block.height() + afterTableHeight() > tableBottom() + kEps && contentOnPage_) {
        finishPage();
        openPage();
        return kPageFull;
    }
    placeBlock(block);
    groupOpen_ = false;
    for (const auto& o : project_.objects)
        if (o.band == Band::AfterTable && conditionHolds(o.condition))
            drawObject(o, 0, y_);
    y_ += afterTableHeight();
    contentOnPage_ = true;
    return kOk;
}

int Job::end()
{
    if (pageOpen_)
        finishPage();
    printing_ = false;
    // A print ended before its first page (its dialog was cancelled) sends nothing anywhere.
    if (pages_.empty())
        return kOk;
    JobView v = view(handle);
    return deliverPages(v);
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

int define(int handle, Definitions Job::*which, const std::string& name, const std::string& contents, long type)
{
    return withJob(handle, [&](Job& j) {
        std::string n(alltrim(name));
        (j.*which)[upperUtf8(n)] = Definition{contents, type, n};
        return kOk;
    });
}

int clear(int handle, Definitions Job::*which)
{
    return withJob(handle, [&](Job& j) {
        (j.*which).clear();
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

Value variableValue(int job, const std::string& name) { return valueOf(job, &Job::vars, name); }
Value fieldValue(int job, const std::string& name) { return valueOf(job, &Job::fields, name); }

int setOption(int job, int index, long value) { return setIn(job, &Job::options, index, value); }
long getOption(int job, int index) { return getIn(job, &Job::options, index); }
int setOptionString(int job, int index, const std::string& value) { return setIn(job, &Job::optionStrings, index, value); }
int getOptionString(int job, int index, std::string& value) { return getIn(job, &Job::optionStrings, index, value); }

int exprParse(int job, const std::string& text)
{
    static const std::regex dateFormula(R"re(^\s*DateToJulian\s*\(\s*DATE\s*\(\s*"\s*(\d{1,2})\.(\d{1,2})\.(\d{4})\s*"\s*\)\s*\)\s*$)re",
                                        std::regex::icase);
    auto j = find(job);
    if (!j)
        return 0;
    std::smatch m;
    if (!std::regex_match(text, m, dateFormula)) {
        j->lastError = "Formel nicht bekannt: " + text;
        return 0;
    }
    Date d = Date::fromYmd(std::stoi(m[3]), std::stoi(m[2]), std::stoi(m[1]));
    if (d.empty()) {
        j->lastError = "Kein gültiges Datum in der Formel: " + text;
        return 0;
    }
    int h = j->nextExpr++;
    j->exprs[h] = std::to_string(d.jd);
    return h;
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

int print(int job) { return whilePrinting(job, [](Job& j) { return j.printNext(); }); }
int printFields(int job) { return whilePrinting(job, [](Job& j) { return j.printRow(); }); }
int printFieldsEnd(int job) { return whilePrinting(job, [](Job& j) { return j.endTable(); }); }
int resetProjectState(int job) { return whilePrinting(job, [](Job& j) { return j.reset(); }); }
int printEnd(int job) { return whilePrinting(job, [](Job& j) { return j.end(); }); }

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
                           v.isString() ? v.asStr() : displayValue(v), def.contents});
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
