/*
 * Keeps each menu's items in a list and turns that list into Qt actions, for popups and menu bars
 * alike. The list is guarded by itemsMu_: editing methods change it under the lock, release it and
 * call changed(), while rebuild() on the GUI thread copies it and fills the widget from the copy.
 * A click or selectItem() only posts P_ItemSelected; handleEvent() then evaluates the item's
 * block. Owner-drawn items reach the program's callbacks through a widget of their own in a popup,
 * and through a shared style in a bar.
 */
#include "platform/xbp/menu.h"

#include "platform/macro/error.h"
#include "platform/value/block.h"
#include "platform/xbp/appevent.h"
#include "platform/xbp/guithread.h"
#include "platform/xbp/presspace.h"
#include "platform/xbp/qtconvert.h"

#include <QActionEvent>
#include <QCoreApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>
#include <QWidgetAction>

#include <cstdio>

namespace xb::xbp {

// Reads {caption, block, style, attribute} into out; entries missing at the end keep the defaults
// of Item. A caption that is neither text, NIL nor a part is accepted only with the style
// MIS_SEPARATOR. A refused caption has already overwritten out, so callers parse into a local
// item.
bool XbpMenuBase::itemFromValue(const Value& v, Item& out)
{
    if (!v.isArray() || v.arrayLen() < 1)
        return false;
    out = {};
    out.caption = v[0];
    if (v.arrayLen() > 1)
        out.block = v[1];
    if (v.arrayLen() > 2)
        out.style = int(v[2].toNum());
    if (v.arrayLen() > 3)
        out.attribute = int(v[3].toNum());
    return out.caption.isString() || out.caption.isNil() || partFromValue(out.caption) != nullptr ||
           out.style == xbe::MIS_SEPARATOR;
}

int XbpMenuBase::addItem(const Value& item)
{
    return addItems({item});
}

// An empty list adds nothing and returns the present count; adding 2 items to a menu of 3 returns
// 5.
int XbpMenuBase::addItems(const std::vector<Value>& items)
{
    std::vector<Item> parsed;
    for (const auto& v : items) {
        Item it;
        if (!itemFromValue(v, it))
            return 0;
        parsed.push_back(std::move(it));
    }
    int n;
    {
        std::lock_guard lock(itemsMu_);
        for (auto& it : parsed)
            items_.push_back(std::move(it));
        n = int(items_.size());
    }
    // Called after the lock is released, as in the other editing methods: rebuild() takes itemsMu_
    // too, and a std::mutex must not be locked twice by one thread.
    changed();
    return n;
}

bool XbpMenuBase::insItem(int n, const Value& item)
{
    Item it;
    if (!itemFromValue(item, it))
        return false;
    {
        std::lock_guard lock(itemsMu_);
        // n may be one past the end, which appends: with 3 items, n = 4 inserts at begin() + 3.
        if (n < 1 || n > int(items_.size()) + 1)
            return false;
        items_.insert(items_.begin() + (n - 1), std::move(it));
    }
    changed();
    return true;
}

bool XbpMenuBase::delItem(int n)
{
    {
        std::lock_guard lock(itemsMu_);
        if (n < 1 || n > int(items_.size()))
            return false;
        // Later items move down by one number, while their actions carry the old numbers until the
        // next rebuild.
        items_.erase(items_.begin() + (n - 1));
    }
    changed();
    return true;
}

Value XbpMenuBase::getItem(int n) const
{
    std::lock_guard lock(itemsMu_);
    if (n < 1 || n > int(items_.size()))
        return {};
    const Item& it = items_[size_t(n - 1)];
    return Value::array({it.caption, it.block, Value(it.style), Value(it.attribute)});
}

bool XbpMenuBase::setItem(int n, const Value& item)
{
    Item it;
    if (!itemFromValue(item, it))
        return false;
    {
        std::lock_guard lock(itemsMu_);
        if (n < 1 || n > int(items_.size()))
            return false;
        items_[size_t(n - 1)] = std::move(it);
    }
    changed();
    return true;
}

int XbpMenuBase::numItems() const
{
    std::lock_guard lock(itemsMu_);
    return int(items_.size());
}

namespace {
// Sets or clears the bits of flag in item n and keeps the others: attribute 5 with flag 4 turned
// off becomes 1. The caller must hold itemsMu_.
bool changeAttribute(std::vector<XbpMenuBase::Item>& items, int n, int flag, bool on)
{
    if (n < 1 || n > int(items.size()))
        return false;
    int& a = items[size_t(n - 1)].attribute;
    a = on ? (a | flag) : (a & ~flag);
    return true;
}
}  // namespace

bool XbpMenuBase::checkItem(int n, bool check)
{
    {
        std::lock_guard lock(itemsMu_);
        if (!changeAttribute(items_, n, xbe::MIA_CHECKED, check))
            return false;
    }
    changed();
    return true;
}

bool XbpMenuBase::isItemChecked(int n) const
{
    std::lock_guard lock(itemsMu_);
    return n >= 1 && n <= int(items_.size()) && (items_[size_t(n - 1)].attribute & xbe::MIA_CHECKED);
}

bool XbpMenuBase::enableItem(int n)
{
    {
        std::lock_guard lock(itemsMu_);
        if (!changeAttribute(items_, n, xbe::MIA_DISABLED, false))
            return false;
    }
    changed();
    return true;
}

bool XbpMenuBase::disableItem(int n)
{
    {
        std::lock_guard lock(itemsMu_);
        if (!changeAttribute(items_, n, xbe::MIA_DISABLED, true))
            return false;
    }
    changed();
    return true;
}

bool XbpMenuBase::isItemEnabled(int n) const
{
    std::lock_guard lock(itemsMu_);
    return n >= 1 && n <= int(items_.size()) && !(items_[size_t(n - 1)].attribute & xbe::MIA_DISABLED);
}

bool XbpMenuBase::selectItem(int n)
{
    {
        std::lock_guard lock(itemsMu_);
        if (n < 1 || n > int(items_.size()))
            return false;
        const Item& it = items_[size_t(n - 1)];
        // Sub-menu items are refused too: their caption is a part, and rebuild() connects no
        // selection to them.
        if ((it.attribute & xbe::MIA_DISABLED) || it.style == xbe::MIS_SEPARATOR || it.caption.isNil() ||
            partFromValue(it.caption))
            return false;
    }
    post(xbe::P_ItemSelected, Value(n));
    return true;
}

// Runs the chosen item's block, then passes the event on to XbpPart. If the number no longer fits
// the list, or the item holds a string as its sub-menu's caption, there is no block to run and
// only the base handling follows.
void XbpMenuBase::handleEvent(int event, const Value& mp1, const Value& mp2)
{
    if (event == xbe::P_ItemSelected) {
        int n = int(mp1.toNum());
        Value block;
        {
            std::lock_guard lock(itemsMu_);
            // Copy the block and drop the lock before evaluating it: program code may call
            // addItem() or checkItem(), which lock itemsMu_ themselves.
            if (n >= 1 && n <= int(items_.size()))
                block = items_[size_t(n - 1)].block;
        }
        if (block.isBlock())
            evalBlockWith(block, Value(n), Value(), Value(self()));
    }
    XbpPart::handleEvent(event, mp1, mp2);
}

void XbpMenuBase::syncWidget() { rebuild(widget()); }

void XbpMenuBase::connectItem(QAction* a, int n)
{
    // The weak pointer keeps the connection from holding the menu part alive, and a click after
    // the part is gone does nothing. The number n is fixed here, so a change in the order of items
    // needs new actions.
    auto weak = weak_from_this();
    QObject::connect(a, &QAction::triggered, a, [weak, n] {
        if (auto p = std::dynamic_pointer_cast<XbpMenuBase>(weak.lock()))
            p->post(xbe::P_ItemSelected, Value(n));
    });
}

XbSize XbpMenuBase::measureItem(int item)
{
    // The callback answers by changing dims in place. If the zeros stay, both the popup item and
    // the bar's style fall back to a default size.
    Value dims = Value::array({Value(0), Value(0)});
    callSlot("measureItem", Value(item), dims);
    return sizeFromValue(dims);
}

bool XbpMenuBase::drawItem(const Value& presSpace, const Value& itemInfo)
{
    if (slot("drawItem").empty())
        return false;
    return callSlot("drawItem", presSpace, itemInfo).toBool();
}

bool XbpMenuBase::drawsAllItems() const { return !slot("drawItem").empty(); }

void XbpMenuBase::slotChanged(const std::string& key)
{
    if (key == "MEASUREITEM" || key == "DRAWITEM")
        changed();
}

namespace {

// Qt calls the measuring and drawing callbacks from its layout and paint code, which no BREAK of the
// program may cross; an item whose callback breaks keeps the default look.
template <class F, class R>
R guarded(F&& f, R fallback)
{
    try {
        return f();
    } catch (const BreakException&) {
        std::fprintf(stderr, "xbp: an owner-drawn menu item's callback broke off\n");
        return fallback;
    }
}

// {item, action, state, {left, bottom, right, top}} for the drawItem callback: the whole item is drawn
// (action 1), state 1 when it is selected; r in Qt coordinates of a paint area h pixels high.
Value itemInfo(int item, bool selected, const QRect& r, int h)
{
    // QRect's right() and bottom() name the last pixel inside, hence the + 1 and - 1. A rectangle
    // at (10, 20) of 100 x 30 in an area 200 high has right() 109 and bottom() 49, and gives {10,
    // 150, 110, 180}.
    Value box = Value::array({Value(r.left()), Value(h - r.bottom() - 1), Value(r.right() + 1), Value(h - r.top())});
    return Value::array({Value(item), Value(1), Value(selected ? 1 : 0), box});
}

// An owner-drawn item: its size and look come from the menu part; a click chooses it.
class OwnerDrawnItem : public QWidget {
public:
    // Neither pointer is owned. The menu must outlive this widget, which calls it directly; the
    // action is the QWidgetAction that has this as its default widget.
    OwnerDrawnItem(XbpMenuBase* menu, int item, bool separator, QAction* action)
        : menu_(menu), item_(item), separator_(separator), action_(action)
    {
        setMouseTracking(true);
    }
    // The callback's size counts only when both numbers are positive. Otherwise text 60 wide in a
    // font 16 high gives 100 x 26.
    QSize sizeHint() const override
    {
        XbSize s = guarded([&] { return menu_->measureItem(item_); }, XbSize{});
        if (s.w > 0 && s.h > 0)
            return {s.w, s.h};
        return separator_ ? QSize(20, 5) : QSize(fontMetrics().horizontalAdvance(text()) + 40, fontMetrics().height() + 10);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        {
            // The page is the whole popup, as on a system that draws all items on one surface (a side
            // bar may run along every item); the painter stays clipped to this item.
            const QWidget* page = parentWidget() ? parentWidget() : this;
            const QRect r = page == this ? rect() : geometry();
            p.save();
            // Move the origin to the popup's corner, so that the callback draws in page
            // coordinates: for an item at (0, 30), that page point lands on this widget's (0, 0).
            p.translate(-r.topLeft());
            LentPresSpace ps(p, page->height(), page->width());
            const Value info = itemInfo(item_, hovered_ && !separator_, r, page->height());
            const bool drawn = guarded([&] { return menu_->drawItem(ps.value(), info); }, false);
            p.restore();
            if (drawn)
                return;
        }
        if (hovered_ && !separator_)
            p.fillRect(rect(), palette().highlight());
        if (separator_) {
            p.drawLine(0, height() / 2, width(), height() / 2);
            return;
        }
        p.setPen(palette().color(hovered_ ? QPalette::HighlightedText : QPalette::Text));
        p.drawText(rect().adjusted(20, 0, -5, 0), Qt::AlignVCenter | Qt::AlignLeft, text());
    }
    void enterEvent(QEnterEvent*) override { setHovered(true); }
    void leaveEvent(QEvent*) override { setHovered(false); }
    // A release outside the item, on a separator or on a disabled item does nothing. Otherwise the
    // popup closes first, and the trigger then posts the selection through the connection made by
    // connectItem().
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        if (separator_ || !action_->isEnabled() || !rect().contains(e->position().toPoint()))
            return;
        if (auto* m = qobject_cast<QMenu*>(parentWidget()))
            m->close();
        action_->trigger();
    }

private:
    QString text() const
    {
        // The caption is read afresh at each call. getItem() takes itemsMu_, so this thread must
        // not hold that lock while an item is measured or painted.
        Value it = menu_->getItem(item_);
        return it.isArray() ? QString::fromStdString(it[0].toStr()).remove('~') : QString();
    }
    void setHovered(bool h)
    {
        hovered_ = h;
        update();
    }
    XbpMenuBase* menu_;
    int item_;
    bool separator_;
    QAction* action_;
    bool hovered_ = false;
};

// A menu bar whose items the program may size and paint. Qt's bar asks its style for each item's size
// and look right after it prepared that item's style option, so the style learns here which item it
// is; the action of an owner-drawn item carries its item number.
class OwnerDrawMenuBar : public QMenuBar {
public:
    explicit OwnerDrawMenuBar(XbpMenuBase* menu) : menu_(menu) {}

    // The item number of the owner-drawn item opt was prepared for; 0 when Qt draws it.
    int ownerItem(const QStyleOption* opt) const
    {
        // The option does not name its action, so the last prepared one is matched by text; a
        // different text leaves the item to Qt. An action without the property also gives 0.
        auto* mi = qstyleoption_cast<const QStyleOptionMenuItem*>(opt);
        if (!prepared_ || !mi || mi->text != prepared_->text())
            return 0;
        return prepared_->property("xbpOwnerItem").toInt();
    }
    XbSize measure(int item) const
    {
        return guarded([&] { return menu_->measureItem(item); }, XbSize{});
    }
    bool paint(int item, const QStyleOption& opt, QPainter& p) const
    {
        LentPresSpace ps(p, height());
        const bool selected = opt.state & (QStyle::State_Selected | QStyle::State_Sunken);
        const Value info = itemInfo(item, selected, opt.rect, height());
        return guarded([&] { return menu_->drawItem(ps.value(), info); }, false);
    }

protected:
    void initStyleOption(QStyleOptionMenuItem* opt, const QAction* a) const override
    {
        QMenuBar::initStyleOption(opt, a);
        prepared_ = a;
    }
    void actionEvent(QActionEvent* e) override
    {
        // rebuild() removes an action before deleting it, so the pointer is dropped in time and
        // ownerItem() does not read a deleted action.
        if (e->type() == QEvent::ActionRemoved && e->action() == prepared_)
            prepared_ = nullptr;
        QMenuBar::actionEvent(e);
    }

private:
    XbpMenuBase* menu_;
    mutable const QAction* prepared_ = nullptr;
};

// Sizes and paints the owner-drawn items of menu bars through their menu part; the rest as usual.
class MenuBarItemStyle : public QProxyStyle {
public:
    // Alt alone does not take the keyboard into the bar: at an X display the bar took it while Alt was
    // held, and the Alt+letter keys of the window's buttons (Alt+N "Neu") went into the bar. The bar's
    // letters (Alt+A) still open its menus.
    int styleHint(StyleHint hint, const QStyleOption* opt, const QWidget* w, QStyleHintReturn* ret) const override
    {
        if (hint == SH_MenuBar_AltKeyNavigation)
            return 0;
        return QProxyStyle::styleHint(hint, opt, w, ret);
    }
    QSize sizeFromContents(ContentsType type, const QStyleOption* opt, const QSize& size,
                           const QWidget* w) const override
    {
        if (type == CT_MenuBarItem)
            if (auto* bar = dynamic_cast<const OwnerDrawMenuBar*>(w))
                if (int item = bar->ownerItem(opt)) {
                    // With a zero width or height, as when no measureItem callback answers, Qt's
                    // own size applies below.
                    XbSize s = bar->measure(item);
                    if (s.w > 0 && s.h > 0)
                        return {s.w, s.h};
                }
        return QProxyStyle::sizeFromContents(type, opt, size, w);
    }
    void drawControl(ControlElement element, const QStyleOption* opt, QPainter* p, const QWidget* w) const override
    {
        if (element == CE_MenuBarItem && p)
            if (auto* bar = dynamic_cast<const OwnerDrawMenuBar*>(w))
                if (int item = bar->ownerItem(opt); item && bar->paint(item, *opt, *p))
                    return;
        QProxyStyle::drawControl(element, opt, p, w);
    }
};

QStyle* menuBarItemStyle()
{
    // One style for every bar, owned by the application: a widget does not own the style it is given.
    static QPointer<QStyle> style;
    // The QPointer turns null when the application deletes the style, so a later application
    // object gets a new one.
    if (!style) {
        style = new MenuBarItemStyle;
        style->setParent(QCoreApplication::instance());
    }
    return style;
}

}  // namespace

void XbpMenuBase::rebuild(QWidget* w)
{
    checkGuiThread("menu rebuild");
    std::vector<Item> items;
    {
        // Work on a copy, so that the lock is not held while Qt works: the item widgets call
        // getItem(), which locks the same mutex.
        std::lock_guard lock(itemsMu_);
        items = items_;
    }
    if (auto* m = qobject_cast<QMenu*>(w))
        m->setTitle(captionText(title));
    // actions() returns its own list, so removing inside the loop does not disturb it. A
    // sub-menu's action belongs to the sub-menu, not to w, and must survive to be added again
    // below.
    for (QAction* a : w->actions()) {
        w->removeAction(a);
        if (a->parent() == w)
            delete a;
    }
    const bool drawsAll = drawsAllItems();
    const bool isBar = qobject_cast<QMenuBar*>(w) != nullptr;
    for (size_t i = 0; i < items.size(); ++i) {
        const Item& it = items[i];
        const int n = int(i + 1);
        const bool ownerDrawn = drawsAll || (it.style & xbe::MIS_OWNERDRAW);
        // An item without caption is a separator line, whatever its style says.
        const bool separator = (it.style & xbe::MIS_SEPARATOR) || it.caption.isNil();
        QAction* a = nullptr;
        // In a popup an owner-drawn item is a widget. In a bar it stays an ordinary action that
        // MenuBarItemStyle sizes and paints, and a sub-menu item in a popup uses the sub-menu's
        // action.
        if (ownerDrawn && !isBar && !partFromValue(it.caption)) {
            auto* wa = new QWidgetAction(w);
            // The text gives the item its hot key in the popup; the item draws itself.
            if (it.caption.isString())
                wa->setText(captionText(it.caption.asStr()));
            wa->setDefaultWidget(new OwnerDrawnItem(this, n, separator, wa));
            a = wa;
            connectItem(a, n);
        } else if (separator) {
            a = new QAction(w);
            a->setSeparator(true);
        } else if (auto sub = partFromValue(it.caption)) {
            auto* subMenu = qobject_cast<QMenu*>(sub->isCreated() ? sub->widget() : nullptr);
            // A sub-menu without a widget is left out. Numbers come from the list position, so the
            // others keep theirs: with the second of three items left out, the actions are still 1
            // and 3.
            if (!subMenu)
                continue;
            a = subMenu->menuAction();
            // A sub-menu's caption is the block's text in the item, else the sub-menu's title.
            if (it.block.isString())
                a->setText(captionText(it.block.asStr()));
        } else {
            a = new QAction(captionText(it.caption.toStr()), w);
            connectItem(a, n);
        }
        if (it.attribute & xbe::MIA_CHECKED) {
            // setChecked() has no effect on an action that is not checkable, so this comes first.
            a->setCheckable(true);
            a->setChecked(true);
        }
        a->setEnabled(!(it.attribute & xbe::MIA_DISABLED));
        // Written even when it is 0: a sub-menu's action outlives the rebuild and would otherwise
        // keep the number of an earlier pass.
        if (isBar)
            a->setProperty("xbpOwnerItem", ownerDrawn && !a->isSeparator() ? n : 0);
        w->addAction(a);
    }
}

// If the parent part is created and its widget is a QMainWindow, that window takes ownership of
// the bar. Otherwise the bar is returned without a Qt parent.
QWidget* XbpMenuBar::createWidget(QWidget*)
{
    auto* bar = new OwnerDrawMenuBar(this);
    bar->setStyle(menuBarItemStyle());
    bar->setProperty("xbpManaged", true);
    if (auto p = parent(); p && p->isCreated())
        if (auto* mw = qobject_cast<QMainWindow*>(p->widget())) {
            mw->setMenuBar(bar);
            return bar;
        }
    return bar;
}

QWidget* XbpMenu::createWidget(QWidget* parentWidget)
{
    auto* m = new QMenu(parentWidget);
    m->setProperty("xbpManaged", true);
    return m;
}

bool XbpMenu::popUp(const PartRef& over, XbPoint pos)
{
    if (!isCreated() || !over || !over->isCreated())
        return false;
    onGui([&] {
        QWidget* w = over->widget();
        auto* m = static_cast<QMenu*>(widget());
        // pos.y counts from the bottom and Qt's y from the top: 50 over a part 200 high becomes
        // 150. popup() returns without waiting for a choice.
        m->popup(w->mapToGlobal(QPoint(pos.x, w->height() - pos.y)));
    });
    return true;
}

bool XbpMenu::isPoppedUp() const
{
    return isCreated() && onGuiResult([this] { return widget()->isVisible(); });
}

const ClassTable<XbpMenuBase>& menuBaseTable()
{
    static const ClassTable<XbpMenuBase> t = [] {
        ClassTable<XbpMenuBase> c;
        auto num = [](Args a) { return int(arg(a, 0).toNum()); };
        c.member("title", [](XbpMenuBase& m) { return Value(m.title); },
                 [](XbpMenuBase& m, const Value& v) {
                     m.title = v.toStr();
                     m.refresh();
                 })
            .method("addItem", [](XbpMenuBase& m, Args a) {
                // addItem(aItem) or addItem(caption, block, style, attribute)
                Value item = arg(a, 0).isArray() ? arg(a, 0)
                                                 : Value::array({arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3)});
                return Value(m.addItem(item));
            })
            .method("insItem", [num](XbpMenuBase& m, Args a) { return Value(m.insItem(num(a), arg(a, 1))); })
            .method("delItem", [num](XbpMenuBase& m, Args a) { return Value(m.delItem(num(a))); })
            .method("getItem", [num](XbpMenuBase& m, Args a) { return m.getItem(num(a)); })
            .method("setItem", [num](XbpMenuBase& m, Args a) { return Value(m.setItem(num(a), arg(a, 1))); })
            .method("numItems", [](XbpMenuBase& m, Args) { return Value(m.numItems()); })
            .method("checkItem", [num](XbpMenuBase& m, Args a) {
                // Leaving out the second argument, or passing NIL, checks the item; a false value
                // removes the mark.
                return Value(m.checkItem(num(a), arg(a, 1).isNil() || arg(a, 1).toBool()));
            })
            .method("isItemChecked", [num](XbpMenuBase& m, Args a) { return Value(m.isItemChecked(num(a))); })
            .method("enableItem", [num](XbpMenuBase& m, Args a) { return Value(m.enableItem(num(a))); })
            .method("disableItem", [num](XbpMenuBase& m, Args a) { return Value(m.disableItem(num(a))); })
            .method("isItemEnabled", [num](XbpMenuBase& m, Args a) { return Value(m.isItemEnabled(num(a))); })
            .method("selectItem", [num](XbpMenuBase& m, Args a) { return Value(m.selectItem(num(a))); });
        return c;
    }();
    return t;
}

const ClassTable<XbpMenuBar>& XbpMenuBar::classTable()
{
    static const ClassTable<XbpMenuBar> t = [] {
        ClassTable<XbpMenuBar> c;
        c.inherit(menuBaseTable());
        return c;
    }();
    return t;
}

const ClassTable<XbpMenu>& XbpMenu::classTable()
{
    static const ClassTable<XbpMenu> t = [] {
        ClassTable<XbpMenu> c;
        c.inherit(menuBaseTable())
            .method("popUp", [](XbpMenu& m, Args a) {
                return Value(m.popUp(partFromValue(arg(a, 0)), pointFromValue(arg(a, 1))));
            })
            .method("isPoppedUp", [](XbpMenu& m, Args) { return Value(m.isPoppedUp()); });
        return c;
    }();
    return t;
}

}  // namespace xb::xbp
