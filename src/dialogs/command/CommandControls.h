#pragma once
// The controls the command dialogs share: the size fields in a unit with the size they
// give in pixels, the 3 x 3 anchor grid, and the pattern row. Each keeps its controls
// named as the dialogs name them (EdiL, CmbUnit, TB4, CBMotif ...).
#include <QObject>
#include <QWidget>
#include <functional>
#include <string>

#include "dialogs/command/SizeUnits.h"
#include "dialogs/ParamControls.h"
#include "platform/core/Bitmap.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QLineEdit;
class QToolButton;

namespace qm {

class TDialogHost;
class TFloatSpinEdit;

// A label for a row, "Largeur :" until a translation fills its entry.
QString CaptionText(TextId entry, TextId design);
// The title of the size a dialog starts from, the background layer's: " Taille en
// pixels / Mémoire (Fond) ", under a translation its size and background texts.
QString BackgroundSizeCaption();

// The size typed in a unit and what it gives in pixels:
//   GBOld (" Taille en pixels / Mémoire ... "): EdiLargeur, EdiHauteur, EdiMem,
//     read-only: the size in pixels and the memory a 24-bit image of it takes;
//   EdiL, EdiH (0 up to the largest side in pixels) in the unit of CmbUnit ("pixels",
//     "%", "cm", "pouces"; the new image's list has no "%").
// Percent is relative to the reference size; centimetres and inches go through the
// resolution. The size is the fields' state, not their text: each side is the value
// the dialog wrote (every decimal kept) or the number the user typed, so a value shown
// rounded to two decimals never changes a pixel. Switching the unit keeps the pixels;
// a new resolution keeps the values at a physical unit. Writing the fields from the
// dialog does not count as typing: Typed reports only what the user changed.
class TSizeFields : public QObject {
 public:
  TSizeFields(QWidget& dialog, bool withPercent, const QString& groupCaption);

  QGroupBox* OldGroup;
  QLineEdit *EdiLargeur, *EdiHauteur, *EdiMem;
  QWidget* NewFields;  // the two fields with their labels and the unit
  TFloatSpinEdit *EdiL, *EdiH;
  QComboBox* CmbUnit;

  // A field changed by the user (width or height), while not empty.
  std::function<void(bool width)> Typed;

  void SetReference(int width, int height) {
    refWidth_ = width;
    refHeight_ = height;
  }
  void SetPixelsPerInch(double ppi) { ppi_ = ppi; }
  double PixelsPerInch() const { return ppi_; }

  TSizeUnit Unit() const { return unit_; }
  // The fields change unit, showing the same pixels (their format "0" for pixels,
  // "0.00" for the others).
  void SetUnit(TSizeUnit unit);
  bool Empty() const;
  // The pixels the fields stand for; not clamped to a document's sides.
  int Width() const;
  int Height() const;
  // The fields take the pixels in the unit / the values as they are (through their
  // range), and show them.
  void SetPixels(int width, int height);
  void SetValues(double width, double height);
  void SetWidthPixels(int width);
  void SetHeightPixels(int height);
  // At each showing over an image of width x height at ppi: the unit of the image-unit
  // preference (the first time only), the size as the reference, shown in GBOld and in
  // the fields.
  void StartFrom(int imageUnitPreference, int width, int height, double ppi);
  // GBOld shows the size and its memory.
  void ShowPixels(int width, int height);
  // ... the size OK makes of the fields.
  void ShowFieldPixels() {
    const TImageSize size = MadeSize();
    ShowPixels(size.Width, size.Height);
  }

  // The size OK makes of the fields: each side as a document can have it, or what the
  // dialog says (the image size keeps the shape while its proportions are kept).
  std::function<TImageSize()> MadeOf;
  TImageSize MadeSize() const { return MadeOf ? MadeOf() : ClampImageSize(Width(), Height(), false); }
  // Fields that stand for another size than the one OK makes (a side past the largest,
  // or below one pixel) show the size made instead, as leaving either of them and OK do.
  void ShowMadeSize();

 private:
  // A field's text changed: typed, unless it shows the value it holds.
  void FieldChanged(bool width);
  // The text a field shows for a value.
  static QString Shown(const TFloatSpinEdit& field, double value);

  bool withPercent_;
  TSizeUnit unit_ = suPixels;
  double width_ = 1, height_ = 1;  // the sides in the unit
  int refWidth_ = 1, refHeight_ = 1;
  double ppi_ = kDefaultResolution;
  bool silent_ = false;  // the dialog writes its own fields
  bool started_ = false;
};

// The anchor of a canvas: nine tool buttons TB0..TB8 in three rows (0 top-left,
// 4 centre, 8 bottom-right), the pressed one showing the image, its neighbours the way
// the canvas grows.
class TAnchorGrid : public QWidget {
 public:
  explicit TAnchorGrid(QWidget* parent = nullptr);
  TAlignment Anchor() const;
  void SetAnchor(TAlignment anchor);

 private:
  void ShowGlyphs();
  QButtonGroup* buttons_;
};

// "Motif de fond :" (CBMotif) with the pattern file (EdiMotif, a click in it chooses)
// and its browse button (SBMotif): the file edit and the button are enabled while the
// box is checked; a file is chosen in the user's patterns folder.
class TPatternRow : public QObject {
 public:
  TPatternRow(QWidget& dialog, QGridLayout& grid, int row);

  QCheckBox* CBMotif;
  QLineEdit* EdiMotif;
  QToolButton* SBMotif;

  bool Checked() const;
  std::string FileName() const;
  // A row that is not available is disabled and unchecked.
  void SetAvailable(bool available);
  // The row enabled or not, the box keeping its tick.
  void SetEnabled(bool enabled);
  // The open dialog on the patterns folder; a chosen file goes into EdiMotif.
  void Choose();
  // Checked with no file: what OK refuses as an empty field.
  bool Incomplete() const;
  // Reads the file (24-bit) and its key: its transparent colour, else clNone. False
  // (the reader's message shown) when it does not load.
  bool Load(TDialogHost& host, TBitmap& pattern, TColor& key) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void Follow();
};

}  // namespace qm
