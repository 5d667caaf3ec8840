// Never built by default: the layer test builds it and expects the engine
// layer to refuse a header of the storage layer above it.
#include "storage/show_state.hpp"
