// Where the compiler's own choice of what to inline costs time. A large
// function called once is inlined into its caller by default; several such
// functions inlined into one caller share its frame and registers, and
// their inner loops spill. Each is then kept a function of its own, as
// written.
#ifndef QUORVEL_INLINING_H
#define QUORVEL_INLINING_H

#if defined(__GNUC__)
#define QUORVEL_ALWAYS_INLINE inline __attribute__((always_inline))
#define QUORVEL_NOINLINE __attribute__((noinline))
#else
#define QUORVEL_ALWAYS_INLINE inline
#define QUORVEL_NOINLINE
#endif

#endif
