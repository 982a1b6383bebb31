// Keys as the user presses them: real key events on a window's handle, offscreen, and the events they
// cause handled before the test looks.
#pragma once

#include "WFUNX/mask/zemdialog.h"
#include "platform/xbp/eventqueue.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <string>
#include <utility>

namespace keytest {

// Handles everything pending until nothing more comes (focus changes and window activations come as events).
inline void settle()
{
    for (int quiet = 0, round = 0; quiet < 3 && round < 400; ++round) {
        QCoreApplication::processEvents();
        if (xb::xbp::dispatchPendingEvents() == 0) {
            ++quiet;
            QTest::qWait(2);
        } else {
            quiet = 0;
        }
    }
}

// The window a key goes to: an open popup holds the keyboard, as at a desktop; else the widget's window.
inline QWindow* keyWindow(QWidget* w)
{
    if (QWidget* popup = QApplication::activePopupWidget(); popup && popup->windowHandle())
        return popup->windowHandle();
    return w->window()->windowHandle();
}

// A key pressed while the window is in front: its focus widget gets it.
inline void press(const std::shared_ptr<zem::XbpZemDialog>& w, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    ASSERT_TRUE(w && w->widget() && w->widget()->windowHandle());
    QTest::keyClick(keyWindow(w->widget()), key, mods);
    settle();
}

// A key as a keyboard sends it: the modifier keys go down on their own first (Shift before Shift+Home, Ctrl
// before Ctrl+A), then the key, then they come up.
inline void keyboardClick(QWindow* w, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    constexpr std::pair<Qt::KeyboardModifier, Qt::Key> kModifiers[] = {
        {Qt::ShiftModifier, Qt::Key_Shift}, {Qt::ControlModifier, Qt::Key_Control}, {Qt::AltModifier, Qt::Key_Alt}};
    Qt::KeyboardModifiers down;
    for (auto [mod, k] : kModifiers)
        if (mods & mod) {
            QTest::keyPress(w, k, down);
            down |= mod;
        }
    QTest::keyClick(w, key, mods);
    for (auto [mod, k] : kModifiers)
        if (mods & mod) {
            down &= ~mod;
            QTest::keyRelease(w, k, down);
        }
}
// A character as a keyboard types it: a capital letter with Shift gone down first.
inline void keyboardChar(QWindow* w, char ch)
{
    const bool capital = ch >= 'A' && ch <= 'Z';
    if (capital)
        QTest::keyPress(w, Qt::Key_Shift);
    QTest::keyClick(w, ch, capital ? Qt::ShiftModifier : Qt::NoModifier);
    if (capital)
        QTest::keyRelease(w, Qt::Key_Shift);
}

inline void typeText(const std::shared_ptr<zem::XbpZemDialog>& w, const std::string& text)
{
    ASSERT_TRUE(w && w->widget() && w->widget()->windowHandle());
    for (char ch : text) {
        keyboardChar(keyWindow(w->widget()), ch);
        settle();
    }
}

}  // namespace keytest
