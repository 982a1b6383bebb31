/*
 * Composes one picture inside onGuiResult from separate widget grabs, then writes it as a PNG.
 */
#include "WFUNX/controls/tests/gallery.h"

#include "platform/xbp/guithread.h"

#include <QPainter>
#include <QWidget>

namespace zem::test {

QImage saveGallery(const xb::xbp::PartRef& window, const QString& name, const std::vector<xb::xbp::PartRef>& over)
{
    return xb::xbp::onGuiResult([&] {
        QWidget* w = window->widget();
        QImage img = w->grab().toImage();
        QPainter p(&img);
        const QPoint origin = w->mapToGlobal(QPoint(0, 0));
        // Both positions are in screen coordinates, so their difference places the part within the
        // window's picture. Null, uncreated or widgetless parts are left out.
        for (const auto& part : over)
            if (part && part->isCreated())
                if (QWidget* o = part->widget())
                    p.drawImage(o->mapToGlobal(QPoint(0, 0)) - origin, o->grab().toImage());
        // Painting ends before img is saved and returned.
        p.end();
        const QString path = (QString(CONTROLS_GALLERY_DIR) + QStringLiteral("/controls_")) + name + QStringLiteral(".png");
        return img.save(path) ? img : QImage();
    });
}

}  // namespace zem::test
