#pragma once
// Application services (IAppService, CAppService): declared with the
// application base, below the game application that keeps their registry.
#include "vyn/app/AppService.h"
