#pragma once
// JPEG through libjpeg(-turbo): decoding into 24-bit bitmaps, at full size or at a
// reduced scale for previews, and encoding with a quality and the progressive mode.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "imagefiles/PictureLimit.h"
#include "platform/core/Bitmap.h"

namespace qm {

struct TJpegWriteOptions {
  int Quality = 90;  // 1..100 (values outside are clamped)
  bool Progressive = false;
};

// Decoding scale for a frame size: 0 full, 1 half, 2 quarter, 3 eighth.
using TJpegScaleChooser = std::function<int(int width, int height)>;

// Decodes a JPEG file (or a JPEG held in memory) into a 24-bit bitmap (grey, CMYK and
// YCCK pictures are converted). The chooser, when given, picks the scale from the frame
// size read from the header; storedWidth/storedHeight receive that frame size. Throws
// EInvalidGraphic on any error, and on a picture the data gives only in part (it ends
// inside a scan, or is corrupt); EPictureTooLarge beyond the options' limit (the
// decoded picture, or the coefficients a file of several scans keeps). Out is untouched
// then. libjpeg's other warnings go to the options' warnings.
void ReadJpegFile(const std::string& fileName, TBitmap& out, const TJpegScaleChooser& chooser = {},
                  int* storedWidth = nullptr, int* storedHeight = nullptr, const TDecodeOptions& options = {});

// What the readers above make of a JPEG stream another library decodes through
// libjpeg (a strip or tile of a TIFF file, the tables the file keeps apart read first):
// empty when the stream gives every pixel, else libjpeg's words for the error or the
// first warning the readers above fail on. Such a library hands on only the first
// warning of each stream, and a premature end loses pixels or not by the scans: the
// stream is decoded again, at an eighth of its size, to see every warning. Throws
// EPictureTooLarge when its frame is beyond the limit.
std::string JpegStreamDamage(const uint8_t* tables, size_t tablesSize, const uint8_t* data, size_t size,
                             const TPictureLimit& limit);

class TJpegEncodeAhead;

// Encodes the bitmap (any pixel format; a 32-bit bitmap's alpha is dropped) into a
// JPEG file, created or replaced. Throws EInvalidGraphic on an empty bitmap or any
// error of the encoder or of the file. With an encoding ahead begun on the same pixels
// and options, its bytes are written instead of encoding them again.
void WriteJpegFile(const std::string& fileName, const TBitmap& bmp, const TJpegWriteOptions& options,
                   TJpegEncodeAhead* ahead = nullptr);
// The same JPEG made in memory: the bytes WriteJpegFile would write.
std::vector<uint8_t> WriteJpegMemory(const TBitmap& bmp, const TJpegWriteOptions& options);
// What the file of these options would look like and weigh: out (made 24-bit of the
// bitmap's size, its rows reused when it already is) receives the pixels a decoder of
// the file shows, and the result is the file's bytes (WriteJpegMemory's). Made on
// EngineThreads() threads. Throws EInvalidGraphic; out may then be half-written.
std::vector<uint8_t> JpegPreview(const TBitmap& bmp, const TJpegWriteOptions& options, TBitmap& out);

// A bitmap's JPEG encoded ahead on a thread of its own, while the caller does other
// work before it saves the bitmap (a scanner's page is encoded while its window is
// brought up to date); the save's WriteJpegFile then writes those bytes. The stages of
// the save (the shell's checks before and after, the temporary file and its rename,
// the metadata) still run on the caller's thread, in their order; only the encoder's
// work moves, and its bytes are those the save would have made.
//
// An encoding ahead is taken by a write of the same pixels (the same buffer, size,
// stride and format, given no write access since Start: see TBitmap::WatchWrites)
// with the same options; anything else is encoded as usual. From Start until the
// encoding is over (Wait) nothing frees or writes the bitmap's pixels. A failure of
// the encoding ahead is not reported: the write encodes again and reports its own. Its
// members are called from one thread.
class TJpegEncodeAhead {
 public:
  TJpegEncodeAhead() = default;
  // Waits for an encoding still running.
  ~TJpegEncodeAhead();
  TJpegEncodeAhead(const TJpegEncodeAhead&) = delete;
  TJpegEncodeAhead& operator=(const TJpegEncodeAhead&) = delete;

  // Starts encoding a 24- or 32-bit bitmap, when the engine may use more than one
  // thread (nothing otherwise: the write encodes on its own thread, as the thread count
  // asks); what an earlier start made is dropped.
  void Start(const TBitmap& bmp, const TJpegWriteOptions& options);
  // Waits until the encoding is over: the pixels are read no more.
  void Wait() { Join(); }
  // The file's bytes for that bitmap and those options, once the encoding is over:
  // true when they were taken (they are then no longer held).
  bool Take(const TBitmap& bmp, const TJpegWriteOptions& options, std::vector<uint8_t>& bytes);
  // Forgets the encoding, waiting for it first.
  void Drop();

 private:
  void Join();

  std::thread thread_;
  const uint8_t* bits_ = nullptr;  // null: nothing started
  int width_ = 0, height_ = 0;
  ptrdiff_t stride_ = 0;
  TPixelFormat format_ = pf24bit;
  int quality_ = 0;
  bool progressive_ = false;
  std::vector<uint8_t*> rows_;
  bool failed_ = false;  // (written by the thread, read once it is joined)
  std::vector<uint8_t> bytes_;
};

// The program's JPEG picture: decodes at a reduced scale when Preview is set, and
// keeps the size stored in the file either way.
class TJpegImage2 {
 public:
  bool Preview = false;
  TDecodeOptions Options;
  int StoredWidth = 0, StoredHeight = 0;
  TBitmap Picture;
  // Throws EInvalidGraphic.
  void LoadFromFile(const std::string& fileName);
};

}  // namespace qm
