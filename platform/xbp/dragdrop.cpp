/*
 * Turns Qt drag and drop on a part's widget into part events, and makes the dropped data readable
 * from macros. installDropTarget hangs a filter on the widget; the filter answers Qt at once, then
 * posts enter, leave and drop to the part, where the callbacks run later. A drop carries an
 * XbpDragDropData that was filled before posting, because Qt's mime data is only valid during the
 * event. setDropZone adds or removes the filter while the program runs.
 */
#include "platform/xbp/dragdrop.h"

#include "platform/macro/registry.h"
#include "platform/xbp/appevent.h"
#include "platform/xbp/guithread.h"
#include "platform/xbp/part.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include <algorithm>

namespace xb::xbp {
namespace {

// Watches a drop zone's widget; it only translates Qt's drag events into queued part events.
class DropFilter : public QObject {
public:
    explicit DropFilter(XbpPart* part, QObject* parent) : QObject(parent), part_(part)
    {
        // The class has no Q_OBJECT, so findChild cannot tell it from other QObjects by type; this
        // name does, and must match the lookups below.
        setObjectName(QStringLiteral("xbpDropFilter"));
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        auto* w = qobject_cast<QWidget*>(o);
        switch (e->type()) {
        case QEvent::DragEnter: {
            auto* d = static_cast<QDragEnterEvent*>(e);
            // A drag with neither URLs nor text is consumed without being accepted, and the part
            // hears nothing of it.
            if (d->mimeData()->hasUrls() || d->mimeData()->hasText()) {
                d->acceptProposedAction();
                part_->post(xbe::P_DragEnter, state(w, d));
            }
            return true;
        }
        case QEvent::DragMove: static_cast<QDragMoveEvent*>(e)->acceptProposedAction(); return true;
        case QEvent::DragLeave: part_->post(xbe::P_DragLeave); return true;
        case QEvent::Drop: {
            auto* d = static_cast<QDropEvent*>(e);
            auto data = std::make_shared<XbpDragDropData>();
            // Only local files are taken; a dropped web link is skipped here and can still arrive
            // as text.
            for (const QUrl& u : d->mimeData()->urls())
                if (u.isLocalFile())
                    data->files.push_back(u.toLocalFile().toStdString());
            if (d->mimeData()->hasText() && data->files.empty())
                data->text = d->mimeData()->text().toStdString();
            d->acceptProposedAction();
            part_->post(xbe::P_DragDrop, state(w, d), Value(data));
            return true;
        }
        default: return false;
        }
    }

private:
    // Builds {modifiers, {x, y}} with y counted from the bottom edge: in a widget 200 high, Qt's y
    // of 30 becomes 170.
    static Value state(QWidget* w, QDropEvent* d)
    {
        QPoint at = d->position().toPoint();
        return Value::array({Value(int(d->modifiers())), Value::array({Value(at.x()), Value(w->height() - at.y())})});
    }
    // Not owned; the part must exist as long as the filter is on the widget.
    XbpPart* part_;
};

}  // namespace

std::vector<int> XbpDragDropData::formats() const
{
    std::vector<int> f;
    if (!files.empty())
        f.push_back(CLPBRD_FILELIST);
    // Files are offered as text too, since getData can join their paths: files give {15, 1}, text
    // alone {1}, an empty drop {}.
    if (!text.empty() || !files.empty())
        f.push_back(CLPBRD_TEXT);
    return f;
}

Value XbpDragDropData::getData(int format) const
{
    if (format == CLPBRD_FILELIST && !files.empty()) {
        std::vector<Value> v(files.begin(), files.end());
        return Value::array(std::move(v));
    }
    if (format == CLPBRD_TEXT) {
        if (!text.empty())
            return Value(text);
        // Without text of its own the data yields the paths joined by line breaks, with none after
        // the last; no files gives NIL.
        std::string all;
        for (auto& f : files)
            all += (all.empty() ? "" : "\r\n") + f;
        return all.empty() ? Value() : Value(all);
    }
    return {};
}

const ClassTable<XbpDragDropData>& XbpDragDropData::classTable()
{
    using D = XbpDragDropData;
    static const ClassTable<D> t = [] {
        ClassTable<D> c;
        c.method("getData", [](D& d, Args a) { return d.getData(int(arg(a, 0).toNum())); })
            .method("queryFormats", [](D& d, Args) {
                auto f = d.formats();
                std::vector<Value> v(f.begin(), f.end());
                return Value::array(std::move(v));
            })
            .method("hasFormat", [](D& d, Args a) {
                auto f = d.formats();
                return Value(std::find(f.begin(), f.end(), int(arg(a, 0).toNum())) != f.end());
            });
        return c;
    }();
    return t;
}

void installDropTarget(XbpPart& part)
{
    QWidget* w = part.widget();
    // A repeated call finds the filter and stops, so the single delete in setDropZone is enough.
    if (!w || w->findChild<DropFilter*>(QStringLiteral("xbpDropFilter"), Qt::FindDirectChildrenOnly))
        return;
    w->setAcceptDrops(true);
    // The widget is the filter's parent and deletes it when it goes.
    w->installEventFilter(new DropFilter(&part, w));
}

void setDropZone(XbpPart& part, bool on)
{
    // Before creation only the flag is kept; there is no widget yet to change.
    part.dropZone = on;
    if (!part.isCreated())
        return;
    onGui([&] {
        QWidget* w = part.widget();
        if (!w)
            return;
        if (on) {
            installDropTarget(part);
        } else if (auto* f = w->findChild<DropFilter*>(QStringLiteral("xbpDropFilter"), Qt::FindDirectChildrenOnly)) {
            w->setAcceptDrops(false);
            // Destroying a QObject also takes it off the widget's list of event filters.
            delete f;
        }
    });
}

}  // namespace xb::xbp
