// Progress bar: carriage return and redraw, so the line stays in place.
#include "progress.h"

#include <unistd.h>

#include <cstdio>

namespace render {

namespace {

constexpr int kBarWidth = 30;
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

}  // namespace

bool standardErrorIsTerminal() {
    return isatty(STDERR_FILENO) == 1;
}

// A total of zero or less becomes 1, so draw never divides by zero.
Progress::Progress(bool enabled, int64_t totalFrames, int32_t sampleRate)
    : enabled_(enabled), totalFrames_(totalFrames > 0 ? totalFrames : 1), sampleRate_(sampleRate) {}

void Progress::update(int64_t frames) {
    if (!enabled_) return;
    const auto now = std::chrono::steady_clock::now();
    // lastDraw_ means nothing until the first draw, so drawn_ is tested first and the first update
    // always draws.
    if (drawn_ && now - lastDraw_ < kRedrawInterval) return;
    lastDraw_ = now;
    draw(frames);
}

void Progress::draw(int64_t frames) {
    const double fraction = static_cast<double>(frames) / static_cast<double>(totalFrames_);
    // Rounded to the nearest cell: 55% of 30 cells is 16.5, which fills 17.
    const int filled = static_cast<int>(fraction * kBarWidth + 0.5);
    char bar[kBarWidth + 1];
    for (int i = 0; i < kBarWidth; ++i) bar[i] = i < filled ? '#' : '.';
    bar[kBarWidth] = '\0';
    std::fprintf(stderr, "\rrendering [%s] %3d%%  %.1f / %.1f s", bar, static_cast<int>(fraction * 100.0 + 0.5),
                 static_cast<double>(frames) / sampleRate_, static_cast<double>(totalFrames_) / sampleRate_);
    std::fflush(stderr);
    drawn_ = true;
}

void Progress::finish() {
    if (!enabled_ || !drawn_) return;
    draw(totalFrames_);
    // Spaces overwrite the bar, and the second carriage return puts the cursor back at the left
    // edge. With times such as 3600.0 the line takes 66 columns, within the 72 cleared.
    std::fprintf(stderr, "\r%*s\r", 72, "");
    std::fflush(stderr);
}

}  // namespace render
