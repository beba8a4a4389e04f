// The simulator variables the gauges read. Every variable of the dictionary
// starts at its default, the value a simulator holds when nothing feeds it,
// or 0; any other token is unknown until set.
#include "panel/variables.h"

#include "source/dictionary.h"

namespace panel {

VariableStore::VariableStore() {
    for (const VariableEntry& v : Dictionary::Builtin().entries()) values_[v.token] = v.has_default ? v.default_value : 0.0;
}

}  // namespace panel
