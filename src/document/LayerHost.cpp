/*
 * Each TLayerHost query reads the active image and selection, and returns an empty rectangle, a
 * null pointer, a zero origin or false when there is no image or layer to read. GetWorkRect picks
 * the rectangle an operation works on. TStandaloneDocument owns an image and its history: it links
 * them while it lives and records the images it is asked to open rather than opening them.
 */
#include "document/LayerHost.h"

#include "pixel/ImgUtils.h"

namespace qm {

// The visible area is the bitmap rectangle of layer 0, the base layer.
TRect TLayerHost::VisibleImageRect() {
  TLayeredImage* image = ActiveImage();
  if (!image || image->GetLayerCount() == 0) return TRect{};
  return GetBitmapRect(image->Layers[0].Image);
}

void TLayerHost::HideSelection() {
  if (TSelectionOverlay* sel = ActiveSelection()) sel->Visible = false;
}

void TLayerHost::ShowSelection() {
  if (TSelectionOverlay* sel = ActiveSelection()) sel->Visible = true;
}

TBitmap* TLayerHost::ActiveLayerBitmap() {
  TLayeredImage* image = ActiveImage();
  TLayerItem* layer = image ? image->GetActiveLayer() : nullptr;
  return layer ? &layer->Image : nullptr;
}

TPoint TLayerHost::ActiveLayerOrigin() {
  TLayeredImage* image = ActiveImage();
  // The base layer (index 0), or no active layer, always gives the origin 0,0; layer 0's Left and
  // Top are never read.
  if (!image || image->ActiveIndex() <= 0) return TPoint{};
  const TLayerItem* layer = image->GetActiveLayer();
  return layer ? TPoint{layer->Left, layer->Top} : TPoint{};
}

TBitmap* TLayerHost::BaseLayerBitmap() {
  TLayeredImage* image = ActiveImage();
  return image && image->GetLayerCount() > 0 ? &image->Layers[0].Image : nullptr;
}

bool TLayerHost::IsActiveImageTrueColor() {
  TLayeredImage* image = ActiveImage();
  // 257 or more colours counts as true colour: a 256-colour image gives false.
  return image && image->ColorCount >= 257;
}

TRect GetWorkRect(TLayerHost& host) {
  TLayeredImage* image = host.ActiveImage();
  if (!image || !image->GetActiveLayer()) return TRect{};
  const TSelectionOverlay* sel = host.ActiveSelection();
  TRect r;
  // An inverted selection works on the whole base layer, a visible one on its own rectangle, and
  // otherwise the active layer's bounds are used; the result is then turned into layer
  // coordinates.
  if (sel && sel->Inverted) r = GetBitmapRect(image->Layers[0].Image);
  else if (sel && sel->Visible) r = sel->SelRect;
  else r = image->GetActiveLayerBounds();
  return image->ImageRectToLayerRect(r);
}

TStandaloneDocument::TStandaloneDocument(int historyCapacity) : History(historyCapacity) {
  // 16777216 is at least 257, so IsActiveImageTrueColor holds for this document.
  Image.ColorCount = 16777216;
  Image.SetHistory(&History);
}

// The body runs before any member is destroyed, so the image never keeps a pointer to a history
// that is gone.
TStandaloneDocument::~TStandaloneDocument() { Image.SetHistory(nullptr); }

void TStandaloneDocument::ResnapUndoStep(const TRect& rect) {
  TUndoLayerItem* step = History.GetCurrentUndoStep();
  // Nothing is done when there is no current undo step.
  if (step) ResnapUndoStepFromCopy(*step, rect, PreChangeCopy());
}

void TStandaloneDocument::OpenImageDocument(TBitmap&& image, int colorCount, const std::string& caption) {
  // The bitmap is moved into Opened with its colour count and caption; nothing is shown here.
  Opened.push_back(TOpened{std::move(image), colorCount, caption});
}

}  // namespace qm
