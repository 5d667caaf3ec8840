/*
 * Opens one socket and splits it: the registry owns the original, from which polls are sent, and
 * the listener thread reads a duplicate. The frame loop is built last, because it takes whatever
 * registry is left, possibly a null one.
 */
#include "artnet/artnet_start.hpp"

#include "artnet/discovery.hpp"

namespace brivane {

void ArtNetRuntime::stop_and_join() {
  if (tx) tx->stop_and_join();
  if (rx) rx->stop_and_join();
}

ArtNetRuntime start_artnet(const ArtNetConfigPtr& config, const EnginePtr& engine, const OutputsPtr& outputs,
                           const NodeStatusPtr& statuses,
                           const ArtNetStartOptions& options) {
  ArtNetRuntime rt;
  auto s = options.open_socket ? options.open_socket(options.port) : open_artnet_socket(options.port);
  if (s) {
    UdpSocket listener = s->socket.duplicate();
    bool on_artnet_port = s->on_requested_port && options.port == artnet::kPort;
    if (listener.valid()) {
      rt.registry = std::make_shared<NodeRegistry>(std::move(s->socket), on_artnet_port);
      // The socket is move-only; behind a shared pointer the lambda stays copyable.
      auto shared_listener = std::make_shared<UdpSocket>(std::move(listener));
      // Held weakly, so the listener does not keep the registry alive and ends once its last owner
      // lets go.
      std::weak_ptr<NodeRegistry> weak = rt.registry;
      rt.rx = WorkerThread::start("artnet-rx", [shared_listener, weak](const std::atomic<bool>& stop) {
        artnet_rx_loop(std::move(*shared_listener), weak, stop);
      });
      if (!rt.rx) rt.registry.reset();
    }
  }

  auto loop = std::make_shared<OutputLoop>(OutputContext{config, rt.registry, engine, outputs, statuses, {}});
  rt.tx = WorkerThread::start("artnet-tx", [loop](const std::atomic<bool>& stop) { loop->run(stop); });

  if (rt.registry && options.first_discovery) {
    // Guards the node list while the targets are picked from it.
    std::lock_guard lock(config->mutex);
    send_artnet_poll(rt.registry, unicast_poll_targets(config->config.nodes));
  }
  return rt;
}

}  // namespace brivane
