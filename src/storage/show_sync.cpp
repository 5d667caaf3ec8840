#include "storage/show_sync.hpp"

#include <chrono>
#include <future>
#include <string>

#include "engine/show_install.hpp"
#include "base/after_reply.hpp"
#include "base/atomic_file.hpp"
#include "storage/json_file.hpp"

namespace brivane {

namespace fs = std::filesystem;

namespace {

std::uint64_t now_seconds() {
  auto s = std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
               .count();
  return s > 0 ? static_cast<std::uint64_t>(s) : 0;
}

// An empty show must not silently replace one with content: the previous
// show.json is kept beside it. Every failure here is ignored.
void keep_copy_before_empty(const fs::path& show_path, WorkingShow& show, const json::Json& doc) {
  if (show_has_content(doc)) return;
  bool kept_has_content;
  {
    std::lock_guard lock(show.mutex);
    kept_has_content = show.doc && show_has_content(*show.doc);
  }
  if (!kept_has_content) return;
  auto bytes = read_regular_file(show_path, nullptr);
  if (!bytes) return;
  fs::path copy = show_path.parent_path() / ("show.avant-vide-" + std::to_string(now_seconds()) + ".json");
  (void)write_file_atomically(copy, *bytes);
}

}  // namespace

Outcome apply_show(SharedEngine& engine, const std::optional<fs::path>& show_path, WorkingShow& show,
                         ShowFilesState& files, json::Json doc, std::vector<FixtureOut> fixtures,
                         const std::vector<ExecutorOut>& executors, const AimSetup& aim) {
  if (auto err = check_patch(fixtures)) return Outcome::failure(*err);
  // What the call replaces is freed once the reply has gone out: the
  // tables, built here, on this thread; the document by the thread that
  // sends the reply, which leaves this one free for the next call.
  struct Replaced {
    PreparedShow tables;
    std::optional<json::Json> doc;
  } replaced;
  auto settled = [&](Outcome reply) {
    free_after_reply(std::move(replaced.tables));
    if (replaced.doc) free_with_reply(std::move(*replaced.doc));
    return reply;
  };
  // show.json is written while the tables are prepared: neither reads what
  // the other makes, and the reply waits for both. write_refused is fixed
  // before the first command: read without the lock.
  const bool writes = show_path && !show.write_refused;
  std::future<std::optional<std::string>> written;
  if (writes)
    written = std::async(std::launch::async | std::launch::deferred, [&] {
      keep_copy_before_empty(*show_path, show, doc);
      return write_json_file(*show_path, doc);
    });
  // Everything is built before the lock, which covers the exchange alone:
  // the output thread never renders a half-applied show and is held for
  // no rebuild and no disk access. The old tables come back in `tables`.
  replaced.tables = prepare_show(std::move(fixtures), executors, aim);
  {
    std::lock_guard lock(engine.mutex);
    install_show(engine.engine, replaced.tables);
  }
  auto unwritten = [&](const std::string& err) {
    {
      std::lock_guard lock(show.mutex);
      show.unwritten = err;
    }
    return settled(Outcome::failure(err));
  };
  if (show_path) {
    if (!writes) return unwritten(*show.write_refused);
    if (auto err = written.get()) return unwritten(*err);
  }
  {
    std::lock_guard lock(files.mutex);
    files.files.dirty = dirty_rule(files.files.saved ? &*files.files.saved : nullptr, &doc);
  }
  replaced.doc = std::move(doc);
  {
    std::lock_guard lock(show.mutex);
    show.doc.swap(replaced.doc);
    show.unwritten.reset();
  }
  return settled(Outcome::null());
}

Outcome get_show(WorkingShow& show) {
  std::optional<json::Json> copy = current_show_snapshot(show);
  return Outcome::value(copy ? json::dump_compact(*copy) : "null");
}

}  // namespace brivane
