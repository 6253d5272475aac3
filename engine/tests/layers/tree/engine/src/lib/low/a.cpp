#include "lib/high/b.h"
