#include "app/status.hpp"

#include <mutex>

#include "artnet/test_pattern.hpp"
#include "engine/executor.hpp"
#include "tubes/tube_config.hpp"

namespace brivane {

namespace {

std::string status_text(AppState& app) {
  float master = 0;
  bool blackout = false, frozen = false;
  std::vector<NodeStatus> nodes;
  UsbStatus usb;
  std::vector<std::pair<std::string, TestPattern>> tests;
  std::optional<TubeTest> tube_test;
  json::OrderedJson executors;
  json::OrderedJson file;
  {
    std::unique_lock engine_lock(app.engine->mutex);
    std::unique_lock outputs_lock(app.outputs->mutex);
    std::unique_lock nodes_lock(app.node_status->mutex);
    std::unique_lock usb_lock(app.usb_status->mutex);
    std::unique_lock files_lock(app.files.mutex);
    const Engine& e = app.engine->engine;
    master = e.master;
    blackout = e.blackout;
    frozen = e.frozen;
    nodes = app.node_status->nodes;
    usb = app.usb_status->status;
    const Outputs& o = app.outputs->state;
    tests.assign(o.tests.begin(), o.tests.end());
    if (o.tubes.test) tube_test = o.tubes.test->first;
    executors = executors_status(e);
    file = file_status_json(app.files.files);
    // Released in the order engine, outputs, files, USB status, node status.
    engine_lock.unlock();
    outputs_lock.unlock();
    files_lock.unlock();
    usb_lock.unlock();
    nodes_lock.unlock();
  }

  json::OrderedJson status = json::OrderedJson::object();
  status["master"] = json::float_value(master);
  status["blackout"] = blackout;
  status["artnetBound"] = app.artnet.artnet_bound();
  status["artnetOk"] = app.artnet.artnet_ok();
  status["nodes"] = node_status_json(nodes);
  status["usb"] = usb_status_json(usb);
  json::OrderedJson test_list = json::OrderedJson::array();
  for (const auto& [node, pattern] : tests)
    test_list.push_back(json::OrderedJson::array({node, std::string(json::word_of(pattern))}));
  status["tests"] = std::move(test_list);
  status["tubeTest"] = tube_test ? tube_test_json(*tube_test) : json::OrderedJson(nullptr);
  status["executors"] = std::move(executors);
  status["frozen"] = frozen;
  status["file"] = std::move(file);
  return json::dump_compact(status);
}

std::uint64_t settle(AppState& app, const std::string& text) {
  AppState::StatusSeen& seen = app.status_seen;
  std::lock_guard lock(seen.mutex);
  if (text != seen.text) {
    if (!seen.text.empty()) ++seen.version;
    seen.text = text;
  }
  return seen.version;
}

}  // namespace

std::string get_status(AppState& app) {
  std::string text = status_text(app);
  const std::uint64_t version = settle(app, text);
  text.pop_back();  // the closing brace of the object
  text += ",\"version\":" + std::to_string(version) + "}";
  return text;
}

std::uint64_t settle_status_version(AppState& app) { return settle(app, status_text(app)); }

}  // namespace brivane
