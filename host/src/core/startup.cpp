/*
 * Takes the process from configuration through the application build to the event loop, and leaves
 * through std::exit on every path. The configuration is assembled on a separate thread with a
 * larger stack, and the main thread waits for it before going on.
 */
#include "startup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>

namespace nolvi {
namespace {

// What the configuration thread hands back to the main thread when it ends.
struct ConfigJob {
  const std::function<AppConfig()>* assemble = nullptr;
  std::optional<AppConfig> config;
};

void report_config_thread_failure(const char* what) {
  std::cerr << "thread '" << kConfigThreadName
            << "' failed while assembling the configuration: " << what << "\n";
}

void* run_config_job(void* argument) {
  auto* job = static_cast<ConfigJob*>(argument);
  pthread_setname_np(pthread_self(), kConfigThreadName);
  try {
    // No exception may leave a thread's start function, or the process would terminate. A caught
    // one leaves `config` empty, which is how the main thread learns of the failure.
    job->config = (*job->assemble)();
  } catch (const std::exception& error) {
    report_config_thread_failure(error.what());
  } catch (...) {
    report_config_thread_failure("unknown exception");
  }
  return nullptr;
}

AppConfig assemble_config_on_own_thread(const StartupSteps& steps) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kConfigThreadStackBytes);

  // The thread writes into this local object, so the join below must come before it is read or
  // goes out of scope.
  ConfigJob job{.assemble = &steps.assemble_config, .config = std::nullopt};
  pthread_t thread;
  const int error = steps.create_thread(&thread, &attributes, run_config_job, &job);
  pthread_attr_destroy(&attributes);
  if (error != 0) {
    fail_startup(std::string("unable to create thread with 8MiB stack: ") + std::strerror(error));
  }
  pthread_join(thread, nullptr);

  if (!job.config) {
    fail_startup("the application's generated configuration failed while it was being created");
  }
  return std::move(*job.config);
}

}  // namespace

void run_startup(const StartupSteps& steps) {
  const AppConfig config = assemble_config_on_own_thread(steps);
  // An empty step is skipped; without an event loop the status is 0.
  if (steps.build_application) {
    if (const auto error = steps.build_application(config)) {
      fail_startup("error while running application: " + *error);
    }
  }
  const int status = steps.run_event_loop ? steps.run_event_loop(config) : 0;
  std::exit(status);
}

void fail_startup(const std::string& message) {
  std::cerr << message << "\n" << std::flush;
  std::exit(kStartupFailureStatus);
}

std::string window_setup_failure_message(const std::string& error) {
  return "Failed to setup app: " + error;
}

}  // namespace nolvi
