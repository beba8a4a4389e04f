// The simulator variables the gauges read. Every variable of the dictionary
// starts at 0; any other token is unknown until set.
#include "panel/variables.h"

#include "source/dictionary.h"

namespace panel {

VariableStore::VariableStore() {
    for (const VariableEntry& v : Dictionary::Builtin().entries()) values_[v.token] = 0.0;
}

}  // namespace panel
