/*
 * Turns Qt's locale conventions into the program's own. DatePictureFromQt rewrites a Qt date or
 * time format as a date picture. LocaleOfLanguage picks a QLocale for a language code. ApplyLocale
 * copies that locale's separators into the shared format settings and, when the text table's entry
 * is empty, its short date and long time as the file-date picture.
 */
#include "shell/services/Locale.h"

#include <QRegularExpression>

#include "platform/texts/Format.h"
#include "platform/texts/TextUtils.h"
#include "platform/texts/UiTexts.h"

namespace qm {

std::string DatePictureFromQt(const QString& f) {
  std::string out;
  // Reads the format in runs of one repeated character; n is the run's length, and each branch
  // consumes the whole run.
  for (int i = 0; i < f.size();) {
    const QChar c = f[i];
    int n = 1;
    while (i + n < f.size() && f[i + n] == c) ++n;
    auto repeat = [&](char ch, int count) { out.append(size_t(count), ch); };
    if (c == QLatin1Char('\'')) {
      // Quoted text; '' is a quote.
      const int close = f.indexOf(QLatin1Char('\''), i + 1);
      // Exactly two quotes are an escaped quote, written as a quoted quote.
      if (n == 2) {
        out += "\"'\"";
        i += 2;
        continue;
      }
      // An unclosed quote runs to the end of the format.
      const int end = close < 0 ? int(f.size()) : close;
      out += '"';
      out += f.mid(i + 1, end - i - 1).toStdString();
      out += '"';
      i = end + 1;
      continue;
    }
    switch (c.unicode()) {
      case 'd': repeat('d', n); break;
      case 'M': repeat('m', n); break;
      // Three or more y give the four-digit year: "yyy" becomes "yyyy".
      case 'y': repeat('y', n >= 3 ? 4 : 2); break;
      case 'H':
      // Both hour letters become h, so a 24-hour and a 12-hour hour are written alike.
      case 'h': repeat('h', n >= 2 ? 2 : 1); break;
      // Minutes become n, as m already means the month.
      case 'm': repeat('n', n >= 2 ? 2 : 1); break;
      case 's': repeat('s', n >= 2 ? 2 : 1); break;
      case 'z': repeat('z', n >= 3 ? 3 : 1); break;
      case 'A':
      case 'a':
        out += "am/pm";
        // Takes the P of "AP" or "ap" too, so the pair gives a single am/pm.
        if (i + n < f.size() && (f[i + n] == QLatin1Char('P') || f[i + n] == QLatin1Char('p'))) ++n;
        break;
      case 't': break;  // time zones are not shown
      default: {
        const QString lit = f.mid(i, n);
        // Letters our pictures read must be quoted to stay literal.
        if (lit.contains(QRegularExpression(QStringLiteral("[A-Za-z]")))) {
          out += '"';
          out += lit.toStdString();
          out += '"';
        } else {
          out += lit.toStdString();
        }
      }
    }
    i += n;
  }
  return out;
}

QLocale LocaleOfLanguage(const std::string& languageCode) {
  const QString code = QString::fromStdString(LowerCase(languageCode));
  const QLocale locale = code == QStringLiteral("fr") ? QLocale(QLocale::French, QLocale::France) : QLocale(code);
  // A code Qt does not recognise gives the C locale, which is replaced by the system's.
  return locale.language() == QLocale::C ? QLocale::system() : locale;
}

QLocale InterfaceLocale() { return LocaleOfLanguage(Tr(TextId::GetTrCode)); }

void ApplyLocale(const QLocale& locale) {
  TFormatSettings& fs = FormatSettings();
  fs.DecimalSeparator = locale.decimalPoint().toStdString();
  fs.ThousandSeparator = locale.groupSeparator().toStdString();
  // Only the decimal point gets a fallback; an empty thousand separator stays empty.
  if (fs.DecimalSeparator.empty()) fs.DecimalSeparator = ".";
  if (Tr(TextId::GetTrFmtFileDate).empty()) {
    // A skipped time zone leaves a trailing space, which is trimmed: "HH:mm:ss t" gives
    // "hh:nn:ss".
    std::string picture = DatePictureFromQt(locale.dateFormat(QLocale::ShortFormat)) + " " +
                          DatePictureFromQt(locale.timeFormat(QLocale::LongFormat));
    while (!picture.empty() && picture.back() == ' ') picture.pop_back();
    SetText(TextId::GetTrFmtFileDate, picture);
  }
}

}  // namespace qm
