#pragma once
// The whole-image geometry dialogs of the image menu: free rotation and skew, applied
// at OK as one step over the background (its mask too under an alpha image), optionally
// every other layer with it; and the offset with wrap-around, previewed over the step
// its command opened, the other layers shifted with the background.
#include <QPointer>
#include <cstdint>
#include <functional>
#include <string>

#include "dialogs/command/CommandDialog.h"
#include "dialogs/DialogStep.h"
#include "shell/services/LayerChange.h"

class QCheckBox;
class QGridLayout;
class QLabel;
class QPushButton;
class QRadioButton;
class QSlider;

namespace qm {

class TColorEdit;
class TFloatSpinEdit;
class TSpinEdit2;

// What the rotation and the skew share: the background colour, smoothing and "Tous les
// calques" set from the document at each showing, and the common opening of the step.
class TWholeImageForm : public TCommandDialog {
 public:
  TColorEdit* ColorEdit = nullptr;
  QCheckBox* CBLisser = nullptr;
  QCheckBox* CBTous = nullptr;

 protected:
  using TCommandDialog::TCommandDialog;
  // The colour, smoothing and layer rows, after the dialog's own controls.
  void AddCommonRows(QGridLayout& grid, int row);
  bool FormShow() override;
  void TakePickedColor(TColor color) override;
  // Whether the change applies to every layer ("Tous les calques", when offered).
  bool AllLayers() const;
  // True, with the reason shown, when the background, or with every layer one of the
  // layers above, would grow to a size no picture may have: grown gives the size a
  // width x height bitmap takes (background: whether it is the background's). Asked
  // before anything is allocated.
  bool RefuseGrownSizes(const std::function<void(int width, int height, bool background, int64_t& outWidth,
                                                 int64_t& outHeight)>& grown);
  // The change as one step under the name (kind 0, the layers above saved with "Tous
  // les calques"), then the windows follow the new size. change gets the background's
  // size before it. A failure (no memory) puts every layer back as it was and drops
  // the step, with its reason shown: false.
  bool RunChange(const std::string& name, const std::function<void(TLayerRun& run, int width, int height)>& change);
};

class TRotForm final : public TWholeImageForm {
 public:
  static constexpr TCommandDialogTraits kTraits{.ClassName = "TRotForm",
                                                .Caption = TextId::TrFixDlgRotation,
                                                .MenuText = TextId::GetTrMnuRotateFree,
                                                .PicksColors = true,
                                                .ToolWindow = true};
  TRotForm();
  TFloatSpinEdit* SEAngle;
  QCheckBox* CBAjuster;

 protected:
  bool FormShow() override;
  bool Apply() override;
};

class TInclinerForm final : public TWholeImageForm {
 public:
  static constexpr TCommandDialogTraits kTraits{.ClassName = "TInclinerForm",
                                                .Caption = TextId::TrFixDlgSkew,
                                                .MenuText = TextId::GetTrMnuSkew,
                                                .PicksColors = true,
                                                .ToolWindow = true};
  TInclinerForm();
  QSlider* TB;
  QRadioButton* RBHorz;
  QRadioButton* RBVert;

 protected:
  bool FormShow() override;
  bool Apply() override;

 private:
  void Relabel();
  QLabel* lbl_;
};

class TDecalerForm final : public TCommandDialog {
 public:
  static constexpr TCommandDialogTraits kTraits{.ClassName = "TDecalerForm",
                                                .Caption = TextId::TrFixDlgOffset,
                                                .MenuText = TextId::GetTrMnuOffset,
                                                .PlusMinusAsA = true,
                                                .ToolWindow = true};
  TDecalerForm();
  TSpinEdit2* SEDX;
  TSpinEdit2* SEDY;
  QRadioButton* RBDroite;
  QRadioButton* RBGauche;
  QRadioButton* RBBas;
  QRadioButton* RBHaut;
  QPushButton* BApercu;

  // The button: the shift shown on the image, replacing the one before; false when a
  // field is empty (told) or the document is gone.
  bool Preview();

 protected:
  bool FormShow() override;
  bool Apply() override;
  void FormHide() override;

 private:
  TDialogStep step_;
  int dx_ = 0, dy_ = 0;  // the shift on the image
  bool changed_ = false, applied_ = false, previewed_ = false;
};

}  // namespace qm
