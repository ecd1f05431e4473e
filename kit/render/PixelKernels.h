#pragma once

// Loops over the pixels of whole pictures for the renderer's effects.

#include <cstdint>

namespace kit::render_detail {

// Three box-filter passes approximating a Gaussian blur of `sigma` pixels, in place, on
// 8-bit samples of `channels` bytes; edges either extend the border samples or fade to zero.
void boxBlur(uint8_t* data, int width, int height, int stride, int channels, double sigma,
             bool extendEdges);
// How many pixels boxBlur has filtered in this process (each call adds its width x height),
// so that tests and benchmarks can tell what a blur costs.
uint64_t boxBlurredPixels();
// Scales the saturation of premultiplied ARGB32 pixels around their Rec. 709 luminance (the
// matrix is linear, so it commutes with the alpha factor; results stay within 0..alpha).
void saturatePixels(uint8_t* data, int width, int height, int stride, double factor);
// Halves 32-bit pixels in both directions: each output sample is the rounded mean of the
// 2 x 2 input samples it covers (byte by byte, so premultiplied ARGB stays premultiplied).
// The output is width / 2 by height / 2; an odd last column or row is left out.
void halvePixels(const uint8_t* src, int width, int height, int srcStride, uint8_t* dst,
                 int dstStride);
// Shrinks 32-bit pixels by `factor` in both directions: each output sample is the rounded mean
// of the factor x factor input samples it covers (byte by byte, so premultiplied ARGB stays
// premultiplied). The output is ceil(width / factor) by ceil(height / factor); a block cut by
// the right or bottom edge takes the last column or row again for the samples it lacks (the
// picture's edges extended, as the blur extends them).
void shrinkPixels(const uint8_t* src, int width, int height, int srcStride, int factor,
                  uint8_t* dst, int dstStride);

}  // namespace kit::render_detail
