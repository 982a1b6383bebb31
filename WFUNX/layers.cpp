#include "WFUNX/layers.h"

#include "WFUNX/browse/browsemask.h"
#include "WFUNX/browse/upcalls.h"
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/browsetools/arraybrowse.h"
#include "WFUNX/browsetools/clipprofiles.h"
#include "WFUNX/browsetools/colprofiles.h"
#include "WFUNX/browsetools/tbget.h"
#include "WFUNX/mask/aboutbox.h"
#include "WFUNX/mask/calendar.h"
#include "WFUNX/mask/upcalls.h"
#include "WFUNX/mask/zemdialog.h"
#include "WFUNX/shell/upcalls.h"
#include "WFUNX/tasks/systasks.h"
#include "WFUNX/tasks/zemtasks.h"

namespace zem {

using xb::Value;

void connectFramework()
{
    // The shell's.
    upcalls::aboutBox.set([](const Value& title, const Value& program, const Value& version, const Value& third) {
        AboutBox(title, program, version, third);
    });
    upcalls::pickADate.set([](const Value& getObj, const Value& modal) { Pick_A_Date(getObj, modal); });
    upcalls::tbget.set(&Tbget);
    upcalls::registerTasks.set(&ZemRegisterTasks);

    // The masks'.
    upcalls::zemTbNew.set([](XbpZemDialog& window, xb::Args args) { return ZemTbNew(window, TbNewArgs::fromArgs(args)); });
    upcalls::tbStartFilterStatus.set(&TbStartFilterStatus);
    upcalls::tbActKey.set([](const Value& browse, int key) {
        auto b = XbpZemBrowse::of(browse);
        return b ? b->TbActKey(key) : Value();
    });

    // The browse's.
    upcalls::tbObjectArr.set([](const Value& dialog, const Value& number, const Value& alias, const Value& file,
                                const Value& marks, const Value& parentMask) {
        return TbObjectArr(dialog, Value(), Value(), number, Value(), alias, Value(), Value(), file, Value(), marks,
                           parentMask);
    });
    upcalls::twAct.set(&TwAct);
    upcalls::colConfigArr.set(&ZwColConfigArr);
    upcalls::newSelCondition.set(&newZemTbSelParameter);
}

}  // namespace zem
