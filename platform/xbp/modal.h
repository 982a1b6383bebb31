// Application-modal windows block key and mouse input to every other window (GUI thread only).
#pragma once

#include <Qt>

class QWidget;

namespace xb::xbp {

void registerModal(QWidget* window);
void unregisterModal(QWidget* window);
// True when input to w must be dropped: a modal window is open and w lies outside it and its owned windows.
bool isBlockedByModal(const QWidget* w);
// The innermost modal window, or null.
QWidget* currentModalWindow();

// A window no modal window blocks: one that must stay within reach whatever other threads show (the data
// server's window and its stop button while its tasks show modal progress windows). It belongs to no other
// window. Windows made modal while one is kept usable block at the window-system level only the windows they
// belong to; this layer's filter blocks the others as before.
void keepUsable(QWidget* window);
bool isKeptUsable(const QWidget* window);
// The window-system modality for a window made application-modal now.
Qt::WindowModality applicationModality(const QWidget* window);

}  // namespace xb::xbp

// What decides where input goes now, one line each (the modal and kept-usable windows, every top-level
// window with its state, the GUI thread's queue length), for a debugger to print from a hung desk:
// gdb -p PID -batch -ex "thread 1" -ex "printf \"%s\", ((const char* (*)(void))oxaInputState)()". GUI thread only.
extern "C" const char* oxaInputState();
