/*
 * Checks the table of interface texts: the list of export names and their lookup, the French
 * built-ins, filling entries by name, the placeholder check on format texts, the print unit read
 * as an integer, and texts set by the program. The table is shared process state. TableGuard
 * therefore resets it when each changing test starts and again when it ends, so a filled entry
 * cannot leak into the next test. FillTextByName answers Filled, Refused or UnknownName, and an
 * empty answer reports Filled yet leaves the entry unfilled. Derived entries and the program's own
 * TrFix texts are reached by id, never by export name.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/texts/Format.h"
#include "platform/texts/UiTexts.h"
#include "support/TextTable.h"

using namespace qm;

namespace {
// Resets the table when built and again when destroyed, so each test starts from the built-ins and
// leaves them behind, even when an ASSERT ends the test early.
struct TableGuard {
  TableGuard() { ResetTextTable(); }
  ~TableGuard() { ResetTextTable(); }
};
}  // namespace

TEST(UiTexts, EveryExportNameIsUniqueAndFindsItsEntry) {
  const auto& names = ExportNames();
  // 852 texts, the program's 34 own (the glyph controls' hints, the missing scanner, a
  // plug-in's fault, the wallpaper refused, a batch scan's page not saved, a file the
  // trash refused, the 7 reasons a file could not be written, a clipboard picture not
  // handed over whole, settings that cannot be kept, a batch output without its
  // resolution or whose name holds another picture of the run, the 4 reasons a print
  // failed), the colour picker's 65 colour names and 2 hints, and the print unit.
  EXPECT_EQ(names.size(), 852u + 40u + 67u + 1u);
  // A set drops duplicates, so equal sizes prove every name is distinct.
  std::set<std::string_view> unique(names.begin(), names.end());
  EXPECT_EQ(unique.size(), names.size());
  int found = 0;
  for (std::string_view n : names) {
    // The print unit is read through GetTrPrnUnit rather than by id, so it is skipped; this is why
    // found expects one less than the name count.
    if (n == "GetTrPrnUnit") continue;
    const auto id = FindTextByName(n);
    ASSERT_TRUE(id) << n;
    // Mapping the id back to its name must give the same exact spelling.
    EXPECT_EQ(TextName(*id), n);
    ++found;
  }
  EXPECT_EQ(found, 852 + 40 + 67);
  // The odd spellings the modules export are kept as they are.
  for (const char* n : {"GetTrMnyCrystallize", "GetTrlLblCompressLow", "GetTrlLblCompressHigh", "GetTrLblbatchSuccess",
                        "GetTrFmtSkewTopBootom", "GetTrLblEval", "GetTrDldGlb4"})
    EXPECT_TRUE(FindTextByName(n)) << n;
  // Names are matched exactly, as module exports are.
  EXPECT_FALSE(FindTextByName("gettrbtnok"));
  EXPECT_FALSE(FindTextByName("TrLblHue"));  // derived, never exported
  // A derived entry still has an id, and the program can set its text with SetText.
  EXPECT_TRUE(IsDerivedText(TextId::TrLblHue));
}

TEST(UiTexts, BuiltinsAreTheFrenchTexts) {
  TableGuard guard;
  // Entries with no French built-in, such as GetTrBtnOk, and the derived TrLblHue start as empty
  // strings; "\r" alone breaks lines inside messages.
  const std::pair<TextId, const char*> expected[] = {
      {TextId::GetTrLanguage, "Français"},
      {TextId::GetTrCode, "FR"},
      {TextId::GetTrDate, "01/02/2005"},
      {TextId::GetTrVersion, "1.5"},
      {TextId::GetTrCharset, ""},
      {TextId::GetDlgYes, "&Oui"},
      {TextId::GetDlgNo, "&Non"},
      {TextId::GetDlgOk, "Ok"},
      {TextId::GetDlgCancel, "Annuler"},
      {TextId::GetDlgWarning, "Avertissement"},
      {TextId::GetDlgInput, "Saisie"},
      {TextId::GetDlgByte, "octet"},
      {TextId::GetDlgGb, "Go"},
      {TextId::GetDlgPictureFmt, "%dx%d pixels"},
      {TextId::GetDlgPicturePreview, "Aperçu"},
      {TextId::GetDlgPictureNone, "(Vide)"},
      {TextId::GetDlgOtherColors, "Autre couleur"},
      {TextId::GetMnuBkSp, "RetArr"},
      {TextId::GetMnuEnter, "Entrée"},
      {TextId::GetMnuPgUp, "PagePréc"},
      {TextId::GetMnuHome, "Origine"},
      {TextId::GetMnuDel, "Suppr"},
      {TextId::GetMnuShift, "Maj+"},
      {TextId::GetMnuCtrl, "Ctrl+"},
      {TextId::GetMnuAlt, "Alt+"},
      {TextId::GetOeAll, "Toutes les images"},
      {TextId::GetFltIconFile, "Icône"},
      {TextId::GetOeMsgErrorOpening, "Impossible d'ouvrir l'image dans le fichier \"%s\" !"},
      {TextId::GetShpMsgStreamError, "Fichier de données invalide !"},
      {TextId::GetTrStaReady, "Prêt"},
      {TextId::GetTrStaProcessing, "Traitement en cours"},
      {TextId::GetTrStaPreparingColor, "Preparation des couleurs"},
      {TextId::GetTrStaFmtExploring, "Exploration : %d image(s)"},
      {TextId::GetTrStaFlagRVB, "16M"},
      {TextId::GetTrMnuUndo, "Défaire"},
      {TextId::GetTrMnuFade, "Atténuer"},
      {TextId::GetTrMnuRepeat, "Répéter"},
      {TextId::GetTrMnuSelHide, "Masquer la sélection"},
      {TextId::GetTrFmtInfoSel, "%d:%d => %d:%d (L=%d  H=%d  L/H=%s)"},
      {TextId::GetTrFmtUntitled, "Sans titre %d"},
      {TextId::GetTrFmtDuplicate, "Copie de %s"},
      {TextId::GetTrFmtResolution, "%.2f dpi"},
      {TextId::GetTrFmtOpacity, "Opacité : %d%%"},
      {TextId::GetTrFmtHue, "Teinte : %d°"},
      {TextId::GetTrFmtRadius, "Rayon : %d pixels"},
      {TextId::GetTrLblPixels, "pixels"},
      {TextId::GetTrLblInches, "pouces"},
      {TextId::GetTrLblPictures, "Images"},
      {TextId::GetTrLblNoSaved, "<non enregistré>"},
      {TextId::GetTrDlgBatch3, "Vous devez annuler le traitement par lots\ravant de quitter Quillomatic Morvek !"},
      {TextId::GetTrDlgMain5, "Rétablir avec la dernière version enregistrée ?"},
      {TextId::GetTrDldGlb1, "Renseignez tous les champs avant de continuer !"},
      {TextId::GetTrWallpaperFileName, "Papier-peint-Quillomatic.bmp"},
      {TextId::GetTrLblTwainOptions, "Options de numérisation"},
      {TextId::GetTrBtnTwainScan, "Numériser"},
      {TextId::GetTrFmtTwainResolution, "%d ppp"},
      {TextId::GetTrMonFebruary, "Février"},
      {TextId::GetTrMonAugust, "Août"},
      {TextId::GetTrMonDecember, "Décembre"},
      {TextId::GetTrBtnOk, ""},
      {TextId::GetTrMnuFile, ""},
      {TextId::GetTrFmtFileDate, ""},
      {TextId::TrLblHue, ""},
  };
  // TextName in the failure message says which entry differed.
  for (const auto& [id, text] : expected) EXPECT_EQ(Tr(id), text) << TextName(id);
  // Two "\r" in a row make a blank line.
  EXPECT_EQ(Tr(TextId::GetTrFmtExploreProperties),
            "Nom du fichier : %s\rDossier : %s\rDimensions : %s\r\rTaille du fichier : %s\rDate : %s\r\r"
            "Nombre d'images : %d");
  // While nothing is filled, the print unit reads 0.
  EXPECT_EQ(GetTrPrnUnit(), 0);
  // Built-ins alone do not count as a loaded translation.
  EXPECT_FALSE(TranslationLoaded());
}

TEST(UiTexts, FillingByNameChangesOnlyTheGivenEntries) {
  TableGuard guard;
  // Three fills and one unknown name; the loop below then proves that no other entry changed.
  EXPECT_EQ(FillTextByName("GetTrBtnOk", "OK"), FillResult::Filled);
  EXPECT_EQ(FillTextByName("GetDlgCancel", "Cancel"), FillResult::Filled);
  EXPECT_EQ(FillTextByName("GetTrLblWidth", ""), FillResult::Filled);
  EXPECT_EQ(FillTextByName("GetTrNoSuchEntry", "x"), FillResult::UnknownName);
  // kTextCount covers every id, including derived and program-own texts that have no export name.
  for (int i = 0; i < kTextCount; ++i) {
    const TextId id = TextId(i);
    if (id == TextId::GetTrBtnOk || id == TextId::GetDlgCancel || id == TextId::GetTrLblWidth) continue;
    EXPECT_EQ(Tr(id), BuiltinText(id)) << TextName(id);
    EXPECT_FALSE(IsTextFilled(id));
  }
  EXPECT_EQ(Tr(TextId::GetTrBtnOk), "OK");
  EXPECT_EQ(Tr(TextId::GetDlgCancel), "Cancel");
  // An empty answer keeps the built-in text.
  EXPECT_FALSE(IsTextFilled(TextId::GetTrLblWidth));
  EXPECT_EQ(Tr(TextId::GetTrLblWidth), BuiltinText(TextId::GetTrLblWidth));

  // Captions: the filled, non-empty text wins; otherwise the design caption stays.
  EXPECT_EQ(CaptionOr(TextId::GetTrBtnOk, "Ok"), "OK");
  // The empty answer left GetTrLblWidth unfilled, so, as for the never-filled GetTrLblHeight, the
  // design caption is returned.
  EXPECT_EQ(CaptionOr(TextId::GetTrLblWidth, "Largeur :"), "Largeur :");
  EXPECT_EQ(CaptionOr(TextId::GetTrLblHeight, "Hauteur :"), "Hauteur :");
  // An unfilled entry loses to the design caption even when it has a built-in, so the hotkey in
  // "&Défaire" is kept.
  EXPECT_EQ(CaptionOr(TextId::GetTrMnuUndo, "&Défaire"), "&Défaire");

  // A reset drops filled texts back to the built-ins, so GetTrBtnOk is empty again.
  ResetTextTable();
  EXPECT_EQ(Tr(TextId::GetTrBtnOk), "");
  EXPECT_FALSE(IsTextFilled(TextId::GetTrBtnOk));
}

// Every entry a module may export, answered empty, keeps its built-in text.
TEST(UiTexts, EveryEmptyAnswerKeepsTheBuiltInText) {
  TableGuard guard;
  // Every export name, GetTrPrnUnit included, accepts an empty answer as Filled.
  for (std::string_view name : ExportNames()) EXPECT_EQ(FillTextByName(name, ""), FillResult::Filled) << name;
  for (int i = 0; i < kTextCount; ++i) {
    const TextId id = TextId(i);
    // Derived entries have no export name, so the fills above never reach them.
    if (IsDerivedText(id)) continue;
    EXPECT_EQ(Tr(id), BuiltinText(id)) << TextName(id);
    EXPECT_FALSE(IsTextFilled(id)) << TextName(id);
  }
}

TEST(UiTexts, FormatEntriesRefuseTextsWithOtherPlaceholders) {
  TableGuard guard;
  EXPECT_TRUE(IsFormatEntry(TextId::GetTrFmtOpacity));
  EXPECT_TRUE(IsFormatEntry(TextId::GetOeMsgErrorSaving));  // a message with "%s"
  EXPECT_TRUE(IsFormatEntry(TextId::GetTrDlgPrint1));
  EXPECT_FALSE(IsFormatEntry(TextId::GetTrLblWidth));
  EXPECT_FALSE(IsFormatEntry(TextId::GetTrFmtFileDate));  // a date picture, not a format

  // A translation must carry the built-in's placeholders: "%d%%" keeps the one "%d" plus a literal
  // percent, so it is accepted.
  EXPECT_EQ(FillTextByName("GetTrFmtOpacity", "Opacity: %d%%"), FillResult::Filled);
  EXPECT_EQ(Tr(TextId::GetTrFmtOpacity), "Opacity: %d%%");
  // Each refused text breaks the "%d" of "Rayon : %d pixels": a %s in its place, a second %d, no
  // placeholder, a %n, or a trailing lone "%".
  EXPECT_EQ(FillTextByName("GetTrFmtRadius", "Radius: %s pixels"), FillResult::Refused);
  EXPECT_EQ(FillTextByName("GetTrFmtRadius", "Radius: %d %d pixels"), FillResult::Refused);
  EXPECT_EQ(FillTextByName("GetTrFmtRadius", "Radius"), FillResult::Refused);
  EXPECT_EQ(FillTextByName("GetTrFmtRadius", "Radius: %n"), FillResult::Refused);
  EXPECT_EQ(FillTextByName("GetTrFmtRadius", "Radius: %d%"), FillResult::Refused);
  // A refusal keeps the built-in text and leaves the entry unfilled.
  EXPECT_EQ(Tr(TextId::GetTrFmtRadius), "Rayon : %d pixels");
  EXPECT_FALSE(IsTextFilled(TextId::GetTrFmtRadius));
  // Reordered arguments and other widths or precisions are accepted.
  EXPECT_EQ(FillTextByName("GetTrDlgImage5", "Copy \"%0:s\" to \"%1:s\"?"), FillResult::Filled);
  // Both texts use the indexed arguments 0 and 1 with "s", so their order in the text does not
  // matter.
  EXPECT_EQ(FillTextByName("GetTrDlgImage5", "To \"%1:s\" from \"%0:s\"?"), FillResult::Filled);
  EXPECT_EQ(FillTextByName("GetTrFmtResolution", "%.1f ppp"), FillResult::Filled);
  // This "%d" does not match the placeholders of this entry's built-in, so the text is refused.
  EXPECT_EQ(FillTextByName("GetTrDlgImage9", "Image \"%d\" changed."), FillResult::Refused);
  // A plain text may hold a percent sign.
  EXPECT_EQ(FillTextByName("GetTrLblPct", "%"), FillResult::Filled);
}

TEST(UiTexts, EveryFormatBuiltinIsWellFormedAndAcceptsItself) {
  TableGuard guard;
  int formats = 0;
  for (int i = 0; i < kTextCount; ++i) {
    const TextId id = TextId(i);
    if (!IsFormatEntry(id)) continue;
    ++formats;
    // A malformed built-in would make every translation of it refused.
    std::vector<TFormatPlaceholder> ph;
    // ph receives the placeholders found, and false means a malformed one.
    EXPECT_TRUE(ParseFormatPlaceholders(BuiltinText(id), ph)) << TextName(id);
    // Refilling an entry with its own built-in must be accepted and leave Tr unchanged.
    EXPECT_EQ(FillTextByName(TextName(id), BuiltinText(id)), FillResult::Filled) << TextName(id);
    EXPECT_EQ(Tr(id), BuiltinText(id));
  }
  // The format strings (all but the file-date picture) and the messages with placeholders.
  EXPECT_GE(formats, 39 + 12);
}

TEST(UiTexts, ThePrintUnitIsReadAsAnInteger) {
  TableGuard guard;
  EXPECT_EQ(FillTextByName("GetTrPrnUnit", "1"), FillResult::Filled);
  EXPECT_EQ(GetTrPrnUnit(), 1);
  // "12a" is not a whole integer and reads as 0, as do an empty text and a value too large for a
  // 32-bit int.
  FillTextByName("GetTrPrnUnit", "12a");
  EXPECT_EQ(GetTrPrnUnit(), 0);
  FillTextByName("GetTrPrnUnit", "-3");
  EXPECT_EQ(GetTrPrnUnit(), -3);
  FillTextByName("GetTrPrnUnit", "");
  EXPECT_EQ(GetTrPrnUnit(), 0);
  FillTextByName("GetTrPrnUnit", "99999999999");
  EXPECT_EQ(GetTrPrnUnit(), 0);
}

TEST(UiTexts, ProgramSetTextsAreNotTranslations) {
  TableGuard guard;
  // SetText changes the text without marking it filled, unlike FillTextByName.
  SetText(TextId::GetTrFmtFileDate, "dd/mm/yyyy hh:nn");
  SetText(TextId::TrLblHue, "Teinte");
  EXPECT_EQ(Tr(TextId::GetTrFmtFileDate), "dd/mm/yyyy hh:nn");
  EXPECT_EQ(Tr(TextId::TrLblHue), "Teinte");
  EXPECT_FALSE(IsTextFilled(TextId::GetTrFmtFileDate));
  // The loaded flag is set separately from filling, and ResetTextTable clears it along with texts
  // set by SetText.
  SetTranslationLoaded(true);
  EXPECT_TRUE(TranslationLoaded());
  ResetTextTable();
  EXPECT_FALSE(TranslationLoaded());
  EXPECT_EQ(Tr(TextId::TrLblHue), "");
}

TEST(UiTexts, TheProgramsOwnTextsAreNeitherExportedNorFilled) {
  TableGuard guard;
  // TrFix texts have a built-in but no export name, so a module can neither find nor fill them.
  EXPECT_EQ(Tr(TextId::TrFixFullScreen), "Plein écran");
  EXPECT_FALSE(FindTextByName("TrFixFullScreen"));
  EXPECT_FALSE(IsDerivedText(TextId::TrFixFmtCursorPos));
  EXPECT_FALSE(IsFormatEntry(TextId::TrFixFmtCursorPos));
  // The fill does not know this name and leaves the built-in in place.
  EXPECT_EQ(FillTextByName("TrFixFmtCursorPos", "%d"), FillResult::UnknownName);
  EXPECT_EQ(Tr(TextId::TrFixFmtCursorPos), "X:Y = %d:%d");
}
