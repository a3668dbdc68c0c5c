#pragma once
// What the tests read of the document model's private state, through the TestAccess
// each class befriends. Header only, no test framework.
#include "document/LayeredImage.h"

namespace qm {

template <>
struct TestAccess<TLayeredImage> {
  static TRect PendingRect(const TLayeredImage& i) { return i.pending_; }
  static bool ActiveLayerDragging(const TLayeredImage& i) { return i.activeDragging_; }
};
// The part of the image queued for recomposition.
inline TRect PendingRect(const TLayeredImage& i) { return TestAccess<TLayeredImage>::PendingRect(i); }
// Whether the active layer is being dragged (composed without its shadow).
inline bool ActiveLayerDragging(const TLayeredImage& i) { return TestAccess<TLayeredImage>::ActiveLayerDragging(i); }

}  // namespace qm
