// The selection tools through the real main window: the palette's outline and fill
// drawn with a shape, every kind of selection inverted, added to and cut from, the
// magic wand combining with Ctrl and Alt, and a quarter turn of the selection.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QTest>
#include <functional>

#include "document/LayerOps.h"
#include "document/qt/SelectionMask.h"
#include "document/qt/ShapeDraw.h"
#include "shell/commands/SelectionCommands.h"
#include "shell/palette/ToolPalette.h"
#include "shell/services/CommandSet.h"
#include "support/MainFormFixture.h"
#include "support/TestImages.h"
#include "support/ViewTestSupport.h"
#include "support/ShellAccess.h"

using namespace qm;
using namespace qm::test;

namespace {

// A white 300 x 200 picture with a red block and a blue one.
constexpr TRect kRed{40, 40, 80, 80};
constexpr TRect kBlue{200, 20, 260, 60};
constexpr TColor kRedColor = RGB(255, 0, 0), kBlueColor = RGB(0, 0, 255), kYellow = RGB(255, 255, 0);

struct Selector : Editor {
  TNewImgForm* Doc = nullptr;

  TMainForm& StartOnBlocks() {
    WriteSettings("[Tools]\nToolsPalette=1\n");
    TMainForm& form = Start();
    TBitmap b(300, 200, pf24bit, clWhite);
    b.FillRect(kRed, kRedColor);
    b.FillRect(kBlue, kBlueColor);
    Doc = &NewDocument(b);
    form.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
    View().setFocus();
    return form;
  }
  TMyImageLayered& View() { return Doc->View(); }
  TSelectionControl& Selection() { return Doc->Selection(); }
  QPoint At(int x, int y) {
    const TPoint p = View().ImageToClientPoint(TPoint{x, y});
    return QPoint(p.X, p.Y);
  }
  void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyClick(&View(), key, mods); }
  // A shape drawn over r, with Ctrl (add) or Alt (cut) held from before the press.
  void DrawOver(const TRect& r, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    const Qt::Key held = mods & Qt::ControlModifier ? Qt::Key_Control : Qt::Key_Alt;
    if (mods) QTest::keyPress(&View(), held, mods);
    Drag(View(), At(r.Left, r.Top), {At((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2), At(r.Right, r.Bottom)},
         mods);
    if (mods) QTest::keyRelease(&View(), held, Qt::NoModifier);
  }
  void ClickWith(int x, int y, Qt::KeyboardModifiers mods) {
    SendMouse(View(), QEvent::MouseButtonPress, At(x, y), Qt::LeftButton, Qt::LeftButton, mods);
    SendMouse(View(), QEvent::MouseButtonRelease, At(x, y), Qt::LeftButton, Qt::NoButton, mods);
  }
  // The shown selection holds the picture's pixel (its mask, as the editor builds it).
  bool Selected(int x, int y) {
    EXPECT_TRUE(Selection().Visible);
    const auto mask = BuildMergedSelectionMask(Services().LayerHost(), Selection().Inverted);
    return mask && (mask->GetPixel(x, y) & 0xFF) < 128;
  }
  std::string Status(TStatusPanel panel) { return Services().StatusPanel(panel)->text().toStdString(); }
};

}  // namespace

TEST(SelectionTools, OutlineAndFillDrawTheShapeInOneStep) {
  Selector e;
  TMainForm& form = e.StartOnBlocks();
  TOutilsForm& palette = form.Palette();
  palette.SetPaletteColor(kYellow, true);  // the fill
  palette.SetPaletteColor(clBlack, false);  // the outline
  TBitmap& layer = e.Doc->Image().Layers[0].Image;
  const TBitmap before = layer.Clone();
  const int steps = e.Doc->History().GetUndoStepCount();
  e.Key(Qt::Key_B);  // the ellipse
  palette.findChild<QCheckBox*>(QStringLiteral("CBRemplir"))->setChecked(true);
  palette.findChild<QCheckBox*>(QStringLiteral("CBContour"))->setChecked(true);
  e.View().setFocus();
  e.DrawOver(TRect{100, 80, 180, 160});
  EXPECT_EQ(e.Doc->History().GetUndoStepCount(), steps + 1);
  EXPECT_EQ(e.Doc->History().GetCurrentUndoStep()->Name, "Contour/Remplir");
  EXPECT_EQ(layer.GetPixel(140, 120), kYellow);  // filled inside
  int darkest = 255;  // outlined across its top edge
  for (int y = 77; y <= 83; ++y) darkest = std::min(darkest, int(layer.GetPixel(140, y) >> 8 & 0xFF));
  EXPECT_LT(darkest, 64);
  EXPECT_EQ(layer.GetPixel(102, 82), clWhite);    // the corner outside the ellipse
  EXPECT_FALSE(e.Selection().Visible);
  // Défaire gives every pixel back, the outline's beyond the rectangle too; Refaire
  // draws the shape again
  const TBitmap drawn = layer.Clone();
  form.Commands().Action("MenuEditionUndo")->trigger();
  EXPECT_EQ(e.Doc->History().Current(), steps - 1);
  EXPECT_TRUE(SameBitmaps(layer, before));
  form.Commands().Action("MenuEditionRedo")->trigger();
  EXPECT_EQ(e.Doc->History().Current(), steps);
  EXPECT_TRUE(SameBitmaps(layer, drawn));
  form.Commands().Action("MenuEditionUndo")->trigger();
  EXPECT_TRUE(SameBitmaps(layer, before));
}

TEST(SelectionTools, EveryKindOfSelectionInvertsAddsAndSubtracts) {
  struct Kind {
    const char* name;
    std::function<void(Selector&)> make;
    TPoint in, alsoIn, out;
  };
  const Kind kinds[] = {
      {"rectangle",
       [](Selector& e) {
         e.Key(Qt::Key_A);
         e.DrawOver(TRect{100, 90, 160, 150});
       },
       {130, 120}, {105, 95}, {20, 20}},
      {"ellipse",
       [](Selector& e) {
         e.Key(Qt::Key_B);
         e.DrawOver(TRect{100, 90, 180, 150});
       },
       {140, 120}, {140, 100}, {102, 92}},
      {"wand",
       [](Selector& e) {
         e.Form->Palette().SelectTool(TTool::MagicWand);
         e.ClickWith(230, 40, {});
       },
       {230, 40}, {205, 25}, {130, 120}},
      {"layer",
       [](Selector& e) {
         // an elliptic layer over (100, 90)..(180, 150), its shape taken with Ctrl+Shift+A
         TBitmap mask(80, 60, pf24bit, clWhite);
         TShapeManager shape;
         DrawShapeFilled(shape, mask, TRect{0, 0, 80, 60}, ssEllipse, clBlack);
         AddLayerFromBitmap(e.Services().LayerHost(), "#1", Picture(80, 60, 5), std::move(mask), TPoint{100, 90});
         e.Form->UpdateCommandStates();
         e.Key(Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
       },
       {140, 120}, {140, 100}, {102, 92}},
  };
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.name);
    Selector e;
    e.StartOnBlocks();
    k.make(e);
    ASSERT_TRUE(e.Selection().Visible);
    ASSERT_TRUE(e.Selected(k.in.X, k.in.Y));
    ASSERT_FALSE(e.Selected(k.out.X, k.out.Y));
    // Ctrl+I inverts it, twice brings it back
    e.Key(Qt::Key_I, Qt::ControlModifier);
    EXPECT_FALSE(e.Selected(k.in.X, k.in.Y));
    EXPECT_TRUE(e.Selected(k.out.X, k.out.Y));
    e.Key(Qt::Key_I, Qt::ControlModifier);
    EXPECT_TRUE(e.Selected(k.in.X, k.in.Y));
    EXPECT_FALSE(e.Selected(k.out.X, k.out.Y));
    // a rectangle drawn with Ctrl adds to it, one drawn with Alt cuts from it
    e.Key(Qt::Key_A);
    e.DrawOver(TRect{10, 150, 50, 190}, Qt::ControlModifier);
    EXPECT_TRUE(e.Selected(30, 170));
    EXPECT_TRUE(e.Selected(k.in.X, k.in.Y));
    EXPECT_FALSE(e.Selected(k.out.X, k.out.Y));
    e.DrawOver(TRect{k.in.X - 5, k.in.Y - 5, k.in.X + 5, k.in.Y + 5}, Qt::AltModifier);
    EXPECT_FALSE(e.Selected(k.in.X, k.in.Y));
    EXPECT_TRUE(e.Selected(k.alsoIn.X, k.alsoIn.Y));
    EXPECT_TRUE(e.Selected(30, 170));
    EXPECT_EQ(CombineMode(e.Form->Selection()), TCombineMode::None);
  }
}

// The status follows Ctrl and Alt wherever the keyboard focus is: on the image, and in
// the wand's own Tolérance field.
TEST(SelectionTools, TheWandAddsWithCtrlAndCutsWithAlt) {
  Selector e;
  TMainForm& form = e.StartOnBlocks();
  form.Palette().SelectTool(TTool::MagicWand);
  QWidget* tolerance = form.Palette().findChild<QWidget*>(QStringLiteral("EdiMagicTolerance"));
  ASSERT_TRUE(tolerance);
  for (QWidget* keys : {static_cast<QWidget*>(&e.View()), tolerance}) {
    SCOPED_TRACE(keys->objectName().toStdString());
    e.View().setFocus();
    e.Key(Qt::Key_Escape);  // the last round's selection hidden: a drag draws anew
    e.Key(Qt::Key_A);
    e.DrawOver(TRect{20, 20, 220, 160});  // over the red block and part of the blue one
    form.Palette().SelectTool(TTool::MagicWand);
    keys->setFocus();
    ASSERT_TRUE(keys->hasFocus());
    // A click with the key held: what the status said while it was down, and after.
    std::string after;
    const auto clickHolding = [&](Qt::Key key, Qt::KeyboardModifier mod, int x, int y) {
      keys->setFocus();  // a click on the image takes the focus
      QTest::keyPress(keys, key, mod);
      const std::string said = e.Status(spStatus);
      e.ClickWith(x, y, mod);
      QTest::keyRelease(keys, key, Qt::NoModifier);
      after = e.Status(spStatus);
      return said;
    };
    // Alt over the selection: the status says the wand cuts, a click cuts the red block
    EXPECT_EQ(clickHolding(Qt::Key_Alt, Qt::AltModifier, 60, 60), "Outil Baguette magique (-)");
    EXPECT_EQ(after, "Prêt");
    EXPECT_FALSE(e.Selected(60, 60));
    EXPECT_TRUE(e.Selected(30, 30));
    EXPECT_TRUE(e.Selected(150, 150));
    EXPECT_FALSE(e.Selected(240, 40));
    EXPECT_FALSE(e.Selected(10, 10));
    // Ctrl adds the whole blue block
    EXPECT_EQ(clickHolding(Qt::Key_Control, Qt::ControlModifier, 240, 40), "Outil Baguette magique (+)");
    EXPECT_EQ(after, "Prêt");
    EXPECT_TRUE(e.Selected(240, 40));
    EXPECT_TRUE(e.Selected(30, 30));
    EXPECT_FALSE(e.Selected(60, 60));
    EXPECT_FALSE(e.Selected(280, 180));
    EXPECT_EQ(form.Palette().Tool(), TTool::MagicWand);
  }
  // Inverser keeps the wand
  e.View().setFocus();
  e.Key(Qt::Key_I, Qt::ControlModifier);
  EXPECT_TRUE(e.Selected(60, 60));
  EXPECT_FALSE(e.Selected(240, 40));
  EXPECT_EQ(form.Palette().Tool(), TTool::MagicWand);
}

TEST(SelectionTools, AQuarterTurnShowsTheTurnedSizeAndStaysOnThePicture) {
  Selector e;
  TMainForm& form = e.StartOnBlocks();
  e.Key(Qt::Key_A);
  e.DrawOver(TRect{100, 150, 220, 190});  // 120 x 40, turned 40 x 120 from (100, 150)
  ASSERT_TRUE(form.Commands().Trigger("MenuTransform90h"));
  // it runs off the bottom: it moves up whole rather than being cut short
  EXPECT_EQ(e.Selection().SelRect, (TRect{100, 80, 140, 200}));
  EXPECT_EQ(e.Status(spGeometry), "100:80 => 139:199 (L=40  H=120  L/H=0,333)");
}
