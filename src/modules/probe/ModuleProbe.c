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
 * reads how far the jobs came, and how the process ended, from there.
 *
 * A loaded module whose entries the editor calls at every start (a plug-in's
 * description; a translation module's version and texts) has them called in a child
 * process: one that does not come back within kStuckSeconds would hold the editor's
 * start for good, so the child is ended and the checker ends itself by SIGKILL, as the
 * editor ends a checker held by a constructor that does not come back; the module is
 * left out. How the child ends otherwise (a fault, a plug-in that needs the editor's
 * Qt) is no concern here: the editor guards those calls itself. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "extensions/Bridge8bfApi.h"
#include "extensions/FilterPluginApi.h"
#include "extensions/TranslationModuleApi.h"

/* Within the editor's own patience for a checker that gives no answer. */
enum { kAnswerFd = 3, kStuckSeconds = 10 };

/* The names of a translation module's entries, as the editor asks for them. */
#define QM_TEXT(name, builtin) #name,
#define QM_NUMBER(name, builtin) #name,
#define QM_DERIVED(name)
#define QM_FIXED(name, builtin)
static const char* const kTextEntries[] = {
#include "platform/texts/UiTexts.def"
};
#undef QM_TEXT
#undef QM_NUMBER
#undef QM_DERIVED
#undef QM_FIXED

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

/* The translation module's version, then, when it is the editor's, every text, into a
 * buffer that ends at a page no one may touch (as the editor lends it). */
static void Translate(void* module, QmTranslationEntry compatibility) {
  const long page = sysconf(_SC_PAGESIZE) > 0 ? sysconf(_SC_PAGESIZE) : 4096;
  const size_t room = (QM_TRANSLATION_BUFFER_SIZE + (size_t)page - 1) / (size_t)page * (size_t)page;
  char* base = mmap(NULL, room + (size_t)page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (base == MAP_FAILED || mprotect(base + room, (size_t)page, PROT_NONE) != 0) return;
  char* buffer = base + room - QM_TRANSLATION_BUFFER_SIZE;
  const char* version = compatibility(buffer, QM_TRANSLATION_BUFFER_SIZE);
  if (!version || strncmp(version, QM_TRANSLATION_COMPATIBILITY, sizeof QM_TRANSLATION_COMPATIBILITY) != 0) return;
  for (size_t i = 0; i < sizeof kTextEntries / sizeof kTextEntries[0]; ++i) {
    QmTranslationEntry entry = (QmTranslationEntry)dlsym(module, kTextEntries[i]);
    if (entry) entry(buffer, QM_TRANSLATION_BUFFER_SIZE);
  }
}

static void CallStartEntries(void* module) {
  QxlPluginInfoFn info = (QxlPluginInfoFn)dlsym(module, "QxlPluginInfo");
  QmTranslationEntry compatibility = (QmTranslationEntry)dlsym(module, "GetCompatibility");
  if (!info && !compatibility) return;
  const pid_t child = fork();
  if (child < 0) return;
  if (child == 0) {
    close(kAnswerFd);
    if (info) info();
    if (compatibility) Translate(module, compatibility);
    _exit(0);
  }
  const struct timespec tick = {0, 50 * 1000 * 1000};
  for (int waited = 0; waited < kStuckSeconds * 20; ++waited) {
    if (waitpid(child, NULL, WNOHANG) != 0) return;
    nanosleep(&tick, NULL);
  }
  kill(child, SIGKILL);
  while (waitpid(child, NULL, 0) < 0 && errno == EINTR) {
  }
  raise(SIGKILL);
}

static char Load(const char* file) {
  void* module = dlopen(file, RTLD_NOW | RTLD_LOCAL);
  if (!module) return '0';
  CallStartEntries(module);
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
