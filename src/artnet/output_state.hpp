// What only the outputs play, apart from the engine: the test pattern of
// each node under test and the LED tubes. Its own mutex, taken after the
// engine's when a frame needs both.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "artnet/test_pattern.hpp"
#include "tubes/tube_output.hpp"

namespace brivane {

struct Outputs {
  std::map<std::string, TestPattern> tests;  // node id -> pattern
  TubeOutput tubes;
};

struct SharedOutputs {
  std::mutex mutex;
  Outputs state;
};
using OutputsPtr = std::shared_ptr<SharedOutputs>;

inline LiveTubes live_tubes(SharedOutputs& outputs) { return {outputs.mutex, outputs.state.tubes}; }

}  // namespace brivane
