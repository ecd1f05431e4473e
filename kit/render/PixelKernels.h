#pragma once

// Loops over the pixels of whole pictures for the renderer's effects.

#include <cstdint>

namespace kit::render_detail {

// Three box-filter passes approximating a Gaussian blur of `sigma` pixels, in place, on
// 8-bit samples of `channels` bytes; edges either extend the border samples or fade to zero.
void boxBlur(uint8_t* data, int width, int height, int stride, int channels, double sigma,
             bool extendEdges);
// Scales the saturation of premultiplied ARGB32 pixels around their Rec. 709 luminance (the
// matrix is linear, so it commutes with the alpha factor; results stay within 0..alpha).
void saturatePixels(uint8_t* data, int width, int height, int stride, double factor);

}  // namespace kit::render_detail
