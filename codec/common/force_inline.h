// Inlining hints for the hot paths of the coder.
#pragma once

#if defined(__GNUC__)
#define ZK_ALWAYS_INLINE inline __attribute__((always_inline))
#define ZK_NOINLINE __attribute__((noinline))
#else
#define ZK_ALWAYS_INLINE inline
#define ZK_NOINLINE
#endif

// The decoding loop of the 32-bit x86 build is compiled (see codec/CMakeLists.txt) on the
// assumption that the stack is 16-byte aligned when it is called, as the compiler keeps it
// between its own functions: then the loop has no stack to realign, and the register that
// realigning takes (the frame pointer) is free for its state. Windows only guarantees 4 bytes
// to code it calls, so every function of that file that others call realigns the stack itself.
#if defined(__GNUC__) && defined(__i386__)
#define ZK_HOT_LOOP ZK_NOINLINE
#define ZK_HOT_LOOP_CALLER __attribute__((force_align_arg_pointer))
#else
#define ZK_HOT_LOOP ZK_NOINLINE
#define ZK_HOT_LOOP_CALLER
#endif
