// The number texts' first implementation, byte by byte: the reference of the differential tests.
#pragma once

#include <string_view>

namespace NumberReference {

bool ParseFixed(std::string_view field, double& value);
int WriteFixed(double value, int decimals, char separator, char* out);
int WriteTemperature(double value, char separator, char* out);

} // namespace NumberReference
