#include "document/GmLibrary.h"

#include <dlfcn.h>

namespace qm {

namespace {

TGmLibrary library;

}  // namespace

bool LoadGmLibrary() {
  // By its name first, as the system's loader finds a linked library; then where the
  // build found it. Global, as a linked library's symbols are: its coder modules and
  // the libraries it loads resolve against it as before.
  void* handle = ::dlopen(QM_GM_LIBRARY_NAME, RTLD_NOW | RTLD_GLOBAL);
  if (!handle) handle = ::dlopen(QM_GM_LIBRARY_PATH, RTLD_NOW | RTLD_GLOBAL);
  if (!handle) return false;
  TGmLibrary bound;
#define QM_GM_BIND(name)                                                          \
  bound.name = reinterpret_cast<decltype(bound.name)>(::dlsym(handle, #name)); \
  if (!bound.name) return false;
  QM_GM_FUNCTIONS(QM_GM_BIND)
#undef QM_GM_BIND
  library = bound;
  return true;
}

const TGmLibrary& Gm() { return library; }

}  // namespace qm
