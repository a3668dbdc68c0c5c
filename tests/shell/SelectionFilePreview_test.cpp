// How a selection file looks as a picture: on the open dialog's own background while
// the user picks a shape to load, with the image browser's white margin otherwise.
#include <gtest/gtest.h>

#include "document/qt/QxsPreview.h"
#include "imagefiles/FormatRegistry.h"
#include "platform/core/Colors.h"
#include "shell/commands/SelectionCommands.h"
#include "shell/main/MainForm.h"
#include "support/MainFormFixture.h"
#include "support/TempFiles.h"
#include "support/TestImages.h"

using namespace qm;
using namespace qm::test;

namespace {

// The file read as any picture is: through the reader its extension is registered with.
TBitmap ReadAsPicture(const std::string& path) {
  const auto reader = FileFormatList().ReaderFor("qxs");
  EXPECT_TRUE(reader && reader->Read);
  TLoadedPicture picture;
  if (reader && reader->Read) reader->Read(path, TReadRequest{}, picture);
  return std::move(picture.Bitmap);
}

}  // namespace

TEST(SelectionFilePreview, TheLoadDialogShowsShapesOnItsOwnBackground) {
  Editor e;
  TMainForm& form = e.Start();
  TempFolder folder;
  const std::string path = folder.Write("ovale.qxs", "Quillomatic Selection\r\nVectorial\r\n-2\r\n30\r\n20\r\n");
  // Before: the browser's look, a white margin of a twelfth around the shape.
  TBitmap before = ReadAsPicture(path);
  EXPECT_EQ(before.Width(), 30 + 2 * (30 / 12));
  EXPECT_EQ(before.GetPixel(0, 0), clWhite);

  TNewImgForm& doc = e.NewDocument(Picture(200, 150, 4));
  TBitmap seen;
  form.Selection().Hooks.AskOpenFileName = [&](const TOpenPictureRequest& r) {
    EXPECT_TRUE(r.PreviewChecked);
    seen = ReadAsPicture(path);
    return path;
  };
  ASSERT_TRUE(form.Commands().Trigger("MenuSelCharger"));
  // In the dialog: the shape at its size, on the dialogs' face colour.
  EXPECT_EQ(seen.Width(), 30);
  EXPECT_EQ(seen.Height(), 20);
  EXPECT_EQ(seen.GetPixel(0, 0), ColorToRGB(clBtnFace));
  EXPECT_EQ(seen.GetPixel(15, 10), clBlack);
  EXPECT_EQ(doc.Selection().ShapeKind, ssEllipse);
  // After: the browser's look again.
  EXPECT_TRUE(SameBitmaps(ReadAsPicture(path), before));
}
