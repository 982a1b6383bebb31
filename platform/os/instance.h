// One running copy per user and program name: an exclusive lock on a file in the user's runtime directory,
// held for the life of the process, and beside it a local socket over which a later copy asks the running
// one for its window by title and brings that window to the front.
#pragma once

#include <functional>
#include <string>

namespace xb::os {

enum class InstanceState {
    First,        // this process holds the lock (also on a repeated call)
    Other,        // another process holds it
    Unavailable,  // no runtime directory, or the lock file cannot be opened (logged)
};

// Takes the lock "<dir>/<name>.lock" and starts answering on "<dir>/<name>.sock". The name is the
// executable's file name in capitals, so copies under other names do not see each other. One name per
// process.
InstanceState acquireSingleInstance(const std::string& name);

// Gives the lock up and stops the socket (tests; a program keeps both until it ends).
void releaseSingleInstance();

// Installed by the GUI: whether a top-level window of this process bears exactly this title; with raise
// true it also brings it to the front. Called on the socket's own thread, so the handler marshals its
// GUI work to the GUI thread.
using WindowHandler = std::function<bool(const std::string& title, bool raise)>;
void setWindowHandler(WindowHandler handler);

// This process's handler; false without one.
bool localWindow(const std::string& title, bool raise);

// Asks the process holding the lock of `name` for its window by title (raising it when asked). False
// when no process holds the name, it does not answer, or it has no such window. When this process holds
// the name, its own handler answers.
bool askInstance(const std::string& name, const std::string& title, bool raise);

}  // namespace xb::os
