// A one-line progress bar on standard error, drawn only when standard error
// is a terminal and redrawn at most ten times a second.
#pragma once

#include <chrono>
#include <cstdint>

namespace render {

class Progress {
public:
    Progress(bool enabled, int64_t totalFrames, int32_t sampleRate);
    void update(int64_t frames);
    void finish();  // erases the bar

    bool enabled() const { return enabled_; }

private:
    void draw(int64_t frames);

    bool enabled_;
    int64_t totalFrames_;
    int32_t sampleRate_;
    std::chrono::steady_clock::time_point lastDraw_;
    bool drawn_ = false;
};

bool standardErrorIsTerminal();

}  // namespace render
