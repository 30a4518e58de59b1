/*
 * Runs the program with its default options and exits with zero.
 */
#include "lib/run.hpp"

int main() {
  app_lib::run();
  return 0;
}
