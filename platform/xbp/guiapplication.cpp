#include "platform/xbp/guiapplication.h"

#include <QApplication>

namespace xb::xbp {

bool startGuiApplication(int& argc, char** argv)
{
    if (QCoreApplication::instance())
        return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
    new QApplication(argc, argv);  // lives as long as the process
    QApplication::setQuitOnLastWindowClosed(false);
    return true;
}

}  // namespace xb::xbp
