// The closing report of a render: length, levels and the plug-in's speed.
#pragma once

#include <cstdio>
#include <string>

#include "renderer.h"
#include "wav_writer.h"

namespace render {

double decibels(double linear);  // -inf for silence

void printSummary(std::FILE* out, const std::string& path, const RenderStats& stats, int32_t sampleRate,
                  SampleFormat format);

}  // namespace render
