/*
 * Drives run_startup through replaceable steps and judges it by how the process ends. The fixture
 * hands out a StartupSteps whose functions all succeed, and a test swaps in the ones it is about.
 * Since run_startup is expected to end the process, it is called inside EXPECT_EXIT, in a child
 * whose exit status and standard error are the only results that reach the test.
 */
#include "startup.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <stdexcept>

namespace nolvi {
namespace {

using ::testing::ExitedWithCode;

class StartupDeathTest : public ::testing::Test {
 protected:
  // Each death test re-runs the binary so that only the test's own thread exists.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }

  static AppConfig small_config() {
    AppConfig config;
    config.package.product_name = "assembled";
    return config;
  }

  // Leaves create_thread at the default that StartupSteps gives it; the tests that care about
  // thread creation set it themselves.
  StartupSteps steps() const {
    StartupSteps steps;
    steps.assemble_config = small_config;
    steps.build_application = [](const AppConfig&) { return std::optional<std::string>(); };
    steps.run_event_loop = [](const AppConfig&) { return 0; };
    return steps;
  }
};

// Returns the error number, as pthread_create does, rather than setting errno. EAGAIN is what
// yields "Resource temporarily unavailable" in the expected message.
int refuse_thread(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*) { return EAGAIN; }

// Kept at namespace scope so that the function below can fill it in and the captureless loop
// lambda can read it.
std::size_t requested_stack_bytes = 0;
int create_recording_stack(pthread_t* thread, const pthread_attr_t* attributes,
                           void* (*start)(void*), void* argument) {
  pthread_attr_getstacksize(attributes, &requested_stack_bytes);
  return pthread_create(thread, attributes, start, argument);
}

TEST_F(StartupDeathTest, AssemblesOnANamed8MiBThreadThenExitsWithTheLoopsStatus) {
  StartupSteps s = steps();
  s.create_thread = create_recording_stack;
  // Static, so the lambdas reach them without a capture. They are written in the child process,
  // where the parent cannot see them, so the loop step does the comparing and reports through its
  // status.
  static std::string thread_name;
  static bool on_other_thread = false;
  const pthread_t main_thread = pthread_self();
  s.assemble_config = [main_thread] {
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    thread_name = name;
    on_other_thread = !pthread_equal(pthread_self(), main_thread);
    return small_config();
  };
  s.run_event_loop = [](const AppConfig& config) {
    // The status 7 differs from the 0 of the default loop and the 101 of a failure, so it can only
    // come from here, after all the earlier steps ran.
    const bool as_expected = requested_stack_bytes == 8 * 1024 * 1024 &&
                             thread_name == "nolvi-config" && on_other_thread &&
                             config.package.product_name == "assembled";
    return as_expected ? 7 : 1;
  };
  EXPECT_EXIT(run_startup(s), ExitedWithCode(7), "");
}

TEST_F(StartupDeathTest, EachFailureEndsWithItsMessageAndStatus101) {
  StartupSteps no_thread = steps();
  no_thread.create_thread = refuse_thread;
  EXPECT_EXIT(run_startup(no_thread), ExitedWithCode(101),
              "^unable to create thread with 8MiB stack: Resource temporarily unavailable\n$");

  StartupSteps throwing = steps();
  throwing.assemble_config = []() -> AppConfig { throw std::runtime_error("icon missing"); };
  // Not anchored at the start, unlike its neighbours, so other text may come before the quoted
  // thread name.
  EXPECT_EXIT(run_startup(throwing), ExitedWithCode(101),
              "'nolvi-config'.*icon missing\n"
              "the application's generated configuration failed while it was being created\n$");

  StartupSteps unbuildable = steps();
  unbuildable.build_application = [](const AppConfig&) {
    return std::optional<std::string>("cannot open display");
  };
  EXPECT_EXIT(run_startup(unbuildable), ExitedWithCode(101),
              "^error while running application: cannot open display\n$");

  EXPECT_EXIT(fail_startup(window_setup_failure_message("web view refused")), ExitedWithCode(101),
              "^Failed to setup app: web view refused\n$");
}

}  // namespace
}  // namespace nolvi
