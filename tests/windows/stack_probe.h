// Calls a function through raw pushes and measures how many argument bytes it
// removed from the stack, which is what stdcall promises and cdecl does not.
#pragma once

#include <cstdint>

extern "C" int32_t __cdecl CallAndMeasure(const void* function, int32_t argumentCount,
                                          const uint32_t* arguments, uint32_t* result);
