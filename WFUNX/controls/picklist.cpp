/*
 * Builds a two-list chooser, puts it into a dialog kept per owner and hands the result back to
 * that owner. Picklist finds or creates the dialog, evaluates the caller's blocks and fills both
 * lists through setData; the buttons then shift texts between the lists, and save passes the
 * right-hand texts to the owner's ZemPickListFunc. Transfers and getData read each list's cargo
 * instead of the control, so whatever changes a list must bring its cargo in line as well. List
 * positions count from 1, vector indexes from 0. Changes to the lists end in checkButtonState,
 * which matches the buttons to the new counts.
 */
#include "WFUNX/controls/picklist.h"

#include "platform/macro/registry.h"
#include "platform/tools/format.h"
#include "platform/value/block.h"
#include "platform/value/collation.h"

#include <algorithm>
#include <map>
#include <mutex>

namespace zem {

using namespace xb;
using namespace xb::xbp;

namespace {

// Picture resources of the buttons: arrows right, double right, left, double left, up, down; a disk.
constexpr int kPicRight = 41, kPicAllRight = 45, kPicLeft = 40, kPicAllLeft = 44, kPicUp = 42, kPicDown = 43;
constexpr int kPicSave = 16;

// Looks at the first three characters only and ignores case, so ":zs 12" counts as a marker too; a
// shorter text is simply compared as it is.
bool isMarker(const std::string& text)
{
    std::string head = upperUtf8(text.substr(0, 3));
    return head == ":ZS" || head == ":LZ";
}

// A cargo that is not an array, nil included, gives an empty vector, so callers need no check of
// their own.
std::vector<std::string> texts(const Value& cargo)
{
    std::vector<std::string> out;
    if (cargo.isArray())
        for (size_t i = 0; i < cargo.arrayLen(); ++i)
            out.push_back(cargo[i].toStr());
    return out;
}

Value arrayOf(const std::vector<std::string>& items)
{
    std::vector<Value> v(items.begin(), items.end());
    return Value::array(std::move(v));
}

// A list box and its cargo are changed together: the cargo always holds the shown texts in order.
void fill(XbpListBox& list, const std::vector<std::string>& items)
{
    list.clear();
    for (const auto& t : items)
        list.addItem(t);
    list.cargo = arrayOf(items);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// XbpPickList

XbpPickList::XbpPickList()
{
    type = xbe::st::RAISEDBOX;
}

// The table is built once, on the first call. Both list boxes have a getter only, so scripts can
// use them but not replace them; dataLink can be set.
const ClassTable<XbpPickList>& XbpPickList::classTable()
{
    static const ClassTable<XbpPickList> t = [] {
        ClassTable<XbpPickList> c;
        c.member("dataLink", [](XbpPickList& p) { return p.dataLink; },
                 [](XbpPickList& p, const Value& v) { p.dataLink = v; })
            .member("leftListBox", [](XbpPickList& p) { return Value(p.leftListBox); })
            .member("rightListBox", [](XbpPickList& p) { return Value(p.rightListBox); })
            .method("getData", [](XbpPickList& p, Args) { return p.getData(); })
            .method("checkButtonState", [](XbpPickList& p, Args) {
                p.checkButtonState();
                return Value(p.self());
            });
        return c;
    }();
    return t;
}

// The base must exist first, because every child is configured with this panel as its parent.
bool XbpPickList::create()
{
    if (!XbpStatic::create())
        return false;
    groupMgr = std::make_unique<GroupManager>(self(), self(), SizeF{28, 28});
    groupMgr->horizontal = false;
    // The size here is provisional: setSize at the end of create gives each caption its place and
    // width.
    auto caption = [&](const std::string& text) {
        auto s = std::make_shared<XbpStatic>();
        s->configure(self(), nullptr, {0, 0}, {0, 16});
        s->type = xbe::st::TEXT;
        s->options = xbe::so::LEFT | xbe::so::VCENTER;
        s->caption = text;
        s->create();
        return s;
    };
    leftText = caption("Verfügbar");
    rightText = caption("Ausgewählt");
    auto list = [&](int markMode) {
        auto l = std::make_shared<XbpListBox>();
        l->configure(self(), nullptr, {}, {});
        l->markMode = markMode;
        l->tabStop = true;
        // The cargo starts as an empty array to agree with the empty list box.
        l->cargo = Value::array();
        l->create();
        return l;
    };
    // Several texts can be marked on the left but just one on the right, which is why
    // VtransferItems and the check box functions look at the first mark alone.
    leftListBox = list(xbe::LISTBOX_MM_EXTENDED);
    rightListBox = list(xbe::LISTBOX_MM_SINGLE);
    // The panel's parent is the dialog's drawing area, whose own parent is the dialog. In any
    // other surroundings the cast gives null and marking has no further effect.
    rightListBox->setSlot("itemMarked", [this](const Value&, const Value&, XbpPart&) {
        auto area = parent();
        auto dlg = area ? std::dynamic_pointer_cast<XbpPicklistDialog>(area->parent()) : nullptr;
        if (dlg)
            RightcheckMarkFields(*rightListBox, *dlg);
        return Value();
    });
    // The action is captured by copy, because the parameter is gone by the time a button is
    // pressed.
    auto button = [&](int picture, std::function<void()> action) {
        groupMgr->createButton(Value(picture), [action](const Value&, const Value&, XbpPart&) {
            action();
            return Value();
        }, false, false);
    };
    // The order of these six calls fixes the part numbers 1 to 6 that checkButtonState uses; a
    // button added or moved here needs the same change there.
    button(kPicRight, [this] { transferAction(true, false); });
    button(kPicAllRight, [this] { transferAction(true, true); });
    button(kPicLeft, [this] { transferAction(false, false); });
    button(kPicAllLeft, [this] { transferAction(false, true); });
    button(kPicUp, [this] { VtransferItems(true); });
    button(kPicDown, [this] { VtransferItems(false); });
    // Lays out the children at the configured size; this has to wait until all of them exist.
    setSize(currentSize());
    return true;
}

// Texts going back to the left are sorted in, while the right list keeps the order the user gives
// it.
void XbpPickList::transferAction(bool toRight, bool all)
{
    if (toRight)
        transferItems(*leftListBox, *rightListBox, all, false);
    else
        transferItems(*rightListBox, *leftListBox, all, true);
}

void XbpPickList::setSize(XbSize size)
{
    XbpStatic::setSize(size);
    // Before create there are no children to place, so only the panel's own size changes.
    if (!groupMgr)
        return;
    // A width of 301 leaves 245 for the lists: 122 on the left and 123 on the right. The buttons
    // then start at x 136 and the right list at 176, which ends at 299, just inside the border.
    const int w = (size.w - 56) / 2;      // 2 border + 12 gap + 28 buttons + 12 gap + 2 border
    const int rw = size.w - 56 - w;       // an odd pixel goes to the right list
    // A height of 222 gives lists of 200, from y 2 to 202, with the captions from 204 to 220.
    const int h = size.h - 22;            // 2 border + 2 gap + 16 caption + 2 border
    leftListBox->setPosAndSize({2, 2}, {w, h});
    leftText->setPosAndSize({2, h + 4}, {w, 16});
    groupMgr->setPos({double(2 + w + 12), 2});
    groupMgr->center(size.h - 18, 2);
    rightListBox->setPosAndSize({2 + w + 52, 2}, {rw, h});
    rightText->setPosAndSize({2 + w + 52, h + 4}, {rw, 16});
}

XbSize XbpPickList::minSize() const
{
    // The fallback is a column of six buttons, 6 * 28 = 168. With the additions below it yields
    // 136 x 188, the size the dialog first gives the panel, and leaves each list 40 pixels wide.
    SizeF m = groupMgr && groupMgr->minSize() ? *groupMgr->minSize() : SizeF{28, 168};
    return {int(m.w) + 108, int(m.h) + 20};
}

// Must run after every change of the lists or of the right-hand mark made in code. The buttons for
// all texts and those for up and down need at least two entries, since with one they would add
// nothing.
void XbpPickList::checkButtonState()
{
    if (!groupMgr)
        return;
    const int nLeft = leftListBox->numItems();
    const int nRight = rightListBox->numItems();
    auto set = [&](int part, bool on) {
        if (auto p = groupMgr->part(part))
            on ? p->enable() : p->disable();
    };
    set(1, nLeft > 0);
    set(2, nLeft > 1);
    set(3, nRight > 0);
    set(4, nRight > 1);
    set(5, nRight > 1);
    set(6, nRight > 1);
    // The check box belongs to the dialog, not to this panel, and is there only if the owner asked
    // for it. It refers to the marked text, so without a mark it is disabled.
    auto area = parent();
    auto dlg = area ? std::dynamic_pointer_cast<XbpPicklistDialog>(area->parent()) : nullptr;
    if (dlg && dlg->RightCheckBox) {
        bool on = nRight > 0 && !rightListBox->marked().empty();
        on ? dlg->RightCheckBox->enable() : dlg->RightCheckBox->disable();
    }
}

// Works in two halves: it first collects the texts and shortens the sender, then inserts them into
// the receiver, updating list box and cargo in step. Sender A, B, C, D with marks 2 and 4 gives
// moved = B, D and leaves A, C.
void XbpPickList::transferItems(XbpListBox& sender, XbpListBox& receiver, bool all, bool sort)
{
    std::vector<std::string> moved;
    std::vector<std::string> from = texts(sender.cargo);
    if (all) {
        // The whole list goes over in its order, marker texts included.
        moved = from;
        fill(sender, {});
    } else {
        const std::vector<int> marks = sender.marked();
        if (!marks.empty()) {
            moved.resize(marks.size());
            // Runs from the last mark to the first, so that an erased entry does not shift the
            // positions still to be handled; writing to moved[k] keeps the original order all the
            // same.
            for (size_t k = marks.size(); k-- > 0;) {
                const size_t idx = size_t(marks[k]);
                if (idx < 1 || idx > from.size())
                    continue;
                moved[k] = from[idx - 1];
                if (!isMarker(moved[k])) {
                    from.erase(from.begin() + long(idx - 1));
                    sender.delItem(int(idx));
                }
            }
            sender.cargo = arrayOf(from);
            const int n = int(from.size());
            // The mark stays where the first text was taken, or on the new last entry if that
            // position is gone, so pressing the button again continues from there. With A, C left
            // and a first mark of 2, C is marked.
            sender.setMarkedItems(n > 0 ? std::vector<int>{std::min(marks.front(), n)} : std::vector<int>{});
        }
    }

    std::vector<std::string> to = texts(receiver.cargo);
    const std::vector<int> rmarks = receiver.marked();
    // p is the position before the insertion point. Without a mark it is 0 and the texts go in at
    // the top; X, Y, Z with Y marked turns into X, Y, B, D, Z.
    int p = rmarks.empty() ? 0 : rmarks.back();
    receiver.setMarkedItems({});
    for (const auto& t : moved) {
        ++p;
        // A position past the end has no entry to insert before, so the text is appended.
        if (p > int(to.size())) {
            to.push_back(t);
            receiver.addItem(t);
        } else {
            to.insert(to.begin() + (p - 1), t);
            receiver.insItem(p, t);
        }
    }
    receiver.cargo = arrayOf(to);
    // The texts were inserted unsorted above; fill replaces list box and cargo together with the
    // sorted order. Texts that collate as equal keep their relative order.
    if (sort) {
        std::stable_sort(to.begin(), to.end(),
                         [](const std::string& a, const std::string& b) { return collateUtf8(a, b) < 0; });
        fill(receiver, to);
    }
    // If nothing was moved, p still holds the old mark, which was cleared above and is put back
    // here.
    if (p > 0)
        receiver.setMarkedItems({p});
    checkButtonState();
}

// Takes the marked entry out and puts it back one place further, with the mark following it. At
// either end of the list the target is out of range and the entry stays.
void XbpPickList::VtransferItems(bool up)
{
    const std::vector<int> marks = rightListBox->marked();
    if (marks.empty())
        return;
    const int n = marks.front();
    const int count = rightListBox->numItems();
    const std::string t = rightListBox->getItem(n);
    int target = up ? n - 1 : n + 1;
    if (target >= 1 && target <= count) {
        rightListBox->delItem(n);
        // The count is one lower after the deletion. Moving entry 2 of 3 down gives target 3 with
        // two entries left, so it is appended instead of inserted.
        if (target > rightListBox->numItems())
            rightListBox->addItem(t);
        else
            rightListBox->insItem(target, t);
        rightListBox->setMarkedItems({target});
    }
    // The cargo is rebuilt from the list box, as the move above changed only the control; getData
    // and transferItems would otherwise see the old order.
    std::vector<std::string> items;
    for (int i = 1; i <= rightListBox->numItems(); ++i)
        items.push_back(rightListBox->getItem(i));
    rightListBox->cargo = arrayOf(items);
    checkButtonState();
}

// Replaces both lists completely, so earlier choices are lost unless they are in chosenTexts.
void XbpPickList::setData(const std::vector<std::string>& available, const std::vector<std::string>& chosenTexts)
{
    fill(*leftListBox, available);
    fill(*rightListBox, chosenTexts);
    checkButtonState();
}

std::vector<std::string> XbpPickList::chosen() const
{
    return texts(rightListBox->cargo);
}

// The array is built anew, so a block that changes it does not touch the list's cargo. With a
// block in dataLink the caller receives whatever that block returns, not necessarily the array.
Value XbpPickList::getData()
{
    Value copy = arrayOf(chosen());
    if (dataLink.isBlock())
        return evalBlockWith(dataLink, copy);
    return copy;
}

// ---------------------------------------------------------------------------------------------------
// XbpPicklistDialog

XbpPicklistDialog::XbpPicklistDialog()
{
    selectedItems = Value::array();
}

// RightCheckFields is handed out as a new array, so a script that changes it leaves the dialog's
// flags as they were.
const ClassTable<XbpPicklistDialog>& XbpPicklistDialog::classTable()
{
    static const ClassTable<XbpPicklistDialog> t = [] {
        ClassTable<XbpPicklistDialog> c;
        c.member("pickList", [](XbpPicklistDialog& d) { return Value(d.pickList); })
            .member("selectedItems", [](XbpPicklistDialog& d) { return d.selectedItems; },
                    [](XbpPicklistDialog& d, const Value& v) { d.selectedItems = v; })
            .member("RootObj", [](XbpPicklistDialog& d) { return Value(d.RootObj); })
            .member("RightCheckBox", [](XbpPicklistDialog& d) { return Value(d.RightCheckBox); })
            .member("RightCheckFields", [](XbpPicklistDialog& d) { return arrayOf(d.RightCheckFields); });
        return c;
    }();
    return t;
}

// RootObj has to be set before this call, because the owner is asked for its check box only here.
bool XbpPicklistDialog::create()
{
    if (!XbpDialog::create())
        return false;
    auto area = drawingArea();
    area->setFontCompoundName("8.Helv");
    groupMgr = std::make_unique<GroupManager>(area, nullptr, SizeF{72, 24});
    pickList = std::make_shared<XbpPickList>();
    // The panel starts at y 48: 12 margin, 24 for the save button and 12 gap.
    pickList->configure(area, nullptr, {12, 48}, {136, 188});
    pickList->create();
    groupMgr->createButton(Value(kPicSave), [this](const Value&, const Value&, XbpPart&) {
        save();
        return Value();
    });
    Value wantsBox;
    if (RootObj && RootObj->getMember("ZemPicklistCheckBox", wantsBox) && wantsBox.toBool())
        RightCheckBox = groupMgr->createCheckBox("Editierbar :", [this](const Value& mp1, const Value&, XbpPart&) {
            RightcheckFields(mp1.toBool(), *pickList->rightListBox, *this);
            return Value();
        });
    groupMgr->setPos({12, 12});
    XbSize plMin = pickList->minSize();
    SizeF gMin = groupMgr->minSize().value_or(SizeF{});
    // Adds the margins around the panel: 24 is 12 on each side, 60 is the 48 below and 12 above. A
    // panel minimum of 136 x 188 needs a work area of at least 160 x 248.
    XbSize work{std::max(plMin.w + 24, int(gMin.w)), std::max(plMin.h + 60, int(gMin.h))};
    // The work area is converted to the outer window size, which is what minSize and setSize below
    // deal in.
    Value frame = calcFrameRect(Value::array({0, 0, work.w, work.h}), true);
    minSize = XbSize{int(frame[2].toNum()), int(frame[3].toNum())};
    XbSize now = currentSize();
    setSize({std::max(now.w, minSize.w), std::max(now.h, minSize.h)});
    // The slot is set after the size, so the first layout comes from the direct call below and
    // does not depend on the event.
    setSlot("resize", [this](const Value&, const Value&, XbpPart&) {
        resize();
        return Value();
    });
    resize();
    pickList->checkButtonState();
    return true;
}

void XbpPicklistDialog::resize()
{
    // A call before create has finished its children finds nothing to lay out.
    if (!pickList || !groupMgr)
        return;
    XbSize area = drawingArea()->currentSize();
    groupMgr->center(area.w - 24, 12);
    pickList->setSize({area.w - 24, area.h - 60});
    drawingArea()->invalidateRect();
}

// The dialog stays open after saving. An owner without ZemPickListFunc gets nothing, and getData
// is then not evaluated either.
void XbpPicklistDialog::save()
{
    if (!RootObj)
        return;
    Value fn;
    if (!RootObj->getMember("ZemPickListFunc", fn))
        return;
    evalBlockWith(fn, Value(self()), pickList->getData(), arrayOf(RightCheckFields));
}

// ---------------------------------------------------------------------------------------------------
// Functions

namespace {

// Owners without a ZemPickListobj member (plain dialogs) keep their dialog here.
std::mutex g_ownersMutex;
// The key is the owner's plain address. Picklist sets RootObj before it stores the dialog, so the
// entry's dialog itself refers to the owner behind that address.
std::map<const Object*, std::shared_ptr<XbpPicklistDialog>> g_ownerDialogs;

std::shared_ptr<XbpPicklistDialog> dialogOf(const ObjectRef& owner)
{
    Value v;
    // If the owner has the member, it alone decides: a nil or foreign value means there is no
    // dialog, and the map is not consulted.
    if (owner->getMember("ZemPickListobj", v))
        return v.isObject() ? std::dynamic_pointer_cast<XbpPicklistDialog>(v.asObject()) : nullptr;
    std::lock_guard lock(g_ownersMutex);
    auto it = g_ownerDialogs.find(owner.get());
    return it == g_ownerDialogs.end() ? nullptr : it->second;
}

void keepDialog(const ObjectRef& owner, const std::shared_ptr<XbpPicklistDialog>& dlg)
{
    // Tries the member first, in the same order as dialogOf, so that the dialog is found again
    // where it was put.
    if (owner->setMember("ZemPickListobj", Value(dlg)))
        return;
    std::lock_guard lock(g_ownersMutex);
    g_ownerDialogs[owner.get()] = dlg;
}

// Goes negative when the inner size is larger: 400 within 300 gives -50, which still centres it.
XbPoint centerPos(XbSize inner, XbSize outer)
{
    return {(outer.w - inner.w) / 2, (outer.h - inner.h) / 2};
}

}  // namespace

// Title, captions, help link and position take effect only when the dialog is created; a later
// call for the same owner just evaluates both blocks again and refills the lists.
Value Picklist(ObjectRef owner, const Value& itemFunc, const std::string& title, const Value& chosenFunc,
               const std::string& availText, const std::string& chosenText, const Value& helpLink)
{
    if (!owner)
        owner = appWindow();
    // The application window may be missing too. The dialog is then not stored, and the next such
    // call creates another.
    auto ownerPart = std::dynamic_pointer_cast<XbpPart>(owner);
    auto dlg = owner ? dialogOf(owner) : nullptr;
    if (!dlg) {
        dlg = std::make_shared<XbpPicklistDialog>();
        dlg->configure(appDesktop(), ownerPart, {30, 30}, {400, 300}, {}, false);
        dlg->title = title;
        dlg->taskList = false;
        dlg->RootObj = owner;
        if (helpLink.isObject())
            dlg->helpLink = helpLink;
        if (owner)
            keepDialog(owner, dlg);
        dlg->create();
        // The captions are made in create, so they can be changed only after it; an empty text
        // keeps the default.
        if (!availText.empty())
            dlg->pickList->leftText->setCaption(availText);
        if (!chosenText.empty())
            dlg->pickList->rightText->setCaption(chosenText);
        MoveToOwner(*dlg);
    }
    Value records = evalBlock(itemFunc);
    std::vector<std::string> available;
    if (records.isArray())
        for (size_t i = 0; i < records.arrayLen(); ++i) {
            const Value& r = records[i];
            // A record is either an array with the shown text in its first column or the text
            // itself.
            const Value& text = r.isArray() && r.arrayLen() > 0 ? r[0] : r;
            available.push_back(std::string(alltrim(text.toStr())));
        }
    std::vector<std::string> chosenTexts;
    // These texts are not trimmed, unlike the available ones, so they match only if they equal the
    // trimmed form exactly.
    if (chosenFunc.isBlock())
        chosenTexts = texts(evalBlock(chosenFunc));
    for (const auto& t : chosenTexts) {
        if (t == ":ZS" || t == ":LZ")
            continue;
        auto it = std::find(available.begin(), available.end(), t);
        // Removes one occurrence per chosen text: A, A, B with A chosen leaves A, B.
        if (it != available.end())
            available.erase(it);
    }
    dlg->pickList->setData(available, chosenTexts);
    // The records go back as itemFunc gave them, untrimmed and with the chosen ones still
    // included.
    return records;
}

void MoveToOwner(XbpDialog& dialog, std::optional<XbPoint> pos)
{
    PartRef owner = dialog.owner();
    PartRef parent = dialog.parent();
    XbPoint p = pos ? *pos : (owner ? centerPos(dialog.currentSize(), owner->currentSize()) : XbPoint{});
    // Climbs from the owner to the dialog's parent and adds up the positions, which turns an
    // offset within the owner into the parent's coordinates. A 200 x 100 dialog over a 400 x 300
    // owner starts at 100, 100; with the owner at 50, 60 it ends at 150, 160.
    while (owner && owner != parent) {
        XbPoint op = owner->currentPos();
        p.x += op.x;
        p.y += op.y;
        if (auto zem = std::dynamic_pointer_cast<XbpDialog>(owner); zem && zem->className() == "XbpZemDialog") {
            // A quarter of the width difference between window and drawing area is taken off both
            // coordinates: 8 pixels of difference give 2.
            int d = (zem->currentSize().w - zem->drawingArea()->currentSize().w) / 4;
            p.x -= d;
            p.y -= d;
        }
        owner = owner->parent();
    }
    dialog.setPos(p);
}

void RightcheckFields(bool check, XbpListBox& rightList, XbpPicklistDialog& dialog)
{
    if (!dialog.RightCheckBox)
        return;
    auto marks = rightList.marked();
    if (marks.empty())
        return;
    const std::string t = rightList.getItem(marks.front());
    // Flags are kept by text, not by position, so they follow an entry moved up or down. The
    // search before each change keeps a text from being entered twice.
    auto& f = dialog.RightCheckFields;
    auto it = std::find(f.begin(), f.end(), t);
    if (check && it == f.end())
        f.push_back(t);
    else if (!check && it != f.end())
        f.erase(it);
}

void RightcheckMarkFields(XbpListBox& rightList, XbpPicklistDialog& dialog)
{
    if (!dialog.RightCheckBox)
        return;
    auto marks = rightList.marked();
    std::string t = marks.empty() ? std::string() : rightList.getItem(marks.front());
    auto& f = dialog.RightCheckFields;
    // Without a mark nothing counts as flagged, even if an empty text is in the list of flags.
    bool flagged = !marks.empty() && std::find(f.begin(), f.end(), t) != f.end();
    dialog.RightCheckBox->enable();
    dialog.RightCheckBox->setSelected(flagged);
}

void registerPicklistFunctions()
{
    registerFunction("PICKLIST", [](Args a) {
        const Value& owner = arg(a, 0);
        // An argument that is not a string becomes empty, which leaves the default caption in
        // place; an owner that is no object becomes null and so means the application window.
        auto str = [&](size_t i) { return arg(a, i).isString() ? arg(a, i).asStr() : std::string(); };
        return Picklist(owner.isObject() ? owner.asObject() : nullptr, arg(a, 1), str(2), arg(a, 3), str(4), str(5),
                        arg(a, 6));
    });
}

}  // namespace zem
