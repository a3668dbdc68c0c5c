#include "extensions/PluginCall.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "document/LayeredImage.h"
#include "document/Undo.h"
#include "document/qt/SelectionMask.h"
#include "extensions/PluginFault.h"
#include "pixel/Blend.h"
#include "pixel/ImgUtils.h"
#include "pixel/Mask.h"
#include "pixel/Thumbnail.h"
#include "platform/core/Colors.h"
#include "platform/texts/TextUtils.h"
#include "platform/texts/UiTexts.h"
#include "shell/services/LayerChange.h"
#include "shell/services/ShellServices.h"
#include "views/DocumentWindow.h"
#include "views/SelectionControl.h"

namespace qm {

// The state the callbacks share for one call.
struct TPluginCall::TState {
  TShellServices& Services;
  const TPluginSetup& Setup;
  TLayerRun* Change;
  QxlPluginHost Record{};
  std::string LanguageCode, LanguageName;
  // The change's layer mask as it was when the call began (a step holding the mask is
  // widened from it).
  TBitmap MaskBefore;
  bool MaskBeforeTaken = false;
  // The plug-in's first window, a form or a native window.
  QPointer<QWidget> WindowForm;
  QPointer<QWindow> WindowNative;
  // The stand-ins of the native windows shown (freeing one leaves its window alone).
  std::vector<std::unique_ptr<QWindow>> Natives;
  // The main window hidden or minimised by the plug-in.
  bool MainHidden = false, MainMinimised = false;

  TState(TShellServices& services, const TPluginSetup& setup, TLayerRun* change)
      : Services(services), Setup(setup), Change(change) {}

  // --- The active document ---------------------------------------------------------
  TLayeredImage* Image() { return Services.LayerHost().ActiveImage(); }
  TLayerItem* ActiveLayer() {
    TLayeredImage* image = Image();
    return image ? image->GetActiveLayer() : nullptr;
  }
  // The active layer when it is a bitmap layer with pixels.
  TLayerItem* BitmapLayer() {
    TLayerItem* layer = ActiveLayer();
    return layer && layer->LayerType == ltBitmap && !layer->Image.Empty() ? layer : nullptr;
  }
  TLayerItem* Background() {
    TLayeredImage* image = Image();
    return image && image->GetLayerCount() > 0 ? &image->Layers[0] : nullptr;
  }
  // The working rectangle in the active layer, clipped to its bitmap.
  TRect WorkRect(const TBitmap& bitmap) {
    TRect r = Services.GetWorkRect();
    ClipRectToBitmap(r, bitmap);
    return r;
  }
  bool SelectionShown() {
    TSelectionOverlay* sel = Services.LayerHost().ActiveSelection();
    return Image() && sel && sel->Visible;
  }
  // The change's step while it stands as the current step of the active document.
  TUndoLayerItem* Step() {
    if (!Change || !Change->Step) return nullptr;
    TUndoList* history = Services.GetActiveHistory();
    return history && history->GetCurrentUndoStep() == Change->Step ? Change->Step : nullptr;
  }

  // Whether the layer may be written over r (its coordinates; a null r for the whole
  // layer) so that the change's step gives it back: without a change, always; within
  // one, only the step's layer, whose rectangle step grows to r from the copies taken
  // before the change.
  bool MayWrite(TLayerItem& layer, const TRect* r = nullptr) {
    if (!Change) {
      Keep(layer);
      NoteUnrecorded();
      return true;
    }
    TUndoLayerItem* step = Step();
    if (!step || step->Layer != &layer) return false;
    if (step->Mode != umRect) return true;
    TRect want = r ? *r : GetBitmapRect(layer.Image);
    ClipRectToBitmap(want, layer.Image);
    const TRect grown = UnionRect(step->Rect, want);
    if (grown == step->Rect) return true;
    const TBitmap& source = Change->Source;
    if (source.Width() != layer.Image.Width() || source.Height() != layer.Image.Height()) return false;
    if (step->Which != uwMask) step->ImageSnap.Snapshot(&source, grown);
    if (step->Which != uwImage) step->MaskSnap.Snapshot(MaskBeforeTaken ? &MaskBefore : &layer.Mask, grown);
    step->Rect = grown;
    return true;
  }

  // A run without a change (an import, export or tool plug-in) writes beside the
  // history: the document is marked changed when the run ends, so that closing it asks
  // to save it; a run that faults or is stopped has its writes given back instead.
  void NoteUnrecorded() {
    if (Change) return;
    TNewImgForm* window = Services.GetActiveImgForm();
    if (window && std::find(Unrecorded.begin(), Unrecorded.end(), window) == Unrecorded.end())
      Unrecorded.emplace_back(window);
  }
  std::vector<QPointer<TNewImgForm>> Unrecorded;
  // What a run without a change wrote over, as it was: each layer before its first
  // write (the lent rows' from the start), and the document's own values.
  struct TKept {
    TLayerItem* Layer;
    TBitmap Image, Mask;
  };
  std::vector<TKept> Kept;
  void Keep(TLayerItem& layer) {
    if (Change) return;
    for (const TKept& k : Kept)
      if (k.Layer == &layer) return;
    Kept.push_back(TKept{&layer, layer.Image.Clone(), layer.Mask.Clone()});
  }
  QPointer<TNewImgForm> StartWindow;
  int ColorCountBefore = 0;
  double ResolutionBefore[2] = {0, 0};
  bool GivenBack = false;
  // The rows lent to the run.
  TBitmap* LentRows = nullptr;

  // --- The bitmaps made for the plug-in (freed at the latest with the call) --------
  std::vector<std::unique_ptr<TBitmap>> Made;
  TBitmap* MadeBitmap(const void* host) {
    for (const std::unique_ptr<TBitmap>& b : Made)
      if (b.get() == host) return b.get();
    return nullptr;
  }

  // --- Repaint ----------------------------------------------------------------------
  void Repaint(const TLayerItem& layer, TRect r) {
    TLayeredImage* image = Image();
    if (!image) return;
    if (&layer == image->GetActiveLayer()) image->InvalidateLayerRect(image->LayerRectToImageRect(r));
    else image->InvalidateImage();
    Services.RepaintActiveImage();
  }
  void RepaintAll() {
    if (TLayeredImage* image = Image()) image->InvalidateImage();
    Services.RepaintActiveImage();
  }

  // --- Locks and windows --------------------------------------------------------------
  void ClearLocks() {
    Services.SetActiveToolDialog(nullptr);
    Services.SetShellLock(nullptr);
    Services.EnableShell(nullptr);
  }
  void ApplyLock(int mode) {
    ClearLocks();
    if (!Image()) mode = 0;
    QWidget* main = Services.MainWindow();
    if (mode == 0) Services.EnableShell(main);
    else if (mode == 1) Services.SetShellLock(main);
    else if (mode == 2) Services.SetActiveToolDialog(main);
  }
  void ShowPluginWindows(bool shown) {
    if (WindowForm) WindowForm->setVisible(shown);
    if (WindowNative) WindowNative->setVisible(shown);
  }
};

namespace {

using TState = TPluginCall::TState;

// The call under way: a record the host does not know of is refused unread.
TState* g_live = nullptr;

TState* StateOf(QxlPluginHost* host) { return g_live && host == &g_live->Record ? g_live : nullptr; }

// Runs a callback's body for its call; refused without one, and whatever the body
// throws (out of memory among others) becomes the refusal.
template <class R, class F>
R Serve(QxlPluginHost* host, R refused, F&& body) noexcept {
  // A stop asked while the module's code ran ends the call here, before anything of
  // the editor's is under way.
  LeaveIfStopped();
  TState* s = StateOf(host);
  if (!s) return refused;
  // The editor's own code runs here: a fault is not the module's.
  TFaultGuardPause pause;
  try {
    return body(*s);
  } catch (...) {
    return refused;
  }
}

// --- Bitmaps and texts of the plug-in ---------------------------------------------------

// Whatever the plug-in hands over is read as a bad argument may be: its records, texts
// and pixels are reached under the fault guard (a bad address refuses the call instead
// of ending the editor), and a bitmap naming the host's own (Host) must be one the host
// made for this call, whose pixels are then the host's, the record's pointers unread.

// A bitmap record as the plug-in handed it, copied: false when it cannot be read or is
// smaller than ours.
bool ReadRecord(const QxlBitmap* b, QxlBitmap& record) {
  return b && CopyGuarded([&] { std::memcpy(&record, b, sizeof record); }) && record.Size >= sizeof(QxlBitmap);
}

// A bitmap of the plug-in as the host reaches it.
struct TLent {
  int Width = 0, Height = 0;
  TBitmap* Made = nullptr;  // the host's own
  uint8_t* Bits = nullptr;  // else the plug-in's memory, Stride bytes a row
  int64_t Stride = 0;
  uint8_t* Row(int y) const { return Made ? Made->ScanLine(y) : Bits + ptrdiff_t(y) * Stride; }
};

bool Lend(TState& s, const QxlBitmap* b, TLent& out) {
  QxlBitmap r;
  if (!ReadRecord(b, r) || r.Width <= 0 || r.Height <= 0) return false;
  if (r.Host) {
    TBitmap* made = s.MadeBitmap(r.Host);
    if (!made || made->Width() != r.Width || made->Height() != r.Height) return false;
    out = TLent{r.Width, r.Height, made, nullptr, 0};
    return true;
  }
  if (!r.Bits || r.Stride < int64_t(r.Width) * 3) return false;
  out = TLent{r.Width, r.Height, nullptr, r.Bits, r.Stride};
  return true;
}
// The same, of the size asked.
bool Lend(TState& s, const QxlBitmap* b, int width, int height, TLent& out) {
  return Lend(s, b, out) && out.Width == width && out.Height == height;
}

// Works on a lent bitmap's rows: the plug-in's memory under the guard (false when it
// faulted), the host's own as it is.
bool TouchRows(const TLent& l, const std::function<void()>& rows) {
  if (!l.Made) return CopyGuarded(rows);
  rows();
  return true;
}

// r of the bitmap into the lent one (of r's size), the bytes inverted for masks (the
// plug-ins see 255 as opaque).
bool CopyOut(const TBitmap& from, const TRect& r, const TLent& to, bool invert = false) {
  return TouchRows(to, [&] {
    const size_t n = size_t(r.Width()) * 3;
    for (int y = 0; y < r.Height(); ++y) {
      const uint8_t* s = from.ScanLine(r.Top + y) + ptrdiff_t(r.Left) * 3;
      uint8_t* d = to.Row(y);
      if (!invert) std::memcpy(d, s, n);
      else
        for (size_t i = 0; i < n; ++i) d[i] = uint8_t(255 - s[i]);
    }
  });
}
// The lent pixels as a bitmap of their own: read whole before anything is written, so
// that a bad address changes nothing.
bool ToBitmap(const TLent& from, TBitmap& b) {
  b = TBitmap::Uninitialized(from.Width, from.Height);
  return TouchRows(from, [&] {
    for (int y = 0; y < from.Height; ++y) std::memcpy(b.ScanLine(y), from.Row(y), size_t(from.Width) * 3);
  });
}
// A bitmap of r's size into another at r's corner, inverted for masks.
void CopyIn(const TBitmap& from, TBitmap& to, const TRect& r, bool invert = false) {
  const size_t n = size_t(r.Width()) * 3;
  for (int y = 0; y < r.Height(); ++y) {
    const uint8_t* s = from.ScanLine(y);
    uint8_t* d = to.ScanLine(r.Top + y) + ptrdiff_t(r.Left) * 3;
    if (!invert) std::memcpy(d, s, n);
    else
      for (size_t i = 0; i < n; ++i) d[i] = uint8_t(255 - s[i]);
  }
}

// A text of the plug-in, read within max bytes (empty when it cannot be read).
std::string ReadText(const char* text, size_t max) {
  size_t n = 0;
  if (!text || !CopyGuarded([&] { n = strnlen(text, max); })) return {};
  std::string out(n, '\0');
  return CopyGuarded([&] { std::memcpy(out.data(), text, n); }) ? out : std::string();
}
constexpr size_t kMaxPathText = 4096;

// At most size - 1 bytes of text, never half a character, and the terminator; null
// when the buffer cannot be written.
char* CopyText(const std::string& text, char* buffer, int32_t size) {
  if (!buffer || size < 1) return nullptr;
  size_t n = std::min(text.size(), size_t(size) - 1);
  while (n > 0 && n < text.size() && (uint8_t(text[n]) & 0xC0) == 0x80) --n;
  return CopyGuarded([&] {
           std::memcpy(buffer, text.data(), n);
           buffer[n] = 0;
         })
             ? buffer
             : nullptr;
}

void Store(int32_t out[4], const TRect& r) {
  out[0] = r.Left;
  out[1] = r.Top;
  out[2] = r.Right;
  out[3] = r.Bottom;
}
// Into the plug-in's memory.
bool StoreOut(int32_t out[4], const TRect& r) {
  const int32_t v[4] = {r.Left, r.Top, r.Right, r.Bottom};
  return out && CopyGuarded([&] { std::memcpy(out, v, sizeof v); });
}

// --- Level 1 ---------------------------------------------------------------------------

void ShowBusy(QxlPluginHost* host, const char* text, int32_t hourglass) noexcept {
  Serve(host, 0, [&](TState& s) {
    s.Services.BeginBusy(ReadText(text, 1024), hourglass != 0);
    return 0;
  });
}

void HideBusy(QxlPluginHost* host) noexcept {
  Serve(host, 0, [](TState& s) {
    s.Services.EndBusy();
    return 0;
  });
}

int32_t GetImage(QxlPluginHost* host, QxlBitmap* bitmap) noexcept {
  return Serve(host, 0, [&](TState& s) {
    TLayeredImage* image = s.Image();
    const TRect r = image ? image->ImageRect() : TRect{};
    TLent out;
    if (!image || !Lend(s, bitmap, r.Width(), r.Height(), out)) return 0;
    if (image->SuspendComposition) {
      // The shown picture is the plug-in's: the layers are composed apart.
      TBitmap composed = TBitmap::Uninitialized(r.Width(), r.Height());
      image->RenderRectOnto(composed, r, clWhite);
      return CopyOut(composed, r, out) ? QXL_DONE : 0;
    }
    return CopyOut(image->UpdatedComposition(), r, out) ? QXL_DONE : 0;
  });
}

int32_t SetImage(QxlPluginHost* host, const QxlBitmap* bitmap) noexcept {
  return Serve(host, 0, [&](TState& s) {
    TLayeredImage* image = s.Image();
    TLayerItem* background = s.Background();
    if (!image || !background) return 0;
    if (!bitmap) {
      if (image->SuspendComposition) {
        image->RenderRectOnto(image->ComposedBitmap(), image->ImageRect(), clWhite);
      } else {
        // Only the change's own step: an older one holds another command's pixels.
        if (!s.Step()) return 0;
        s.Services.Operations().RestoreFromHistory();
        image->InvalidateImage();
      }
      s.Services.RepaintActiveImage();
      return QXL_DONE;
    }
    TLent lent;
    TBitmap pixels;
    if (!Lend(s, bitmap, lent) || !ToBitmap(lent, pixels)) return 0;
    const bool resize = lent.Width != background->Image.Width() || lent.Height != background->Image.Height();
    if (image->SuspendComposition) {
      if (resize) return 0;
      CopyIn(pixels, image->ComposedBitmap(), GetBitmapRect(image->ComposedBitmap()));
      s.Services.RepaintActiveImage();
      return QXL_DONE;
    }
    if (resize && s.Services.ActiveImageHasAlpha()) return 0;
    if (resize) {
      TUndoLayerItem* step = s.Change ? s.Step() : nullptr;
      if (s.Change && (!step || step->Layer != background || step->Mode == umRect)) return 0;
      s.Keep(*background);
      s.NoteUnrecorded();
      TBitmap& b = background->Image;
      const bool transparent = b.Transparent;
      const TColor key = b.TransparentColor;
      b = TBitmap(lent.Width, lent.Height);
      b.TransparentColor = key;
      b.Transparent = transparent;
    } else if (!s.MayWrite(*background)) {
      return 0;
    }
    CopyIn(pixels, background->Image, GetBitmapRect(background->Image));
    s.RepaintAll();
    return QXL_DONE;
  });
}

int32_t GetWorkArea(QxlPluginHost* host, QxlBitmap* bitmap) noexcept {
  return Serve(host, 0, [&](TState& s) {
    TLayerItem* layer = s.BitmapLayer();
    if (!layer) return 0;
    const TRect r = s.WorkRect(layer->Image);
    TLent out;
    return Lend(s, bitmap, r.Width(), r.Height(), out) && CopyOut(layer->Image, r, out) ? QXL_DONE : 0;
  });
}

int32_t SetWorkArea(QxlPluginHost* host, const QxlBitmap* bitmap, int32_t mode) noexcept {
  return Serve(host, 0, [&](TState& s) {
    TLayerItem* layer = s.BitmapLayer();
    if (!layer) return 0;
    const TRect r = s.WorkRect(layer->Image);
    TLent lent;
    TBitmap pixels;
    if (!Lend(s, bitmap, r.Width(), r.Height(), lent) || !ToBitmap(lent, pixels) || !s.MayWrite(*layer, &r)) return 0;
    CopyIn(pixels, layer->Image, r);
    // The copy taken before the change brings back what lies outside the selection;
    // a run without a change has none of its own.
    if (s.Change) s.Services.RestrictToSelection(mode == 1 ? seHard : seProgressive);
    s.Repaint(*layer, r);
    return QXL_DONE;
  });
}

uint32_t GetTransparentColor(QxlPluginHost* host) noexcept {
  return Serve(host, QXL_NO_COLOR, [](TState& s) -> uint32_t {
    TLayerItem* background = s.Background();
    return background && background->Image.Transparent ? background->Image.TransparentColor : QXL_NO_COLOR;
  });
}

int32_t SetTransparentColor(QxlPluginHost* host, uint32_t color) noexcept {
  return Serve(host, 0, [&](TState& s) {
    TLayeredImage* image = s.Image();
    TLayerItem* background = s.Background();
    if (!image || !background || image->GetLayerCount() > 1 || s.Services.ActiveImageHasAlpha() ||
        !s.MayWrite(*background))
      return 0;
    TBitmap& b = background->Image;
    b.Transparent = color != QXL_NO_COLOR;
    b.TransparentColor = b.Transparent ? ColorToRGB(color) : clNone;
    s.RepaintAll();
    return QXL_DONE;
  });
}

int32_t GetColorCount(QxlPluginHost* host) noexcept {
  return Serve(host, -1, [](TState& s) { return s.Image() ? s.Services.GetActiveImageColorCount() : -1; });
}

int32_t ColorCountOf(int32_t count) { return count >= 2 && count <= 256 ? count : 16777216; }

int32_t SetColorCount(QxlPluginHost* host, int32_t count) noexcept {
  return Serve(host, 0, [&](TState& s) {
    TLayeredImage* image = s.Image();
    if (!image || image->GetLayerCount() > 1 || s.Services.ActiveImageHasAlpha()) return 0;
    if (s.Services.GetActiveImageColorCount() != ColorCountOf(count)) s.NoteUnrecorded();
    s.Services.SetActiveImageColorCount(ColorCountOf(count));
    s.Services.UpdateStatusBar();
    return s.Services.GetActiveImageColorCount();
  });
}

int32_t NewImage(QxlPluginHost* host, const QxlBitmap* bitmap, const char* name, int32_t mode, int32_t colorCount,
                 uint32_t transparentColor) noexcept {
  return Serve(host, 0, [&](TState& s) {
    TLent lent;
    TBitmap copy;
    if (!Lend(s, bitmap, lent) || !ToBitmap(lent, copy)) return 0;
    if (transparentColor != QXL_NO_COLOR) {
      copy.TransparentColor = ColorToRGB(transparentColor);
      copy.Transparent = true;
    }
    const TNewImgForm* before = s.Services.GetActiveImgForm();
    s.Services.CreateImageWindow(std::move(copy), nullptr, ColorCountOf(colorCount), mode != 1,
                                 ReadText(name, kMaxPathText));
    return s.Services.GetActiveImgForm() != before ? QXL_DONE : 0;
  });
}

// Ends a nested event loop once the watched window is hidden or goes.
class TVisibilityWatch : public QObject {
 public:
  TVisibilityWatch(QObject* watched, QEventLoop& loop) : loop_(loop) {
    watched->installEventFilter(this);
    connect(watched, &QObject::destroyed, &loop, &QEventLoop::quit);
  }

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Hide || e->type() == QEvent::Close) loop_.quit();
    return false;
  }

 private:
  QEventLoop& loop_;
};

QPoint CentredOn(const QRect& main, QSize size) {
  return QPoint(main.left() + (main.width() - size.width()) / 2, main.top() + (main.height() - size.height()) / 2);
}

void ShowPluginForm(QxlPluginHost* host, void* form, int32_t lockMode, int32_t centre, int32_t modal) noexcept {
  Serve(host, 0, [&](TState& s) {
    QPointer<QWidget> w = static_cast<QWidget*>(form);
    if (!w) return 0;
    if (!s.WindowForm && !s.WindowNative) s.WindowForm = w;
    QWidget* main = s.Services.MainWindow();
    if (centre && main) w->move(CentredOn(main->frameGeometry(), w->frameGeometry().size()));
    s.ApplyLock(lockMode);
    // A window of its own stays usable while the main window it belongs to is disabled.
    if (w->isWindow()) w->setEnabled(true);
    w->show();
    // Its frame is known once shown.
    if (centre && main && w) w->move(CentredOn(main->frameGeometry(), w->frameGeometry().size()));
    if (modal && w && w->isVisible()) {
      QEventLoop loop;
      TVisibilityWatch watch(w, loop);
      TRunPumping pumping;
      loop.exec();
    }
    return 0;
  });
}

int32_t BlendWithBackup(QxlPluginHost* host, int32_t percent) noexcept {
  return Serve(host, 0, [&](TState& s) {
    TLayerItem* layer = s.BitmapLayer();
    if (!layer || !s.Change || !s.Services.IsActiveImageTrueColor() || layer->Image.Transparent || percent < 0 ||
        percent > 100)
      return 0;
    const TBitmap& backup = s.Change->Source;
    if (backup.Width() != layer->Image.Width() || backup.Height() != layer->Image.Height() || !s.MayWrite(*layer))
      return 0;
    const TRect all = GetBitmapRect(layer->Image);
    CopyBitmapRectOpacity(backup, all, layer->Image, 0, 0, all, 100 - percent);
    s.Repaint(*layer, all);
    return QXL_DONE;
  });
}

// The active document with an undo step that is not the stroke's to take again: the
// run's step is grown beforehand from the copies taken before the change, never
// snapped from the layer as the plug-in has left it (nor an older step at all).
class TStepFreeSelectionHost : public TSelectionHost {
 public:
  explicit TStepFreeSelectionHost(TSelectionHost& host) : host_(host) {}
  TBitmap* ActiveLayerBitmap() override { return host_.ActiveLayerBitmap(); }
  TPoint ActiveLayerOrigin() override { return host_.ActiveLayerOrigin(); }
  TBitmap* BaseLayerBitmap() override { return host_.BaseLayerBitmap(); }
  TSelectionOverlay* ActiveSelection() override { return host_.ActiveSelection(); }
  bool IsActiveImageTrueColor() override { return host_.IsActiveImageTrueColor(); }
  const TBitmap* PreChangeCopy() override { return host_.PreChangeCopy(); }
  TSelectionSmoothing SelectionSmoothing() override { return host_.SelectionSmoothing(); }
  void ResnapUndoStep(const TRect&) override {}

 private:
  TSelectionHost& host_;
};

int32_t StrokeSelection(QxlPluginHost* host, int32_t width, uint32_t color, int32_t smooth) noexcept {
  return Serve(host, 0, [&](TState& s) {
    TLayerItem* layer = s.ActiveLayer();
    if (!layer || layer->Image.Empty() || !s.MayWrite(*layer)) return 0;
    TStepFreeSelectionHost stroked(s.Services.LayerHost());
    StrokeSelectionOutline(stroked, ColorToRGB(color), width, smooth != 0 && s.Services.IsActiveImageTrueColor());
    s.Repaint(*layer, GetBitmapRect(layer->Image));
    return QXL_DONE;
  });
}

// The selection as a mask of the active layer (255 selected), its own mask laid in.
std::unique_ptr<TBitmap> SelectionMask(TState& s) {
  TLayerItem* layer = s.ActiveLayer();
  if (!layer || layer->Image.Empty()) return nullptr;
  TLayerHost& host = s.Services.LayerHost();
  std::unique_ptr<TBitmap> mask;
  if (s.SelectionShown()) {
    const TSelectionOverlay* sel = host.ActiveSelection();
    mask = ApplySelectionMaskToLayer(host, sel->ShapeKind != ssRect ? seSmooth : seHard);
  } else {
    mask = CreateSelectionMaskBitmap(host, true);
  }
  if (mask && !layer->Mask.Empty()) MergeRectMax(layer->Mask, *mask, 0, 0, GetBitmapRect(*mask));
  return mask;
}

int32_t GetSelectionMask(QxlPluginHost* host, QxlBitmap* bitmap) noexcept {
  return Serve(host, 0, [&](TState& s) {
    std::unique_ptr<TBitmap> mask = SelectionMask(s);
    TLent out;
    return mask && Lend(s, bitmap, mask->Width(), mask->Height(), out) && CopyOut(*mask, GetBitmapRect(*mask), out)
               ? QXL_DONE
               : 0;
  });
}

void SetImageSaved(QxlPluginHost* host) noexcept {
  Serve(host, 0, [](TState& s) {
    if (TNewImgForm* w = s.Services.GetActiveImgForm()) {
      // What the run wrote through the callbacks before is what is saved.
      std::erase(s.Unrecorded, QPointer<TNewImgForm>(w));
      w->MarkImageWindowSaved();
    }
    s.Services.UpdateCommandStates();
    return 0;
  });
}

char* GetImageFileName(QxlPluginHost* host, char* buffer, int32_t size) noexcept {
  return Serve<char*>(host, nullptr,
                      [&](TState& s) { return CopyText(s.Services.GetActiveFileName(), buffer, size); });
}

std::string ProgramFolder() {
  return AddTrailingBackslash(QCoreApplication::applicationDirPath().toStdString());
}

char* GetProgramFolder(QxlPluginHost* host, char* buffer, int32_t size) noexcept {
  return Serve<char*>(host, nullptr, [&](TState&) { return CopyText(ProgramFolder(), buffer, size); });
}

char* GetOpenFolder(QxlPluginHost* host, char* buffer, int32_t size) noexcept {
  return Serve<char*>(host, nullptr, [&](TState& s) {
    const std::string folder = s.Setup.OpenFolder ? s.Setup.OpenFolder() : std::string();
    return CopyText(folder.empty() ? ProgramFolder() : AddTrailingBackslash(folder), buffer, size);
  });
}

char* GetSaveFolder(QxlPluginHost* host, char* buffer, int32_t size) noexcept {
  return Serve<char*>(host, nullptr, [&](TState& s) {
    const std::string folder = s.Setup.SaveFolder ? s.Setup.SaveFolder() : std::string();
    return CopyText(folder.empty() ? std::string() : AddTrailingBackslash(folder), buffer, size);
  });
}

char* GetPluginFolder(QxlPluginHost* host, char* buffer, int32_t size) noexcept {
  return Serve<char*>(host, nullptr, [&](TState& s) {
    return CopyText(s.Setup.PluginFolder.empty() ? std::string() : AddTrailingBackslash(s.Setup.PluginFolder), buffer,
                    size);
  });
}

char* GetSettingsFileName(QxlPluginHost* host, char* buffer, int32_t size) noexcept {
  return Serve<char*>(host, nullptr, [&](TState& s) { return CopyText(s.Setup.SettingsFile, buffer, size); });
}

int32_t SetImageFileName(QxlPluginHost* host, const char* name) noexcept {
  return Serve(host, 0, [&](TState& s) {
    const std::string file = ReadText(name, kMaxPathText);
    if (file.empty() || !s.Services.GetActiveImgForm()) return 0;
    s.Services.SetActiveFileName(file);
    s.Services.UpdateStatusBar();
    return QXL_DONE;
  });
}

TNewImgForm* WindowOfFile(TState& s, const char* fileName) {
  const std::string name = ReadText(fileName, kMaxPathText);
  return name.empty() ? nullptr : s.Services.Windows().FindImageWindowByFileName(name);
}

int32_t GetImageByName(QxlPluginHost* host, QxlBitmap* bitmap, const char* fileName) noexcept {
  return Serve(host, 0, [&](TState& s) {
    TNewImgForm* w = WindowOfFile(s, fileName);
    if (!w) return 0;
    const TRect r = w->Image().ImageRect();
    TLent out;
    return Lend(s, bitmap, r.Width(), r.Height(), out) && CopyOut(w->Image().UpdatedComposition(), r, out) ? QXL_DONE
                                                                                                         : 0;
  });
}

int32_t DrawThumbnailOf(TState& s, TLayeredImage& image, QxlBitmap* bitmap, uint32_t cellColor, int32_t margin,
                        int32_t shadowWidth, uint32_t outerColor, int32_t imageRect[4]) {
  TLent lent;
  TBitmap cell;
  if (image.ImageRect().IsEmpty() || !Lend(s, bitmap, lent) || !ToBitmap(lent, cell)) return 0;
  TRect drawn{};
  DrawThumbnail(image.UpdatedComposition(), cell, ColorToRGB(cellColor), std::min(margin, 50),
                std::min(shadowWidth, 10), ColorToRGB(outerColor), true, drawn);
  if (!CopyOut(cell, GetBitmapRect(cell), lent)) return 0;
  if (imageRect && !StoreOut(imageRect, drawn)) return 0;
  return QXL_DONE;
}

int32_t DrawImageThumbnail(QxlPluginHost* host, QxlBitmap* bitmap, uint32_t cellColor, int32_t margin,
                           int32_t shadowWidth, uint32_t outerColor, int32_t imageRect[4]) noexcept {
  return Serve(host, 0, [&](TState& s) {
    TLayeredImage* image = s.Image();
    return image ? DrawThumbnailOf(s, *image, bitmap, cellColor, margin, shadowWidth, outerColor, imageRect) : 0;
  });
}

int32_t DrawNamedImageThumbnail(QxlPluginHost* host, QxlBitmap* bitmap, const char* fileName, uint32_t cellColor,
                                int32_t margin, int32_t shadowWidth, uint32_t outerColor, int32_t imageRect[4]) noexcept {
  return Serve(host, 0, [&](TState& s) {
    TNewImgForm* w = WindowOfFile(s, fileName);
    return w ? DrawThumbnailOf(s, w->Image(), bitmap, cellColor, margin, shadowWidth, outerColor, imageRect) : 0;
  });
}

int32_t EnumImages(QxlPluginHost* host, QxlEnumImagesFn callback, void* user) noexcept {
  return Serve(host, 0, [&](TState& s) {
    if (!callback) return 0;
    // A copy: the callback may open or close nothing, but the list is not ours to walk
    // while it runs.
    const std::vector<TNewImgForm*> windows = s.Services.Windows().Windows();
    for (TNewImgForm* w : windows) {
      char name[256];
      CopyText(w->FileName(), name, sizeof name);
      const TRect r = w->Image().ImageRect();
      const TLayerItem* background = w->Image().GetLayerCount() > 0 ? &w->Image().Layers[0] : nullptr;
      const uint32_t key =
          background && background->Image.Transparent ? background->Image.TransparentColor : QXL_NO_COLOR;
      if (callback(user, name, r.Width(), r.Height(), w->Image().ColorCount, key) == 0) return 0;
    }
    return QXL_DONE;
  });
}

// --- Level 2 ---------------------------------------------------------------------------

void ShowPluginWindow(QxlPluginHost* host, uint64_t window, int32_t lockMode, int32_t centre, int32_t modal) noexcept {
  Serve(host, 0, [&](TState& s) {
    // Native windows of other programs exist only on an X11 desktop.
    QPointer<QWindow> w;
    if (window && QGuiApplication::platformName() == QLatin1String("xcb")) {
      s.Natives.emplace_back(QWindow::fromWinId(WId(window)));
      w = s.Natives.back().get();
    }
    if (w && !s.WindowForm && !s.WindowNative) s.WindowNative = w;
    QWidget* main = s.Services.MainWindow();
    if (w && centre && main) w->setPosition(CentredOn(main->frameGeometry(), w->frameGeometry().size()));
    s.ApplyLock(lockMode);
    if (!w || !modal) return 0;
    w->show();
    w->requestActivate();
    if (w && w->isVisible()) {
      QEventLoop loop;
      TVisibilityWatch watch(w, loop);
      TRunPumping pumping;
      loop.exec();
    }
    return 0;
  });
}

// The bitmaps the host makes belong to the call: one the plug-in does not free goes
// with the call's end.
int32_t CreateBitmap(QxlPluginHost* host, QxlBitmap* bitmap) noexcept {
  return Serve(host, 0, [&](TState& s) {
    QxlBitmap r;
    if (!ReadRecord(bitmap, r) || r.Width <= 0 || r.Height <= 0 || r.Width > kMaxBitmapSide ||
        r.Height > kMaxBitmapSide)
      return 0;
    auto made = std::make_unique<TBitmap>(r.Width, r.Height, pf24bit, clWhite);
    TBitmap* b = made.get();
    if (!CopyGuarded([&] {
          bitmap->Host = b;
          bitmap->Stride = int32_t(b->Stride());
          bitmap->Bits = b->ScanLine(0);
          bitmap->Row = bitmap->Bits;
        }))
      return 0;
    s.Made.push_back(std::move(made));
    ++TPluginCall::MadeBitmaps;
    return 1;
  });
}

// Only a bitmap the host made for the call, once: a record it does not know of (never
// made, freed already, or a copy of one freed) is refused.
int32_t FreeBitmap(QxlPluginHost* host, QxlBitmap* bitmap) noexcept {
  return Serve(host, 0, [&](TState& s) {
    QxlBitmap r;
    if (!ReadRecord(bitmap, r) || !r.Host) return 0;
    const auto made = std::find_if(s.Made.begin(), s.Made.end(),
                                   [&](const std::unique_ptr<TBitmap>& b) { return b.get() == r.Host; });
    if (made == s.Made.end()) return 0;
    s.Made.erase(made);
    --TPluginCall::MadeBitmaps;
    CopyGuarded([&] {
      bitmap->Host = nullptr;
      bitmap->Bits = bitmap->Row = nullptr;
    });
    return 1;
  });
}

intptr_t DetachBitmapHandle(QxlPluginHost*, QxlBitmap*) noexcept { return 0; }

uint8_t* GetBitmapScanLine(QxlPluginHost* host, QxlBitmap* bitmap, int32_t row) noexcept {
  return Serve<uint8_t*>(host, nullptr, [&](TState& s) -> uint8_t* {
    TLent lent;
    if (!Lend(s, bitmap, lent) || row < 0 || row >= lent.Height) return nullptr;
    uint8_t* line = lent.Row(row);
    return CopyGuarded([&] { bitmap->Row = line; }) ? line : nullptr;
  });
}

// --- Level 3 ---------------------------------------------------------------------------

int32_t GetWorkAreaMask(QxlPluginHost* host, QxlBitmap* bitmap) noexcept {
  return Serve(host, 0, [&](TState& s) {
    std::unique_ptr<TBitmap> mask = SelectionMask(s);
    if (!mask) return 0;
    const TRect r = s.WorkRect(*mask);
    TLent out;
    return Lend(s, bitmap, r.Width(), r.Height(), out) && CopyOut(*mask, r, out) ? QXL_DONE : 0;
  });
}

int32_t GetResolution(QxlPluginHost* host) noexcept {
  return Serve(host, 0, [](TState& s) {
    TLayeredImage* image = s.Image();
    return image ? int32_t(std::lround(image->ResolutionX * 1000)) : 0;
  });
}

int32_t SetResolution(QxlPluginHost* host, int32_t value) noexcept {
  return Serve(host, 0, [&](TState& s) {
    TLayeredImage* image = s.Image();
    // Printing and the image information divide by it.
    if (!image || value <= 0) return 0;
    if (image->ResolutionX != value / 1000.0 || image->ResolutionY != value / 1000.0) s.NoteUnrecorded();
    image->ResolutionX = image->ResolutionY = value / 1000.0;
    return value;
  });
}

int32_t SetSelectionFromMask(QxlPluginHost* host, const QxlBitmap* bitmap, int32_t onLayer) noexcept {
  return Serve(host, 0, [&](TState& s) {
    TNewImgForm* w = s.Services.GetActiveImgForm();
    TLayerItem* layer = onLayer ? s.ActiveLayer() : s.Background();
    TLent lent;
    TBitmap raw;
    if (!w || !layer || layer->Image.Empty() || !Lend(s, bitmap, layer->Image.Width(), layer->Image.Height(), lent) ||
        !ToBitmap(lent, raw))
      return 0;
    // Traced from its complement (0 inside); the plug-in's bitmap stays as it is.
    TBitmap mask = TBitmap::Uninitialized(raw.Width(), raw.Height());
    CopyIn(raw, mask, GetBitmapRect(mask), true);
    if (onLayer && !layer->Mask.Empty()) MergeRectMax(layer->Mask, mask, 0, 0, GetBitmapRect(mask));
    // Traced apart first: a mask that selects nothing leaves the selection as it was.
    TShapeManager traced;
    TRect r;
    traced.ShapeFromMask(&mask, 254, r);
    if (r.IsEmpty()) return 0;
    if (onLayer) r = w->Image().LayerRectToImageRect(r);
    TLayerHost& host = s.Services.LayerHost();
    TSelectionControl& sel = w->Selection();
    host.HideSelection();
    sel.Shape = std::move(traced);
    sel.SetShape(ssMultiPoints);
    sel.SetSelectionRect(r);
    sel.SetOutlineInset(false);
    host.EndSelectionMode();
    sel.Show();
    w->SelectionDefined = true;
    s.Services.ShowSelectionRectStatus(*w, r);
    s.Services.UpdateCommandStates();
    return QXL_DONE;
  });
}

void ResnapUndoArea(QxlPluginHost* host, int32_t outRect[4], int32_t left, int32_t top, int32_t right,
                    int32_t bottom) noexcept {
  Serve(host, 0, [&](TState& s) {
    if (outRect && !StoreOut(outRect, TRect{})) return 0;
    TLayerItem* layer = s.BitmapLayer();
    if (!layer) return 0;
    TRect r{left, top, right, bottom};
    ClipRectToBitmap(r, layer->Image);
    // Grown, never shrunk: what the plug-in wrote already stays given back.
    if (r.IsEmpty() || !s.Step() || !s.MayWrite(*layer, &r)) return 0;
    if (outRect) StoreOut(outRect, r);
    return 0;
  });
}

int32_t SetMainWindowState(QxlPluginHost* host, int32_t state) noexcept {
  return Serve(host, 0, [&](TState& s) {
    QWidget* main = s.Services.MainWindow();
    if (state < 0 || state > 4) return -1;
    if (!main) return state;
    switch (state) {
      case 0:
        main->showMinimized();
        s.MainMinimised = true;
        break;
      case 1:
        main->setWindowState(main->windowState() & ~Qt::WindowMinimized);
        main->show();
        s.MainMinimised = false;
        break;
      case 2:
        main->showMaximized();
        s.MainMinimised = false;
        break;
      case 3:
        main->hide();
        s.ShowPluginWindows(false);
        s.MainHidden = true;
        break;
      case 4:
        main->show();
        s.ShowPluginWindows(true);
        s.MainHidden = false;
        break;
    }
    return state;
  });
}

int32_t GetSelectionPoints(QxlPluginHost* host, int32_t* points, int32_t capacity) noexcept {
  return Serve(host, 0, [&](TState& s) {
    if (!s.SelectionShown()) return 0;
    const TSelectionOverlay& sel = *s.Services.LayerHost().ActiveSelection();
    if (sel.ShapeKind == ssMultiPoints) return 0;
    if (sel.ShapeKind < ssPolygon) return EncodeShapeKind(sel.ShapeKind);
    const int count = sel.Shape.GetPointCount();
    std::vector<int32_t> xy;
    for (int i = 0; points && i < std::min(count, capacity); ++i) {
      TPoint p;
      sel.Shape.GetPoint(i, p);
      xy.push_back(p.X);
      xy.push_back(p.Y);
    }
    if (!xy.empty() && !CopyGuarded([&] { std::memcpy(points, xy.data(), xy.size() * sizeof(int32_t)); })) return 0;
    return count;
  });
}

// --- Level 4 ---------------------------------------------------------------------------

void GetLayerRect(QxlPluginHost* host, int32_t outRect[4]) noexcept {
  Serve(host, 0, [&](TState& s) {
    if (!outRect) return 0;
    TLayerItem* layer = s.BitmapLayer();
    StoreOut(outRect, layer ? Bounds(layer->Left, layer->Top, layer->Image.Width(), layer->Image.Height()) : TRect{});
    return 0;
  });
}

int32_t GetLayerBitmap(QxlPluginHost* host, QxlBitmap* bitmap) noexcept {
  return Serve(host, 0, [&](TState& s) {
    TLayerItem* layer = s.BitmapLayer();
    TLent out;
    return layer && Lend(s, bitmap, layer->Image.Width(), layer->Image.Height(), out) &&
                   CopyOut(layer->Image, GetBitmapRect(layer->Image), out)
               ? QXL_DONE
               : 0;
  });
}

int32_t SetLayerBitmap(QxlPluginHost* host, const QxlBitmap* bitmap) noexcept {
  return Serve(host, 0, [&](TState& s) {
    TLayerItem* layer = s.BitmapLayer();
    TLent lent;
    TBitmap pixels;
    if (!layer || !Lend(s, bitmap, layer->Image.Width(), layer->Image.Height(), lent) || !ToBitmap(lent, pixels) ||
        !s.MayWrite(*layer))
      return 0;
    const TRect all = GetBitmapRect(layer->Image);
    CopyIn(pixels, layer->Image, all);
    s.Repaint(*layer, all);
    return QXL_DONE;
  });
}

// The active bitmap layer's mask with r: the whole mask, or the work rectangle clipped
// to it.
TLayerItem* MaskLayer(TState& s, bool workArea, TRect& r) {
  TLayerItem* layer = s.BitmapLayer();
  if (!layer || layer->Mask.Empty()) return nullptr;
  r = workArea ? s.WorkRect(layer->Mask) : GetBitmapRect(layer->Mask);
  return r.IsEmpty() ? nullptr : layer;
}

int32_t GetMask(QxlPluginHost* host, QxlBitmap* bitmap, bool workArea) noexcept {
  return Serve(host, 0, [&](TState& s) {
    TRect r;
    TLayerItem* layer = MaskLayer(s, workArea, r);
    TLent out;
    return layer && Lend(s, bitmap, r.Width(), r.Height(), out) && CopyOut(layer->Mask, r, out, true) ? QXL_DONE : 0;
  });
}

int32_t SetMask(QxlPluginHost* host, const QxlBitmap* bitmap, bool workArea) noexcept {
  return Serve(host, 0, [&](TState& s) {
    TRect r;
    TLayerItem* layer = MaskLayer(s, workArea, r);
    TLent lent;
    TBitmap pixels;
    if (!layer || !Lend(s, bitmap, r.Width(), r.Height(), lent) || !ToBitmap(lent, pixels) || !s.MayWrite(*layer, &r))
      return 0;
    CopyIn(pixels, layer->Mask, r, true);
    s.Repaint(*layer, r);
    return QXL_DONE;
  });
}

int32_t GetLayerMask(QxlPluginHost* host, QxlBitmap* bitmap) noexcept { return GetMask(host, bitmap, false); }
int32_t SetLayerMask(QxlPluginHost* host, const QxlBitmap* bitmap) noexcept { return SetMask(host, bitmap, false); }
int32_t GetWorkAreaLayerMask(QxlPluginHost* host, QxlBitmap* bitmap) noexcept { return GetMask(host, bitmap, true); }
int32_t SetWorkAreaLayerMask(QxlPluginHost* host, const QxlBitmap* bitmap) noexcept { return SetMask(host, bitmap, true); }

void SetDisplayOnly(QxlPluginHost* host, int32_t on) noexcept {
  Serve(host, 0, [&](TState& s) {
    TLayeredImage* image = s.Image();
    if (!image || image->SuspendComposition == (on != 0)) return 0;
    if (on) {
      image->UpdatedComposition();
      image->ComposedBitmap();
      image->SuspendComposition = true;
    } else {
      image->SuspendComposition = false;
      s.RepaintAll();
    }
    return 0;
  });
}

int32_t GetImageKind(QxlPluginHost* host) noexcept {
  return Serve(host, 0, [](TState& s) {
    TLayeredImage* image = s.Image();
    if (!image) return 0;
    if (!s.Services.IsActiveImageTrueColor()) return 1;
    if (s.Services.ActiveImageHasAlpha()) return 4;
    return image->GetLayerCount() == 1 ? 2 : 3;
  });
}

int32_t GetLayerPosition(QxlPluginHost* host, int32_t outPoint[2]) noexcept {
  return Serve(host, 0, [&](TState& s) {
    TLayerItem* layer = s.ActiveLayer();
    const bool placed = layer && (layer->LayerType == ltBitmap || layer->LayerType == ltText);
    const int32_t xy[2] = {placed ? layer->Left : 0, placed ? layer->Top : 0};
    if (outPoint && !CopyGuarded([&] { std::memcpy(outPoint, xy, sizeof xy); })) return 0;
    return placed ? QXL_DONE : 0;
  });
}

// --- Version 1: the active layer's rows -------------------------------------------------

// Only the call's own rows: a context the host did not lend is refused.
uint8_t* LayerRow(void* context, int32_t y) {
  LeaveIfStopped();
  TBitmap* bitmap = g_live ? g_live->LentRows : nullptr;
  return bitmap && context == bitmap && y >= 0 && y < bitmap->Height() ? bitmap->ScanLine(y) : nullptr;
}

bool SamePixels(const TBitmap& a, const TBitmap& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  for (int y = 0; y < a.Height(); ++y)
    if (std::memcmp(a.ScanLine(y), b.ScanLine(y), size_t(a.Width()) * 3) != 0) return false;
  return true;
}

}  // namespace

TPluginCall::TPluginCall(TShellServices& services, const TPluginSetup& setup, int level, TLayerRun* change)
    : d_(std::make_unique<TState>(services, setup, change)) {
  TState& s = *d_;
  level = std::clamp(level, QXL_LEVEL_MIN, QXL_LEVEL_MAX);
  if (change && change->Item && change->Step && change->Step->Which != uwImage) {
    s.MaskBefore.Assign(change->Item->Mask);
    s.MaskBeforeTaken = true;
  }
  s.LanguageCode = Tr(TextId::GetTrCode);
  s.LanguageName = Tr(TextId::GetTrLanguage);
  QxlPluginHost& h = s.Record;
  h.Size = sizeof h;
  h.Version = QXL_PLUGIN_API_VERSION;
  h.Image.Size = sizeof h.Image;
  h.DocumentCount = int32_t(services.Windows().Count());
  if (TLayerItem* layer = s.BitmapLayer()) {
    const TRect r = s.WorkRect(layer->Image);
    h.Image.Width = layer->Image.Width();
    h.Image.Height = layer->Image.Height();
    Store(h.Image.WorkRect, r);
    h.Image.Context = &layer->Image;
    h.Image.Row = &LayerRow;
    Store(h.WorkRect, r);
    s.LentRows = &layer->Image;
    // A run without a change may write the rows anywhere: they are kept whole first.
    s.Keep(*layer);
  }
  if (!change) {
    s.StartWindow = services.GetActiveImgForm();
    if (TLayeredImage* image = s.Image()) {
      s.ColorCountBefore = image->ColorCount;
      s.ResolutionBefore[0] = image->ResolutionX;
      s.ResolutionBefore[1] = image->ResolutionY;
    }
  }
  h.Level = level;
  if (TLayeredImage* image = s.Image()) {
    h.ImageOpen = -1;
    h.SelectionActive = s.SelectionShown() ? -1 : 0;
    Store(h.ImageRect, image->ImageRect());
  }
  h.Themed = -1;
  if (QWidget* main = services.MainWindow()) {
    h.MainWidget = main;
    if (QGuiApplication::platformName() == QLatin1String("xcb")) h.MainWindowId = uint64_t(main->winId());
  }
  h.LanguageCode = s.LanguageCode.c_str();
  h.LanguageName = s.LanguageName.c_str();
  h.HostContext = &s;
  g_live = &s;

  h.ShowBusy = &ShowBusy;
  h.HideBusy = &HideBusy;
  h.GetImage = &GetImage;
  h.SetImage = &SetImage;
  h.GetWorkArea = &GetWorkArea;
  h.SetWorkArea = &SetWorkArea;
  h.GetTransparentColor = &GetTransparentColor;
  h.SetTransparentColor = &SetTransparentColor;
  h.GetColorCount = &GetColorCount;
  h.SetColorCount = &SetColorCount;
  h.NewImage = &NewImage;
  h.ShowPluginForm = &ShowPluginForm;
  h.BlendWithBackup = &BlendWithBackup;
  h.StrokeSelection = &StrokeSelection;
  h.GetSelectionMask = &GetSelectionMask;
  h.SetImageSaved = &SetImageSaved;
  h.GetImageFileName = &GetImageFileName;
  h.GetProgramFolder = &GetProgramFolder;
  h.GetOpenFolder = &GetOpenFolder;
  h.GetSaveFolder = &GetSaveFolder;
  h.GetPluginFolder = &GetPluginFolder;
  h.GetSettingsFileName = &GetSettingsFileName;
  h.SetImageFileName = &SetImageFileName;
  h.GetImageByName = &GetImageByName;
  h.DrawImageThumbnail = &DrawImageThumbnail;
  h.DrawNamedImageThumbnail = &DrawNamedImageThumbnail;
  h.EnumImages = &EnumImages;
  if (level >= 2) {
    h.ShowPluginWindow = &ShowPluginWindow;
    h.CreateBitmap = &CreateBitmap;
    h.FreeBitmap = &FreeBitmap;
    h.DetachBitmapHandle = &DetachBitmapHandle;
    h.GetBitmapScanLine = &GetBitmapScanLine;
  }
  if (level >= 3) {
    h.GetWorkAreaMask = &GetWorkAreaMask;
    h.GetResolution = &GetResolution;
    h.SetResolution = &SetResolution;
    h.SetSelectionFromMask = &SetSelectionFromMask;
    h.ResnapUndoArea = &ResnapUndoArea;
    h.SetMainWindowState = &SetMainWindowState;
    h.GetSelectionPoints = &GetSelectionPoints;
  }
  if (level >= 4) {
    h.GetLayerRect = &GetLayerRect;
    h.GetLayerBitmap = &GetLayerBitmap;
    h.SetLayerBitmap = &SetLayerBitmap;
    h.GetLayerMask = &GetLayerMask;
    h.SetLayerMask = &SetLayerMask;
    h.GetWorkAreaLayerMask = &GetWorkAreaLayerMask;
    h.SetWorkAreaLayerMask = &SetWorkAreaLayerMask;
    h.SetDisplayOnly = &SetDisplayOnly;
    h.GetImageKind = &GetImageKind;
    h.GetLayerPosition = &GetLayerPosition;
  }
}

TPluginCall::~TPluginCall() {
  TState& s = *d_;
  s.Record.HostContext = nullptr;
  if (g_live == &s) g_live = nullptr;
  MadeBitmaps -= int(s.Made.size());
  s.Made.clear();
  if (!s.GivenBack && !s.Change) {
    // Rows written in place: their document is marked changed with the others.
    if (!s.Kept.empty() && s.StartWindow && &s.Kept.front().Layer->Image == s.LentRows &&
        !SamePixels(s.Kept.front().Image, *s.LentRows) &&
        std::find(s.Unrecorded.begin(), s.Unrecorded.end(), s.StartWindow) == s.Unrecorded.end())
      s.Unrecorded.push_back(s.StartWindow);
    for (const QPointer<TNewImgForm>& w : s.Unrecorded)
      if (w) w->NoteChangedOutsideHistory();
  }
  s.ClearLocks();
  s.Services.EndBusy();
  if (TLayeredImage* image = s.Image(); image && image->SuspendComposition) {
    image->SuspendComposition = false;
    s.RepaintAll();
  }
  if (QWidget* main = s.Services.MainWindow(); main && (s.MainHidden || s.MainMinimised)) {
    main->setWindowState(main->windowState() & ~Qt::WindowMinimized);
    main->show();
  }
}

QxlPluginHost* TPluginCall::Record() { return &d_->Record; }

void TPluginCall::GiveBack() {
  TState& s = *d_;
  s.GivenBack = true;
  if (s.Change) {
    // The change's own document in front, its step's pixels back.
    if (s.Change->Step)
      for (TNewImgForm* w : s.Services.Windows().Windows())
        if (w->History().GetCurrentUndoStep() == s.Change->Step) {
          if (w != s.Services.GetActiveImgForm()) s.Services.Windows().ActivateImageWindow(w);
          break;
        }
    if (s.Step()) s.Services.Operations().RestoreFromHistory();
    s.RepaintAll();
    return;
  }
  bool resized = false;
  for (auto k = s.Kept.rbegin(); k != s.Kept.rend(); ++k) {
    resized = resized || k->Layer->Image.Width() != k->Image.Width() || k->Layer->Image.Height() != k->Image.Height();
    k->Layer->Image = std::move(k->Image);
    k->Layer->Mask = std::move(k->Mask);
  }
  s.Kept.clear();
  if (TNewImgForm* w = s.StartWindow) {
    w->Image().ColorCount = s.ColorCountBefore;
    w->Image().ResolutionX = s.ResolutionBefore[0];
    w->Image().ResolutionY = s.ResolutionBefore[1];
  }
  for (TNewImgForm* w : s.Services.Windows().Windows()) w->Image().InvalidateImage();
  if (resized) s.Services.ResetImageWindowState();
  s.Services.Windows().RefreshAllImageWindows();
  s.Services.UpdateStatusBar();
}

}  // namespace qm
