/*
 * Builds the icon export dialog and its three previews. Execute flattens the document, or takes a
 * lone keyed background as it is, and forces it to 24 bits. It fits the picture into squares of
 * 32, 48 and 64, reduces each copy to the picture's own colours when there are at most 256, shows
 * the copies, preselects a colour format from the count and runs modally. Export takes the checked
 * size's preview and the checked format id, writes the icon through CreateIconFromBitmap and
 * SaveIconFile, and accepts the dialog, which makes Execute return true.
 */
#include "views/IconForm.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <filesystem>

#include "platform/core/Exceptions.h"
#include "platform/texts/FileError.h"
#include "document/Resample.h"
#include "imagefiles/IconWriter.h"
#include "pixel/Blend.h"
#include "pixel/ColorReduce.h"
#include "platform/core/Messages.h"
#include "platform/qt/QtBitmap.h"
#include "platform/texts/Format.h"
#include "platform/texts/TextUtils.h"
#include "platform/texts/UiTexts.h"
#include "views/DocumentWindow.h"
#include "views/FormParts.h"
#include "views/PictureDialogs.h"

namespace qm {

namespace {

// Index i matches size button id i and previews_[i].
constexpr int kSides[3] = {32, 48, 64};

// The picture fitted into a square of the side, keeping its shape; with nearestLevels
// the resampling's blends go to the nearest level (Resample).
TBitmap FitIntoSquare(const TBitmap& picture, int side, bool nearestLevels) {
  // Example: a 200x100 picture fitted into 32 gives scale 0.16, so 32x16; a 1x1000 picture fitted
  // into 48 gives 0x48, clamped to 1x48.
  const int w = picture.Width(), h = picture.Height();
  const double scale = std::min(double(side) / w, double(side) / h);
  const int fw = std::clamp(int(std::lround(w * scale)), 1, side), fh = std::clamp(int(std::lround(h * scale)), 1, side);
  TBitmap out;
  // Keyed pictures, sides under 3 pixels and failed Lanczos resamples all fall back to a plain
  // stretch onto a black bitmap of the fitted size.
  if (picture.Transparent || fw < 3 || fh < 3 ||
      !Resample(picture, fw, fh, TResampleFilter::Lanczos, out, nearestLevels)) {
    out = TBitmap(fw, fh, pf24bit, clBlack);
    StretchBitmapRect(picture, TRect{0, 0, w, h}, out, TRect{0, 0, fw, fh}, TRect{0, 0, fw, fh});
  }
  // The key travels with the fitted copy, so later steps see the picture's transparent colour.
  out.Transparent = picture.Transparent;
  out.TransparentColor = picture.TransparentColor;
  return out;
}

// The preview as shown: the key colour transparent for a keyed picture.
QPixmap PreviewPixmap(const TBitmap& bmp) {
  QImage img = BitmapAsQImage(bmp).convertToFormat(QImage::Format_ARGB32);
  if (bmp.Transparent) {
    // The key is rebuilt from its channels as a QRgb so it can be compared with the image's
    // pixels.
    const TColor key = ColorToRGB(bmp.EffectiveTransparentColor()) & 0xFFFFFF;
    const QRgb k = qRgb(GetRValue(key), GetGValue(key), GetBValue(key));
    // Each pixel whose RGB matches the key becomes fully transparent (0); alpha plays no part in
    // the match.
    for (int y = 0; y < img.height(); ++y) {
      auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
      for (int x = 0; x < img.width(); ++x)
        if ((line[x] & 0xFFFFFF) == (k & 0xFFFFFF)) line[x] = 0;
    }
  }
  return QPixmap::fromImage(img);
}

QLabel* PreviewPanel(QWidget* parent, const char* name) {
  auto* l = new QLabel(parent);
  l->setObjectName(QString::fromLatin1(name));
  l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  l->setAlignment(Qt::AlignCenter);
  // Fixed at the largest side plus 8, so the three panels line up whatever size each shows.
  l->setFixedSize(64 + 8, 64 + 8);
  return l;
}

}  // namespace

// Creates the panels, the size and format button groups and the buttons. Export reads the group
// ids, not the buttons themselves.
TIconForm::TIconForm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("IconForm"));
  setWindowTitle(QText(CleanMenuCaption(CaptionOr(TextId::GetTrMnuExportIcon, Tr(TextId::TrFixIconCaption)))));
  setWindowFlag(Qt::WindowStaysOnTopHint);
  ChooseFile = RunSavePictureDialog;
  Image32 = PreviewPanel(this, "Image32");
  Image48 = PreviewPanel(this, "Image48");
  Image64 = PreviewPanel(this, "Image64");
  Sizes = new QButtonGroup(this);
  auto* previews = new QHBoxLayout;
  QLabel* images[3] = {Image32, Image48, Image64};
  QRadioButton** radios[3] = {&RB32, &RB48, &RB64};
  for (int i = 0; i < 3; ++i) {
    *radios[i] = new QRadioButton(QText(Format(Tr(TextId::TrFixFmtIconSize), {kSides[i], kSides[i]})), this);
    (*radios[i])->setObjectName(QStringLiteral("RB%1").arg(kSides[i]));
    Sizes->addButton(*radios[i], i);
    auto* column = new QVBoxLayout;
    column->addWidget(images[i], 0, Qt::AlignHCenter);
    column->addWidget(*radios[i], 0, Qt::AlignHCenter);
    previews->addLayout(column);
  }
  // Execute does not reset the size, so a later showing keeps the last checked size.
  RB32->setChecked(true);

  RGFormat = new QGroupBox(QText(CaptionOr(TextId::GetTrLblFormat, Tr(TextId::TrFixExportFormat))), this);
  RGFormat->setObjectName(QStringLiteral("RGFormat"));
  Formats = new QButtonGroup(this);
  auto* formats = new QVBoxLayout(RGFormat);
  const std::pair<TextId, TextId> items[3] = {{TextId::GetTrLbl4bits, TextId::TrFixIcon4Bits},
                                              {TextId::GetTrLbl8bits, TextId::TrFixIcon8Bits},
                                              {TextId::GetTrLbl24bits, TextId::TrFixIcon24Bits}};
  for (int i = 0; i < 3; ++i) {
    auto* rb = new QRadioButton(QText(CaptionOr(items[i].first, Tr(items[i].second))), RGFormat);
    rb->setObjectName(QStringLiteral("RBFormat%1").arg(i));
    Formats->addButton(rb, i);
    formats->addWidget(rb);
  }
  // ifColor256 is used as a button id here, so the format constants have to match the ids 0, 1 and
  // 2 given above.
  Formats->button(ifColor256)->setChecked(true);

  BSauver = new QPushButton(QText(CaptionOr(TextId::GetTrBtnExport, Tr(TextId::TrFixExport))), this);
  BSauver->setObjectName(QStringLiteral("BSauver"));
  BSauver->setDefault(true);
  BAnnuler = new QPushButton(QText(CleanMenuCaption(CaptionOr(TextId::GetTrMnuClose, Tr(TextId::TrFixClose)))), this);
  BAnnuler->setObjectName(QStringLiteral("BAnnuler"));
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(BSauver);
  buttons->addWidget(BAnnuler);
  auto* all = new QVBoxLayout(this);
  all->addLayout(previews);
  all->addWidget(RGFormat);
  all->addLayout(buttons);

  connect(BSauver, &QPushButton::clicked, this, [this] { Export(); });
  connect(BAnnuler, &QPushButton::clicked, this, &QDialog::reject);
}

bool TIconForm::Execute(TNewImgForm& window, const std::string& folder) {
  folder_ = folder;
  // An untitled document has no file stem, so its window title names the file instead.
  documentName_ = std::filesystem::path(window.FileName()).stem().string();
  if (documentName_.empty()) documentName_ = window.windowTitle().toStdString();
  // Cleared so that LastFile stays empty unless this showing writes an icon.
  lastFile_.clear();
  TLayeredImage& image = window.Image();
  // A lone keyed background is the picture with its key; otherwise the composition.
  const TBitmap& flat = image.GetLayerCount() == 1 && image.Layers[0].Image.Transparent && image.Layers[0].Mask.Empty()
                            ? image.Layers[0].Image
                            : image.UpdatedComposition();
  TBitmap picture;
  // A copy, so forcing 24 bits leaves the document's layer or composition unchanged.
  picture.Assign(flat);
  picture.SetPixelFormat(pf24bit);
  QLabel* panels[3] = {Image32, Image48, Image64};
  // A picture of few colours keeps them in its icons: each fitted copy is brought back
  // to the picture's own colours, as the image size dialogs do, so that an icon of as
  // many colours writes them as they are; their blends go to the nearest level, so
  // that two colours one level apart keep their shapes.
  const TPalette own = BitmapColorsUpTo(picture, 256);
  for (int i = 0; i < 3; ++i) {
    previews_[i] = FitIntoSquare(picture, kSides[i], !own.empty());
    // A keyed picture is not reduced.
    if (!own.empty() && !picture.Transparent) ReduceToOwnColors(previews_[i], own);
    panels[i]->setPixmap(PreviewPixmap(previews_[i]));
  }
  // Example: 12 own colours pick 4 bits and 200 pick 8 bits; an empty palette counts as 257 and
  // picks 24 bits.
  const int colors = own.empty() ? 257 : int(own.size());
  Formats->button(colors < 17 ? ifColor16 : colors > 256 ? ifTrueColor : ifColor256)->setChecked(true);
  BSauver->setFocus();
  // Modal: returns only after Export has accepted or the dialog was closed.
  return exec() == QDialog::Accepted;
}

// Writes nothing when the save dialog is cancelled or returns an empty name. A failed write shows
// a message and leaves the dialog open for another try.
void TIconForm::Export() {
  TSavePictureRequest request;
  request.InitialDir = folder_;
  request.FileName = (folder_.empty() ? documentName_ : folder_ + "/" + documentName_) + ".ico";
  request.Filter = Format(Tr(TextId::TrFixFmtIconFilter), {Tr(TextId::GetFltIconFile)});
  request.DefaultExt = ".ico";
  request.PlacesBar = false;
  std::string fileName;
  if (!ChooseFile || !ChooseFile(request, fileName) || fileName.empty()) return;
  // std::max turns an unchecked group's -1 into the first entry.
  const int index = std::max(0, Sizes->checkedId());
  try {
    SaveIconFile(fileName, CreateIconFromBitmap(previews_[index], kSides[index]), std::max(0, Formats->checkedId()));
  } catch (const EStreamError& e) {
    ShowMessageDialog(WithSystemReason(Format(TextId::GetOeMsgErrorSaving, {fileName}), e.Code), mtError, mbOK);
    return;
  } catch (const std::exception&) {
    ShowMessageDialog(Format(TextId::GetOeMsgErrorSaving, {fileName}), mtError, mbOK);
    return;
  }
  lastFile_ = fileName;
  accept();
}

}  // namespace qm
