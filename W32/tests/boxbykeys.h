// Message boxes as a clerk meets them inside a run: the program's own box opens for every message, and it
// is answered by a key pressed on the box's window, as at the desktop. Each box notes the modal window it
// came up under (a run's progress window) and whether it was in front when the key went. A box that never
// takes the key is closed unanswered after a while, so that a test fails instead of hanging.
#pragma once

#include "WFUNX/mask/alertbox.h"
#include "WFUNX/mask/zemdialog.h"
#include "WFUNX/shell/messages.h"
#include "platform/xbp/appevent.h"
#include "platform/xbp/modal.h"

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace w32test {

class BoxesByKeys {
public:
    struct Box {
        int id = 0;
        // The title of the modal window the box came up over (a run's progress window), else of the window
        // that was active then ("" for none).
        std::string under;
        int answer = 0;     // the button or key chosen, 0 for none
        std::string text;   // the message's own text
        // The box was the active window when its key was pressed, and the key closed it (a box whose window
        // is in front but gets no input, under a modal window it does not belong to, is closed unanswered).
        bool front = false;
    };

    // From now on every message shows the box; its number goes to shown too. key answers each box.
    explicit BoxesByKeys(std::vector<int>* shown = nullptr, Qt::Key key = Qt::Key_Return)
        : BoxesByKeys(std::vector<QKeyCombination>{QKeyCombination(key)}, shown)
    {
    }
    // The n-th box is answered by the n-th key (with its modifiers, Alt+J), boxes after the last by the last.
    explicit BoxesByKeys(std::vector<QKeyCombination> keys, std::vector<int>* shown = nullptr) : keys_(std::move(keys))
    {
        previous_ = zem::setMessageBoxFn([this, shown](const zem::MessageBox& box) {
            if (shown)
                shown->push_back(box.id);
            QWidget* over = xb::xbp::currentModalWindow();
            if (!over)
                over = QApplication::activeWindow();
            boxes.push_back({box.id, over ? over->windowTitle().toStdString() : std::string(), 0, box.text});
            const size_t at = boxes.size() - 1;
            const int answer = zem::AlertBoxMessage(box);
            boxes[at].answer = answer;
            return answer;
        });
        zem::setAlertBoxHook([this](const zem::AlertBoxView& view) {
            const QKeyCombination key = keys_.empty() ? QKeyCombination(Qt::Key_Return)
                                                      : keys_[std::min(opened_++, keys_.size() - 1)];
            const size_t at = boxes.empty() ? 0 : boxes.size() - 1;
            std::weak_ptr<zem::XbpZemDialog> weak = view.window;
            // The clerk reads the box once it is in front (the window below has lost the display focus
            // by then), then presses the key.
            auto* poll = new QTimer;
            poll->setInterval(10);
            QObject::connect(poll, &QTimer::timeout, [this, at, weak, key, poll, waited = 0]() mutable {
                auto w = weak.lock();
                if (!w || !w->isCreated() || !w->widget() || !w->widget()->windowHandle()) {
                    poll->deleteLater();
                    return;
                }
                if (!w->widget()->isActiveWindow() && ++waited < 200)
                    return;
                poll->stop();
                poll->deleteLater();
                if (at < boxes.size())
                    boxes[at].front = w->widget()->isActiveWindow();
                QTest::keyClick(w->widget()->windowHandle(), key.key(), key.keyboardModifiers());
            });
            poll->start();
            QTimer::singleShot(30000, [this, alive = alive_, at, weak] {
                if (auto w = weak.lock(); w && w->isCreated()) {
                    if (*alive && at < boxes.size())
                        boxes[at].front = false;
                    w->post(xb::xbe::P_Close);
                }
            });
        });
    }
    ~BoxesByKeys()
    {
        *alive_ = false;
        zem::setAlertBoxHook(nullptr);
        zem::setMessageBoxFn(previous_);
    }
    BoxesByKeys(const BoxesByKeys&) = delete;
    BoxesByKeys& operator=(const BoxesByKeys&) = delete;

    std::vector<Box> boxes;

private:
    zem::MessageBoxFn previous_;
    std::vector<QKeyCombination> keys_;
    size_t opened_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace w32test
