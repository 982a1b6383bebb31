// Preview files and the page view; text objects of a text-editor job.
#include "platform/report/job.h"
#include "platform/report/jobview.h"
#include "platform/report/output.h"
#include "platform/report/windows.h"
#include "platform/xbp/guithread.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace xb::report {
namespace {

// Stored in every preview file; readPreview refuses a file that carries another word here or none.
constexpr const char* kPreviewFormat = "oxa-preview";

QString q(const std::string& s) { return QString::fromStdString(s); }

// One file per process, job and project, so that two prints at once never share one.
QString previewPath(const std::string& dir, const std::string& projectFile, int job)
{
    // An empty directory means the system's temporary one. Only the file name of the project
    // counts, not its folder: "forms/brief.lst" for job 3 in process 4711 gives
    // "brief.lst.4711.3.vorschau". Writing, showing and deleting find the same file only when
    // directory, project file name and job number agree.
    QString d = dir.empty() ? QDir::tempPath() : q(dir);
    QString base = QFileInfo(q(projectFile)).fileName();
    if (base.isEmpty())
        base = "druck";
    return QDir(d).filePath(QString("%1.%2.%3.vorschau").arg(base).arg(QCoreApplication::applicationPid()).arg(job));
}

// The position of a word is the number of its PageItem::Kind, since itemJson indexes with the kind
// and itemFrom casts the index back. Keep this order and the enum's in step; the same holds for
// kAligns and Align.
const char* const kKinds[] = {"text", "line", "box", "image"};
const char* const kAligns[] = {"left", "center", "right"};

QJsonObject itemJson(const PageItem& it)
{
    QJsonObject j{{"kind", kKinds[it.kind]}, {"x", it.x}, {"y", it.y}, {"width", it.width}, {"height", it.height}};
    // Only what the kind needs is written. itemFrom fills the rest with defaults, so a text item
    // comes back with line width 0.3 whatever it had before.
    switch (it.kind) {
    case PageItem::Text:
        j["text"] = q(it.text);
        j["font"] = QJsonObject{{"family", q(it.font.family)},
                                {"size", it.font.size},
                                {"bold", it.font.bold},
                                {"italic", it.font.italic}};
        j["align"] = kAligns[int(it.align)];
        break;
    case PageItem::Line:
    case PageItem::Box:
        j["lineWidth"] = it.lineWidth;
        j["fill"] = q(it.fill);
        break;
    case PageItem::Image:
        j["file"] = q(it.imageFile);
        break;
    }
    return j;
}

template <size_t N>
int indexOf(const char* const (&names)[N], const QString& name)
{
    for (size_t i = 0; i < N; ++i)
        if (name == names[i])
            return int(i);
    // An unknown or missing word counts as the first entry, so such an item becomes a left-aligned
    // text instead of making the file unreadable.
    return 0;
}

PageItem itemFrom(const QJsonObject& j)
{
    PageItem it;
    it.kind = PageItem::Kind(indexOf(kKinds, j["kind"].toString()));
    it.x = j["x"].toDouble();
    it.y = j["y"].toDouble();
    it.width = j["width"].toDouble();
    it.height = j["height"].toDouble();
    it.text = j["text"].toString().toStdString();
    QJsonObject f = j["font"].toObject();
    // An item without a font, such as a line, keeps the font a new PageItem has.
    if (!f.isEmpty())
        it.font = FontSpec{f["family"].toString().toStdString(), f["size"].toDouble(10), f["bold"].toBool(),
                           f["italic"].toBool()};
    it.align = Align(indexOf(kAligns, j["align"].toString()));
    it.lineWidth = j["lineWidth"].toDouble(0.3);
    it.fill = j["fill"].toString().toStdString();
    it.imageFile = j["file"].toString().toStdString();
    return it;
}

bool readPreview(const QString& path, std::vector<Page>& pages, std::string& title)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // Broken JSON yields an empty object, which then fails the format test; no separate check for
    // syntax is needed.
    QJsonObject root = QJsonDocument::fromJson(f.readAll()).object();
    if (root["format"].toString() != kPreviewFormat)
        return false;
    title = root["title"].toString().toStdString();
    // Pages are appended, so the caller passes an empty list. Neither it nor the title is touched
    // before the format has matched.
    for (const auto& pv : root["pages"].toArray()) {
        QJsonObject pj = pv.toObject();
        Page pg;
        pg.width = pj["width"].toDouble(210);
        pg.height = pj["height"].toDouble(297);
        for (const auto& iv : pj["items"].toArray())
            pg.items.push_back(itemFrom(iv.toObject()));
        pages.push_back(std::move(pg));
    }
    return true;
}

// Hands the code back so that a caller can record the reason and return in one statement.
int fail(JobView& v, int code, const std::string& why)
{
    v.lastError = why;
    return code;
}

}  // namespace

int writePreviewFile(JobView& v)
{
    QJsonArray pages;
    for (const auto& pg : v.pages) {
        QJsonArray items;
        for (const auto& it : pg.items)
            items.append(itemJson(it));
        pages.append(QJsonObject{{"width", pg.width}, {"height", pg.height}, {"items", items}});
    }
    std::string title;
    // A job without a document title gets an empty one in the file.
    if (auto it = v.printOptionStrings.find(kOptTitle); it != v.printOptionStrings.end())
        title = it->second;
    QJsonObject root{{"format", kPreviewFormat}, {"title", q(title)}, {"pages", pages}};
    const QString path = previewPath(v.out.previewDir, v.projectFile, v.handle);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile f(path);
    // The three steps run in this order and stop at the first failure. QSaveFile puts the new file
    // in place only at commit, so a failed write leaves no half preview under that name.
    if (!f.open(QIODevice::WriteOnly) || f.write(QJsonDocument(root).toJson(QJsonDocument::Compact)) < 0 || !f.commit())
        return fail(v, kErrOutput, "Die Vorschau " + path.toStdString() + " kann nicht geschrieben werden");
    return kOk;
}

// Sets where writePreviewFile puts later previews. Files already written are not moved, and
// previewDisplay and previewDeleteFiles go by the directory they are given, not by this one.
int previewSetTempPath(int job, const std::string& dir)
{
    return withJobView(job, [&](JobView& v) {
        v.out.previewDir = dir;
        return kOk;
    });
}

int previewDisplay(int job, const std::string& projectFile, const std::string& dir)
{
    return withJobView(job, [&](JobView& v) {
        std::vector<Page> pages;
        std::string title;
        const QString path = previewPath(dir, projectFile, job);
        // The file is read before the window check, so a missing preview is reported as such even
        // where no window may open.
        if (!readPreview(path, pages, title))
            return fail(v, kErrOutput, "Keine Vorschau in " + path.toStdString());
        if (!reportWindowsAllowed())
            return fail(v, kErrNoWindow, "Die Vorschau kann hier nicht gezeigt werden");
        // The lambda refers to the local pages and title, so it must have run by the time onGui
        // returns.
        xbp::onGui([&] { runPreviewWindow(pages, title); });
        return kOk;
    });
}

int previewDeleteFiles(int job, const std::string& projectFile, const std::string& dir)
{
    return withJobView(job, [&](JobView&) {
        // The result of the removal is not looked at: a preview that was never written or is
        // already gone also gives kOk.
        QFile::remove(previewPath(dir, projectFile, job));
        return kOk;
    });
}

int textCreateObject(int job)
{
    return withJobView(job, [](JobView& v) {
        // Numbers come from a counter that deleting does not turn back, so the number of a deleted
        // object is not given to a new one.
        int h = v.out.nextText++;
        v.out.texts[h] = {};
        return h;
    });
}

namespace {
// Runs fn on a text object of the caller's job.
int withText(int job, int object, const std::function<int(JobView&, std::string&)>& fn)
{
    return withJobView(job, [&](JobView& v) {
        // The object is looked up within this job only; a number from another job's texts does not
        // reach that text. fn gets a reference into the map and must not erase the object while
        // using it.
        auto it = v.out.texts.find(object);
        if (it == v.out.texts.end())
            return fail(v, kErrBadJob, "Unbekanntes Textobjekt " + std::to_string(object));
        return fn(v, it->second);
    });
}
}  // namespace

int textSetText(int job, int object, const std::string& text)
{
    return withText(job, object, [&](JobView&, std::string& kept) {
        kept = text;
        return kOk;
    });
}

int textEditObject(int job, int object, const std::string& title)
{
    return withText(job, object, [&](JobView& v, std::string& kept) {
        if (!reportWindowsAllowed())
            return fail(v, kErrNoWindow, "Der Text kann hier nicht gezeigt werden");
        // The window gets a copy and nothing is written back, so the kept text is the same after
        // the call.
        const std::string text = kept;
        // Without a title of its own the window takes the job's document title.
        std::string shown = title;
        if (auto it = v.printOptionStrings.find(kOptTitle); shown.empty() && it != v.printOptionStrings.end())
            shown = it->second;
        xbp::onGui([&] { runTextWindow(shown, text); });
        return kOk;
    });
}

int textDeleteObject(int job, int object)
{
    return withJobView(job, [&](JobView& v) {
        // Goes past withText on purpose of the result: erasing an unknown number does nothing and
        // still returns kOk, where textSetText would fail.
        v.out.texts.erase(object);
        return kOk;
    });
}

}  // namespace xb::report
