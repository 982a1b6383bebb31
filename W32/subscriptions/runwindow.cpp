#include "W32/subscriptions/runwindow.h"

#include "WFUNX/browse/listwindow.h"
#include "WFUNX/controls/getcontroller.h"
#include "WFUNX/controls/xbpget.h"
#include "WFUNX/mask/binding.h"
#include "WFUNX/mask/layout.h"
#include "WFUNX/mask/opening.h"
#include "WFUNX/mask/recordmask.h"
#include "WFUNX/mask/sizing.h"
#include "WFUNX/mask/zemdialog.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/shell/fieldwrites.h"
#include "WFUNX/shell/startup.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"
#include "platform/value/block.h"
#include "platform/value/text.h"

#include <QCoreApplication>
#include <QWidget>

#include <map>

namespace w32::subscriptions {

using xb::Value;
using namespace zem;
namespace dbe = xb::dbe;

namespace {
constexpr int kStartBitmap = 13;  // the check mark
constexpr int kButtonFromTop = 25;
constexpr int kButtonStep = 25;
constexpr const char* kAllRights = "KLMNS";
constexpr double kLabelWidth = 110;

std::map<std::string, std::shared_ptr<RunWindow>>& openWindows()
{
    static std::map<std::string, std::shared_ptr<RunWindow>> windows;
    return windows;
}
}  // namespace

std::shared_ptr<RunWindow> RunWindow::open(const RunWindowDef& def, RunStart start)
{
    if (ZemMasken::GetPointer(Value(def.mask)) != 0) {
        ZemMasken::Showmask(Value(def.mask), true);
        return nullptr;
    }
    const Value root = RootWindow();
    if (!root.isObject())
        return nullptr;
    auto w = std::make_shared<RunWindow>();
    w->def_ = &def;
    w->start_ = std::move(start);
    w->alias_ = xb::trimBlanks(ZemDef().getStr(ZD::ValAlias));

    LayoutCursor cursor;
    GuiOpen o;
    o.titel = Value(def.title);
    o.task = Value(false);
    o.disp = Value(false);
    o.profil = Value(def.mask);
    const Value owner = def.owner ? def.owner() : Value();
    o.pobj = owner.isObject() ? owner : root;
    w->dialog_ = GuiStdOPen(o);
    XbpZemDialog& d = *w->dialog_;
    const xb::xbp::PartRef drawing = d.drawingArea();
    auto grp = listwin::maskGroup(d, Value(def.mask), std::string(), kLabelWidth);
    PageDef page{.rows = def.rows, .labelWidth = kLabelWidth, .fieldX = kLabelWidth + 10};
    w->controls_ = layPageRows(*grp, w->alias_, page);
    fitPageWindow(d);

    std::weak_ptr<RunWindow> weak = w;
    // Closing (Esc, the frame) writes the parameter fields: texts typed there are kept without a run. Set
    // before the registration, which makes Esc close through it.
    d.setSlot("close", Value(xb::makeBlock([weak](xb::Args) {
                  if (auto self = weak.lock())
                      self->close();
                  return Value();
              })));
    auto controller = std::make_shared<XbpGetController>();
    controller->init(w->dialog_);
    controller->create();
    // Every user who reaches the run edits its fields: the window asks for no rights of its own.
    ZemMskNew(d, Value(controller), Value(), Value(kAllRights), Value(w->alias_), Value(), root);
    // The parameter fields show the record as stored now.
    if (dbe::WorkArea* values = dbe::areaByAlias(w->alias_)) {
        values->goTo(values->recNo() ? values->recNo() : 1);
        ZemReadData(d);
    }

    int x = int(ZemDef().fs(fs::ButtonOffset).toNum());
    const int y = drawing->currentSize().h - kButtonFromTop;
    auto button = ZemMaskButton(d, kStartBitmap, def.startTip.c_str(), xb::xbe::GROUP_END, x, y,
                                Value(xb::makeBlock([weak](xb::Args) {
                                    if (auto self = weak.lock())
                                        self->begin();
                                    return Value();
                                })));
    std::vector<Value> placed{Value(button)};
    for (const RunButton& more : def.buttons) {
        x += kButtonStep;
        auto action = more.action;
        placed.emplace_back(ZemMaskButton(d, more.bitmap, more.tip.c_str(), xb::xbe::GROUP_END, x, y,
                                          Value(xb::makeBlock([action](xb::Args) {
                                              if (action)
                                                  action();
                                              return Value();
                                          }))));
    }
    const Value buttons = Value::array(std::move(placed));
    d.setSlot("resize", Value(xb::makeBlock([weak, buttons](xb::Args) {
                  if (auto self = weak.lock())
                      ZemDialogResize(*self->dialog_, buttons, false);
                  return Value();
              })));
    d.post(xb::xbe::P_Resize);
    std::shared_ptr<XbpGet> first;
    for (const Value& c : w->controls_)
        if (auto get = XbpGet::of(c); get && !first)
            first = get;
    if (first)
        MskSetFirstget(Value(def.mask), Value(first));
    d.cargo = Value::array({Value(0), Value(0), Value(w->alias_)});
    // The window object lives while its mask is open.
    openWindows()[def.mask] = w;
    d.show();
    focusOnceVisible(d, first);
    return w;
}

std::shared_ptr<RunWindow> RunWindow::of(const std::string& mask)
{
    auto it = openWindows().find(mask);
    return it == openWindows().end() ? nullptr : it->second;
}

std::shared_ptr<XbpGet> RunWindow::field(const std::string& label) const
{
    for (size_t i = 0; i < def_->rows.size() && i < controls_.size(); ++i)
        if (def_->rows[i].label == label)
            return XbpGet::of(controls_[i]);
    return nullptr;
}

std::string RunWindow::fieldText(const std::string& label) const
{
    auto get = field(label);
    return get ? xb::trimBlanks(get->editBuffer()) : std::string();
}

void RunWindow::setText(const std::string& label, const std::string& text)
{
    for (size_t i = 0; i < def_->rows.size() && i < controls_.size(); ++i)
        if (def_->rows[i].label == label)
            if (auto t = XbpGetText::of(controls_[i]))
                t->setCaption(Value(text));
    paintWhileRunning();
}

void RunWindow::paintWhileRunning()
{
    // The run works on the GUI thread and handles no events of its own: without this the window would
    // show its rows as they stood at the start and not even be drawn again when uncovered. Keys and
    // clicks wait for the run (it cannot be interrupted once confirmed); a close box clicked meanwhile
    // is ignored by close().
    constexpr auto kGap = std::chrono::milliseconds(100);
    const auto now = std::chrono::steady_clock::now();
    if (!running_ || !dialog_ || now - painted_ < kGap)
        return;
    painted_ = now;
    if (QWidget* w = dialog_->widget()) {
        w->repaint();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
}

void RunWindow::writeData()
{
    if (!dialog_ || alias_.empty())
        return;
    ZemWriteData(*dialog_, Value(alias_));
    // A text still being typed when the window closes (Esc, the start button) is kept as well.
    dbe::WorkArea* values = dbe::areaByAlias(alias_);
    for (size_t i = 0; values && i < def_->rows.size() && i < controls_.size(); ++i) {
        const std::string& name = def_->rows[i].field;
        auto get = XbpGet::of(controls_[i]);
        const int pos = name.empty() ? 0 : values->fieldPos(name);
        // Only texts: a date or number typed is the field's own to convert.
        if (!get || !pos || values->field(pos).type != 'C')
            continue;
        const std::string typed = xb::trimBlanks(get->editBuffer());
        if (typed == xb::trimBlanks(values->fieldGet(pos).toStr()) || !NeRLock(Value(alias_)))
            continue;
        if (writeFields(*values, {{name, Value(typed)}}, "Eingabe " + name + " nicht gespeichert"))
            NeCommitOrLog(Value(alias_), "Abo-Lauf nicht vermerkt");
        NeUnlock(Value(alias_));
    }
}

void RunWindow::close()
{
    if (!dialog_ || running_)
        return;
    writeData();
    const std::shared_ptr<XbpZemDialog> d = std::move(dialog_);
    ZemClose(*d);
    const std::string mask = def_->mask;
    const std::function<void()> cancelled = started_ ? nullptr : def_->cancelled;
    const std::function<void()> closed = def_->closed;
    openWindows().erase(mask);  // may end this object: nothing after it but locals
    if (cancelled)
        cancelled();
    if (closed)
        closed();
}

void RunWindow::begin()
{
    if (running_)
        return;
    running_ = true;
    started_ = true;
    writeData();
    start_(*this);
    running_ = false;
    close();  // the caller holds this object
}

}  // namespace w32::subscriptions
