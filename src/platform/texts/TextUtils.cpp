/*
 * Provides the shared text helpers: UTF-8 walking and case folding, number parsing, menu caption
 * clean-up, colour names and hex forms, file-size wording, and path pieces. DecodeAt and Encode
 * underlie every character-based function. Any byte that does not start a well-formed sequence
 * counts as one character and is kept unchanged, so measuring, cutting and case mapping never drop
 * or alter bad input. Case mapping covers ASCII and the Latin-1 letters plus Œ/œ and Ÿ/ÿ.
 */
#include "platform/texts/TextUtils.h"

#include <charconv>
#include <cmath>

#include "platform/core/Colors.h"
#include "platform/core/Numeric.h"
#include "platform/texts/Format.h"
#include "platform/texts/UiTexts.h"

namespace qm {
namespace {

// A byte that does not start a well-formed sequence: one character of its own that
// no case mapping touches.
constexpr uint32_t kMalformed = 0x80000000u;

// Decodes one code point at i (advancing i).
uint32_t DecodeAt(std::string_view s, size_t& i) {
  const auto b0 = uint8_t(s[i]);
  // The lead byte fixes how many continuation bytes follow: 0xC0 and up take one, 0xE0 and up take
  // two, and 0xF0 and up take three.
  const size_t extra = b0 >= 0xF0 ? 3 : b0 >= 0xE0 ? 2 : b0 >= 0xC0 ? 1 : 0;
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  // A stray continuation byte (extra is 0) or a sequence cut off by the end of the string is one
  // malformed character of a single byte.
  if (extra == 0 || i + extra >= s.size()) {
    ++i;
    return kMalformed | b0;
  }
  // The lead byte keeps its low 7 - extra bits. For "é", encoded as C3 A9, that gives 0x03, then
  // (0x03 << 6) | 0x29 = 0xE9.
  uint32_t cp = b0 & (0x3F >> extra);
  for (size_t k = 1; k <= extra; ++k) {
    const auto b = uint8_t(s[i + k]);
    // A missing continuation byte makes only the lead byte malformed; the next call decodes from
    // the byte that broke the run.
    if ((b & 0xC0) != 0x80) {
      ++i;
      return kMalformed | b0;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  i += extra + 1;
  return cp;
}

void Encode(uint32_t cp, std::string& out) {
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    // Two-byte form: five high bits in the lead byte and six in the continuation byte.
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xF0 | (cp >> 18));
    out += char(0x80 | ((cp >> 12) & 0x3F));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

uint32_t ToUpper(uint32_t c) {
  if (c >= 'a' && c <= 'z') return c - 32;
  // Latin-1 lower-case letters sit 32 above their capitals; 0xF7 lies in that range but is not a
  // letter, so it is skipped.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;
  // ÿ and œ have capitals outside the Latin-1 block, so they are mapped one by one.
  if (c == 0xFF) return 0x178;
  if (c == 0x153) return 0x152;
  return c;
}

uint32_t ToLower(uint32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
  if (c == 0x178) return 0xFF;
  if (c == 0x152) return 0x153;
  return c;
}

template <class F>
std::string MapChars(std::string_view s, F f) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const size_t start = i;
    const uint32_t cp = DecodeAt(s, i);
    const uint32_t m = f(cp);
    // A character the map leaves alone is copied as its original bytes, so malformed bytes pass
    // through untouched.
    if (m == cp)
      out.append(s.substr(start, i - start));  // keeps malformed bytes as they were
    else
      Encode(m, out);
  }
  return out;
}

// Every control byte counts as blank as well as the space, so Trim also removes tabs and line
// breaks; bytes of multi-byte characters are never blank.
bool IsBlank(char c) { return uint8_t(c) <= 0x20; }

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

// ---- UTF-8 ----------------------------------------------------------------------

size_t Utf8Length(std::string_view s) {
  size_t n = 0;
  // Counts code points, with each malformed byte counting as one.
  for (size_t i = 0; i < s.size(); ++n) DecodeAt(s, i);
  return n;
}

std::string Utf8Left(std::string_view s, size_t n) {
  size_t i = 0;
  // Stops at the end of the string, so a count past the length returns the whole text.
  for (size_t k = 0; k < n && i < s.size(); ++k) DecodeAt(s, i);
  return std::string(s.substr(0, i));
}

std::string UpperCase(std::string_view s) { return MapChars(s, ToUpper); }
std::string LowerCase(std::string_view s) { return MapChars(s, ToLower); }

std::string UpperFirst(std::string_view s) {
  if (s.empty()) return {};
  size_t i = 0;
  DecodeAt(s, i);
  // Only the first character is mapped; the rest of the bytes are copied unchanged.
  return UpperCase(s.substr(0, i)) + std::string(s.substr(i));
}

bool SameText(std::string_view a, std::string_view b) {
  // Byte-equal texts skip the two lower-casing passes.
  if (a.size() == b.size() && a == b) return true;
  return LowerCase(a) == LowerCase(b);
}

size_t FindText(std::string_view text, std::string_view sub, bool ignoreCase) {
  if (!ignoreCase) return text.find(sub);
  // Lower-casing keeps the length of every letter we fold (both cases of a Latin letter
  // take the same number of bytes, and so do Œ / œ and Ÿ / ÿ), so positions carry over.
  const std::string t = LowerCase(text), s = LowerCase(sub);
  return t.find(s);
}

std::string Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return std::string(s.substr(b, e - b));
}

// ---- Numbers ----------------------------------------------------------------------

bool TryStrToInt64(std::string_view s, int64_t& out) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool neg = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    neg = s[i] == '-';
    ++i;
  }
  int base = 10;
  // After the sign, a "$" or "0x" prefix switches to hexadecimal; a text that ends right after the
  // sign or prefix is rejected.
  if (i < s.size() && s[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  if (i >= s.size()) return false;
  uint64_t v = 0;
  // A negative number may reach one more than INT64_MAX, so "-9223372036854775808" is accepted and
  // "9223372036854775808" is not.
  const uint64_t limit = neg ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX);
  for (; i < s.size(); ++i) {
    const char c = s[i];
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return false;
    // Checks, before multiplying, that v * base + d stays within the limit, so the accumulator
    // never wraps.
    if (v > (limit - uint64_t(d)) / uint64_t(base)) return false;
    v = v * uint64_t(base) + uint64_t(d);
  }
  // Negation is done in unsigned arithmetic, so the magnitude INT64_MAX + 1 becomes INT64_MIN
  // without signed overflow.
  out = neg ? int64_t(uint64_t(0) - v) : int64_t(v);
  return true;
}

bool TryStrToInt(std::string_view s, int& out) {
  int64_t v = 0;
  // Out-of-range values are rejected, not clamped.
  if (!TryStrToInt64(s, v) || v < INT32_MIN || v > INT32_MAX) return false;
  out = int(v);
  return true;
}

int StrToIntDef(std::string_view s, int def) {
  int v = 0;
  return TryStrToInt(s, v) ? v : def;
}

bool TryStrToFloat(std::string_view s, double& out) {
  const std::string t = Trim(s);
  // Only the current decimal separator is accepted; with "," as the separator, "1.5" fails and
  // "-1,5e3" is rewritten as "-1.5e3", which gives -1500.
  const std::string& sep = FormatSettings().DecimalSeparator;
  // Rewrites the text in C form ("." and digits) after checking its shape.
  std::string c;
  size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) c += t[i++];
  size_t digits = 0;
  while (i < t.size() && t[i] >= '0' && t[i] <= '9') c += t[i++], ++digits;
  if (!sep.empty() && t.compare(i, sep.size(), sep) == 0) {
    c += '.';
    i += sep.size();
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') c += t[i++], ++digits;
  }
  // Digits on either side of the separator count, so ".5" and "5." are both accepted while a lone
  // separator is not.
  if (digits == 0) return false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    c += 'e';
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) c += t[i++];
    size_t expDigits = 0;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') c += t[i++], ++expDigits;
    if (expDigits == 0) return false;
  }
  if (i != t.size()) return false;
  const char* first = c.data();
  // std::from_chars takes no leading '+', so the sign is stepped over.
  if (*first == '+') ++first;
  double v = 0;
  const auto r = std::from_chars(first, c.data() + c.size(), v);
  // Out-of-range and infinite results are rejected, so out keeps its value on every failure.
  if (r.ec != std::errc() || r.ptr != c.data() + c.size() || !std::isfinite(v)) return false;
  out = v;
  return true;
}

int StrToIntClamped(std::string_view text, int def, int min, int max) {
  // An unreadable text takes def, and def is then clamped like any other value.
  int v = StrToIntDef(text, def);
  if (v < min) v = min;
  if (v > max) v = max;
  return v;
}

// ---- Captions ---------------------------------------------------------------------

std::string CleanMenuCaption(std::string_view caption) {
  std::string s(caption);
  // Only the first '&' is removed, and the trailing "..." is checked before the trailing ':'. So
  // "&Save as..." gives "Save as" and "Name :" gives "Name".
  if (const auto amp = s.find('&'); amp != std::string::npos) s.erase(amp, 1);
  if (s.size() >= 3 && s.compare(s.size() - 3, 3, "...") == 0) s.erase(s.size() - 3);
  if (!s.empty() && s.back() == ':') s.pop_back();
  return Trim(s);
}

std::string DecorateCaption(std::string_view caption, int kind) {
  const std::string s = UpperFirst(CleanMenuCaption(caption));
  // An empty caption stays empty, with no decoration.
  if (s.empty()) return s;
  switch (kind) {
    case ckGroup: return " " + s + " ";
    case ckEllipsis: return s + "...";
    case ckLabel: return s + " :";
    case ckDash: return "- " + s;
    default: return s;
  }
}

std::string EscapeAmpersands(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    out += c;
    // Each '&' is doubled, so StripHotkey gives the text back: "A&B" becomes "A&&B", and that
    // becomes "A&B" again.
    if (c == '&') out += '&';
  }
  return out;
}

std::string StripHotkey(std::string_view caption) {
  std::string out;
  for (size_t i = 0; i < caption.size(); ++i) {
    if (caption[i] == '&') {
      // A doubled "&&" is one literal '&', and a single '&' is dropped: "Save && &quit" gives
      // "Save & quit".
      if (i + 1 < caption.size() && caption[i + 1] == '&') {
        out += '&';
        ++i;
      }
      continue;
    }
    out += caption[i];
  }
  return out;
}

std::string TruncateWithEllipsis(std::string_view text, size_t n) {
  if (Utf8Length(text) <= n) return std::string(text);
  // The ellipsis is added after n characters, so the result holds n + 3 characters.
  return Utf8Left(text, n) + "...";
}

std::string ShortenInMiddle(std::string_view text, size_t n) {
  const size_t length = Utf8Length(text);
  if (length <= n) return std::string(text);
  // The head takes the larger half of n and the tail the rest. For n = 5 on a 10-character text,
  // the result is the first 3 characters, "..." and the last 2.
  const size_t head = n - n / 2;
  // Converts the character position where the tail starts into a byte offset, so a multi-byte
  // character is never split.
  const size_t skipped = Utf8Left(text, length - n / 2).size();
  return Utf8Left(text, head) + "..." + std::string(text.substr(skipped));
}

std::string DeleteSubString(std::string_view sub, std::string_view text, bool ignoreCase) {
  std::string out(text);
  if (sub.empty()) return out;
  const size_t pos = FindText(text, sub, ignoreCase);
  // Only the first occurrence is removed. The position found in lower case carries over to the
  // original text, as FindText explains.
  if (pos != std::string::npos) out.erase(pos, sub.size());
  return out;
}

// ---- Colours ----------------------------------------------------------------------

namespace {
struct TColorName {
  std::string_view Name;
  TColor Color;
};
// The classic colour-name table: the sixteen standard colours, four extras, the system
// colours (resolved when drawn) and the two special values.
constexpr TColorName kColorNames[] = {
    {"clBlack", 0x000000}, {"clMaroon", 0x000080}, {"clGreen", 0x008000}, {"clOlive", 0x008080},
    {"clNavy", 0x800000}, {"clPurple", 0x800080}, {"clTeal", 0x808000}, {"clGray", 0x808080},
    {"clSilver", 0xC0C0C0}, {"clRed", 0x0000FF}, {"clLime", 0x00FF00}, {"clYellow", 0x00FFFF},
    {"clBlue", 0xFF0000}, {"clFuchsia", 0xFF00FF}, {"clAqua", 0xFFFF00}, {"clWhite", 0xFFFFFF},
    {"clMoneyGreen", 0xC0DCC0}, {"clSkyBlue", 0xF0CAA6}, {"clCream", 0xF0FBFF}, {"clMedGray", 0xA4A0A0},
    {"clActiveBorder", clActiveBorder}, {"clActiveCaption", clActiveCaption},
    {"clAppWorkSpace", clAppWorkSpace}, {"clBackground", clBackground}, {"clBtnFace", clBtnFace},
    {"clBtnHighlight", clBtnHighlight}, {"clBtnShadow", clBtnShadow}, {"clBtnText", clBtnText},
    {"clCaptionText", clCaptionText}, {"clGradientActiveCaption", clGradientActiveCaption},
    {"clGradientInactiveCaption", clGradientInactiveCaption}, {"clGrayText", clGrayText},
    {"clHighlight", clHighlight}, {"clHighlightText", clHighlightText}, {"clHotLight", clHotLight},
    {"clInactiveBorder", clInactiveBorder}, {"clInactiveCaption", clInactiveCaption},
    {"clInactiveCaptionText", clInactiveCaptionText}, {"clInfoBk", clInfoBk}, {"clInfoText", clInfoText},
    {"clMenu", clMenu}, {"clMenuBar", clMenuBar}, {"clMenuHighlight", clMenuHighlight},
    {"clMenuText", clMenuText}, {"clScrollBar", clScrollBar}, {"cl3DDkShadow", cl3DDkShadow},
    {"cl3DLight", cl3DLight}, {"clWindow", clWindow}, {"clWindowFrame", clWindowFrame},
    {"clWindowText", clWindowText}, {"clNone", clNone}, {"clDefault", 0x20000000},
};
}  // namespace

bool IdentToColor(std::string_view ident, TColor& out) {
  for (const TColorName& c : kColorNames) {
    // Comparing lengths first skips case folding for most entries; a name must match whole, in any
    // case.
    if (c.Name.size() == ident.size() && SameText(c.Name, ident)) {
      out = c.Color;
      return true;
    }
  }
  return false;
}

TColor HexStrToColor(std::string_view text, TColor def, bool rgbOrder) {
  TColor named;
  if (IdentToColor(text, named)) return named;
  std::string_view s = text;
  // After the names, one optional '#' or '$' is allowed before exactly six hex digits; anything
  // else, including an empty text, gives def.
  if (!s.empty() && (s[0] == '#' || s[0] == '$')) s.remove_prefix(1);
  if (s.size() != 6) return def;
  for (char c : s)
    if (!IsHex(c)) return def;
  // Every digit has already been checked as hex, so std::stoi cannot fail here.
  auto byte = [&](size_t at) { return int(std::stoi(std::string(s.substr(at, 2)), nullptr, 16)); };
  const int a = byte(0), b = byte(2), c = byte(4);
  // When rgbOrder is false, the first pair is the last argument to RGB, so "$0000FF" gives
  // RGB(0xFF, 0x00, 0x00).
  return rgbOrder ? RGB(a, b, c) : RGB(c, b, a);
}

std::string ColorToHexStr(TColor color, bool rgbOrder) {
  const TColor c = ColorToRGB(color);
  static const char hex[] = "0123456789ABCDEF";
  auto put = [&](std::string& s, uint8_t v) {
    s += hex[v >> 4];
    s += hex[v & 15];
  };
  // The prefix and the byte order mirror those that HexStrToColor reads, so a six-digit form reads
  // back to the same colour.
  std::string s(1, rgbOrder ? '#' : '$');
  if (rgbOrder) {
    put(s, GetRValue(c));
    put(s, GetGValue(c));
    put(s, GetBValue(c));
  } else {
    put(s, GetBValue(c));
    put(s, GetGValue(c));
    put(s, GetRValue(c));
  }
  return s;
}

// ---- Sizes ------------------------------------------------------------------------

std::string FormatFileSize(int64_t bytes, bool rounded) {
  // Counts below 2, including 0 and negative counts, take the singular unit word.
  if (bytes < 2) return Format("%d %s", {bytes, Tr(TextId::GetDlgByte)});
  if (bytes < 1024) return Format("%d %s", {bytes, Tr(TextId::GetDlgBytes)});
  double value;
  TextId unit;
  if (bytes < 1048576) {
    value = double(bytes) / 1024.0;
    unit = TextId::GetDlgKb;
  } else if (bytes < 1073741824) {
    value = double(bytes) / 1048576.0;
    unit = TextId::GetDlgMb;
  } else {
    value = double(bytes) / 1073741824.0;
    unit = TextId::GetDlgGb;
  }
  // With RoundHalfEven, 2560 bytes (2.5 in the kilobyte unit) gives 2, and 3584 bytes (3.5) gives
  // 4; the unrounded form prints two decimals, so 1536 bytes gives "1.50".
  if (rounded) return Format("%d %s", {RoundHalfEven(value), Tr(unit)});
  return Format("%.2f %s", {value, Tr(unit)});
}

std::string FormatImageMemory(int32_t width, int32_t height) {
  const int64_t pixels = int64_t(width) * height;  // within 2^62
  // Three bytes per pixel; a count whose triple would pass INT64_MAX is shown as INT64_MAX.
  if (pixels > INT64_MAX / 3) return FormatFileSize(INT64_MAX, false);
  return FormatFileSize(pixels * 3, false);
}

std::string GetImageCountWord(int64_t n) {
  // 0 and 1 take the singular word, and 2 or more take the plural.
  return Tr(n >= 2 ? TextId::GetTrLblPictures : TextId::GetTrLblPicture);
}

std::string GetPixelCountWord(int64_t n) { return Tr(n >= 2 ? TextId::GetTrLblPixels : TextId::GetTrLblPixel); }

// ---- Dialog filters -----------------------------------------------------------------

std::string GetFirstMaskExt(std::string_view masks) {
  // The first mask in a ";"-separated list gives the extension from its last dot: "*.jpg;*.png"
  // gives ".jpg" and "*.tar.gz" gives ".gz". A mask with no dot gets one in front ("txt" gives
  // ".txt"), and an empty list gives ".".
  const std::string_view first = masks.substr(0, masks.find(';'));
  const size_t dot = first.rfind('.');
  if (dot == std::string_view::npos) {
    std::string ext(".");
    ext += first;
    return ext;
  }
  return std::string(first.substr(dot));
}

// ---- Names ------------------------------------------------------------------------

void SplitNameValue(std::string_view text, std::string& name, std::string& value) {
  const size_t bar = text.find('|');
  // A bar at position 0 does not split, so "|abc" gives "abc" as both the name and the value.
  if (bar != std::string_view::npos && bar >= 1) {
    name = std::string(text.substr(0, bar));
    value = std::string(text.substr(bar + 1));
  } else {
    name = std::string(text);
    std::erase(name, '|');
    value = name;
  }
  // The name is cut to 32 characters before it is cleaned, so cleaning can leave it shorter; the
  // value is only cut.
  name = CleanMenuCaption(Utf8Left(name, 32));
  value = Utf8Left(value, 32);
}

// ---- Channels ---------------------------------------------------------------------


void SplitByChannel(int& r, int& g, int& b, int channel, int value) { qm::SplitByChannel(r, g, b, channel, value, 0); }

void SplitByChannelFloat(double& r, double& g, double& b, int channel, double value) {
  // Forwards to the six-argument qm::SplitByChannel with 1.0 as the last argument, where the
  // integer form passes 0.
  qm::SplitByChannel(r, g, b, channel, value, 1.0);
}

// ---- Paths ------------------------------------------------------------------------

std::string AddTrailingBackslash(std::string_view path) {
  std::string s(path);
  // Appends '/' unless the path already ends with one; an empty path becomes "/".
  if (s.empty() || s.back() != '/') s += '/';
  return s;
}

std::string ExtractFileName(std::string_view path) {
  const size_t slash = path.rfind('/');
  // The part after the last '/'; a path with no slash is returned whole, and a path ending in '/'
  // gives an empty name.
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace qm
