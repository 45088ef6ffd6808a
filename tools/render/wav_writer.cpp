// WAV output through libsndfile, written to a temporary name and renamed.
#include "wav_writer.h"

#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace render {

namespace {

int formatCode(SampleFormat format) {
    switch (format) {
        case SampleFormat::Pcm16:
            return SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        case SampleFormat::Pcm24:
            return SF_FORMAT_WAV | SF_FORMAT_PCM_24;
        case SampleFormat::Float32:
            break;
    }
    return SF_FORMAT_WAV | SF_FORMAT_FLOAT;
}

// "dir/name.wav" -> "dir/.name.wav.XXXXXX": hidden, in the same folder so the
// final rename never crosses file systems.
std::string tempTemplate(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return folder + "." + name + ".XXXXXX";
}

SNDFILE* handle(void* file) {
    return static_cast<SNDFILE*>(file);
}

}  // namespace

const char* sampleFormatName(SampleFormat format) {
    switch (format) {
        case SampleFormat::Pcm16:
            return "16-bit PCM";
        case SampleFormat::Pcm24:
            return "24-bit PCM";
        case SampleFormat::Float32:
            break;
    }
    return "32-bit float";
}

WavWriter::WavWriter(const std::string& path, int32_t sampleRate, int32_t channels, SampleFormat format) : path_(path) {
    if (path.empty() || path.back() == '/') throw OutputError("no output file name given");
    std::string pattern = tempTemplate(path);
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = mkstemp(name.data());
    if (fd < 0) throw OutputError("cannot write " + path + ": " + std::strerror(errno));
    tempPath_ = name.data();

    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = channels;
    info.format = formatCode(format);
    file_ = sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE);
    if (file_ == nullptr) {
        const std::string reason = sf_strerror(nullptr);
        close(fd);
        discard();
        throw OutputError("cannot write " + path + ": " + reason);
    }
    // Integer formats saturate at full scale instead of wrapping around.
    sf_command(handle(file_), SFC_SET_CLIPPING, nullptr, SF_TRUE);
    // The PEAK chunk of float files carries the time of writing: without it
    // the same render gives the same bytes.
    sf_command(handle(file_), SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
}

WavWriter::~WavWriter() {
    discard();
}

void WavWriter::write(const float* interleaved, int64_t frames) {
    if (sf_writef_float(handle(file_), interleaved, frames) != frames) {
        throw OutputError("writing " + path_ + " failed: " + sf_strerror(handle(file_)));
    }
}

void WavWriter::commit() {
    const int closeError = sf_close(handle(file_));
    file_ = nullptr;
    if (closeError != 0) {
        discard();
        throw OutputError("writing " + path_ + " failed: " + sf_error_number(closeError));
    }
    // mkstemp creates the file 0600; give it the permissions a new file gets.
    const mode_t mask = umask(0);
    umask(mask);
    chmod(tempPath_.c_str(), 0666 & ~mask);
    if (std::rename(tempPath_.c_str(), path_.c_str()) != 0) {
        const std::string reason = std::strerror(errno);
        discard();
        throw OutputError("cannot write " + path_ + ": " + reason);
    }
    tempPath_.clear();
}

void WavWriter::discard() {
    if (file_ != nullptr) {
        sf_close(handle(file_));
        file_ = nullptr;
    }
    if (!tempPath_.empty()) {
        unlink(tempPath_.c_str());
        tempPath_.clear();
    }
}

}  // namespace render
