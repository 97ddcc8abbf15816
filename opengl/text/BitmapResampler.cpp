#include "opengl/text/BitmapResampler.h"

#include <algorithm>
#include <cmath>

namespace nuv::talmo::opengl::text {

namespace {

// Calls add(source, target, weight) for every source pixel of a line of `length` that
// overlaps new pixel `target` of a line of `newLength`, with the share of the new pixel it covers.
template <typename Add>
void spread(unsigned length, unsigned newLength, Add add) {
    const double step = static_cast<double>(length) / newLength;  // source pixels per new pixel
    for (unsigned target = 0; target < newLength; ++target) {
        const double from = target * step;
        const double to = from + step;
        for (auto source = static_cast<unsigned>(from); source < length && source < to; ++source) {
            const double overlap = std::min<double>(source + 1, to) - std::max<double>(source, from);
            if (overlap > 0.0) add(source, target, static_cast<float>(overlap / step));
        }
    }
}

}  // namespace

const std::vector<std::uint8_t>& BitmapResampler::resample(const std::uint8_t* pixels, unsigned width, unsigned rows,
                                                           unsigned channels, unsigned newWidth, unsigned newRows) {
    result.assign(static_cast<std::size_t>(newWidth) * newRows * channels, 0);
    if (width == 0 || rows == 0 || newWidth == 0 || newRows == 0) return result;
    sums.assign(result.size(), 0.0f);
    rowSums.resize(static_cast<std::size_t>(newWidth) * channels);
    const std::size_t newStride = static_cast<std::size_t>(newWidth) * channels;
    // Each source row is scaled horizontally, then added to the new rows it overlaps.
    for (unsigned row = 0; row < rows; ++row) {
        std::fill(rowSums.begin(), rowSums.end(), 0.0f);
        const std::uint8_t* line = pixels + static_cast<std::size_t>(row) * width * channels;
        spread(width, newWidth, [&](unsigned source, unsigned target, float weight) {
            for (unsigned c = 0; c < channels; ++c) rowSums[target * channels + c] += weight * line[source * channels + c];
        });
        spread(rows, newRows, [&](unsigned source, unsigned target, float weight) {
            if (source != row) return;
            float* out = sums.data() + target * newStride;
            for (std::size_t i = 0; i < newStride; ++i) out[i] += weight * rowSums[i];
        });
    }
    for (std::size_t i = 0; i < result.size(); ++i) {
        result[i] = static_cast<std::uint8_t>(std::clamp(std::lround(sums[i]), 0L, 255L));
    }
    return result;
}

}  // namespace nuv::talmo::opengl::text
