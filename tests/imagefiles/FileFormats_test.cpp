/*
 * Checks the image format table, its eight rows and its lookup by file extension, and the open and
 * save dialog filter strings built from it. It also checks which picture properties each save
 * format keeps, with FindSaveFormat picking the format from the name and FormatKeeps testing one
 * property.
 */
#include "imagefiles/FileFormats.h"

#include <gtest/gtest.h>

#include "platform/texts/UiTexts.h"

namespace qm {
namespace {

TEST(FileFormats, TableRowsAndLookups) {
  // ASSERT rather than EXPECT, so that the row indexes used below stay inside the table when the
  // count is wrong.
  ASSERT_EQ(GetFormatCount(), 8);
  EXPECT_EQ(FormatTable()[2].Extensions, ".jpg;.jpeg;.jpe;.jfif");
  EXPECT_EQ(FormatTable()[3].Description, "Quillomatic");
  // Lookup ignores letter case, and every extension listed in a row finds that row: ".tif" and
  // ".TIFF" both give row 7.
  EXPECT_EQ(FindFormatByExt("x.tif"), 7);
  EXPECT_EQ(FindFormatByExt("x.TIFF"), 7);
  EXPECT_EQ(FindFormatByExt("x.jfif"), 2);
  EXPECT_EQ(FindFormatByExt("x.QXI"), 3);
  EXPECT_EQ(FindFormatByExt("noext"), -1);
  EXPECT_EQ(FindFormatByExt("x.psd"), -1);
  // Whole extensions only: parts of a listed extension are no format.
  EXPECT_EQ(FindFormatByExt("x.jp"), -1);
  EXPECT_EQ(FindFormatByExt("x.j"), -1);
  EXPECT_EQ(FindFormatByExt("x.if"), -1);
  EXPECT_EQ(FindFormatByExt("x."), -1);
  EXPECT_FALSE(IsKnownImageExt("x.jp"));
  EXPECT_TRUE(IsKnownImageExt("x.Png"));
}

TEST(FileFormats, FilterTexts) {
  // The second argument picks the text. 0 gives the description with the first extension in
  // parentheses, 1 the description alone, and 2 the first extension alone.
  EXPECT_EQ(GetFormatFilterText(2, 0), "JPEG (*.jpg)");
  EXPECT_EQ(GetFormatFilterText(2, 1), "JPEG");
  EXPECT_EQ(GetFormatFilterText(2, 2), ".jpg");
  EXPECT_EQ(GetFormatFilterText(7, 2), ".tif");
  // Row 8 is one past the last of the 8 rows, and kind 3 is past the three kinds; both give an
  // empty string rather than failing.
  EXPECT_EQ(GetFormatFilterText(8, 0), "");
  EXPECT_EQ(GetFormatFilterText(-1, 0), "");
  EXPECT_EQ(GetFormatFilterText(0, 3), "");

  // With false, the filter is one "Description (*.ext;...)|*.ext;..." pair per row, in table
  // order, joined by '|' with no trailing separator.
  const std::string save = GetFormatFilter(false);
  EXPECT_EQ(save.substr(0, 28), "BMP (*.bmp)|*.bmp|GIF (*.gif");
  EXPECT_NE(save.find("|JPEG (*.jpg;*.jpeg;*.jpe;*.jfif)|*.jpg;*.jpeg;*.jpe;*.jfif|"), std::string::npos);
  EXPECT_EQ(save.substr(save.size() - 32), "TIFF (*.tif;*.tiff)|*.tif;*.tiff");
  const std::string all = GetFormatFilter(true);
  // With true, one "all images" pair that lists every extension of every row is put in front of
  // the save filter.
  EXPECT_EQ(all, "Toutes les images|*.bmp;*.gif;*.jpg;*.jpeg;*.jpe;*.jfif;*.qxi;*.png;*.rle;*.tga;*.tif;*.tiff|" + save);
}

TEST(FileFormats, WhatEachFormatKeeps) {
  // Each case names a file, turns the name into a save format and asks whether that format keeps
  // one property.
  const auto keeps = [](const char* f, unsigned what) { return FormatKeeps(FindSaveFormat(f), what); };
  for (const char* f : {"a.gif", "a.PNG", "a.qxi"}) EXPECT_TRUE(keeps(f, kpTransparentColor)) << f;
  // "a" has no extension, and its format is expected to keep no transparent colour.
  for (const char* f : {"a.bmp", "a.jpg", "a.tga", "a"}) EXPECT_FALSE(keeps(f, kpTransparentColor)) << f;
  EXPECT_TRUE(keeps("a.QXI", kpLayers));
  EXPECT_FALSE(keeps("a.png", kpLayers));
  for (const char* f : {"a.qxi", "a.png", "a.bmp", "a.tga"}) EXPECT_TRUE(keeps(f, kpAlpha)) << f;
  for (const char* f : {"a.gif", "a.jpg", "a.tif"}) EXPECT_FALSE(keeps(f, kpAlpha)) << f;
  for (const char* f : {"a.bmp", "a.png", "a.tif", "a.tiff"}) EXPECT_TRUE(keeps(f, kpExactPalette)) << f;
  for (const char* f : {"a.gif", "a.rle", "a.tga"}) EXPECT_TRUE(keeps(f, kp256Palette)) << f;
  EXPECT_FALSE(keeps("a.png", kp256Palette));
}

}  // namespace
}  // namespace qm
