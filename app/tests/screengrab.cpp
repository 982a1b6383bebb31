// screengrab FILE [X Y W H]: saves the X screen, or the given rectangle of it, as a PNG picture. The
// desktop test takes its picture of each window with it (nothing beyond Qt is needed).
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <cstdlib>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2 && args.size() != 6)
        return 2;
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return 1;
    int r[4] = {0, 0, -1, -1};
    for (int i = 0; i < 4 && args.size() == 6; ++i)
        r[i] = args[2 + i].toInt();
    return screen->grabWindow(0, r[0], r[1], r[2], r[3]).save(args[1], "PNG") ? 0 : 1;
}
