/*
 * Builds the default output settings: two enabled unicast nodes without an address, on universes 1
 * to 2 and 3 to 21.
 */
#include "config/artnet_config.hpp"

namespace brivane {

ArtNetConfig default_artnet_config() {
  ArtNetConfig c;
  c.fps = 40;
  NodeConfig lights;
  lights.id = "lumieres";
  lights.name = "Lumières";
  lights.universe_start = 1;
  lights.universe_count = 2;
  NodeConfig tubes;
  tubes.id = "tubes";
  tubes.name = "Tubes LED";
  tubes.universe_start = 3;
  tubes.universe_count = 19;
  c.nodes = {lights, tubes};
  return c;
}

}  // namespace brivane
