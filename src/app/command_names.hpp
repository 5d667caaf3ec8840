// The 58 commands of the page, matched by exact name.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace brivane {

enum class Command : std::uint8_t {
  SetBpm, ExecGo,
  SetTest, GetShow, SetShow, ExecCue,
  UsbPorts, GetPlans, SetPlans, ExecBack, ExecGoto, ExecSwap,
  GetStatus, SetMaster, SetValues, PulseAttr, GetOutput, SetPoints, SetFrozen, SetMatrix, ExecLevel,
  ExecFlash,
  CheckTubes, SetEffects, SetMasters, BackupShow,
  SetBlackout, ArtnetNodes, TubePreview, ClearValues, UpdateCheck, ExecRelease, RecentShows,
  ListBackups,
  SetTubeTest, SaveTemplate, LoadTemplate,
  GenerateTubes, UpdateInstall, SaveShowFile, OpenShowFile, ListTemplates, RestoreBackup,
  LibraryStatus, LibrarySearch,
  ArtnetDiscover, MarkShowClean, DeleteTemplate, LibraryProfile,
  GetTubesConfig, SetTubesConfig, ShowFileStatus, ChooseShowPath, ForgetShowFile,
  GetArtnetConfig, SetArtnetConfig,
  NetworkInterfaces, ClearRecentShows,
};

inline constexpr std::size_t kCommandCount = 58;

// Exact, case-sensitive match: one branch on the length, then at most ten
// whole-name comparisons; no hashing, no allocation.
std::optional<Command> match_command(std::string_view name);

std::string_view command_name(Command c);

// Commands that run as background tasks, so a dialog or a download never
// holds up the commands behind it.
inline bool is_background_command(Command c) {
  return c == Command::ChooseShowPath || c == Command::UpdateCheck || c == Command::UpdateInstall;
}
bool is_background_command(std::string_view name);

}  // namespace brivane
