// Message boxes: what a box shows, the box itself, and the texts of the message tables "Message" and
// "Error" by record number. Showing reads no table but these and writes no event log, so the event log
// can report with it; MessShow (messages.h) adds the data server's logging.
#pragma once

#include "WFUNX/shell/msgnumbers.h"
#include "platform/value/value.h"

#include <functional>
#include <string>
#include <vector>

namespace zem {

// What a box shows: the arguments of the modal message box AlertBox.
struct MessageBox {
    int id = 2;                         // message number, 2 for a text, 3 for a program error
    xb::Value owner;                    // the window that had the focus
    std::string text;                   // lines separated by ";" (a message's lines each end with one)
    std::vector<std::string> captions;  // " OK ", or "Ja", "Nein"
    int icon = msgicon::Information;    // system icon (msgicon)
    xb::Value heading;                  // NIL: no heading
    std::string hotKeys;                // "JN" for a question
};
// Shows a box and returns the 1-based button chosen, 0 when it was closed without a choice.
using MessageBoxFn = std::function<int(const MessageBox&)>;
// The box is the mask windows' AlertBox once that installs itself; until then, and without one, a plain box
// of the GUI layer. Returns the previous function; an empty one restores the plain box.
MessageBoxFn setMessageBoxFn(MessageBoxFn fn);
// The plain box of the GUI layer (the system message box with its own Yes/No or OK buttons), for a box
// function that cannot show its own. Without a GUI the text goes to stderr and the answer is 0.
int plainMessageBox(const MessageBox& box);
// Shows the box on the GUI thread (the calling thread waits for the answer). Without a GUI the text
// goes to stderr and the answer is 0.
int showMessageBox(const MessageBox& box);

// Work too short for the clerk to see its progress window makes it only when the clerk would wait: while
// such a notice lives on the thread, each wait for a lock or a table and each box first calls fn (which
// makes the window, once). Notices nest; the innermost is called.
class BeforeWaiting {
public:
    explicit BeforeWaiting(std::function<void()> fn);
    ~BeforeWaiting();
    BeforeWaiting(const BeforeWaiting&) = delete;
    BeforeWaiting& operator=(const BeforeWaiting&) = delete;
    // Called by the waits and the boxes of this thread.
    static void notify();

private:
    std::function<void()> fn_;
    BeforeWaiting* outer_;
};

// What holds other stations back (a posting lock) lets go before a box of its clerk waits. While a
// BoxesLater lives on the thread, a box that only tells (one button) is not shown at once: it is kept,
// answered OK, and shown when the outermost ends, in its order (a question is shown at once). Declared
// before the lock is taken, it outlives it: the clerk reads the boxes once the lock is given back.
class BoxesLater {
public:
    BoxesLater();
    ~BoxesLater();
    BoxesLater(const BoxesLater&) = delete;
    BoxesLater& operator=(const BoxesLater&) = delete;
};
// Called before each box of any thread waits for its clerk (after BeforeWaiting): ends what would keep
// other stations waiting for the answer (the posting lock a group of postings holds between its
// documents). Returns the previous step.
using BeforeBox = std::function<void()>;
BeforeBox setBeforeBox(BeforeBox fn);

// The text a message table gives for a record, or the fixed fallback text when the table cannot be
// opened; "" for a number past the last record. heading: NIL for none.
struct MessageRecord {
    xb::Value heading;
    std::string text;
};
MessageRecord MessLookup(const std::string& type, int number);

// The box text: the text broken into lines of 79 characters (word wrap, padded), each ended by ";".
std::string MessBoxText(const std::string& text);

// The box MessShow shows: type "E" reads the error table, anything else the message table. message: a
// record number, a text (shown trimmed, no heading) or an array of texts (one line each). value: text put
// into the "&MSG&" placeholder. An administrator sees the number before the heading; the owner is the
// window that has the focus.
MessageBox numberedBox(const std::string& type, const xb::Value& message, bool yesNo, const xb::Value& value);
// Gives the focus back to the box's owner after it was shown.
void restoreFocus(const MessageBox& box);

}  // namespace zem
