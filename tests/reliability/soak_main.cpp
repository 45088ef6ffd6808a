// The long soak as its own program: brisvane_soak [seconds of audio] [seed].
// Prints the figures and exits non-zero when a check fails.
#include <cstdio>
#include <cstdlib>

#include "soak.h"

int main(int argc, char** argv) {
    reliability::SoakConfig config;
    // Without an argument an hour is played. Text that atof cannot read gives 0 seconds, so play()
    // renders no block and the run goes straight to the release phase.
    config.audioSeconds = argc > 1 ? std::atof(argv[1]) : 3600.0;
    config.seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1;
    const reliability::SoakReport r = reliability::runSoak(reliability::moduleEntry(), config);
    std::printf(
        "soak: %.0f s of audio, %lld frames in %lld blocks, %lld events, %lld parameter changes, "
        "%d rate switches\n",
        config.audioSeconds, static_cast<long long>(r.frames), static_cast<long long>(r.blocks),
        static_cast<long long>(r.events), static_cast<long long>(r.paramChanges), r.rateSwitches);
    std::printf("soak: peak |sample| %.6f (bound %.4f)\n", static_cast<double>(r.peak),
                static_cast<double>(reliability::kOutputBound));
    std::printf(
        "soak: after the note-offs the last non-zero sample is at frame %lld, deadline %lld "
        "(release %.1f ms at %.0f Hz)\n",
        static_cast<long long>(r.lastSound), static_cast<long long>(r.releaseDeadline), r.releaseMs, r.finalRate);
    std::printf("soak: a new note after the silence %s\n", r.soundsAgain ? "sounds" : "is NOT heard");
    // runSoak leaves failure empty when only the final note stays silent, so soundsAgain has to be
    // tested as well. In that case nothing follows "FAIL: " and the line printed before it gives
    // the reason.
    const bool ok = r.failure.empty() && r.soundsAgain;
    std::printf("soak: %s%s\n", ok ? "PASS" : "FAIL: ", r.failure.c_str());
    // The exit status lets a script judge the run without reading the figures.
    return ok ? 0 : 1;
}
