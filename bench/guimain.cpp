// main() of the benchmarks that run the GUI layer: offscreen unless told otherwise, with the application
// made before the first benchmark.
#include "platform/xbp/guithread.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QtGlobal>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    xb::xbp::ensureGuiApplication();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
