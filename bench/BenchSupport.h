#pragma once

// What the benchmarks share: the median of a series of measurements.
#include <algorithm>
#include <vector>

namespace parlavox::bench {

// The median (the mean of the middle two for an even count); 0 for no values.
inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    if (n == 0)
        return 0.0;
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace parlavox::bench
