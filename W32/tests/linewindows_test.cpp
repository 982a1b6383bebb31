// Windows that belong to a list open beside it, not over it: the lines of an invoice beside the invoice
// list, wholly on the screen, off the list's current row and never at the
// list's own place; with room on the screen they leave the list wholly in sight. Opened by keys.
#include "W32/tests/w32fixture.h"
#include "platform/xbp/placement.h"

#include <QApplication>
#include <QFileInfo>
#include <QMenu>
#include <QScreen>

namespace {

using xb::Value;
namespace xbp = xb::xbp;

class LineWindows : public w32test::Session {
protected:
    void SetUp() override
    {
        w32test::Session::SetUp();
        if (HasFatalFailure())
            return;
        auto invoice = [](const char* nr, const char* ref) {
            return std::vector<std::pair<const char*, Value>>{
                {"RECHNUNG", Value(nr)}, {"DATAREFNR", Value(ref)}, {"KUNR", Value("10000")}, {"DLAGER", Value(1)}};
        };
        seed("Wrech", {invoice("100001", "0000009001"), invoice("100002", "0000009002"),
                       invoice("100003", "0000009003")});
    }

    // Keys into the window that has the keyboard: an open popup menu's, else the active window's.
    static void keys(std::initializer_list<std::pair<Qt::Key, Qt::KeyboardModifiers>> strokes)
    {
        for (const auto& [k, mods] : strokes) {
            QWidget* to = QApplication::activePopupWidget() ? QApplication::activePopupWidget()
                                                            : QApplication::activeWindow();
            ASSERT_TRUE(to) << "no window has the keyboard";
            QTest::keyClick(to, k, mods);
            settle();
        }
    }
    static void raiseAndActivate(const std::shared_ptr<zem::XbpZemDialog>& d)
    {
        QWidget* w = d->widget()->window();
        w->raise();
        w->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(w, 30'000));
        settle();
    }
    static QRect frameOf(const std::shared_ptr<zem::XbpZemDialog>& d) { return d->widget()->window()->frameGeometry(); }
    static QRect screen() { return QGuiApplication::primaryScreen()->availableGeometry(); }

    // The child on the screen, not at the owner's place, its current row in sight; with room beside the
    // owner, none of the owner covered.
    static void expectBeside(const std::shared_ptr<zem::XbpZemDialog>& child,
                             const std::shared_ptr<zem::XbpZemDialog>& owner, bool room)
    {
        ASSERT_TRUE(child && owner);
        ASSERT_TRUE(child->widget()->isVisible());
        const QRect c = frameOf(child), o = frameOf(owner), row = xbp::currentRowRect(owner->widget()->window());
        EXPECT_TRUE(screen().contains(c)) << "off the screen";
        EXPECT_NE(c.topLeft(), o.topLeft());
        ASSERT_FALSE(row.isEmpty());
        EXPECT_TRUE(o.contains(row));
        EXPECT_FALSE(c.intersects(row)) << "over the list's current row";
        if (room) {
            EXPECT_FALSE(c.intersects(o)) << "over the list although there is room beside it";
        }
        // Less of the owner covered than by a window at its own place.
        EXPECT_LT(c.intersected(o).width() * c.intersected(o).height(),
                  std::min(c.width(), o.width()) * std::min(c.height(), o.height()));
    }
};

TEST_F(LineWindows, TheLinesOfAnInvoiceOpenBesideTheList)
{
    // The invoice list from the main menu by keys: Alt+S "Stammdaten", B "Belege", R "Rechnungen"; its
    // lines open with it.
    auto root = std::dynamic_pointer_cast<zem::XbpZemDialog>(xbp::partFromValue(zem::RootWindow()));
    ASSERT_TRUE(root);
    raiseAndActivate(root);
    keys({{Qt::Key_S, Qt::AltModifier}, {Qt::Key_B, Qt::NoModifier}, {Qt::Key_R, Qt::NoModifier}});
    auto list = window("551"), lines = window("551_POSTEN");
    ASSERT_TRUE(list) << "no invoice list";
    ASSERT_TRUE(lines) << "no line window";
    auto listBrowse = zem::XbpZemBrowse::of(zem::MskGetTb(Value("551")));
    ASSERT_TRUE(listBrowse);
    // At the list's first place (half the screen in its middle) no side has room.
    expectBeside(lines, list, false);
    const QString picture = (QString(W32_GALLERY_DIR) + QStringLiteral("/documents_lines_beside_list.png"));
    ASSERT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(picture) ||
                lines->widget()->grab().save(picture));
    EXPECT_GT(QFileInfo(picture).size(), 2000);

    // The line window gone, the list moved to the screen's left: the lines opened again from the list's
    // menu (Alt+B "Bearbeiten", P "Posten Rechnungen") stand right of it, the list wholly in sight.
    lines->post(xb::xbe::P_Close);
    settle();
    zem::Mskdel(Value("551_POSTEN"), Value(552));
    settle();
    ASSERT_FALSE(window("551_POSTEN"));
    list->widget()->window()->setGeometry(screen().left(), screen().top() + 40, 360, 320);
    settle();
    raiseAndActivate(list);
    press(listBrowse, Qt::Key_Down);
    keys({{Qt::Key_B, Qt::AltModifier}, {Qt::Key_P, Qt::NoModifier}});
    lines = window("551_POSTEN");
    ASSERT_TRUE(lines) << "no line window from the list's menu";
    expectBeside(lines, list, true);
    EXPECT_GE(frameOf(lines).left(), frameOf(list).right());
}

}  // namespace
