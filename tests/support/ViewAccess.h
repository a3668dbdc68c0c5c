#pragma once
// What the tests and benchmarks read of the views' and controls' private state, through
// the TestAccess each class befriends. Header only, no test framework.
#include <vector>

#include "controls/ColorEditor.h"
#include "controls/ColorPopup.h"
#include "support/DocumentAccess.h"
#include "views/CustomImage.h"
#include "views/GifAnimForm.h"
#include "views/LayerNavigator.h"
#include "views/MyImage.h"
#include "views/PictureDialogs.h"
#include "views/SelectionControl.h"

namespace qm {

template <>
struct TestAccess<TOpenPictureDialog> {
  static const TBitmap& PreviewBitmap(const TOpenPictureDialog& d) { return d.preview_; }
};
// The picture the open dialog's preview shows.
inline const TBitmap& PreviewBitmap(const TOpenPictureDialog& d) { return TestAccess<TOpenPictureDialog>::PreviewBitmap(d); }

template <>
struct TestAccess<TLayerNavigator> {
  static int FirstRow(const TLayerNavigator& n) { return n.firstRow_; }
  static const TBitmap* LayerThumbnail(TLayerNavigator& n, int index) {
    if (index < 0 || index >= n.Count()) return nullptr;
    n.EnsureThumbnails();
    const auto it = n.thumbs_.find(n.image_.Layers[index].Id());
    return it == n.thumbs_.end() ? nullptr : &it->second.Picture;
  }
};
// The row the strip's scrolling shows first.
inline int FirstRow(const TLayerNavigator& n) { return TestAccess<TLayerNavigator>::FirstRow(n); }
// The thumbnail a layer's row shows, made if missing or out of date; null for an index
// outside the list.
inline const TBitmap* LayerThumbnail(TLayerNavigator& n, int index) {
  return TestAccess<TLayerNavigator>::LayerThumbnail(n, index);
}

template <>
struct TestAccess<TMyCustomImage> {
  static int ShadowSize(const TMyCustomImage& v) { return v.shadowSize_; }
};
inline int ShadowSize(const TMyCustomImage& v) { return TestAccess<TMyCustomImage>::ShadowSize(v); }

template <>
struct TestAccess<TSelectionControl> {
  static int DragState(const TSelectionControl& s) { return s.dragState_; }
  static bool IsAntsRunning(const TSelectionControl& s) { return s.timer_.isActive(); }
};
// 0 idle, 1 pressed on a zone, 2 dragging.
inline int DragState(const TSelectionControl& s) { return TestAccess<TSelectionControl>::DragState(s); }
inline bool IsAntsRunning(const TSelectionControl& s) { return TestAccess<TSelectionControl>::IsAntsRunning(s); }

template <>
struct TestAccess<TGifAnimForm> {
  static const std::vector<int>& KeptDelays(const TGifAnimForm& f) { return f.kept_; }
};
// The delays kept from the last showing (one per layer above the background).
inline const std::vector<int>& KeptDelays(const TGifAnimForm& f) { return TestAccess<TGifAnimForm>::KeptDelays(f); }

template <>
struct TestAccess<TMyImage> {
  static TMyShape LineShape(const TMyImage& v) { return v.lineShape_; }
};
// The kind of line the view draws: ssLine or ssLineWidth.
inline TMyShape LineShape(const TMyImage& v) { return TestAccess<TMyImage>::LineShape(v); }

template <>
struct TestAccess<TColorPopup> {
  static int HotEntry(const TColorPopup& p) { return p.hot_; }
  static bool CustomAreaShown(const TColorPopup& p) { return p.customShown_; }
};
// The entry the arrow keys reached; whether "Autre couleur" opened the comb.
inline int HotEntry(const TColorPopup& p) { return TestAccess<TColorPopup>::HotEntry(p); }
inline bool CustomAreaShown(const TColorPopup& p) { return TestAccess<TColorPopup>::CustomAreaShown(p); }

template <>
struct TestAccess<TColorEdit> {
  static TColorPicker* Picker(const TColorEdit& e) { return e.picker_; }
};
// The colour field's inner picker, to click it.
inline TColorPicker* Picker(const TColorEdit& e) { return TestAccess<TColorEdit>::Picker(e); }

}  // namespace qm
