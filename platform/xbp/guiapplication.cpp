#include "platform/xbp/guiapplication.h"

#include "platform/xbp/keyboardreturn.h"
#include "platform/xbp/placement.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace xb::xbp {

namespace {

// Qt's German texts, but for the font styles: the font dialog matches a chosen font's style by its
// translated name against the untranslated names of the font database, and would lose "Bold".
class QtGerman : public QTranslator {
public:
    using QTranslator::QTranslator;
    QString translate(const char* context, const char* source, const char* disambiguation, int n) const override
    {
        if (context && qstrcmp(context, "QFontDatabase") == 0)
            return {};
        return QTranslator::translate(context, source, disambiguation, n);
    }
};

}  // namespace

bool startGuiApplication(int& argc, char** argv)
{
    if (QCoreApplication::instance())
        return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
    new QApplication(argc, argv);  // lives as long as the process
    configureGuiApplication();
    return true;
}

void configureGuiApplication()
{
    QApplication::setQuitOnLastWindowClosed(false);
    keepWindowsOnScreen();
    keepKeyboardOrder();
    // Qt's German texts where the system has them (Debian: qt6-translations-l10n); English otherwise.
    auto* t = new QtGerman(QCoreApplication::instance());
    if (t->load(QStringLiteral("qtbase_de"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(t);
    else
        delete t;
}

}  // namespace xb::xbp
