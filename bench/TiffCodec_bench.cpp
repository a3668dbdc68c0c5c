// Reading an uncompressed 24 MP TIFF: our libtiff reader (into our bitmap) against
// GraphicsMagick's reader (into its own image).
#include <fstream>

#include "CodecBench.h"
#include "imagefiles/TiffCodec.h"
#include "imagefiles/ImageFileUtils.h"

#include "GmBench.h"

namespace qm::bench {
namespace {

// Writes the shared photo once as an uncompressed TIFF through GraphicsMagick, so both readers
// below parse the same bytes; later calls only return the stored path.
const std::string& PhotoTiff() {
  static const std::string path = [] {
    const std::string p = CodecFolder() + "/photo.tif";
    ImageInfo* info = CloneImageInfo(nullptr);
    std::snprintf(info->magick, sizeof info->magick, "TIFF");
    info->compression = NoCompression;
    Image* image = ToGM(Photo());
    std::snprintf(image->magick, sizeof image->magick, "TIFF");
    image->compression = NoCompression;
    ExceptionInfo ex;
    GetExceptionInfo(&ex);
    size_t length = 0;
    void* blob = ImageToBlob(info, image, &length, &ex);
    // The temporary stream writes all length bytes of the blob and closes the file at the end of
    // this statement, before the blob is freed.
    std::ofstream(p, std::ios::binary).write(static_cast<const char*>(blob), std::streamsize(length));
    MagickFree(blob);
    DestroyExceptionInfo(&ex);
    DestroyImageInfo(info);
    return p;
  }();
  return path;
}

QM_BENCH("TIFF read, uncompressed 24 MP", kOurs, kPhotoBytes, [](benchmark::State& st) {
  const std::string& file = PhotoTiff();
  for (auto _ : st) {
    // A fresh bitmap each pass, so every timed read also allocates its pixels.
    TBitmap out;
    ReadTiffFile(file, out);
    benchmark::DoNotOptimize(out.Bits());
  }
});

// The same file, read by GraphicsMagick through the shared timing helper.
QM_BENCH("TIFF read, uncompressed 24 MP", kGM, kPhotoBytes,
         [](benchmark::State& st) { TimeGraphicsMagickRead(st, "TIFF", PhotoTiff()); });

}  // namespace
}  // namespace qm::bench
