#include "viewport/view_exposure.h"

#include <algorithm>
#include <cmath>

#include "viewport/viewport_draw.h"

namespace kivhost::viewport {

namespace {

// Exposures of the three draws relative to the middle one.
constexpr float kBracket[3] = {16.0f, 1.0f, 1.0f / 16.0f};
// A channel at or above this is taken as clipped.
constexpr std::uint8_t kClipped = 250;

struct LinearView {
    std::vector<float> rgb;                // linear light per shaded pixel, relative to scale 1
    std::vector<std::uint8_t> middle;      // the middle draw as drawn
    render::LogAverage average;            // of the shaded pixels with light
};

bool drawBracket(int width, int height, const std::vector<std::uint8_t>& mask, float scale, LinearView& view,
                 std::string& error)
{
    std::vector<std::uint8_t> drawn[3];
    for (int k = 0; k < 3; ++k) {
        ViewPass pass;
        pass.scale = scale * kBracket[k];
        if (!renderView(width, height, drawn[k], error, pass)) return false;
    }
    const std::size_t pixels = std::size_t(width) * std::size_t(height);
    view.rgb.assign(pixels * 3, 0.0f);
    view.average = render::LogAverage();
    for (std::size_t i = 0; i < pixels; ++i) {
        if (mask[i * 4] < 128) continue;
        int pick = 2;
        for (int k = 0; k < 3; ++k) {
            const std::uint8_t* p = &drawn[k][i * 4];
            if (p[0] < kClipped && p[1] < kClipped && p[2] < kClipped) {
                pick = k;
                break;
            }
        }
        const std::uint8_t* p = &drawn[pick][i * 4];
        const float unit = 1.0f / (255.0f * scale * kBracket[pick]);
        for (int c = 0; c < 3; ++c) view.rgb[i * 3 + std::size_t(c)] = float(p[c]) * unit;
        view.average.add(render::luminance(view.rgb[i * 3], view.rgb[i * 3 + 1], view.rgb[i * 3 + 2]));
    }
    view.middle = std::move(drawn[1]);
    return true;
}

}  // namespace

bool renderExposedView(int width, int height, const render::ExposureSettings& exposure,
                       std::vector<std::uint8_t>& rgba, std::string& error)
{
    std::vector<std::uint8_t> mask;
    ViewPass maskPass;
    maskPass.mask = true;
    if (!renderView(width, height, mask, error, maskPass)) return false;
    const std::size_t pixels = std::size_t(width) * std::size_t(height);
    bool shaded = false;
    for (std::size_t i = 0; i < pixels && !shaded; ++i) shaded = mask[i * 4] >= 128;
    if (!shaded) {
        // Nothing drawn by an energy shader: the view as it is.
        return renderView(width, height, rgba, error);
    }

    // The draws are centred where the picture's light is: at the fixed exposure, or found by
    // moving the exposure until lit pixels show and their average sits mid-bracket.
    double gain = exposure.automatic ? 1.0 : std::exp2(exposure.stops);
    float scale = float(gain);
    LinearView view;
    if (!drawBracket(width, height, mask, scale, view, error)) return false;
    if (exposure.automatic) {
        for (int tries = 0; tries < 8 && view.average.count() == 0; ++tries) {
            scale *= 4096.0f;
            if (!std::isfinite(scale) || !drawBracket(width, height, mask, scale, view, error)) break;
        }
        if (view.average.count() > 0) {
            gain = render::autoGain(view.average.value());
            // A draw centred on middle grey measures the picture to the full precision.
            const float centred = float(gain);
            if (std::isfinite(centred) && centred > 0.0f && std::fabs(std::log2(centred / scale)) > 2.0) {
                if (!drawBracket(width, height, mask, centred, view, error)) return false;
                if (view.average.count() > 0) gain = render::autoGain(view.average.value());
            }
        } else {
            gain = 1.0;
        }
        if (!error.empty()) return false;
    }

    rgba = view.middle;
    for (std::size_t i = 0; i < pixels; ++i) {
        if (mask[i * 4] < 128) continue;
        for (int c = 0; c < 3; ++c)
            rgba[i * 4 + std::size_t(c)] =
                render::toByte(render::displayValue(double(view.rgb[i * 3 + std::size_t(c)]) * gain, exposure.curve));
    }
    return true;
}

}  // namespace kivhost::viewport
