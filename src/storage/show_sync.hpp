// set_show and get_show: the working show as the page sends it, made the
// engine's show and kept in show.json.
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "engine/engine.hpp"
#include "json/json.hpp"
#include "base/outcome.hpp"
#include "storage/show_state.hpp"

namespace brivane {

// The body of set_show (the shell reads "show", "fixtures", "executors" and
// "aim" first). In order: checks the patch (error: its text, nothing
// changed); rebuilds the engine's show under the engine lock alone; with a
// show path, refuses with show.write_refused when start-up kept show.json
// from writes (as a failed write: the engine keeps the new show), copies show.json to "show.avant-vide-{seconds}.json" when an
// empty show replaces one with content (failures ignored), then writes
// show.json (error: the write's text; the engine keeps the new show, the
// kept document and dirty flag stay); sets the dirty flag under the files
// lock; keeps the document under the show lock. One lock at a time. The
// old document and the engine tables it replaced are freed after the reply
// (free_with_reply, free_after_reply). Reply: null, or the error text.
Outcome apply_show(SharedEngine& engine, const std::optional<std::filesystem::path>& show_path,
                         WorkingShow& show, ShowFilesState& files, json::Json doc,
                         std::vector<FixtureOut> fixtures, const std::vector<ExecutorOut>& executors,
                         const AimSetup& aim);

// The body of get_show: the kept document, or null when none exists.
Outcome get_show(WorkingShow& show);

}  // namespace brivane
