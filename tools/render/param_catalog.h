// The plug-in's parameters by id. Ids are stable keys that live only in the
// plug-in's JSON descriptor and its state chunk; names and indices come
// from the ordinary requests. Built from the descriptor when the plug-in
// answers it, else from the ids in its chunk.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace render {

class PluginHost;

struct ParamInfo {
    int32_t index = 0;
    std::string id;
    std::string name;
    std::string unit;
    std::string kind;  // "float", "int", "bool", "choice"; empty when not described
    double min = 0.0;
    double max = 1.0;
    double defaultValue = 0.0;
    std::vector<std::string> choices;
    bool described = false;  // range, default and choices are known
};

class ParamCatalog {
public:
    static ParamCatalog read(PluginHost& plugin);

    const std::vector<ParamInfo>& params() const { return params_; }
    const ParamInfo* find(const std::string& id) const;  // null when no parameter has that id
    std::string idList() const;                          // "volume, voices, ..."

private:
    std::vector<ParamInfo> params_;
};

// "1..5000 ms", "Unison | Octaves | Fifths", "off | on"; empty when unknown.
std::string rangeText(const ParamInfo& param);
// The default as the user would type it: a choice name or a number.
std::string defaultText(const ParamInfo& param);

// Ids in index order from a state chunk ('ZELP' layout); empty when the
// bytes are not such a chunk.
std::vector<std::string> chunkIds(const std::vector<uint8_t>& chunk);

}  // namespace render
