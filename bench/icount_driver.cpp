// brisvane-icount: plays one workload through the plug-in module the way a
// host does (VSTPluginMain, processEvents and processReplacing at 48 kHz in
// 128-frame blocks) and marks every measured block for the qemu instruction
// counter in tools/qemu-icount (tools/icount.sh runs it under qemu-user).
// The markers are getpid calls with extra arguments, harmless without the
// counter, so the driver also runs natively as a check of its workloads.
//
//   brisvane-icount [--module PATH] [--blocks N] WORKLOAD
//   brisvane-icount --list
//
// Prints one line: workload, measured blocks and frames, the voice-frames
// the instance rendered in them, the instance size and the output peak.
#include <sys/syscall.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/brisvane.h"
#include "icount_workloads.h"

namespace {

enum MarkOp : long { kBeginRegion = 1, kEndRegion = 2, kBeginEmpty = 3, kEndEmpty = 4 };
constexpr long kMagicA = 0x49434E54L;  // 'ICNT'
constexpr long kMagicB = 0x50455246L;  // 'PERF'
constexpr int32_t kCalibrationRegions = 64;

void mark(MarkOp op, long frames = 0) {
    syscall(SYS_getpid, kMagicA, kMagicB, static_cast<long>(op), frames);
}

// The module's instance behind its record; the driver is built from the same
// headers as the module, so it may read the instance's work counter.
const brisvane::Brisvane& instanceOf(hostkit::Instance& plugin) {
    return *static_cast<const brisvane::Brisvane*>(static_cast<zel::Plugin*>(plugin.effect()->object));
}

int usage() {
    std::fprintf(stderr, "usage: brisvane-icount [--module PATH] [--blocks N] WORKLOAD | --list\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const char* modulePath = BRISVANE_MODULE_PATH;
    const char* name = nullptr;
    int32_t blocks = -1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--list") == 0) {
            for (const icount::Workload& w : icount::workloads()) std::printf("%-15s %s\n", w.name, w.summary);
            return 0;
        }
        if (std::strcmp(argv[i], "--module") == 0 && i + 1 < argc) {
            modulePath = argv[++i];
        } else if (std::strcmp(argv[i], "--blocks") == 0 && i + 1 < argc) {
            blocks = std::atoi(argv[++i]);
        } else if (argv[i][0] != '-' && name == nullptr) {
            name = argv[i];
        } else {
            return usage();
        }
    }
    const icount::Workload* workload = name != nullptr ? icount::findWorkload(name) : nullptr;
    if (workload == nullptr) return usage();
    if (blocks < 0) blocks = workload->defaultBlocks;

    hostkit::Module module(modulePath);
    if (!module.loaded()) {
        std::fprintf(stderr, "brisvane-icount: cannot load %s\n", modulePath);
        return 1;
    }
    icount::Session session(module);
    if (!session.plugin().valid()) {
        std::fprintf(stderr, "brisvane-icount: the module made no instance\n");
        return 1;
    }
    for (int32_t i = 0; i < kCalibrationRegions; ++i) {
        mark(kBeginEmpty);
        mark(kEndEmpty);
    }

    workload->setup(session);
    const brisvane::Brisvane& synth = instanceOf(session.plugin());
    const uint64_t voiceFramesBefore = synth.voiceFramesRendered;
    for (int32_t b = 0; b < blocks; ++b) {
        workload->beforeBlock(session, b);
        mark(kBeginRegion);
        session.render();
        mark(kEndRegion, icount::kBlock);
        session.listen();
    }
    const uint64_t voiceFrames = synth.voiceFramesRendered - voiceFramesBefore;

    std::printf("workload=%s blocks=%d frames=%" PRId64 " voice_frames=%" PRIu64 " instance_bytes=%zu peak=%.4f\n",
                workload->name, blocks, static_cast<int64_t>(blocks) * icount::kBlock, voiceFrames,
                sizeof(brisvane::Brisvane), static_cast<double>(session.peak()));
    // A workload that is not heard measures nothing.
    const bool silent = session.peak() == 0.0f;
    const bool wantSilence = std::strncmp(workload->name, "idle", 4) == 0;
    if (silent != wantSilence) {
        std::fprintf(stderr, "brisvane-icount: %s should %s\n", workload->name, wantSilence ? "be silent" : "be heard");
        return 1;
    }
    return 0;
}
