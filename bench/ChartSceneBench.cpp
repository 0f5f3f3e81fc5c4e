// The charts' frame cost: a day of one-second equity points with 50 disconnections on a
// 1,600 x 140 plot, and the entry-signal chart with two series of 600 values, each built from
// the data and painted into an image as the plot item does. Median and p99 of the frames are
// reported as counters (milliseconds).
#include "Norv/Vorerev/App/Controls/ChartPainter.h"
#include "Norv/Vorerev/App/Controls/EquityCurveScene.h"
#include "Norv/Vorerev/App/Controls/EquityCurveSeries.h"
#include "Norv/Vorerev/App/Controls/SignalChartScene.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

namespace {

using namespace Norv::Vorerev::App::Controls;
using Norv::Base::Decimal;
using Norv::Base::Instant;
using Norv::Base::TimeSpan;
using Norv::Vorerev::State::Repositories::ConnectionInterval;
using Norv::Vorerev::State::Repositories::ConnectionIntervalState;
using Norv::Vorerev::State::Repositories::EquityHistorySeries;
using Norv::Vorerev::State::Repositories::EquitySnapshotPoint;

// Two benchmarks share one path: synthetic data is prepared once, then Timed runs a lambda that
// builds a scene from it and, when the argument is 1, also paints that scene into an image, and
// Report turns the frame times into counters. Argument 0 stops after the build, so the difference
// between the two runs is the cost of painting. The fixed font's family is looked up before the
// timed loop, and that lookup needs a live QGuiApplication, which is why main creates one before
// it runs the benchmarks.
QString Family() { return QFontDatabase::systemFont(QFontDatabase::FixedFont).family(); }

// Fills the whole day first and then cuts the gaps out. Gap k starts at second 1000 + 1700k and
// lasts 300 s, so gaps never overlap and the last one (k = 49) covers 84,300 to 84,600, still
// inside the 86,400 seconds of the range.
EquityHistorySeries DayOfSeconds() {
    EquityHistorySeries series;
    series.RangeStart = Instant::FromUtc(2026, 3, 14);
    series.RangeEnd = series.RangeStart + TimeSpan::FromDays(1);
    series.Snapshots.reserve(86400);
    for (int i = 0; i < 86400; ++i) {
        const double equity = 10000 + 250 * std::sin(i / 3000.0) + 15 * std::sin(i / 37.0);
        series.Snapshots.push_back(EquitySnapshotPoint{series.RangeStart + TimeSpan::FromSeconds(i),
                                                       Decimal::FromDouble(std::round(equity * 100) / 100), {}, {}, {}, {}});
    }
    // 50 disconnections of five minutes; the recorder takes no samples meanwhile.
    for (int k = 0; k < 50; ++k) {
        const Instant start = series.RangeStart + TimeSpan::FromSeconds(1000 + k * 1700);
        const Instant end = start + TimeSpan::FromSeconds(300);
        series.Intervals.push_back(ConnectionInterval{"i", "a", start, end, ConnectionIntervalState::Disconnected, std::nullopt});
        // The strict comparisons keep the samples on both edges of a gap. Each pass removes 299
        // points, which leaves 86,400 - 50 * 299 = 71,450.
        std::erase_if(series.Snapshots, [&](const EquitySnapshotPoint& p) { return p.BucketAt > start && p.BucketAt < end; });
    }
    return series;
}

// Sorts the caller's vector in place and picks by index: 200 frames give index 100 for the median
// and 198 for p99, a single frame gives index 0 for both. Without frames no counter is set.
void Report(benchmark::State& state, std::vector<double>& frames) {
    std::sort(frames.begin(), frames.end());
    if (frames.empty()) return;
    state.counters["median_ms"] = frames[frames.size() / 2];
    state.counters["p99_ms"] = frames[std::min(frames.size() - 1, frames.size() * 99 / 100)];
}

template<class Frame>
void Timed(benchmark::State& state, Frame&& frame) {
    std::vector<double> frames;
    // Each frame is clocked on its own because the library reports only an average. Storing the
    // sample falls outside the measured interval.
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        frame();
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - begin;
        frames.push_back(took.count());
    }
    Report(state, frames);
}

void BM_EquityCurveFrame(benchmark::State& state) {
    const EquityHistorySeries loaded = DayOfSeconds();
    EquityCurveAccountData account{&loaded, {}, EquityCurveRange::Day1};
    QImage image(1600, 140, QImage::Format_ARGB32_Premultiplied);
    const QString family = Family();
    const bool paint = state.range(0) != 0;
    Timed(state, [&] {
        const auto series = EquityCurveSeries::GetRenderableSeries(&account);
        EquityCurveSceneInput input;
        // Points into the local series, which has to stay alive until Build and the painting are
        // done.
        input.Series = series ? &*series : nullptr;
        input.Range = EquityCurveRange::Day1;
        input.Width = 1600;
        input.Height = 140;
        input.Zone = QTimeZone::utc();
        EquityCurveFrame frame = EquityCurveScene::Build(input);
        if (paint) {
            image.fill(Qt::transparent);
            // The painter is destroyed at the end of this block, so painting has ended before
            // Timed reads the clock again.
            QPainter painter(&image);
            ChartPainter::Paint(painter, frame.Scene, family);
        }
        benchmark::DoNotOptimize(frame);
    });
}
BENCHMARK(BM_EquityCurveFrame)->Arg(0)->Arg(1)->ArgName("paint")->Unit(benchmark::kMillisecond);

void BM_SignalChartFrame(benchmark::State& state) {
    SignalChartSceneInput input;
    for (int i = 0; i < 600; ++i) {
        input.PointsLong.push_back(0.4 + 0.3 * std::sin(i / 11.0));
        input.PointsShort.push_back(-0.3 + 0.2 * std::cos(i / 7.0));
    }
    input.EntryMin = 0.8;
    input.Width = 800;
    input.Height = 140;
    const QString family = Family();
    // The family is captured by value, so the callback does not depend on the local string.
    input.Measure = [family](const QString& text, double size) { return ChartPainter::Measure(family, text, size); };
    QImage image(800, 140, QImage::Format_ARGB32_Premultiplied);
    const bool paint = state.range(0) != 0;
    Timed(state, [&] {
        SignalChartFrame frame = SignalChartScene::Build(input);
        if (paint) {
            image.fill(Qt::transparent);
            QPainter painter(&image);
            ChartPainter::Paint(painter, frame.Scene, family);
        }
        benchmark::DoNotOptimize(frame);
    });
}
BENCHMARK(BM_SignalChartFrame)->Arg(0)->Arg(1)->ArgName("paint")->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // Qt picks its platform plugin while QGuiApplication is constructed, so this has to be set
    // first. With it the benchmark runs without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
