#pragma once
// The keep-alive of a cloud link: a frame of kind 3, sub-kind 0, whose four data bytes are the UTC
// time in seconds since 1900 (kept to 32 bits), low byte first.
#include <chrono>

#include "common/link/v7/PackV7.h"

CPackV7 CloudTimeFrame(const CEndpointV7& own, const CEndpointV7& unit,
                       std::chrono::system_clock::time_point now);
