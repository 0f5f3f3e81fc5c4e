// Decimal against double for the operations prices and volumes go through. Each pair runs
// the same work on the same values so the ratio is what matters.
#include "Norv/Base/Decimal.h"

#include <benchmark/benchmark.h>

#include <array>
#include <charconv>
#include <cstdlib>
#include <string>

using Norv::Base::Decimal;

namespace {

// Eight decimal texts feed both number types, so entry i of Decimals() and of Doubles() stands for
// the same value. The parse benchmarks read the texts directly, while the others convert them
// before the loop and leave parsing out of the measured time. Arithmetic goes through RunPairs,
// which differs between the types only in T and the operator. Indexes wrap with & 7, which works
// because the count is a power of two; a change in the count needs new masks and array sizes. No
// entry is zero, which the divisions rely on.
constexpr std::array<const char*, 8> Texts = {"1.08523", "2034.50", "0.01", "-17.125",
                                              "99999.99999", "0.00001", "1234567.8", "3"};

std::array<Decimal, 8> Decimals() {
    std::array<Decimal, 8> out;
    for (std::size_t i = 0; i < Texts.size(); ++i) {
        out[i] = Decimal::Parse(Texts[i]);
    }
    return out;
}

std::array<double, 8> Doubles() {
    std::array<double, 8> out;
    for (std::size_t i = 0; i < Texts.size(); ++i) {
        out[i] = std::strtod(Texts[i], nullptr);
    }
    return out;
}

void BM_DecimalParse(benchmark::State& state) {
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Decimal::Parse(Texts[i++ & 7]));
    }
}
BENCHMARK(BM_DecimalParse);

void BM_DoubleParse(benchmark::State& state) {
    std::size_t i = 0;
    for (auto _ : state) {
        std::string_view t = Texts[i++ & 7];
        double v = 0;
        // Unlike strtod, from_chars takes an explicit end and ignores the locale. It rejects a
        // leading plus sign, which none of the texts has.
        std::from_chars(t.data(), t.data() + t.size(), v);
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_DoubleParse);

void BM_DecimalToString(benchmark::State& state) {
    const auto values = Decimals();
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(values[i++ & 7].ToString());
    }
}
BENCHMARK(BM_DecimalToString);

// Shortest round-trip text, the double's counterpart of the scale-keeping text.
void BM_DoubleToString(benchmark::State& state) {
    const auto values = Doubles();
    std::size_t i = 0;
    for (auto _ : state) {
        // The shortest form of a double takes at most 24 characters, so 32 leaves room and the
        // result needs no error check.
        char buffer[32];
        auto r = std::to_chars(buffer, buffer + sizeof buffer, values[i++ & 7]);
        benchmark::DoNotOptimize(std::string(buffer, r.ptr));
    }
}
BENCHMARK(BM_DoubleToString);

// Pairs each value with the one three places on, so an operand never meets itself: i = 0 gives
// 1.08523 with -17.125, and i = 6 wraps to 1234567.8 with 2034.50. The operator is a template
// parameter, which lets the compiler inline it.
template<class T, class F>
void RunPairs(benchmark::State& state, const std::array<T, 8>& values, F op) {
    std::size_t i = 0;
    for (auto _ : state) {
        const T& a = values[i & 7];
        const T& b = values[(i + 3) & 7];
        ++i;
        benchmark::DoNotOptimize(op(a, b));
    }
}

void BM_DecimalAdd(benchmark::State& state) {
    RunPairs(state, Decimals(), [](const Decimal& a, const Decimal& b) { return a + b; });
}
BENCHMARK(BM_DecimalAdd);

void BM_DoubleAdd(benchmark::State& state) {
    RunPairs(state, Doubles(), [](double a, double b) { return a + b; });
}
BENCHMARK(BM_DoubleAdd);

void BM_DecimalMultiply(benchmark::State& state) {
    RunPairs(state, Decimals(), [](const Decimal& a, const Decimal& b) { return a * b; });
}
BENCHMARK(BM_DecimalMultiply);

void BM_DoubleMultiply(benchmark::State& state) {
    RunPairs(state, Doubles(), [](double a, double b) { return a * b; });
}
BENCHMARK(BM_DoubleMultiply);

void BM_DecimalDivide(benchmark::State& state) {
    // Some quotients never end, such as 1.08523 / -17.125, so the division has to cut off at its
    // precision.
    RunPairs(state, Decimals(), [](const Decimal& a, const Decimal& b) { return a / b; });
}
BENCHMARK(BM_DecimalDivide);

void BM_DoubleDivide(benchmark::State& state) {
    RunPairs(state, Doubles(), [](double a, double b) { return a / b; });
}
BENCHMARK(BM_DoubleDivide);

// The formats' hot path: rounding a price to its digits.
void BM_DecimalRound(benchmark::State& state) {
    const auto values = Decimals();
    std::size_t i = 0;
    for (auto _ : state) {
        // The values include a true midpoint: -17.125 becomes -17.13 when rounded away from zero.
        // Others shrink to nothing, as 0.00001 does at two digits.
        benchmark::DoNotOptimize(Decimal::Round(values[i++ & 7], 2, Norv::Base::MidpointRounding::AwayFromZero));
    }
}
BENCHMARK(BM_DecimalRound);

} // namespace
