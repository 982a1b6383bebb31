// The small services around a print job: the temporary directory, the printer-defaults directory of a job,
// the hand-over from the form choice to a print block, and closing a job.
#pragma once

#include "platform/value/value.h"

#include <string>

namespace zem {

// The system's temporary directory with its trailing separator.
std::string PRnGetTempPath();

// The printer-defaults directory of the definition's job (member Job): SYSTEM/USER/<user>/<client> below the
// base path, made level by level; when the layer refuses it, or the user or client name is no plain folder
// name (empty, a separator, ".."), the temporary directory. The directory given last goes to the member
// JobTempPath. Returns the layer's answer to the last directory given (0: taken).
int PRnSetTempPath(const xb::Value& outputDef);

// Runs the print block with (profile, designer, project file, form title, form-choice window, parent window),
// then shows and focuses the form-choice window, or with direct print the parent window (the root window
// when none is given). NIL flags are false.
void Prprintopen(const xb::Value& profile, const xb::Value& designer, const xb::Value& projectFile,
                 const xb::Value& printBlock, const xb::Value& title, const xb::Value& choiceWindow,
                 const xb::Value& parentWindow, const xb::Value& directPrint);

// Closes the job through LlJobClose; without a job (NIL) shows message 150 and closes nothing.
void PrLLClose(const xb::Value& job);

void registerPrintJobFunctions();

}  // namespace zem
