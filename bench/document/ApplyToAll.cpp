// Settings applied to all 96 samples of one component of the engine benchmark's batch
// (96 samples x 20 components, 3,000-point traces already decoded), records included,
// re-processed (detection of the component, every component recalibrated); and the mass
// settings pushed into every sample of the bracket (every sample detected again).

#include "bench/document/ApplyBatch.h"

#include <benchmark/benchmark.h>

namespace {

using applybench::ApplyBatch;

ApplyBatch& TheBatch() {
    static ApplyBatch b;
    return b;
}

void BM_ApplyComponentSettingsAllSamples(benchmark::State& state) {
    ApplyBatch& b = TheBatch();
    CComponentIO settings = b.doc->GetCurrentComponent()->MethodSettings();
    for (auto _ : state) {
        settings.RTWindow(settings.RTWindow() == 30.0 ? 31.0 : 30.0);
        b.doc->ApplyComponentSettings(&settings);
    }
}
BENCHMARK(BM_ApplyComponentSettingsAllSamples)->Unit(benchmark::kMillisecond);

void BM_ApplyMassSettingsToAllSamples(benchmark::State& state) {
    ApplyBatch& b = TheBatch();
    int precision = 3;
    for (auto _ : state) {
        precision = precision == 3 ? 4 : 3;
        b.doc->ApplyMassSettingsToAllSamples(precision, 5.0, 0);
    }
}
BENCHMARK(BM_ApplyMassSettingsToAllSamples)->Unit(benchmark::kMillisecond);

} // namespace
