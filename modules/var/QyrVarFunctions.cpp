/*
 * Computes the "$" functions of scripts, each turning a list of text arguments into one text.
 * QyrVarReplaceFunction finds the handler in a table built once from kRows, and QyrVarRunFunction
 * calls it with one argument at least, so handlers read argument 0 without a check and test just
 * the further ones. Time, chance, variables, text buffers and lookups reach the handlers through
 * the TQyrVarFuncContext they are given, which also keeps the compiled patterns. Script errors go
 * through Fail, which does not return. The document number check, the edit distance and the
 * address similarity can also be called directly.
 */
#include "modules/var/QyrVarFunctions.h"

#include "base/QyrError.h"
#include "base/QyrFormat.h"
#include "base/QyrText.h"
#include "base/QyrTypes.h"
#include "platform/QyrDynLib.h"

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <openssl/evp.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <new>
#include <vector>

// ---------------------------------------------------------------------------
// Context defaults

QDateTime TQyrVarFuncContext::Now()
{
  return QyrNow();
}

// From 0 up to but not including 1, so a value scaled with it does not reach the upper limit
// before rounding.
double TQyrVarFuncContext::RandomFloat()
{
  return QRandomGenerator::global()->generateDouble();
}

// Both limits can be drawn; with hi at or below lo the answer is lo.
int64_t TQyrVarFuncContext::RandomRange(int64_t lo, int64_t hi)
{
  if (hi <= lo)
    return lo;
  // Unsigned, because hi - lo may not fit into a signed number. For -5 to 3 the span is 8,
  // bounded(9) draws 0 to 8, and adding lo wraps round to -5 to 3.
  const quint64 span = static_cast<quint64>(hi) - static_cast<quint64>(lo);
  // With the full 64-bit range span + 1 would wrap to 0, so a raw 64-bit number is taken instead.
  if (span == std::numeric_limits<quint64>::max())
    return static_cast<int64_t>(QRandomGenerator::global()->generate64());
  return static_cast<int64_t>(static_cast<quint64>(lo) + QRandomGenerator::global()->bounded(span + 1));
}

// Keeps compiled patterns, as a script often applies one pattern to many records. The result is
// returned by value, so it stays usable after the cache has been emptied.
QRegularExpression TQyrVarFuncContext::CompiledPattern(const QString &pattern)
{
  auto it = Patterns.constFind(pattern);
  if (it != Patterns.constEnd())
    return *it;
  QRegularExpression re(pattern);
  // An invalid pattern is returned for its error text but not kept.
  if (re.isValid()) {
    // With 64 patterns stored, the next new one empties the cache and starts it again, which
    // bounds the memory when patterns are built from data.
    if (Patterns.size() >= 64)
      Patterns.clear();
    Patterns.insert(pattern, re);
  }
  return re;
}

QString TQyrVarFuncContext::LookupCaption(const QString &name, const QString &key, bool special)
{
  // Without a hook the caption is empty, which FnLookup takes as not found and answers with the
  // script's default. LookupKey works the same way for FnInvLookup.
  const auto &h = LookupHooks;
  return h.Caption ? h.Caption(name, key, special) : QString();
}

QString TQyrVarFuncContext::LookupKey(const QString &name, const QString &caption, bool special)
{
  const auto &h = LookupHooks;
  return h.Key ? h.Key(name, caption, special) : QString();
}

int TQyrVarFuncContext::LookupCount(const QString &name, bool special)
{
  const auto &h = LookupHooks;
  // Without a hook the list has no entries, and RandomLookup then returns an empty text.
  return h.Count ? h.Count(name, special) : 0;
}

bool TQyrVarFuncContext::LookupItem(const QString &name, int index, QString &key, QString &caption, bool special)
{
  const auto &h = LookupHooks;
  return h.Item && h.Item(name, index, key, caption, special);
}

namespace {

using Args = QStringList;

// The longest text a function builds from a number given by a script ($PAD)
// or by growing replacements ($STREP); beyond it a script error is cheaper
// than exhausting memory.
constexpr int kMaxBuiltLength = 64 * 1024 * 1024;

const QString kY = QStringLiteral("Y");
const QString kN = QStringLiteral("N");

inline const QString &YN(bool b)
{
  return b ? kY : kN;
}

// Logs the error through the context; the context's "E" line raises. Should
// it not, the error is raised here, so callers never go on.
[[noreturn]] void Fail(TQyrVarFuncContext &ctx, const QString &text)
{
  ctx.Log(QStringLiteral("E"), text);
  throw EQyrError(QStringLiteral("Error: ") + text);
}

// Argument i (0-based) of a function that reads it without checking: a
// missing one is a script error naming the function and the argument.
const QString &Need(TQyrVarFuncContext &ctx, const Args &a, int i, const char *fn)
{
  // The message counts from 1 as the script's author does: index 1 is reported as argument 2.
  if (i >= a.size())
    Fail(ctx, QStringLiteral("%1 - argument %2 missing").arg(QLatin1String(fn)).arg(i + 1));
  return a.at(i);
}

// Argument i or def when the call has fewer.
QString Opt(const Args &a, int i, const QString &def = QString())
{
  return i < a.size() ? a.at(i) : def;
}

// For functions with a fixed message of their own; unlike Need it checks the whole call before the
// first argument is read.
void NeedCount(TQyrVarFuncContext &ctx, const Args &a, int n, const char *message)
{
  if (a.size() < n)
    Fail(ctx, QString::fromUtf8(message));
}

// The time comes from the context and not straight from the clock, so the functions here that need
// the current time agree on its source.
TDateTime NowDT(TQyrVarFuncContext &ctx)
{
  return DateTimeFromQDateTime(ctx.Now());
}

const QString kDateFmt = QStringLiteral("dd.mm.yyyy");
const QString kDateTimeFmt = QStringLiteral("dd.mm.yyyy hh:nn:ss");

// A computed date outside the years 1 to 9999 has no text; saying so beats
// writing "00.00.0000" into a record.
QString FormatDate(TQyrVarFuncContext &ctx, const char *fn, const QString &picture, TDateTime value)
{
  constexpr double kMin = -693593.0;  // 01.01.0001
  constexpr double kEnd = 2958466.0;  // 01.01.10000
  // Written as a negated range so that a value which is not a number fails too; with "value < kMin
  // || value >= kEnd" it would pass.
  if (!(value >= kMin && value < kEnd))
    Fail(ctx, QStringLiteral("%1 - date out of range").arg(QLatin1String(fn)));
  return FormatDateTime(picture, value);
}

// ---------------------------------------------------------------------------
// Text functions

QString FnLow(TQyrVarFuncContext &, const Args &a)
{
  return LowerCase(a.at(0));
}

QString FnUpp(TQyrVarFuncContext &, const Args &a)
{
  return UpperCase(a.at(0));
}

QString FnLowNoSpace(TQyrVarFuncContext &, const Args &a)
{
  QString s = LowerCase(a.at(0));
  // Replaces blanks alone; tabs and line ends stay.
  s.replace(QLatin1Char(' '), QLatin1Char('_'));
  return s;
}

bool SideIs(const QString &side, char c)
{
  // Looks at the first letter only, in either case: "l", "L" and "left" mean the same.
  return !side.isEmpty() && side.at(0).toUpper() == QLatin1Char(c);
}

QString FnTrim(TQyrVarFuncContext &, const Args &a)
{
  // A side other than left or right, or none, trims both ends.
  const QString side = Opt(a, 1);
  if (SideIs(side, 'L'))
    return TrimLeft(a.at(0));
  if (SideIs(side, 'R'))
    return TrimRight(a.at(0));
  return Trim(a.at(0));
}

QString FnNvl(TQyrVarFuncContext &, const Args &a)
{
  // Blanks alone count as empty, but a text with content is returned untrimmed.
  if (Trim(a.at(0)).isEmpty())
    return Opt(a, 1);
  return a.at(0);
}

QString FnCopy(TQyrVarFuncContext &, const Args &a)
{
  if (a.size() < 2)
    return QString();
  // Positions count from 1; a smaller or unreadable start becomes 1. "abcdef" with start 2 and
  // count 3 gives "bcd".
  const int start = std::max(1, StrToIntDef(a.at(1), 1));
  // Stands for the rest of the text when the count is missing or not a number.
  int count = INT_MAX;
  if (a.size() > 2) {
    int c;
    if (TryStrToInt(a.at(2), c))
      count = c;
  }
  if (count < 1)
    return QString();
  return Copy(a.at(0), start, count);
}

QString FnPos(TQyrVarFuncContext &ctx, const Args &a)
{
  NeedCount(ctx, a, 2, "$POS - Number of Params less 2");
  // "ic" ignores case by comparing the upper-case forms of both texts.
  if (a.size() > 2 && SameText(a.at(2), QStringLiteral("ic")))
    return QString::number(Pos(UpperCase(a.at(0)), UpperCase(a.at(1))));
  return QString::number(Pos(a.at(0), a.at(1)));
}

QString FnLen(TQyrVarFuncContext &, const Args &a)
{
  // Counts UTF-16 units: a character beyond U+FFFF counts as two.
  return QString::number(a.at(0).size());
}

QString FnPad(TQyrVarFuncContext &ctx, const Args &a)
{
  // The arguments are text, length, side, fill and, if given, a cut applied to the text before it
  // is padded.
  NeedCount(ctx, a, 4, "$PAD needs 4 parameters");
  QString text = a.at(0);
  QString fill = a.at(3);
  if (fill.isEmpty())
    fill = QStringLiteral(" ");
  if (a.size() > 4) {
    const int cut = StrToIntDef(a.at(4), 0);
    // A cut below 1 or an unreadable one empties the text, so the result is made of fill alone.
    text = cut < 1 ? QString() : Copy(text, 1, cut);
  }
  const int len = StrToIntDef(a.at(1), 0);
  if (len > kMaxBuiltLength)
    Fail(ctx, QStringLiteral("$PAD - length too large: %1").arg(len));
  const bool left = SideIs(a.at(2), 'L');
  // The length is a minimum: a longer text is returned whole, and shortening is the cut's task.
  if (text.size() >= len)
    return text;
  // Each round adds the first (len - current length) characters of fill at
  // that end: whole copies of fill, and last a leading part of it, which on
  // the left ends up outermost.
  const qsizetype missing = len - text.size();
  // Counting with missing - 1 keeps at least one character for part. "7" padded to 6 with "ab"
  // misses 5: whole is 4 / 2 = 2 and part is "a", which gives "aabab7" on the left and "7ababa" on
  // the right.
  const qsizetype whole = (missing - 1) / fill.size();
  const QString part = fill.left(missing - whole * fill.size());
  const QString body = fill.repeated(whole);
  return left ? part + body + text : text + body + part;
}

QString FnStrep(TQyrVarFuncContext &ctx, const Args &a)
{
  NeedCount(ctx, a, 3, "$STREP number of params to low");
  const QString flags = LowerCase(Opt(a, 3));
  const QString &text = a.at(0), &from = a.at(1), &to = a.at(2);
  // The flags are letters in any order: "a" replaces each match instead of the first, "i" ignores
  // case.
  const bool all = flags.contains(QLatin1Char('a'));
  const bool ignoreCase = flags.contains(QLatin1Char('i'));
  // A growing replacement multiplies lengths, and nested calls multiply
  // again: measure the result before building it.
  if (!from.isEmpty() && to.size() > from.size()) {
    const Qt::CaseSensitivity cs = ignoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive;
    qint64 len = text.size();
    // Steps over each match, so matches do not overlap: "aa" is found twice in "aaaa". Each adds
    // the difference in length; replacing "a" by "abc" adds 2. A replacement that does not grow
    // the text needs no measuring.
    for (qsizetype at = text.indexOf(from, 0, cs); at >= 0; at = text.indexOf(from, at + from.size(), cs)) {
      len += to.size() - from.size();
      if (len > kMaxBuiltLength)
        Fail(ctx, QStringLiteral("$STREP - result too large: more than %1 characters").arg(kMaxBuiltLength));
      if (!all)
        break;
    }
  }
  return StringReplace(text, from, to, all, ignoreCase);
}

bool IsPathDelim(QChar c)
{
  return c == QLatin1Char('\\') || c == QLatin1Char('/');
}

bool IsPathOrDriveDelim(QChar c)
{
  return IsPathDelim(c) || c == QLatin1Char(':');
}

// 0-based index of the last path or drive delimiter, -1 when none.
qsizetype LastPathDelim(const QString &s)
{
  for (qsizetype i = s.size() - 1; i >= 0; --i)
    if (IsPathOrDriveDelim(s.at(i)))
      return i;
  return -1;
}

QString ExtractFilePath(const QString &s)
{
  // The delimiter stays: "/a/b.txt" gives "/a/". Without one the index is -1 and the result is
  // empty.
  return s.left(LastPathDelim(s) + 1);
}

QString ExtractFileDir(const QString &s)
{
  // "/a/b.txt" gives "/a", but "/x" gives "/" and "C:\x" gives "C:\", since those would mean
  // another place without their separator.
  qsizetype i = LastPathDelim(s);
  // Drop the trailing separator unless it ends a drive or the root.
  if (i > 0 && IsPathDelim(s.at(i)) && !IsPathOrDriveDelim(s.at(i - 1)))
    --i;
  return s.left(i + 1);
}

QString ExtractFileDrive(const QString &s)
{
  if (s.size() >= 2 && s.at(1) == QLatin1Char(':'))
    return s.left(2);
  if (s.size() >= 2 && IsPathDelim(s.at(0)) && IsPathDelim(s.at(1))) {
    // \\server\share: up to the separator after the share name.
    int seps = 0;
    qsizetype i = 2;
    // Stops on the second separator without stepping past it. In "\\srv\share\dir" that is the one
    // after "share", which the step back below then cuts off.
    while (i < s.size() - 1 && seps < 2) {
      if (IsPathDelim(s.at(i)))
        ++seps;
      if (seps < 2)
        ++i;
    }
    if (i < s.size() && IsPathDelim(s.at(i)))
      --i;
    return s.left(i + 1);
  }
  return QString();
}

QString ExtractFileName(const QString &s)
{
  // Without a delimiter the index is -1, so mid(0) returns the whole text.
  return s.mid(LastPathDelim(s) + 1);
}

QString ExtractFileExt(const QString &s)
{
  // Searches from the end and stops at a delimiter, so the dot in "/a.b/c" is not taken for an
  // extension. The result includes the dot.
  for (qsizetype i = s.size() - 1; i >= 0; --i) {
    const QChar c = s.at(i);
    if (c == QLatin1Char('.'))
      return s.mid(i);
    if (IsPathOrDriveDelim(c))
      break;
  }
  return QString();
}

// Unquotes a text that starts with q: doubled quotes become one, the text
// ends at the closing quote. An unterminated text stays unchanged.
QString Unquote(const QString &s, QChar q)
{
  if (s.isEmpty() || s.at(0) != q)
    return s;
  QString r;
  qsizetype i = 1;
  bool closed = false;
  while (i < s.size()) {
    if (s.at(i) == q) {
      // A doubled quote is content: 'it''s' gives it's. What follows the closing quote is dropped.
      if (i + 1 < s.size() && s.at(i + 1) == q) {
        r += q;
        i += 2;
        continue;
      }
      closed = true;
      break;
    }
    r += s.at(i++);
  }
  return closed ? r : s;
}

QString FnStrop(TQyrVarFuncContext &ctx, const Args &a)
{
  NeedCount(ctx, a, 2, "$STROP - number of params less 2");
  // The operation name ignores case and blanks around it; an unknown one gives an empty text.
  const QString op = LowerCase(Trim(a.at(0)));
  const QString &t = a.at(1);
  if (op == QLatin1String("trim"))
    return Trim(t);
  if (op == QLatin1String("trimleft"))
    return TrimLeft(t);
  if (op == QLatin1String("trimright"))
    return TrimRight(t);
  if (op == QLatin1String("quote"))
    return QuotedStr(t, QLatin1Char('\''));
  if (op == QLatin1String("dquote"))
    return QuotedStr(t, QLatin1Char('"'));
  if (op == QLatin1String("unquote"))
    return Unquote(t, QLatin1Char('\''));
  if (op == QLatin1String("undquote"))
    return Unquote(t, QLatin1Char('"'));
  if (op == QLatin1String("ex_filepath"))
    return ExtractFilePath(t);
  if (op == QLatin1String("ex_filedir"))
    return ExtractFileDir(t);
  if (op == QLatin1String("ex_filedrive"))
    return ExtractFileDrive(t);
  if (op == QLatin1String("ex_filename"))
    return ExtractFileName(t);
  if (op == QLatin1String("ex_fileext"))
    return ExtractFileExt(t);
  return QString();
}

QString FnStrextr(TQyrVarFuncContext &ctx, const Args &a)
{
  NeedCount(ctx, a, 3, "$STREXTR - number of params too low");
  const QString &text = a.at(0);
  const QString mode = LowerCase(Trim(a.at(1)));
  const QString &sep = a.at(2);
  if (mode.size() != 3)
    return QString();
  // Three letters: from or to (f, t), the first or last separator (f, l), including or excluding
  // it (i, e). For "a/b/c" and "/", "fle" gives "c", "tfe" gives "a" and "tfi" gives "a/".
  const QChar dir = mode.at(0), which = mode.at(1), incl = mode.at(2);
  if ((dir != QLatin1Char('f') && dir != QLatin1Char('t')) ||
      (which != QLatin1Char('f') && which != QLatin1Char('l')) ||
      (incl != QLatin1Char('i') && incl != QLatin1Char('e')))
    return QString();
  const bool from = dir == QLatin1Char('f');
  const bool included = incl == QLatin1Char('i');
  qsizetype p = -1;
  // An empty separator is treated as not found; indexOf would report it at position 0.
  if (!sep.isEmpty())
    p = which == QLatin1Char('f') ? text.indexOf(sep) : text.lastIndexOf(sep);
  // Without the separator nothing comes after it, so "from" gives an empty text, while "to" gives
  // the whole text.
  if (p < 0)
    return from ? QString() : text;
  if (from)
    return text.mid(included ? p : p + sep.size());
  return text.left(included ? p + sep.size() : p);
}

QString FnInclude(TQyrVarFuncContext &ctx, const Args &a)
{
  NeedCount(ctx, a, 3, "$INCLUDE - number of params less 3");
  // Adds the part only where it is missing, so a second call changes nothing: "dir" becomes "dir/"
  // and stays "dir/". The modes ending in "ci" or "caseinsensitive" compare without regard to
  // case, and an unknown mode returns the text as it is.
  const QString mode = LowerCase(Trim(a.at(0)));
  const QString &text = a.at(1);
  const QString &part = a.at(2);
  if (mode == QLatin1String("trail") || mode == QLatin1String("trailing"))
    return text.endsWith(part) ? text : text + part;
  if (mode == QLatin1String("trailci") || mode == QLatin1String("trailingci") ||
      mode == QLatin1String("trailingcaseinsensitive"))
    return EndsText(part, text) ? text : text + part;
  if (mode == QLatin1String("lead") || mode == QLatin1String("leading"))
    return text.startsWith(part) ? text : part + text;
  if (mode == QLatin1String("leadci") || mode == QLatin1String("leadingci") ||
      mode == QLatin1String("leadingcaseinsensitive"))
    return StartsText(part, text) ? text : part + text;
  return text;
}

bool IsAsciiLetter(char16_t c)
{
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

bool IsGermanLetter(char16_t c)
{
  // Covers the German letters and no other accented ones: "é" is not a letter here, and $ONLYCHAR
  // drops it.
  return IsAsciiLetter(c) || c == u'Ä' || c == u'Ö' || c == u'Ü' || c == u'ß' || c == u'ä' || c == u'ö' ||
         c == u'ü';
}

bool IsAsciiDigit(char16_t c)
{
  return c >= u'0' && c <= u'9';
}

QString SpellUmlaut(char16_t c)
{
  // Capitals give a capital followed by a small letter, "Ä" becoming "Ae"; FnOnlyChar adjusts the
  // case of the whole text afterwards.
  switch (c) {
  case u'Ä': return QStringLiteral("Ae");
  case u'Ö': return QStringLiteral("Oe");
  case u'Ü': return QStringLiteral("Ue");
  case u'ß': return QStringLiteral("ss");
  case u'ä': return QStringLiteral("ae");
  case u'ö': return QStringLiteral("oe");
  case u'ü': return QStringLiteral("ue");
  default: return QString(QChar(c));
  }
}

QString FnOnlyChar(TQyrVarFuncContext &, const Args &a)
{
  const QString &text = a.at(0);
  const QString mode = LowerCase(Opt(a, 1));
  // These two modes filter by character code alone and so keep digits, blanks and signs, which the
  // modes below drop.
  if (mode == QLatin1String("no191") || mode == QLatin1String("not191")) {
    QString r;
    for (QChar c : text)
      if (c.unicode() <= 255 && c.unicode() != 191)
        r += c;
    return r;
  }
  struct Mode {
    const char *name;
    bool digits, uml;
    int kase;  // 0 unchanged, 1 lower, 2 upper
  };
  // A call without a mode takes the first row: letters only, with case and umlauts unchanged.
  // "uml" spells umlauts out, "charnum" keeps digits too, and the endings set the case.
  static const Mode modes[] = {
      {"", false, false, 0},
      {"charnum", true, false, 0},
      {"low", false, false, 1},
      {"lower", false, false, 1},
      {"upp", false, false, 2},
      {"upper", false, false, 2},
      {"charnumlow", true, false, 1},
      {"charnumlower", true, false, 1},
      {"charnumupp", true, false, 2},
      {"charnumupper", true, false, 2},
      {"uml", false, true, 0},
      {"umlcharnum", true, true, 0},
      {"umllow", false, true, 1},
      {"umllower", false, true, 1},
      {"umlupp", false, true, 2},
      {"umlupper", false, true, 2},
      {"umlcharnumlow", true, true, 1},
      {"umlcharnumlower", true, true, 1},
      {"umlcharnumupp", true, true, 2},
      {"umlcharnumupper", true, true, 2},
  };
  const Mode *m = nullptr;
  for (const Mode &x : modes)
    if (mode == QLatin1String(x.name)) {
      m = &x;
      break;
    }
  // An unknown mode gives an empty text, not the unfiltered one.
  if (!m)
    return QString();
  QString r;
  for (QChar qc : text) {
    const char16_t c = qc.unicode();
    if (!(IsGermanLetter(c) || (m->digits && IsAsciiDigit(c))))
      continue;
    // Umlauts are spelled out before the case is changed, so "Ä" in mode "umlupp" becomes "Ae" and
    // then "AE".
    r += m->uml ? SpellUmlaut(c) : QString(qc);
  }
  if (m->kase == 1)
    return LowerCase(r);
  if (m->kase == 2)
    return UpperCase(r);
  return r;
}

QString FnOnlyNum(TQyrVarFuncContext &, const Args &a)
{
  const QString &text = a.at(0);
  // Only a missing mode means "numkomma"; one that is given but empty or unknown gives an empty
  // text.
  const QString mode = a.size() > 1 ? LowerCase(a.at(1)) : QStringLiteral("numkomma");
  auto keep = [&](QChar extra, bool withExtra) {
    QString r;
    for (QChar c : text)
      if (IsAsciiDigit(c.unicode()) || (withExtra && c == extra))
        r += c;
    return r;
  };
  auto digitOrPoint = [](QChar c) { return IsAsciiDigit(c.unicode()) || c == QLatin1Char('.'); };
  if (mode == QLatin1String("num"))
    return keep(QChar(), false);
  if (mode == QLatin1String("numkomma"))
    return keep(QLatin1Char(','), true);
  if (mode == QLatin1String("numpoint"))
    return keep(QLatin1Char('.'), true);
  // Takes the leading run of digits and points: "12.5 kg 3" gives "12.5".
  if (mode == QLatin1String("ufnnc")) {
    qsizetype i = 0;
    while (i < text.size() && digitOrPoint(text.at(i)))
      ++i;
    return text.left(i);
  }
  // Takes the run after the last other character: "kg 3.5" gives "3.5".
  if (mode == QLatin1String("flnnc")) {
    for (qsizetype i = text.size() - 1; i >= 0; --i)
      if (!digitOrPoint(text.at(i)))
        return text.mid(i + 1);
    return QString();
  }
  return QString();
}

QString FnNoCrLf(TQyrVarFuncContext &, const Args &a)
{
  const QString sep = Opt(a, 1);
  QString r;
  // Each line is trimmed on the right and followed by the separator, the last one too: the lines
  // "a " and "b" with ";" give "a;b;".
  for (const QString &line : SplitLines(a.at(0)))
    r += TrimRight(line) + sep;
  return r;
}

QString FnChr(TQyrVarFuncContext &ctx, const Args &a)
{
  const QString n = LowerCase(a.at(0));
  static const QHash<QString, QString> names = {
      {QStringLiteral("crlf"), QStringLiteral("\r\n")},
      {QStringLiteral("lfcr"), QStringLiteral("\r\n")},
      {QStringLiteral("cr"), QStringLiteral("\r")},
      {QStringLiteral("lf"), QStringLiteral("\n")},
      {QStringLiteral("tab"), QStringLiteral("\t")},
      {QStringLiteral("quote"), QStringLiteral("'")},
      {QStringLiteral("dquote"), QStringLiteral("\"")},
      {QStringLiteral("space"), QStringLiteral(" ")},
      {QStringLiteral("leer"), QStringLiteral(" ")},
      {QStringLiteral("comma"), QStringLiteral(",")},
      {QStringLiteral("komma"), QStringLiteral(",")},
      {QStringLiteral("questionmark"), QStringLiteral("?")},
      {QStringLiteral("qmark"), QStringLiteral("?")},
      {QStringLiteral("frage"), QStringLiteral("?")},
      {QStringLiteral("fragezeichen"), QStringLiteral("?")},
      {QStringLiteral("bro"), QStringLiteral("(")},
      {QStringLiteral("bracket_open"), QStringLiteral("(")},
      {QStringLiteral("brc"), QStringLiteral(")")},
      {QStringLiteral("bracket_close"), QStringLiteral(")")},
      {QStringLiteral("dollar"), QStringLiteral("$")},
  };
  const auto it = names.constFind(n);
  if (it != names.constEnd())
    return *it;
  // What is not a name in the table is read as a character code, and as 0 when it is not a number.
  const int code = StrToIntDef(n, 0);
  if (code < 0 || code > 0x10FFFF)
    Fail(ctx, QStringLiteral("$CHR - invalid character code: %1").arg(a.at(0)));
  // Codes beyond U+FFFF do not fit one QChar; fromUcs4 makes the surrogate pair.
  if (code > 0xFFFF) {
    const char32_t u = static_cast<char32_t>(code);
    return QString::fromUcs4(&u, 1);
  }
  return QString(QChar(static_cast<char16_t>(code)));
}

QString FnXr(TQyrVarFuncContext &, const Args &a)
{
  // Goes over the source once and appends to a separate text, so the "&" of an entity just written
  // is not escaped again.
  QString r;
  r.reserve(a.at(0).size());
  for (QChar c : a.at(0)) {
    switch (c.unicode()) {
    case u'"': r += QLatin1String("&quot;"); break;
    case u'&': r += QLatin1String("&amp;"); break;
    case u'\'': r += QLatin1String("&apos;"); break;
    case u'<': r += QLatin1String("&lt;"); break;
    case u'>': r += QLatin1String("&gt;"); break;
    default: r += c;
    }
  }
  return r;
}

QString FnXrr(TQyrVarFuncContext &, const Args &a)
{
  static const std::pair<QString, QString> rules[] = {
      {QStringLiteral("&amp;"), QStringLiteral("&")},
      {QStringLiteral("&lt;"), QStringLiteral("<")},
      {QStringLiteral("&gt;"), QStringLiteral(">")},
      {QStringLiteral("&quot;"), QStringLiteral("\"")},
      {QStringLiteral("&apos;"), QStringLiteral("'")},
      {QStringLiteral("&#x20AC;"), QStringLiteral("?")},
      {QStringLiteral("&#x142;"), QStringLiteral("?")},
      {QStringLiteral("Ã&#x153;"), QStringLiteral("Ü")},
      {QStringLiteral("Â&#x81;"), QStringLiteral("ü")},
  };
  const QString &t = a.at(0);
  QString r;
  r.reserve(t.size());
  qsizetype i = 0;
  // Replaced text is not looked at again: "&amp;lt;" becomes "&lt;" and not "<". Running the rules
  // one after the other over the whole text would unescape it twice.
  while (i < t.size()) {
    bool hit = false;
    const QChar c = t.at(i);
    // A shortcut for plain characters. A new rule that begins with another character needs that
    // character here as well, or it is never tried.
    if (c == QLatin1Char('&') || c == u'Ã' || c == u'Â') {
      for (const auto &rule : rules) {
        if (QStringView(t).mid(i).startsWith(rule.first)) {
          r += rule.second;
          i += rule.first.size();
          hit = true;
          break;
        }
      }
    }
    if (!hit)
      r += t.at(i++);
  }
  return r;
}

QString FnBase64(TQyrVarFuncContext &ctx, const Args &a)
{
  NeedCount(ctx, a, 2, "$BASE64 - Number of Params less 2");
  const QString mode = LowerCase(Trim(a.at(0)));
  const QString &text = a.at(1);
  // "e" encodes the text's UTF-8 bytes, "ef" the content of the file the text names, and "d"
  // decodes back into text.
  if (mode == QLatin1String("e"))
    return QString::fromLatin1(text.toUtf8().toBase64());
  if (mode == QLatin1String("ef")) {
    QFile f(text);
    if (!f.open(QIODevice::ReadOnly))
      Fail(ctx, QStringLiteral("$BASE64 - cannot open file \"%1\": %2").arg(text, f.errorString()));
    const QByteArray bytes = f.readAll();
    // readAll returns what it got even when reading broke off, so the error has to be asked for
    // before the bytes are used.
    if (f.error() != QFileDevice::NoError)
      Fail(ctx, QStringLiteral("$BASE64 - cannot read file \"%1\": %2").arg(text, f.errorString()));
    return QString::fromLatin1(bytes.toBase64());
  }
  // The decoded bytes are read as UTF-8, so this mode suits text and not arbitrary binary content.
  if (mode == QLatin1String("d"))
    return QString::fromUtf8(QByteArray::fromBase64(text.toLatin1()));
  return QString();
}

// libcrypto, opened on the first digest.
struct TCrypto
{
  using TMd = decltype(&EVP_md5);
  // Null until Lib has been loaded. The functions that return a digest share one signature, TMd,
  // which lets DigestByName treat them alike.
  decltype(&EVP_md5) Md5 = nullptr;
  decltype(&EVP_sha1) Sha1 = nullptr;
  decltype(&EVP_sha224) Sha224 = nullptr;
  decltype(&EVP_sha256) Sha256 = nullptr;
  decltype(&EVP_sha384) Sha384 = nullptr;
  decltype(&EVP_sha512) Sha512 = nullptr;
  decltype(&EVP_sha512_224) Sha512_224 = nullptr;
  decltype(&EVP_sha512_256) Sha512_256 = nullptr;
  decltype(&EVP_Digest) Digest = nullptr;
  // Ties each exported name to the pointer it fills. A new digest needs a field, a row here and a
  // line in DigestByName.
  TQyrDynLib Lib{QYR_LIBCRYPTO_SONAME,
                 "the cryptography library",
                 {{"EVP_md5", Md5},
                  {"EVP_sha1", Sha1},
                  {"EVP_sha224", Sha224},
                  {"EVP_sha256", Sha256},
                  {"EVP_sha384", Sha384},
                  {"EVP_sha512", Sha512},
                  {"EVP_sha512_224", Sha512_224},
                  {"EVP_sha512_256", Sha512_256},
                  {"EVP_Digest", Digest}}};
};

TCrypto &Crypto()
{
  // One instance for the whole run, built on the first call; loading is left to FnHash.
  static TCrypto crypto;
  return crypto;
}

// Returns which member to use and not the function in it, because the members are still null
// before the library is loaded. The name has to be in upper case already; an unknown one gives
// null.
TCrypto::TMd TCrypto::*DigestByName(const QString &name)
{
  if (name == QLatin1String("MD5")) return &TCrypto::Md5;
  if (name == QLatin1String("SHA1")) return &TCrypto::Sha1;
  if (name == QLatin1String("SHA224")) return &TCrypto::Sha224;
  if (name == QLatin1String("SHA256")) return &TCrypto::Sha256;
  if (name == QLatin1String("SHA384")) return &TCrypto::Sha384;
  if (name == QLatin1String("SHA512")) return &TCrypto::Sha512;
  if (name == QLatin1String("SHA512_224")) return &TCrypto::Sha512_224;
  if (name == QLatin1String("SHA512_256")) return &TCrypto::Sha512_256;
  return nullptr;
}

QString FnHash(TQyrVarFuncContext &ctx, const Args &a)
{
  // An empty digest for a mistyped algorithm would compare equal to every
  // other empty digest, so a missing or unknown algorithm is an error.
  if (a.size() < 2)
    Fail(ctx, QStringLiteral("$HASH - argument 2 (algorithm) missing"));
  const QString alg = UpperCase(a.at(1));
  // Checked before loading, so a mistyped algorithm is reported as such even where the library is
  // absent.
  const auto getter = DigestByName(alg);
  if (!getter)
    Fail(ctx, QStringLiteral("$HASH - unknown algorithm: %1").arg(a.at(1)));
  TCrypto &crypto = Crypto();
  if (!crypto.Lib.Load())
    Fail(ctx, QStringLiteral("$HASH - ") + crypto.Lib.Error());
  // The member is read only now, after Load() has filled it.
  const EVP_MD *md = (crypto.*getter)();
  const QByteArray data = a.at(0).toUtf8();
  // EVP_MAX_MD_SIZE is room enough for each digest of the library; len then tells how much was
  // used.
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  // EVP_Digest returns 1 on success. It is given the UTF-8 bytes, so another program has to hash
  // the same encoding to get the same digest.
  if (!md || crypto.Digest(data.constData(), static_cast<size_t>(data.size()), out, &len, md, nullptr) != 1)
    Fail(ctx, QStringLiteral("$HASH - digest %1 failed").arg(alg));
  // Two lower-case hex digits per byte: 64 characters for SHA256.
  return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(out), static_cast<int>(len)).toHex());
}

QString FnConvert(TQyrVarFuncContext &, const Args &a)
{
  const QString kind = LowerCase(a.at(0));
  const QString value = Opt(a, 1);
  // Maps the script's names to the codes ConvertValue takes; a name not listed returns the value
  // unchanged.
  static const QHash<QString, uint8_t> kinds = {
      {QStringLiteral("isodate"), 1},   {QStringLiteral("isodatetime"), 2}, {QStringLiteral("truefalse"), 3},
      {QStringLiteral("pointfloat"), 4}, {QStringLiteral("urlcode"), 5},     {QStringLiteral("utf8"), 7},
  };
  const auto it = kinds.constFind(kind);
  if (it == kinds.constEnd())
    return value;
  return ConvertValue(*it, value);
}

QString FnVt(TQyrVarFuncContext &ctx, const Args &a)
{
  // The arguments are a value, a default and then pairs of key and result. "2", "?", "1", "one",
  // "2", "two" gives "two". The first equal key wins, with regard to case.
  NeedCount(ctx, a, 2, "$VT - number of params too low");
  // i + 1 < size leaves out a last key that has no result.
  for (qsizetype i = 2; i + 1 < a.size(); i += 2)
    if (a.at(i) == a.at(0))
      return a.at(i + 1);
  return a.at(1);
}

QString FnGuid(TQyrVarFuncContext &ctx, const Args &a)
{
  const QString id = NewGuidId();
  // The new id is the result in either case; a name in the first argument stores it in that
  // variable as well.
  if (!a.at(0).isEmpty())
    ctx.SetVariable(a.at(0), id);
  return id;
}

QString FnLookup(TQyrVarFuncContext &ctx, const Args &a)
{
  NeedCount(ctx, a, 2, "$LOOKUP(name, value, default) - number of params less 2");
  const QString caption = ctx.LookupCaption(a.at(0), a.at(1), false);
  // An empty caption counts as not found, so a lookup entry with an empty caption gives the
  // default too.
  return caption.isEmpty() ? Opt(a, 2) : caption;
}

QString FnInvLookup(TQyrVarFuncContext &ctx, const Args &a)
{
  NeedCount(ctx, a, 2, "$INVLOOKUP(name, value, default) - number of params less 2");
  const QString key = ctx.LookupKey(a.at(0), a.at(1), false);
  return key.isEmpty() ? Opt(a, 2) : key;
}

// ---------------------------------------------------------------------------
// Numbers, dates and truth values

QString IncDec(TQyrVarFuncContext &ctx, const Args &a, int sign, const char *fn)
{
  // An unreadable value counts as 0 and an unreadable step as 1.
  const qint64 v = StrToIntDef(a.at(0), 0);
  const qint64 step = a.size() > 1 ? StrToIntDef(a.at(1), 1) : 1;
  // Calculated in 64 bits, where the sum of two ints fits, so the range can be tested afterwards:
  // 2147483647 + 1 gives 2147483648 and an error instead of a wrapped number.
  const qint64 r = v + sign * step;
  if (r < INT_MIN || r > INT_MAX)
    Fail(ctx, QStringLiteral("%1 - integer overflow: %2").arg(QLatin1String(fn)).arg(r));
  return QString::number(r);
}

QString FnInc(TQyrVarFuncContext &ctx, const Args &a)
{
  return IncDec(ctx, a, 1, "$INC");
}

QString FnDec(TQyrVarFuncContext &ctx, const Args &a)
{
  return IncDec(ctx, a, -1, "$DEC");
}

// Strict, unlike IncDec: an unreadable argument is an error and not a default. The caller must
// know that argument i exists.
qint64 Int64Arg(TQyrVarFuncContext &ctx, const Args &a, int i, const char *fn)
{
  qint64 v;
  if (!TryStrToInt64(a.at(i), v))
    Fail(ctx, QStringLiteral("%1 - argument %2: '%3' is not a valid integer value")
                  .arg(QLatin1String(fn))
                  .arg(i + 1)
                  .arg(a.at(i)));
  return v;
}

QString FnIcalc(TQyrVarFuncContext &ctx, const Args &a)
{
  NeedCount(ctx, a, 3, "$ICALC - number of params too low");
  const QString op = LowerCase(a.at(0));
  auto overflow = [&]() { Fail(ctx, QStringLiteral("$ICALC - integer overflow")); };
  qint64 r = 0;
  // Adds up as many numbers as are given, while the other operations use the first two and ignore
  // the rest.
  if (op == QLatin1String("+")) {
    for (qsizetype i = 1; i < a.size(); ++i)
      if (__builtin_add_overflow(r, Int64Arg(ctx, a, static_cast<int>(i), "$ICALC"), &r))
        overflow();
    return QString::number(r);
  }
  const bool known = op == QLatin1String("-") || op == QLatin1String("*") || op == QLatin1String("div") ||
                     op == QLatin1String("mod");
  // Decided before the numbers are read, so an unknown operation gives "0" even when they are
  // unreadable.
  if (!known)
    return QStringLiteral("0");
  const qint64 x = Int64Arg(ctx, a, 1, "$ICALC");
  const qint64 y = Int64Arg(ctx, a, 2, "$ICALC");
  if (op == QLatin1String("-")) {
    if (__builtin_sub_overflow(x, y, &r))
      overflow();
  } else if (op == QLatin1String("*")) {
    if (__builtin_mul_overflow(x, y, &r))
      overflow();
  } else {
    if (y == 0)
      Fail(ctx, QStringLiteral("$ICALC - division by zero"));
    // Handled apart because the processor may trap on the smallest value divided by -1, for the
    // remainder as well. Division by -1 is a plain negation, and its remainder is 0.
    if (y == -1) {
      // The one quotient that does not fit: the smallest value divided by -1.
      if (op == QLatin1String("div") && x == std::numeric_limits<qint64>::min())
        overflow();
      r = op == QLatin1String("div") ? -x : 0;
    } else {
      // Rounds towards zero, and the remainder takes the sign of x: -7 div 2 is -3 and -7 mod 2 is
      // -1.
      r = op == QLatin1String("div") ? x / y : x % y;
    }
  }
  return QString::number(r);
}

// Reads an amount with either decimal sign: the first point becomes a comma and the comma is set
// as separator, so "12.5" and "12,5" are equal. The error quotes the argument as written.
TQyrCurrency CurrArg(TQyrVarFuncContext &ctx, const Args &a, int i, const char *fn)
{
  QString s = a.at(i);
  const qsizetype p = s.indexOf(QLatin1Char('.'));
  if (p >= 0)
    s[p] = QLatin1Char(',');
  TQyrFormatSettings fs = FormatSettings();
  fs.DecimalSeparator = QLatin1Char(',');
  TQyrCurrency c;
  if (!TryStrToCurr(s, c, fs))
    Fail(ctx, QStringLiteral("%1 - argument %2: '%3' is not a valid number")
                  .arg(QLatin1String(fn))
                  .arg(i + 1)
                  .arg(a.at(i)));
  return c;
}

QString FnCcalc(TQyrVarFuncContext &ctx, const Args &a)
{
  NeedCount(ctx, a, 3, "$CCALC - number of params too low");
  const QString &op = a.at(0);
  std::vector<TQyrCurrency> v;
  v.reserve(static_cast<size_t>(a.size() - 1));
  // Converted before the operation is looked at, so one bad number is an error whatever the
  // operation. NeedCount has made sure of two entries, on which v[0] and v[1] below rely.
  for (qsizetype i = 1; i < a.size(); ++i)
    v.push_back(CurrArg(ctx, a, static_cast<int>(i), "$CCALC"));

  // This and the next three wrap the checked currency operations, so that an overflow ends the
  // script call instead of going on with a wrong amount.
  auto add = [&](TQyrCurrency x, TQyrCurrency y) {
    TQyrCurrency r;
    if (!TQyrCurrency::TryAdd(x, y, r))
      Fail(ctx, QStringLiteral("$CCALC - currency overflow"));
    return r;
  };
  auto sub = [&](TQyrCurrency x, TQyrCurrency y) {
    TQyrCurrency r;
    if (!TQyrCurrency::TrySub(x, y, r))
      Fail(ctx, QStringLiteral("$CCALC - currency overflow"));
    return r;
  };
  auto mul = [&](TQyrCurrency x, TQyrCurrency y) {
    TQyrCurrency r;
    if (!TQyrCurrency::TryMul(x, y, r))
      Fail(ctx, QStringLiteral("$CCALC - currency overflow"));
    return r;
  };
  auto div = [&](TQyrCurrency x, TQyrCurrency y) {
    if (y.Raw() == 0)
      Fail(ctx, QStringLiteral("$CCALC - division by zero"));
    TQyrCurrency r;
    if (!TQyrCurrency::TryDiv(x, y, r))
      Fail(ctx, QStringLiteral("$CCALC - currency overflow"));
    return r;
  };
  const TQyrCurrency hundred = TQyrCurrency::FromInt(100);

  // The sum starts from this default amount; an unknown operation returns it unchanged.
  TQyrCurrency r;
  const QChar o = op.isEmpty() ? QChar() : op.at(0);
  switch (o.unicode()) {
  case u'+':
    for (const TQyrCurrency &x : v)
      r = add(r, x);
    break;
  case u'*':
    // A product has to start from 1.
    r = TQyrCurrency::FromInt(1);
    for (const TQyrCurrency &x : v)
      r = mul(r, x);
    break;
  case u'-':
    r = v[0];
    for (size_t i = 1; i < v.size(); ++i)
      r = sub(r, v[i]);
    break;
  case u'/':
    r = v[0];
    for (size_t i = 1; i < v.size(); ++i)
      r = div(r, v[i]);
    break;
  case u'%':
    // Multiplies first: dividing first would round the quotient, and the rounding error would then
    // grow a hundredfold. 50 and 200 give 5000 / 200 = 25.
    r = mul(v[0], hundred);
    for (size_t i = 1; i < v.size(); ++i)
      r = div(r, v[i]);
    break;
  case u'B':
  case u'b':
    // Adds v[1] percent: 100 and 19 give 100 * 119 / 100 = 119.
    r = div(mul(v[0], add(v[1], hundred)), hundred);
    break;
  case u'E':
  case u'e':
    // The part contained in an amount that already includes v[1] percent: 119 and 19 give 119 -
    // 11900 / 119 = 19.
    r = sub(v[0], div(mul(v[0], hundred), add(v[1], hundred)));
    break;
  case u'M':
  case u'm':
    // v[1] percent of the amount: 200 and 19 give 3800 / 100 = 38.
    r = div(mul(v[0], v[1]), hundred);
    break;
  case u'N':
  case u'n':
    // The amount without the v[1] percent it includes, the counterpart of "B": 119 and 19 give
    // 11900 / 119 = 100.
    r = div(mul(v[0], hundred), add(v[1], hundred));
    break;
  default:
    break;
  }
  // A "4" right after the operation sign asks for four decimals: "+4" prints 0.0000 where "+"
  // prints 0.00.
  const bool four = op.size() > 1 && op.at(1) == QLatin1Char('4');
  return FormatCurr(four ? QStringLiteral("0.0000") : QStringLiteral("0.00"), r);
}

QString FnCfmt(TQyrVarFuncContext &, const Args &a)
{
  const QString &value = a.at(0);
  // "HN" keeps an empty value empty; without it an empty or unreadable value is formatted as a
  // zero amount.
  if (a.size() > 2 && SameText(Trim(a.at(2)), QStringLiteral("HN")) && value.isEmpty())
    return QString();
  QString picture = Opt(a, 1);
  if (picture.isEmpty())
    picture = QStringLiteral("0.00");
  return FormatCurr(picture, StrToCurrDef(value, TQyrCurrency()));
}

QString FnCurr(TQyrVarFuncContext &, const Args &a)
{
  // Joins whole part and decimals as text: "12" and "50" give "12.50". Neither is checked to be a
  // number.
  if (a.size() > 1)
    return a.at(0) + QLatin1Char('.') + a.at(1);
  return a.at(0);
}

// The grouped pictures copy their blanks also between a leading minus and the
// first digit; "-   1" is shown as "-1".
QString TrimGrouped(const QString &formatted)
{
  QString r = Trim(formatted);
  if (r.startsWith(QLatin1Char('-'))) {
    qsizetype i = 1;
    while (i < r.size() && r.at(i) == QLatin1Char(' '))
      ++i;
    // For "-   1" i stops at 4, and removing 3 characters from index 1 leaves "-1". Without blanks
    // i stays 1 and nothing is removed.
    r.remove(1, i - 1);
  }
  return r;
}

QString FnNumfmt(TQyrVarFuncContext &ctx, const Args &a)
{
  NeedCount(ctx, a, 2, "$NUMFMT - Number of Params less 2");
  const QString type = LowerCase(a.at(0));
  const QString &value = a.at(1);
  // An empty value stays empty. Below, one that is not a number is shown as -1.
  if (value.isEmpty())
    return QString();
  if (type == QLatin1String("int"))
    return TrimGrouped(FormatFloat(QStringLiteral("# ### ### ###"), StrToIntDef(value, -1)));
  const TQyrCurrency minusOne = TQyrCurrency::FromInt(-1);
  if (type == QLatin1String("curr"))
    return TrimGrouped(FormatCurr(QStringLiteral("### ### ### ### ### ##0.00"), StrToCurrDef(value, minusOne)));
  if (type == QLatin1String("curr4"))
    return TrimGrouped(FormatCurr(QStringLiteral("### ### ### ### ### ##0.0000"), StrToCurrDef(value, minusOne)));
  return QStringLiteral("no valid type");
}

QString FnIntlen(TQyrVarFuncContext &, const Args &a)
{
  const QString &v = a.at(0);
  if (v.isEmpty())
    return QStringLiteral("0");
  int i;
  // "-1" tells text that is no integer from an empty one, which gives "0".
  if (!TryStrToInt(v, i))
    return QStringLiteral("-1");
  // "sl" counts the characters as written, so "007" gives 3. Otherwise the number is printed anew
  // and gives 1; a minus sign counts in both cases.
  if (a.size() > 1 && SameText(a.at(1), QStringLiteral("sl")))
    return QString::number(v.size());
  return QString::number(QString::number(i).size());
}

QString FnIsint(TQyrVarFuncContext &, const Args &a)
{
  return YN(StrToIntDef(a.at(0), INT_MAX) != INT_MAX);
}

QString FnIscurr(TQyrVarFuncContext &, const Args &a)
{
  const TQyrCurrency marker = TQyrCurrency::FromInt(INT_MAX);
  return YN(StrToCurrDef(a.at(0), marker) != marker);
}

QString FnIntmin(TQyrVarFuncContext &ctx, const Args &a)
{
  const int v = StrToIntDef(a.at(0), INT_MAX);
  const int m = StrToIntDef(Need(ctx, a, 1, "$INTMIN"), INT_MAX);
  // Y when the value reaches the limit. Unreadable text counts as INT_MAX on both sides, so an
  // unreadable value passes here, while $INTMAX answers N to it unless its limit is INT_MAX too.
  return YN(!(v < m));
}

QString FnIntmax(TQyrVarFuncContext &ctx, const Args &a)
{
  const int v = StrToIntDef(a.at(0), INT_MAX);
  const int m = StrToIntDef(Need(ctx, a, 1, "$INTMAX"), INT_MAX);
  return YN(!(v > m));
}

QString FnNumbetween(TQyrVarFuncContext &ctx, const Args &a)
{
  NeedCount(ctx, a, 3, "$NUMBETWEEN - less then 3 parameters");
  const double v = StrToFloatDef(a.at(0), 0);
  const double lo = StrToFloatDef(a.at(1), 0);
  const double hi = StrToFloatDef(a.at(2), 0);
  // Both limits belong to the range. Arguments after the third are single values accepted besides
  // it: 5 with limits 1 and 3 and an extra 5 gives Y. Unreadable numbers count as 0.
  if (lo <= v && v <= hi)
    return kY;
  for (qsizetype i = 3; i < a.size(); ++i)
    if (StrToFloatDef(a.at(i), 0) == v)
      return kY;
  return kN;
}

QString FnDatebetween(TQyrVarFuncContext &ctx, const Args &a)
{
  NeedCount(ctx, a, 3, "$DATEBETWEEN - less then 3 parameters");
  // Unreadable dates count as 0. A limit without a time means midnight, so a time later on the
  // last day lies beyond the upper limit.
  const TDateTime v = StrToDateTimeDef(a.at(0), 0);
  const TDateTime lo = StrToDateTimeDef(a.at(1), 0);
  const TDateTime hi = StrToDateTimeDef(a.at(2), 0);
  if (lo <= v && v <= hi)
    return kY;
  for (qsizetype i = 3; i < a.size(); ++i)
    if (StrToDateTimeDef(a.at(i), 0) == v)
      return kY;
  return kN;
}

// A random entry of a lookup or special list; captions or keys.
QString RandomLookup(TQyrVarFuncContext &ctx, const QString &name, bool special, bool caption)
{
  if (name.isEmpty())
    return QString();
  const int n = ctx.LookupCount(name, special);
  if (n <= 0)
    return QString();
  QString key, cap;
  // Indexes run from 0 to n - 1. The entry may still fail to come, and the result is then empty
  // like that of an empty list.
  if (!ctx.LookupItem(name, static_cast<int>(ctx.RandomRange(0, n - 1)), key, cap, special))
    return QString();
  return caption ? cap : key;
}

QString FnRandom(TQyrVarFuncContext &ctx, const Args &a)
{
  const QString kind = LowerCase(a.at(0));
  if (kind == QLatin1String("int")) {
    // Missing or unreadable limits become 0 and 100; limits in the wrong order are swapped, as
    // RandomRange would otherwise return just the first.
    qint64 lo = a.size() > 1 ? StrToIntDef(a.at(1), 0) : 0;
    qint64 hi = a.size() > 2 ? StrToIntDef(a.at(2), 100) : 100;
    if (hi < lo)
      std::swap(lo, hi);
    return QString::number(ctx.RandomRange(lo, hi));
  }
  if (kind == QLatin1String("date")) {
    const TDateTime now = NowDT(ctx);
    // Reads limit i, or takes the default when it is missing or no date; the defaults span a week
    // either side of now.
    auto end = [&](int i, double def) {
      TDateTime d;
      if (i < a.size() && TryStrToDateTime(a.at(i), d))
        return d;
      return def;
    };
    // Whole days; halves go to the even day, as the platform's Round does.
    qint64 lo = static_cast<qint64>(std::nearbyint(end(1, now - 7)));
    qint64 hi = static_cast<qint64>(std::nearbyint(end(2, now + 7)));
    if (hi < lo)
      std::swap(lo, hi);
    return FormatDate(ctx, "$RANDOM", kDateFmt, static_cast<TDateTime>(ctx.RandomRange(lo, hi)));
  }
  if (kind == QLatin1String("curr") || kind == QLatin1String("curr4")) {
    const double lo = StrToCurrDef(Opt(a, 1), TQyrCurrency()).ToDouble();
    const double hi = a.size() > 2 ? StrToCurrDef(a.at(2), TQyrCurrency::FromInt(100)).ToDouble() : 100.0;
    // Needs no swap: with limits 10 and 0 the difference is negative, and the result runs from 10
    // down towards 0.
    const double v = lo + ctx.RandomFloat() * (hi - lo);
    if (kind == QLatin1String("curr"))
      return FormatFloat(QStringLiteral("0.00"), v);
    return CurrToStr(TQyrCurrency::FromDouble(v));
  }
  if (kind.startsWith(QLatin1String("text"))) {
    // The digits after "text" name the buffer: "text3" reads buffer 3, and "text" alone buffer 1.
    const int k = StrToIntDef(kind.mid(4), 1);
    if (k < 1)
      Fail(ctx, QStringLiteral("$RANDOM - text buffer number below 1: %1").arg(a.at(0)));
    const QStringList lines = ctx.TextBufferLines(k);
    // Checked before drawing, as an empty list has no line at index 0.
    if (lines.isEmpty())
      Fail(ctx, QStringLiteral("$RANDOM - text buffer %1 has no lines (List index out of bounds (0))").arg(k));
    return lines.at(static_cast<qsizetype>(ctx.RandomRange(0, lines.size() - 1)));
  }
  // The four list kinds differ in two switches: "ls" reads special lists where "ld" reads lookups,
  // and a final "v" returns the caption instead of the key.
  if (kind == QLatin1String("ld"))
    return RandomLookup(ctx, Opt(a, 1), false, false);
  if (kind == QLatin1String("ldv"))
    return RandomLookup(ctx, Opt(a, 1), false, true);
  if (kind == QLatin1String("ls"))
    return RandomLookup(ctx, Opt(a, 1), true, false);
  if (kind == QLatin1String("lsv"))
    return RandomLookup(ctx, Opt(a, 1), true, true);
  return QString();
}

QString FnBcalc(TQyrVarFuncContext &ctx, const Args &a)
{
  NeedCount(ctx, a, 3, "$BCALC - number of params too low");
  const QString op = LowerCase(a.at(0));
  // "and" and "or" take as many values as are given and stop at the first that decides. "xor"
  // compares the first two, and an unknown operation gives N.
  if (op == QLatin1String("and")) {
    for (qsizetype i = 1; i < a.size(); ++i)
      if (!IsTrueText(a.at(i)))
        return kN;
    return kY;
  }
  if (op == QLatin1String("or")) {
    for (qsizetype i = 1; i < a.size(); ++i)
      if (IsTrueText(a.at(i)))
        return kY;
    return kN;
  }
  if (op == QLatin1String("xor"))
    return YN(IsTrueText(a.at(1)) != IsTrueText(a.at(2)));
  return kN;
}

QString FnBfmt(TQyrVarFuncContext &, const Args &a)
{
  // Returns the second argument for a true value and the third for a false one; Y and N stand in
  // for those missing.
  return IsTrueText(a.at(0)) ? Opt(a, 1, kY) : Opt(a, 2, kN);
}

QString FnBool(TQyrVarFuncContext &ctx, const Args &a)
{
  return YN(ctx.ParseBoolStatement(a.at(0)));
}

QString FnNot(TQyrVarFuncContext &, const Args &a)
{
  return YN(!IsTrueText(a.at(0)));
}

QString FnEmpty(TQyrVarFuncContext &, const Args &a)
{
  return YN(Trim(a.at(0)).isEmpty());
}

QString FnNempty(TQyrVarFuncContext &, const Args &a)
{
  return YN(!Trim(a.at(0)).isEmpty());
}

QString FnIn(TQyrVarFuncContext &, const Args &a)
{
  // Compares exactly, blanks and case included; $INIC below is the form that ignores case. With
  // one argument there is nothing to compare with, and the answer is N.
  for (qsizetype i = 1; i < a.size(); ++i)
    if (a.at(i) == a.at(0))
      return kY;
  return kN;
}

QString FnInic(TQyrVarFuncContext &, const Args &a)
{
  for (qsizetype i = 1; i < a.size(); ++i)
    if (SameText(a.at(i), a.at(0)))
      return kY;
  return kN;
}

QString FnNow(TQyrVarFuncContext &ctx, const Args &)
{
  return FormatDateTime(kDateTimeFmt, NowDT(ctx));
}

QString FnNowfmt(TQyrVarFuncContext &ctx, const Args &a)
{
  return FormatDateTime(a.at(0), NowDT(ctx));
}

QString FnNowmin(TQyrVarFuncContext &ctx, const Args &)
{
  return FormatDateTime(QStringLiteral("dd.mm.yyyy hh:nn"), NowDT(ctx));
}

QString FnToday(TQyrVarFuncContext &ctx, const Args &a)
{
  // An empty argument, which a call without one also provides, selects the plain date.
  return FormatDateTime(a.at(0).isEmpty() ? kDateFmt : a.at(0), NowDT(ctx));
}

QString FnDfmt(TQyrVarFuncContext &ctx, const Args &a)
{
  NeedCount(ctx, a, 2, "$DFMT(date, fmt) - number of params low");
  const TDateTime d = StrToDateTimeDef(a.at(0), 0);
  // An unreadable date is read as 0. With "HN" such values up to day 1 are shown as empty; without
  // it day 0 is formatted as a date.
  if (a.size() > 2 && SameText(a.at(2), QStringLiteral("HN")) && d <= 1)
    return QString();
  return FormatDate(ctx, "$DFMT", a.at(1), d);
}

QString FnIncdate(TQyrVarFuncContext &ctx, const Args &a)
{
  // Drops the time of day before counting, so the result is a whole date. Missing or unreadable
  // steps count as one day.
  const TDateTime d = std::trunc(StrToDateTimeDef(a.at(0), 0));
  const int days = a.size() > 1 ? StrToIntDef(a.at(1), 1) : 1;
  return FormatDate(ctx, "$INCDATE", kDateFmt, d + days);
}

QString FnIncsec(TQyrVarFuncContext &ctx, const Args &a)
{
  const TDateTime d = StrToDateTimeDef(a.at(0), 0);
  const int secs = a.size() > 1 ? StrToIntDef(a.at(1), 1) : 1;
  // The exception for secs == 0 in the test below is needed because an unchanged value is then the
  // right result.
  const TDateTime r = IncSecond(d, secs);
  // IncSecond leaves a value alone whose result would leave the years 1 to 9999.
  if (secs != 0 && r == d)
    Fail(ctx, QStringLiteral("$INCSEC - date out of range"));
  return FormatDate(ctx, "$INCSEC", kDateTimeFmt, r);
}

QString FnInt2time(TQyrVarFuncContext &, const Args &a)
{
  QString t = a.at(0);
  // "930" becomes "0930" and then "09:30". Texts of other lengths come back unchanged, and the
  // digits are not checked.
  if (t.size() == 3)
    t.prepend(QLatin1Char('0'));
  if (t.size() == 4)
    return t.left(2) + QLatin1Char(':') + t.right(2);
  return t;
}

QString FnDatecomp(TQyrVarFuncContext &ctx, const Args &a)
{
  NeedCount(ctx, a, 2, "$DATECOMP - Number of Params less 2");
  const TDateTime d1 = StrToDateDef(a.at(0), 0);
  const TDateTime d2 = StrToDateDef(a.at(1), 0);
  const QString op = Opt(a, 2);
  if (op == QLatin1String("<"))
    return YN(d1 < d2);
  if (op == QLatin1String("<="))
    return YN(d1 <= d2);
  if (op == QLatin1String(">"))
    return YN(d1 > d2);
  if (op == QLatin1String(">="))
    return YN(d1 >= d2);
  // Without a known comparison sign the result is the number of days from the first date to the
  // second, negative when the second is earlier.
  return FormatFloat(QStringLiteral("0"), d2 - d1);
}

QString FnDateminrel(TQyrVarFuncContext &ctx, const Args &a)
{
  const TDateTime d = StrToDateTimeDef(a.at(0), 0);
  const int days = StrToIntDef(Need(ctx, a, 1, "$DATEMINREL"), 0);
  // Compares with the present moment, not with midnight: at noon, today's date with 0 days is
  // already earlier and gives N.
  return YN(!(d < NowDT(ctx) + days));
}

QString FnDatemaxrel(TQyrVarFuncContext &ctx, const Args &a)
{
  const TDateTime d = StrToDateTimeDef(a.at(0), 0);
  const int days = StrToIntDef(Need(ctx, a, 1, "$DATEMAXREL"), 0);
  // The mirror of $DATEMINREL: Y as long as the date is not later than now plus the days.
  return YN(!(d > NowDT(ctx) + days));
}

QString FnIsdate(TQyrVarFuncContext &, const Args &a)
{
  // Without a kind a plain date is tested; an unknown kind gives an empty text rather than N.
  const QString kind = a.size() > 1 ? LowerCase(a.at(1)) : QStringLiteral("date");
  TDateTime d;
  if (kind == QLatin1String("date"))
    return YN(TryStrToDate(a.at(0), d));
  if (kind == QLatin1String("datetime"))
    return YN(TryStrToDateTime(a.at(0), d));
  return QString();
}

QString FnClrdeadline(TQyrVarFuncContext &ctx, const Args &a)
{
  // Too few arguments give a colour of their own and no error, so it can be told apart from a real
  // result.
  if (a.size() < 3)
    return QStringLiteral("aqua");
  const TDateTime deadline = StrToDateDef(a.at(0), 0);
  const QString ref = UpperCase(Trim(a.at(1)));
  // Whole days, so the colour does not change in the course of a day.
  const TDateTime today = std::floor(NowDT(ctx));
  TDateTime r;
  // The reference may be a letter for today (H, T), tomorrow (M) or yesterday (G, Y), or else a
  // date.
  if (ref == QLatin1String("H") || ref == QLatin1String("T"))
    r = today;
  else if (ref == QLatin1String("M"))
    r = today + 1;
  else if (ref == QLatin1String("G") || ref == QLatin1String("Y"))
    r = today - 1;
  else
    r = StrToDateDef(ref, 0);
  const int days = StrToIntDef(a.at(2), 7);
  // Tested from late to early. With a deadline on day 100 and 7 days of warning, a reference of
  // day 100 or later is red, 93 to 99 yellow, and 92 or earlier gives no colour.
  if (r >= deadline)
    return QStringLiteral("red");
  if (r >= deadline - days)
    return QStringLiteral("yellow");
  return QString();
}

// ---------------------------------------------------------------------------
// Checks and similarity

// The edit distance takes time in proportion to the product of the lengths;
// beyond this a script error is better than a run that seems to hang.
constexpr qint64 kMaxDistanceCells = 100'000'000;

void CheckDistanceSize(TQyrVarFuncContext &ctx, const char *fn, qsizetype m, qsizetype n)
{
  // Multiplied in 64 bits. Two texts of 10000 characters each just reach the limit and pass.
  if (static_cast<qint64>(m) * n > kMaxDistanceCells)
    Fail(ctx, QStringLiteral("%1 - texts too long: %2 and %3 characters").arg(QLatin1String(fn)).arg(m).arg(n));
}

QString FnLevenshtein(TQyrVarFuncContext &ctx, const Args &a)
{
  const QString &b = Need(ctx, a, 1, "$LEVENSHTEIN");
  // Measured after trimming, since QyrLevenshtein trims too and blanks at the ends cost it
  // nothing.
  CheckDistanceSize(ctx, "$LEVENSHTEIN", Trim(a.at(0)).size(), Trim(b).size());
  try {
    return QString::number(QyrLevenshtein(a.at(0), b));
  } catch (const std::bad_alloc &e) {
    Fail(ctx, QStringLiteral("QyrLevenshtein - Error: ") + QString::fromUtf8(e.what()));
  }
}

QString FnAdrkorr(TQyrVarFuncContext &ctx, const Args &a)
{
  // The sizes AddressSimilarity compares (minlen cuts both to the shorter).
  for (qsizetype g = 0; g + 2 < a.size(); g += 3) {
    // Each group is held against the limit separately, as the distances are computed one after the
    // other.
    qsizetype m = a.at(g + 1).size(), n = a.at(g + 2).size();
    if (LowerCase(a.at(g)) == QLatin1String("minlen"))
      m = n = std::min(m, n);
    CheckDistanceSize(ctx, "$ADRKORR", m, n);
  }
  try {
    return AddressSimilarity(a);
  } catch (const std::bad_alloc &e) {
    Fail(ctx, QStringLiteral("QyrLevenshtein - Error: ") + QString::fromUtf8(e.what()));
  }
}

QString FnRegex(TQyrVarFuncContext &ctx, const Args &a)
{
  NeedCount(ctx, a, 2, "$REGEX - Number of Params less 2");
  // Pattern and text are both trimmed, so a pattern cannot rely on blanks at its ends.
  const QString pattern = Trim(a.at(1));
  const QRegularExpression re = ctx.CompiledPattern(pattern);
  if (!re.isValid())
    Fail(ctx, QStringLiteral("$REGEX - invalid pattern \"%1\": %2 at offset %3")
                  .arg(pattern, re.errorString())
                  .arg(re.patternErrorOffset()));
  // A match somewhere in the text is enough; a pattern meant for the whole text needs its own
  // anchors.
  return YN(re.match(Trim(a.at(0))).hasMatch());
}

QString FnViban(TQyrVarFuncContext &, const Args &a)
{
  return YN(IsValidIban(a.at(0)));
}

// ---------------------------------------------------------------------------
// The table, in the module's order.

const TQyrTableRow<TQyrVarFunction> kRows[] = {
    // text
    {"$LOW", false, nullptr, FnLow},
    {"$UPP", false, nullptr, FnUpp},
    {"$LOWNOSPACE", false, nullptr, FnLowNoSpace},
    {"$TRIM", false, nullptr, FnTrim},
    {"$NVL", false, nullptr, FnNvl},
    {"$COPY", false, nullptr, FnCopy},
    {"$SUBSTR", false, "$COPY"},
    {"$POS", false, nullptr, FnPos},
    {"$LEN", false, nullptr, FnLen},
    {"$PAD", false, nullptr, FnPad},
    {"$STREP", false, nullptr, FnStrep},
    {"$STROP", false, nullptr, FnStrop},
    {"$STREXTR", false, nullptr, FnStrextr},
    {"$INCLUDE", false, nullptr, FnInclude},
    {"$ONLYCHAR", false, nullptr, FnOnlyChar},
    {"$ONLYNUM", false, nullptr, FnOnlyNum},
    {"$NOCRLF", false, nullptr, FnNoCrLf},
    {"$CHR", false, nullptr, FnChr},
    {"$XR", false, nullptr, FnXr},
    {"$XRR", false, nullptr, FnXrr},
    {"$BASE64", false, nullptr, FnBase64},
    {"$HASH", false, nullptr, FnHash},
    {"$CONVERT", false, nullptr, FnConvert},
    {"$VT", false, nullptr, FnVt},
    {"$GUID", false, nullptr, FnGuid},
    {"$LOOKUP", false, nullptr, FnLookup},
    {"$INVLOOKUP", false, nullptr, FnInvLookup},
    // numbers, dates, truth values
    {"$INC", false, nullptr, FnInc},
    {"$DEC", false, nullptr, FnDec},
    {"$ICALC", false, nullptr, FnIcalc},
    {"$CCALC", false, nullptr, FnCcalc},
    {"$CFMT", false, nullptr, FnCfmt},
    {"$CURR", false, nullptr, FnCurr},
    {"$NUMFMT", false, nullptr, FnNumfmt},
    {"$INTLEN", false, nullptr, FnIntlen},
    {"$ISINT", false, nullptr, FnIsint},
    {"$ISCURR", false, nullptr, FnIscurr},
    {"$INTMIN", false, nullptr, FnIntmin},
    {"$INTMAX", false, nullptr, FnIntmax},
    {"$NUMBETWEEN", false, nullptr, FnNumbetween},
    {"$RANDOM", false, nullptr, FnRandom},
    {"$BCALC", false, nullptr, FnBcalc},
    {"$BFMT", false, nullptr, FnBfmt},
    {"$BOOL", false, nullptr, FnBool},
    {"$NOT", false, nullptr, FnNot},
    {"$EMPTY", false, nullptr, FnEmpty},
    {"$NEMPTY", false, nullptr, FnNempty},
    {"$IN", false, nullptr, FnIn},
    {"$INIC", false, nullptr, FnInic},
    {"$NOW", false, nullptr, FnNow},
    {"$NOWFMT", false, nullptr, FnNowfmt},
    {"$NOWMIN", false, nullptr, FnNowmin},
    {"$TODAY", false, nullptr, FnToday},
    {"$DFMT", false, nullptr, FnDfmt},
    {"$INCDATE", false, nullptr, FnIncdate},
    {"$INCSEC", false, nullptr, FnIncsec},
    {"$INT2TIME", false, nullptr, FnInt2time},
    {"$DATECOMP", false, nullptr, FnDatecomp},
    {"$DATEBETWEEN", false, nullptr, FnDatebetween},
    {"$DATEMINREL", false, nullptr, FnDateminrel},
    {"$DATEMAXREL", false, nullptr, FnDatemaxrel},
    {"$ISDATE", false, nullptr, FnIsdate},
    {"$CLRDEADLINE_YR", false, nullptr, FnClrdeadline},
    // checks and similarity
    {"$LEVENSHTEIN", false, nullptr, FnLevenshtein},
    {"$ADRKORR", false, nullptr, FnAdrkorr},
    {"$REGEX", false, nullptr, FnRegex},
    {"$VIBAN", false, nullptr, FnViban},
};

// Built on first use: a run that calls no function does not pay for it.
const TQyrTable<TQyrVarFunction>& Table()
{
  // The table reads kRows, so a new function becomes callable by adding its row there.
  static const TQyrTable<TQyrVarFunction> table(std::begin(kRows), std::end(kRows));
  return table;
}

}  // namespace

// ---------------------------------------------------------------------------
// Public entry points

std::pair<const TQyrTableRow<TQyrVarFunction> *, const TQyrTableRow<TQyrVarFunction> *> QyrVarFunctionRows()
{
  // A half-open range: the second pointer lies one past the last row. The rows are static and stay
  // valid for the whole run.
  return {std::begin(kRows), std::end(kRows)};
}

// Runs the function named by command. False means that the name is unknown, and result is then
// untouched; a function that fails raises an error instead of returning false.
bool QyrVarReplaceFunction(TQyrVarFuncContext &ctx, const QString &command, const QStringList &args,
                           QString &result)
{
  const TQyrVarFunction *function = Table().FindHandler(command);
  if (!function)
    return false;
  result = QyrVarRunFunction(*function, ctx, args);
  return true;
}

QString QyrVarRunFunction(TQyrVarFunction function, TQyrVarFuncContext &ctx, const QStringList &args)
{
  // The interpreter always hands over one argument at least; keep that
  // promise for callers that do not.
  return args.isEmpty() ? function(ctx, QStringList{QString()}) : function(ctx, args);
}

const QStringList &QyrVarFunctionNames()
{
  // Filled once, in the order of the table; callers get a reference to the shared list.
  static const QStringList names = [] {
    QStringList l;
    const TQyrTable<TQyrVarFunction>& table = Table();
    for (int i = 0; i < table.RowCount(); ++i)
      l << table.Row(i).Name;
    return l;
  }();
  return names;
}

// Goes through each check even after one has failed, so msg lists the faults of the number
// together. Each entry ends in " - ".
bool CheckDocumentNumber(QChar letter, const QString &text, QString &msg)
{
  static const QString alphabet = QStringLiteral("0123456789CFGHJKLMNPRTVWXYZ");
  bool ok = true;
  msg.clear();
  if (text.size() != 9) {
    msg += QStringLiteral("Länge %1 Zeichen - ").arg(text.size());
    ok = false;
  }
  // An empty text is reported by the length check alone, as there is no first character to look
  // at.
  if (!text.isEmpty() && text.at(0) != letter) {
    msg += QStringLiteral("Erstes Zeichen nicht \"") + letter + QStringLiteral("\" - ");
    ok = false;
  }
  QString lower, forbidden;
  for (QChar c : text) {
    if (c.toLower() != c || c.isDigit()) {
      if (!alphabet.contains(c)) {
        forbidden += QStringLiteral(", ") + c;
        ok = false;
      }
    } else {
      lower += QStringLiteral(", ") + c;
      ok = false;
    }
  }
  // Entries were appended with a leading ", "; mid(2) drops the first one.
  if (!lower.isEmpty())
    msg += QStringLiteral("Zeichen in Kleinschreibung: ") + lower.mid(2) + QStringLiteral(" - ");
  if (!forbidden.isEmpty())
    msg += QStringLiteral("Unzulässige Zeichen: ") + forbidden.mid(2) + QStringLiteral(" - ");
  return ok;
}

void QyrVarCheckString(TQyrVarFuncContext &ctx)
{
  if (!ctx.ParamBooleanReplaced(QStringLiteral("cnd"), true))
    return;
  const QString z = ctx.ParamStringReplaced(QStringLiteral("z"), QString());
  const QString kind = LowerCase(ctx.ParamStringReplaced(QStringLiteral("y"), QString()));
  const QString suc = ctx.ParamStringReplaced(QStringLiteral("suc"), QString());
  const QString msgTarget = ctx.ParamStringReplaced(QStringLiteral("msg"), QString());

  // A kind not listed below leaves this true and msg empty, so the text passes unchecked.
  bool ok = true;
  QString msg;
  if (kind == QLatin1String("zorv_de_rp"))
    ok = CheckDocumentNumber(QLatin1Char('C'), z, msg);
  else if (kind == QLatin1String("zorv_de_pa"))
    ok = CheckDocumentNumber(QLatin1Char('L'), z, msg);

  // A target that is a number above 0 is a value slot, other text names a variable, and an empty
  // target drops the value.
  auto store = [&](const QString &target, const QString &value) {
    int slot;
    if (TryStrToInt(target, slot) && slot > 0)
      ctx.SetValues(slot, value);
    else if (!target.isEmpty())
      ctx.SetVariable(target, value);
  };
  store(suc, YN(ok));
  // Stored on success too, which overwrites the message of an earlier check with an empty one.
  store(msgTarget, msg);
}

// Counts the fewest insertions, deletions and replacements of single characters that turn one
// trimmed text into the other, with regard to case: "haus" and "maus" give 1. An empty side costs
// the length of the other.
int QyrLevenshtein(const QString &a, const QString &b)
{
  const QString s = Trim(a);
  const QString t = Trim(b);
  const qsizetype m = s.size();
  const qsizetype n = t.size();
  if (m == 0)
    return static_cast<int>(n);
  if (n == 0)
    return static_cast<int>(m);
  // Two rows of the matrix are enough for its last cell.
  std::vector<int> prev(static_cast<size_t>(n) + 1), cur(static_cast<size_t>(n) + 1);
  // Row 0: making the first j characters out of nothing takes j insertions.
  for (qsizetype j = 0; j <= n; ++j)
    prev[static_cast<size_t>(j)] = static_cast<int>(j);
  const QChar *sp = s.constData();
  const QChar *tp = t.constData();
  for (qsizetype i = 1; i <= m; ++i) {
    cur[0] = static_cast<int>(i);
    const QChar si = sp[i - 1];
    for (qsizetype j = 1; j <= n; ++j) {
      const size_t uj = static_cast<size_t>(j);
      const int cost = si == tp[j - 1] ? 0 : 1;
      // The cheapest of dropping a character of s, inserting one of t, or replacing, which is free
      // when both are equal.
      cur[uj] = std::min({prev[uj] + 1, cur[uj - 1] + 1, prev[uj - 1] + cost});
    }
    // The finished row becomes the previous one and the old row is reused; after the last round
    // the result is therefore in prev.
    std::swap(prev, cur);
  }
  return prev[static_cast<size_t>(n)];
}

// Reads groups of mode, first text and second text and ignores an incomplete last group. Each
// group yields a penalty, and the sum is taken off 100.
QString AddressSimilarity(const QStringList &args)
{
  float sum = 0.0f;
  for (qsizetype g = 0; g + 2 < args.size(); g += 3) {
    QString x = args.at(g + 1);
    QString y = args.at(g + 2);
    // Compares only as far as the shorter text goes, so an abbreviation costs nothing: "Hauptstr"
    // equals the first 8 characters of "Hauptstrasse".
    if (LowerCase(args.at(g)) == QLatin1String("minlen")) {
      const qsizetype len = std::min(x.size(), y.size());
      x.truncate(len);
      y.truncate(len);
    }
    float value;
    if (x.isEmpty() || y.isEmpty()) {
      // A flat penalty when a text is missing, also when both are, as there is nothing to measure.
      value = 15.0f;
    } else {
      const int d = QyrLevenshtein(x, y);
      // The distance as a percentage of the average length: 1 in two texts of 4 characters gives
      // 200 / 8 = 25, which alone makes "75" out of 100.
      value = d == 0 ? 0.0f : static_cast<float>(d) * 200.0f / static_cast<float>(x.size() + y.size());
    }
    sum += value;
  }
  // The penalties are added and not averaged, so several poor groups can bring the result below 0.
  return FormatFloat(QStringLiteral("0.00"), 100.0 - static_cast<double>(sum));
}
