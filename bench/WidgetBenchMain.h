#pragma once
// The main of a benchmark that drives widgets: one application, on the offscreen
// platform unless QT_QPA_PLATFORM is set, around the benchmark run.

#include <benchmark/benchmark.h>

#include <QApplication>

namespace benchsupport {

inline int RunWidgetBenchmarks(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace benchsupport
