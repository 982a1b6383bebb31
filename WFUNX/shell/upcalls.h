// The services the shell takes from the layers above it, each set at start by the layer that gives it
// (see layerhook.h). A stored text still calls these functions by their registered names.
#pragma once

#include "WFUNX/shell/layerhook.h"
#include "platform/value/value.h"

namespace zem::upcalls {

// The about box (mask: AboutBox) with the window title and three lines of text.
extern LayerHook<void(const xb::Value& title, const xb::Value& program, const xb::Value& version,
                      const xb::Value& third)>
    aboutBox;
// The calendar for an edit field (mask: Pick_A_Date); modal NIL or .T. waits until it closes.
extern LayerHook<void(const xb::Value& getObj, const xb::Value& modal)> pickADate;
// The list browse registered under a number, NIL when there is none (browse tools: Tbget).
extern LayerHook<xb::Value(const xb::Value& number)> tbget;
// The system tasks and the selection descriptors into the application context (tasks: ZemRegisterTasks).
extern LayerHook<void()> registerTasks;
// Postings whose files are still going to the disk are marked done (documents: WVerbSettle).
extern LayerHook<void()> settlePostings;

}  // namespace zem::upcalls
