// The state chunk: every parameter keyed by its id, then the subclass's own
// bytes. Little-endian on every target:
//   'Z' 'E' 'L' 'P', version u32, entry count u32,
//   per entry: id length u8, id bytes, plain f32, normalized f32 (version 2+),
//   extra length u32, extra bytes.
// The reader treats the host's bytes as untrusted: every length is checked
// before the bytes behind it are touched, and values are assembled byte by
// byte (a cast float load from an odd address faults on 32-bit ARM).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "framework/plugin.h"

namespace zel {

namespace {

constexpr uint8_t kChunkMagic[4] = {'Z', 'E', 'L', 'P'};
constexpr uint32_t kChunkVersion = 2;
constexpr uint32_t kFirstVersionWithNormalized = 2;
constexpr size_t kHeaderBytes = 12;
constexpr size_t kMaxIdBytes = 255;

void appendU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

void appendF32(std::vector<uint8_t>& out, float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    appendU32(out, bits);
}

uint32_t readU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

float readF32(const uint8_t* p) {
    const uint32_t bits = readU32(p);
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// The normalized value to store for a chunk entry, or NaN when the entry
// carries no usable value. An exact normalized value wins while it still
// maps to the saved plain value; otherwise the plain value is re-mapped, so a
// chunk survives a change of a parameter's range.
float entryNormalized(const ParamSpec& spec, float plain, float normalized, bool hasNormalized) {
    const bool normalizedValid = hasNormalized && normalized >= 0.0f && normalized <= 1.0f;
    if (std::isnan(plain)) return normalizedValid ? normalized : NAN;
    if (normalizedValid) {
        const float check = normalizedToPlain(spec, normalized);
        if (std::fabs(check - plain) <= (std::fabs(plain) + 1.0f) * 0.0001f) return normalized;
    }
    return clampNormalized(plainToNormalized(spec, plain));
}

}  // namespace

// Any thread (host's dispatcher thread).
int32_t Plugin::getChunk(const uint8_t** data) {
    if (data == nullptr) return 0;
    chunkBuffer.clear();
    for (const uint8_t b : kChunkMagic) chunkBuffer.push_back(b);
    appendU32(chunkBuffer, kChunkVersion);
    appendU32(chunkBuffer, static_cast<uint32_t>(params.size()));
    for (size_t i = 0; i < params.size(); ++i) {
        const ParamSpec& spec = params[i];
        const size_t idBytes = std::min(spec.id.size(), kMaxIdBytes);
        chunkBuffer.push_back(static_cast<uint8_t>(idBytes));
        chunkBuffer.insert(chunkBuffer.end(), spec.id.begin(), spec.id.begin() + static_cast<ptrdiff_t>(idBytes));
        const float normalized = paramValues[i]->load();
        appendF32(chunkBuffer, normalizedToPlain(spec, normalized));
        appendF32(chunkBuffer, normalized);
    }
    std::vector<uint8_t> extra;
    writeExtraState(extra);
    appendU32(chunkBuffer, static_cast<uint32_t>(extra.size()));
    chunkBuffer.insert(chunkBuffer.end(), extra.begin(), extra.end());
    *data = chunkBuffer.data();
    return static_cast<int32_t>(chunkBuffer.size());
}

// Any thread (host's dispatcher thread). Entries before a rejection stay
// applied; only a complete chunk requests the engine reset.
bool Plugin::setChunk(const uint8_t* data, intptr_t size) {
    if (data == nullptr || size < static_cast<intptr_t>(kHeaderBytes)) return false;
    if (std::memcmp(data, kChunkMagic, 4) != 0) return false;
    const size_t total = static_cast<size_t>(size);
    const uint32_t version = readU32(data + 4);
    const uint32_t count = readU32(data + 8);
    const bool hasNormalized = version >= kFirstVersionWithNormalized;
    const size_t valueBytes = hasNormalized ? 8 : 4;

    size_t p = kHeaderBytes;
    for (uint32_t entry = 0; entry < count; ++entry) {
        if (p >= total) return false;
        const size_t idBytes = data[p];
        if (total - p - 1 < idBytes + valueBytes) return false;
        const uint8_t* id = data + p + 1;
        const uint8_t* values = id + idBytes;
        p += 1 + idBytes + valueBytes;

        const float plain = readF32(values);
        const float normalized = hasNormalized ? readF32(values + 4) : 0.0f;
        for (size_t i = 0; i < params.size(); ++i) {
            const std::string& paramId = params[i].id;
            if (paramId.size() != idBytes || std::memcmp(paramId.data(), id, idBytes) != 0) continue;
            // setNormalized ignores NaN: such an entry leaves the parameter alone.
            setNormalized(static_cast<int32_t>(i), entryNormalized(params[i], plain, normalized, hasNormalized));
            break;
        }
    }

    if (total - p >= 4) {
        const uint32_t extraBytes = readU32(data + p);
        p += 4;
        if (extraBytes != 0 && extraBytes <= total - p) readExtraState(data + p, extraBytes);
    }
    requestReset();
    return true;
}

}  // namespace zel
