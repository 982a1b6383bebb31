/*
 * Builds two dialogs from the part classes, reads the results back and saves a picture of each.
 * The first test compares fonts, texts, frames and positions of the Qt widgets with the properties
 * set on the parts; the second fills a browse from a MemorySource, draws a chart through a
 * presentation space and puts the resource images on buttons. Positions count from the bottom left
 * of the parent, so a larger y lies higher. Both tests dispatch pending events before they grab
 * the dialog, and the pictures go to XBP_GALLERY_DIR, which the build must define.
 */
#include "platform/value/block.h"
#include "platform/xbp/appevent.h"
#include "platform/xbp/browse.h"
#include "platform/xbp/graphics.h"
#include "platform/xbp/resources.h"
#include "platform/xbp/tests/browsesource.h"
#include "platform/xbp/controls.h"
#include "platform/xbp/menu.h"
#include "platform/xbp/stddialogs.h"
#include "platform/xbp/tests/guienv.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>

namespace xb::xbp::test {
namespace {

class GalleryTest : public GuiTest {};

// Turns pairs into the nested array that configure takes as presentation parameters: one pair {id,
// value} becomes {{id, value}}, and an empty list becomes an empty array.
Value pp(std::initializer_list<std::pair<int, Value>> items)
{
    std::vector<Value> v;
    for (auto& [id, val] : items)
        v.push_back(Value::array({Value(id), val}));
    return Value::array(std::move(v));
}

// One dialog with every kind of part, checked by its properties and saved for a reviewer to look at.
TEST_F(GalleryTest, EveryPartInOneDialog)
{
    auto d = std::make_shared<XbpDialog>();
    d->title = "Galerie";
    d->border = xbe::bd::DLGBORDER;
    d->configure(appDesktop(), nullptr, {20, 20}, {640, 480}, pp({{xbe::PP_COMPOUNDNAME, Value("8.Helv.normal")}}));
    ASSERT_TRUE(d->create());
    auto bar = d->menuBar();
    auto file = make<XbpMenu>(bar, {}, {});
    file->title = "~Datei";
    file->addItem(Value::array({Value("~Öffnen"), Value()}));
    bar->addItem(Value::array({Value(file), Value()}));
    auto area = d->drawingArea();
    // The height of the drawing area, not of the dialog. Parts placed from the top subtract from
    // it: the title at top - 30 with a height of 22 leaves 8 pixels above it.
    const int top = area->currentSize().h;

    auto title = make<XbpStatic>(area, {10, top - 30}, {300, 22}, [](XbpStatic& s) {
        s.caption = Value("Auftragsbearbeitung");
        s.options = xbe::so::CENTER | xbe::so::VCENTER;
        s.configure(s.parent(), nullptr, s.currentPos(), s.currentSize(),
                    pp({{xbe::PP_COMPOUNDNAME, Value("10.Arial Bold")}, {xbe::PP_FGCLR, Value(xbe::clr::DARKBLUE)}}));
    });
    auto group = make<XbpStatic>(area, {10, 200}, {300, 220}, [](XbpStatic& s) {
        s.type = xbe::st::GROUPBOX;
        s.caption = Value("Adresse");
    });
    auto nameLabel = make<XbpStatic>(group, {10, 170}, {80, 22}, [](XbpStatic& s) {
        s.caption = Value("Name:");
        s.options = xbe::so::RIGHT | xbe::so::VCENTER;
    });
    auto name = make<XbpSle>(group, {100, 170}, {180, 22}, [](XbpSle& s) { s.bufferLength = 30; });
    name->setData(Value("Müller & Söhne"));
    auto password = make<XbpSle>(group, {100, 140}, {180, 22}, [](XbpSle& s) { s.unReadable = true; });
    password->setData(Value("geheim"));
    auto readOnly = make<XbpSle>(group, {100, 110}, {180, 22}, [](XbpSle& s) { s.editable = false; });
    readOnly->setData(Value("nur lesen"));
    auto memo = make<XbpMle>(group, {10, 10}, {270, 90});
    memo->setData(Value("Lieferung frei Haus.\nZahlbar in 30 Tagen."));

    auto check = make<XbpCheckBox>(area, {330, 390}, {200, 22}, [](XbpCheckBox& c) { c.caption = "Sammelrechnung"; });
    check->setData(Value(true));
    auto r1 = make<XbpRadioButton>(area, {330, 360}, {120, 22}, [](XbpRadioButton& r) {
        r.caption = "Privat";
        r.group = xbe::GROUP_BEGIN;
    });
    auto r2 = make<XbpRadioButton>(area, {460, 360}, {120, 22}, [](XbpRadioButton& r) {
        r.caption = "Firma";
        r.group = xbe::GROUP_END;
    });
    r2->setSelected(true);
    auto combo = make<XbpComboBox>(area, {330, 320}, {200, 24}, [](XbpComboBox& c) { c.type = xbe::COMBO_DROPDOWNLIST; });
    for (const char* s : {"Buch", "Zeitschrift", "Kalender"})
        combo->addItem(s);
    // Items count from 1: item 2 is Zeitschrift, the second one added, as the check on the edit
    // buffer confirms.
    combo->setCurrentItem(2);
    auto editCombo = make<XbpComboBox>(area, {330, 285}, {200, 24});
    editCombo->addItem("Köln");
    editCombo->setEditBuffer("Bonn");
    auto list = make<XbpListBox>(area, {330, 180}, {200, 95}, [](XbpListBox& l) { l.markMode = xbe::LISTBOX_MM_MULTIPLE; });
    for (const char* s : {"Rechnung", "Lieferschein", "Gutschrift", "Mahnung"})
        list->addItem(s);
    list->setMarkedItems({1, 3});
    auto recessed = make<XbpStatic>(area, {330, 140}, {200, 30}, [](XbpStatic& s) { s.type = xbe::st::RECESSEDBOX; });
    auto raised = make<XbpStatic>(area, {540, 140}, {80, 30}, [](XbpStatic& s) { s.type = xbe::st::RAISEDBOX; });
    auto line = make<XbpStatic>(area, {330, 130}, {290, 4}, [](XbpStatic& s) { s.type = xbe::st::RECESSEDLINE; });
    auto icon = make<XbpStatic>(area, {540, 180}, {40, 40}, [](XbpStatic& s) {
        s.type = xbe::st::SYSICON;
        s.caption = Value(1);
    });
    auto ok = make<XbpPushButton>(area, {330, 90}, {90, 28}, [](XbpPushButton& b) {
        b.caption = Value("~OK");
        b.isDefault = true;
    });
    auto cancel = make<XbpPushButton>(area, {430, 90}, {90, 28}, [](XbpPushButton& b) { b.caption = Value("Abbrechen"); });
    cancel->setToolTipText("Schließt ohne zu speichern");
    // Both pages take the same rectangle and differ in where their tabs sit. Read as percentages
    // of the width, 75 after the first tab leaves it 0 to 25, and 25 before and 50 after the
    // second give it 25 to 50, so they stand side by side. The second page keeps its default for
    // minimized, which the check below expects to be true.
    auto tab1 = make<XbpTabPage>(area, {10, 10}, {620, 70}, [](XbpTabPage& t) {
        t.caption = "Kopf";
        t.postOffset = 75;
        t.minimized = false;
    });
    auto tab2 = make<XbpTabPage>(area, {10, 10}, {620, 70}, [](XbpTabPage& t) {
        t.caption = "Positionen";
        t.preOffset = 25;
        t.postOffset = 50;
    });
    auto onTab = make<XbpStatic>(tab1, {10, 5}, {300, 20}, [](XbpStatic& s) { s.caption = Value("Seite 1"); });
    dispatchPendingEvents();

    // The static_casts are unchecked, so they rely on the Qt class each part is built on. A part
    // that moves to another Qt class needs its line here changed with it.
    auto* titleLabel = static_cast<QLabel*>(title->widget());
    EXPECT_EQ(titleLabel->alignment(), Qt::AlignHCenter | Qt::AlignVCenter);
    // The number before the first dot of the compound name is the point size: 10.Arial Bold gives
    // 10 points here, and 8.Helv.normal gives the dialog 8.
    EXPECT_EQ(titleLabel->font().pointSize(), 10);
    EXPECT_TRUE(titleLabel->font().bold());
    EXPECT_EQ(titleLabel->palette().color(QPalette::WindowText), QColor(0, 0, 128));
    EXPECT_EQ(d->widget()->font().pointSize(), 8);
    EXPECT_EQ(static_cast<QLabel*>(nameLabel->widget())->alignment(), Qt::AlignRight | Qt::AlignVCenter);
    EXPECT_EQ(static_cast<QGroupBox*>(group->widget())->title(), "Adresse");
    EXPECT_EQ(name->editBuffer(), "Müller & Söhne");
    EXPECT_EQ(static_cast<QLineEdit*>(password->widget())->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(static_cast<QLineEdit*>(readOnly->widget())->isReadOnly());
    EXPECT_EQ(memo->getData().toStr(), "Lieferung frei Haus.\nZahlbar in 30 Tagen.");
    EXPECT_TRUE(check->getData().toBool());
    EXPECT_FALSE(r1->isSelected());
    EXPECT_TRUE(r2->isSelected());
    EXPECT_EQ(combo->editBuffer(), "Zeitschrift");
    EXPECT_EQ(editCombo->editBuffer(), "Bonn");
    EXPECT_EQ(list->marked(), (std::vector<int>{1, 3}));
    EXPECT_EQ(static_cast<QFrame*>(recessed->widget())->frameShadow(), QFrame::Sunken);
    EXPECT_EQ(static_cast<QFrame*>(raised->widget())->frameShadow(), QFrame::Raised);
    EXPECT_EQ(static_cast<QFrame*>(line->widget())->frameShape(), QFrame::HLine);
    EXPECT_FALSE(static_cast<QLabel*>(icon->widget())->pixmap().isNull());
    // The tilde marks the shortcut letter in a caption; Qt marks it with an ampersand, so ~OK has
    // to arrive as &OK.
    EXPECT_EQ(static_cast<QPushButton*>(ok->widget())->text(), "&OK");
    EXPECT_TRUE(static_cast<QPushButton*>(ok->widget())->isDefault());
    EXPECT_EQ(cancel->widget()->toolTip(), "Schließt ohne zu speichern");
    EXPECT_TRUE(onTab->isVisible());
    EXPECT_TRUE(tab2->minimized);
    // Children sit where their bottom-left positions say, inside their parent.
    EXPECT_EQ(name->widget()->geometry().bottom(), group->widget()->height() - 170 - 1);

    QPixmap shot = d->widget()->grab();
    const QString path = (QString(XBP_GALLERY_DIR) + QStringLiteral("/xbp_gallery.png"));
    ASSERT_TRUE(shot.save(path));
    // The pixmap is measured in device pixels, so this holds only at a scale factor of 1; at 2 the
    // same dialog would give 1280 x 960.
    EXPECT_EQ(shot.size(), QSize(640, 480));
    EXPECT_GT(QFileInfo(path).size(), 1000);
}

// A browse, a drawing and every resource image in one dialog, saved for a reviewer to look at.
TEST_F(GalleryTest, BrowseDrawingAndIcons)
{
    auto d = makeDialog({640, 480}, "Galerie 2");
    auto area = d->drawingArea();
    MemorySource src(1000);
    auto browse = make<XbpBrowse>(area, {10, 200}, {400, 270}, [&](XbpBrowse& b) {
        src.attach(b);
        b.addColumn(src.column("Nummer", 1));
        b.addColumn(src.column("Menge", 3));
        auto icon = std::make_shared<XbpColumn>();
        icon->type = COLTYPE_BITMAP;
        icon->dataLink = Value(makeBlock([&](Args) { return Value(src.current() % 2 ? 61 : 62); }));
        icon->setPresParam(colpp::HA_CAPTION, Value("OK"));
        b.addColumn(icon);
        b.getColumn(2)->colorBlock = Value(makeBlock([](Args a) {
            // The result is a pair of colours of which only the second is set: light grey when the
            // third argument is even, nil when it is odd.
            return Value::array({Value(), int(a[2].toNum()) % 2 == 0 ? Value(xbe::clr::rgb(240, 240, 240)) : Value()});
        }));
    });
    browse->pageDown();
    browse->down();
    // One page and one row down is still far from the last of 1000 records, so no row of the page
    // may be empty.
    EXPECT_EQ(browse->filledRows(), browse->rowCount());

    auto chart = make<XbpStatic>(area, {420, 200}, {210, 270}, [](XbpStatic& s) { s.type = xbe::st::RECESSEDBOX; });
    auto ps = lockPresSpace(*chart);
    ASSERT_TRUE(ps);
    ps->setAttrArea(Value::array({Value(xbe::clr::WHITE)}));
    // Corners are inclusive: the part is 210 x 270, its last pixel is (209, 269), and a box up to
    // (204, 264) leaves the same 5 pixels on every side.
    ps->box({5, 5}, {204, 264}, gra::FILL);
    // Attributes go by position in the array; the empty values only hold the places before the
    // fourth, the line type. The marker symbol and the text angle below sit at the sixth place in
    // the same way.
    ps->setAttrLine(Value::array({Value(xbe::clr::DARKBLUE), {}, {}, Value(gra::LINETYPE_SHORTDASH)}));
    ps->setAttrMarker(Value::array({Value(xbe::clr::RED), {}, {}, {}, {}, Value(gra::MARKER_SMALLCIRCLE)}));
    const double values[] = {100, 50, 0, -20, 80, 60, 90, 30, 70, 40};
    GraPoint prev{};
    for (int k = 0; k < 10; ++k) {
        // Points are 19 pixels apart, from x 15 to 186, and 100 units make 75 pixels from the zero
        // line at y 120: a value of 100 lands at y 195, -20 at y 105. All of them stay inside the
        // white box.
        GraPoint p{15.0 + 19.0 * k, 120 + 75.0 / 100 * values[k]};
        if (k)
            ps->line(prev, p);
        ps->marker(p);
        prev = p;
    }
    ps->setAttrString(Value::array({Value(xbe::clr::RED), {}, {}, {}, {}, Value::array({Value(0), Value(10)})}));
    ps->stringAt({20, 20}, "Tendenz");
    ps->setAttrString(Value::array({Value(xbe::clr::BLACK), {}, {}, {}, {}, Value::array({Value(1), Value(0)})}));
    ps->stringAt({60, 30}, "Umsatz 10 Jahre");

    int x = 10, y = 170;
    for (int n : resourceNumbers()) {
        make<XbpPushButton>(area, {x, y}, {26, 26}, [n](XbpPushButton& b) { b.caption = Value(n); });
        x += 30;
        // Twenty buttons fit in a row, at x 10 to 580; the next step gives 610 and wraps 30 pixels
        // down. The wrap comes after the step, so x and y name the next free place, which the
        // button after the loop relies on.
        if (x > 600)
            x = 10, y -= 30;
    }
    make<XbpPushButton>(area, {x, y}, {26, 26}, [](XbpPushButton& b) { b.caption = Value(999); });
    dispatchPendingEvents();

    QPixmap shot = d->widget()->grab();
    const QString path = (QString(XBP_GALLERY_DIR) + QStringLiteral("/xbp_gallery_browse.png"));
    ASSERT_TRUE(shot.save(path));
    EXPECT_GT(QFileInfo(path).size(), 1000);
}

}  // namespace
}  // namespace xb::xbp::test
