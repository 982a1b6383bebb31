#include "WFUNX/tasks/testtask.h"

#include "WFUNX/mask/opening.h"
#include "WFUNX/mask/recordmask.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/shell/eventloop.h"
#include "WFUNX/shell/zemthread.h"
#include "platform/macro/callstack.h"
#include "platform/macro/registry.h"
#include "platform/tools/format.h"
#include "platform/xbp/appevent.h"
#include "platform/xbp/dialog.h"

namespace zem {

using xb::Value;

bool TbTestThread(const Value& thread)
{
    OXA_PROC("TBTESTTHREAD");
    constexpr const char* kMask = "002TASK";
    // Run for nobody at this desk it counts without a window: only a stop request ends it early.
    if (jobUnattended()) {
        for (int count = 1; count <= 100; ++count) {
            ZemAppEvent(Value(10), Value(0), Value(true));
            if (xb::sendMethod(thread, "Isterminated").toBool())
                return false;
        }
        return true;
    }
    // The window belongs to this thread: its events come to this thread's queue. The GUI layer does the
    // widget work on the GUI thread.
    GuiOpen open;
    open.titel = Value("");
    open.task = Value(false);
    open.disp = Value(false);
    open.profil = Value(kMask);
    const std::shared_ptr<XbpZemDialog> dialog = GuiStdOPen(open);
    if (!dialog)
        return false;
    dialog->show();
    ZemMskNew(*dialog);

    bool result = true;
    for (int count = 1; count <= 100; ++count) {
        dialog->setTitle(xb::xbStr(double(count), 10, 0));
        Value ev = ZemAppEvent(Value(10), Value(0), Value(true));
        if (ev.isArray() && ev.arrayLen() >= 2 && ev[0].toNum() == xb::xbe::P_Keyboard &&
            ev[1].toNum() == xb::xbe::K_ESC) {
            result = false;
            break;
        }
        if (xb::sendMethod(thread, "Isterminated").toBool()) {
            result = false;
            break;
        }
    }
    Mskdel(Value(kMask));
    // A window the mask registry did not know is not destroyed by it.
    if (dialog->isCreated())
        dialog->destroy();
    return result;
}

void registerTestTaskFunctions()
{
    xb::registerFunction("TbTestThread", [](xb::Args a) { return Value(TbTestThread(xb::arg(a, 0))); });
}

}  // namespace zem
