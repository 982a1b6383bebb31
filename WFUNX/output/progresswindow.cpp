/*
 * Shows an application-modal progress window for the run of an output definition and takes it down
 * again. PrOutDispOpen builds the text rows and the bar, stores the controls whose content changes
 * in the definition, where the run can reach them, and starts a thread that does nothing but wait
 * for its stop flag. PrOutDispClose needs the same definition and the window value returned on
 * opening: it ends the thread, lifts the modal and wait states and destroys the window. With
 * NoDisp set no window and no thread are made.
 */
#include "WFUNX/output/progresswindow.h"

#include "WFUNX/controls/progressbar.h"
#include "WFUNX/mask/zemdialog.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/shell/zemdef.h"
#include "WFUNX/shell/zemthread.h"
#include "platform/macro/registry.h"
#include "platform/tools/format.h"
#include "platform/value/block.h"
#include "platform/value/text.h"
#include "platform/xbp/appevent.h"
#include "platform/xbp/controls.h"
#include "platform/xbp/dialog.h"

namespace zem {

namespace xbe = xb::xbe;
namespace xbp = xb::xbp;
using xb::Args;

namespace {

constexpr const char* kFont = "8.Helv.normal";
constexpr int kWidth = 300, kHeight = 300;
// How often the waiting abort thread looks at its stop flag, in hundredths of a second.
constexpr double kAbortPoll = 10;

// Reads entry i of the fs settings; a value that is not numeric gives the fallback, so the layout
// does not depend on the setting being filled.
double fsNum(int i, double fallback)
{
    const Value v = ZemDef().fs(i);
    return v.isNumeric() ? v.toNum() : fallback;
}

std::shared_ptr<xbp::XbpStatic> makeStatic(const xbp::PartRef& parent, int type, xbp::XbPoint pos, xbp::XbSize size,
                                            int options = 0, const Value& caption = Value(""))
{
    auto s = std::make_shared<xbp::XbpStatic>();
    s->type = type;
    s->options = options;
    s->caption = caption;
    s->configure(parent, parent, pos, size);
    s->create();
    s->setFontCompoundName(kFont);
    return s;
}

// The caller's mask: the mask that started the form choice, when it is registered.
Value callerMask(const Value& formChoice)
{
    auto choice = XbpZemDialog::of(formChoice);
    if (!choice)
        return Value();
    const Value name = choice->m(ZM::ZemDummy);
    // A blank or unregistered name gives NIL: ownerWindow then goes on to the root window, and the
    // abort thread is created without a mask.
    if (!name.isString() || xb::trimBlanks(name.asStr()).empty() || ZemMasken::GetPointer(name) == 0)
        return Value();
    return name;
}

// The window's owner: Window; without it the caller's mask window, else the root window.
xbp::PartRef ownerWindow(const ZemOutputDefRef& def, const Value& mask)
{
    if (auto w = xbp::partFromValue(def->get(OD::Window)))
        return w;
    if (!mask.isNil())
        if (auto w = xbp::partFromValue(MskGet(mask)))
            return w;
    return xbp::partFromValue(ZemDef().get(ZD::ZemMainDialog));
}

// The abort thread: registered with the caller's mask, it waits until the run tells it to end.
Value startAbortThread(const Value& mask)
{
    ZemThreadRef thread = ZemThread::create(Value(), mask);
    thread->setPriority(-2);
    thread->set(ZT::Prioritaet, Value(-2.0));
    // The block is stored in the thread object itself. A strong reference in it would form a cycle
    // and keep the thread object alive for good.
    std::weak_ptr<ZemThread> weak = thread;
    thread->set(ZT::StartBlock, Value(xb::makeBlock([weak](Args) {
                    while (auto t = weak.lock()) {
                        if (t->Isterminated())
                            break;
                        // The reference is given up before the wait, so the loop does not keep the
                        // object alive while it sleeps. Once the last other reference is gone,
                        // lock() yields null and the loop ends; a stop request is noticed at the
                        // next round, about a tenth of a second later.
                        t.reset();
                        ZemDef().ZemSimpleEvent(Value(kAbortPoll));
                    }
                    return Value();
                })));
    thread->ZemStartThread();
    return Value(xb::ObjectRef(thread));
}

void hideFormChoice(const Value& formChoice)
{
    if (auto choice = xbp::partFromValue(formChoice))
        choice->hide();
}

}  // namespace

Value PrOutDispOpen(const ZemOutputDefRef& def, const Value& formChoice)
{
    if (!def || def->get(OD::NoDisp).toBool())
        return Value();
    const Value mask = callerMask(formChoice);
    const xbp::PartRef owner = ownerWindow(def, mask);

    auto window = std::make_shared<XbpZemDialog>();
    window->title = "Ausgabe";
    window->border = xbe::bd::DLGBORDER;
    window->sysMenu = false;
    window->minButton = false;
    window->maxButton = false;
    const xbp::XbSize screen = xbp::appDesktop()->currentSize();
    // Centred on the desktop: a width of 1920 gives x = (1920 - 300) / 2 = 810. On a screen
    // smaller than the window the position stays at 0 instead of going negative.
    window->configure(xbp::appDesktop(), owner, {std::max(0, (screen.w - kWidth) / 2), std::max(0, (screen.h - kHeight) / 2)},
                      {kWidth, kHeight}, {}, false);
    // Leaving here needs no clean-up: neither the wait state nor the thread has been started, and
    // the form choice is still visible.
    if (!window->create())
        return Value();
    const Value windowValue{xb::ObjectRef(window)};
    window->setFontCompoundName(kFont);
    const xbp::PartRef area = window->drawingArea();
    area->setColorBG(xbe::clr::PALEGRAY);
    area->setFontCompoundName(kFont);
    // Paired with ZemEndWait on the same drawing area in PrOutDispClose.
    ZemDef().ZemStartWait(Value(xb::ObjectRef(area)));

    def->set(OD::DispThread, startAbortThread(mask));

    auto box = makeStatic(area, xbe::st::RECESSEDBOX, {5, 240}, {280, 25});
    const int buttonHeight = int(fsNum(18, 20));
    // With the fallback height of 20 the frame runs from 45 to 235 and stays clear of the bar's
    // box at 240. A button height above 25 would make the two overlap.
    auto frame = makeStatic(area, xbe::st::GROUPBOX, {5, buttonHeight + 25}, {280, 190});
    const int step = int(fsNum(fs::RowHeight, 25));
    const int rowHeight = int(fsNum(fs::LabelHeight, 20));
    const int valueOptions = xbe::so::CENTER | xbe::so::VCENTER;
    int y = 5;
    // Adds a label and its value side by side and moves y on by one step. With the fallbacks the
    // seven rows start at 5, 30 and so on up to 155, and the last ends at 175, inside the frame's
    // 190. A larger step must still fit seven rows. The value control is returned so that the
    // caller can keep it.
    auto row = [&](const char* label, int width, int options, const Value& value) {
        makeStatic(frame, xbe::st::TEXT, {5, y}, {125, rowHeight}, valueOptions, Value(label));
        auto v = makeStatic(frame, xbe::st::TEXT, {130, y}, {width, rowHeight}, options, value);
        y += step;
        return Value(xb::ObjectRef(v));
    };
    def->set(OD::Dispseite, row("Seite : ", 50, valueOptions, Value("")));
    def->set(OD::DispProz, row("Fortschritt : ", 50, valueOptions, Value("")));
    def->set(OD::DispGefunden, row("Sätze gefunden : ", 50, valueOptions, Value("")));
    def->set(OD::DispAktuell, row("Sätze gelesen : ", 50, valueOptions, Value("")));
    def->set(OD::DispMaximal, row("Sätze maximal : ", 50, valueOptions, Value(xb::xbStr(def->get(OD::maximal).toNum(), 7, 0))));
    // Starts empty, so the row stays blank if llPrinterName leaves it untouched. This row and the
    // next do not change during the run, so their controls are not kept in the definition.
    std::string printer;
    llPrinterName(def->get(OD::Job), printer);
    row("auf : ", 125, xbe::so::VCENTER, Value(printer));
    const std::string title = xb::trimBlanks(def->get(OD::text).toStr());
    row("Ausgabe von : ", 125, xbe::so::VCENTER, Value(title));
    def->PrGenAbbruchDialog(Value(xb::ObjectRef(area)));

    // From here on the application's other windows take no input until PrOutDispClose lifts the
    // state.
    window->setModalState(xbe::MODALSTATE_APPLICATION);
    window->show();
    xbp::setAppFocus(window);

    auto bar = std::make_shared<ProgressBar>();
    bar->Statusbar = true;
    bar->createBar(box, box);
    bar->Title = title;
    // The bar counts records from 1 to the same maximum that the "Sätze maximal" row shows.
    bar->setMinimum(Value(1.0));
    bar->setMaximum(def->get(OD::maximal));
    bar->setCurrent(Value(1.0));
    bar->display();
    def->set(OD::Progress, Value(xb::ObjectRef(bar)));

    // Hidden last, so each early return above leaves the form choice as it was.
    hideFormChoice(formChoice);
    return windowValue;
}

void PrOutDispClose(const ZemOutputDefRef& def, const Value& window, const Value& formChoice)
{
    if (!def)
        return;
    // Done before the window test, so the thread is told to end even when no window is to be
    // closed.
    if (const Value t = def->get(OD::DispThread); t.isObject())
        xb::sendMethod(t, "terminate");
    auto dialog = std::dynamic_pointer_cast<XbpZemDialog>(xbp::partFromValue(window));
    if (!def->get(OD::NoDisp).toBool() && dialog) {
        dialog->hide();
        // Lifted before the focus is set, since an application-modal window would keep the other
        // windows from taking it.
        dialog->setModalState(xbe::MODALSTATE_NONE);
        if (auto w = xbp::partFromValue(def->get(OD::Window)))
            xbp::setAppFocus(w);
        if (auto bar = std::dynamic_pointer_cast<ProgressBar>(xbp::partFromValue(def->get(OD::Progress)))) {
            bar->hide();
            bar->destroy();
        }
        // Needs the drawing area alive, so it has to come before destroy().
        ZemDef().ZemEndWait(Value(xb::ObjectRef(dialog->drawingArea())));
        dialog->destroy();
        // The form choice stays hidden here; Prprintopen shows it again after its print block,
        // unless printing is direct.
        hideFormChoice(formChoice);
    }
    // Drops the definition's reference to the thread, which the block's weak pointer does not
    // replace.
    def->set(OD::DispThread, Value());
}

void registerProgressWindowFunctions()
{
    xb::registerFunction("PrOutDispOpen",
                         [](Args a) { return PrOutDispOpen(ZemOutputDef::of(xb::arg(a, 0)), xb::arg(a, 1)); });
    xb::registerFunction("PrOutDispClose", [](Args a) {
        PrOutDispClose(ZemOutputDef::of(xb::arg(a, 0)), xb::arg(a, 1), xb::arg(a, 2));
        return Value();
    });
}

}  // namespace zem
