/* The loader side of the lazy-loading stubs written by stubs.sh. */
#pragma once

struct orv_lazy_group {
  const char* name;
  const char* const* libraries; /* sonames, null-terminated */
  const char* names;            /* the symbols, each ended by a NUL */
  unsigned long count;
  void** slots;                 /* one per symbol, read by the stubs */
};

/* Loads the group's libraries on first use, then returns the address of
   symbol `index` and stores it in its slot so later calls go straight there.
   Safe from any thread. Ends the process if a library or name is missing,
   as the dynamic loader would have at start. */
__attribute__((visibility("hidden"))) void* orv_lazy_resolve(struct orv_lazy_group* group,
                                                              unsigned long index);
