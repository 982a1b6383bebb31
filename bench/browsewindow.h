// The window the table-browser benchmarks put their browses in, and the clean-up after a benchmark.
#pragma once

#include "WFUNX/browse/zembrowse.h"
#include "platform/dbe/dbe.h"
#include "platform/xbp/dialog.h"
#include "platform/xbp/guithread.h"

namespace benchwindow {

// One dialog for the whole run (made with the size of the first call), the browse functions registered.
inline std::shared_ptr<xb::xbp::XbpDialog> dialog(xb::xbp::XbSize size = {820, 640})
{
    static std::shared_ptr<xb::xbp::XbpDialog> d = [size] {
        xb::xbp::ensureGuiApplication();
        zem::registerBrowseFunctions();
        auto dlg = std::make_shared<xb::xbp::XbpDialog>();
        dlg->configure(nullptr, nullptr, {0, 0}, size, {}, true);
        dlg->create();
        return dlg;
    }();
    return d;
}

// Destroys every registered browse and closes the tables.
inline void closeAll()
{
    for (const xb::Value& v : zem::XbpZemBrowse::GetTbArr())
        if (auto b = zem::XbpZemBrowse::of(v))
            b->Destroy();
    xb::dbe::DbCloseAll();
}

}  // namespace benchwindow
