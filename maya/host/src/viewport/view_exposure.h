#pragma once
// The viewport's picture exposed like the renderer's: the energies that hardware shaders draw
// are measured in linear light, exposed per picture (or by a fixed exposure) and put through
// the tone curve. Other surfaces and the background keep their colours.
#include <cstdint>
#include <string>
#include <vector>

#include "render/tone.h"

namespace kivhost::viewport {

// Draws the view through lookThroughCamera() (as renderView does) into 8-bit RGBA with the
// exposure applied to what hardware shaders draw.
//
// The shaders' textures hold 8 bits per channel, so one draw cannot hold both the shadows and
// the highlights of a radiosity solution. The view is drawn three times with exposures 16x
// apart, and each pixel takes its value from the brightest draw that does not clip it; with a
// mask draw telling which pixels the shaders cover, this gives the linear picture to expose.
bool renderExposedView(int width, int height, const render::ExposureSettings& exposure,
                       std::vector<std::uint8_t>& rgba, std::string& error);

}  // namespace kivhost::viewport
