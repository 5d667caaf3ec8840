// The frame loop at full load: one node carrying all 64 universes to a
// loopback receiver at 50 frames a second, with a rig rendered by the
// engine (2048 fixtures of 16 channels, programmer values and a level
// effect on every fixture). Run inside scripts/in-netns.sh.
//
// Reports the deviation of the frame period from 20 ms as the receiver sees
// the first universe of each frame arrive (median and 99th percentile), and
// the CPU time of the "artnet-tx" thread per second of run. BENCH_NO_RIG=1
// leaves the engine empty; BENCH_NO_SEND=1 disables the node.
#include <benchmark/benchmark.h>

#include <pthread.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>

#include <algorithm>
#include <cstdlib>
#include <thread>

#include "artnet/output_loop.hpp"
#include "artnet/worker_thread.hpp"
#include "engine/frame.hpp"
#include "engine/programmer.hpp"
#include "engine/show_install.hpp"

using namespace brivane;
using namespace std::chrono;

namespace {

const char* kAttrs[16] = {"dimmer", "red", "green", "blue", "white", "pan", "pan", "tilt",
                          "tilt", "zoom", "focus", "gobo", "prism", "frost", "iris", "shutter"};

void build_rig(Engine& e) {
  std::vector<FixtureOut> fixtures;
  std::vector<ValueChange> values;
  EffectSpec pulse;
  pulse.kind = EffectKind::Pulse;
  pulse.beats = 2.0f;
  pulse.size = 1.0f;
  std::uint32_t id = 1;
  for (std::uint32_t u = 1; u <= kUniverseCount; ++u) {
    for (std::uint32_t f = 0; f < 32; ++f, ++id) {
      FixtureOut fx;
      fx.id = id;
      fx.universe = u;
      fx.address = f * 16 + 1;
      for (int c = 0; c < 16; ++c) {
        ChannelOut ch;
        ch.attr = kAttrs[c];
        ch.fine = (c == 6 || c == 8);
        ch.intensity = (c == 0);
        ch.fade = true;
        fx.channels.push_back(ch);
      }
      fixtures.push_back(std::move(fx));
      values.push_back({id, "dimmer", std::uint16_t(40000 + f * 100)});
      values.push_back({id, "red", std::uint16_t(1000 * f)});
      values.push_back({id, "pan", std::uint16_t(30000 + u * 50)});
      pulse.fixtures.push_back(id);
    }
  }
  apply_show_to_engine(e, std::move(fixtures), {}, AimSetup{});
  set_values(e, values);
  set_effects(e, {pulse});
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  std::size_t i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  return v[std::min(i, v.size() - 1)];
}

double thread_cpu_seconds(pthread_t t) {
  clockid_t id;
  if (pthread_getcpuclockid(t, &id) != 0) return 0.0;
  timespec ts{};
  clock_gettime(id, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// One node carrying all 64 universes to the receiver on this port.
NodeConfig loopback_node(std::uint16_t port) {
  NodeConfig node;
  node.id = "all";
  node.name = "Tout";
  node.ip = "127.0.0.1";
  node.port = port;
  node.universe_start = 1;
  node.universe_count = 64;
  node.artnet_start = 0;
  return node;
}

void BM_FrameLoop64Universes(benchmark::State& state) {
  const auto run_for = seconds(10);
  UdpSocket rx = open_udp_socket(0x7F000001u, 0, false, false);
  int size = 16 << 20;
  setsockopt(rx.fd(), SOL_SOCKET, SO_RCVBUF, &size, sizeof size);

  auto config = std::make_shared<SharedArtNetConfig>();
  config->config.fps = 50;
  config->config.nodes = {loopback_node(rx.local_port())};
  if (std::getenv("BENCH_NO_SEND")) config->config.nodes[0].enabled = false;
  auto engine = std::make_shared<SharedEngine>();
  if (!std::getenv("BENCH_NO_RIG")) build_rig(engine->engine);
  auto s = open_artnet_socket(0);
  if (!s) {
    state.SkipWithError("no socket");
    return;
  }
  auto registry = std::make_shared<NodeRegistry>(std::move(s->socket), false);
  auto statuses = std::make_shared<SharedNodeStatus>();

  for (auto _ : state) {
    std::vector<MonoTime> arrivals;
    std::size_t packets = 0;
    std::atomic<bool> receiving{true};
    std::thread receiver([&] {
      std::vector<std::uint8_t> buf(2048);
      while (receiving) {
        pollfd p{rx.fd(), POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        ssize_t n;
        while ((n = ::recv(rx.fd(), buf.data(), buf.size(), MSG_DONTWAIT)) > 0) {
          ++packets;
          if (n == 530 && buf[14] == 0 && buf[15] == 0) arrivals.push_back(MonoClock::now());
        }
      }
    });
    // Frame starts as the loop itself sees them: the engine step is the
    // first thing after the settings copy.
    auto starts = std::make_shared<std::vector<MonoTime>>();
    starts->reserve(1000);
    auto step = [starts](Engine& e, MonoTime now) {
      starts->push_back(now);
      engine_frame_step(e, now);
    };
    auto loop = std::make_shared<OutputLoop>(OutputContext{config, registry, engine, std::make_shared<SharedOutputs>(), statuses, step});
    auto tx = WorkerThread::start("artnet-tx", [loop](const std::atomic<bool>& stop) { loop->run(stop); });
    std::this_thread::sleep_for(milliseconds(200));  // settle; the first frames are skipped below
    double cpu0 = thread_cpu_seconds(tx->native_handle());
    auto wall0 = MonoClock::now();
    std::this_thread::sleep_for(run_for);
    double cpu1 = thread_cpu_seconds(tx->native_handle());
    auto wall1 = MonoClock::now();
    tx->stop_and_join();
    std::this_thread::sleep_for(milliseconds(100));
    receiving = false;
    receiver.join();

    auto deviations = [](const std::vector<MonoTime>& t, std::size_t from) {
      std::vector<double> dev_us;
      for (std::size_t i = std::max<std::size_t>(from, 1); i < t.size(); ++i) {
        double period = duration<double, std::micro>(t[i] - t[i - 1]).count();
        dev_us.push_back(std::abs(period - 20000.0));
      }
      return dev_us;
    };
    std::vector<double> dev_us = deviations(arrivals, 10);
    std::vector<double> start_dev_us = deviations(*starts, 10);
    double wall = duration<double>(wall1 - wall0).count();
    state.counters["frames"] = static_cast<double>(dev_us.size() + 1);
    state.counters["packets"] = static_cast<double>(packets);
    state.counters["dev_median_us"] = percentile(dev_us, 0.5);
    state.counters["dev_p99_us"] = percentile(dev_us, 0.99);
    state.counters["dev_max_us"] = percentile(dev_us, 1.0);
    state.counters["start_dev_median_us"] = percentile(start_dev_us, 0.5);
    state.counters["start_dev_p99_us"] = percentile(start_dev_us, 0.99);
    state.counters["tx_cpu_pct"] = 100.0 * (cpu1 - cpu0) / wall;
  }
}
BENCHMARK(BM_FrameLoop64Universes)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// One frame's work alone: settings copy, engine step, 64 copies and sends.
void BM_OneFrame64Universes(benchmark::State& state) {
  UdpSocket rx = open_udp_socket(0x7F000001u, 0, false, true);
  auto config = std::make_shared<SharedArtNetConfig>();
  config->config.nodes = {loopback_node(rx.local_port())};
  auto engine = std::make_shared<SharedEngine>();
  build_rig(engine->engine);
  auto s = open_artnet_socket(0);
  auto registry = std::make_shared<NodeRegistry>(std::move(s->socket), false);
  OutputLoop loop(OutputContext{config, registry, engine, std::make_shared<SharedOutputs>(), std::make_shared<SharedNodeStatus>(), {}});
  std::vector<std::uint8_t> buf(2048);
  for (auto _ : state) {
    loop.run_frame();
    state.PauseTiming();
    while (::recv(rx.fd(), buf.data(), buf.size(), MSG_DONTWAIT) > 0) {
    }
    state.ResumeTiming();
  }
}
BENCHMARK(BM_OneFrame64Universes)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

namespace {

// The engine's share of a frame on the same rig.
void BM_EngineStepRig(benchmark::State& state) {
  Engine e;
  build_rig(e);
  for (auto _ : state) engine_frame_step(e, MonoClock::now());
}
BENCHMARK(BM_EngineStepRig)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The output's share: 64 ArtDmx datagrams to a loopback receiver.
void BM_Send64Datagrams(benchmark::State& state) {
  UdpSocket rx = open_udp_socket(0x7F000001u, 0, false, true);
  auto s = open_artnet_socket(0);
  artnet::DmxPacket p;
  artnet::init_dmx(p);
  const Ipv4Endpoint to{0x7F000001u, rx.local_port()};
  std::vector<std::uint8_t> buf(2048);
  for (auto _ : state) {
    for (int i = 0; i < 64; ++i) s->socket.send_to(p, to);
    state.PauseTiming();
    while (::recv(rx.fd(), buf.data(), buf.size(), MSG_DONTWAIT) > 0) {
    }
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Send64Datagrams)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
