#pragma once
// GraphicsMagick, loaded the first time the program needs it rather than with the
// program. Linked, the library and the forty-odd it brings (the codecs of formats we
// hand it and their own dependencies, some of which time the processor's clock as they
// start) took 12 ms of every start before main (--help in 52 ms instead of 40 on the
// development machine, busy), on the way to the first window and to the decoding of a
// picture named on the command line; the start itself never calls it.
// EnsureGraphicsMagick (Resample.h) loads and starts it.
//
// Include this header after ours: GraphicsMagick's headers define macros of their own.
#include <magick/api.h>

#include "platform/core/Parallel.h"

namespace qm {

// The functions of the library the program calls.
#define QM_GM_FUNCTIONS(X)                                                                                      \
  X(AcquireImagePixels)                                                                                         \
  X(AllocateImage)                                                                                              \
  X(BlobToImage)                                                                                                \
  X(CloneImageInfo)                                                                                             \
  X(CopyException)                                                                                              \
  X(DestroyExceptionInfo)                                                                                       \
  X(DestroyImage)                                                                                               \
  X(DestroyImageInfo)                                                                                           \
  X(DestroyImageList)                                                                                           \
  X(DispatchImage)                                                                                              \
  X(GetExceptionInfo)                                                                                           \
  X(InitializeMagickEx)                                                                                         \
  X(MagickAllocFunctions)                                                                                       \
  X(PingBlob)                                                                                                   \
  X(ResizeImage)                                                                                                \
  X(SetImagePixels)                                                                                             \
  X(SetImagePixelsEx)                                                                                           \
  X(SetMagickResourceLimit)                                                                                     \
  X(SetMonitorHandler)                                                                                          \
  X(SyncImagePixels)                                                                                            \
  X(SyncImagePixelsEx)                                                                                          \
  X(TransformColorspace)                                                                                        \
  X(WriteImage)

struct TGmLibrary {
#define QM_GM_FIELD(name) decltype(&::name) name = nullptr;
  QM_GM_FUNCTIONS(QM_GM_FIELD)
#undef QM_GM_FIELD
};

// Loads the library and binds its functions: true when every one was found. Called
// once, by EnsureGraphicsMagick; the library stays loaded for the process.
bool LoadGmLibrary();

// The library's functions, once EnsureGraphicsMagick has returned true.
const TGmLibrary& Gm();

// The library's progress handler (installed by EnsureGraphicsMagick): it fails a call
// made under a TGmStoppableCall once that call's stop is asked. The library reports
// about a hundred times a call, from whichever of its threads, with the exception
// record the call was given.
MagickPassFail OnGmProgress(const char* text, magick_int64_t quantum, magick_uint64_t span, ExceptionInfo* ex);

// While it lives, the library's calls given ex fail once cancel is asked (nothing for a
// null cancel).
class TGmStoppableCall {
 public:
  TGmStoppableCall(const ExceptionInfo* ex, const TCancel* cancel);
  ~TGmStoppableCall();
  TGmStoppableCall(const TGmStoppableCall&) = delete;
  TGmStoppableCall& operator=(const TGmStoppableCall&) = delete;

 private:
  const ExceptionInfo* ex_;
};

}  // namespace qm
