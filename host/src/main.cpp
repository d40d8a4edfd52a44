/*
 * Runs the application and exits with status 0 once it returns.
 */
#include "application.h"

int main() { nolvi::run(); }
