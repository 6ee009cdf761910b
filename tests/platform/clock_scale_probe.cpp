// Prints the clock scale this process started with, for ClockSetting.ReadOnceAtStart.
#include <cstdio>

#include "platform/clock.h"

int main() {
  std::printf("%g\n", kv::clock::scale());
  return 0;
}
