// Copying texts into host buffers: at most `limit` characters, then one zero.
#pragma once

#include <cstdint>
#include <string>

namespace shell {

inline void copyText(char* dest, const char* source, int32_t limit) {
    int32_t n = 0;
    if (source != nullptr)
        for (; n < limit && source[n] != '\0'; ++n) dest[n] = source[n];
    dest[n] = '\0';
}

inline void copyText(char* dest, const std::string& source, int32_t limit) {
    copyText(dest, source.c_str(), limit);
}

}  // namespace shell
