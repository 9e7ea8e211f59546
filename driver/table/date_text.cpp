// Dates as text by the engine's date picture: formatting "CCYYMMDD" digits
// for display and reading what a user typed back into those digits.
#include "date_text.h"

#include <algorithm>
#include <cstring>

#include "julian_date.h"

namespace vcdx {
namespace {

constexpr const char* kDefaultPicture = "MM/DD/YY";
constexpr const char* kMonthNames[] = {"January", "February", "March",     "April",
                                       "May",     "June",     "July",      "August",
                                       "September", "October", "November", "December"};

enum class Part { Century, Year, FullYear, Month, MonthName, Day, Separator };

struct Element {
  Part part;
  int length;  // picture characters covered
  char ch;     // the separator character
};

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isPictureLetter(char c) {
  const char u = upper(c);
  return u == 'C' || u == 'Y' || u == 'M' || u == 'D';
}

// Takes the next element of a picture at `p` (not at its end): a run of one
// letter or a single separator. Walked in place, without allocating, since
// dates are formatted once per record in a scan.
Element nextElement(const char*& p) {
  if (!isPictureLetter(*p)) return {Part::Separator, 1, *p++};
  const char letter = upper(*p);
  int run = 0;
  while (upper(p[run]) == letter) ++run;
  // "CCYY" is one four-digit year, so that a two-digit year typed in its
  // place still reads ("03/15/26" by "MM/DD/CCYY").
  if (letter == 'C' && upper(p[run]) == 'Y') {
    while (upper(p[run]) == 'Y') ++run;
    p += run;
    return {Part::FullYear, run, letter};
  }
  Part part = Part::Day;
  switch (letter) {
    case 'C': part = Part::Century; break;
    case 'Y': part = run >= 3 ? Part::FullYear : Part::Year; break;
    case 'M': part = run >= 3 ? Part::MonthName : Part::Month; break;
    default: part = Part::Day; break;
  }
  p += run;
  return {part, run, letter};
}

// The last `digits` digits of `value`, zero-padded: a field takes exactly
// the room its letters take in the picture.
void appendNumber(std::string& out, int value, int digits) {
  const std::size_t at = out.size();
  out.append(static_cast<std::size_t>(digits), '0');
  for (int i = digits - 1; i >= 0 && value > 0; --i) {
    out[at + static_cast<std::size_t>(i)] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
}

int twoDigits(const char* p) { return (p[0] - '0') * 10 + (p[1] - '0'); }

// Reading state while a text is parsed.
struct DateParts {
  int century = -1;
  int year = -1;         // two-digit year, or -1
  int fullYear = -1;     // four-digit year, or -1
  int month = -1;
  int day = -1;
};

class TextReader {
 public:
  TextReader(const char* text) : m_text(text), m_length(std::strlen(text)) {}

  bool atEnd() const { return m_pos >= m_length; }
  void skipBlanks() {
    while (m_pos < m_length && m_text[m_pos] == ' ') ++m_pos;
  }
  // A separator in the text need not be the picture's own one ("03-15-26"
  // for "MM/DD/YY"); digits and letters are never taken as separators.
  void skipSeparator() {
    skipBlanks();
    if (m_pos < m_length && !isDigit(m_text[m_pos]) && !isLetter(m_text[m_pos])) ++m_pos;
  }
  // Exactly `count` characters where fields follow each other without
  // separators; blanks count as 0.
  bool readFixed(int count, int& value, int& digits) {
    if (m_pos + static_cast<std::size_t>(count) > m_length) return false;
    value = 0;
    for (int i = 0; i < count; ++i) {
      char c = m_text[m_pos++];
      if (c == ' ') c = '0';
      // No field holds more than a four-digit year.
      if (!isDigit(c) || value > 9999) return false;
      value = value * 10 + (c - '0');
    }
    digits = count;
    return true;
  }
  // Leading blanks then the digits up to the next other character; a field
  // of blanks alone reads as 0, a field missing from the text is an error.
  bool readDigits(int& value, int& digits) {
    const std::size_t start = m_pos;
    skipBlanks();
    if (m_pos == start && (m_pos >= m_length || !isDigit(m_text[m_pos]))) return false;
    value = 0;
    digits = 0;
    while (m_pos < m_length && isDigit(m_text[m_pos])) {
      if (++digits > 4) return false;
      value = value * 10 + (m_text[m_pos++] - '0');
    }
    return true;
  }
  // A month by name (the first three letters decide) or by number.
  bool readMonthName(int& month) {
    skipBlanks();
    if (m_pos < m_length && isDigit(m_text[m_pos])) {
      int digits = 0;
      return readDigits(month, digits);
    }
    char prefix[3];
    int letters = 0;
    while (m_pos < m_length && isLetter(m_text[m_pos])) {
      if (letters < 3) prefix[letters] = letters == 0 ? upper(m_text[m_pos]) : lower(m_text[m_pos]);
      ++letters;
      ++m_pos;
    }
    if (letters == 0) return false;
    const std::size_t compared = static_cast<std::size_t>(letters < 3 ? letters : 3);
    for (int m = 0; m < 12; ++m) {
      if (std::strncmp(kMonthNames[m], prefix, compared) == 0) {
        month = m + 1;
        return true;
      }
    }
    return false;
  }

 private:
  const char* m_text;
  std::size_t m_length;
  std::size_t m_pos = 0;
};

bool readElements(const char* picture, TextReader& reader, DateParts& parts) {
  for (const char* p = picture; *p != '\0';) {
    const Element el = nextElement(p);
    if (el.part == Part::Separator) {
      reader.skipSeparator();
      continue;
    }
    if (el.part == Part::MonthName) {
      if (!reader.readMonthName(parts.month)) return false;
      continue;
    }
    const bool packed = *p != '\0' && isPictureLetter(*p);
    int value = 0;
    int digits = 0;
    if (!(packed ? reader.readFixed(el.length, value, digits) : reader.readDigits(value, digits))) {
      return false;
    }
    switch (el.part) {
      case Part::Century: parts.century = value; break;
      case Part::Month: parts.month = value; break;
      case Part::Day: parts.day = value; break;
      default:  // either kind of year: the number of digits given decides
        if (digits >= 3) {
          parts.fullYear = value;
        } else {
          parts.year = value;
        }
        break;
    }
  }
  reader.skipBlanks();
  return reader.atEnd();
}

int resolveYear(const DateParts& parts, int epoch) {
  if (parts.fullYear >= 0) return parts.fullYear;
  if (parts.year < 0) return -1;
  if (parts.century >= 0) return parts.century * 100 + parts.year;
  if (epoch <= 0) return 1900 + parts.year;
  const int century = epoch / 100 + (parts.year < epoch % 100 ? 1 : 0);
  return century * 100 + parts.year;
}

}  // namespace

std::string formatDateText(const char* digits, const char* picture) {
  if (picture == nullptr || *picture == '\0') picture = kDefaultPicture;
  bool complete = digits != nullptr;
  for (int i = 0; complete && i < 8; ++i) complete = isDigit(digits[i]);
  std::string out;
  if (!complete) {
    for (const char* p = picture; *p != '\0'; ++p) out += isPictureLetter(*p) ? ' ' : *p;
    return out;
  }
  const int century = twoDigits(digits);
  const int year = twoDigits(digits + 2);
  const int month = twoDigits(digits + 4);
  const int day = twoDigits(digits + 6);
  for (const char* p = picture; *p != '\0';) {
    const Element el = nextElement(p);
    switch (el.part) {
      case Part::Separator: out += el.ch; break;
      case Part::Century: appendNumber(out, century, el.length); break;
      case Part::Year: appendNumber(out, year, el.length); break;
      case Part::FullYear: appendNumber(out, century * 100 + year, el.length); break;
      case Part::Month: appendNumber(out, month, el.length); break;
      case Part::Day: appendNumber(out, day, el.length); break;
      case Part::MonthName: {
        const char* name = month >= 1 && month <= 12 ? kMonthNames[month - 1] : "";
        const std::size_t shown = std::min(std::strlen(name), static_cast<std::size_t>(el.length));
        out.append(name, shown);
        out.append(static_cast<std::size_t>(el.length) - shown, ' ');
        break;
      }
    }
  }
  return out;
}

bool parseDateText(const char* text, const char* picture, int epoch, char* digits) {
  std::memset(digits, ' ', 8);
  if (text == nullptr) return false;
  if (picture == nullptr || *picture == '\0') picture = kDefaultPicture;
  DateParts parts;
  TextReader reader(text);
  if (!readElements(picture, reader, parts)) return false;
  const int year = resolveYear(parts, epoch);
  if (year < 1000 || year > 9999 || parts.month < 1 || parts.month > 12 || parts.day < 1 ||
      parts.day > 31) {
    return false;
  }
  char candidate[8];
  candidate[0] = static_cast<char>('0' + year / 1000);
  candidate[1] = static_cast<char>('0' + year / 100 % 10);
  candidate[2] = static_cast<char>('0' + year / 10 % 10);
  candidate[3] = static_cast<char>('0' + year % 10);
  candidate[4] = static_cast<char>('0' + parts.month / 10);
  candidate[5] = static_cast<char>('0' + parts.month % 10);
  candidate[6] = static_cast<char>('0' + parts.day / 10);
  candidate[7] = static_cast<char>('0' + parts.day % 10);
  if (!julianFromDigits(candidate)) return false;
  std::memcpy(digits, candidate, 8);
  return true;
}

}  // namespace vcdx
