// A tiny shared library that the dynlib tests load by logical name.
#include "platform/export.h"

KV_EXPORT int platform_probe_answer() { return 42; }

int platform_probe_hidden() { return 7; }
