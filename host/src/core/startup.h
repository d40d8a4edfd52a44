// The start-up sequence and its failures. Every failure point is a replaceable
// step so that tests can make each one fail.
#pragma once

#include <pthread.h>

#include <functional>
#include <optional>
#include <string>

#include "app_config.h"

namespace nolvi {

inline constexpr int kStartupFailureStatus = 101;
inline constexpr std::size_t kConfigThreadStackBytes = 8 * 1024 * 1024;
inline constexpr const char* kConfigThreadName = "nolvi-config";

using ThreadCreateFn = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

struct StartupSteps {
  // Starts the configuration thread (pthread_create in the real program).
  ThreadCreateFn create_thread = ::pthread_create;
  // Assembles the configuration on that thread; an exception is a failure.
  std::function<AppConfig()> assemble_config = make_app_config;
  // Builds the application (toolkit, menu, services); an error text on failure.
  std::function<std::optional<std::string>(const AppConfig&)> build_application;
  // Runs the event loop until the application ends; gives the exit status.
  std::function<int(const AppConfig&)> run_event_loop;
};

// Runs the sequence and ends the process: with the loop's status, or with
// kStartupFailureStatus after a message on standard error.
[[noreturn]] void run_startup(const StartupSteps& steps);

// Prints `message` on standard error and exits with kStartupFailureStatus.
[[noreturn]] void fail_startup(const std::string& message);

// "Failed to setup app: " + error, for a main window or web view that cannot be made.
std::string window_setup_failure_message(const std::string& error);

}  // namespace nolvi
