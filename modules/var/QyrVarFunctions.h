#pragma once
// The text, number, date and truth functions of the "var" module, its checks
// ("#check_string", $VIBAN, $REGEX) and similarity measures ($LEVENSHTEIN,
// $ADRKORR). They live apart from the module so that they can be tested
// without an interpreter: every handler gets the argument list and a context
// that gives it what it needs of the interpreter, the data cache, the clock and
// the random source.
//
// The module's function table takes these rows (QyrVarFunctionRows) after its
// own; its keyword table calls QyrVarCheckString for "#check_string".

#include "interp/QyrKeywordTable.h"

#include <QDateTime>
#include <QHash>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <utility>

// The data cache's lookup and special lists as the default context methods
// reach them. Each member may be left empty (an empty list).
struct TQyrVarLookupHooks {
  std::function<QString(const QString &name, const QString &key, bool special)> Caption;
  std::function<QString(const QString &name, const QString &caption, bool special)> Key;
  std::function<int(const QString &name, bool special)> Count;
  std::function<bool(const QString &name, int index, QString &key, QString &caption, bool special)> Item;
};

// What the functions need of their surroundings. The var module implements it
// over the root interpreter and the running level; tests implement it with
// fixed clocks and plain lists. Methods with a body have a sensible default.
class TQyrVarFuncContext {
public:
  virtual ~TQyrVarFuncContext() = default;

  // Logs through the root interpreter. An "E" line raises there (the worker's
  // DoLog throws EQyrError "Error: " + text); the functions never rely on a
  // return from an "E" line.
  virtual void Log(const QString &type, const QString &text) = 0;

  // Variables of the root interpreter ($GUID with a name, "#check_string").
  virtual QString GetVariable(const QString &name) = 0;
  virtual void SetVariable(const QString &name, const QString &value) = 0;

  // Value slot of the running level ("#check_string" with a numeric target).
  virtual void SetValues(int index, const QString &value) = 0;

  // Lines of text buffer index (1-based; the buffer comes into being when
  // named, as the module's accessor does). Used by $RANDOM("textN").
  virtual QStringList TextBufferLines(int index) = 0;

  // The condition evaluator of the running level ($BOOL).
  virtual bool ParseBoolStatement(const QString &statement) = 0;

  // Parameter readers of the current line ("#check_string"): the value with
  // functions replaced, or the default when missing; the truth reader gets its
  // default as a Boolean.
  virtual QString ParamStringReplaced(const QString &name, const QString &def) = 0;
  virtual bool ParamBooleanReplaced(const QString &name, bool def) = 0;

  // Current local time. Default: the process clock (QyrNow, which tests may
  // replace with SetQyrClock).
  virtual QDateTime Now();

  // Random source. RandomFloat is uniform in [0, 1); RandomRange uniform in
  // [lo, hi], both ends included (lo <= hi). Default: the system generator.
  virtual double RandomFloat();
  virtual int64_t RandomRange(int64_t lo, int64_t hi);

  // Lookup lists (special = false) and special lists (special = true) of the
  // data cache, by name. The defaults ask LookupHooks; while those
  // are unset every list is empty, so captions and keys are empty.
  //   LookupCaption: caption of the item with that key (keys compared without
  //                  regard to case); empty for an unknown key.
  //   LookupKey:     key of the first item whose caption equals caption
  //                  without regard to case; empty when none.
  //   LookupCount / LookupItem: entries in list order (for random picks);
  //                  LookupItem returns false outside the list.
  virtual QString LookupCaption(const QString &name, const QString &key, bool special = false);
  virtual QString LookupKey(const QString &name, const QString &caption, bool special = false);
  virtual int LookupCount(const QString &name, bool special = false);
  virtual bool LookupItem(const QString &name, int index, QString &key, QString &caption,
                          bool special = false);
  TQyrVarLookupHooks LookupHooks;

  // The compiled pattern ($REGEX): the patterns of the last calls are kept,
  // so that a loop over rows does not compile the same one again and again.
  // An invalid pattern is given back, never kept.
  QRegularExpression CompiledPattern(const QString &pattern);

private:
  QHash<QString, QRegularExpression> Patterns;
};

// Computes the function command (upper case, with its "$", as the interpreter
// hands it over) from args (at least one entry, untrimmed). Returns false when
// the name is not one of this unit's functions; result is then left alone.
// Misuse is reported through ctx.Log("E", ...), which raises.
bool QyrVarReplaceFunction(TQyrVarFuncContext &ctx, const QString &command, const QStringList &args,
                           QString &result);

// The names this unit answers, in the order of the module's function table.
const QStringList &QyrVarFunctionNames();

// This unit's functions as table rows (the module puts them after its own).
using TQyrVarFunction = QString (*)(TQyrVarFuncContext &, const QStringList &);
std::pair<const TQyrTableRow<TQyrVarFunction> *, const TQyrTableRow<TQyrVarFunction> *> QyrVarFunctionRows();
// Runs one of them, with one empty argument when args is empty.
QString QyrVarRunFunction(TQyrVarFunction function, TQyrVarFuncContext &ctx, const QStringList &args);

// "#check_string": reads cnd, z, y, suc and msg through ctx and stores the
// outcome of the identity-document check (see CheckDocumentNumber).
void QyrVarCheckString(TQyrVarFuncContext &ctx);

// Identity-document number check: exactly 9 characters, first character
// letter, every character from the alphabet 0-9 CFGHJKLMNPRTVWXYZ. Returns
// the verdict; msg gets the German explanation (empty when valid).
bool CheckDocumentNumber(QChar letter, const QString &text, QString &msg);

// Edit distance of the two texts after trimming blanks and control
// characters at both ends; characters compared exactly (UTF-16 code units).
// Needs memory for one row only.
int QyrLevenshtein(const QString &a, const QString &b);

// $ADRKORR: 100 minus the penalties of the complete (kind, a, b) groups,
// formatted "0.00" with the process's decimal separator.
QString AddressSimilarity(const QStringList &args);
