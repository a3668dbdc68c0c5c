// A traced selection (the magic wand's) inverted from the real main window: Ctrl+I
// hands it to the palette, which keeps the magic wand down.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QTest>

#include "platform/core/Canvas.h"
#include "shell/palette/ToolPalette.h"
#include "support/MainFormFixture.h"
#include "views/SelectionControl.h"

using namespace qm;
using namespace qm::test;

namespace {

QPoint ClientOf(TNewImgForm& w, int x, int y) {
  const TPoint p = w.View().ImageToClientPoint(TPoint{x, y});
  return QPoint(p.X, p.Y);
}

TEST(TracedSelection, CtrlIInvertsTheWandsSelectionAndKeepsTheWandDown) {
  Editor e;
  TMainForm& form = e.Start();
  TBitmap picture(120, 90, pf24bit, clWhite);
  TBitmapCanvas canvas(picture);
  canvas.FillRect(TRect{40, 30, 80, 60}, clBlack);
  TNewImgForm& w = e.NewDocument(picture);
  w.View().SetZoom(1.0);
  form.Palette().ShowPalette();
  QApplication::processEvents();

  auto* wand = form.Palette().findChild<QAbstractButton*>("BtnMagic");
  ASSERT_TRUE(wand);
  QTest::mouseClick(wand, Qt::LeftButton);
  ASSERT_EQ(form.Palette().Tool(), TTool::MagicWand);
  QTest::mouseClick(w.View().viewport(), Qt::LeftButton, {}, ClientOf(w, 60, 45));
  TSelectionControl& sel = w.Selection();
  ASSERT_TRUE(sel.Visible);
  ASSERT_EQ(sel.ShapeKind, ssMultiPoints);
  const TRect square = sel.SelRect;

  QTest::keyClick(w.View().viewport(), Qt::Key_I, Qt::ControlModifier);
  EXPECT_EQ(form.Palette().Tool(), TTool::MagicWand);
  EXPECT_TRUE(sel.Visible);
  EXPECT_EQ(sel.ShapeKind, ssMultiPoints);
  EXPECT_NE(sel.SelRect, square);  // the white around the square now
  EXPECT_EQ(sel.SelRect, (TRect{0, 0, 120, 90}));
}

}  // namespace
