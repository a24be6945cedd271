// The var module's text, number, date, truth, check and similarity functions,
// called through their table with a test context: fixed clock, scripted
// random source, plain variables, slotValues, text buffers and lookup lists.

#include "base/QyrError.h"
#include "base/QyrFormat.h"
#include "modules/var/QyrVarFunctions.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QMap>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <deque>
#include <vector>

namespace {

// One row of a lookup list. The caption may be empty, and a test below relies on that to reach the
// default value of $LOOKUP.
struct LookupEntry {
  QString key, caption;
};

// Replaces the surroundings of the functions with plain containers: tests fill them beforehand and
// read them afterwards. Variable and list names are lowered on access, so whatever a test puts in
// or looks up directly must use lower-case keys. Parameter names are taken exactly as written.
class TestContext : public TQyrVarFuncContext {
public:
  // Parallel lists: the same index in both belongs to one message.
  QStringList logTypes, logTexts;
  QMap<QString, QString> vars;
  // A slot gets an entry only when it is written, so comparing the whole map also shows that no
  // other slot was touched.
  QMap<int, QString> slotValues;
  QHash<int, QStringList> textBuffers;
  QHash<QString, QString> params;
  QStringList boolStatements;
  // The time after noon matters: rounded to whole days this moment becomes 6 March, which shifts
  // the expected random dates.
  QDateTime now{QDate(2024, 3, 5), QTime(14, 7, 9)};
  std::deque<double> floats;   // next RandomFloat values (0.5 when empty)
  std::deque<int64_t> picks;   // next offsets into a RandomRange (lo when empty)
  // Bounds of the RandomRange calls in order, upper bound inclusive. Tests read them to check the
  // span a function asked for, independent of the value it was given.
  std::vector<std::pair<int64_t, int64_t>> ranges;
  // Outer key is the lower-case list name. The two maps are separate, so a name may exist in one
  // and be unknown in the other.
  QHash<QString, QVector<LookupEntry>> lookups, specials;

  // Records first and throws afterwards, so the message can still be inspected once the exception
  // is caught. Type "E" ends the calling function at this point; other types return to it.
  void Log(const QString &type, const QString &text) override
  {
    logTypes << type;
    logTexts << text;
    if (type == QLatin1String("E"))
      throw EQyrError(QStringLiteral("Error: ") + text);
  }
  QString GetVariable(const QString &name) override { return vars.value(name.toLower()); }
  void SetVariable(const QString &name, const QString &value) override { vars[name.toLower()] = value; }
  void SetValues(int index, const QString &value) override { slotValues[index] = value; }
  // An unknown buffer gives an empty list, which $RANDOM reports as a buffer without lines.
  QStringList TextBufferLines(int index) override { return textBuffers.value(index); }
  // Stands in for the script's condition parser: "1 = 1" is true, anything else false. The
  // statement is stored untrimmed, so a test can see exactly what was handed over.
  bool ParseBoolStatement(const QString &statement) override
  {
    boolStatements << statement;
    return statement.trimmed() == QLatin1String("1 = 1");
  }
  // The default applies only to an absent parameter; one that is present but empty returns the
  // empty text.
  QString ParamStringReplaced(const QString &name, const QString &def) override
  {
    return params.value(name, def);
  }
  // Decides by the first character: "Yes", "j" and "1" are true, "N" and "true" are false. A
  // present but empty parameter is false even when def is true.
  bool ParamBooleanReplaced(const QString &name, bool def) override
  {
    if (!params.contains(name))
      return def;
    const QString v = params.value(name);
    // The empty check has to come first, because at(0) needs at least one character.
    return !v.isEmpty() && QStringLiteral("1JjYy").contains(v.at(0));
  }
  QDateTime Now() override { return now; }
  double RandomFloat() override
  {
    if (floats.empty())
      return 0.5;
    // The value is copied before it is removed, since popping ends the life of the element that
    // front() refers to.
    const double f = floats.front();
    floats.pop_front();
    return f;
  }
  // Notes the requested bounds, then answers with lo plus the next scripted offset: offset 2 for
  // the range 10 to 13 gives 12. The offset is not checked against hi, so a test has to script one
  // that fits. The bounds are recorded even when no offset is left.
  int64_t RandomRange(int64_t lo, int64_t hi) override
  {
    ranges.emplace_back(lo, hi);
    if (picks.empty())
      return lo;
    const int64_t p = picks.front();
    picks.pop_front();
    return lo + p;
  }
  // Returns null for an unknown name, which differs from a known list without entries. The pointer
  // refers into the hash and stays valid only as long as that hash is not changed.
  const QVector<LookupEntry> *List(const QString &name, bool special) const
  {
    const auto &h = special ? specials : lookups;
    auto it = h.constFind(name.toLower());
    return it == h.constEnd() ? nullptr : &*it;
  }
  // The first entry whose key matches without regard to case wins. An unknown list, an unknown key
  // and an empty caption all return the same empty text, so the caller cannot tell them apart and
  // uses its default in each case.
  QString LookupCaption(const QString &name, const QString &key, bool special) override
  {
    if (auto l = List(name, special))
      for (const auto &e : *l)
        if (e.key.compare(key, Qt::CaseInsensitive) == 0)
          return e.caption;
    return QString();
  }
  // The reverse search, also without regard to case. With duplicate captions the key of the first
  // entry is returned.
  QString LookupKey(const QString &name, const QString &caption, bool special) override
  {
    if (auto l = List(name, special))
      for (const auto &e : *l)
        if (e.caption.compare(caption, Qt::CaseInsensitive) == 0)
          return e.key;
    return QString();
  }
  int LookupCount(const QString &name, bool special) override
  {
    auto l = List(name, special);
    return l ? l->size() : 0;
  }
  // On an unknown list or an index outside 0 to size minus 1 it returns false and leaves key and
  // caption untouched.
  bool LookupItem(const QString &name, int index, QString &key, QString &caption, bool special) override
  {
    auto l = List(name, special);
    if (!l || index < 0 || index >= l->size())
      return false;
    key = l->at(index).key;
    caption = l->at(index).caption;
    return true;
  }
};

// One table row: function name, arguments and the exact result. The name is converted from UTF-8
// when the row runs.
struct Case {
  const char *fn;
  QStringList args;
  QString expected;
};

// The preset "<unset>" exposes a function that claims to have answered but never assigned a
// result. An unknown name is recorded as a failure and the marker is returned, so the caller's
// comparison fails as well.
QString Call(TestContext &ctx, const QString &fn, const QStringList &args)
{
  QString r = QStringLiteral("<unset>");
  EXPECT_TRUE(QyrVarReplaceFunction(ctx, fn, args, r)) << fn.toStdString();
  return r;
}

// Runs the rows in order on one shared context. Scripted random values are therefore consumed row
// by row, and inserting a row that draws one shifts the results of those after it. An unexpected
// script error fails its own row and the rest still run.
void RunTable(TestContext &ctx, const std::vector<Case> &cases)
{
  for (const Case &c : cases) {
    QString r;
    try {
      r = Call(ctx, QString::fromUtf8(c.fn), c.args);
    } catch (const EQyrError &e) {
      ADD_FAILURE() << c.fn << "(" << c.args.join(QLatin1Char('|')).toStdString()
                    << ") raised: " << e.message().toStdString();
      // Skips the comparison: r is still empty here and would wrongly match a row that expects an
      // empty result.
      continue;
    }
    EXPECT_EQ(r, c.expected) << c.fn << "(" << c.args.join(QLatin1Char('|')).toStdString() << ")";
  }
}

// Like Case, but for calls that must fail. The message is searched for within the logged text, so
// it can leave out a variable ending.
struct ErrCase {
  const char *fn;
  QStringList args;
  QString message;  // the "E" text, or a part of it
};

// Expects each call to end in a script error and checks both ways the error travels: the logged
// text and the exception. The ASSERT inside leaves this helper at once, so the remaining rows of
// the table are skipped, while the calling test carries on.
void RunErrors(TestContext &ctx, const std::vector<ErrCase> &cases)
{
  for (const ErrCase &c : cases) {
    // Without clearing, messages of earlier rows would pile up and the check for a single entry
    // would fail from the second row on.
    ctx.logTypes.clear();
    ctx.logTexts.clear();
    try {
      QString r;
      QyrVarReplaceFunction(ctx, QString::fromUtf8(c.fn), c.args, r);
      // Reached only when the call returned normally, which is the failure here.
      ADD_FAILURE() << c.fn << "(" << c.args.join(QLatin1Char('|')).toStdString() << ") gave " << r.toStdString()
                    << " instead of an error";
    } catch (const EQyrError &e) {
      // Exactly one message of type "E", and nothing logged before it. This also guarantees the
      // element that at(0) reads next.
      ASSERT_EQ(ctx.logTypes, QStringList{QStringLiteral("E")}) << c.fn;
      EXPECT_TRUE(ctx.logTexts.at(0).contains(c.message))
          << c.fn << ": " << ctx.logTexts.at(0).toStdString() << " lacks " << c.message.toStdString();
      // The exception must be the one thrown by Log, not one that the function raised by itself
      // past the log.
      EXPECT_EQ(e.message(), QStringLiteral("Error: ") + ctx.logTexts.at(0));
    }
  }
}

const QString CRLF = QStringLiteral("\r\n");

}  // namespace

TEST(VarFunctions, TableAnswersEveryNameOnceAndNothingElse)
{
  const QStringList &names = QyrVarFunctionNames();
  // A fixed count, so adding or removing a function needs this number changed too.
  EXPECT_EQ(names.size(), 67);
  // A set drops duplicates; equal sizes mean that no name is listed twice.
  EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), names.size());
  TestContext ctx;
  // The three refused names below must return false and leave this text alone. "$low" shows that
  // function names are case-sensitive, as "$LOW" belongs to the table.
  QString r = QStringLiteral("keep");
  EXPECT_FALSE(QyrVarReplaceFunction(ctx, QStringLiteral("$JSON"), {QString()}, r));
  EXPECT_FALSE(QyrVarReplaceFunction(ctx, QStringLiteral("$low"), {QStringLiteral("A")}, r));
  EXPECT_FALSE(QyrVarReplaceFunction(ctx, QStringLiteral("$VAR"), {QStringLiteral("a")}, r));
  EXPECT_EQ(r, QStringLiteral("keep"));
  // An empty argument list counts as one empty argument.
  EXPECT_TRUE(QyrVarReplaceFunction(ctx, QStringLiteral("$LEN"), {}, r));
  EXPECT_EQ(r, QStringLiteral("0"));
}

// $COPY counts from 1: "abcdef" from 3 with length 2 is "cd". A start that is negative or
// unreadable counts as 1 and does not shorten the length, so -4 with length 2 gives "ab". An
// unreadable length means the rest of the text, 0 means nothing, and a start behind the end gives
// an empty result. Without a start the result is empty too.
TEST(VarFunctions, CaseTrimCopyPos)
{
  TestContext ctx;
  // $TRIM strips both ends unless the second argument picks a side: "R" the right, "links" the
  // left. $NVL tests for blank text but returns a non-blank value untrimmed. $UPP leaves ß alone,
  // so the length does not change. $POS is 1-based, answers 0 for not found or for an empty search
  // text, and ignores case only with "IC".
  RunTable(ctx, {
                    {"$LOW", {QStringLiteral("ÄBC Straße")}, QStringLiteral("äbc straße")},
                    {"$UPP", {QStringLiteral("straße")}, QStringLiteral("STRAßE")},
                    {"$LOWNOSPACE", {QStringLiteral("A B  Ö")}, QStringLiteral("a_b__ö")},
                    {"$TRIM", {QStringLiteral(" \t a \n")}, QStringLiteral("a")},
                    {"$TRIM", {QStringLiteral("  a "), QStringLiteral("R")}, QStringLiteral("  a")},
                    {"$TRIM", {QStringLiteral("  a "), QStringLiteral("links")}, QStringLiteral("a ")},
                    {"$NVL", {QStringLiteral(" \t"), QStringLiteral("x")}, QStringLiteral("x")},
                    {"$NVL", {QStringLiteral(" ")}, QString()},
                    {"$NVL", {QStringLiteral(" a"), QStringLiteral("x")}, QStringLiteral(" a")},
                    {"$COPY", {QStringLiteral("abcdef"), QStringLiteral("3")}, QStringLiteral("cdef")},
                    {"$COPY", {QStringLiteral("abcdef"), QStringLiteral("3"), QStringLiteral("2")}, QStringLiteral("cd")},
                    {"$COPY", {QStringLiteral("abcdef")}, QString()},
                    {"$COPY", {QStringLiteral("abcdef"), QStringLiteral("x"), QStringLiteral("2")}, QStringLiteral("ab")},
                    {"$COPY", {QStringLiteral("abcdef"), QStringLiteral("-4"), QStringLiteral("2")}, QStringLiteral("ab")},
                    {"$COPY", {QStringLiteral("abcdef"), QStringLiteral("3"), QStringLiteral("0")}, QString()},
                    {"$COPY", {QStringLiteral("abcdef"), QStringLiteral("3"), QStringLiteral("x")}, QStringLiteral("cdef")},
                    {"$COPY", {QStringLiteral("abcdef"), QStringLiteral("9")}, QString()},
                    {"$SUBSTR", {QStringLiteral("Müller"), QStringLiteral(" 2"), QStringLiteral("3")}, QStringLiteral("üll")},
                    {"$POS", {QStringLiteral("B"), QStringLiteral("abc")}, QStringLiteral("0")},
                    {"$POS", {QStringLiteral("B"), QStringLiteral("abc"), QStringLiteral("IC")}, QStringLiteral("2")},
                    {"$POS", {QStringLiteral("ü"), QStringLiteral("Müller")}, QStringLiteral("2")},
                    {"$POS", {QString(), QStringLiteral("abc")}, QStringLiteral("0")},
                    // Positions and lengths count UTF-16 code units.
                    {"$POS", {QStringLiteral("x"), QStringLiteral("😀x")}, QStringLiteral("3")},
                    {"$LEN", {QStringLiteral("Grüße ")}, QStringLiteral("6")},
                    {"$LEN", {QStringLiteral("😀")}, QStringLiteral("2")},
                });
}

// $PAD repeats the fill text and cuts the surplus: x to length 4 with ab becomes xab, then xaba.
// Text already longer than the target stays whole, and an empty fill means a blank. A fifth
// argument first cuts the text: abcdef cut to 2 is ab, padded to ab--. If it is unreadable
// everything is cut, so abc becomes ---. $STREP replaces the first match, with "a" in its flags
// every match, and with "i" it ignores case.
TEST(VarFunctions, PadReplaceExtractInclude)
{
  TestContext ctx;
  // The $STREXTR code reads letter by letter: f or t for the part from or up to the separator, f
  // or l for its first or last occurrence, i or e for keeping or dropping it. On a/b/c, tli gives
  // a/b/ and ffe gives b/c. If the separator is not found, "from" gives nothing and "up to" the
  // whole text; an unknown code gives nothing. $INCLUDE adds its text only where it is not already
  // present, so a path ending in a backslash does not get a second one.
  RunTable(ctx, {
      {"$PAD", {QStringLiteral("7"), QStringLiteral("3"), QStringLiteral("L"), QStringLiteral("0")}, QStringLiteral("007")},
      {"$PAD", {QStringLiteral("x"), QStringLiteral("5"), QStringLiteral("R"), QStringLiteral("ab")}, QStringLiteral("xabab")},
      {"$PAD", {QStringLiteral("x"), QStringLiteral("4"), QStringLiteral("R"), QStringLiteral("ab")}, QStringLiteral("xaba")},
      // On the left each round goes in front: x, abx, aabx.
      {"$PAD", {QStringLiteral("x"), QStringLiteral("4"), QStringLiteral("l"), QStringLiteral("ab")}, QStringLiteral("aabx")},
      {"$PAD", {QStringLiteral("abcdef"), QStringLiteral("4"), QStringLiteral("R"), QStringLiteral("-"), QStringLiteral("2")}, QStringLiteral("ab--")},
      {"$PAD", {QStringLiteral("abc"), QStringLiteral("3"), QStringLiteral("R"), QStringLiteral("-"), QStringLiteral("x")}, QStringLiteral("---")},
      {"$PAD", {QStringLiteral("abcd"), QStringLiteral("2"), QStringLiteral("L"), QStringLiteral("0")}, QStringLiteral("abcd")},
      {"$PAD", {QStringLiteral("a"), QStringLiteral("3"), QStringLiteral("L"), QString()}, QStringLiteral("  a")},
      {"$PAD", {QStringLiteral("a"), QStringLiteral("x"), QStringLiteral("L"), QStringLiteral("0")}, QStringLiteral("a")},
      {"$STREP", {QStringLiteral("a.b.c"), QStringLiteral("."), QStringLiteral("-")}, QStringLiteral("a-b.c")},
      {"$STREP", {QStringLiteral("a.b.c"), QStringLiteral("."), QStringLiteral("-"), QStringLiteral("A")}, QStringLiteral("a-b-c")},
      {"$STREP", {QStringLiteral("Abcabc"), QStringLiteral("a"), QStringLiteral("x")}, QStringLiteral("Abcxbc")},
      {"$STREP", {QStringLiteral("Abcabc"), QStringLiteral("a"), QStringLiteral("x"), QStringLiteral("ia")}, QStringLiteral("xbcxbc")},
      {"$STREP", {QStringLiteral("abc"), QString(), QStringLiteral("x"), QStringLiteral("a")}, QStringLiteral("abc")},
      {"$STREXTR", {QStringLiteral("a/b/c"), QStringLiteral("ffe"), QStringLiteral("/")}, QStringLiteral("b/c")},
      {"$STREXTR", {QStringLiteral("a/b/c"), QStringLiteral("ffi"), QStringLiteral("/")}, QStringLiteral("/b/c")},
      {"$STREXTR", {QStringLiteral("a/b/c"), QStringLiteral("tfe"), QStringLiteral("/")}, QStringLiteral("a")},
      {"$STREXTR", {QStringLiteral("a/b/c"), QStringLiteral("tfi"), QStringLiteral("/")}, QStringLiteral("a/")},
      {"$STREXTR", {QStringLiteral("a/b/c"), QStringLiteral("fli"), QStringLiteral("/")}, QStringLiteral("/c")},
      {"$STREXTR", {QStringLiteral("a/b/c"), QStringLiteral("fle"), QStringLiteral("/")}, QStringLiteral("c")},
      {"$STREXTR", {QStringLiteral("a/b/c"), QStringLiteral(" TLE "), QStringLiteral("/")}, QStringLiteral("a/b")},
      {"$STREXTR", {QStringLiteral("a/b/c"), QStringLiteral("tli"), QStringLiteral("/")}, QStringLiteral("a/b/")},
      {"$STREXTR", {QStringLiteral("a::b::c"), QStringLiteral("fle"), QStringLiteral("::")}, QStringLiteral("c")},
      {"$STREXTR", {QStringLiteral("a/b/c"), QStringLiteral("ffe"), QStringLiteral("x")}, QString()},
      {"$STREXTR", {QStringLiteral("a/b/c"), QStringLiteral("tfe"), QStringLiteral("x")}, QStringLiteral("a/b/c")},
      {"$STREXTR", {QStringLiteral("a/b/c"), QStringLiteral("tfe"), QString()}, QStringLiteral("a/b/c")},
      {"$STREXTR", {QStringLiteral("a/b/c"), QStringLiteral("xyz"), QStringLiteral("/")}, QString()},
      {"$INCLUDE", {QStringLiteral("trail"), QStringLiteral("C:\\tmp"), QStringLiteral("\\")}, QStringLiteral("C:\\tmp\\")},
      {"$INCLUDE", {QStringLiteral("trailing"), QStringLiteral("C:\\tmp\\"), QStringLiteral("\\")}, QStringLiteral("C:\\tmp\\")},
      {"$INCLUDE", {QStringLiteral("trail"), QStringLiteral("abc"), QStringLiteral("BC")}, QStringLiteral("abcBC")},
      {"$INCLUDE", {QStringLiteral("TrailCI"), QStringLiteral("abc"), QStringLiteral("BC")}, QStringLiteral("abc")},
      {"$INCLUDE", {QStringLiteral("lead"), QStringLiteral("x"), QStringLiteral("ab")}, QStringLiteral("abx")},
      {"$INCLUDE", {QStringLiteral("leadingcaseinsensitive"), QStringLiteral("ABx"), QStringLiteral("ab")}, QStringLiteral("ABx")},
      {"$INCLUDE", {QStringLiteral("other"), QStringLiteral("x"), QStringLiteral("ab")}, QStringLiteral("x")},
  });
}

// Quoting doubles the inner quote characters, and unquoting reverses that only if the text is
// enclosed on both sides: 'open stays as it is. An operation without a known name returns an empty
// text, not the input.
TEST(VarFunctions, StringOperations)
{
  TestContext ctx;
  RunTable(ctx, {
      {"$STROP", {QStringLiteral(" TRIM "), QStringLiteral("\t a ")}, QStringLiteral("a")},
      {"$STROP", {QStringLiteral("trimleft"), QStringLiteral(" a ")}, QStringLiteral("a ")},
      {"$STROP", {QStringLiteral("trimright"), QStringLiteral(" a ")}, QStringLiteral(" a")},
      {"$STROP", {QStringLiteral("quote"), QStringLiteral("it's")}, QStringLiteral("'it''s'")},
      {"$STROP", {QStringLiteral("dquote"), QStringLiteral("a\"b")}, QStringLiteral("\"a\"\"b\"")},
      {"$STROP", {QStringLiteral("unquote"), QStringLiteral("'it''s'")}, QStringLiteral("it's")},
      {"$STROP", {QStringLiteral("unquote"), QStringLiteral("abc")}, QStringLiteral("abc")},
      {"$STROP", {QStringLiteral("undquote"), QStringLiteral("\"a\"\"b\"")}, QStringLiteral("a\"b")},
      {"$STROP", {QStringLiteral("unquote"), QStringLiteral("'open")}, QStringLiteral("'open")},
      {"$STROP", {QStringLiteral("ex_filepath"), QStringLiteral("C:\\tmp\\x.txt")}, QStringLiteral("C:\\tmp\\")},
      {"$STROP", {QStringLiteral("ex_filedir"), QStringLiteral("C:\\tmp\\x.txt")}, QStringLiteral("C:\\tmp")},
      {"$STROP", {QStringLiteral("ex_filedir"), QStringLiteral("C:\\x.txt")}, QStringLiteral("C:\\")},
      {"$STROP", {QStringLiteral("ex_filedir"), QStringLiteral("/home/u/a.txt")}, QStringLiteral("/home/u")},
      {"$STROP", {QStringLiteral("ex_filedir"), QStringLiteral("/a.txt")}, QStringLiteral("/")},
      {"$STROP", {QStringLiteral("ex_filedrive"), QStringLiteral("C:\\tmp\\x.txt")}, QStringLiteral("C:")},
      {"$STROP", {QStringLiteral("ex_filedrive"), QStringLiteral("\\\\srv\\share\\dir\\f.txt")}, QStringLiteral("\\\\srv\\share")},
      {"$STROP", {QStringLiteral("ex_filedrive"), QStringLiteral("/home/u")}, QString()},
      {"$STROP", {QStringLiteral("ex_filename"), QStringLiteral("C:\\tmp\\x.txt")}, QStringLiteral("x.txt")},
      {"$STROP", {QStringLiteral("ex_fileext"), QStringLiteral("/home/u/a.tar.gz")}, QStringLiteral(".gz")},
      {"$STROP", {QStringLiteral("ex_fileext"), QStringLiteral("/home/u.d/readme")}, QString()},
      {"$STROP", {QStringLiteral("reverse"), QStringLiteral("abc")}, QString()},
  });
}

TEST(VarFunctions, CharacterClassesAndLines)
{
  TestContext ctx;
  // Mixes umlauts, a hyphen, a blank and a digit, so that each mode drops or converts a different
  // part of it.
  const QString buecher = QStringLiteral("Bücher-Öfen 7");
  // In $ONLYCHAR "uml" spells out umlauts before the case change, so Straße with "umlupp" is
  // STRASSE while "upp" alone gives STRAßE. For $ONLYNUM a missing mode keeps digits and comma,
  // but an empty mode keeps nothing. $NOCRLF strips trailing blanks from each line and puts the
  // separator behind the last line too. $XRR also repairs UTF-8 once read as Windows-1252: Ã is C3
  // and &#x153; is 9C there, and together these bytes are Ü. A lone Ã stays.
  RunTable(ctx, {
      {"$ONLYCHAR", {buecher, QStringLiteral("uml")}, QStringLiteral("BuecherOefen")},
      {"$ONLYCHAR", {buecher, QStringLiteral("charnumupp")}, QStringLiteral("BÜCHERÖFEN7")},
      {"$ONLYCHAR", {buecher}, QStringLiteral("BücherÖfen")},
      {"$ONLYCHAR", {buecher, QStringLiteral("CharNum")}, QStringLiteral("BücherÖfen7")},
      {"$ONLYCHAR", {buecher, QStringLiteral("umlcharnumlower")}, QStringLiteral("buecheroefen7")},
      {"$ONLYCHAR", {QStringLiteral("Straße"), QStringLiteral("umlupp")}, QStringLiteral("STRASSE")},
      {"$ONLYCHAR", {QStringLiteral("Straße"), QStringLiteral("upp")}, QStringLiteral("STRAßE")},
      {"$ONLYCHAR", {QStringLiteral("éa1"), QStringLiteral("low")}, QStringLiteral("a")},
      {"$ONLYCHAR", {QStringLiteral("a¿b€c é"), QStringLiteral("no191")}, QStringLiteral("abc é")},
      {"$ONLYCHAR", {buecher, QStringLiteral("xyz")}, QString()},
      {"$ONLYNUM", {QStringLiteral("12,50 EUR")}, QStringLiteral("12,50")},
      {"$ONLYNUM", {QStringLiteral("12,50 EUR"), QStringLiteral("NUM")}, QStringLiteral("1250")},
      {"$ONLYNUM", {QStringLiteral("1.234,5"), QStringLiteral("numpoint")}, QStringLiteral("1.2345")},
      {"$ONLYNUM", {QStringLiteral("Art. 4711"), QStringLiteral("flnnc")}, QStringLiteral("4711")},
      {"$ONLYNUM", {QStringLiteral("4711"), QStringLiteral("flnnc")}, QString()},
      {"$ONLYNUM", {QStringLiteral("1.5kg 3"), QStringLiteral("ufnnc")}, QStringLiteral("1.5")},
      {"$ONLYNUM", {QStringLiteral("12"), QString()}, QString()},
      {"$NOCRLF", {QStringLiteral("a \r\nb\nc \t"), QStringLiteral(",")}, QStringLiteral("a,b,c,")},
      {"$NOCRLF", {QStringLiteral("a\r\nb\r\n")}, QStringLiteral("ab")},
      {"$CHR", {QStringLiteral("lf")}, QStringLiteral("\n")},
      {"$CHR", {QStringLiteral("CRLF")}, CRLF},
      {"$CHR", {QStringLiteral("65")}, QStringLiteral("A")},
      {"$CHR", {QStringLiteral("tab")}, QStringLiteral("\t")},
      {"$CHR", {QStringLiteral("Komma")}, QStringLiteral(",")},
      {"$CHR", {QStringLiteral("bracket_close")}, QStringLiteral(")")},
      {"$CHR", {QStringLiteral("228")}, QStringLiteral("ä")},
      {"$CHR", {QStringLiteral("128512")}, QStringLiteral("😀")},
      {"$CHR", {QStringLiteral("x")}, QString(QChar(0))},
      {"$XR", {QStringLiteral("a<b & \"c\" 'd'>")}, QStringLiteral("a&lt;b &amp; &quot;c&quot; &apos;d&apos;&gt;")},
      {"$XRR", {QStringLiteral("a&amp;b")}, QStringLiteral("a&b")},
      {"$XRR", {QStringLiteral("&#x20AC; 5 &#x142;")}, QStringLiteral("? 5 ?")},
      // No second pass over a replaced text.
      {"$XRR", {QStringLiteral("&amp;lt;")}, QStringLiteral("&lt;")},
      {"$XRR", {QStringLiteral("Ã&#x153;ber Â&#x81; &lt;&gt;&quot;&apos;")}, QStringLiteral("Über ü <>\"'")},
      {"$XRR", {QStringLiteral("&foo; Ã")}, QStringLiteral("&foo; Ã")},
  });
}

// Texts go through Base64 and the digests as UTF-8: Grüße has 7 bytes, two groups of three and one
// left over, hence the two equal signs at the end. Modes and algorithm names ignore case, and
// Base64 modes may have blanks around them.
TEST(VarFunctions, Base64DigestsConversions)
{
  TestContext ctx;
  const QString abc = QStringLiteral("abc");
  // $CONVERT with an unknown kind returns its input unchanged, whereas $BASE64 with an unknown
  // mode returns nothing. pointfloat drops the thousands commas before the point becomes a comma:
  // 1,234.50 turns into 1234,50. $VT takes a value, a default and then key and result pairs; keys
  // are compared with case, and a last key without a result is ignored, so the default comes back.
  RunTable(ctx, {
      {"$BASE64", {QStringLiteral(" E "), QStringLiteral("Grüße")}, QStringLiteral("R3LDvMOfZQ==")},
      {"$BASE64", {QStringLiteral("d"), QStringLiteral("R3LDvMOfZQ==")}, QStringLiteral("Grüße")},
      {"$BASE64", {QStringLiteral("x"), QStringLiteral("abc")}, QString()},
      // Published test vectors (FIPS 180-4, RFC 1321) for "abc".
      {"$HASH", {abc, QStringLiteral("md5")}, QStringLiteral("900150983cd24fb0d6963f7d28e17f72")},
      {"$HASH", {abc, QStringLiteral("MD5")}, QStringLiteral("900150983cd24fb0d6963f7d28e17f72")},
      {"$HASH", {abc, QStringLiteral("SHA1")}, QStringLiteral("a9993e364706816aba3e25717850c26c9cd0d89d")},
      {"$HASH", {abc, QStringLiteral("SHA224")}, QStringLiteral("23097d223405d8228642a477bda255b32aadbce4bda0b3f7e36c9da7")},
      {"$HASH", {abc, QStringLiteral("sha256")}, QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad")},
      {"$HASH", {abc, QStringLiteral("SHA384")}, QStringLiteral("cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7")},
      {"$HASH", {abc, QStringLiteral("SHA512")}, QStringLiteral("ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f")},
      {"$HASH", {abc, QStringLiteral("SHA512_224")}, QStringLiteral("4634270f707b6a54daae7530460842e20e37ed265ceee9a43e8924aa")},
      {"$HASH", {abc, QStringLiteral("sha512_256")}, QStringLiteral("53048e2681941ef99b2e29b76b4c7dabe4c2d0c634fc6d46e0e2f13107e7af23")},
      {"$HASH", {QString(), QStringLiteral("SHA256")}, QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855")},
      // The digest is taken over the UTF-8 bytes.
      {"$HASH", {QStringLiteral("Grüße"), QStringLiteral("MD5")}, QStringLiteral("49c5f675b49037b6044b803ac9d1a6d7")},
      {"$CONVERT", {QStringLiteral("ISODATE"), QStringLiteral(" 2024-03-05 ")}, QStringLiteral("05.03.2024")},
      {"$CONVERT", {QStringLiteral("isodatetime"), QStringLiteral("2024-03-05T10:11:12")}, QStringLiteral("05.03.2024 10:11:12")},
      {"$CONVERT", {QStringLiteral("truefalse"), QStringLiteral(" TRUE ")}, QStringLiteral("Y")},
      {"$CONVERT", {QStringLiteral("pointfloat"), QStringLiteral("1,234.50")}, QStringLiteral("1234,50")},
      {"$CONVERT", {QStringLiteral("urlcode"), QStringLiteral("a ä")}, QStringLiteral("a%20%C3%A4")},
      {"$CONVERT", {QStringLiteral("utf8"), QStringLiteral("Grüße")}, QStringLiteral("Grüße")},
      {"$CONVERT", {QStringLiteral("other"), QStringLiteral("x y")}, QStringLiteral("x y")},
      {"$VT", {QStringLiteral("2"), QStringLiteral("x"), QStringLiteral("1"), QStringLiteral("a"), QStringLiteral("2"), QStringLiteral("b")}, QStringLiteral("b")},
      {"$VT", {QStringLiteral("3"), QStringLiteral("x"), QStringLiteral("1"), QStringLiteral("a"), QStringLiteral("2"), QStringLiteral("b")}, QStringLiteral("x")},
      {"$VT", {QStringLiteral("A"), QStringLiteral("x"), QStringLiteral("a"), QStringLiteral("1")}, QStringLiteral("x")},
      {"$VT", {QStringLiteral("a"), QStringLiteral("x"), QStringLiteral("a")}, QStringLiteral("x")},
  });

  QTemporaryDir dir;
  // Stops the test here, because the file steps below are pointless without a directory.
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath(QStringLiteral("bytes.bin"));
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // The length is given because the data starts with a zero byte; without it the array would end
  // there and be empty.
  f.write(QByteArray("\x00\xff\x10", 3));
  // Closing writes the buffered bytes out before $BASE64 opens the same file by its path.
  f.close();
  // Mode "ef" must encode the raw file bytes and not a decoded text, as FF is not valid in UTF-8.
  // 00 FF 10 splits into the six-bit values 0, 15, 60 and 16, which are A, P, 8 and Q.
  RunTable(ctx, {{"$BASE64", {QStringLiteral("ef"), path}, QStringLiteral("AP8Q")}});
}

TEST(VarFunctions, GuidAndLookups)
{
  TestContext ctx;
  const QString id = Call(ctx, QStringLiteral("$GUID"), {QString()});
  // 32 hexadecimal digits and 4 hyphens, so the result comes without braces.
  EXPECT_EQ(id.size(), 36);
  EXPECT_EQ(id, id.toUpper());
  // An empty argument means no target variable, and nothing may be stored under an empty name.
  EXPECT_TRUE(ctx.vars.isEmpty());
  const QString id2 = Call(ctx, QStringLiteral("$GUID"), {QStringLiteral("NewId")});
  EXPECT_NE(id, id2);
  // The value is returned and stored at once. The key is lower-case here because the context
  // lowers names when it stores them.
  EXPECT_EQ(ctx.vars.value(QStringLiteral("newid")), id2);

  // The third entry has no caption on purpose: $LOOKUP then treats a found key like an unknown one
  // and returns the default.
  ctx.lookups[QStringLiteral("status")] = {{QStringLiteral("1"), QStringLiteral("Offen")},
                                           {QStringLiteral("k2"), QStringLiteral("Erledigt")},
                                           {QStringLiteral("3"), QString()}};
  ctx.specials[QStringLiteral("farben")] = {{QStringLiteral("r"), QStringLiteral("Rot")}};
  // List names, keys and captions match without regard to case, and the result keeps the spelling
  // of the entry: "offen" finds "Offen" and returns its key. Without a third argument a failed
  // search gives an empty text.
  RunTable(ctx, {
      {"$LOOKUP", {QStringLiteral("Status"), QStringLiteral("K2")}, QStringLiteral("Erledigt")},
      {"$LOOKUP", {QStringLiteral("status"), QStringLiteral("9"), QStringLiteral("?")}, QStringLiteral("?")},
      {"$LOOKUP", {QStringLiteral("status"), QStringLiteral("3"), QStringLiteral("leer")}, QStringLiteral("leer")},
      {"$LOOKUP", {QStringLiteral("nolist"), QStringLiteral("1")}, QString()},
      {"$INVLOOKUP", {QStringLiteral("status"), QStringLiteral("offen")}, QStringLiteral("1")},
      {"$INVLOOKUP", {QStringLiteral("status"), QStringLiteral("nix"), QStringLiteral("-")}, QStringLiteral("-")},
  });

  // Random entries of lookup and special lists: index drawn from 0..count-1.
  ctx.picks = {1, 1, 0, 0};
  // The offsets are used in row order. Offset 1 in "status" is its second entry, k2, whose caption
  // is Erledigt; the "farben" rows take offset 0. Kinds ld and ls return the key, and with a v at
  // the end the caption. An empty or unknown list name gives an empty result instead of an error.
  RunTable(ctx, {
      {"$RANDOM", {QStringLiteral("ld"), QStringLiteral("status")}, QStringLiteral("k2")},
      {"$RANDOM", {QStringLiteral("LDV"), QStringLiteral("status")}, QStringLiteral("Erledigt")},
      {"$RANDOM", {QStringLiteral("ls"), QStringLiteral("farben")}, QStringLiteral("r")},
      {"$RANDOM", {QStringLiteral("lsv"), QStringLiteral("farben")}, QStringLiteral("Rot")},
      {"$RANDOM", {QStringLiteral("ld"), QString()}, QString()},
      {"$RANDOM", {QStringLiteral("ld"), QStringLiteral("nolist")}, QString()},
  });
  // The first draw of this context came from the first $RANDOM row: three entries give the
  // inclusive range 0 to 2.
  EXPECT_EQ(ctx.ranges.at(0), std::make_pair(int64_t{0}, int64_t{2}));
}

// Most rows leave out a required argument. The remaining ones pass values that must be refused: a
// target length of two billion, an unknown digest, a negative character code and a file that
// cannot be opened.
TEST(VarFunctions, TextFunctionErrors)
{
  TestContext ctx;
  // The large rows must fail before the work is done. Replacing 100000 letters by 700 each would
  // need 70 million characters, and two texts of 20000 characters make 400 million pairs to
  // compare. $HASH distinguishes an algorithm that was left out from one it does not know.
  RunErrors(ctx, {
      {"$POS", {QStringLiteral("a")}, QStringLiteral("$POS - Number of Params less 2")},
      {"$PAD", {QStringLiteral("a"), QStringLiteral("3"), QStringLiteral("L")}, QStringLiteral("$PAD needs 4 parameters")},
      {"$PAD", {QStringLiteral("a"), QStringLiteral("2000000000"), QStringLiteral("L"), QStringLiteral("0")}, QStringLiteral("$PAD - length too large")},
      {"$STREP", {QStringLiteral("a"), QStringLiteral("b")}, QStringLiteral("$STREP number of params to low")},
      // Growing replacements and edit distances of huge texts stop with an error.
      {"$STREP", {QString(100000, QLatin1Char('a')), QStringLiteral("a"), QString(700, QLatin1Char('b')), QStringLiteral("a")}, QStringLiteral("$STREP - result too large")},
      {"$LEVENSHTEIN", {QString(20000, QLatin1Char('a')), QString(20000, QLatin1Char('b'))}, QStringLiteral("$LEVENSHTEIN - texts too long: 20000 and 20000 characters")},
      {"$ADRKORR", {QStringLiteral("name"), QString(20000, QLatin1Char('a')), QString(20000, QLatin1Char('b'))}, QStringLiteral("$ADRKORR - texts too long")},
      {"$STROP", {QStringLiteral("trim")}, QStringLiteral("$STROP - number of params less 2")},
      {"$STREXTR", {QStringLiteral("a"), QStringLiteral("ffe")}, QStringLiteral("$STREXTR - number of params too low")},
      {"$INCLUDE", {QStringLiteral("trail"), QStringLiteral("a")}, QStringLiteral("$INCLUDE - number of params less 3")},
      {"$VT", {QStringLiteral("a")}, QStringLiteral("$VT - number of params too low")},
      {"$LOOKUP", {QStringLiteral("status")}, QStringLiteral("$LOOKUP(name, value, default) - number of params less 2")},
      {"$INVLOOKUP", {QStringLiteral("status")}, QStringLiteral("$INVLOOKUP(name, value, default) - number of params less 2")},
      {"$BASE64", {QStringLiteral("e")}, QStringLiteral("$BASE64 - Number of Params less 2")},
      {"$BASE64", {QStringLiteral("ef"), QStringLiteral("/nonexistent/qyr/file.bin")}, QStringLiteral("$BASE64 - cannot open file \"/nonexistent/qyr/file.bin\"")},
      {"$HASH", {QStringLiteral("abc"), QStringLiteral("sha3")}, QStringLiteral("$HASH - unknown algorithm: sha3")},
      {"$HASH", {QStringLiteral("abc")}, QStringLiteral("$HASH - argument 2 (algorithm) missing")},
      {"$CHR", {QStringLiteral("-5")}, QStringLiteral("$CHR - invalid character code: -5")},
  });
}

// $INC and $DEC are lenient: an unreadable number counts as 0 and an unreadable step as 1, so x
// gives 1. $ICALC divides towards zero, and the remainder takes the sign of the first operand: -7
// div 2 is -3 with remainder -1. Its + adds all operands, while its - uses the first two, so 10,
// 3, 3 gives 7. The smallest 64-bit value mod -1 must give 0, although the matching division does
// not fit.
TEST(VarFunctions, IntegerAndCurrencyArithmetic)
{
  TestContext ctx;
  // $CCALC works with percentages: B adds 19 % to 100, n takes it out of 119 again, E is the 19
  // contained in 119, M is 7 % of 200, and % tells what share 50 is of 200. A 4 behind the
  // operator shows four decimals. Halves go to the even digit: 0,0001 times 0,5 is 0,00005 and
  // becomes 0,0000, but 0,00015 becomes 0,0002. Unlike in $ICALC, - subtracts all further
  // operands.
  RunTable(ctx, {
      {"$INC", {QStringLiteral("5")}, QStringLiteral("6")},
      {"$INC", {QStringLiteral("5"), QStringLiteral("3")}, QStringLiteral("8")},
      {"$INC", {QStringLiteral("x")}, QStringLiteral("1")},
      {"$INC", {QStringLiteral("5"), QStringLiteral("x")}, QStringLiteral("6")},
      {"$DEC", {QStringLiteral("5")}, QStringLiteral("4")},
      {"$DEC", {QStringLiteral(" 5"), QStringLiteral("-3")}, QStringLiteral("8")},
      {"$ICALC", {QStringLiteral("div"), QStringLiteral("-7"), QStringLiteral("2")}, QStringLiteral("-3")},
      {"$ICALC", {QStringLiteral("MOD"), QStringLiteral("-7"), QStringLiteral("2")}, QStringLiteral("-1")},
      {"$ICALC", {QStringLiteral("mod"), QStringLiteral("7"), QStringLiteral("-2")}, QStringLiteral("1")},
      {"$ICALC", {QStringLiteral("+"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}, QStringLiteral("6")},
      {"$ICALC", {QStringLiteral("-"), QStringLiteral("10"), QStringLiteral("3"), QStringLiteral("3")}, QStringLiteral("7")},
      {"$ICALC", {QStringLiteral("*"), QStringLiteral("3000000000"), QStringLiteral("3")}, QStringLiteral("9000000000")},
      {"$ICALC", {QStringLiteral("mod"), QStringLiteral("-9223372036854775808"), QStringLiteral("-1")}, QStringLiteral("0")},
      {"$ICALC", {QStringLiteral("div"), QStringLiteral("-9223372036854775807"), QStringLiteral("-1")}, QStringLiteral("9223372036854775807")},
      {"$ICALC", {QStringLiteral("pow"), QStringLiteral("2"), QStringLiteral("3")}, QStringLiteral("0")},
      // Currency: a point becomes the decimal comma; products and quotients
      // are rounded to four decimals, halves to even.
      {"$CCALC", {QStringLiteral("+"), QStringLiteral("1.5"), QStringLiteral("2,25")}, QStringLiteral("3,75")},
      {"$CCALC", {QStringLiteral("B"), QStringLiteral("100"), QStringLiteral("19")}, QStringLiteral("119,00")},
      {"$CCALC", {QStringLiteral("n"), QStringLiteral("119"), QStringLiteral("19")}, QStringLiteral("100,00")},
      {"$CCALC", {QStringLiteral("E"), QStringLiteral("119"), QStringLiteral("19")}, QStringLiteral("19,00")},
      {"$CCALC", {QStringLiteral("M"), QStringLiteral("200"), QStringLiteral("7")}, QStringLiteral("14,00")},
      {"$CCALC", {QStringLiteral("%"), QStringLiteral("50"), QStringLiteral("200")}, QStringLiteral("25,00")},
      {"$CCALC", {QStringLiteral("+4"), QStringLiteral("1"), QStringLiteral("2")}, QStringLiteral("3,0000")},
      {"$CCALC", {QStringLiteral("-"), QStringLiteral("10"), QStringLiteral("1"), QStringLiteral("2,5")}, QStringLiteral("6,50")},
      {"$CCALC", {QStringLiteral("*"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")}, QStringLiteral("24,00")},
      {"$CCALC", {QStringLiteral("/4"), QStringLiteral("1"), QStringLiteral("3")}, QStringLiteral("0,3333")},
      {"$CCALC", {QStringLiteral("/4"), QStringLiteral("2"), QStringLiteral("3")}, QStringLiteral("0,6667")},
      {"$CCALC", {QStringLiteral("*4"), QStringLiteral("0,0001"), QStringLiteral("0,5")}, QStringLiteral("0,0000")},
      {"$CCALC", {QStringLiteral("*4"), QStringLiteral("0,0003"), QStringLiteral("0,5")}, QStringLiteral("0,0002")},
      {"$CCALC", {QStringLiteral("-4"), QStringLiteral("-1.25"), QStringLiteral("0,5")}, QStringLiteral("-1,7500")},
      {"$CCALC", {QStringLiteral("?"), QStringLiteral("1"), QStringLiteral("2")}, QStringLiteral("0,00")},
      {"$CCALC", {QString(), QStringLiteral("1"), QStringLiteral("2")}, QStringLiteral("0,00")},
  });
}

// $INC and $DEC are limited to 32 bits, $ICALC to 64: 4611686018427387904 is 2 to the 62nd, and
// doubling it is one too many. $ICALC and $CCALC refuse an unreadable operand instead of taking a
// default, and the argument number in the message counts the operator as 1.
TEST(VarFunctions, ArithmeticErrors)
{
  TestContext ctx;
  // Currency is bounded by 922337203685477,5807, a 64-bit count of ten-thousandths, so adding 1 to
  // 922337203685477 already fails. For n with -100 the divisor is 100 % minus 100 %, thus zero.
  // Text with a thousands point, like 1.000,5, is refused because the point itself is read as a
  // decimal sign.
  RunErrors(ctx, {
      {"$INC", {QStringLiteral("2147483647")}, QStringLiteral("$INC - integer overflow")},
      {"$DEC", {QStringLiteral("-2147483648")}, QStringLiteral("$DEC - integer overflow")},
      {"$ICALC", {QStringLiteral("+"), QStringLiteral("1")}, QStringLiteral("$ICALC - number of params too low")},
      {"$ICALC", {QStringLiteral("div"), QStringLiteral("1"), QStringLiteral("0")}, QStringLiteral("$ICALC - division by zero")},
      {"$ICALC", {QStringLiteral("mod"), QStringLiteral("1"), QStringLiteral("0")}, QStringLiteral("$ICALC - division by zero")},
      {"$ICALC", {QStringLiteral("div"), QStringLiteral("-9223372036854775808"), QStringLiteral("-1")}, QStringLiteral("$ICALC - integer overflow")},
      {"$ICALC", {QStringLiteral("+"), QStringLiteral("9223372036854775807"), QStringLiteral("1")}, QStringLiteral("$ICALC - integer overflow")},
      {"$ICALC", {QStringLiteral("*"), QStringLiteral("4611686018427387904"), QStringLiteral("2")}, QStringLiteral("$ICALC - integer overflow")},
      {"$ICALC", {QStringLiteral("+"), QStringLiteral("1"), QStringLiteral("zwei")}, QStringLiteral("$ICALC - argument 3: 'zwei' is not a valid integer value")},
      {"$CCALC", {QStringLiteral("+"), QStringLiteral("1")}, QStringLiteral("$CCALC - number of params too low")},
      {"$CCALC", {QStringLiteral("+"), QStringLiteral("1"), QStringLiteral("1.000,5")}, QStringLiteral("$CCALC - argument 3: '1.000,5' is not a valid number")},
      {"$CCALC", {QStringLiteral("/"), QStringLiteral("1"), QStringLiteral("0")}, QStringLiteral("$CCALC - division by zero")},
      {"$CCALC", {QStringLiteral("n"), QStringLiteral("1"), QStringLiteral("-100")}, QStringLiteral("$CCALC - division by zero")},
      {"$CCALC", {QStringLiteral("*"), QStringLiteral("922337203685477"), QStringLiteral("10")}, QStringLiteral("$CCALC - currency overflow")},
      {"$CCALC", {QStringLiteral("+"), QStringLiteral("922337203685477"), QStringLiteral("1")}, QStringLiteral("$CCALC - currency overflow")},
      {"$NUMFMT", {QStringLiteral("int")}, QStringLiteral("$NUMFMT - Number of Params less 2")},
      {"$INTMIN", {QStringLiteral("1")}, QStringLiteral("$INTMIN - argument 2 missing")},
      {"$INTMAX", {QStringLiteral("1")}, QStringLiteral("$INTMAX - argument 2 missing")},
      {"$NUMBETWEEN", {QStringLiteral("1"), QStringLiteral("2")}, QStringLiteral("$NUMBETWEEN - less then 3 parameters")},
      {"$BCALC", {QStringLiteral("and"), QStringLiteral("Y")}, QStringLiteral("$BCALC - number of params too low")},
  });
}

// Unreadable input has a different outcome per function: $CFMT formats 0, while $NUMFMT and
// $INTLEN answer -1. Empty input gives an empty text from $NUMFMT and 0 from $INTLEN; $CFMT gives
// 0,00 unless HN asks for an empty result. $CURR joins its two arguments with a point as plain
// text.
TEST(VarFunctions, NumberFormatsAndTests)
{
  TestContext ctx;
  // $INTLEN measures the number and not its text: 007 is 7 and has length 1, +5 also has 1, and
  // -12 counts the sign. With "SL" the text itself is measured, giving 3 for 007. 2147483647 is
  // not accepted as a number by $ISINT or $ISCURR. $NUMBETWEEN takes a range and then single
  // values: 5 lies outside 1 to 3 but is accepted when 5 follows. Both ends of the range belong to
  // it.
  RunTable(ctx, {
      {"$CFMT", {QString(), QStringLiteral("0.00"), QStringLiteral(" hn ")}, QString()},
      {"$CFMT", {QString()}, QStringLiteral("0,00")},
      {"$CFMT", {QStringLiteral("1234,5"), QStringLiteral("#,##0.00")}, QStringLiteral("1.234,50")},
      {"$CFMT", {QStringLiteral("x"), QStringLiteral("0.0")}, QStringLiteral("0,0")},
      {"$CFMT", {QStringLiteral("-2,5"), QString(), QStringLiteral("HN")}, QStringLiteral("-2,50")},
      {"$CURR", {QStringLiteral("12"), QStringLiteral("50")}, QStringLiteral("12.50")},
      {"$CURR", {QStringLiteral("12")}, QStringLiteral("12")},
      {"$NUMFMT", {QStringLiteral("int"), QStringLiteral("1234567")}, QStringLiteral("1 234 567")},
      {"$NUMFMT", {QStringLiteral("INT"), QStringLiteral("12")}, QStringLiteral("12")},
      {"$NUMFMT", {QStringLiteral("int"), QString()}, QString()},
      {"$NUMFMT", {QStringLiteral("int"), QStringLiteral("abc")}, QStringLiteral("-1")},
      {"$NUMFMT", {QStringLiteral("int"), QStringLiteral("-1234567")}, QStringLiteral("-1 234 567")},
      {"$NUMFMT", {QStringLiteral("curr"), QStringLiteral("x")}, QStringLiteral("-1,00")},
      {"$NUMFMT", {QStringLiteral("x"), QStringLiteral("1")}, QStringLiteral("no valid type")},
      {"$NUMFMT", {QStringLiteral("curr"), QStringLiteral("1234567,5")}, QStringLiteral("1 234 567,50")},
      {"$NUMFMT", {QStringLiteral("curr"), QStringLiteral("0,004")}, QStringLiteral("0,00")},
      {"$NUMFMT", {QStringLiteral("curr4"), QStringLiteral("0,5")}, QStringLiteral("0,5000")},
      {"$INTLEN", {QStringLiteral("007")}, QStringLiteral("1")},
      {"$INTLEN", {QStringLiteral("007"), QStringLiteral("SL")}, QStringLiteral("3")},
      {"$INTLEN", {QStringLiteral("-12")}, QStringLiteral("3")},
      {"$INTLEN", {QStringLiteral("+5")}, QStringLiteral("1")},
      {"$INTLEN", {QStringLiteral("abc")}, QStringLiteral("-1")},
      {"$INTLEN", {QString()}, QStringLiteral("0")},
      {"$ISINT", {QStringLiteral("2147483647")}, QStringLiteral("N")},
      {"$ISINT", {QStringLiteral("12")}, QStringLiteral("Y")},
      {"$ISINT", {QStringLiteral("1,5")}, QStringLiteral("N")},
      {"$ISCURR", {QStringLiteral("1,5")}, QStringLiteral("Y")},
      {"$ISCURR", {QStringLiteral("2147483647")}, QStringLiteral("N")},
      {"$ISCURR", {QStringLiteral("1.5")}, QStringLiteral("N")},
      {"$INTMIN", {QStringLiteral("5"), QStringLiteral("3")}, QStringLiteral("Y")},
      {"$INTMIN", {QStringLiteral("2"), QStringLiteral("3")}, QStringLiteral("N")},
      {"$INTMIN", {QStringLiteral("x"), QStringLiteral("3")}, QStringLiteral("Y")},
      {"$INTMAX", {QStringLiteral("5"), QStringLiteral("3")}, QStringLiteral("N")},
      {"$INTMAX", {QStringLiteral("3"), QStringLiteral("3")}, QStringLiteral("Y")},
      {"$NUMBETWEEN", {QStringLiteral("5"), QStringLiteral("1"), QStringLiteral("3"), QStringLiteral("5")}, QStringLiteral("Y")},
      {"$NUMBETWEEN", {QStringLiteral("5"), QStringLiteral("1"), QStringLiteral("3"), QStringLiteral("6")}, QStringLiteral("N")},
      {"$NUMBETWEEN", {QStringLiteral("2,5"), QStringLiteral("2,5"), QStringLiteral("3")}, QStringLiteral("Y")},
      {"$NUMBETWEEN", {QStringLiteral("x"), QStringLiteral("-1"), QStringLiteral("1")}, QStringLiteral("Y")},
  });
}

// A value is true if its first character is 1, J or Y in either case: "yes" is true, "true" is
// false, and " Y" is false because of the leading blank. An empty value is false, so $NOT turns it
// into Y. An unknown operator in $BCALC gives N.
TEST(VarFunctions, TruthFunctions)
{
  TestContext ctx;
  // $BFMT replaces the two outcomes separately: with only the true text given, a false value still
  // shows N. $EMPTY and $NEMPTY treat blanks as empty, but "0" is content. $IN compares exactly
  // and $INIC without case, umlauts included; neither trims, so "b" does not match " B". With
  // nothing to compare against, $IN gives N.
  RunTable(ctx, {
      {"$BCALC", {QStringLiteral("AND"), QStringLiteral("Y"), QStringLiteral("J"), QStringLiteral("1")}, QStringLiteral("Y")},
      {"$BCALC", {QStringLiteral("and"), QStringLiteral("Y"), QStringLiteral(" Y")}, QStringLiteral("N")},
      {"$BCALC", {QStringLiteral("or"), QStringLiteral("N"), QStringLiteral("0"), QStringLiteral("yes")}, QStringLiteral("Y")},
      {"$BCALC", {QStringLiteral("or"), QStringLiteral("N"), QStringLiteral("true")}, QStringLiteral("N")},
      {"$BCALC", {QStringLiteral("xor"), QStringLiteral("Y"), QStringLiteral("N")}, QStringLiteral("Y")},
      {"$BCALC", {QStringLiteral("xor"), QStringLiteral("Y"), QStringLiteral("j"), QStringLiteral("N")}, QStringLiteral("N")},
      {"$BCALC", {QStringLiteral("nand"), QStringLiteral("N"), QStringLiteral("N")}, QStringLiteral("N")},
      {"$BFMT", {QStringLiteral("J")}, QStringLiteral("Y")},
      {"$BFMT", {QStringLiteral("N"), QStringLiteral("ja"), QStringLiteral("nein")}, QStringLiteral("nein")},
      {"$BFMT", {QStringLiteral("1"), QStringLiteral("ja")}, QStringLiteral("ja")},
      {"$BFMT", {QStringLiteral("0"), QStringLiteral("ja")}, QStringLiteral("N")},
      {"$NOT", {QStringLiteral("y")}, QStringLiteral("N")},
      {"$NOT", {QString()}, QStringLiteral("Y")},
      {"$EMPTY", {QStringLiteral(" \t")}, QStringLiteral("Y")},
      {"$EMPTY", {QStringLiteral(" a")}, QStringLiteral("N")},
      {"$NEMPTY", {QStringLiteral(" ")}, QStringLiteral("N")},
      {"$NEMPTY", {QStringLiteral("0")}, QStringLiteral("Y")},
      {"$IN", {QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("b")}, QStringLiteral("Y")},
      {"$IN", {QStringLiteral("B"), QStringLiteral("a"), QStringLiteral("b")}, QStringLiteral("N")},
      {"$IN", {QStringLiteral("b")}, QStringLiteral("N")},
      {"$INIC", {QStringLiteral("Ä"), QStringLiteral("a"), QStringLiteral("ä")}, QStringLiteral("Y")},
      {"$INIC", {QStringLiteral("b"), QStringLiteral(" B")}, QStringLiteral("N")},
      {"$BOOL", {QStringLiteral(" 1 = 1")}, QStringLiteral("Y")},
      {"$BOOL", {QStringLiteral("1 = 2")}, QStringLiteral("N")},
  });
  // $BOOL passes its argument on untouched, leading blank included, and takes the answer from the
  // context. No other function in the table used the condition parser.
  EXPECT_EQ(ctx.boolStatements, (QStringList{QStringLiteral(" 1 = 1"), QStringLiteral("1 = 2")}));
}

// In date formats mm means the month, except right after hh, where it means minutes; nn stands for
// minutes anywhere. Text in single quotes is copied as it is. The clock has no milliseconds, so
// zzz gives 000.
TEST(VarFunctions, ClockFunctions)
{
  TestContext ctx;  // 05.03.2024 14:07:09
  // The relative checks move the clock by a number of days: with 3 the limit is 8 March, so 10
  // March is too late for $DATEMAXREL. $CLRDEADLINE_YR compares a date with a reference day and a
  // lead in days: red when reached or passed, yellow within the lead, otherwise empty. Seen from 5
  // March with lead 7, 10 March is yellow and 15 March empty. The reference may also be a written
  // date: 20 March is 5 days after 15 March, thus yellow. Without a lead the answer is aqua.
  RunTable(ctx, {
      {"$NOW", {QString()}, QStringLiteral("05.03.2024 14:07:09")},
      {"$NOWFMT", {QStringLiteral("yyyymmdd_hhnn")}, QStringLiteral("20240305_1407")},
      {"$NOWFMT", {QStringLiteral("dd.mm.yy hh:mm 'Uhr' zzz")}, QStringLiteral("05.03.24 14:07 Uhr 000")},
      {"$NOWMIN", {QString()}, QStringLiteral("05.03.2024 14:07")},
      {"$TODAY", {QString()}, QStringLiteral("05.03.2024")},
      {"$TODAY", {QStringLiteral("yyyy")}, QStringLiteral("2024")},
      {"$DATEMINREL", {QStringLiteral("04.03.2024"), QStringLiteral("0")}, QStringLiteral("N")},
      {"$DATEMINREL", {QStringLiteral("05.03.2024 14:07:10"), QStringLiteral("0")}, QStringLiteral("Y")},
      {"$DATEMINREL", {QStringLiteral("04.03.2024"), QStringLiteral("-2")}, QStringLiteral("Y")},
      {"$DATEMAXREL", {QStringLiteral("10.03.2024"), QStringLiteral("3")}, QStringLiteral("N")},
      {"$DATEMAXREL", {QStringLiteral("08.03.2024"), QStringLiteral("3")}, QStringLiteral("Y")},
      {"$DATEMAXREL", {QStringLiteral("x"), QStringLiteral("x")}, QStringLiteral("Y")},
      {"$CLRDEADLINE_YR", {QStringLiteral("10.03.2024"), QStringLiteral("T"), QStringLiteral("7")}, QStringLiteral("yellow")},
      {"$CLRDEADLINE_YR", {QStringLiteral("15.03.2024"), QStringLiteral(" h "), QStringLiteral("7")}, QString()},
      {"$CLRDEADLINE_YR", {QStringLiteral("04.03.2024"), QStringLiteral("T"), QStringLiteral("7")}, QStringLiteral("red")},
      {"$CLRDEADLINE_YR", {QStringLiteral("05.03.2024"), QStringLiteral("T"), QStringLiteral("7")}, QStringLiteral("red")},
      {"$CLRDEADLINE_YR", {QStringLiteral("06.03.2024"), QStringLiteral("m"), QStringLiteral("0")}, QStringLiteral("red")},
      {"$CLRDEADLINE_YR", {QStringLiteral("05.03.2024"), QStringLiteral("G"), QStringLiteral("0")}, QString()},
      {"$CLRDEADLINE_YR", {QStringLiteral("05.03.2024"), QStringLiteral("Y"), QStringLiteral("1")}, QStringLiteral("yellow")},
      {"$CLRDEADLINE_YR", {QStringLiteral("12.03.2024"), QStringLiteral("T"), QStringLiteral("x")}, QStringLiteral("yellow")},
      {"$CLRDEADLINE_YR", {QStringLiteral("20.03.2024"), QStringLiteral("15.03.2024"), QStringLiteral("5")}, QStringLiteral("yellow")},
      {"$CLRDEADLINE_YR", {QStringLiteral("20.03.2024"), QStringLiteral("T")}, QStringLiteral("aqua")},
  });
}

// Empty or unreadable dates count as day zero, 30.12.1899. With HN $DFMT blanks that day and the
// next one, while 01.01.1900 is shown. $INCDATE drops the time of day and steps by 1 if the step
// is absent or unreadable, so x with x gives 31.12.1899.
TEST(VarFunctions, DateArithmeticAndFormats)
{
  TestContext ctx;
  // $DATECOMP returns second minus first in days: 1 March to 28 February 2024 is -2 because of the
  // leap day. With an operator it answers whether first and second compare that way; an unknown
  // operator gives the difference again, here -45322 back to day zero. $DATEBETWEEN accepts
  // further single dates after the range. $INT2TIME converts three or four digits and returns
  // other lengths unchanged. $ISDATE refuses a time unless DateTime is asked for.
  RunTable(ctx, {
      {"$DFMT", {QString(), QStringLiteral("dd.mm.yyyy"), QStringLiteral("HN")}, QString()},
      {"$DFMT", {QString(), QStringLiteral("dd.mm.yyyy")}, QStringLiteral("30.12.1899")},
      {"$DFMT", {QStringLiteral("31.12.1899"), QStringLiteral("dd.mm.yyyy"), QStringLiteral("hn")}, QString()},
      {"$DFMT", {QStringLiteral("01.01.1900"), QStringLiteral("dd.mm.yyyy"), QStringLiteral("HN")}, QStringLiteral("01.01.1900")},
      {"$DFMT", {QStringLiteral("05.03.2024 10:30"), QStringLiteral("yyyy-mm-dd hh:nn")}, QStringLiteral("2024-03-05 10:30")},
      {"$DFMT", {QStringLiteral("5.3.24"), QStringLiteral("dd.mm.yyyy")}, QStringLiteral("05.03.2024")},
      {"$INCDATE", {QStringLiteral("31.01.2024")}, QStringLiteral("01.02.2024")},
      {"$INCDATE", {QStringLiteral("28.02.2024")}, QStringLiteral("29.02.2024")},
      {"$INCDATE", {QStringLiteral("28.02.2023")}, QStringLiteral("01.03.2023")},
      {"$INCDATE", {QStringLiteral("31.12.2024 23:59"), QStringLiteral("1")}, QStringLiteral("01.01.2025")},
      {"$INCDATE", {QStringLiteral("01.03.2024"), QStringLiteral("-1")}, QStringLiteral("29.02.2024")},
      {"$INCDATE", {QStringLiteral("x"), QStringLiteral("x")}, QStringLiteral("31.12.1899")},
      {"$INCSEC", {QStringLiteral("31.12.2024 23:59:59")}, QStringLiteral("01.01.2025 00:00:00")},
      {"$INCSEC", {QStringLiteral("05.03.2024 10:00:00"), QStringLiteral("3600")}, QStringLiteral("05.03.2024 11:00:00")},
      {"$INCSEC", {QStringLiteral("05.03.2024 10:00:00"), QStringLiteral("-1")}, QStringLiteral("05.03.2024 09:59:59")},
      // Wall-clock arithmetic, also across the change to summer time.
      {"$INCSEC", {QStringLiteral("31.03.2024 01:59:59"), QStringLiteral("1")}, QStringLiteral("31.03.2024 02:00:00")},
      {"$INT2TIME", {QStringLiteral("930")}, QStringLiteral("09:30")},
      {"$INT2TIME", {QStringLiteral("1415")}, QStringLiteral("14:15")},
      {"$INT2TIME", {QStringLiteral("5")}, QStringLiteral("5")},
      {"$INT2TIME", {QStringLiteral("12345")}, QStringLiteral("12345")},
      {"$DATECOMP", {QStringLiteral("01.01.2024"), QStringLiteral("31.01.2024")}, QStringLiteral("30")},
      {"$DATECOMP", {QStringLiteral("01.03.2024"), QStringLiteral("28.02.2024")}, QStringLiteral("-2")},
      {"$DATECOMP", {QStringLiteral("01.01.2024"), QStringLiteral("31.01.2024"), QStringLiteral(">")}, QStringLiteral("N")},
      {"$DATECOMP", {QStringLiteral("01.01.2024"), QStringLiteral("31.01.2024"), QStringLiteral("<")}, QStringLiteral("Y")},
      {"$DATECOMP", {QStringLiteral("31.01.2024"), QStringLiteral("31.01.2024"), QStringLiteral("<=")}, QStringLiteral("Y")},
      {"$DATECOMP", {QStringLiteral("31.01.2024"), QStringLiteral("31.01.2024"), QStringLiteral(">=")}, QStringLiteral("Y")},
      {"$DATECOMP", {QStringLiteral("31.01.2024"), QStringLiteral("x"), QStringLiteral("?")}, QStringLiteral("-45322")},
      {"$DATEBETWEEN", {QStringLiteral("15.01.2024 12:00"), QStringLiteral("01.01.2024"), QStringLiteral("31.01.2024")}, QStringLiteral("Y")},
      {"$DATEBETWEEN", {QStringLiteral("01.02.2024"), QStringLiteral("01.01.2024"), QStringLiteral("31.01.2024")}, QStringLiteral("N")},
      {"$DATEBETWEEN", {QStringLiteral("01.02.2024"), QStringLiteral("01.01.2024"), QStringLiteral("31.01.2024"), QStringLiteral("1.2.2024")}, QStringLiteral("Y")},
      {"$ISDATE", {QStringLiteral("29.02.2024")}, QStringLiteral("Y")},
      {"$ISDATE", {QStringLiteral("29.02.2023")}, QStringLiteral("N")},
      {"$ISDATE", {QStringLiteral("31.04.2024")}, QStringLiteral("N")},
      {"$ISDATE", {QStringLiteral("29.02.2024 10:00")}, QStringLiteral("N")},
      {"$ISDATE", {QStringLiteral("29.02.2024 10:00"), QStringLiteral("DateTime")}, QStringLiteral("Y")},
      {"$ISDATE", {QStringLiteral("29.02.2024"), QStringLiteral("x")}, QString()},
  });
  // Results must stay within the years 1 to 9999: one day after the last date, or one second
  // before the first, is an error and not a wrapped value.
  RunErrors(ctx, {
      {"$DFMT", {QStringLiteral("01.01.2024")}, QStringLiteral("$DFMT(date, fmt) - number of params low")},
      {"$DATECOMP", {QStringLiteral("01.01.2024")}, QStringLiteral("$DATECOMP - Number of Params less 2")},
      {"$DATEBETWEEN", {QStringLiteral("01.01.2024"), QStringLiteral("x")}, QStringLiteral("$DATEBETWEEN - less then 3 parameters")},
      {"$DATEMINREL", {QStringLiteral("01.01.2024")}, QStringLiteral("$DATEMINREL - argument 2 missing")},
      {"$DATEMAXREL", {QStringLiteral("01.01.2024")}, QStringLiteral("$DATEMAXREL - argument 2 missing")},
      {"$INCDATE", {QStringLiteral("31.12.9999"), QStringLiteral("1")}, QStringLiteral("$INCDATE - date out of range")},
      {"$INCSEC", {QStringLiteral("01.01.0001"), QStringLiteral("-1")}, QStringLiteral("$INCSEC - date out of range")},
      {"$INCSEC", {QStringLiteral("31.12.9999 23:59:59")}, QStringLiteral("$INCSEC - date out of range")},
  });
}

TEST(VarFunctions, RandomValues)
{
  TestContext ctx;  // now 05.03.2024 14:07:09
  // No offset is scripted, so the context returns the lower bound. Equal bounds are a valid range
  // with a single value.
  RunTable(ctx, {{"$RANDOM", {QStringLiteral("int"), QStringLiteral("1"), QStringLiteral("1")}, QStringLiteral("1")}});
  EXPECT_EQ(ctx.ranges.back(), std::make_pair(int64_t{1}, int64_t{1}));

  // Offset 100 reaches the upper end of the default range, which shows that 100 itself can be
  // drawn.
  ctx.picks = {100};
  RunTable(ctx, {{"$RANDOM", {QStringLiteral("INT")}, QStringLiteral("100")}});
  EXPECT_EQ(ctx.ranges.back(), std::make_pair(int64_t{0}, int64_t{100}));
  // Bounds given in the wrong order are exchanged before drawing; otherwise the range would run
  // from 9 down to 3.
  RunTable(ctx, {{"$RANDOM", {QStringLiteral("int"), QStringLiteral("9"), QStringLiteral("3")}, QStringLiteral("3")}});
  EXPECT_EQ(ctx.ranges.back(), std::make_pair(int64_t{3}, int64_t{9}));

  // Dates: now ± 7 days, rounded to whole days (14:07 rounds up).
  ctx.picks = {0};
  // Seven days before the clock is 27 February 14:07, which rounds up to the 28th; offset 0
  // returns that lower bound.
  RunTable(ctx, {{"$RANDOM", {QStringLiteral("date")}, QStringLiteral("28.02.2024")}});
  // Only the width is checked, so the test does not depend on how days are numbered. Both ends
  // round up alike, to 28 February and 13 March, and remain 14 days apart.
  const auto r = ctx.ranges.back();
  EXPECT_EQ(r.second - r.first, 14);
  ctx.picks = {2};
  // Offset 2 from 30 January is 1 February, across the end of the month. The given range spans 3
  // days up to 2 February.
  RunTable(ctx, {{"$RANDOM", {QStringLiteral("date"), QStringLiteral("30.01.2024"), QStringLiteral("02.02.2024")}, QStringLiteral("01.02.2024")}});
  EXPECT_EQ(ctx.ranges.back().second - ctx.ranges.back().first, 3);

  // One fraction for each of the three currency rows. 0.25 of the default range 0 to 100 is 25,00;
  // 0.123456 of 0 to 1 is rounded to four decimals as 0,1235; 0.0 returns the lower bound 10,50.
  // The unknown kind in the last row gives an empty result.
  ctx.floats = {0.25, 0.123456, 0.0};
  RunTable(ctx, {
      {"$RANDOM", {QStringLiteral("curr")}, QStringLiteral("25,00")},
      {"$RANDOM", {QStringLiteral("curr4"), QStringLiteral("0"), QStringLiteral("1")}, QStringLiteral("0,1235")},
      {"$RANDOM", {QStringLiteral("curr"), QStringLiteral("10,5"), QStringLiteral("20")}, QStringLiteral("10,50")},
      {"$RANDOM", {QStringLiteral("nothing")}, QString()},
  });

  // The digits behind "text" choose the buffer, and no number or an unreadable one means buffer 1.
  // Offset 2 picks the third line of buffer 2; afterwards the offsets are used up, so the first
  // and only line of buffer 1 is taken.
  ctx.textBuffers[2] = QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
  ctx.textBuffers[1] = QStringList{QStringLiteral("only")};
  ctx.picks = {2};
  RunTable(ctx, {
      {"$RANDOM", {QStringLiteral("text2")}, QStringLiteral("c")},
      {"$RANDOM", {QStringLiteral("text")}, QStringLiteral("only")},
      {"$RANDOM", {QStringLiteral("textx")}, QStringLiteral("only")},
  });
  // A buffer without lines has nothing to draw from, and buffer numbers start at 1. Both are
  // errors, unlike an empty lookup list, which gives an empty text.
  RunErrors(ctx, {
      {"$RANDOM", {QStringLiteral("text3")}, QStringLiteral("$RANDOM - text buffer 3 has no lines")},
      {"$RANDOM", {QStringLiteral("text0")}, QStringLiteral("$RANDOM - text buffer number below 1")},
  });
}

TEST(VarFunctions, DefaultRandomSourceStaysInRange)
{
  // Bypasses the scripted source and uses the base class's own one. The class name in front of
  // each call is needed: without it the call would be virtual and return to the same override
  // without end.
  struct Plain : TestContext {
    double RandomFloat() override { return TQyrVarFuncContext::RandomFloat(); }
    int64_t RandomRange(int64_t lo, int64_t hi) override { return TQyrVarFuncContext::RandomRange(lo, hi); }
  } ctx;
  QSet<QString> seen;
  // Enough rounds to see every value: if the five are equally likely, the chance that one of them
  // fails to appear in 400 draws is practically zero.
  for (int i = 0; i < 400; ++i) {
    const QString v = Call(ctx, QStringLiteral("$RANDOM"), {QStringLiteral("int"), QStringLiteral("-2"), QStringLiteral("2")});
    // toInt gives 0 for unreadable text, which would pass the range check. The set therefore
    // collects the text itself, and a stray text would raise the final count above five.
    const int n = v.toInt();
    ASSERT_TRUE(n >= -2 && n <= 2) << n;
    seen.insert(v);
    const double f = ctx.RandomFloat();
    // 1.0 is excluded, so scaling a fraction to a range starts at its lower bound and stays below
    // the upper one before rounding.
    ASSERT_TRUE(f >= 0.0 && f < 1.0);
  }
  // The numbers -2 to 2 have all appeared, so both bounds can be reached.
  EXPECT_EQ(seen.size(), 5);
}

TEST(VarFunctions, LevenshteinAndAddressSimilarity)
{
  // Two letters change, k to s and e to i, and a g is added at the end.
  EXPECT_EQ(QyrLevenshtein(QStringLiteral("kitten"), QStringLiteral("sitting")), 3);
  // Blanks at both ends are removed before comparing. The tab two lines below is likewise reduced
  // to nothing, leaving the four letters of abcd as the distance.
  EXPECT_EQ(QyrLevenshtein(QStringLiteral(" abc"), QStringLiteral("abc ")), 0);
  EXPECT_EQ(QyrLevenshtein(QString(), QStringLiteral("abc")), 3);
  EXPECT_EQ(QyrLevenshtein(QStringLiteral("abcd"), QStringLiteral("\t")), 4);
  // Case counts as a difference, unlike in the lookups.
  EXPECT_EQ(QyrLevenshtein(QStringLiteral("ABC"), QStringLiteral("abc")), 3);
  // ü becomes u and an e is added. Umlauts are not treated as equal to their spelled-out form.
  EXPECT_EQ(QyrLevenshtein(QStringLiteral("Müller"), QStringLiteral("Mueller")), 2);
  EXPECT_EQ(QyrLevenshtein(QStringLiteral("flaw"), QStringLiteral("lawn")), 2);

  TestContext ctx;
  // $ADRKORR starts at 100 and takes groups of a name and two texts. It subtracts the edits as a
  // percentage of the length: house and horse differ in 1 of 5 letters, so 20 is taken off. A
  // group with an empty side costs a flat 15, even if both sides are empty. MinLen compares only
  // as far as the shorter text goes, so Hauptstr fully matches Hauptstrasse. The seven groups of
  // the last row cost 105, and the result is allowed to fall below zero.
  RunTable(ctx, {
      {"$LEVENSHTEIN", {QStringLiteral("kitten"), QStringLiteral("sitting")}, QStringLiteral("3")},
      {"$ADRKORR", {QStringLiteral("name"), QStringLiteral("house"), QStringLiteral("horse")}, QStringLiteral("80,00")},
      {"$ADRKORR", {QStringLiteral("name"), QStringLiteral("house"), QString()}, QStringLiteral("85,00")},
      {"$ADRKORR", {QStringLiteral("MinLen"), QStringLiteral("Hauptstr"), QStringLiteral("Hauptstrasse")}, QStringLiteral("100,00")},
      {"$ADRKORR", {QStringLiteral("name"), QStringLiteral("Hauptstr"), QStringLiteral("Hauptstrasse")}, QStringLiteral("60,00")},
      {"$ADRKORR", {QStringLiteral("x")}, QStringLiteral("100,00")},
      // Two groups and an incomplete third: 100 - 20 - 33.33.
      {"$ADRKORR", {QStringLiteral("a"), QStringLiteral("house"), QStringLiteral("horse"), QStringLiteral("b"), QStringLiteral("abc"), QStringLiteral("abd"), QStringLiteral("c")}, QStringLiteral("46,67")},
      {"$ADRKORR", {QStringLiteral("a"), QString(), QString(), QStringLiteral("b"), QString(), QStringLiteral("x"), QStringLiteral("c"), QString(), QString(), QStringLiteral("d"), QString(), QString(), QStringLiteral("e"), QString(), QString(), QStringLiteral("f"), QString(), QString(), QStringLiteral("g"), QString(), QString()}, QStringLiteral("-5,00")},
  });
  RunErrors(ctx, {{"$LEVENSHTEIN", {QStringLiteral("kitten")}, QStringLiteral("$LEVENSHTEIN - argument 2 missing")}});
}

TEST(VarFunctions, RegexAndIban)
{
  TestContext ctx;
  // $REGEX searches anywhere in the text unless the pattern is anchored. Text and pattern are
  // trimmed first, so " 42 " matches " ^42$ ". Case matters, and ^ means the start of the text and
  // not of a line. A dot matches one umlaut or ß. $VIBAN checks the check digits and the length
  // for the country: one changed last digit or two missing ones fail. Lower case and blanks are
  // refused, so a number in printed groups has to be joined first.
  RunTable(ctx, {
      {"$REGEX", {QStringLiteral("abc123"), QStringLiteral("[0-9]+")}, QStringLiteral("Y")},
      {"$REGEX", {QStringLiteral("abc"), QStringLiteral("^[0-9]+$")}, QStringLiteral("N")},
      {"$REGEX", {QStringLiteral(" 42 "), QStringLiteral(" ^42$ ")}, QStringLiteral("Y")},
      {"$REGEX", {QStringLiteral("ABC"), QStringLiteral("abc")}, QStringLiteral("N")},
      {"$REGEX", {QStringLiteral("a\nb"), QStringLiteral("^b")}, QStringLiteral("N")},
      {"$REGEX", {QStringLiteral("Größe"), QStringLiteral("^Gr..e$")}, QStringLiteral("Y")},
      {"$VIBAN", {QStringLiteral("DE89370400440532013000")}, QStringLiteral("Y")},
      {"$VIBAN", {QStringLiteral("de89370400440532013000")}, QStringLiteral("N")},
      {"$VIBAN", {QStringLiteral("DE89370400440532013001")}, QStringLiteral("N")},
      {"$VIBAN", {QStringLiteral("DE893704004405320130")}, QStringLiteral("N")},
      {"$VIBAN", {QStringLiteral("GB82WEST12345698765432")}, QStringLiteral("Y")},
      {"$VIBAN", {QStringLiteral("DE89 3704 0044 0532 0130 00")}, QStringLiteral("N")},
      {"$VIBAN", {QString()}, QStringLiteral("N")},
  });
  // A pattern that cannot be compiled is an error quoting the pattern; it must not look like an
  // ordinary "N" for no match.
  RunErrors(ctx, {
      {"$REGEX", {QStringLiteral("abc")}, QStringLiteral("$REGEX - Number of Params less 2")},
      {"$REGEX", {QStringLiteral("abc"), QStringLiteral("([a-")}, QStringLiteral("$REGEX - invalid pattern \"([a-\"")},
  });
}

TEST(VarFunctions, DocumentNumberCheck)
{
  // One call of CheckDocumentNumber: the expected first letter, the text to check, the verdict and
  // the complete message.
  struct DocCase {
    QChar letter;
    QString text;
    bool ok;
    QString msg;
  };
  // The findings are collected and not cut off at the first one, each ending with a dash, so a
  // message with any finding ends in one too. L01X00T47 has nine characters and passes; without
  // its last digit only the length of 8 is reported. An empty text likewise reports its length
  // alone and says nothing about its first letter.
  const std::vector<DocCase> cases = {
      {QLatin1Char('L'), QStringLiteral("L01X00T47"), true, QString()},
      {QLatin1Char('L'), QStringLiteral("L01X00T4"), false, QStringLiteral("Länge 8 Zeichen - ")},
      {QLatin1Char('C'), QStringLiteral("l01x00t47"), false,
       QStringLiteral("Erstes Zeichen nicht \"C\" - Zeichen in Kleinschreibung: l, x, t - ")},
      {QLatin1Char('L'), QStringLiteral("L01A00T47"), false, QStringLiteral("Unzulässige Zeichen: A - ")},
      {QLatin1Char('C'), QStringLiteral("C0-B 1ÄZ"), false,
       QStringLiteral("Länge 8 Zeichen - Zeichen in Kleinschreibung: -,   - Unzulässige Zeichen: B, Ä - ")},
      {QLatin1Char('C'), QString(), false, QStringLiteral("Länge 0 Zeichen - ")},
  };
  for (const DocCase &c : cases) {
    // A leftover text, which the check has to replace even on success, where the message must be
    // empty.
    QString msg = QStringLiteral("old");
    EXPECT_EQ(CheckDocumentNumber(c.letter, c.text, msg), c.ok) << c.text.toStdString();
    EXPECT_EQ(msg, c.msg) << c.text.toStdString();
  }
}

TEST(VarFunctions, CheckStringStoresResultAndMessage)
{
  // Input parameters, followed by the complete variables and slots expected after the call.
  struct KwCase {
    QHash<QString, QString> params;
    QMap<QString, QString> vars;
    QMap<int, QString> slotValues;
  };
  // The finding for an eight-character number, used in the two cases that store a message about
  // it.
  const QString badMsg = QStringLiteral("Länge 8 Zeichen - ");
  // Parameter z is the text, y the kind of check, suc and msg name the targets for verdict and
  // message. A target that is a positive number is a slot, anything else a variable. An omitted
  // target is not written at all. An unknown kind accepts any text with Y and an empty message.
  // With cnd=N nothing is checked or stored, not even an empty message.
  const std::vector<KwCase> cases = {
      {{{"z", "L01X00T47"}, {"y", "ZORV_DE_PA"}, {"suc", "3"}, {"msg", "txt"}}, {{"txt", ""}}, {{3, "Y"}}},
      {{{"z", "L01X00T4"}, {"y", "zorv_de_pa"}, {"suc", "ok"}, {"msg", "2"}}, {{"ok", "N"}}, {{2, badMsg}}},
      {{{"z", "L01X00T4"}, {"y", "zorv_de_pa"}, {"msg", "txt"}}, {{"txt", badMsg}}, {}},
      // A target 0 is the variable named 0.
      {{{"z", "x"}, {"y", "zorv_de_rp"}, {"suc", "0"}}, {{"0", "N"}}, {}},
      {{{"z", "anything"}, {"y", "other"}, {"suc", "ok"}, {"msg", "m"}}, {{"ok", "Y"}, {"m", ""}}, {}},
      {{{"z", "x"}, {"y", "zorv_de_rp"}, {"suc", "ok"}, {"cnd", "N"}}, {}, {}},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    // A fresh context for each case, since the comparisons below cover the whole maps and values
    // from the previous case would break them.
    TestContext ctx;
    ctx.params = cases[i].params;
    QyrVarCheckString(ctx);
    // Comparing the complete map also catches a value written to a target that was not asked for.
    EXPECT_EQ(ctx.vars, cases[i].vars) << "case " << i;
    EXPECT_EQ(ctx.slotValues, cases[i].slotValues) << "case " << i;
  }
}

TEST(VarFunctions, DefaultLookupsGoThroughTheDataCacheHooks)
{
  // Undoes the list overrides of TestContext and leads back to the base class, which asks
  // LookupHooks. The qualified calls avoid calling the same override again. The random source
  // remains the scripted one.
  struct Plain : TestContext {
    QString LookupCaption(const QString &n, const QString &k, bool s) override
    {
      return TQyrVarFuncContext::LookupCaption(n, k, s);
    }
    QString LookupKey(const QString &n, const QString &c, bool s) override
    {
      return TQyrVarFuncContext::LookupKey(n, c, s);
    }
    int LookupCount(const QString &n, bool s) override { return TQyrVarFuncContext::LookupCount(n, s); }
    bool LookupItem(const QString &n, int i, QString &k, QString &c, bool s) override
    {
      return TQyrVarFuncContext::LookupItem(n, i, k, c, s);
    }
  } ctx;
  // Without a data cache every list is empty.
  RunTable(ctx, {
      {"$LOOKUP", {QStringLiteral("status"), QStringLiteral("1"), QStringLiteral("d")}, QStringLiteral("d")},
      {"$INVLOOKUP", {QStringLiteral("status"), QStringLiteral("Offen")}, QString()},
      {"$RANDOM", {QStringLiteral("ldv"), QStringLiteral("status")}, QString()},
  });
  // Collects the calls of the caption and key hooks. The count and item hooks do not report here.
  QStringList asked;
  // The hooks are set on a context that has already been used, so the base class has to consult
  // them at each call and may not remember that there were none.
  TQyrVarLookupHooks &h = ctx.LookupHooks;
  // The flag is appended as 0 or 1, so the log shows whether the ordinary or the special lists
  // were asked.
  h.Caption = [&](const QString &n, const QString &k, bool s) {
    asked << QStringLiteral("caption %1 %2 %3").arg(n, k).arg(s);
    return QStringLiteral("Offen");
  };
  h.Key = [&](const QString &n, const QString &c, bool s) {
    asked << QStringLiteral("key %1 %2 %3").arg(n, c).arg(s);
    return QStringLiteral("1");
  };
  // Only special lists have entries. The same name "farben" must therefore give a result with ls
  // and none with ld, which shows that the flag is passed on.
  h.Count = [&](const QString &, bool s) { return s ? 2 : 0; };
  // Returns the index as the key, which makes the drawn index visible in the result of $RANDOM.
  h.Item = [&](const QString &, int i, QString &k, QString &c, bool) {
    k = QString::number(i);
    c = QStringLiteral("item");
    return true;
  };
  // Offset 1 of the range 0 to 1 becomes index 1 and then the key "1" in the ls row.
  ctx.picks = {1};
  RunTable(ctx, {
      {"$LOOKUP", {QStringLiteral("status"), QStringLiteral("1")}, QStringLiteral("Offen")},
      {"$INVLOOKUP", {QStringLiteral("status"), QStringLiteral("offen")}, QStringLiteral("1")},
      {"$RANDOM", {QStringLiteral("ls"), QStringLiteral("farben")}, QStringLiteral("1")},
      {"$RANDOM", {QStringLiteral("ld"), QStringLiteral("farben")}, QString()},
  });
  // One caption and one key question, both for ordinary lists and with the argument as written in
  // the script. $RANDOM works through count and item and adds nothing here.
  EXPECT_EQ(asked, (QStringList{QStringLiteral("caption status 1 0"), QStringLiteral("key status offen 0")}));
}

// Every function with hostile arguments: a result or a script error, never a
// crash or undefined behaviour (the sanitizer build runs this too).
TEST(VarFunctions, HostileArgumentsNeverCrash)
{
  // Limits of the 32-bit, 64-bit and currency ranges, the first and last date, broken patterns, a
  // zero character and a surrogate pair. They are joined by mode words such as "text", "curr4" and
  // "flnnc", which get past the mode check of some functions so that the extreme values reach the
  // code behind it.
  const QStringList values = {
      QString(), QStringLiteral(" "), QStringLiteral("0"), QStringLiteral("-1"), QStringLiteral("2147483647"),
      QStringLiteral("-2147483648"), QStringLiteral("9223372036854775807"), QStringLiteral("-9223372036854775808"),
      QStringLiteral("922337203685477,5807"), QStringLiteral("1e308"), QStringLiteral("99999999"),
      QStringLiteral("31.12.9999 23:59:59"), QStringLiteral("01.01.0001"), QStringLiteral("abc"),
      QString(QChar(0)), QStringLiteral("😀"), QStringLiteral("(["), QStringLiteral("text"),
      QStringLiteral("date"), QStringLiteral("curr4"), QStringLiteral("minlen"), QStringLiteral("d"),
      QStringLiteral("ex_filedrive"), QStringLiteral("\\\\"), QStringLiteral("flnnc"), QStringLiteral("'")};
  TestContext ctx;
  // Gives the mode "text" a line to draw; with no lines it would end early in the error for an
  // empty buffer.
  ctx.textBuffers[1] = QStringList{QStringLiteral("x")};
  int calls = 0, errors = 0;
  for (const QString &fn : QyrVarFunctionNames()) {
    for (const QString &a : values) {
      for (const QString &b : values) {
        // One, two, three and five arguments. The last list starts with b, so both values get to
        // stand in first place together with a long argument list. 26 values in pairs make 2704
        // calls for each function.
        const QList<QStringList> lists = {{a}, {a, b}, {a, b, a}, {b, a, b, a, b}};
        for (const QStringList &args : lists) {
          QString r;
          // Only script errors are accepted. Any other exception leaves the loop and fails the
          // test.
          try {
            ++calls;
            QyrVarReplaceFunction(ctx, fn, args, r);
          } catch (const EQyrError &) {
            ++errors;
          }
        }
      }
    }
  }
  // At least one call must have returned normally; if every call ended in an error, the loop would
  // have shown little about the functions.
  EXPECT_GT(calls, errors);
}
