// Reading an INI text of many sections: the time should grow with the size
// of the text alone (a settings file of 200,000 sections once took a minute).

#include <benchmark/benchmark.h>

#include <string>

#include "base/IniFile.h"

namespace {

std::string ManySections(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "[s" + std::to_string(i) + "]\r\nk=v\r\n";
    return text;
}

void BM_ReadSections(benchmark::State& state) {
    const std::string text = ManySections(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const orvella::TMemIniFile ini = orvella::TMemIniFile::FromBytes(text);
        benchmark::DoNotOptimize(ini.SectionExists("s0"));
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ReadSections)->RangeMultiplier(4)->Range(1 << 10, 1 << 18)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
