#pragma once
// What the benchmarks share: figures printed as "name: value unit", medians,
// ratios of two measured sides, the process's memory, and prompters that
// never wait for a person.
#include "platform/prompter.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace ruvia::bench {

// An empty unit prints "name: value", as the older figures without one do.
inline void print(const char* name, double value, const char* unit)
{
    if (unit && *unit)
        std::printf("%s: %.2f %s\n", name, value, unit);
    else
        std::printf("%s: %.2f\n", name, value);
    std::fflush(stdout);
}

inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

inline double elapsedMs(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }

// The median time of runs calls of fn.
inline double medianMs(int runs, const std::function<void()>& fn)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        fn();
        times.push_back(elapsedMs(t));
    }
    return median(times);
}

// The q-quantile (0..1) of values, between neighbouring values where it
// falls between two; 0 for none.
inline double quantile(std::vector<double> values, double q)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const double at = q * double(values.size() - 1);
    const auto below = std::size_t(std::floor(at));
    const std::size_t above = std::min(below + 1, values.size() - 1);
    return values[below] + (values[above] - values[below]) * (at - double(below));
}

// A ratio of two sides, A / B, each measured many times.
//
// One sample of a side on its own is at the mercy of whatever else the
// machine does for those milliseconds, and a ratio of two such samples
// doubles the damage: the same build gave download_ratio 1.01, 1.32 and
// 1.93. So the sides are measured in pairs, A then B, the next pair B then
// A, and so on, so that warming up and any slow drift of the machine (a
// build next door, a growing server log) fall on both sides alike; each
// pair gives one ratio, and the figure is the median of those ratios.
//
// The spread printed beside it is the interquartile range of the pair
// ratios over their median, in per cent: the middle half of the pairs lies
// within that band, and one pair hit by a stall does not widen it as it
// would widen (max - min).
struct PairedRatio {
    double ratio = 0;         // the median pair ratio
    double spreadPercent = 0; // interquartile range / median, in %
    double aMs = 0;           // the median sample of side A, ms per repetition
    double bMs = 0;           // the same of side B
    int repsA = 1, repsB = 1; // repetitions of each side in one sample
    std::vector<double> ratios; // each pair's, in the order measured
};

// Each side does its work once and returns the milliseconds of the part
// that counts (it may prepare untimed: reset state, delete files).
//
// With minSampleMs > 0, one unrecorded pair first warms both sides up and
// tells how many repetitions make a sample last at least minSampleMs; a
// sample is then that many repetitions and counts their mean, so the
// per-repetition figures keep their meaning while a sample outlasts the
// scheduler's time slices. With 0 a sample is one repetition and there is
// no warm-up pair: for sides that take seconds and warm up elsewhere.
inline PairedRatio pairedRatio(int pairs, const std::function<double()>& sideA,
                               const std::function<double()>& sideB, double minSampleMs = 0)
{
    PairedRatio r;
    // RUVIA_BENCH_SAMPLES=1 shows every pair on stderr, to see where a
    // wide spread comes from.
    const bool showSamples = qEnvironmentVariableIsSet("RUVIA_BENCH_SAMPLES");
    if (minSampleMs > 0) {
        const double a = sideA(), b = sideB();
        if (showSamples)
            std::fprintf(stderr, "warm-up: A %.2f ms, B %.2f ms\n", a, b);
        r.repsA = a > 0 ? std::max(1, int(std::ceil(minSampleMs / a))) : 1;
        r.repsB = b > 0 ? std::max(1, int(std::ceil(minSampleMs / b))) : 1;
    }
    auto sample = [](const std::function<double()>& side, int reps) {
        double sum = 0;
        for (int i = 0; i < reps; ++i)
            sum += side();
        return sum / reps;
    };
    if (showSamples)
        std::fprintf(stderr, "%d pairs, %d x A and %d x B a sample\n", pairs, r.repsA, r.repsB);
    std::vector<double> as, bs;
    for (int p = 0; p < pairs; ++p) {
        double a = 0, b = 0;
        if (p % 2 == 0) {
            a = sample(sideA, r.repsA);
            b = sample(sideB, r.repsB);
        } else {
            b = sample(sideB, r.repsB);
            a = sample(sideA, r.repsA);
        }
        if (showSamples)
            std::fprintf(stderr, "pair %d (%s): A %.2f ms, B %.2f ms, ratio %.3f\n", p + 1,
                         p % 2 == 0 ? "AB" : "BA", a, b, b > 0 ? a / b : 0);
        as.push_back(a);
        bs.push_back(b);
        r.ratios.push_back(b > 0 ? a / b : 0);
    }
    r.ratio = quantile(r.ratios, 0.5);
    r.aMs = quantile(as, 0.5);
    r.bMs = quantile(bs, 0.5);
    r.spreadPercent = r.ratio > 0
        ? (quantile(r.ratios, 0.75) - quantile(r.ratios, 0.25)) / r.ratio * 100.0
        : 0;
    return r;
}

// The ratio as "name: value unit", then "name_spread: value %".
inline void printRatio(const char* name, const PairedRatio& r, const char* unit = "x")
{
    print(name, r.ratio, unit);
    std::printf("%s_spread: %.1f %%\n", name, r.spreadPercent);
    std::fflush(stdout);
}

// The milliseconds fn takes.
inline double timedMs(const std::function<void()>& fn)
{
    QElapsedTimer t;
    t.start();
    fn();
    return elapsedMs(t);
}

// A field of /proc/self/status in MB: "VmRSS" now, "VmHWM" the peak.
inline double statusMb(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').first().toDouble() / 1024.0;
    return -1;
}

// Takes every message's default answer; counts and prints the ones that
// report a problem (information notices, such as "All done", are expected).
class FailingPrompter : public Prompter {
  public:
    FailingPrompter() { setPrompter(this); }
    ~FailingPrompter() override { setPrompter(nullptr); }
    int failures = 0;
    int ask(const Message& m) override
    {
        if (m.icon() != MB_ICONINFORMATION) {
            ++failures;
            std::fprintf(stderr, "message: %s\n", qPrintable(m.text));
        }
        return m.defaultAnswer();
    }
};

} // namespace ruvia::bench
