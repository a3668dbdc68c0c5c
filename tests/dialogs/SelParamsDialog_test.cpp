// The manual geometry dialog from its three commands: a blank layer placed by numbers,
// the active layer moved and scaled, the selection placed.
#include <gtest/gtest.h>

#include <QListView>

#include "DialogTestSupport.h"
#include "dialogs/geometry/SelParamsForm.h"
#include "dialogs/command/SizeUnits.h"
#include "document/LayerOps.h"
#include "document/TextData.h"
#include "shell/palette/ToolPalette.h"
#include "support/AllocationWatch.h"

using namespace qm;
using namespace qm::test;

namespace {

TLayeredImage& Image(DialogShell& shell) { return shell.Doc->Image(); }

int AddUpperLayer(DialogShell& shell, int w, int h, TPoint at) {
  const int i = AddLayerFromBitmap(shell.Services->LayerHost(), "upper", RandomBitmap(w, h, 8), nullptr, at);
  Image(shell).SetActiveLayerIndex(i);
  shell.Form->UpdateCommandStates();
  return i;
}

const TLayerItem& Top(DialogShell& shell) { return Image(shell).Layers[Image(shell).GetLayerCount() - 1]; }

}  // namespace

// Units, anchors and proportions as a user types them: each case a blank layer of the
// size the fields give, where the position puts it, the layer tool then pressed.
TEST(SelParamsDialog, UnitsAnchorsAndProportions) {
  struct Case {
    int DocW, DocH;
    int Unit;  // CmbUnit's item
    const char* W;
    const char* H;
    int Anchor;
    TRect Expected;
  };
  const Case cases[] = {
      {640, 480, 2, "2.54", "2.54", 0, {0, 0, 72, 72}},        // 2.54 cm = 72 px at 72 ppi
      {640, 480, 3, "1", "0.5", 0, {0, 0, 72, 36}},            // inches
      {300, 200, 1, "50", "50", 0, {0, 0, 150, 100}},          // 50 % of 300 = 150
      {640, 480, 0, "100", "50", 8, {540, 430, 640, 480}},     // anchor 8
      {640, 480, 0, "100", "50", 4, {270, 215, 370, 265}},     // centre
      {640, 480, 0, "0", "0", 0, {0, 0, 1, 1}},                // at least one pixel
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.W) + " x " + c.H);
    DialogShell shell;
    shell.Doc = shell.Open("/photos/grand.png", c.DocW, c.DocH, 3);
    QWidget* d = shell.OpenForm("TSelParamsForm");  // the blank layer's row
    ASSERT_TRUE(d);
    EXPECT_FALSE(Child<QGroupBox>(d, "GBForme")->isVisible());
    EXPECT_FALSE(Child<QCheckBox>(d, "CBProportions")->isChecked());
    EXPECT_TRUE(Child<QRadioButton>(d, "RBPos2")->isChecked());
    EXPECT_EQ(FieldText(d, "EdiL"), std::to_string(c.DocW));
    Choose(d, "CmbUnit", c.Unit);
    Type(d, "EdiL", c.W);
    Type(d, "EdiH", c.H);
    const std::string anchor = "TB" + std::to_string(c.Anchor);
    Child<QAbstractButton>(d, anchor.c_str())->click();
    const int layers = Image(shell).GetLayerCount();
    Click(d, "BOk");
    EXPECT_FALSE(d->isVisible());
    ASSERT_EQ(Image(shell).GetLayerCount(), layers + 1);
    const TLayerItem& l = Top(shell);
    EXPECT_EQ(Bounds(l.Left, l.Top, l.Image.Width(), l.Image.Height()), c.Expected);
    EXPECT_EQ(l.Image.GetPixel(0, 0), clWhite);
    // the layer tool is pressed once the dialog has let go of the shell
    EXPECT_TRUE(shell.Services->Hooks.IsLayerToolActive());
  }
}

// A 200 x 100 layer with the proportions kept: a width of 300 gives a height of 150,
// and OK scales the layer into one whole-layer step that undo takes back.
TEST(SelParamsDialog, ProportionalScaleOfTheLayer) {
  DialogShell shell;
  shell.Doc = shell.Open("/photos/grand.png", 640, 480, 3);
  const int i = AddUpperLayer(shell, 200, 100, TPoint{10, 20});
  QWidget* d = shell.OpenForm("TSelParamsForm");
  ASSERT_TRUE(d);
  // the menu's first row is the blank layer's: the layer's own opens from its menu
  Click(d, "BAnnuler");
  ASSERT_TRUE(shell.Form->Commands().Trigger("MenuCalqueParams"));
  ASSERT_TRUE(d->isVisible());
  EXPECT_TRUE(Child<QCheckBox>(d, "CBProportions")->isChecked());
  EXPECT_EQ(FieldText(d, "EdiX"), "10");
  Type(d, "EdiL", "300");
  EXPECT_EQ(FieldText(d, "EdiH"), "150");
  ClickRadio(Child<QRadioButton>(d, "RBPos1"));
  Type(d, "EdiX", "-30");
  Click(d, "BOk");
  const TLayerItem& l = Image(shell).Layers[i];
  EXPECT_EQ(l.Image.Width(), 300);
  EXPECT_EQ(l.Image.Height(), 150);
  EXPECT_EQ(l.Left, -30);
  ASSERT_EQ(shell.History().GetUndoStepCount(), 1);
  ASSERT_TRUE(shell.Form->Commands().Trigger("MenuEditionUndo"));
  EXPECT_EQ(l.Image.Width(), 200);
  EXPECT_EQ(l.Left, 10);
}

// Untouched OK in centimetres on a 20-pixel layer, and any OK on a text layer (its size
// locked): the layer keeps its size, the step only moves it, to the centre.
TEST(SelParamsDialog, PositionOnlySteps) {
  for (bool text : {false, true}) {
    SCOPED_TRACE(text ? "text layer" : "centimetres");
    DialogShell shell;
    if (text) {
      auto data = std::make_unique<TTextData>();
      data->Lines = {"Titre"};
      AddTextLayer(shell.Services->LayerHost(), "#1", std::move(data));
      shell.Doc->View().repaint();  // the text is rendered as the document is drawn
      shell.Form->UpdateCommandStates();
    } else {
      AddUpperLayer(shell, 20, 20, TPoint{5, 5});
    }
    const TLayerItem& l = *Image(shell).GetActiveLayer();
    const TRect before = Image(shell).GetActiveLayerBounds();
    ASSERT_TRUE(shell.Form->Commands().Trigger("MenuCalqueParams"));
    QWidget* d = shell.Form->findChild<QWidget*>(QStringLiteral("TSelParamsForm"));
    ASSERT_TRUE(d && d->isVisible());
    EXPECT_EQ(Child<QGroupBox>(d, "GBTaille")->isEnabled(), !text);
    if (!text) {
      Choose(d, "CmbUnit", 2);
      EXPECT_EQ(FieldText(d, "EdiL"), "0,71");
    }
    Click(d, "BOk");
    const TRect centred = AnchorPlacement(before.Width(), before.Height(), 120, 90, alCenter);
    EXPECT_EQ(Image(shell).GetActiveLayerBounds(), centred);
    EXPECT_EQ(l.Left, centred.Left);
    ASSERT_EQ(shell.History().GetUndoStepCount(), 1);
    EXPECT_EQ(GetUndoStepParam(*shell.History().GetCurrentUndoStep(), upKind), ukLayerMove);
  }
}

// The selection placed by numbers: an ellipse, inverted, of the size typed.
TEST(SelParamsDialog, PlacesTheSelection) {
  DialogShell shell;
  shell.SelectEllipse(TRect{10, 10, 50, 40});
  ASSERT_TRUE(shell.Form->Commands().Trigger("MenuSelParams"));
  QWidget* d = shell.Form->findChild<QWidget*>(QStringLiteral("TSelParamsForm"));
  ASSERT_TRUE(d && d->isVisible());
  EXPECT_TRUE(Child<QGroupBox>(d, "GBForme")->isVisible());
  EXPECT_TRUE(Child<QRadioButton>(d, "RBPos1")->isChecked());
  EXPECT_EQ(Child<QComboBox>(d, "EdiForme")->currentIndex(), 1);
  Child<QCheckBox>(d, "CBProportions")->setChecked(false);
  Type(d, "EdiX", "20");
  Type(d, "EdiL", "60");
  Child<QComboBox>(d, "EdiForme")->setCurrentIndex(3);
  Child<QCheckBox>(d, "CBInverser")->setChecked(true);
  Click(d, "BOk");
  const TSelectionControl& sel = shell.Doc->Selection();
  EXPECT_EQ(sel.SelRect, (TRect{20, 10, 80, 40}));
  EXPECT_EQ(sel.ShapeKind, ssLosange);
  EXPECT_TRUE(sel.Inverted);
  EXPECT_TRUE(sel.Visible);
  EXPECT_EQ(shell.History().GetUndoStepCount(), 0);
}

// Without a selection the dialog proposes the part of the image the view shows, in the
// image's own pixels, a tenth of its smaller side in from each edge, at any zoom.
TEST(SelParamsDialog, ProposesTheShownPartInsetByATenth) {
  for (const double zoom : {1.0, 2.0}) {
    SCOPED_TRACE(zoom);
    DialogShell shell;
    shell.Doc = shell.Open("/photos/grand.png", 300, 200, 3);
    shell.Doc->View().SetZoom(zoom);
    QApplication::processEvents();
    const TRect expected = shell.Services->ShrinkSelectionByTenth();
    const TRect shown = shell.Services->LayerHost().VisibleImageRect();
    const int d = std::min(shown.Width(), shown.Height()) / 10;
    ASSERT_EQ(expected, (TRect{shown.Left + d, shown.Top + d, shown.Right - d, shown.Bottom - d}));
    ASSERT_TRUE(shell.Form->Commands().Trigger("MenuSelParams"));
    QWidget* d2 = shell.Form->findChild<QWidget*>(QStringLiteral("TSelParamsForm"));
    ASSERT_TRUE(d2 && d2->isVisible());
    EXPECT_TRUE(Child<QRadioButton>(d2, "RBPos2")->isChecked());
    EXPECT_EQ(FieldText(d2, "EdiX"), std::to_string(expected.Left));
    EXPECT_EQ(FieldText(d2, "EdiY"), std::to_string(expected.Top));
    EXPECT_EQ(FieldText(d2, "EdiL"), std::to_string(expected.Width()));
    EXPECT_EQ(FieldText(d2, "EdiH"), std::to_string(expected.Height()));
    if (zoom == 1.0) EXPECT_EQ(expected, (TRect{20, 20, 280, 180}));  // the whole image shows
    Click(d2, "BOk");
    // "Auto" places the proposed size by the anchor
    EXPECT_EQ(shell.Doc->Selection().SelRect.Width(), expected.Width());
    EXPECT_EQ(shell.Doc->Selection().SelRect.Height(), expected.Height());
  }
}

// A layer scaled to a size no memory holds, as a user types it: a duplicated, inverted
// layer of a 300 x 200 picture, Largeur 1000000 (and 100000) with the proportions
// kept. OK says why and stays open, having made nothing; the layer, its place, the
// history, the view and the saved picture are as they were.
TEST(SelParamsDialog, ASizeNoMemoryHoldsChangesNothing) {
  DialogShell shell;
  shell.Doc = shell.Open("/photos/grand.png", 300, 200, 3);
  TMainForm& form = *shell.Form;
  ASSERT_TRUE(form.Commands().Trigger("MenuCalqueDupliquer"));
  ASSERT_TRUE(form.Commands().Trigger("MenuReglageNegatif"));
  TLayeredImage& image = Image(shell);
  ASSERT_EQ(image.GetLayerCount(), 2);
  const TLayerItem& layer = *image.GetActiveLayer();
  const uint64_t state = shell.LayerState();
  const TRect bounds = image.GetActiveLayerBounds();
  const int steps = shell.History().GetUndoStepCount();
  const std::string undo = form.Commands().Action("MenuEditionUndo")->text().toStdString();
  const TBitmap shown = image.ComposedBitmap().Clone();
  const std::string before = shell.Home.File("avant.png"), after = shell.Home.File("apres.png");
  WhenSaveDialogSaveAs(before);
  WhenWriterOptionsAccepted();
  ASSERT_TRUE(form.Commands().Trigger("MenuFichierEnregistrerSous"));

  for (const char* width : {"1000000", "100000"}) {
    SCOPED_TRACE(width);
    ASSERT_TRUE(form.Commands().Trigger("MenuCalqueParams"));
    QWidget* d = form.findChild<QWidget*>(QStringLiteral("TSelParamsForm"));
    ASSERT_TRUE(d && d->isVisible());
    Type(d, "EdiL", width);
    const int w = std::stoi(width), h = int(std::lround(w / 1.5));
    EXPECT_EQ(FieldText(d, "EdiH"), std::to_string(h));
    shell.Messages.clear();
    AllocationWatch watch;
    Click(d, "BOk");
    if (watch.Counting()) EXPECT_LT(watch.Largest(), uint64_t(64) << 20);
    EXPECT_EQ(shell.Messages, std::vector<std::string>{SizeRefusal(w, h)});
    EXPECT_TRUE(d->isVisible());
    Click(d, "BAnnuler");
    EXPECT_EQ(shell.LayerState(), state);
    EXPECT_EQ(image.GetActiveLayerBounds(), bounds);
    EXPECT_FALSE(layer.Transform);
    EXPECT_EQ(shell.History().GetUndoStepCount(), steps);
    EXPECT_EQ(form.Commands().Action("MenuEditionUndo")->text().toStdString(), undo);
    EXPECT_TRUE(SameBitmaps(image.ComposedBitmap(), shown));
  }
  WhenSaveDialogSaveAs(after);
  WhenWriterOptionsAccepted();
  ASSERT_TRUE(form.Commands().Trigger("MenuFichierEnregistrerSous"));
  EXPECT_TRUE(SameBitmaps(ReadPicture(after), ReadPicture(before)));
  // undone, the negative goes and the copy shows the picture again, nothing else
  ASSERT_TRUE(form.Commands().Trigger("MenuEditionUndo"));
  EXPECT_EQ(image.GetActiveLayerBounds(), bounds);
}

// A long layer centred on a small picture starts far to the left: the position fields
// show its place and an untouched OK with "Manuelle" leaves it there. With the
// proportions kept, a size past the largest side comes back whole, its shape kept: a
// selection of 100 x 1 typed 1000000 % wide is as wide as can be, a hundredth as high.
TEST(SelParamsDialog, FarPlacesAndLongSizesKeepTheirShape) {
  DialogShell shell;
  const int i = AddUpperLayer(shell, 30, 2, TPoint{-500000, 5});
  ASSERT_TRUE(shell.Form->Commands().Trigger("MenuCalqueParams"));
  QWidget* d = shell.Form->findChild<QWidget*>(QStringLiteral("TSelParamsForm"));
  ASSERT_TRUE(d && d->isVisible());
  ClickRadio(Child<QRadioButton>(d, "RBPos1"));
  EXPECT_EQ(FieldText(d, "EdiX"), "-500000");
  Click(d, "BOk");
  EXPECT_EQ(Image(shell).Layers[i].Left, -500000);
  EXPECT_EQ(Image(shell).Layers[i].Top, 5);

  // 1000000 % of the picture's 120 as the width; 20000 % of its 90 as the height, a
  // width past what the field holds following it
  for (const char* field : {"EdiL", "EdiH"}) {
    SCOPED_TRACE(field);
    shell.SelectEllipse(TRect{0, 0, 100, 1});
    ASSERT_TRUE(shell.Form->Commands().Trigger("MenuSelParams"));
    ASSERT_TRUE(d->isVisible() && Child<QCheckBox>(d, "CBProportions")->isChecked());
    Choose(d, "CmbUnit", 1);
    Type(d, field, field == std::string("EdiL") ? "1000000" : "20000");
    Click(d, "BOk");
    EXPECT_EQ(shell.Doc->Selection().SelRect.Width(), kMaxImageSide);
    EXPECT_EQ(shell.Doc->Selection().SelRect.Height(), 10486);
  }
}

// After the layer is moved by numbers, the status bar shows the layer's new rectangle,
// whatever the tool; a selection placed by numbers where none was shown is shown as the
// selection tool shows one: "Masquer la sélection" is offered.
TEST(SelParamsDialog, TheStatusAndTheMenusFollow) {
  DialogShell shell;
  AddUpperLayer(shell, 20, 10, TPoint{5, 5});
  shell.Form->Palette().SelectTool(6);  // the brush
  ASSERT_TRUE(shell.Form->Commands().Trigger("MenuCalqueParams"));
  QWidget* d = shell.Form->findChild<QWidget*>(QStringLiteral("TSelParamsForm"));
  ASSERT_TRUE(d && d->isVisible());
  ClickRadio(Child<QRadioButton>(d, "RBPos1"));
  Type(d, "EdiX", "30");
  Type(d, "EdiL", "40");
  Click(d, "BOk");
  EXPECT_EQ(shell.Services->StatusPanel(spGeometry)->text().toStdString(), "30:5 => 69:24 (L=40  H=20)");
  EXPECT_EQ(shell.Form->Palette().Tool(), TTool::Brush);

  shell.Doc->Selection().Hide();
  Image(shell).SetActiveLayerIndex(0);
  shell.Form->UpdateCommandStates();
  ASSERT_FALSE(shell.Form->Commands().IsEnabled("MenuSelSelection"));
  ASSERT_TRUE(shell.Form->Commands().Trigger("MenuSelParams"));
  ASSERT_TRUE(d->isVisible());
  Click(d, "BOk");
  EXPECT_TRUE(shell.Doc->Selection().Visible);
  EXPECT_TRUE(shell.Form->Commands().IsEnabled("MenuSelSelection"));
  EXPECT_EQ(shell.Form->Commands().Action("MenuSelSelection")->text().toStdString().rfind("Masquer la sélection", 0), 0u);
}

// The shape list: "Bitmap", after its separator, is there only over a free outline;
// "Polygone" is offered over a polygon.
TEST(SelParamsDialog, TheShapeListOffersBitmapOverAFreeOutline) {
  DialogShell shell;
  auto rows = [&](QComboBox* list) {
    std::vector<std::string> shown;
    auto* view = static_cast<QListView*>(list->view());
    for (int i = 0; i < list->count(); ++i)
      if (!view->isRowHidden(i)) shown.push_back(list->itemText(i).isEmpty() ? "-" : list->itemText(i).toStdString());
    return shown;
  };
  const std::vector<std::string> basic = {"Rectangle", "Ellipse", "Coins arrondis", "Losange", "Triangle base en bas",
                                          "Triangle base à gauche", "Triangle base en haut", "Triangle bas à droite",
                                          "Polygone"};
  shell.SelectEllipse(TRect{10, 10, 50, 40});
  ASSERT_TRUE(shell.Form->Commands().Trigger("MenuSelParams"));
  QWidget* d = shell.Form->findChild<QWidget*>(QStringLiteral("TSelParamsForm"));
  ASSERT_TRUE(d && d->isVisible());
  auto* list = Child<QComboBox>(d, "EdiForme");
  EXPECT_EQ(rows(list), basic);
  Click(d, "BAnnuler");

  // the layer's outline traced: a free outline
  const int i = AddUpperLayer(shell, 30, 20, TPoint{10, 10});
  ASSERT_EQ(Image(shell).ActiveIndex(), i);
  ASSERT_TRUE(shell.Form->Commands().Trigger("MenuSelCalque"));
  ASSERT_EQ(shell.Doc->Selection().ShapeKind, ssMultiPoints);
  ASSERT_TRUE(shell.Form->Commands().Trigger("MenuSelParams"));
  std::vector<std::string> all = basic;
  all.push_back("-");
  all.push_back("Bitmap");
  EXPECT_EQ(rows(list), all);
  EXPECT_EQ(list->currentText().toStdString(), "Bitmap");
  EXPECT_EQ(ItemOfIndex(list->currentIndex()), 9);
  Click(d, "BAnnuler");
}
