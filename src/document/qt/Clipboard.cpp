#include "document/qt/Clipboard.h"

#include <QBuffer>
#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QMimeData>
#include <QThreadPool>
#include <unistd.h>
#include <QPainter>
#include <QRandomGenerator>
#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <memory>

#include "document/Resample.h"
#include "document/qt/SelectionMask.h"
#include "pixel/Blend.h"
#include "pixel/ImgUtils.h"
#include "pixel/Mask.h"
#include "pixel/PixelFormat.h"
#include "pixel/RectUtils.h"
#include "platform/core/Messages.h"
#include "platform/core/Parallel.h"
#include "platform/texts/Format.h"
#include "platform/texts/UiTexts.h"

namespace qm {
namespace {

QClipboard* SystemClipboard() { return QGuiApplication::clipboard(); }

const QString kPng = QStringLiteral("image/png");
const QString kBmp = QStringLiteral("image/bmp");

// The types that carry a picture whole, in the order a paste asks for them. Any other
// type a program offers may be smaller (an icon holds at most 256 x 256 pixels), grey,
// fewer colours or lossy: it is taken only when the program offers none of these.
const QStringList& WholePictureTypes() {
  static const QStringList types{kPng,
                                 kBmp,
                                 QStringLiteral("image/x-bmp"),
                                 QStringLiteral("image/x-MS-bmp"),
                                 QStringLiteral("image/tiff"),
                                 QStringLiteral("image/x-portable-pixmap")};
  return types;
}

// A PNG's deflate level for the clipboard (of 0..9, as the toolkit's quality maps it):
// level 1 writes a 24-megapixel photograph in about a second, where the default level
// took several.
constexpr int kClipboardPngQuality = 85;

QByteArray Encoded(const QImage& image, const QString& type) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, type == kPng ? "png" : "bmp");
  if (type == kPng) writer.setQuality(kClipboardPngQuality);
  if (!writer.write(image)) bytes.clear();
  return bytes;
}

// Our copy on the clipboard: the picture, offered whole as PNG and as BMP, beside our
// token. No other picture type is listed: a picture set as the toolkit's image is
// offered in every type it can write, icons among them, and a program whose whole
// transfer failed took a 256-pixel icon instead. The PNG is written beside the work
// from the copy on: a program that asks for it waits a few seconds at most for the
// first byte, less than a large picture takes to write on a busy machine. The BMP is
// written when asked: it is the pixels as they are.
class TClipboardPicture final : public QMimeData {
 public:
  explicit TClipboardPicture(QImage image) : image_(std::move(image)), png_(std::make_shared<TPng>()) {
    // A copy made just before the program ends is written before the toolkit goes: its
    // image writers need the application still there.
    static const bool waitsAtEnd = [] {
      qAddPostRoutine([] { QThreadPool::globalInstance()->waitForDone(); });
      return true;
    }();
    (void)waitsAtEnd;
    // the writing holds what it needs: a copy replaced meanwhile does not wait for it
    QThreadPool::globalInstance()->start([png = png_, shown = image_] {
      QByteArray bytes = Encoded(shown, kPng);
      const std::lock_guard<std::mutex> lock(png->Mutex);
      png->Bytes = std::move(bytes);
      png->Done = true;
      png->Written.notify_all();
    });
  }
  const QImage& Image() const { return image_; }

  QStringList formats() const override {
    QStringList list{kPng, kBmp};
    for (const QString& f : QMimeData::formats())
      if (!list.contains(f)) list << f;
    return list;
  }
  bool hasFormat(const QString& type) const override { return formats().contains(type); }

 protected:
  QVariant retrieveData(const QString& type, QMetaType metaType) const override {
    if (type == kBmp) {
      if (bmp_.isEmpty()) bmp_ = Encoded(image_, kBmp);
      return bmp_;
    }
    if (type == kPng) {
      std::unique_lock<std::mutex> lock(png_->Mutex);
      png_->Written.wait(lock, [this] { return png_->Done; });
      return png_->Bytes;
    }
    return QMimeData::retrieveData(type, metaType);
  }

 private:
  struct TPng {
    std::mutex Mutex;
    std::condition_variable Written;
    bool Done = false;
    QByteArray Bytes;
  };
  QImage image_;
  std::shared_ptr<TPng> png_;
  mutable QByteArray bmp_;
};

// How many times a paste asks for a whole picture before it says it could not have it.
constexpr int kTransferRounds = 3;

// The most bytes a picture read from the clipboard may take decoded (4 per pixel): a
// quarter of the memory, as for a picture opened from a file.
uint64_t ClipboardPictureBudget() {
  const long pages = ::sysconf(_SC_PHYS_PAGES), pageSize = ::sysconf(_SC_PAGE_SIZE);
  const uint64_t memory = pages > 0 && pageSize > 0 ? uint64_t(pages) * uint64_t(pageSize) : uint64_t(4) << 30;
  return memory / 4;
}

// The most pixels a picture may have in all (its bytes are counted by an int).
constexpr uint64_t kMaxClipboardPixels = (uint64_t(1) << 31) - 1;

// Why a picture of this size cannot be pasted, in the words the size dialogs use;
// empty when it can.
std::string PictureSizeRefusal(int64_t width, int64_t height) {
  const uint64_t pixels = uint64_t(width) * uint64_t(height);
  if (width > kMaxBitmapSide || height > kMaxBitmapSide || pixels > kMaxClipboardPixels)
    return Format(TextId::TrFixFmtSizeBeyond, {width, height, kMaxBitmapSide, int64_t(kMaxClipboardPixels)});
  if (pixels * 4 > ClipboardPictureBudget())
    return Format(TextId::TrFixFmtSizeTooLarge, {width, height, int64_t(ClipboardPictureBudget() >> 20)});
  return {};
}

// The size a picture's bytes declare. A PNG's is read from its header: the PNG library
// refuses to read a side past a million pixels, so its reader tells no size then.
QSize DeclaredSize(const QByteArray& bytes, QImageReader& reader) {
  static const QByteArray pngStart("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
  if (bytes.size() >= 24 && bytes.startsWith(pngStart)) {
    auto be32 = [&bytes](int at) {
      const auto* b = reinterpret_cast<const uchar*>(bytes.constData()) + at;
      return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | uint32_t(b[3]);
    };
    const uint32_t w = be32(16), h = be32(20);
    // (a PNG's side is at most 2^31 - 1; a header past it is read as that)
    const auto side = [](uint32_t v) { return int(std::min<uint32_t>(v, uint32_t(INT32_MAX))); };
    return QSize(side(w), side(h));
  }
  return reader.size();
}

// A picture's bytes in the clipboard type given, decoded; null when they do not read,
// or when the picture is larger than a picture may be (refusal then says why).
QImage DecodePicture(const QByteArray& bytes, const QString& type, std::string& refusal) {
  if (bytes.isEmpty()) return QImage();
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, type.mid(type.indexOf(u'/') + 1).toLatin1());
  reader.setDecideFormatFromContent(true);
  const QSize size = DeclaredSize(bytes, reader);
  if (!size.isValid() || size.isEmpty()) return QImage();
  refusal = PictureSizeRefusal(size.width(), size.height());
  if (!refusal.empty()) return QImage();
  // the toolkit's own limit (128 MB) would refuse a photograph of 40 megapixels
  const uint64_t pixels = uint64_t(size.width()) * uint64_t(size.height());
  const int needMb = int(pixels * 4 / (1 << 20)) + 1;
  if (QImageReader::allocationLimit() != 0 && QImageReader::allocationLimit() < needMb)
    QImageReader::setAllocationLimit(needMb);
  return reader.read();
}

// A token no other copy, of this process or another, carries.
QByteArray NewToken() {
  static quint64 serial = 0;
  return QByteArray::number(QCoreApplication::applicationPid()) + '-' + QByteArray::number(++serial) + '-' +
         QByteArray::number(QRandomGenerator::system()->generate64(), 16);
}

// The bitmap handed to a QImage that frees it with its last copy: the clipboard keeps
// the pixels without copying them once more.
QImage ImageTakingBitmap(TBitmap&& bmp) {
  auto* held = new TBitmap(std::move(bmp));
  return QImage(held->Bits(), held->Width(), held->Height(), qsizetype(held->Stride()), QImage::Format_BGR888,
                [](void* p) { delete static_cast<TBitmap*>(p); }, held);
}

// A 24-bit bitmap of a picture, laid over white where it is translucent.
TBitmap BitmapOfImage(QImage img) {
  if (img.isNull()) return TBitmap();
  if (img.hasAlphaChannel()) {
    QImage flat(img.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    QPainter p(&flat);
    p.drawImage(0, 0, img);
    p.end();
    img = std::move(flat);
  }
  if (img.format() != QImage::Format_BGR888) img = img.convertToFormat(QImage::Format_BGR888);
  TBitmap out(img.width(), img.height(), pf24bit, clWhite);
  const size_t n = size_t(img.width()) * 3;
  ParallelRows(0, img.height(), int64_t(img.width()) * img.height(), [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) std::memcpy(out.ScanLine(y), img.constScanLine(y), n);
  });
  return out;
}

// The part r (clipped) of a bitmap, 24-bit.
TBitmap CopyPart(const TBitmap& src, TRect r) {
  ClipRectToBitmap(r, src);
  if (r.IsEmpty()) return TBitmap();
  if (r == GetBitmapRect(src) && src.PixelFormat() == pf24bit) return src.Clone();
  TBitmap out(r.Width(), r.Height(), pf24bit, clBlack);
  CopyBitmapRect(src, GetBitmapRect(src), out, -r.Left, -r.Top, GetBitmapRect(out));
  return out;
}

// The selection mask over r (active layer or image coordinates), its edges ramped over
// 33 pixels.
TBitmap FeatheredMask(std::unique_ptr<TBitmap> mask) {
  if (!mask) return TBitmap();
  RampMaskEdges(*mask, UnboundedRect, 33);
  return std::move(*mask);
}

}  // namespace

TClipboardData& ClipboardData() {
  static TClipboardData* record = new TClipboardData;  // kept until the process ends
  return *record;
}

bool IsOwnClipboard(const TClipboardData& record) {
  if (!record.Valid || record.Token.isEmpty()) return false;
  QClipboard* cb = SystemClipboard();
  const QMimeData* data = cb ? cb->mimeData() : nullptr;
  if (!data) return false;
  // When another program owns the clipboard, its format list answers without a
  // transfer of the picture.
  if (!cb->ownsClipboard() && !data->hasFormat(kClipboardTokenFormat)) return false;
  return data->data(kClipboardTokenFormat) == record.Token;
}

void ResetClipboardData(TClipboardData& record) {
  record.Mask = TBitmap();
  record.TransparentColor = clNone;
  record.Valid = false;
  record.Token.clear();
}

void ClearClipboardData(TClipboardData& record) {
  if (QClipboard* cb = SystemClipboard()) cb->clear();
  ResetClipboardData(record);
}

void WatchClipboard(TClipboardData& record, QObject* context) {
  QClipboard* cb = SystemClipboard();
  if (!cb) return;
  QObject::connect(cb, &QClipboard::dataChanged, context, [&record] {
    if (!IsOwnClipboard(record)) ResetClipboardData(record);
  });
}

void StoreMaskFrom(TClipboardData& record, const TBitmap& bitmap) {
  if (bitmap.Transparent && !bitmap.Empty()) {
    record.TransparentColor = bitmap.EffectiveTransparentColor();
    if (record.Mask.Empty()) record.Mask = TBitmap(bitmap.Width(), bitmap.Height(), pf24bit, clBlack);
    ExcludeColorFromMask(bitmap, record.Mask, record.TransparentColor, 0, UnboundedRect);
  } else {
    record.TransparentColor = clNone;
  }
  record.Valid = true;
}

void CopyBitmapWithMask(TClipboardData& record, TBitmap&& bitmap, TBitmap&& mask) {
  if (bitmap.Empty()) {
    ClearClipboardData(record);
    return;
  }
  if (bitmap.PixelFormat() != pf24bit) {
    TBitmap bits;
    DrawGraphicOnTransparentColor(bitmap, bits);
    bitmap = std::move(bits);
  }
  if (!mask.Empty() && mask.PixelFormat() != pf24bit) mask.SetPixelFormat(pf24bit);
  if (!mask.Empty() && (mask.Width() != bitmap.Width() || mask.Height() != bitmap.Height())) mask = TBitmap();
  ResetClipboardData(record);
  record.Mask = std::move(mask);
  StoreMaskFrom(record, bitmap);
  record.Token = NewToken();
  bitmap.Transparent = false;
  auto* data = new TClipboardPicture(ImageTakingBitmap(std::move(bitmap)));
  data->setData(kClipboardTokenFormat, record.Token);
  if (QClipboard* cb = SystemClipboard()) cb->setMimeData(data);
  else delete data;
}

void CopyBitmapWithMask(TClipboardData& record, const TBitmap* bitmap, const TBitmap* mask) {
  CopyBitmapWithMask(record, bitmap ? bitmap->Clone() : TBitmap(), mask ? mask->Clone() : TBitmap());
}

bool CopySelection(TLayerHost& host, TClipboardData& record) {
  TLayeredImage* image = host.ActiveImage();
  TLayerItem* layer = image ? image->GetActiveLayer() : nullptr;
  TRect r = GetWorkRect(host);
  if (layer) ClipRectToBitmap(r, layer->Image);
  if (!layer || r.IsEmpty()) {
    ClearClipboardData(record);
    return false;
  }
  TBitmap source = CopyPart(layer->Image, r);
  source.Transparent = layer->Image.Transparent;
  source.TransparentColor = layer->Image.TransparentColor;
  TBitmap mask;
  if (HasUsableSelection(host, false)) {
    mask = FeatheredMask(BuildSelectionMask(host, r, host.ActiveSelection()->Inverted));
    if (!layer->Mask.Empty()) MergeRectMax(layer->Mask, mask, -r.Left, -r.Top, UnboundedRect);
  } else if (!layer->Mask.Empty()) {
    mask = CopyPart(layer->Mask, r);
  }
  CopyBitmapWithMask(record, std::move(source), std::move(mask));
  return true;
}

bool CopyMerged(TLayerHost& host, TClipboardData& record) {
  TLayeredImage* image = host.ActiveImage();
  if (!image || image->GetLayerCount() == 0) {
    ClearClipboardData(record);
    return false;
  }
  const TBitmap& composed = image->UpdatedComposition();
  const TSelectionOverlay* sel = host.ActiveSelection();
  TRect r = sel && sel->Visible && !sel->Inverted ? sel->SelRect : GetBitmapRect(composed);
  ClipRectToBitmap(r, composed);
  if (r.IsEmpty()) {
    ClearClipboardData(record);
    return false;
  }
  TBitmap mask;
  if (HasUsableSelection(host, false)) mask = FeatheredMask(BuildMergedSelectionMask(host, r, sel->Inverted));
  CopyBitmapWithMask(record, CopyPart(composed, r), std::move(mask));
  return true;
}

void ReadClipboardImage(TClipboardData& record, TBitmap& bitmap, bool keepMask) {
  QClipboard* cb = SystemClipboard();
  const QMimeData* data = cb ? cb->mimeData() : nullptr;
  bitmap = TBitmap();
  if (!data) return;
  if (const auto* own = dynamic_cast<const TClipboardPicture*>(data)) {
    bitmap = BitmapOfImage(own->Image());
  } else {
    // Another program's picture, or our copy made in another of our windows: a type
    // that carries it whole, or nothing but a word why.
    bool wholeOffered = false;
    QImage picture;
    // Our copy in another process writes BMP at once, where PNG takes it a while.
    QStringList types = WholePictureTypes();
    if (data->hasFormat(QString::fromLatin1(kClipboardTokenFormat))) types.move(types.indexOf(kBmp), 0);
    // A transfer that failed (its owner, busy, answered too late) is asked again: the
    // owner has its bytes ready by then.
    // A picture larger than a picture may be is refused at once, with the reason.
    std::string refusal;
    for (int round = 0; round < kTransferRounds && picture.isNull() && refusal.empty(); ++round)
      for (const QString& type : types) {
        if (!data->hasFormat(type)) continue;
        wholeOffered = true;
        picture = DecodePicture(data->data(type), type, refusal);
        if (!picture.isNull() || !refusal.empty()) break;
      }
    // Offered in no whole type: the other picture types, read as the whole ones are
    // (the toolkit's own reading refuses a large picture without saying so).
    if (!wholeOffered)
      for (const QString& type : data->formats()) {
        if (!type.startsWith(QLatin1String("image/"))) continue;
        picture = DecodePicture(data->data(type), type, refusal);
        if (!picture.isNull() || !refusal.empty()) break;
      }
    if (!refusal.empty()) {
      ShowMessageDialog(refusal, mtWarning, mbOK);
      return;
    }
    if (!wholeOffered && picture.isNull() && data->hasImage()) picture = qvariant_cast<QImage>(data->imageData());
    if (picture.isNull()) {
      if (wholeOffered || data->hasImage())
        ShowMessageDialog(Tr(wholeOffered ? TextId::GetTrDlgClipboardNotWhole : TextId::GetTrDlgMain3), mtWarning, mbOK);
      return;
    }
    bitmap = BitmapOfImage(std::move(picture));
  }
  if (keepMask && bitmap.Transparent) StoreMaskFrom(record, bitmap);
}

void GetClipboardImageAndMask(TClipboardData& record, TBitmap& bitmap, TBitmap& mask) {
  ReadClipboardImage(record, bitmap, true);
  mask = TBitmap();
  if (bitmap.Empty() || !IsOwnClipboard(record)) return;
  if (!record.Mask.Empty() && record.Mask.Width() == bitmap.Width() && record.Mask.Height() == bitmap.Height())
    mask = record.Mask.Clone();
  bitmap.TransparentColor = record.TransparentColor;
  bitmap.Transparent = record.TransparentColor != clNone;
}

void ReadClipboardHalves(TClipboardData& record, TBitmap& left, TBitmap& right) {
  TBitmap picture;
  ReadClipboardImage(record, picture, false);
  const int half = picture.Width() / 2;
  left = CopyPart(picture, TRect{0, 0, half, picture.Height()});
  right = CopyPart(picture, TRect{half, 0, picture.Width(), picture.Height()});
}

void ReadClipboardOnColour(TLayerHost& host, TClipboardData& record, TBitmap& bitmap, TBitmap& picture) {
  ReadClipboardImage(record, picture, false);
  bitmap = picture.Empty() ? TBitmap()
                           : TBitmap(picture.Width(), picture.Height(), pf24bit, ColorToRGB(host.ForegroundColor()));
}

bool ClipboardHasImage() {
  QClipboard* cb = SystemClipboard();
  const QMimeData* data = cb ? cb->mimeData() : nullptr;
  if (!data) return false;
  if (data->hasImage() || dynamic_cast<const TClipboardPicture*>(data)) return true;
  const QStringList offered = data->formats();
  return std::any_of(WholePictureTypes().begin(), WholePictureTypes().end(),
                     [&offered](const QString& type) { return offered.contains(type); });
}

bool PasteIntoSelection(TLayerHost& host, TClipboardData& record, bool fit) {
  TLayeredImage* image = host.ActiveImage();
  TLayerItem* layer = image ? image->GetActiveLayer() : nullptr;
  const TSelectionOverlay* sel = host.ActiveSelection();
  if (!layer || layer->Image.Empty()) return false;
  TBitmap picture, mask;
  GetClipboardImageAndMask(record, picture, mask);
  if (picture.Empty()) return false;
  const TRect work = GetWorkRect(host);
  if (work.IsEmpty()) return false;
  if (fit) {
    int w = picture.Width(), h = picture.Height();
    FitSizeProportional(w, h, work.Width(), work.Height());
    if (w != picture.Width() || h != picture.Height()) {
      Resample(picture, w, h, TResampleFilter::Triangle, picture);
      if (!mask.Empty() && !Resample(mask, picture.Width(), picture.Height(), TResampleFilter::Triangle, mask))
        mask = TBitmap();
    }
  }
  TRect placed = GetBitmapRect(picture);
  AlignRectInRect(placed, work, alCenter);
  // The selection mask covers the working rectangle as far as it lies on the layer.
  TRect covered = work;
  ClipRectToBitmap(covered, layer->Image);
  std::unique_ptr<TBitmap> selMask = BuildSelectionMask(host, covered, sel && sel->Inverted);
  if (!selMask) return false;
  if (sel && sel->Visible && sel->ShapeKind != ssRect && host.SelectionSmoothing() != selSmoothNone)
    RampMaskEdges(*selMask, UnboundedRect, 33);
  if (mask.Empty()) mask = TBitmap(picture.Width(), picture.Height(), pf24bit, clBlack);
  MergeRectMax(*selMask, mask, covered.Left - placed.Left, covered.Top - placed.Top, UnboundedRect);
  CopyBitmapRectMasked(picture, GetBitmapRect(picture), layer->Image, placed.Left, placed.Top, covered, 100, mask);
  image->InvalidateLayerRect(image->LayerRectToImageRect(covered));
  host.LayerStackChanged(TLayerChange::Changed, image->ActiveIndex());
  return true;
}

}  // namespace qm
