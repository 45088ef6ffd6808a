// Whole-file reads with a size limit, and writes that replace the target
// only once every byte is on disk (temporary file and rename).
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace render {

class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::vector<uint8_t> readFile(const std::string& path, size_t maxBytes);              // throws FileError
void writeFileReplacing(const std::string& path, const std::vector<uint8_t>& bytes);  // throws FileError

}  // namespace render
