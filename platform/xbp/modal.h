// Application-modal windows block key and mouse input to every other window (GUI thread only).
#pragma once

class QWidget;

namespace xb::xbp {

void registerModal(QWidget* window);
void unregisterModal(QWidget* window);
// True when input to w must be dropped: a modal window is open and w lies outside it and its owned windows.
bool isBlockedByModal(const QWidget* w);
// The innermost modal window, or null.
QWidget* currentModalWindow();

}  // namespace xb::xbp
