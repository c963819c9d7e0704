// zkarc's version, as --version prints it.
#pragma once

inline constexpr const char* kZkarcVersion = "1.1.0";
