/*
 * Formats broken-down date and time parts by a pattern of letter runs (d, m, y, h, n, s, z, t, c),
 * am/pm markers and quoted literal text, copying any other character. FormatDateTime hands the
 * pattern to FormatInto, which walks it once, measures each letter run and appends the matching
 * field. The t, c and five- or six-d forms recurse one level into fixed patterns. Month names come
 * from the text table through MonthName, and day names come from the local tables.
 */
#include "platform/texts/DateFormat.h"

#include "platform/texts/TextUtils.h"
#include "platform/texts/UiTexts.h"

namespace qm {
namespace {

// The table holds month names only; day names are rare enough in the interface's
// patterns to stay here.
constexpr std::string_view kLongDays[] = {"dimanche", "lundi", "mardi", "mercredi", "jeudi", "vendredi", "samedi"};
constexpr std::string_view kShortDays[] = {"dim.", "lun.", "mar.", "mer.", "jeu.", "ven.", "sam."};

// Zero-fills the magnitude to width digits and then puts the sign in front, so Pad(-7, 2) gives
// "-07"; a wider number is never cut, so Pad(123, 2) gives "123".
std::string Pad(int v, int width) {
  std::string s = std::to_string(v < 0 ? -v : v);
  while (int(s.size()) < width) s.insert(s.begin(), '0');
  return v < 0 ? "-" + s : s;
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// The what argument must already be lower case; only ASCII letters of s are folded, and a match
// that would run past the end is false.
bool StartsWithNoCase(std::string_view s, size_t at, std::string_view what) {
  if (at + what.size() > s.size()) return false;
  for (size_t k = 0; k < what.size(); ++k)
    if (Lower(s[at + k]) != what[k]) return false;
  return true;
}

// Whether the pattern asks for the twelve-hour clock (outside quoted text).
bool UsesTwelveHours(std::string_view p) {
  // quote holds the character of an open literal, or 0 outside one. The scan covers the whole
  // pattern up front, so a marker anywhere switches every hour field, including those before it.
  char quote = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    if (quote) {
      if (p[i] == quote) quote = 0;
      continue;
    }
    if (p[i] == '"' || p[i] == '\'') {
      quote = p[i];
      continue;
    }
    if (StartsWithNoCase(p, i, "am/pm") || StartsWithNoCase(p, i, "a/p") || StartsWithNoCase(p, i, "ampm")) return true;
  }
  return false;
}

std::string MonthName(int month, bool shortName) {
  if (month < 1 || month > 12) return {};
  // Month names are consecutive text ids starting at January, so month m is the id m - 1 past it.
  auto name = [](int m) -> const std::string& { return Tr(TextId(int(TextId::GetTrMonJanuary) + m - 1)); };
  const std::string& full = name(month);
  if (!shortName) return full;
  // Three characters, or as many more as it takes to tell the month from the others
  // ("Juin" and "Juil", where three give "Jui" for both).
  for (int n = 3;; ++n) {
    const std::string mine = Utf8Left(full, n);
    // Reaching the full name ends the loop even when another month shares it.
    if (mine == full) return mine;
    bool shared = false;
    for (int m = 1; m <= 12 && !shared; ++m) shared = m != month && Utf8Left(name(m), n) == mine;
    if (!shared) return mine;
  }
}

void FormatInto(std::string_view p, const TDateTimeParts& dt, std::string& out, int depth) {
  const bool twelve = UsesTwelveHours(p);
  // An m or mm right after an hour field means minutes. Only the h case sets this flag and every
  // other field clears it, while literal characters and quoted text leave it as it is. So in
  // "hh:mm" the m's are minutes, and in "mm/yy" they are the month.
  bool afterHour = false;
  size_t i = 0;
  auto run = [&](char c) {
    size_t n = 0;
    while (i + n < p.size() && Lower(p[i + n]) == c) ++n;
    i += n;
    return int(n);
  };
  while (i < p.size()) {
    const char c = p[i];
    const char l = Lower(c);
    if (c == '"' || c == '\'') {
      const size_t close = p.find(c, i + 1);
      const size_t end = close == std::string_view::npos ? p.size() : close;
      out.append(p.substr(i + 1, end - i - 1));
      i = end == p.size() ? end : end + 1;
      continue;
    }
    if (l == 'a') {
      if (StartsWithNoCase(p, i, "am/pm")) {
        // The marker's own letters are copied, so "am/pm" gives lower case; hours 0 to 11 take the
        // first half.
        const std::string_view m = dt.Hour < 12 ? p.substr(i, 2) : p.substr(i + 3, 2);
        out.append(m);
        i += 5;
        continue;
      }
      if (StartsWithNoCase(p, i, "a/p")) {
        out += dt.Hour < 12 ? p[i] : p[i + 2];
        i += 3;
        continue;
      }
      if (StartsWithNoCase(p, i, "ampm")) {
        out += dt.Hour < 12 ? "AM" : "PM";
        i += 4;
        continue;
      }
    }
    switch (l) {
      case 'd': {
        const int n = run('d');
        if (n == 1) out += std::to_string(dt.Day);
        else if (n == 2) out += Pad(dt.Day, 2);
        else if (n == 3 || n == 4) {
          const int w = dt.DayOfWeek >= 0 && dt.DayOfWeek <= 6 ? dt.DayOfWeek : 0;
          out += n == 3 ? kShortDays[w] : kLongDays[w];
        } else if (depth == 0) {
          // Five d's give the short date and six or more the long one. At depth 1 these runs
          // produce nothing, which stops the recursion at one level.
          FormatInto(n == 5 ? "dd/mm/yyyy" : "dddd d mmmm yyyy", dt, out, depth + 1);
        }
        afterHour = false;
        continue;
      }
      case 'm': {
        const int n = run('m');
        if (afterHour && n <= 2) {
          out += n == 1 ? std::to_string(dt.Minute) : Pad(dt.Minute, 2);
        } else if (n == 1) {
          out += std::to_string(dt.Month);
        } else if (n == 2) {
          out += Pad(dt.Month, 2);
        } else {
          out += MonthName(dt.Month, n == 3);
        }
        afterHour = false;
        continue;
      }
      case 'y': {
        const int n = run('y');
        // Two y's give the year modulo 100, forced into 0 to 99 (2024 gives "24", -5 gives "95");
        // three or more pad the year to four digits.
        out += n <= 2 ? Pad(((dt.Year % 100) + 100) % 100, 2) : Pad(dt.Year, 4);
        afterHour = false;
        continue;
      }
      case 'h': {
        const int n = run('h');
        int h = dt.Hour;
        if (twelve) {
          // Twelve-hour clock: hour 0 becomes 12 and hour 13 becomes 1.
          h %= 12;
          if (h == 0) h = 12;
        }
        out += n == 1 ? std::to_string(h) : Pad(h, 2);
        afterHour = true;
        continue;
      }
      case 'n': {
        const int n = run('n');
        out += n == 1 ? std::to_string(dt.Minute) : Pad(dt.Minute, 2);
        afterHour = false;
        continue;
      }
      case 's': {
        const int n = run('s');
        out += n == 1 ? std::to_string(dt.Second) : Pad(dt.Second, 2);
        afterHour = false;
        continue;
      }
      case 'z': {
        const int n = run('z');
        out += n < 3 ? std::to_string(dt.Millisecond) : Pad(dt.Millisecond, 3);
        afterHour = false;
        continue;
      }
      case 't': {
        const int n = run('t');
        // The fixed sub-patterns hold no am/pm marker, so these times are always on the 24-hour
        // clock.
        if (depth == 0) FormatInto(n == 1 ? "hh:nn" : "hh:nn:ss", dt, out, depth + 1);
        afterHour = false;
        continue;
      }
      case 'c': {
        ++i;
        if (depth == 0) {
          FormatInto("dd/mm/yyyy", dt, out, depth + 1);
          // Midnight gives the date alone.
          if (dt.Hour || dt.Minute || dt.Second) {
            out += ' ';
            FormatInto("hh:nn:ss", dt, out, depth + 1);
          }
        }
        afterHour = false;
        continue;
      }
      default:
        out += c;
        ++i;
    }
  }
}

}  // namespace

TDateTimeParts LocalDateTime(std::time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  TDateTimeParts d;
  d.Year = tm.tm_year + 1900;
  d.Month = tm.tm_mon + 1;
  d.Day = tm.tm_mday;
  d.Hour = tm.tm_hour;
  d.Minute = tm.tm_min;
  d.Second = tm.tm_sec;
  d.DayOfWeek = tm.tm_wday;
  return d;
}

std::string FormatDateTime(std::string_view pattern, const TDateTimeParts& dt) {
  std::string out;
  FormatInto(pattern, dt, out, 0);
  return out;
}

}  // namespace qm
