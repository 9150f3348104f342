#pragma once
// Console output of a benchmark program plus the ratios its bars are stated in, printed at the
// end, and the default run: repeated, interleaved, medians compared, so that a burst of load on
// the shared machine does not land on one side of a ratio only.

#include <benchmark/benchmark.h>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

struct Bar
{
    const char *label;       // printed first, padded
    const char *measured;    // benchmark function names
    const char *reference;
    const char *limit;       // as the bar is stated, e.g. "3x"
    const char *against;     // what the reference is, in words
};

class BarReporter : public benchmark::ConsoleReporter
{
public:
    enum class Clock { Cpu, Real };
    BarReporter(std::vector<Bar> bars, Clock clock, std::function<void(const BarReporter &)> more = {})
        : m_bars(std::move(bars)), m_clock(clock), m_more(std::move(more))
    {
    }

    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &r : runs) {
            // With repetitions only the medians count; a single run counts as it is.
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median")
                continue;
            const std::string name = r.run_name.function_name;
            if (r.run_type == Run::RT_Iteration && m_time.count(name) && r.repetitions > 1)
                continue;
            m_time[name] = m_clock == Clock::Cpu ? r.GetAdjustedCPUTime() : r.GetAdjustedRealTime();
            for (const auto &[key, counter] : r.counters)
                m_counters[name][key] = counter.value;
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\nBars (%s time, medians when repeated):\n", m_clock == Clock::Cpu ? "CPU" : "wall-clock");
        for (const Bar &b : m_bars) {
            const double x = Time(b.measured), y = Time(b.reference);
            if (x > 0 && y > 0)
                std::printf("  %-14s %.2fx %s (bar %s)\n", b.label, x / y, b.against, b.limit);
            else
                std::printf("  %-14s not run (filtered out or skipped)\n", b.label);
        }
        if (m_more)
            m_more(*this);
    }

    double Time(const std::string &name) const
    {
        const auto it = m_time.find(name);
        return it == m_time.end() ? 0.0 : it->second;
    }
    double Counter(const std::string &name, const std::string &key) const
    {
        const auto it = m_counters.find(name);
        if (it == m_counters.end())
            return 0.0;
        const auto c = it->second.find(key);
        return c == it->second.end() ? 0.0 : c->second;
    }

private:
    std::vector<Bar> m_bars;
    Clock m_clock;
    std::function<void(const BarReporter &)> m_more;
    std::map<std::string, double> m_time;
    std::map<std::string, std::map<std::string, double>> m_counters;
};

// Runs the registered benchmarks; without arguments repeated five times, interleaved, with
// only the aggregates shown.
inline void RunWithBars(int argc, char **argv, BarReporter &reporter, const std::function<void()> &prepare = {})
{
    std::vector<char *> args(argv, argv + argc);
    static char repeat[] = "--benchmark_repetitions=5";
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    static char aggregates[] = "--benchmark_report_aggregates_only=true";
    if (argc == 1)
        args.insert(args.end(), {repeat, interleave, aggregates});
    int n = int(args.size());
    benchmark::Initialize(&n, args.data());
    if (prepare)
        prepare();
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
}
