// Streams interleaved float frames into a WAV file through libsndfile. The
// data goes to a temporary file beside the requested one, which takes the
// requested name only when commit() succeeds; otherwise it is removed, so
// a failed render never leaves a half-written file under that name. The
// file holds only the format, the frame count and the samples, so the same
// render always gives the same bytes.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace render {

enum class SampleFormat { Float32, Pcm16, Pcm24 };

const char* sampleFormatName(SampleFormat format);

class OutputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class WavWriter {
public:
    // Throws OutputError when the folder is not writable.
    WavWriter(const std::string& path, int32_t sampleRate, int32_t channels, SampleFormat format);
    ~WavWriter();  // removes the temporary file unless committed
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    void write(const float* interleaved, int64_t frames);  // throws OutputError
    void commit();                                         // throws OutputError

private:
    void discard();

    std::string path_;
    std::string tempPath_;
    void* file_ = nullptr;  // SNDFILE*
};

}  // namespace render
