/*
 * Checks date and time formatting against one fixed sample. Each test calls ResetTextTable first,
 * so month and day names come from the built-in French texts, with no leftovers from earlier
 * tests. Names filled by text name replace single entries. Short month names stay distinct from
 * one another, and an out-of-range month gives an empty name. LocalDateTime turns a time stamp
 * into local parts.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/texts/DateFormat.h"
#include "platform/texts/UiTexts.h"
#include "support/TextTable.h"

using namespace qm;

namespace {
// Single-digit minute and second show where zero padding applies, and millisecond 42 shows up as
// "042" under "zzz".
TDateTimeParts Sample() {
  TDateTimeParts d;
  d.Year = 2005;
  d.Month = 2;
  d.Day = 1;
  d.Hour = 14;
  d.Minute = 5;
  d.Second = 9;
  d.Millisecond = 42;
  d.DayOfWeek = 2;  // a Tuesday
  return d;
}
}  // namespace

TEST(DateFormat, ThePatternsOfTheInterface) {
  ResetTextTable();
  const TDateTimeParts d = Sample();
  EXPECT_EQ(FormatDateTime("dd/mm/yyyy hh:nn", d), "01/02/2005 14:05");
  EXPECT_EQ(FormatDateTime("dd/mm/yyyy hh:nn:ss", d), "01/02/2005 14:05:09");
  EXPECT_EQ(FormatDateTime("d/m/yy h:n:s", d), "1/2/05 14:5:9");
  // An "mm" right after an hour token reads as minutes, so 14:05 comes out, not 14:02.
  EXPECT_EQ(FormatDateTime("hh:mm", d), "14:05");  // minutes right after an hour
  EXPECT_EQ(FormatDateTime("d mmmm yyyy", d), "1 Février 2005");
  EXPECT_EQ(FormatDateTime("mmm", d), "Fév");
  EXPECT_EQ(FormatDateTime("dddd d", d), "mardi 1");
  EXPECT_EQ(FormatDateTime("ddd", d), "mar.");
  EXPECT_EQ(FormatDateTime("ddddd", d), "01/02/2005");
  EXPECT_EQ(FormatDateTime("t", d), "14:05");
  EXPECT_EQ(FormatDateTime("tt.zzz", d), "14:05:09.042");
  EXPECT_EQ(FormatDateTime("c", d), "01/02/2005 14:05:09");
  // An am/pm token switches to the 12-hour clock, so hour 14 prints as 2.
  EXPECT_EQ(FormatDateTime("h:nn am/pm", d), "2:05 pm");
  EXPECT_EQ(FormatDateTime("h:nn A/P", d), "2:05 P");
  // Text in double or single quotes is copied literally, quotes removed.
  EXPECT_EQ(FormatDateTime("\"le\" dd 'à' hh\"h\"", d), "le 01 à 14h");
  EXPECT_EQ(FormatDateTime("DD/MM/YYYY", d), "01/02/2005");
}

TEST(DateFormat, MonthNamesFollowTheTable) {
  ResetTextTable();
  FillTextByName("GetTrMonFebruary", "February");
  EXPECT_EQ(FormatDateTime("mmmm yyyy", Sample()), "February 2005");
  ResetTextTable();
  TDateTimeParts bad = Sample();
  bad.Month = 13;
  bad.DayOfWeek = 9;
  // Month 13 gives an empty name, while day of week 9 still gives a day name.
  EXPECT_EQ(FormatDateTime("[mmmm] dddd", bad), "[] dimanche");
}

// The short names tell every month apart: three characters, more where two months
// share them.
TEST(DateFormat, ShortMonthNamesAreTwelveDifferentNames) {
  ResetTextTable();
  std::vector<std::string> names;
  for (int m = 1; m <= 12; ++m) {
    TDateTimeParts d = Sample();
    d.Month = m;
    names.push_back(FormatDateTime("mmm", d));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Jan", "Fév", "Mar", "Avr", "Mai", "Juin", "Juil", "Aoû", "Sep", "Oct",
                                             "Nov", "Déc"}));
  FillTextByName("GetTrMonJune", "June");
  FillTextByName("GetTrMonJuly", "July");
  TDateTimeParts d = Sample();
  d.Month = 7;
  // With English names filled in, July shortens to its first three characters.
  EXPECT_EQ(FormatDateTime("d mmm yyyy", d), "1 Jul 2005");
  // Resets again so later tests see the default names.
  ResetTextTable();
}

TEST(DateFormat, LocalTimeStamps) {
  const TDateTimeParts d = LocalDateTime(0);
  // Time stamp 0 falls on the last day of 1969 in zones west of UTC.
  EXPECT_TRUE(d.Year == 1970 || d.Year == 1969);
  EXPECT_GE(d.Month, 1);
  EXPECT_LE(d.Month, 12);
}
