// A list window's search field and its proposals, driven as a clerk types: a click into the field, then
// keys sent where the keyboard is (the open proposals or the window).
#pragma once

#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/controls/datacontrols.h"
#include "WFUNX/testsupport/keys.h"
#include "platform/value/text.h"
#include "platform/xbp/part.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QTest>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace w32test {

class SearchProposals {
public:
    SearchProposals(QWidget* window, const zem::XbpZemBrowse& browse)
        : window_(window),
          search_(std::dynamic_pointer_cast<zem::XbpGetCombobox>(xb::xbp::partFromValue(browse.m(zem::TB::TBSearchget))))
    {
    }
    bool usable() const { return window_ && search_ && search_->isVisible(); }
    void key(int k) const
    {
        QTest::keyClick(keytest::keyWindow(window_), Qt::Key(k));
        keytest::settle();
    }
    // A click into the field, then the keys of text, one per round of events.
    void typeInto(const std::string& text) const
    {
        clickIn();
        for (char c : text)
            key(keyOf(c));
    }
    // A click into the field, then the keys of text as a fast typist sends them: all before the program
    // handles the first.
    void typeFast(const std::string& text) const
    {
        clickIn();
        for (char c : text)
            QTest::keyClick(keytest::keyWindow(window_), Qt::Key(keyOf(c)));
        keytest::settle();
    }
    std::string typed() const { return xb::trimBlanks(search_->editBuffer()); }
    bool open() const { return search_->listBoxFocus(std::nullopt); }
    // The proposals shown, trimmed.
    std::vector<std::string> items() const
    {
        std::vector<std::string> all;
        for (int i = 1; i <= search_->numItems(); ++i)
            if (std::string t = xb::trimBlanks(search_->getItem(i)); !t.empty())
                all.push_back(t);
        return all;
    }
    // Down until the proposal holding part is the current one (at most three steps).
    void downTo(const QString& part) const
    {
        auto* view = static_cast<QComboBox*>(search_->widget())->view();
        for (int i = 0; i < 3 && !view->currentIndex().data().toString().contains(part, Qt::CaseInsensitive); ++i)
            key(Qt::Key_Down);
    }

private:
    void clickIn() const
    {
        QTest::mouseClick(window_->windowHandle(), Qt::LeftButton, {},
                          search_->widget()->mapTo(window_, QPoint(4, search_->widget()->height() / 2)));
        keytest::settle();
    }
    static int keyOf(char c) { return c >= 'a' && c <= 'z' ? c - 'a' + Qt::Key_A : c; }

    QWidget* window_;
    std::shared_ptr<zem::XbpGetCombobox> search_;
};

}  // namespace w32test
