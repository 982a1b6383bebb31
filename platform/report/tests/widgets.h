// Driving the report windows in the tests: the widget application and finding and pressing controls by
// their object names.
#pragma once

#include "platform/xbp/guithread.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QWidget>

namespace xb::report::test {

// Registers the widget application once per test program (include in one file of it only).
class GuiEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_TRUE(xbp::ensureGuiApplication()); }
};
inline const auto* const g_guiEnvironment = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

template <class T>
T* child(QWidget* w, const char* name)
{
    T* c = w->findChild<T*>(name);
    EXPECT_NE(c, nullptr) << name;
    return c;
}

inline void click(QWidget* w, const char* name)
{
    if (auto* b = child<QPushButton>(w, name))
        b->click();
}

}  // namespace xb::report::test
