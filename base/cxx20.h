// The library's C++ headers need C++20 (std::span, std::endian, constexpr
// wipes): each includes this first, so that an older standard, or C, stops
// at one clear line instead of somewhere inside them. gcc and clang report
// 202002L from -std=c++20 on (gcc 12, clang 14; earlier -std=c++2a modes
// report less and lack parts of C++20); MSVC reports the standard only with
// /Zc:__cplusplus. C programs use the C API, <libcryptor.h>.
#pragma once

#if !defined(__cplusplus) || __cplusplus < 202002L
#error "libcryptor's C++ headers need C++20 (-std=c++20 or later); C and older C++ include <libcryptor.h>, the C API"
#endif
