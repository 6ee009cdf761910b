#include "docs_support.h"
