#pragma once
// The published Main Stage order: item keys and their fixed values live with
// the census, where the display profiles read them too.
#include "Orvelline/census/StageKeys.hpp"
