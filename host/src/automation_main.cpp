// The test build: the same program, driven by WebKitWebDriver, with the test
// hooks of its environment. Never installed.
#include "application.h"
#include "test_hooks.h"

int main() { nolvi::run(nolvi::test_hooks_from_environment()); }
