#pragma once
// The number and date conventions of the interface's language, set at start-up.
#include <QLocale>
#include <string>

namespace qm {

// A Qt date-time format ("dd/MM/yyyy HH:mm") as the interface's date picture
// ("dd/mm/yyyy hh:nn").
std::string DatePictureFromQt(const QString& qtFormat);

// The conventions of a language code (French in France for "FR", any case), the
// system's when the code names no language Qt knows.
QLocale LocaleOfLanguage(const std::string& code);
// Those of the interface's language: the text table's code ("FR" built in, a
// translation module's own).
QLocale InterfaceLocale();

// Sets the decimal and thousand separators from the locale, and fills the file-date
// entry of the text table with the locale's short date and time when it is empty.
void ApplyLocale(const QLocale& locale = InterfaceLocale());

}  // namespace qm
