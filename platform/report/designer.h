// The form designer: a window with forms over one report project and a page view drawn with the job's
// current values, opened by the layout call of a job.
#pragma once

#include <string>

namespace xb::report {

// Forms are designed only inside the templates folder (and its client and language subfolders); the
// system sets it once it knows its paths.
void setTemplatesDir(const std::string& dir);
std::string templatesDir();

// Opens the designer on the project file (modal, on the GUI thread) with the title; returns when it
// closes. A file that does not exist starts a new project of the kind (ProjectKind's number), A4 portrait.
// 0 when the window was shown; kErrOutput with a message shown when the file lies outside the templates
// folder; kErrNoWindow where no window may open; kErrKind for an unknown kind.
int defineLayout(int job, const std::string& title, int kind, const std::string& projectFile);

}  // namespace xb::report
