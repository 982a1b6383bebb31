// Keys as a clerk gives them at the desktop, for a session fixture Base: to the window in front (or an
// open popup menu), and a list's menu entry by the menu's Alt letter and the entry's letter.
#pragma once

#include "WFUNX/mask/zemdialog.h"
#include "WFUNX/testsupport/keys.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QWidget>

#include <string>

namespace w32test {

template <class Base>
class MenuKeys : public Base {
protected:
    // The window brought to the front, as a click on its title does.
    static void toFront(const std::shared_ptr<zem::XbpZemDialog>& w)
    {
        ASSERT_TRUE(w && w->widget());
        QWidget* top = w->widget()->window();
        top->raise();
        top->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(top, 30'000));
        Base::settle();
    }
    // A key where the keyboard is: an open popup menu, else the active window.
    static void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QWidget* to = QApplication::activePopupWidget() ? QApplication::activePopupWidget() : QApplication::activeWindow();
        ASSERT_TRUE(to) << "no window has the keyboard";
        QTest::keyClick(to, k, mods);
        Base::settle();
    }
    // A key on the handle of the window in front (of an open popup): where a keyboard's key goes.
    static void hit(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QWidget* front = QApplication::activeWindow();
        ASSERT_TRUE(front) << "no window has the keyboard";
        QTest::keyClick(keytest::keyWindow(front), k, mods);
        Base::settle();
    }
    // Characters typed on the handle of the window in front, as a keyboard types them.
    static void typeAt(const std::string& text)
    {
        QWidget* front = QApplication::activeWindow();
        ASSERT_TRUE(front) << "no window has the keyboard";
        for (char ch : text)
            keytest::keyboardChar(keytest::keyWindow(front), ch);
        Base::settle();
    }
    // The entry of a list's menu by its letters: Alt+head, then the entry's letter.
    static void menuByKeys(const std::shared_ptr<zem::XbpZemDialog>& list, Qt::Key head, Qt::Key entry)
    {
        toFront(list);
        key(head, Qt::AltModifier);
        ASSERT_TRUE(qobject_cast<QMenu*>(QApplication::activePopupWidget())) << "Alt+letter opened no menu";
        key(entry);
        ASSERT_FALSE(QApplication::activePopupWidget()) << "the entry's letter chose nothing";
    }
};

}  // namespace w32test
