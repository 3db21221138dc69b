#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** The gaps between consecutive pieces at a port, as the rehearsal and the benchmark report them:
    smallest, median and 99th percentile (nearest rank) and largest, in milliseconds. */
struct PieceGaps
{
    double min = 0.0;
    double p50 = 0.0;
    double p99 = 0.0;
    double max = 0.0;

    /** From the arrival times of the pieces, in order; all 0 with fewer than two. */
    static PieceGaps FromTimes (const std::vector<double>& timesMs);

    /** min, p50, p99 and max as properties of an object, each passed through round. */
    juce::var ToVar (double (*round) (double) = nullptr) const;
};
