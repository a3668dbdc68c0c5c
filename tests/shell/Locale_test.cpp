/*
 * Checks how a Qt locale reaches the program's text formats. Qt date formats are converted into
 * the program's date pictures. Applying a locale sets the decimal separator and fills the
 * file-date entry, but an entry already filled by a translation is kept. Without an explicit
 * locale, the interface language code chosen through the text table picks the separator. Each test
 * resets the text table and the format settings before it ends, because both are global.
 */
#include <gtest/gtest.h>

#include "platform/texts/DateFormat.h"
#include "platform/texts/Format.h"
#include "platform/texts/TextUtils.h"
#include "platform/texts/UiTexts.h"
#include "shell/services/Locale.h"
#include "support/TextTable.h"

using namespace qm;

TEST(Locale, QtFormatsBecomeDatePictures) {
  EXPECT_EQ(DatePictureFromQt("dd/MM/yyyy HH:mm"), "dd/mm/yyyy hh:nn");
  EXPECT_EQ(DatePictureFromQt("d.M.yy h:mm:ss AP"), "d.m.yy h:nn:ss am/pm");
  // Qt's time-zone letter has no counterpart, so it is dropped and the space before it stays.
  EXPECT_EQ(DatePictureFromQt("HH:mm:ss t"), "hh:nn:ss ");
  EXPECT_EQ(DatePictureFromQt("dd 'de' MMMM"), "dd \"de\" mmmm");
  // Quoted literal text becomes double-quoted, and a doubled single quote becomes a quoted
  // apostrophe.
  EXPECT_EQ(DatePictureFromQt("h'h'mm"), "h\"h\"nn");
  EXPECT_EQ(DatePictureFromQt("hh''mm"), "hh\"'\"nn");
}

TEST(Locale, SeparatorsAndTheFileDateEntry) {
  // An empty table lets ApplyLocale fill the file-date entry from the French locale.
  ResetTextTable();
  ApplyLocale(QLocale(QLocale::French, QLocale::France));
  EXPECT_EQ(FormatSettings().DecimalSeparator, ",");
  const std::string picture = Tr(TextId::GetTrFmtFileDate);
  TDateTimeParts d;
  d.Year = 2005;
  d.Month = 2;
  d.Day = 1;
  d.Hour = 14;
  d.Minute = 5;
  d.Second = 9;
  // The French picture gives day before month, zero-padded: 1 February becomes 01/02/2005.
  EXPECT_EQ(FormatDateTime(picture, d), "01/02/2005 14:05:09");
  // A translated entry is kept.
  ResetTextTable();
  FillTextByName("GetTrFmtFileDate", "yyyy-mm-dd");
  ApplyLocale(QLocale(QLocale::English, QLocale::UnitedStates));
  EXPECT_EQ(Tr(TextId::GetTrFmtFileDate), "yyyy-mm-dd");
  EXPECT_EQ(FormatSettings().DecimalSeparator, ".");
  ResetTextTable();
  FormatSettings() = TFormatSettings{};
}

// The interface's language gives the numbers their separator: French built in, a
// module's language under a translation.
TEST(Locale, TheInterfacesLanguageGivesTheSeparator) {
  // An empty code falls back to the built-in French, and letter case does not matter.
  const std::pair<const char*, const char*> rows[] = {{"", ","}, {"FR", ","}, {"EN", "."}, {"de", ","}, {"en", "."}};
  for (const auto& [code, separator] : rows) {
    SCOPED_TRACE(code);
    ResetTextTable();
    FillTextByName("GetTrCode", code);
    ApplyLocale();
    EXPECT_EQ(FormatSettings().DecimalSeparator, separator);
    // 2570 bytes are 2570/1024 = 2.5097 Ko, so the size reads 2,51 or 2.51.
    EXPECT_EQ(FormatFileSize(2570, false), std::string("2") + separator + "51 Ko");
  }
  ResetTextTable();
  FormatSettings() = TFormatSettings{};
}
