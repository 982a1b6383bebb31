#include "platform/xbp/resources.h"

#include "platform/xbp/bitmap.h"
#include "platform/xbp/guithread.h"

#include <QApplication>
#include <QFile>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOptionButton>

#include <algorithm>
#include <map>
#include <mutex>

namespace xb::xbp {
namespace {

// Pictures drawn here where no theme icon has the shape the program asks for.
enum class Drawn { None, GreenCheck, TickBox, EmptyBox, TickOnRed };

struct Entry {
    int number;
    const char* theme;  // Tango icon name, or null
    QStyle::StandardPixmap standard;
    Drawn drawn;
};

// One row per resource number the program uses; the theme icon wins, the standard icon stands in
// when the theme is not installed.
constexpr Entry kTable[] = {
    {1, "x-office-address-book", QStyle::SP_ComputerIcon, Drawn::None},       // the program
    {8, "document-new", QStyle::SP_FileIcon, Drawn::None},                    // blank sheet: new
    {9, "document-open", QStyle::SP_DialogOpenButton, Drawn::None},           // open folder: the record mask
    {10, "user-trash-full", QStyle::SP_TrashIcon, Drawn::None},               // waste bin: delete
    {12, "system-search", QStyle::SP_FileDialogContentsView, Drawn::None},    // search
    {13, nullptr, QStyle::SP_DialogApplyButton, Drawn::GreenCheck},           // green check mark: OK
    {14, "edit-undo", QStyle::SP_ArrowBack, Drawn::None},                     // undo arrow
    {15, "edit-copy", QStyle::SP_FileLinkIcon, Drawn::None},                  // two sheets: copy
    {16, "document-save", QStyle::SP_DialogSaveButton, Drawn::None},          // floppy disk: save
    {17, "x-office-spreadsheet", QStyle::SP_FileDialogDetailedView, Drawn::None},  // table grid on a sheet
    {18, "document-properties", QStyle::SP_FileDialogInfoView, Drawn::None},  // details
    {19, "go-first", QStyle::SP_MediaSkipBackward, Drawn::None},              // double arrow left: first
    {20, "go-last", QStyle::SP_MediaSkipForward, Drawn::None},                // double arrow right: last
    {21, "document-print", QStyle::SP_DialogSaveButton, Drawn::None},         // print
    {22, "go-up", QStyle::SP_ArrowUp, Drawn::None},                           // triangle up: descending
    {23, "go-down", QStyle::SP_ArrowDown, Drawn::None},                       // triangle down: ascending
    {24, "go-first", QStyle::SP_MediaSkipBackward, Drawn::None},              // triangle left with bar
    {25, "go-last", QStyle::SP_MediaSkipForward, Drawn::None},                // bar with triangle right
    {26, "preferences-system", QStyle::SP_FileDialogListView, Drawn::None},   // options
    {27, "list-add", QStyle::SP_DialogYesButton, Drawn::None},                // rows with a cross: mark
    {28, "edit-clear", QStyle::SP_DialogResetButton, Drawn::None},            // the rows alone: unmark
    {30, "edit-find-replace", QStyle::SP_FileDialogContentsView, Drawn::None},  // tracking
    {31, "x-office-spreadsheet-template", QStyle::SP_FileDialogDetailedView, Drawn::None},  // table: archive
    {36, "x-office-calendar", QStyle::SP_FileDialogInfoView, Drawn::None},    // calendar
    {38, "document-open-recent", QStyle::SP_DialogOpenButton, Drawn::None},   // deletion protocol, restore
    {40, "go-previous", QStyle::SP_ArrowLeft, Drawn::None},                   // pick list: marked back
    {41, "go-next", QStyle::SP_ArrowRight, Drawn::None},                      // marked across
    {42, "go-up", QStyle::SP_ArrowUp, Drawn::None},                           // one place up
    {43, "go-down", QStyle::SP_ArrowDown, Drawn::None},                       // one place down
    {44, "go-first", QStyle::SP_MediaSkipBackward, Drawn::None},              // all back
    {45, "go-last", QStyle::SP_MediaSkipForward, Drawn::None},                // all across
    {46, "office-calendar", QStyle::SP_FileDialogInfoView, Drawn::None},      // today
    {47, "edit-select-all", QStyle::SP_DialogYesButton, Drawn::None},         // mark all
    {48, "utilities-system-monitor", QStyle::SP_DesktopIcon, Drawn::None},    // a screen: tasks
    {49, "process-stop", QStyle::SP_BrowserStop, Drawn::None},                // stop sign
    {50, "media-playback-start", QStyle::SP_MediaPlay, Drawn::None},          // green start arrow
    {52, "edit-paste", QStyle::SP_FileDialogNewFolder, Drawn::None},          // two sheets: copy marks
    {53, "applications-system", QStyle::SP_DriveHDIcon, Drawn::None},         // tools
    {60, "accessories-character-map", QStyle::SP_DialogHelpButton, Drawn::None},  // letter A: address actions
    {61, nullptr, QStyle::SP_DialogYesButton, Drawn::TickBox},                // ticked check cell
    {62, nullptr, QStyle::SP_DialogNoButton, Drawn::EmptyBox},                // unticked check cell
    {63, "view-fullscreen", QStyle::SP_TitleBarNormalButton, Drawn::None},    // frame with two arrows: detach
    {64, "bookmark-new", QStyle::SP_DirLinkIcon, Drawn::None},                // shortcut
    {66, "go-jump", QStyle::SP_ArrowDown, Drawn::None},                       // mark downwards
    {67, "go-next", QStyle::SP_ArrowRight, Drawn::None},                      // arrow right: partial search
    {68, nullptr, QStyle::SP_DialogYesButton, Drawn::TickOnRed},              // ticked, red form
};

const Entry* find(int number)
{
    auto it = std::find_if(std::begin(kTable), std::end(kTable), [&](const Entry& e) { return e.number == number; });
    return it == std::end(kTable) ? nullptr : it;
}

QImage themeImage(const char* name, int size)
{
    static const char* const kDirs[] = {"actions", "apps", "categories", "devices", "mimetypes", "places", "status"};
    static const int kSizes[] = {16, 22, 32};
    // The nearest size at or above the request, else the largest.
    int chosen = kSizes[2];
    for (int s : kSizes)
        if (s >= size) {
            chosen = s;
            break;
        }
    for (int s : {chosen, 32, 22, 16})
        for (const char* dir : kDirs) {
            QString path = QStringLiteral("/usr/share/icons/Tango/%1x%1/%2/%3.png").arg(s).arg(dir).arg(name);
            if (QFile::exists(path)) {
                QImage img(path);
                if (!img.isNull())
                    return img.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            }
        }
    return {};
}

QImage drawnImage(Drawn kind, int size)
{
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    QPainterPath tick;
    tick.moveTo(s * 0.2, s * 0.55);
    tick.lineTo(s * 0.42, s * 0.78);
    tick.lineTo(s * 0.82, s * 0.25);
    switch (kind) {
    case Drawn::GreenCheck:
        p.setPen(QPen(QColor(0, 150, 0), s / 6.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(tick);
        break;
    case Drawn::TickBox:
    case Drawn::EmptyBox:
    case Drawn::TickOnRed:
        p.setRenderHint(QPainter::Antialiasing, false);
        p.fillRect(QRectF(0, 0, s - 1, s - 1), kind == Drawn::TickOnRed ? QColor(220, 40, 40) : QColor(Qt::white));
        p.setPen(QPen(Qt::black, 1));
        p.drawRect(QRectF(0, 0, s - 1, s - 1));
        if (kind != Drawn::EmptyBox) {
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(Qt::black, std::max(1.5, s / 8.0)));
            p.drawPath(tick);
        }
        break;
    case Drawn::None: break;
    }
    return img;
}

// A number nobody mapped: a framed box with the number, so that a missing picture is seen at once.
QImage placeholder(int number, int size)
{
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(QColor(255, 240, 200));
    QPainter p(&img);
    p.setPen(QPen(QColor(200, 0, 200), 1));
    p.drawRect(0, 0, size - 1, size - 1);
    QFont f = p.font();
    f.setPixelSize(std::max(6, size / 2));
    p.setFont(f);
    p.setPen(Qt::black);
    p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, QString::number(number));
    return img;
}

std::mutex g_cacheMu;
std::map<std::pair<int, int>, std::pair<QImage, std::string>> g_cache;

std::pair<QImage, std::string> make(int number, int size)
{
    const Entry* e = find(number);
    if (!e)
        return {placeholder(number, size), "placeholder"};
    if (e->theme)
        if (QImage img = themeImage(e->theme, size); !img.isNull())
            return {img, "theme"};
    if (e->drawn != Drawn::None)
        return {drawnImage(e->drawn, size), "drawn"};
    // Standard icons come from the style, which lives on the GUI thread.
    QImage img = onGuiResult([&] {
        return QApplication::style()->standardIcon(e->standard).pixmap(size, size).toImage();
    });
    if (!img.isNull())
        return {img, "standard"};
    return {placeholder(number, size), "placeholder"};
}

const std::pair<QImage, std::string>& cached(int number, int size)
{
    size = std::clamp(size, 4, 256);
    {
        std::lock_guard lock(g_cacheMu);
        auto it = g_cache.find({number, size});
        if (it != g_cache.end())
            return it->second;
    }
    auto made = make(number, size);
    std::lock_guard lock(g_cacheMu);
    return g_cache.emplace(std::pair(number, size), std::move(made)).first->second;
}

}  // namespace

QImage resourceImage(int number, int size) { return cached(number, size).first; }

QPixmap resourcePixmap(int number, int size)
{
    checkGuiThread("resourcePixmap");
    // One pixmap per picture and size: an icon made from it files its scaled copies in Qt's pixmap cache
    // under the pixmap's identity, so a new pixmap for every button would fill that cache window by window.
    // Never destroyed: a pixmap must not outlive the application object.
    static auto* pixmaps = new std::map<std::pair<int, int>, QPixmap>;
    auto it = pixmaps->find({number, size});
    if (it == pixmaps->end())
        it = pixmaps->emplace(std::pair(number, size), QPixmap::fromImage(resourceImage(number, size))).first;
    return it->second;
}

std::vector<int> resourceNumbers()
{
    std::vector<int> out;
    for (const auto& e : kTable)
        out.push_back(e.number);
    return out;
}

bool resourceKnown(int number) { return find(number) != nullptr; }

std::string resourceSource(int number) { return cached(number, 16).second; }

QPixmap bitmapPixmap(const Value& bitmap, int height)
{
    checkGuiThread("bitmapPixmap");
    auto bmp = bitmap.isObject() ? std::dynamic_pointer_cast<XbpBitmap>(bitmap.asObject()) : nullptr;
    if (!bmp || bmp->image().isNull() || height <= 0)
        return {};
    return QPixmap::fromImage(bmp->image().scaledToHeight(height, Qt::SmoothTransformation));
}

}  // namespace xb::xbp
