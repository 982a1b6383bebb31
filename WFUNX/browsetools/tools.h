// The tools popup of a list window ("Werkzeuge"): the browse's font, a keyboard shortcut for the window,
// the change history of the current record and the deletion log of the table. GUI thread.
#pragma once

#include "platform/value/value.h"

namespace zem {

using xb::Value;

// The popup's measures from the settings FS[27] (pixels per character) and FS[14] (text height).
struct ToolsGeometry {
    double lx = 6.5, ly = 20, fontWidth = 0, cellWidth = 0, firstButtonX = 0, height = 0;
};
ToolsGeometry toolsGeometry();

// Opens the popup (mask name of the window + "TOOLS") under the tools button, or fronts the open one.
// A file of NIL means the browse's file.
void TbTools(const Value& window, const Value& browser, const Value& alias, const Value& button,
             const Value& deleteHistory, const Value& tracking, const Value& file);

void registerToolsFunctions();

}  // namespace zem
