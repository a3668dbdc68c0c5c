/* The module checker "quillomatic-probe": loads the editor's modules in a process of its
 * own before the editor loads them in its own, so that a module that ends the process
 * as it is loaded (a file cut short, whose pages the loader maps past the file's end; a
 * constructor or destructor that faults; a bridge that faults while it lists its
 * filters) ends this process, and the editor leaves the module out.
 *
 * Jobs, from the command line, in order:
 *   load FILE                          loads FILE (every symbol bound, as the editor
 *                                      loads it), then unloads it
 *   list BRIDGE FOLDER COUNT FILE...   loads the .8bf bridge, has it list the COUNT
 *                                      files with FOLDER as the current directory, then
 *                                      unloads it
 * Each job, once over, writes one byte on file descriptor 3: '1' done, '0' the file
 * does not load (the loader refused it, or the bridge has no listing entry). The editor
 * reads how far the jobs came, and how the process ended, from there. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "extensions/Bridge8bfApi.h"

enum { kAnswerFd = 3 };

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QM_PROBE_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define QM_PROBE_SANITIZED 1
#endif
#if defined(QM_PROBE_SANITIZED)
/* A sanitized build's checker: a module's fault ends it with the fault's own signal,
 * as it would end the editor, not with the sanitizer's report and exit. */
__attribute__((visibility("default"), used)) const char* __asan_default_options(void) {
  return "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:detect_leaks=0";
}
#endif

static void Answer(char done) {
  while (write(kAnswerFd, &done, 1) < 0 && errno == EINTR) {
  }
}

static int32_t Found(const char* fileName, const char* category, const char* name) {
  (void)fileName;
  (void)category;
  (void)name;
  return 0;
}

static char Load(const char* file) {
  void* module = dlopen(file, RTLD_NOW | RTLD_LOCAL);
  if (!module) return '0';
  dlclose(module);
  return '1';
}

static char List(const char* bridge, const char* folder, int count, char** files) {
  void* module = dlopen(bridge, RTLD_NOW | RTLD_LOCAL);
  if (!module) return '0';
  Qxl8bfEnumerateFn enumerate = (Qxl8bfEnumerateFn)dlsym(module, QXL8BF_ENUMERATE);
  if (enumerate) {
    if (chdir(folder) != 0) {
      /* listed from where we are, as the editor does when it cannot enter the folder */
    }
    for (int i = 0; i < count; ++i) enumerate(files[i], &Found);
  }
  dlclose(module);
  return enumerate ? '1' : '0';
}

int main(int argc, char** argv) {
  for (int i = 1; i < argc;) {
    if (strcmp(argv[i], "load") == 0 && i + 1 < argc) {
      Answer(Load(argv[i + 1]));
      i += 2;
    } else if (strcmp(argv[i], "list") == 0 && i + 3 < argc) {
      const int count = atoi(argv[i + 3]);
      if (count < 0 || count > argc - i - 4) _exit(2);
      Answer(List(argv[i + 1], argv[i + 2], count, argv + i + 4));
      i += 4 + count;
    } else {
      _exit(2);
    }
  }
  /* Ended at once: what the modules left behind is no concern of the editor's. */
  _exit(0);
}
