#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <numeric>
#include <vector>

/**
    Per-block times in microseconds, and what the host cares about: the mean, the 99th
    percentile and the worst single block, next to the period they must fit in. Blocks
    whose cost repeats every cycleLength blocks (a tail partition computed every so
    many blocks) also give the heaviest block of the cycle: the median, over all the
    cycles, of the block at each position, the largest of them. Unlike the worst
    block, which on a shared machine is often a block that was interrupted, it is
    what that block costs when it runs undisturbed.
*/
inline void reportBlockTimes (benchmark::State& state, const std::vector<float>& times, double period, int cycleLength)
{
    if (times.empty())
        return;

    auto sorted = times;
    std::sort (sorted.begin(), sorted.end());
    const auto count = (double) sorted.size();
    state.counters["mean_block_us"] = std::accumulate (sorted.begin(), sorted.end(), 0.0) / count;
    state.counters["p99_block_us"] = sorted[(size_t) (0.99 * (count - 1))];
    state.counters["worst_block_us"] = sorted.back();
    state.counters["period_us"] = period;
    state.counters["overruns_per_1000"] = 1000.0 * (double) (sorted.end() - std::upper_bound (sorted.begin(), sorted.end(), (float) period)) / count;

    double heaviest = 0.0;

    for (int position = 0; position < cycleLength; ++position)
    {
        std::vector<float> atPosition;

        for (auto i = (size_t) position; i < times.size(); i += (size_t) cycleLength)
            atPosition.push_back (times[i]);

        if (atPosition.empty())
            break;

        std::nth_element (atPosition.begin(), atPosition.begin() + (std::ptrdiff_t) atPosition.size() / 2, atPosition.end());
        heaviest = std::max (heaviest, (double) atPosition[atPosition.size() / 2]);
    }

    state.counters["heaviest_block_us"] = heaviest;
}
