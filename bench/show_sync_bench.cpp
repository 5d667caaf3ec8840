// The road of a set_show as the page sends it: 256 or 2,048 six-channel
// fixtures with their show document (the call's text as the host receives
// it), parsed, dispatched and applied, show.json written in a temporary
// folder; then each leg of that road alone.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/app_state.hpp"
#include "app/dispatcher.hpp"
#include "base/after_reply.hpp"
#include "engine/show_install.hpp"
#include "engine/show_model.hpp"
#include "json/json.hpp"
#include "json/text_record.hpp"
#include "storage/json_file.hpp"
#include "support/json_reference.hpp"

using namespace brivane;
namespace fs = std::filesystem;

namespace {

// 32 six-channel fixtures per universe, as the page's patch gives them.
json::Json show_args(int count) {
  const char* attrs[] = {"dimmer", "red", "green", "blue", "pan", "tilt"};
  json::Json fixtures = json::Json::array(), patch = json::Json::array();
  for (int i = 0; i < count; ++i) {
    const int id = i + 1, u = 1 + i / 32, address = 1 + 6 * (i % 32);
    json::Json channels = json::Json::array();
    for (const char* a : attrs) {
      const bool moving = std::string(a) == "pan" || std::string(a) == "tilt";
      channels.push_back({{"attr", a}, {"fine", false}, {"default", moving ? 32768 : 0},
                          {"intensity", std::string(a) == "dimmer"}, {"fade", true}});
    }
    fixtures.push_back({{"id", id}, {"universe", u}, {"address", address}, {"channels", channels}});
    patch.push_back({{"id", id}, {"name", "Lyre " + std::to_string(id)}, {"profile", "generic-6ch"},
                     {"universe", u}, {"address", address}, {"mode", "6 canaux"}, {"x", (i % 8) - 4},
                     {"y", (u % 8) - 4}, {"z", 6}, {"rotation", 0}, {"group", "Univers " + std::to_string(u)},
                     {"notes", ""}});
  }
  json::Json show = {{"version", 1}, {"name", "Banc"}, {"patch", patch}, {"scenes", json::Json::array()},
                     {"executors", json::Json::array()}, {"groups", json::Json::array()}};
  return {{"show", show}, {"fixtures", fixtures}, {"executors", json::Json::array()},
          {"aim", {{"fixtures", json::Json::array()}, {"points", json::Json::array()}}}};
}

struct Road {
  fs::path folder;
  Dispatcher dispatcher;
  std::shared_ptr<AppState> state = std::make_shared<AppState>();
  std::string call;  // the page's message
  json::Json args;

  explicit Road(int count, bool with_file) {
    folder = fs::temp_directory_path() / ("brivane-show-sync-bench-" + std::to_string(count));
    fs::create_directories(folder);
    state->engine = std::make_shared<SharedEngine>();
    if (with_file) state->show_path = folder / "show.json";
    dispatcher.manage(state);
    args = show_args(count);
    call = json::dump_compact(json::Json{{"id", 1}, {"cmd", "set_show"}, {"args", args}});
  }
  ~Road() { fs::remove_all(folder); }
};

void counters(benchmark::State& state, const Road& road) {
  state.counters["bytes"] = static_cast<double>(road.call.size());
}

// The whole road: the message parsed as the host does, then the command
// on the arguments the host gives away (range 1: 1) or lends (0: the
// document is copied out of them, as it was before). Range 2: 1 frees what
// the call replaced after the reply, as the host does, outside the time;
// 0 frees it on the road, as it was before.
void BM_SetShowWhole(benchmark::State& state) {
  Road road(static_cast<int>(state.range(0)), true);
  for (auto _ : state) {
    auto message = json::parse(road.call);
    CommandResult reply = state.range(1) ? road.dispatcher.invoke("set_show", std::move((*message)["args"]))
                                         : road.dispatcher.invoke("set_show", std::as_const(*message)["args"]);
    benchmark::DoNotOptimize(reply);
    if (state.range(2)) state.PauseTiming();
    free_replaced();
    if (state.range(2)) state.ResumeTiming();
  }
  counters(state, road);
}
BENCHMARK(BM_SetShowWhole)
    ->ArgsProduct({{256, 2048}, {0, 1}, {0, 1}})
    ->ArgNames({"fixtures", "given", "after_reply"})
    ->Unit(benchmark::kMillisecond);

// The parse alone (the tree is freed outside the time, as the host frees it
// after the reply); range 1: 1 with nlohmann's own strict parser, the
// reference the JSON layer's parser agrees with.
void BM_ParseCall(benchmark::State& state) {
  Road road(static_cast<int>(state.range(0)), false);
  for (auto _ : state) {
    std::optional<json::Json> message;
    if (state.range(1)) message = json::reference::parse(road.call);
    else message = json::parse(road.call);
    benchmark::DoNotOptimize(message);
    state.PauseTiming();
    message.reset();
    state.ResumeTiming();
  }
  counters(state, road);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * road.call.size()));
}
BENCHMARK(BM_ParseCall)
    ->ArgsProduct({{256, 2048}, {0, 1}})
    ->ArgNames({"fixtures", "reference"})
    ->Unit(benchmark::kMillisecond);

// The whole road as the host takes it now: the message's members found
// without building its arguments (the host's share), their text handed
// over, and the command reading its records straight from that text and
// building a tree for the show document alone. Range 1 as BM_SetShowWhole's
// range 2.
void BM_SetShowFromText(benchmark::State& state) {
  Road road(static_cast<int>(state.range(0)), true);
  for (auto _ : state) {
    auto members = json::members_of(road.call);
    const json::MemberSpan* args = nullptr;
    for (const auto& m : *members)
      if (m.key == "args") args = &m;
    CallArgs given = CallArgs::of_text(road.call.substr(args->begin, args->size), 0, args->size);
    CommandResult reply = road.dispatcher.invoke("set_show", std::move(given));
    benchmark::DoNotOptimize(reply);
    if (state.range(1)) state.PauseTiming();
    free_replaced();
    if (state.range(1)) state.ResumeTiming();
  }
  counters(state, road);
}
BENCHMARK(BM_SetShowFromText)
    ->ArgsProduct({{256, 2048}, {0, 1}})
    ->ArgNames({"fixtures", "after_reply"})
    ->Unit(benchmark::kMillisecond);

// The host's share alone: the message checked whole and its members found.
void BM_CallMembers(benchmark::State& state) {
  Road road(static_cast<int>(state.range(0)), false);
  for (auto _ : state) {
    auto members = json::members_of(road.call);
    benchmark::DoNotOptimize(members);
  }
  counters(state, road);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * road.call.size()));
}
BENCHMARK(BM_CallMembers)->Arg(256)->Arg(2048)->Unit(benchmark::kMillisecond);

// set_show's fixture records alone, read straight from their text (range
// 1: 1), or parsed into a tree and read from it (0).
void BM_ReadFixtures(benchmark::State& state) {
  Road road(static_cast<int>(state.range(0)), false);
  const std::string text = json::dump_compact(road.args["fixtures"]);
  for (auto _ : state) {
    std::vector<FixtureOut> fixtures;
    if (state.range(1)) {
      benchmark::DoNotOptimize(json::read_text(text, fixtures));
    } else {
      json::ReadError err;
      benchmark::DoNotOptimize(json::read_value(json::parse(text).value(), fixtures, err));
    }
  }
  counters(state, road);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadFixtures)
    ->ArgsProduct({{256, 2048}, {0, 1}})
    ->ArgNames({"fixtures", "text"})
    ->Unit(benchmark::kMillisecond);

// The command on the arguments' text, without show.json: the records read
// from the text (range 1: 1), or the text parsed into a tree first and the
// records read from it (0: the way the text reader gives up to).
void BM_SetShowTextWithoutFile(benchmark::State& state) {
  Road road(static_cast<int>(state.range(0)), false);
  const std::string text = json::dump_compact(road.args);
  for (auto _ : state) {
    CommandResult reply = state.range(1) ? road.dispatcher.invoke("set_show", std::string_view(text))
                                         : road.dispatcher.invoke("set_show", json::parse(text).value());
    benchmark::DoNotOptimize(reply);
    free_replaced();
  }
  counters(state, road);
}
BENCHMARK(BM_SetShowTextWithoutFile)
    ->ArgsProduct({{256, 2048}, {0, 1}})
    ->ArgNames({"fixtures", "text"})
    ->Unit(benchmark::kMillisecond);

// The command on parsed arguments, without show.json: reading the records,
// preparing the show and installing it.
void BM_SetShowWithoutFile(benchmark::State& state) {
  Road road(static_cast<int>(state.range(0)), false);
  for (auto _ : state) {
    CommandResult reply = road.dispatcher.invoke("set_show", road.args);
    benchmark::DoNotOptimize(reply);
    free_replaced();
  }
  counters(state, road);
}
BENCHMARK(BM_SetShowWithoutFile)->Arg(256)->Arg(2048)->Unit(benchmark::kMillisecond);

void BM_WriteShowFile(benchmark::State& state) {
  Road road(static_cast<int>(state.range(0)), true);
  const json::Json& doc = road.args["show"];
  for (auto _ : state) {
    auto err = write_json_file(*road.state->show_path, doc);
    benchmark::DoNotOptimize(err);
  }
  counters(state, road);
}
BENCHMARK(BM_WriteShowFile)->Arg(256)->Arg(2048)->Unit(benchmark::kMillisecond);

// show.json's text alone, without the file; range 1: 1 into room reserved
// for it, as write_json_file does, 0 grown from nothing.
void BM_RenderShowText(benchmark::State& state) {
  Road road(static_cast<int>(state.range(0)), false);
  const json::Json& doc = road.args["show"];
  const std::size_t size = json::dump_pretty(doc).size();
  for (auto _ : state) {
    std::string text;
    if (state.range(1)) text.reserve(size);
    json::dump_pretty(doc, text);
    benchmark::DoNotOptimize(text);
  }
  counters(state, road);
}
BENCHMARK(BM_RenderShowText)
    ->ArgsProduct({{256, 2048}, {0, 1}})
    ->ArgNames({"fixtures", "reserved"})
    ->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// The document taken from the call's arguments as a copy, and freed.
void BM_CopyShowDocument(benchmark::State& state) {
  Road road(static_cast<int>(state.range(0)), false);
  for (auto _ : state) {
    json::Json doc = road.args["show"];
    benchmark::DoNotOptimize(doc);
  }
  counters(state, road);
}
BENCHMARK(BM_CopyShowDocument)->Arg(256)->Arg(2048)->Unit(benchmark::kMillisecond);

// The parsed call freed.
void BM_FreeCall(benchmark::State& state) {
  Road road(static_cast<int>(state.range(0)), false);
  for (auto _ : state) {
    state.PauseTiming();
    auto message = json::parse(road.call);
    state.ResumeTiming();
    message.reset();
  }
  counters(state, road);
}
BENCHMARK(BM_FreeCall)->Arg(256)->Arg(2048)->Unit(benchmark::kMillisecond);

}  // namespace
