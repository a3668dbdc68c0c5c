/*
 * Exports the active layer alone to a PNG, BMP or GIF file. ExportLayer combines the layer's image
 * with its mask, a black mask standing in when it has none, and writes through
 * ReplaceFileAtomically, which hands the writer a temporary name. ExportFileName proposes the file
 * name. TExportLayerForm lists the formats as radio buttons, asks for a file name, looks the
 * active layer up again after pending events, and reports a failed write in a message.
 */
#include <QButtonGroup>
#include <QGroupBox>
#include <QRadioButton>
#include <QVBoxLayout>
#include <QPushButton>

#include "dialogs/layers/LayerControls.h"
#include "platform/core/Exceptions.h"
#include "platform/texts/FileError.h"
#include "dialogs/layers/LayerForms.h"
#include "document/LayeredImage.h"
#include "imagefiles/BmpCodec.h"
#include "imagefiles/GifCodec.h"
#include "imagefiles/ImageFileUtils.h"
#include "imagefiles/PictureFiles.h"
#include "imagefiles/PngCodec.h"
#include "pixel/PixelFormat.h"
#include "platform/core/Messages.h"
#include "platform/texts/Format.h"
#include "platform/texts/TextUtils.h"
#include "views/DocumentWindow.h"

namespace qm {
using layerforms::Q;

void ExportLayer(const TLayerItem& layer, TLayerExportFormat format, const std::string& fileName) {
  const TBitmap& image = layer.Image;
  // the routines refuse an empty mask: a layer without one is shown whole
  TBitmap black;
  if (layer.Mask.Empty()) black = TBitmap(image.Width(), image.Height(), pf24bit, clBlack);
  const TBitmap& mask = layer.Mask.Empty() ? black : layer.Mask;
  switch (format) {
    case TLayerExportFormat::Png: {
      TPngImage png;
      BitmapMaskToPng(image, mask, png, true);
      ReplaceFileAtomically(fileName, [&](const std::string& temp) { WritePngFile(temp, png, TPngWriteOptions{}); });
      break;
    }
    case TLayerExportFormat::Bmp: {
      TBitmap bmp;
      CombineBitmapWithMask32(image, mask, bmp, true);
      ReplaceFileAtomically(fileName, [&](const std::string& temp) { WriteBmpFile(temp, bmp); });
      break;
    }
    case TLayerExportFormat::Gif: {
      TBitmap reduced;
      // The GIF is reduced to a palette with transparency taken from the mask before it is
      // assigned.
      ReduceColorsWithTransparency(image, mask, reduced, gpOptimized, false);
      TGifImage gif;
      gif.Assign(reduced);
      // Index 0 of the palette is made the transparent entry.
      SetGifTransparentColor(gif, 0, clGlobalTransparent);
      ReplaceFileAtomically(fileName, [&](const std::string& temp) { WriteGifFile(temp, gif); });
      break;
    }
  }
}

std::string ExportFileName(const std::string& displayName, const std::string& ext) {
  std::string name = displayName;
  // Each '/' becomes '_': "a/b.png" with ext png gives "a_b.png".
  for (char& c : name)
    if (c == '/') c = '_';
  const size_t dot = name.find_last_of('.');
  // A dot at position 0 is kept, so ".hidden" becomes ".hidden.png" rather than ".png".
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name + "." + ext;
}

TExportLayerForm::TExportLayerForm() : TCommandDialog(kTraits) {
  // The translated caption when that text is filled, else the fixed text.
  const std::string title = IsTextFilled(TextId::GetTrLblOutputFormat)
                                ? DecorateCaption(Tr(TextId::GetTrLblOutputFormat), ckGroup)
                                : Tr(TextId::TrFixExportFormat);
  auto* group = new QGroupBox(Q(title), this);
  group->setObjectName(QStringLiteral("RGFormat"));
  auto* items = new QVBoxLayout(group);
  RGFormat = new QButtonGroup(this);
  // One radio button per '|'-separated name; its id is its index, which Apply casts to
  // TLayerExportFormat, so the names follow the Png, Bmp, Gif order.
  const QStringList names = Q(Tr(TextId::TrFixLayerExportFormats)).split('|');
  for (int i = 0; i < names.size(); ++i) {
    auto* b = new QRadioButton(names[i], group);
    b->setObjectName(QStringLiteral("RGFormat%1").arg(i));
    RGFormat->addButton(b, i);
    items->addWidget(b);
  }
  RGFormat->button(0)->setChecked(true);
  group->setMinimumWidth(240);
  Body().addWidget(group);
  OkButton()->setText(Q(CaptionOr(TextId::GetTrBtnExport, Tr(TextId::TrFixExport))));
}

bool TExportLayerForm::Apply() {
  TDialogHost& host = Host();
  TNewImgForm* window = host.GetActiveImgForm();
  const TLayerItem* layer = window ? window->Image().GetActiveLayer() : nullptr;
  // No document or no active layer: nothing to export, and OK is not refused.
  if (!layer) return true;
  // checkedId is -1 when nothing is checked; max then takes the first format.
  const int format = std::max(0, RGFormat->checkedId());
  const std::string text = RGFormat->button(format)->text().toStdString();
  // The extension is the first three letters of the button's text, lower-cased: a button reading
  // "PNG image" gives "png".
  const std::string ext = QString::fromStdString(text.substr(0, 3)).toLower().toStdString();
  TSavePictureRequest request;
  request.InitialDir = host.SaveFolder();
  request.DefaultExt = ext;
  request.Filter = Format(Tr(TextId::TrFixFmtExportFilter), {text, ext});
  request.FileName = ExportFileName(layer->GetDisplayName(), ext);
  request.PlacesBar = false;
  // With a save folder, the proposed name becomes a path inside it.
  if (!request.InitialDir.empty()) request.FileName = request.InitialDir + "/" + request.FileName;
  std::string fileName;
  // A cancelled dialog or an empty name refuses OK.
  if (!RunSavePicture(request, fileName) || fileName.empty()) return false;
  host.ProcessPendingEvents();
  // the events may have closed the document
  window = host.GetActiveImgForm();
  layer = window ? window->Image().GetActiveLayer() : nullptr;
  if (!layer) return true;
  try {
    // The busy state lasts only for the write.
    TBusyScope busy(host);
    ExportLayer(*layer, TLayerExportFormat(format), fileName);
  } catch (const EStreamError& e) {
    // A stream error adds the system's reason from its code; the dialog still returns true.
    ShowMessageDialog(WithSystemReason(Format(TextId::GetOeMsgErrorSaving, {fileName}), e.Code), mtError, mbOK);
  } catch (...) {
    // Any other failure shows only the file name.
    ShowMessageDialog(Format(TextId::GetOeMsgErrorSaving, {fileName}), mtError, mbOK);
  }
  return true;
}

}  // namespace qm
