#include "app/status.hpp"

#include <bit>
#include <memory>
#include <mutex>

#include "artnet/test_pattern.hpp"
#include "engine/executor.hpp"
#include "storage/show_state.hpp"
#include "tubes/tube_config.hpp"

namespace brivane {

// Everything the status answer is written from, read under the locks.
struct StatusInputs {
  float master = 0;
  bool blackout = false, frozen = false, artnet_bound = false, artnet_ok = false;
  std::vector<NodeStatus> nodes;
  UsbStatus usb;
  std::vector<std::pair<std::string, TestPattern>> tests;
  std::optional<TubeTest> tube_test;
  std::vector<ExecutorView> executors;
  FileStatus file;
};

namespace {

StatusInputs read_inputs(AppState& app) {
  StatusInputs in;
  {
    std::unique_lock engine_lock(app.engine->mutex);
    std::unique_lock outputs_lock(app.outputs->mutex);
    std::unique_lock nodes_lock(app.node_status->mutex);
    std::unique_lock usb_lock(app.usb_status->mutex);
    std::unique_lock files_lock(app.files.mutex);
    const Engine& e = app.engine->engine;
    in.master = e.master;
    in.blackout = e.blackout;
    in.frozen = e.frozen;
    in.nodes = app.node_status->nodes;
    in.usb = app.usb_status->status;
    const Outputs& o = app.outputs->state;
    in.tests.assign(o.tests.begin(), o.tests.end());
    if (o.tubes.test) in.tube_test = o.tubes.test->first;
    executor_views(e, in.executors);
    in.file = file_status(app.files.files);
    // Released in the order engine, outputs, files, USB status, node status.
    engine_lock.unlock();
    outputs_lock.unlock();
    files_lock.unlock();
    usb_lock.unlock();
    nodes_lock.unlock();
  }
  in.artnet_bound = app.artnet.artnet_bound();
  in.artnet_ok = app.artnet.artnet_ok();
  return in;
}

// Floats by their bits: 0 and -0 may be written differently, and a NaN is
// then the same as itself.
bool same_float(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

// Equal inputs write the same text: what comes before the executors, each
// executor, and what follows them.
bool same_before(const StatusInputs& a, const StatusInputs& b) {
  if (!same_float(a.master, b.master) || a.blackout != b.blackout || a.artnet_bound != b.artnet_bound ||
      a.artnet_ok != b.artnet_ok || a.tests != b.tests || a.tube_test != b.tube_test ||
      a.nodes.size() != b.nodes.size())
    return false;
  for (std::size_t i = 0; i < a.nodes.size(); ++i) {
    const NodeStatus &x = a.nodes[i], &y = b.nodes[i];
    if (x.id != y.id || x.state != y.state || x.message != y.message || !same_float(x.fps, y.fps) ||
        x.detected != y.detected)
      return false;
  }
  const UsbStatus &u = a.usb, &v = b.usb;
  return u.message == v.message && u.port == v.port && same_float(u.fps, v.fps) && u.state == v.state &&
         u.kind == v.kind;
}

bool same_executor(const ExecutorView& x, const ExecutorView& y) {
  return x.id == y.id && x.current == y.current && x.next == y.next && same_float(x.progress, y.progress) &&
         x.active == y.active && same_float(x.level, y.level) && same_float(x.out, y.out);
}

bool same_after(const StatusInputs& a, const StatusInputs& b) {
  return a.frozen == b.frozen && a.file.path == b.file.path && a.file.file_name == b.file.file_name &&
         a.file.dirty == b.file.dirty && a.file.saved_at == b.file.saved_at;
}

bool same_inputs(const StatusInputs& a, const StatusInputs& b) {
  if (!same_before(a, b) || !same_after(a, b) || a.executors.size() != b.executors.size()) return false;
  for (std::size_t i = 0; i < a.executors.size(); ++i)
    if (!same_executor(a.executors[i], b.executors[i])) return false;
  return true;
}

}  // namespace

// The compact status object in pieces: its members before "executors"
// (from its opening brace), each executor, and its members after them (to
// its closing brace). A fade moves one executor's progress at every frame
// and the rest seldom, so the pieces whose inputs held are taken again.
struct StatusPieces {
  std::string before, after;
  std::vector<std::string> executors;

  std::string text() const {
    std::size_t size = before.size() + after.size() + 16;
    for (const std::string& e : executors) size += e.size() + 1;
    std::string t;
    t.reserve(size);
    t += before;
    t += ",\"executors\":[";
    for (std::size_t i = 0; i < executors.size(); ++i) {
      if (i) t += ',';
      t += executors[i];
    }
    t += ']';
    t += after;
    return t;
  }
};

namespace {

// The pieces for `in`, each written again only when its inputs differ from
// those `last` was written from.
std::shared_ptr<const StatusPieces> status_pieces(const StatusInputs& in, const StatusInputs* last_in,
                                                  const StatusPieces* last) {
  auto p = std::make_shared<StatusPieces>();
  if (last && same_before(*last_in, in)) {
    p->before = last->before;
  } else {
    json::OrderedJson status = json::OrderedJson::object();
    status["master"] = json::float_value(in.master);
    status["blackout"] = in.blackout;
    status["artnetBound"] = in.artnet_bound;
    status["artnetOk"] = in.artnet_ok;
    status["nodes"] = node_status_json(in.nodes);
    status["usb"] = usb_status_json(in.usb);
    json::OrderedJson test_list = json::OrderedJson::array();
    for (const auto& [node, pattern] : in.tests)
      test_list.push_back(json::OrderedJson::array({node, std::string(json::word_of(pattern))}));
    status["tests"] = std::move(test_list);
    status["tubeTest"] = in.tube_test ? tube_test_json(*in.tube_test) : json::OrderedJson(nullptr);
    p->before = json::dump_compact(status);
    p->before.pop_back();  // its closing brace
  }
  p->executors.reserve(in.executors.size());
  for (std::size_t i = 0; i < in.executors.size(); ++i) {
    const bool held = last && i < last_in->executors.size() && same_executor(last_in->executors[i], in.executors[i]);
    p->executors.push_back(held ? last->executors[i] : json::dump_compact(executor_status_json(in.executors[i])));
  }
  if (last && same_after(*last_in, in)) {
    p->after = last->after;
  } else {
    json::OrderedJson status = json::OrderedJson::object();
    status["frozen"] = in.frozen;
    status["file"] = json::write_value(in.file);
    p->after = json::dump_compact(status);
    p->after.front() = ',';  // its opening brace: it follows the executors
  }
  return p;
}

// The pieces and text for `in`, from the last ones seen.
std::pair<std::shared_ptr<const StatusPieces>, std::string> status_text(AppState& app, const StatusInputs& in) {
  std::shared_ptr<const StatusInputs> last_in;
  std::shared_ptr<const StatusPieces> last;
  {
    AppState::StatusSeen& seen = app.status_seen;
    std::lock_guard lock(seen.mutex);
    last_in = seen.inputs;
    last = seen.pieces;
  }
  auto pieces = last && last_in ? status_pieces(in, last_in.get(), last.get()) : status_pieces(in, nullptr, nullptr);
  std::string text = pieces->text();
  return {std::move(pieces), std::move(text)};
}

// The version for a text written from `in`; `in` is kept with it.
std::uint64_t settle(AppState& app, std::shared_ptr<const StatusInputs> in,
                     std::shared_ptr<const StatusPieces> pieces, const std::string& text) {
  AppState::StatusSeen& seen = app.status_seen;
  std::lock_guard lock(seen.mutex);
  if (text != seen.text) {
    if (!seen.text.empty()) ++seen.version;
    seen.text = text;
  }
  seen.inputs = std::move(in);
  seen.pieces = std::move(pieces);
  return seen.version;
}

}  // namespace

std::string get_status(AppState& app) {
  auto in = std::make_shared<const StatusInputs>(read_inputs(app));
  auto [pieces, text] = status_text(app, *in);
  const std::uint64_t version = settle(app, std::move(in), std::move(pieces), text);
  text.pop_back();  // the closing brace of the object
  text += ",\"version\":" + std::to_string(version) + "}";
  return text;
}

std::uint64_t settle_status_version(AppState& app) {
  auto in = std::make_shared<const StatusInputs>(read_inputs(app));
  {
    // What the last text was written from, unchanged: the same text again.
    AppState::StatusSeen& seen = app.status_seen;
    std::lock_guard lock(seen.mutex);
    if (seen.inputs && same_inputs(*seen.inputs, *in)) return seen.version;
  }
  auto [pieces, text] = status_text(app, *in);
  return settle(app, std::move(in), std::move(pieces), text);
}

}  // namespace brivane
