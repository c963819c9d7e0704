// Inlining hints for the hot paths of the coder.
#pragma once

#if defined(__GNUC__)
#define ZK_ALWAYS_INLINE inline __attribute__((always_inline))
#define ZK_NOINLINE __attribute__((noinline))
#else
#define ZK_ALWAYS_INLINE inline
#define ZK_NOINLINE
#endif
