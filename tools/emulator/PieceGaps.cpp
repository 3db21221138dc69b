#include "tools/emulator/PieceGaps.h"

#include <algorithm>
#include <cmath>

PieceGaps PieceGaps::FromTimes (const std::vector<double>& timesMs)
{
    std::vector<double> gaps;

    for (size_t i = 1; i < timesMs.size(); ++i)
        gaps.push_back (timesMs[i] - timesMs[i - 1]);

    PieceGaps result;

    if (gaps.empty())
        return result;

    std::sort (gaps.begin(), gaps.end());

    const auto percentile = [&gaps] (double p)
    {
        const auto rank = (size_t) std::ceil (p / 100.0 * (double) gaps.size());
        return gaps[juce::jlimit ((size_t) 0, gaps.size() - 1, rank == 0 ? 0 : rank - 1)];
    };

    result.min = gaps.front();
    result.p50 = percentile (50.0);
    result.p99 = percentile (99.0);
    result.max = gaps.back();
    return result;
}

juce::var PieceGaps::ToVar (double (*round) (double)) const
{
    const auto value = [round] (double v)
    { return round != nullptr ? round (v) : v; };

    auto* object = new juce::DynamicObject();
    object->setProperty ("min", value (min));
    object->setProperty ("p50", value (p50));
    object->setProperty ("p99", value (p99));
    object->setProperty ("max", value (max));
    return juce::var (object);
}
