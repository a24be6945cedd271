/*
 * Cuts an SQL script into single statements and runs them on a connection's main database inside
 * one transaction. The script text comes from a resource named by the connection's dialect or from
 * a file on disk; both ways end in the same routine, which splits first, then begins, runs, and
 * commits or rolls back. The splitter is a single pass over the characters that tracks quotes,
 * comments, dollar bodies and trigger nesting, and it knows nothing of the database it cuts for.
 * Text that cannot be found, read or decoded raises before a transaction is begun.
 */
#include "sql/QyrSchema.h"

#include "sql/QyrDbCon.h"
#include "base/QyrError.h"

#include <QFile>
#include <QSqlQuery>
#include <QStringConverter>

namespace {

bool IsWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// Whether a statement that starts with these (upper-cased) words is a
// CREATE [TEMP|TEMPORARY] [OR REPLACE] TRIGGER: 1 yes, 0 no, -1 not yet known.
int TriggerState(const QStringList& AWords)
{
    if (AWords.isEmpty())
        return -1;
    if (AWords.first() != QLatin1String("CREATE"))
        return 0;
    // Words allowed between CREATE and TRIGGER leave the answer open. "CREATE TEMP" gives -1 and
    // waits, a following "TRIGGER" gives 1, while "CREATE TABLE" gives 0 at its second word.
    for (qsizetype w = 1; w < AWords.size(); ++w) {
        const QString& word = AWords.at(w);
        if (word == QLatin1String("TRIGGER"))
            return 1;
        if (word != QLatin1String("TEMP") && word != QLatin1String("TEMPORARY") && word != QLatin1String("OR") &&
            word != QLatin1String("REPLACE"))
            return 0;
    }
    return -1;
}

bool HasCode(const QString& AText)
{
    // True when anything but blanks and comments is left.
    qsizetype i = 0;
    const qsizetype n = AText.size();
    while (i < n) {
        const QChar c = AText.at(i);
        if (c.isSpace()) {
            ++i;
        } else if (c == QLatin1Char('-') && i + 1 < n && AText.at(i + 1) == QLatin1Char('-')) {
            while (i < n && AText.at(i) != QLatin1Char('\n'))
                ++i;
        } else if (c == QLatin1Char('/') && i + 1 < n && AText.at(i + 1) == QLatin1Char('*')) {
            const qsizetype end = AText.indexOf(QStringLiteral("*/"), i + 2);
            i = end < 0 ? n : end + 2;
        } else {
            return true;
        }
    }
    return false;
}

} // namespace

QStringList SplitSqlScript(const QString& AScript)
{
    QStringList result;
    const qsizetype n = AScript.size();
    qsizetype start = 0;
    qsizetype i = 0;
    int depth = 0;         // BEGIN/CASE .. END nesting inside a trigger
    int triggerState = -1; // -1 not yet known for this statement, 0 no, 1 yes
    QStringList words;     // the statement's first words while triggerState is unknown

    // Ends the statement just before end, which is the position of the ";" or the script's length.
    // The next statement starts one past it, and the trigger state must start afresh with it, or
    // the nesting of one statement would leak into the next.
    auto finish = [&](qsizetype end) {
        const QString stmt = AScript.mid(start, end - start).trimmed();
        if (HasCode(stmt))
            result << stmt;
        start = end + 1;
        depth = 0;
        triggerState = -1;
        words.clear();
    };

    while (i < n) {
        const QChar c = AScript.at(i);
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            qsizetype j = i + 1;
            while (j < n) {
                if (AScript.at(j) == c) {
                    // A doubled quote stands for one quote inside the string, so 'it''s; fine' is
                    // passed as a whole and its ";" does not split. A string left open runs to the
                    // end of the script.
                    if (j + 1 < n && AScript.at(j + 1) == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            i = j + 1;
        } else if (c == QLatin1Char('-') && i + 1 < n && AScript.at(i + 1) == QLatin1Char('-')) {
            while (i < n && AScript.at(i) != QLatin1Char('\n'))
                ++i;
        } else if (c == QLatin1Char('/') && i + 1 < n && AScript.at(i + 1) == QLatin1Char('*')) {
            const qsizetype end = AScript.indexOf(QStringLiteral("*/"), i + 2);
            i = end < 0 ? n : end + 2;
        } else if (c == QLatin1Char('$') && (i == 0 || !IsWordChar(AScript.at(i - 1)))) {
            // $tag$ opens a body that runs to the same $tag$.
            qsizetype j = i + 1;
            if (j < n && (AScript.at(j).isLetter() || AScript.at(j) == QLatin1Char('_')))
                while (j < n && IsWordChar(AScript.at(j)))
                    ++j;
            // With "$$" the tag is empty and j already stands on the second "$". For "$1" no
            // closing "$" follows, so only the "$" is passed and the digit is read as a word.
            if (j < n && AScript.at(j) == QLatin1Char('$')) {
                const QString tag = AScript.mid(i, j - i + 1);
                const qsizetype end = AScript.indexOf(tag, j + 1);
                i = end < 0 ? n : end + tag.size();
            } else {
                i = j;
            }
        } else if (IsWordChar(c)) {
            const qsizetype wordStart = i;
            while (i < n && IsWordChar(AScript.at(i)))
                ++i;
            const QString word = AScript.mid(wordStart, i - wordStart).toUpper();
            if (triggerState < 0) {
                words << word;
                triggerState = TriggerState(words);
            } else if (triggerState == 1) {
                // CASE counts because it also closes with END. In "begin set x = case when y then
                // 1 end; end;" the depth goes 1, 2, 1 at the first ";", which stays inside, then 0
                // at the last END, so the final ";" splits.
                if (word == QLatin1String("BEGIN") || word == QLatin1String("CASE"))
                    ++depth;
                else if (word == QLatin1String("END") && depth > 0)
                    --depth;
            }
        } else if (c == QLatin1Char(';')) {
            if (triggerState == 1 && depth > 0) {
                ++i;
            } else {
                finish(i);
                ++i;
            }
        } else {
            ++i;
        }
    }
    // The last statement needs no ";". After a final ";" start equals n and nothing is left to
    // add.
    if (start < n)
        finish(n);
    return result;
}

QString SchemaScript(const TQyrSqlDialect& ADialect)
{
    const QString path = ADialect.SchemaResource();
    if (path.isEmpty())
        throw EQyrError(QStringLiteral("no schema script for this database"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EQyrError(QStringLiteral("schema script missing from the program: %1").arg(path));
    return QString::fromUtf8(file.readAll());
}

int ApplySchemaScript(TQyrDbCon& ACon, const QString& AScript)
{
    const QStringList statements = SplitSqlScript(AScript);
    // Begun outside the try block: when it raises because a transaction is open already, the
    // rollback below must not run, as it would undo the work of whoever opened that one.
    ACon.StartTransaction();
    try {
        QSqlDatabase db = ACon.MainDatabase();
        // A dialect may give a statement that silences notices. Its result is ignored and it is
        // not counted in the number returned.
        if (const QString quiet = ACon.Dialect().QuietScriptSql(); !quiet.isEmpty()) {
            QSqlQuery q(db);
            q.exec(quiet);
        }
        for (const QString& stmt : statements) {
            QSqlQuery query(db);
            if (!query.exec(stmt))
                throw EQyrError(SqlStatementErrorText(query.lastError(), stmt));
        }
        ACon.Commit();
    } catch (...) {
        ACon.Rollback();
        throw;
    }
    return int(statements.size());
}

int ApplySchema(TQyrDbCon& ACon)
{
    return ApplySchemaScript(ACon, SchemaScript(ACon.Dialect()));
}

int ApplySchemaFile(TQyrDbCon& ACon, const QString& APath)
{
    QFile file(APath);
    if (!file.exists())
        throw EQyrError(QStringLiteral("schema file not found: %1").arg(APath));
    if (!file.open(QIODevice::ReadOnly))
        throw EQyrError(QStringLiteral("schema file cannot be read: %1 (%2)").arg(APath, file.errorString()));
    QStringDecoder decoder(QStringDecoder::Utf8);
    // The decoder works only when its result is turned into a QString, so hasError means something
    // only after this line. Bad bytes therefore stop the file before any statement has run.
    const QString text = decoder.decode(file.readAll());
    if (decoder.hasError())
        throw EQyrError(QStringLiteral("schema file is not valid UTF-8: %1").arg(APath));
    return ApplySchemaScript(ACon, text);
}
