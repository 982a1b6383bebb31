// What the tests of the print windows (form choice, print parameters, report run) set up alike.
#pragma once

#include "WFUNX/shell/zemdef.h"
#include "platform/dbe/dbe.h"

#include <gtest/gtest.h>

#include <string>

namespace outputtest {

// Test windows, user MEIER, and the window metrics the tests' positions and pictures are measured in.
inline void usePrintWindowMetrics()
{
    using xb::Value;
    zem::ZemDef().set(zem::ZD::ZemTEstWindow, Value(true));
    zem::ZemDef().set(zem::ZD::User, Value("MEIER"));
    zem::ZemDef().setFs(zem::fs::PixelsPerChar, Value(6.5));
    zem::ZemDef().setFs(zem::fs::LabelHeight, Value(20));
    zem::ZemDef().setFs(zem::fs::LabelColumn, Value(10));
    zem::ZemDef().setFs(zem::fs::RowHeight, Value(25));
    zem::ZemDef().setFs(zem::fs::Margin, Value(10));
}

// Empties the form table, so that a test sees only its own forms (a new installation brings a demo form).
inline void emptyFormTable(const std::string& path)
{
    ASSERT_TRUE(xb::dbe::DbUseArea(true, "", path, "ZAP", false));
    ASSERT_TRUE(xb::dbe::__dbZap());
    xb::dbe::DbCloseArea();
}

}  // namespace outputtest
