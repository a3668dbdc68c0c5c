/*
 * Checks the text helpers against fixed examples: UTF-8 length, cutting and case, parsing integers
 * and floats, cleaning and decorating menu captions, colour strings, file sizes, dialog masks, the
 * name/value and channel splits, and path text. Each test stands alone, except that two of them
 * change the process-wide FormatSettings() and must restore a default TFormatSettings before they
 * end. Without that reset, later tests would parse and print with a comma. FileSizes calls
 * ResetTextTable first, so the unit words come from the built-in French table.
 */
#include <gtest/gtest.h>

#include "platform/core/Colors.h"
#include "platform/texts/Format.h"
#include "platform/texts/TextUtils.h"
#include "platform/texts/UiTexts.h"
#include "support/TextTable.h"

using namespace qm;

TEST(TextUtils, Utf8AndCase) {
  EXPECT_EQ(Utf8Length("Décembre"), 8u);
  EXPECT_EQ(Utf8Left("Décembre", 2), "Dé");
  // Only the first character is raised, here the two-byte "é" to "É"; the rest stays as it is.
  EXPECT_EQ(UpperFirst("écran"), "Écran");
  EXPECT_EQ(UpperCase("œuvre à ÿ"), "ŒUVRE À Ÿ");
  EXPECT_TRUE(SameText("ÉTÉ", "été"));
  EXPECT_FALSE(SameText("ete", "été"));
  // The result is a byte offset: with the flag set, "CHÂ" matches "Châ" although the case differs,
  // and "Le " puts the match at byte 3.
  EXPECT_EQ(FindText("Le Château", "CHÂ", true), 3u);
  // Bytes that are not UTF-8 are kept and counted one by one.
  EXPECT_EQ(Utf8Length("\xE9t\xE9"), 3u);
  // Only the ASCII "t" is raised; each lone 0xE9 byte passes through unchanged.
  EXPECT_EQ(UpperCase("\xE9t\xE9"), "\xE9T\xE9");
  EXPECT_EQ(Trim(" \t x y \r\n"), "x y");
}

TEST(TextUtils, IntegersWithDefaultsAndClamps) {
  int v = 0;
  EXPECT_TRUE(TryStrToInt("  -12", v));
  EXPECT_EQ(v, -12);
  // A leading "$" means hexadecimal, so "1F" gives 1*16+15 = 31, and "0x10" gives 16 in the same
  // way.
  EXPECT_TRUE(TryStrToInt("$1F", v));
  EXPECT_EQ(v, 31);
  EXPECT_TRUE(TryStrToInt("0x10", v));
  EXPECT_EQ(v, 16);
  // The lowest 32-bit value is accepted, while "2147483648" in the list below, one past the
  // highest, is refused rather than wrapped.
  EXPECT_TRUE(TryStrToInt("-2147483648", v));
  EXPECT_EQ(v, INT32_MIN);
  for (const char* bad : {"", " ", "12 ", "1.5", "abc", "2147483648", "--1", "+", "$", "99999999999999999999"})
    EXPECT_FALSE(TryStrToInt(bad, v)) << bad;
  // A parsed value is forced into [1, 24], so 99 becomes 24 and 0 becomes 1; text that does not
  // parse falls back to the default 12.
  EXPECT_EQ(StrToIntClamped("99", 12, 1, 24), 24);
  EXPECT_EQ(StrToIntClamped("0", 12, 1, 24), 1);
  EXPECT_EQ(StrToIntClamped("ERR", 12, 1, 24), 12);
  EXPECT_EQ(StrToIntClamped("ERR", 40, 1, 24), 24);  // the default is clamped too
}

TEST(TextUtils, FloatsWithTheDecimalSeparator) {
  double v = 0;
  // Surrounding spaces are allowed here, unlike integers, where "12 " fails.
  EXPECT_TRUE(TryStrToFloat(" 2.5 ", v));
  EXPECT_EQ(v, 2.5);
  EXPECT_TRUE(TryStrToFloat("-1e3", v));
  EXPECT_EQ(v, -1000);
  EXPECT_TRUE(TryStrToFloat(".5", v));
  EXPECT_EQ(v, 0.5);
  // "1e999" overflows a double and is refused; "1,5" fails while the separator is ".".
  for (const char* bad : {"", ".", "1,5", "1e", "abc", "1.5x", "1e999"}) EXPECT_FALSE(TryStrToFloat(bad, v)) << bad;
  // FormatSettings() returns one shared object, so this separator holds for every later call until
  // the reset below.
  FormatSettings().DecimalSeparator = ",";
  EXPECT_TRUE(TryStrToFloat("1,5", v));
  EXPECT_EQ(v, 1.5);
  // Once the separator is ",", a "." is no longer accepted.
  EXPECT_FALSE(TryStrToFloat("1.5", v));
  FormatSettings() = TFormatSettings{};
}

TEST(TextUtils, CaptionCleaningAndDecoration) {
  EXPECT_EQ(CleanMenuCaption("&Ouvrir..."), "Ouvrir");
  EXPECT_EQ(CleanMenuCaption("Copier && coller"), "Copier & coller");  // only the first "&"
  EXPECT_EQ(CleanMenuCaption("Rayon :"), "Rayon");
  EXPECT_EQ(CleanMenuCaption("  Fond  "), "Fond");
  EXPECT_EQ(CleanMenuCaption("a:..."), "a");  // the "..." goes first, then the ":"
  // The hotkey "&" is dropped and the first letter raised, then the kind adds its mark: ckGroup
  // pads each side with a space, ckEllipsis appends "...", and ckDash prefixes "- ".
  EXPECT_EQ(DecorateCaption("rayon :", ckLabel), "Rayon :");
  EXPECT_EQ(DecorateCaption("&taille", ckGroup), " Taille ");
  EXPECT_EQ(DecorateCaption("écran", ckEllipsis), "Écran...");
  EXPECT_EQ(DecorateCaption("calque", ckDash), "- Calque");
  // A kind of 9 matches none of the named kinds, so the caption is only cleaned and capitalised.
  EXPECT_EQ(DecorateCaption("calque", 9), "Calque");
  // "&..." cleans to nothing, and an empty caption gets no ":" even with ckLabel.
  EXPECT_EQ(DecorateCaption("&...", ckLabel), "");
  EXPECT_EQ(EscapeAmpersands("R&D & co"), "R&&D && co");
  EXPECT_EQ(StripHotkey("&Fichier && co"), "Fichier & co");
  // The limit counts characters, not bytes, so "ééééé" keeps two two-byte characters before the
  // "...".
  EXPECT_EQ(TruncateWithEllipsis("abcdef", 3), "abc...");
  EXPECT_EQ(TruncateWithEllipsis("abc", 3), "abc");
  EXPECT_EQ(TruncateWithEllipsis("ééééé", 2), "éé...");
  // shortened in the middle: the end (an extension) kept
  EXPECT_EQ(ShortenInMiddle("abcdefgh.bmp", 7), "abcd...bmp");
  EXPECT_EQ(ShortenInMiddle("abc", 3), "abc");
  EXPECT_EQ(ShortenInMiddle("éééééàà", 4), "éé...àà");
  // With the flag true, only the first "image" is removed, whatever its case. With false the case
  // must match, so nothing is removed.
  EXPECT_EQ(DeleteSubString("IMAGE", "Une image, une image", true), "Une , une image");
  EXPECT_EQ(DeleteSubString("IMAGE", "Une image", false), "Une image");
}

TEST(TextUtils, Colours) {
  // With true the text is read as "#RRGGBB". With false it is read in BGR order, so "FF8000" gives
  // red 0, green 128 and blue 255.
  EXPECT_EQ(HexStrToColor("#FF8000", clBlack, true), RGB(255, 128, 0));
  EXPECT_EQ(HexStrToColor("FF8000", clBlack, false), RGB(0, 128, 255));
  EXPECT_EQ(HexStrToColor("$0080ff", clBlack, false), RGB(255, 128, 0));
  // A five-digit or non-hex string returns the given fallback unchanged.
  EXPECT_EQ(HexStrToColor("#FF800", 0x123456, true), 0x123456u);
  EXPECT_EQ(HexStrToColor("#GG8000", 0x123456, true), 0x123456u);
  EXPECT_EQ(HexStrToColor("", 0x123456, true), 0x123456u);
  // Colour constant names are matched ignoring case; an unknown name such as "rouge" gives the
  // fallback.
  EXPECT_EQ(HexStrToColor("clRed", clBlack, true), RGB(255, 0, 0));
  EXPECT_EQ(HexStrToColor("CLBTNFACE", clBlack, true), clBtnFace);
  EXPECT_EQ(HexStrToColor("rouge", clBlack, true), clBlack);
  EXPECT_EQ(ColorToHexStr(RGB(255, 128, 0), true), "#FF8000");
  EXPECT_EQ(ColorToHexStr(RGB(255, 128, 0), false), "$0080FF");
  // A system colour such as clBtnFace is printed as the RGB value it resolves to.
  EXPECT_EQ(ColorToHexStr(clBtnFace, true), ColorToHexStr(ColorToRGB(clBtnFace), true));
  for (TColor c : {0x000000u, 0xFFFFFFu, 0x12AB9Fu}) EXPECT_EQ(HexStrToColor(ColorToHexStr(c, true), 1, true), c);
}

TEST(TextUtils, FileSizes) {
  ResetTextTable();
  // The unit word is singular for 0 and 1 and plural from 2 up.
  EXPECT_EQ(FormatFileSize(0, false), "0 octet");
  EXPECT_EQ(FormatFileSize(1, false), "1 octet");
  EXPECT_EQ(FormatFileSize(2, false), "2 octets");
  EXPECT_EQ(FormatFileSize(1023, true), "1023 octets");
  // Below 1024 bytes the count is printed whole. 1536 bytes is 1.5 Ko, shown with two decimals, or
  // rounded to a whole number when the flag is true.
  EXPECT_EQ(FormatFileSize(1536, false), "1.50 Ko");
  EXPECT_EQ(FormatFileSize(1536, true), "2 Ko");
  // 2560 bytes is 2.5 Ko, and the half rounds to the even 2 rather than 3.
  EXPECT_EQ(FormatFileSize(2560, true), "2 Ko");  // halves go to even
  EXPECT_EQ(FormatFileSize(1048576, false), "1.00 Mo");
  EXPECT_EQ(FormatFileSize(int64_t(3) << 30, false), "3.00 Go");
  // 1000 x 1000 pixels gives 2.86 Mo, which fits 3 bytes a pixel: 3000000 / 1048576 ≈ 2.86.
  EXPECT_EQ(FormatImageMemory(1000, 1000), "2.86 Mo");
  // The largest dimensions do not overflow; their size is printed as for INT64_MAX.
  EXPECT_EQ(FormatImageMemory(INT32_MAX, INT32_MAX), FormatFileSize(INT64_MAX, false));
  FormatSettings().DecimalSeparator = ",";
  EXPECT_EQ(FormatFileSize(1536, false), "1,50 Ko");
  FormatSettings() = TFormatSettings{};
  EXPECT_EQ(GetImageCountWord(1), "Image");
  EXPECT_EQ(GetImageCountWord(2), "Images");
  EXPECT_EQ(GetPixelCountWord(0), "pixel");
  EXPECT_EQ(GetPixelCountWord(5), "pixels");
}

TEST(TextUtils, DialogFilters) {
  // Only the first mask counts and its "*" is dropped; a bare extension gets a leading dot, and
  // empty input still gives ".".
  EXPECT_EQ(GetFirstMaskExt("*.jpg;*.jpeg"), ".jpg");
  EXPECT_EQ(GetFirstMaskExt("gif"), ".gif");
  EXPECT_EQ(GetFirstMaskExt(""), ".");
}

TEST(TextUtils, NameValueSplit) {
  std::string n, v;
  SplitNameValue("&Flou...|Blur", n, v);
  EXPECT_EQ(n, "Flou");
  EXPECT_EQ(v, "Blur");
  SplitNameValue("|Nom", n, v);  // a "|" in first place does not split
  EXPECT_EQ(n, "Nom");
  EXPECT_EQ(v, "Nom");
  SplitNameValue("|X|Y", n, v);  // nor does the second: every "|" goes
  EXPECT_EQ(n, "XY");
  EXPECT_EQ(v, "XY");
  SplitNameValue("Sans barre", n, v);
  EXPECT_EQ(n, "Sans barre");
  EXPECT_EQ(v, "Sans barre");
  // Each half is cut to its first 32 characters.
  SplitNameValue(std::string(40, 'a') + "|" + std::string(40, 'b'), n, v);
  EXPECT_EQ(n, std::string(32, 'a'));
  EXPECT_EQ(v, std::string(32, 'b'));
}

TEST(TextUtils, ChannelSplit) {
  // Channel 0 gives the amount to all three colours, 1 to 3 give it to red, green or blue alone,
  // and 4 to 6 to the pair without red, green or blue. The float form puts 1.0 in every untouched
  // channel.
  const int expected[7][3] = {{9, 9, 9}, {9, 0, 0}, {0, 9, 0}, {0, 0, 9}, {0, 9, 9}, {9, 0, 9}, {9, 9, 0}};
  for (int ch = 0; ch < 7; ++ch) {
    int r = -1, g = -1, b = -1;
    SplitByChannel(r, g, b, ch, 9);
    EXPECT_EQ(r, expected[ch][0]);
    EXPECT_EQ(g, expected[ch][1]);
    EXPECT_EQ(b, expected[ch][2]);
    double fr, fg, fb;
    SplitByChannelFloat(fr, fg, fb, ch, 2.0);
    EXPECT_EQ(fr, expected[ch][0] ? 2.0 : 1.0);
    EXPECT_EQ(fg, expected[ch][1] ? 2.0 : 1.0);
    EXPECT_EQ(fb, expected[ch][2] ? 2.0 : 1.0);
  }
  int r, g, b;
  // Channel 7 lies outside 0..6 and leaves all three at zero.
  SplitByChannel(r, g, b, 7, 9);
  EXPECT_EQ(r + g + b, 0);
}

TEST(TextUtils, PathsAsText) {
  // A "/" is added, and only when the path does not already end with one.
  EXPECT_EQ(AddTrailingBackslash("/home/a"), "/home/a/");
  EXPECT_EQ(AddTrailingBackslash("/home/a/"), "/home/a/");
  EXPECT_EQ(ExtractFileName("photo.jpg"), "photo.jpg");
}
