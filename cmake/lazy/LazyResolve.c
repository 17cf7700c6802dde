#include "LazyResolve.h"

#include <dlfcn.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

enum { kMaxGroups = 4, kMaxLibraries = 16 };

struct loaded {
  struct orv_lazy_group* group;
  void* handles[kMaxLibraries];
  const char** names; /* index -> name */
};

static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static struct loaded loaded[kMaxGroups];

static void fail(const char* what, const char* detail) {
  fprintf(stderr, "orvelline: %s: %s\n", what, detail ? detail : "unknown error");
  _exit(127);
}

/* Called with the lock held. The libraries' own constructors never reach
   the stubs: the stubs are hidden, so no library binds to them. */
static struct loaded* load(struct orv_lazy_group* group) {
  for (int i = 0; i < kMaxGroups; ++i) {
    if (loaded[i].group == group) return &loaded[i];
  }
  for (int i = 0; i < kMaxGroups; ++i) {
    if (loaded[i].group) continue;
    struct loaded* l = &loaded[i];
    for (int k = 0; group->libraries[k]; ++k) {
      if (k == kMaxLibraries) fail(group->name, "too many libraries");
      l->handles[k] = dlopen(group->libraries[k], RTLD_LAZY | RTLD_GLOBAL);
      if (!l->handles[k]) fail(group->libraries[k], dlerror());
    }
    l->names = malloc(group->count * sizeof *l->names);
    if (!l->names) fail(group->name, "out of memory");
    const char* p = group->names;
    for (unsigned long n = 0; n < group->count; ++n) {
      l->names[n] = p;
      p += strlen(p) + 1;
    }
    l->group = group;
    return l;
  }
  fail(group->name, "too many groups");
  return NULL;
}

void* orv_lazy_resolve(struct orv_lazy_group* group, unsigned long index) {
  pthread_mutex_lock(&lock);
  struct loaded* l = load(group);
  void* address = NULL;
  for (int k = 0; group->libraries[k] && !address; ++k) {
    address = dlsym(l->handles[k], l->names[index]);
  }
  if (!address) fail(l->names[index], "not found in its libraries");
  __atomic_store_n(&group->slots[index], address, __ATOMIC_RELEASE);
  pthread_mutex_unlock(&lock);
  return address;
}
