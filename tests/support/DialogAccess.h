#pragma once
// What the tests read of the dialogs' private state, through the TestAccess each class
// befriends. Header only, no test framework.
#include <optional>
#include <vector>

#include "dialogs/ParamDialog.h"
#include "dialogs/effects/EditForms.h"
#include "dialogs/layers/LayerForms.h"
#include "views/CustomImage.h"

namespace qm {

// A control bound to a field, as the tests see it.
struct TBoundControl {
  TParamInfo Field;
  QWidget* Widget;     // the slider, spin edit, check box, group box, combo or colour edit
  int Coordinate = 0;  // a point's spin edit: 0 its X, 1 its Y
  double Scale = 1;    // a slider's positions per unit of its field
  std::optional<int> EmptyReads{};  // a spin edit's: what its empty text stands for
};

template <>
struct TestAccess<TParamControls> {
  static std::vector<TBoundControl> Bound(const TParamControls& p) {
    std::vector<TBoundControl> bound;
    for (const auto& c : p.controls_) bound.push_back({c.Field.Info, c.Widget, c.Coordinate, c.Scale, c.EmptyReads});
    return bound;
  }
};

template <>
struct TestAccess<TParamDialog> {
  static std::vector<TBoundControl> BoundControls(const TParamDialog& d) {
    return TestAccess<TParamControls>::Bound(*d.controls_);
  }
  static const std::vector<TParamInfo>& ParamTable(const TParamDialog& d) { return d.table_; }
};
// The controls bound to the dialog's parameters, and the table of those parameters
// without their struct (names, kinds, ranges, defaults, neutral values).
inline std::vector<TBoundControl> BoundControls(const TParamDialog& d) { return TestAccess<TParamDialog>::BoundControls(d); }
inline const std::vector<TParamInfo>& ParamTable(const TParamDialog& d) { return TestAccess<TParamDialog>::ParamTable(d); }

template <>
struct TestAccess<TDetourForm> {
  static const TBitmap* PreviewBitmap(const TDetourForm& d) { return d.image_ ? &d.image_->Picture() : nullptr; }
};
// The cut-out's preview: the region with the checkerboard where pixels are removed.
inline const TBitmap* PreviewBitmap(const TDetourForm& d) { return TestAccess<TDetourForm>::PreviewBitmap(d); }

template <>
struct TestAccess<TTextForm> {
  static const std::vector<std::string>& LastText(const TTextForm& d) { return d.lastText_; }
};
// The lines the next new text starts with.
inline const std::vector<std::string>& LastText(const TTextForm& d) { return TestAccess<TTextForm>::LastText(d); }

}  // namespace qm
