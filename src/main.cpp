// The brivane executable: the host's entry with the program's start-up hook.
#include "host/run.hpp"
#include "app/dispatcher.hpp"
#include "app/setup.hpp"

int main(int argc, char** argv) {
  // First: a stop from here on ends the run cleanly, however early it comes.
  brivane::host::catch_stop_signals();
  return brivane::host::run(argc, argv, [](const brivane::host::HostServices& host) -> brivane::CommandDispatch {
    // Lives for the whole run: the process ends without releasing it.
    auto* dispatcher = new brivane::Dispatcher(brivane::CommandServices{host.file_dialog, host.emit, host.live});
    brivane::SetupEnvironment env;
    env.data_folder = host.data_folder;
    auto app = brivane::setup(*dispatcher, env);
    host.at_stop->set([app] { return app->stop_for_exit(); });
    return [dispatcher](const std::string& name, brivane::CallArgs& args) {
      return dispatcher->invoke(name, std::move(args));
    };
  });
}
