#include "Norv/Vorerev/App/Styles/StyleResolver.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace Norv::Vorerev::App;

// Every key gives a colour; enough for the resolver to walk its rows as it does in the app.
class FlatTheme final : public IThemeKeySource {
public:
    std::optional<StyleValue> ValueOf(QStringView, ThemeVariant) const override { return QColor(Qt::gray); }
};

StyleRequest ButtonText() {
    return StyleRequest{StyleElementState{QStringLiteral("TextBlock"), {QStringLiteral("metricValue")}, 0}, {},
        {StyleElementState{QStringLiteral("Button"), {QStringLiteral("btnSmDanger")}, Bits(PseudoClass::PointerOver)}}};
}

// What a styled element pays when its classes or states change to a combination seen before.
void BM_StyleResolveMemoised(benchmark::State& state) {
    StyleResolver resolver(std::make_shared<FlatTheme>());
    const auto request = ButtonText();
    resolver.Resolve(request, ThemeVariant::Light);
    for (auto _ : state) {
        benchmark::DoNotOptimize(resolver.Resolve(request, ThemeVariant::Light));
    }
}
BENCHMARK(BM_StyleResolveMemoised);

// The first time a combination is seen: every candidate row matched and every key read.
void BM_StyleResolveCold(benchmark::State& state) {
    StyleResolver resolver(std::make_shared<FlatTheme>());
    const auto request = ButtonText();
    for (auto _ : state) {
        resolver.ClearCache();
        benchmark::DoNotOptimize(resolver.Resolve(request, ThemeVariant::Light));
    }
}
BENCHMARK(BM_StyleResolveCold);

void BM_StyleResolveColdButton(benchmark::State& state) {
    StyleResolver resolver(std::make_shared<FlatTheme>());
    const StyleRequest request{StyleElementState{QStringLiteral("Button"), {QStringLiteral("btnPrimarySm")},
        PseudoClass::PointerOver | PseudoClass::Pressed}, {}, {}};
    for (auto _ : state) {
        resolver.ClearCache();
        benchmark::DoNotOptimize(resolver.Resolve(request, ThemeVariant::Light));
    }
}
BENCHMARK(BM_StyleResolveColdButton);

} // namespace
