// Keeps a declaration out of the shared library's dynamic symbol table even
// where its enclosing class is exported: for the private helpers of an
// exported class that no caller outside the library can use.
#ifndef VISTREL_PLATFORM_VISIBILITY_H_
#define VISTREL_PLATFORM_VISIBILITY_H_

#if defined(__GNUC__) || defined(__clang__)
#define VISTREL_HIDDEN __attribute__((visibility("hidden")))
#else
#define VISTREL_HIDDEN
#endif

#endif  // VISTREL_PLATFORM_VISIBILITY_H_
