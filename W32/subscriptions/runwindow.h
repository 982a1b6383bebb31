// The small window of a subscription run: status and counter rows, the fields the run needs and one
// start button (the check mark). The start button runs the run; Esc or closing the window ends it
// without a run. Either way the fields bound to the parameter record are written first, so texts typed
// there are kept. GUI thread only.
#pragma once

#include "WFUNX/mask/parampage.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zem {
class XbpZemDialog;
class XbpGet;
class XbpGetText;
}  // namespace zem

namespace w32::subscriptions {

// An edit field bound to nothing, of len characters, with the lookup (F1 and its button) named.
inline zem::PageRow pickField(std::string label, int len, std::string lookup)
{
    zem::PageRow r = zem::pagerow::lookup(std::move(label), "", std::move(lookup));
    r.len = len;
    return r;
}

// A further button right of the start button; its action runs with the window open.
struct RunButton {
    int bitmap = 0;
    std::string tip;
    std::function<void()> action;
};

struct RunWindowDef {
    std::string mask;                  // mask name
    std::string title;                 // caption
    std::vector<zem::PageRow> rows;    // from the top; Text rows are the status and counters
    std::string startTip = "Lauf starten";
    std::vector<RunButton> buttons{};  // after the start button, one step apart
    // The window it belongs to (opens beside and stays in front of); the root window when this is empty or
    // gives no window.
    std::function<xb::Value()> owner{};
    // Runs after Esc or closing the window without a run, the fields written.
    std::function<void()> cancelled{};
    // Runs after the window has closed, with or without a run.
    std::function<void()> closed{};
};

class RunWindow;
// What the start button does; the window stays open meanwhile and is closed afterwards.
using RunStart = std::function<void(RunWindow&)>;

class RunWindow {
public:
    // Opens the window, or brings an open one of that mask to the front (then nullptr).
    static std::shared_ptr<RunWindow> open(const RunWindowDef& def, RunStart start);

    // The open window of that mask, nullptr when none.
    static std::shared_ptr<RunWindow> of(const std::string& mask);
    // The edit field of the row with this label.
    std::shared_ptr<zem::XbpGet> field(const std::string& label) const;
    // The text of an unbound field of the row with this label, trimmed.
    std::string fieldText(const std::string& label) const;
    // Sets a Text row's text (counters right-aligned in 6 characters by the caller). While the run works
    // the window is painted again at most ten times a second, the first change at once.
    void setText(const std::string& label, const std::string& text);
    // Writes the parameter fields and closes the window.
    void close();
    const std::shared_ptr<zem::XbpZemDialog>& dialog() const { return dialog_; }

private:
    const RunWindowDef* def_ = nullptr;
    std::shared_ptr<zem::XbpZemDialog> dialog_;
    std::vector<xb::Value> controls_;
    std::string alias_;
    RunStart start_;
    bool running_ = false;
    bool started_ = false;
    std::chrono::steady_clock::time_point painted_{};
    void writeData();
    void paintWhileRunning();
    void begin();
};

}  // namespace w32::subscriptions
