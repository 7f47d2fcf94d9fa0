// The calling process's number, which tells apart the processes running at the same time.
#pragma once

#include <cstdint>

uint32_t CurrentProcessNumber();
