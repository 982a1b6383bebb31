/*
 * Implements the simple controls: statics, push buttons, check boxes, radio buttons and tab pages,
 * plus the data link that value-holding parts share. Each part keeps its state in its own fields,
 * createWidget makes the Qt widget, and syncWidget copies the fields into it. User input travels
 * the other way: Qt signals post events to the part instead of running program code directly.
 * Values set by the program must not look like user input, so the selectable buttons suppress the
 * toggles it causes. Code that reaches a widget from the program's side goes through onGui or
 * onGuiResult.
 */
#include "platform/xbp/controls.h"

#include "platform/value/block.h"
#include "platform/xbp/appevent.h"
#include "platform/xbp/dialog.h"
#include "platform/xbp/guithread.h"
#include "platform/xbp/qtconvert.h"
#include "platform/xbp/resources.h"

#include <algorithm>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <qdrawutil.h>
#include <QToolButton>

namespace xb::xbp {

// NIL means "take the value from the data link", if that is a block. The value shown becomes the
// one undo() returns to.
Value XbpDataPart::setData(const Value& v)
{
    Value shown = v;
    if (shown.isNil() && dataLink.isBlock())
        shown = evalBlock(dataLink);
    original_ = shown;
    // The lambda borrows shown by reference, so this relies on onGui returning only after it has
    // run.
    if (isCreated())
        onGui([&] { showValue(shown); });
    // Cleared after the value is shown, so nothing that happens while showing it leaves the part
    // marked as changed.
    changed_ = false;
    return shown;
}

// Reads the widget, or the original value before creation, and hands it to the data link block so
// that the block can store it. The block's own result is not used: the caller gets the value read.
Value XbpDataPart::getData()
{
    Value v = isCreated() ? onGuiResult([this] { return widgetValue(); }) : original_;
    if (dataLink.isBlock())
        evalBlockWith(dataLink, v);
    return v;
}

// Restores the display only; the data link block is not called.
bool XbpDataPart::undo()
{
    if (isCreated())
        onGui([&] { showValue(original_); });
    changed_ = false;
    return true;
}

// Kept as a table of its own so that the tables of derived controls can inherit it.
const ClassTable<XbpDataPart>& dataPartTable()
{
    static const ClassTable<XbpDataPart> t = [] {
        ClassTable<XbpDataPart> c;
        c.member("dataLink", [](XbpDataPart& p) { return p.dataLink; },
                 [](XbpDataPart& p, const Value& v) { p.dataLink = v; })
            .member("changed", [](XbpDataPart& p) { return Value(p.isChanged()); },
                    [](XbpDataPart& p, const Value& v) { p.setChanged(v.toBool()); })
            .member("original", [](XbpDataPart& p) { return p.original(); },
                    [](XbpDataPart& p, const Value& v) { p.setOriginal(v); })
            .method("setData", [](XbpDataPart& p, Args a) { return p.setData(arg(a, 0)); })
            .method("getData", [](XbpDataPart& p, Args) { return p.getData(); })
            .method("undo", [](XbpDataPart& p, Args) { return Value(p.undo()); });
        return c;
    }();
    return t;
}

namespace {

// RIGHT is tested before CENTER and VCENTER before BOTTOM, so the first of each pair wins if both
// are set. No flags at all give top left.
Qt::Alignment alignmentOf(int options)
{
    Qt::Alignment a = Qt::AlignLeft;
    if (options & xbe::so::RIGHT)
        a = Qt::AlignRight;
    else if (options & xbe::so::CENTER)
        a = Qt::AlignHCenter;
    if (options & xbe::so::VCENTER)
        a |= Qt::AlignVCenter;
    else if (options & xbe::so::BOTTOM)
        a |= Qt::AlignBottom;
    else
        a |= Qt::AlignTop;
    return a;
}

// Relies on the frame types being numbered without a gap from FGNDRECT to RECESSEDLINE.
bool isFrameType(int t) { return t >= xbe::st::FGNDRECT && t <= xbe::st::RECESSEDLINE; }

// A group box whose caption interrupts its top frame line, the line at half the caption's height: masks
// place their top row as little as ten pixels below the box's top edge, which must lie inside the frame
// (a style that puts the caption above the frame would draw that row across the frame line).
class CaptionOnFrameGroupBox : public QGroupBox {
public:
    using QGroupBox::QGroupBox;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const QString text = title();
        const QFontMetrics fm(font());
        // Without a title the height is 0 and the frame uses the full box. With a font height of
        // 16 the top line is drawn 8 pixels down, through the middle of the caption.
        const int captionH = text.isEmpty() ? 0 : fm.height();
        // Etched, as a dialog's group box is; drawn here because styles place their own frame below the caption.
        qDrawShadeRect(&p, rect().adjusted(0, captionH / 2, 0, 0), palette(), true, 1);
        if (text.isEmpty())
            return;
        constexpr int kIndent = 8, kPad = 3;
        // The ampersand marks the shortcut letter and is not drawn, so it is removed before
        // measuring: "&Name" gets the width of "Name".
        const QRect caption(kIndent, 0, fm.horizontalAdvance(QString(text).remove(QLatin1Char('&'))) + 2 * kPad,
                            captionH);
        // Erases the frame line behind the caption, so it has to come after the frame and before
        // the text.
        p.fillRect(caption, palette().brush(QPalette::Window));
        style()->drawItemText(&p, caption, Qt::AlignCenter | Qt::TextShowMnemonic, palette(), isEnabled(), text,
                              QPalette::WindowText);
    }
};

}  // namespace

// The type picks the widget class once, at creation; syncWidget finds out by casts which one it
// has.
QWidget* XbpStatic::createWidget(QWidget* pw)
{
    if (type == xbe::st::GROUPBOX)
        return new CaptionOnFrameGroupBox(pw);
    if (isFrameType(type))
        return new QFrame(pw);
    return new QLabel(pw);
}

void XbpStatic::syncWidget()
{
    QWidget* w = widget();
    if (auto* g = qobject_cast<QGroupBox*>(w)) {
        g->setTitle(captionText(caption.toStr()));
        return;
    }
    // QLabel is itself a QFrame, so labels have to be dealt with before the cast to QFrame further
    // down.
    if (auto* l = qobject_cast<QLabel*>(w)) {
        if (type == xbe::st::BITMAP) {
            // A string caption is used as the name of an image file, a number as a resource and an
            // object as a bitmap.
            if (caption.isString())
                l->setPixmap(QPixmap(QString::fromStdString(caption.asStr())));
            // Records the resource number on the widget, with 0 for a caption that is not a
            // number.
            l->setProperty("xbpBitmap", caption.isNumeric() ? int(caption.asNum()) : 0);
            if (caption.isNumeric())
                l->setPixmap(resourcePixmap(int(caption.asNum()), 16));
            else if (caption.isObject())
                if (QPixmap pm = bitmapPixmap(caption, std::max(1, currentSize().h)); !pm.isNull())
                    l->setPixmap(pm);
        } else if (type == xbe::st::SYSICON || type == xbe::st::ICON) {
            // 2 warning, 3 error, 4 question; the message boxes' 11 information, 12 question, 13 error.
            const int id = int(caption.toNum());
            auto sp = id == 2                ? QStyle::SP_MessageBoxWarning
                      : id == 3 || id == 13  ? QStyle::SP_MessageBoxCritical
                      : id == 4 || id == 12  ? QStyle::SP_MessageBoxQuestion
                                             : QStyle::SP_MessageBoxInformation;
            l->setPixmap(l->style()->standardIcon(sp).pixmap(32, 32));
        } else {
            l->setText(QString::fromStdString(caption.toStr()));
            l->setAlignment(alignmentOf(options));
            l->setWordWrap(options & xbe::so::WORDBREAK);
        }
        // Comes last, because the size to fit depends on the contents just set.
        if (autoSize)
            fitToContents();
        return;
    }
    // Neither a group box nor a label, so it is the plain frame from createWidget.
    auto* f = static_cast<QFrame*>(w);
    switch (type) {
    case xbe::st::RAISEDBOX: f->setFrameStyle(QFrame::Panel | QFrame::Raised); break;
    case xbe::st::RECESSEDBOX: f->setFrameStyle(QFrame::Panel | QFrame::Sunken); break;
    case xbe::st::RAISEDRECT: f->setFrameStyle(QFrame::Box | QFrame::Raised); break;
    case xbe::st::RECESSEDRECT: f->setFrameStyle(QFrame::Box | QFrame::Sunken); break;
    case xbe::st::RAISEDLINE:
    case xbe::st::RECESSEDLINE: {
        XbSize s = currentSize();
        // The longer side decides the direction: 200 by 2 is a horizontal line, 2 by 200 a
        // vertical one, and a square counts as horizontal.
        f->setFrameStyle((s.w >= s.h ? QFrame::HLine : QFrame::VLine) |
                         (type == xbe::st::RAISEDLINE ? QFrame::Raised : QFrame::Sunken));
        break;
    }
    case xbe::st::FGNDRECT:
    case xbe::st::BGNDRECT:
    case xbe::st::HALFTONERECT: {
        // A filled rectangle in the foreground or background colour.
        QPalette pal = f->palette();
        // The automatic fill paints with the Window role, so the foreground rectangle puts the
        // text colour there. The other two types keep the normal background.
        pal.setColor(QPalette::Window, type == xbe::st::FGNDRECT ? pal.color(QPalette::WindowText)
                                                                 : pal.color(QPalette::Window));
        f->setPalette(pal);
        f->setAutoFillBackground(true);
        break;
    }
    default: f->setFrameStyle(QFrame::Box | QFrame::Plain); break;
    }
}

void XbpStatic::setCaption(const Value& c)
{
    caption = c;
    changed();
}

const ClassTable<XbpStatic>& XbpStatic::classTable()
{
    static const ClassTable<XbpStatic> t = [] {
        ClassTable<XbpStatic> c;
        c.member("type", [](XbpStatic& s) { return Value(s.type); },
                 [](XbpStatic& s, const Value& v) { s.type = int(v.toNum()); })
            .member("options", [](XbpStatic& s) { return Value(s.options); },
                    [](XbpStatic& s, const Value& v) { s.options = int(v.toNum()); s.changed(); })
            .member("autoSize", [](XbpStatic& s) { return Value(s.autoSize); },
                    [](XbpStatic& s, const Value& v) { s.autoSize = v.toBool(); s.changed(); })
            .member("caption", [](XbpStatic& s) { return s.caption; },
                    [](XbpStatic& s, const Value& v) { s.setCaption(v); })
            .method("setCaption", [](XbpStatic& s, Args a) { s.setCaption(arg(a, 0)); return Value(true); })
            .method("getCaption", [](XbpStatic& s, Args) { return s.caption; });
        return c;
    }();
    return t;
}

QWidget* XbpPushButton::createWidget(QWidget* pw)
{
    auto* b = new QPushButton(pw);
    // A weak reference, so the button does not keep its part alive and a click after the part has
    // gone does nothing.
    auto weak = weak_from_this();
    QObject::connect(b, &QPushButton::clicked, b, [weak] {
        if (auto p = std::static_pointer_cast<XbpPart>(weak.lock()))
            p->post(xbe::P_Activate);
    });
    return b;
}

void XbpPushButton::syncWidget()
{
    auto* b = static_cast<QPushButton*>(widget());
    if (caption.isString())
        b->setText(captionText(caption.asStr()));
    else {
        b->setProperty("xbpBitmap", caption.isNumeric() ? int(caption.asNum()) : 0);
        // A picture button: a resource number or a bitmap object, shown at its natural size.
        QPixmap pm = caption.isNumeric() ? resourcePixmap(int(caption.asNum()), 16) : bitmapPixmap(caption, 16);
        b->setIcon(QIcon(pm));
        b->setIconSize(pm.size());
    }
    // Either flag makes it the default button. Auto-default is switched off so that a button in a
    // dialog does not become the default merely by getting the focus.
    b->setDefault(isDefault || preSelect);
    b->setAutoDefault(false);
    // Without pointer focus a click leaves the focus where it is, and the button can still be
    // reached by Tab if it is a tab stop. Otherwise Qt's own policy stays.
    if (!pointerFocus)
        b->setFocusPolicy(tabStop ? Qt::TabFocus : Qt::NoFocus);
    if (autoSize)
        fitToContents();
}

namespace {

// The members of the group a part belongs to, in creation order. Among the siblings, group begin starts a
// group, within and end join the open one (or start one), end closes it; parts without the attribute
// stand outside every group.
std::vector<PartRef> groupMembers(const XbpPart& part)
{
    auto par = part.parent();
    if (!par || part.group == xbe::GROUP_NOGROUP)
        return {};
    std::vector<PartRef> current;
    bool open = false, mine = false;
    for (auto& c : par->childList()) {
        if (c->group == xbe::GROUP_NOGROUP)
            continue;
        // An end member closes the group, so a following within starts a new one even without a
        // begin.
        if (c->group == xbe::GROUP_BEGIN || !open) {
            // The next group begins and the part was in the one just collected, so that list is
            // complete.
            if (mine)
                break;
            current.clear();
            open = true;
        }
        current.push_back(c);
        mine = mine || c.get() == &part;
        if (c->group == xbe::GROUP_END) {
            // For siblings a (begin), b (within), c (end), d (begin), asking for b gives a, b, c
            // and stops here; asking for d goes on and gives d alone.
            if (mine)
                break;
            open = false;
        }
    }
    // Empty as well when the part is not among its parent's children.
    return mine ? current : std::vector<PartRef>{};
}

// Gives the focus to the member step places away that can take it; false when none can.
bool focusInGroup(XbpPart& part, int step)
{
    auto members = groupMembers(part);
    const auto n = int(members.size());
    auto me = std::find_if(members.begin(), members.end(), [&](const PartRef& p) { return p.get() == &part; });
    if (me == members.end())
        return false;
    const int from = int(me - members.begin());
    // Starts at 1 and ends before n, so every other member is tried once and the part itself
    // never.
    for (int i = 1; i < n; ++i) {
        // Wraps round in both directions. The second addition is needed because % keeps the sign:
        // with three members, from 0 and step -1, -1 % 3 is -1, plus 3 is 2, the last member.
        const PartRef& next = members[size_t(((from + step * i) % n + n) % n)];
        if (next->isCreated() && next->isEnabled() && next->isVisible())
            return next->setInputFocus();
    }
    return false;
}

}  // namespace

// Arrow keys in a group move the focus between its members; every other key goes to the KEYBOARD
// slot first and then to the widget. A slot that returns true has used the key up, which also
// stops the focus move.
Value XbpPushButton::keyboard(int key)
{
    const bool back = key == xbe::K_UP || key == xbe::K_LEFT;
    const bool ahead = key == xbe::K_DOWN || key == xbe::K_RIGHT;
    if (group == xbe::GROUP_NOGROUP || !(back || ahead)) {
        if (callSlot("KEYBOARD", Value(key), Value()).toBool())
            return Value(self());
        // Esc, which the button does not use, is its window's, as in every dialog: it goes on to the parent,
        // as a frame's keys do, so that Esc closes a window whose button has the focus (the tools popup).
        // Other keys stay with the button: Delete there must not delete the list's record.
        if (!passKeyToWidget(key) && key == xbe::K_ESC)
            if (PartRef p = parent(); p && p != appDesktop())
                p->keyboard(key);
        return Value(self());
    }
    if (!callSlot("KEYBOARD", Value(key)).toBool())
        focusInGroup(*this, back ? -1 : 1);
    return Value(self());
}

void XbpPushButton::setCaption(const Value& c)
{
    caption = c;
    changed();
}

const ClassTable<XbpPushButton>& XbpPushButton::classTable()
{
    static const ClassTable<XbpPushButton> t = [] {
        ClassTable<XbpPushButton> c;
        // Defines a boolean member that refreshes the button when written. The member pointer is
        // captured by value because the accessors outlive this call, while c is only used during
        // it.
        auto flag = [&c](const char* name, bool XbpPushButton::*m) {
            c.member(name, [m](XbpPushButton& b) { return Value(b.*m); },
                     [m](XbpPushButton& b, const Value& v) { b.*m = v.toBool(); b.refresh(); });
        };
        flag("autoSize", &XbpPushButton::autoSize);
        flag("default", &XbpPushButton::isDefault);
        flag("preSelect", &XbpPushButton::preSelect);
        flag("pointerFocus", &XbpPushButton::pointerFocus);
        c.member("caption", [](XbpPushButton& b) { return b.caption; },
                 [](XbpPushButton& b, const Value& v) { b.setCaption(v); })
            .method("setCaption", [](XbpPushButton& b, Args a) { b.setCaption(arg(a, 0)); return Value(true); })
            .method("getCaption", [](XbpPushButton& b, Args) { return b.caption; });
        return c;
    }();
    return t;
}

namespace {
// Set while the program sets a button (GUI thread): the toggles it causes, also a radio button's partner
// going off, are no change of the user's and call no handler.
int g_settingByProgram = 0;
}  // namespace

void XbpSelectable::reportToggles(QWidget* button, bool onlyWhenOn)
{
    auto* b = static_cast<QAbstractButton*>(button);
    // Done before the signal is connected, so the initial state is not reported as a toggle of
    // this button.
    b->setChecked(selection);
    auto weak = weak_from_this();
    QObject::connect(b, &QAbstractButton::toggled, b, [weak, onlyWhenOn](bool on) {
        if (g_settingByProgram > 0)
            return;
        if (auto p = std::dynamic_pointer_cast<XbpSelectable>(weak.lock())) {
            p->setChanged(true);
            // Choosing a radio button toggles two of them; with onlyWhenOn just the one going on
            // posts an event. A check box reports both directions.
            if (on || !onlyWhenOn)
                p->post(xbe::P_Selected, Value(on));
        }
    });
}

void XbpSelectable::syncWidget()
{
    static_cast<QAbstractButton*>(widget())->setText(captionText(caption));
    if (autoSize)
        fitToContents();
}

Value XbpSelectable::widgetValue() const { return Value(static_cast<QAbstractButton*>(widget())->isChecked()); }

void XbpSelectable::showValue(const Value& v)
{
    auto* b = static_cast<QAbstractButton*>(widget());
    // Keeps setData and undo from setting the changed flag through the toggled handler.
    QSignalBlocker block(b);
    b->setChecked(v.toBool());
}

// Asks the widget once it exists, because a user's click does not update the selection field.
bool XbpSelectable::isSelected() const
{
    return isCreated() ? onGuiResult([this] { return widgetValue().toBool(); }) : selection;
}

void XbpSelectable::setSelected(bool on)
{
    // Kept even without a widget: reportToggles applies it when the button is created.
    selection = on;
    if (isCreated())
        onGui([&] {
            // A counter instead of a signal blocker on this button: setting a radio button also
            // turns off its partner, whose own signal such a blocker would let through.
            ++g_settingByProgram;
            static_cast<QAbstractButton*>(widget())->setChecked(on);
            --g_settingByProgram;
        });
}

const ClassTable<XbpSelectable>& selectableTable()
{
    static const ClassTable<XbpSelectable> t = [] {
        ClassTable<XbpSelectable> c;
        // Takes over the data link members, so check boxes and radio buttons answer setData,
        // getData and undo as well.
        c.inherit(dataPartTable())
            .member("caption", [](XbpSelectable& b) { return Value(b.caption); },
                    [](XbpSelectable& b, const Value& v) { b.caption = v.toStr(); b.refresh(); })
            .member("selection", [](XbpSelectable& b) { return Value(b.isSelected()); },
                    [](XbpSelectable& b, const Value& v) { b.setSelected(v.toBool()); })
            .member("autoSize", [](XbpSelectable& b) { return Value(b.autoSize); },
                    [](XbpSelectable& b, const Value& v) { b.autoSize = v.toBool(); })
            .method("setCaption", [](XbpSelectable& b, Args a) {
                b.caption = arg(a, 0).toStr();
                b.refresh();
                return Value(true);
            })
            .method("getCaption", [](XbpSelectable& b, Args) { return Value(b.caption); })
            .method("editBuffer", [](XbpSelectable& b, Args) { return Value(b.isSelected()); });
        return c;
    }();
    return t;
}

QWidget* XbpCheckBox::createWidget(QWidget* pw)
{
    auto* b = new QCheckBox(pw);
    reportToggles(b, false);
    return b;
}

const ClassTable<XbpCheckBox>& XbpCheckBox::classTable()
{
    static const ClassTable<XbpCheckBox> t = [] {
        ClassTable<XbpCheckBox> c;
        c.inherit(selectableTable());
        return c;
    }();
    return t;
}

QWidget* XbpRadioButton::createWidget(QWidget* pw)
{
    auto* b = new QRadioButton(pw);
    if (group != xbe::GROUP_NOGROUP && pw) {
        // Group begin starts a new exclusive group in this parent; within / end join the current one.
        auto* g = qobject_cast<QButtonGroup*>(pw->property("xbpRadioGroup").value<QObject*>());
        if (group == xbe::GROUP_BEGIN || !g) {
            // Exclusive by default in Qt, and owned by the parent widget, which deletes it.
            g = new QButtonGroup(pw);
            pw->setProperty("xbpRadioGroup", QVariant::fromValue(static_cast<QObject*>(g)));
        }
        g->addButton(b);
        // Closes the group: the next radio button with a group attribute finds none and starts
        // another.
        if (group == xbe::GROUP_END)
            pw->setProperty("xbpRadioGroup", QVariant());
    }
    reportToggles(b, true);
    return b;
}

const ClassTable<XbpRadioButton>& XbpRadioButton::classTable()
{
    static const ClassTable<XbpRadioButton> t = [] {
        ClassTable<XbpRadioButton> c;
        c.inherit(selectableTable());
        return c;
    }();
    return t;
}

namespace {

// The tab and the page below it; the page is the container of the tab page's children.
class TabPageWidget : public QWidget {
public:
    explicit TabPageWidget(QWidget* parent) : QWidget(parent), tab(new QToolButton(this)), page(new QFrame(this))
    {
        tab->setCheckable(true);
        tab->setToolButtonStyle(Qt::ToolButtonTextOnly);
        page->setFrameStyle(QFrame::Panel | QFrame::Raised);
        page->setAutoFillBackground(true);
    }
    void relayout()
    {
        // The offsets are percentages of the width left free on each side of the tab. At width
        // 500, pre 0 and post 80 put the tab at 0 to 100; pre 20 and post 60 put the next one at
        // 100 to 200.
        const int w = width();
        const int x = int(std::lround(w * pre / 100));
        const int end = int(std::lround(w * (100 - post) / 100));
        // At least one pixel wide, even if the two offsets together leave no room.
        tab->setGeometry(x, 0, std::max(1, end - x), tabHeight);
        page->setGeometry(0, tabHeight, w, std::max(0, height() - tabHeight));
        // The pages lie over one another, the one in front raised: its row of tabs beside its own tab is
        // left out of it, so that a click there reaches the tab of the page behind.
        if (minimized)
            setMask(QRegion(tab->geometry()));
        else
            setMask(QRegion(tab->geometry()) + QRegion(page->geometry()));
        page->setVisible(!minimized);
        // The pressed look of the tab shows which page is in front, so it follows minimized.
        tab->setChecked(!minimized);
        // The children stand from the page's bottom edge: a page resized while hidden gets no resize
        // event of its own before it shows, so they are placed again here.
        if (placeChildren)
            placeChildren();
    }
    // Empty until createWidget fills it, hence the test before the call in relayout.
    std::function<void()> placeChildren;
    QToolButton* tab;
    QFrame* page;
    double pre = 0, post = 80;
    int tabHeight = 24;
    bool minimized = true;

protected:
    void resizeEvent(QResizeEvent* e) override
    {
        QWidget::resizeEvent(e);
        relayout();
    }
};

}  // namespace

QWidget* XbpTabPage::createWidget(QWidget* pw)
{
    auto* w = new TabPageWidget(pw);
    auto weak = weak_from_this();
    // Holds the part weakly, since the widget stores this function and must not keep its own part
    // alive.
    w->placeChildren = [weak] {
        if (auto p = std::static_pointer_cast<XbpPart>(weak.lock()))
            p->layoutChildren();
    };
    QObject::connect(w->tab, &QToolButton::clicked, w, [weak, w] {
        // Qt has already flipped the checkable tab when clicked arrives, so this puts it back. The
        // click itself only posts P_TabActivate.
        w->tab->setChecked(!w->minimized);  // the state changes only through minimize/maximize
        if (auto p = std::static_pointer_cast<XbpPart>(weak.lock()))
            p->post(xbe::P_TabActivate);
    });
    watch(w->page);
    return w;
}

void XbpTabPage::syncWidget()
{
    auto* w = static_cast<TabPageWidget*>(widget());
    w->tab->setText(captionText(caption));
    w->pre = preOffset;
    w->post = postOffset;
    w->tabHeight = tabHeight;
    w->minimized = minimized;
    // Needs all the fields copied above: the geometry, the mask and the tab's state are worked out
    // from them together.
    w->relayout();
    // A page in front must lie above its siblings, which occupy the same area.
    if (!minimized)
        w->raise();
}

// Children go into the page and not the outer widget, so their area excludes the tab row. Null
// before creation.
QWidget* XbpTabPage::childContainer() const
{
    auto* w = static_cast<TabPageWidget*>(widget());
    return w ? w->page : nullptr;
}

bool XbpTabPage::minimize()
{
    minimized = true;
    changed();
    return true;
}

// Changes this page alone: it comes to the front, but the others stay maximized until they are
// minimized themselves.
bool XbpTabPage::maximize()
{
    minimized = false;
    changed();
    return true;
}

const ClassTable<XbpTabPage>& XbpTabPage::classTable()
{
    static const ClassTable<XbpTabPage> t = [] {
        ClassTable<XbpTabPage> c;
        // Serves numeric members of different types: the value is cast to the member's own type,
        // so an integer member drops the fraction.
        auto num = [&c](const char* name, auto XbpTabPage::*m) {
            c.member(name, [m](XbpTabPage& p) { return Value(p.*m); },
                     [m](XbpTabPage& p, const Value& v) {
                         p.*m = static_cast<std::remove_reference_t<decltype(p.*m)>>(v.toNum());
                         p.refresh();
                     });
        };
        num("preOffset", &XbpTabPage::preOffset);
        num("postOffset", &XbpTabPage::postOffset);
        num("tabHeight", &XbpTabPage::tabHeight);
        c.member("caption", [](XbpTabPage& p) { return Value(p.caption); },
                 [](XbpTabPage& p, const Value& v) { p.caption = v.toStr(); p.refresh(); })
            .member("minimized", [](XbpTabPage& p) { return Value(p.minimized); },
                    [](XbpTabPage& p, const Value& v) { p.minimized = v.toBool(); p.refresh(); })
            .method("minimize", [](XbpTabPage& p, Args) { return Value(p.minimize()); })
            .method("maximize", [](XbpTabPage& p, Args) { return Value(p.maximize()); });
        return c;
    }();
    return t;
}

}  // namespace xb::xbp
