// The host's store of simulator variables, by token. The variables it knows
// by name are those of the dictionary (source/dictionary.h).
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

namespace panel {

class VariableStore {
public:
    // Every variable of the dictionary, at its default or 0.
    VariableStore();
    void Set(uint32_t token, double value) { values_[token] = value; }
    // The current value; false (and 0) for a token neither in the dictionary nor set.
    bool Get(uint32_t token, double* value) const {
        auto it = values_.find(token);
        if (it == values_.end()) {
            *value = 0;
            return false;
        }
        *value = it->second;
        return true;
    }

private:
    std::unordered_map<uint32_t, double> values_;
};

}  // namespace panel
