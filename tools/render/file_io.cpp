// Small-file input and output for states and MIDI files.
#include "file_io.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace render {

namespace {

// Reads errno, so call it before another library call can change the value.
std::string reason() {
    return std::strerror(errno);
}

}  // namespace

std::vector<uint8_t> readFile(const std::string& path, size_t maxBytes) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) throw FileError("cannot open " + path + ": " + reason());
    struct stat info {};
    // Asks about the open file rather than the path, so the check and the read concern the same
    // file. Only a regular file has a size that can be relied on to set the buffer length.
    if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode)) {
        std::fclose(file);
        throw FileError("cannot read " + path + ": not a regular file");
    }
    if (static_cast<uint64_t>(info.st_size) > maxBytes) {
        std::fclose(file);
        throw FileError(path + " is " + std::to_string(info.st_size) + " bytes, more than the " +
                        std::to_string(maxBytes) + " accepted");
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(info.st_size));
    // An empty vector may have a null data pointer, so nothing is read for an empty file. A file
    // that shrank since it was measured gives a short count and is reported as a failure.
    const size_t got = bytes.empty() ? 0 : std::fread(bytes.data(), 1, bytes.size(), file);
    const bool failed = std::ferror(file) != 0 || got != bytes.size();
    std::fclose(file);
    if (failed) throw FileError("cannot read " + path);
    return bytes;
}

void writeFileReplacing(const std::string& path, const std::vector<uint8_t>& bytes) {
    const std::string temp = path + ".part";
    std::FILE* file = std::fopen(temp.c_str(), "wb");
    if (file == nullptr) throw FileError("cannot write " + path + ": " + reason());
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Buffered bytes may only be written out here, so a full disk can first show up in the result
    // of fclose.
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed || std::rename(temp.c_str(), path.c_str()) != 0) {
        // Kept before remove, which may overwrite errno.
        const std::string why = reason();
        std::remove(temp.c_str());
        throw FileError("cannot write " + path + ": " + why);
    }
}

}  // namespace render
