/*
 * Turns SQL with ":name" parameters into text with "?" placeholders, keeps the parameter values,
 * runs the statement through QSqlQuery and gives the rows out as a dataset, either buffered or
 * forward-only. SetSqlText scans the text and sizes the value list, the binding methods fill that
 * list, and RunStatement sends the values by position when the statement runs. FillDataSet then
 * converts driver values by a type letter per field. A forward-only dataset reads through a
 * pointer to the statement's own query, so that pointer has to be cleared before the query is
 * destroyed.
 */
#include "sql/QyrParams.h"

#include "base/QyrError.h"
#include "base/QyrText.h"
#include "base/QyrTypes.h"
#include "platform/QyrSqlDriver.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>

#include <algorithm>

namespace {

// Unlike IsNameChar this accepts "$", because it judges the character before an "E" or "$": in
// a$b$ the dollar belongs to an identifier and must not open a dollar-quoted string.
bool IsIdentChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'$';
}

// A digit cannot start a name, so the colon in [1:30] stays plain text.
bool IsNameStart(QChar c)
{
    return c.isLetter() || c == u'_';
}

bool IsNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

// A comment that holds something like ":name" would be taken for a parameter
// by drivers that rescan the text, so such comments are dropped from the text
// that is prepared.
bool LooksLikeParam(QStringView AText)
{
    // Looser than the scanner: the second colon of "a::b" also counts here. That costs no more
    // than a dropped comment. A text shorter than two characters gives false.
    for (qsizetype i = 0; i + 1 < AText.size(); ++i) {
        if (AText[i] == u':' && IsNameStart(AText[i + 1]))
            return true;
    }
    return false;
}

// A null that still carries the string type. It marks parameters that were not set or were set to
// NULL, while nulls in result rows are plain QVariant().
QVariant NullValue()
{
    return QVariant(QMetaType(QMetaType::QString));
}

QString ListIndexError(int AIndex)
{
    return QStringLiteral("List index out of bounds (%1)").arg(AIndex);
}

// "yyyy-MM-dd[ |T]HH:mm[:ss[.fff...]]" or "yyyy-MM-dd" as local wall time.
QVariant ParseStoredDateTime(const QString& AText)
{
    static const QRegularExpression rx(QStringLiteral(
        "^\\s*(\\d{4})-(\\d{1,2})-(\\d{1,2})(?:[ T](\\d{1,2}):(\\d{2})(?::(\\d{2})(?:[.,](\\d+))?)?)?\\s*$"));
    const QRegularExpressionMatch m = rx.match(AText);
    // Text of another shape, for example with a zone suffix, is handed back as a string, so a
    // reader of a 'D' field must be ready for a QString.
    if (!m.hasMatch())
        return AText;
    const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    int ms = 0;
    // Pads and cuts the fraction to three digits: "5" becomes "500" and "123456" becomes "123", so
    // further digits are cut off and not rounded.
    if (m.capturedLength(7) > 0)
        ms = (m.captured(7) + QStringLiteral("00")).left(3).toInt();
    // Groups that did not take part in the match are empty and convert to 0, so a date alone gets
    // midnight.
    const QTime t(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), ms);
    // The pattern checks digits but not ranges: "2024-13-01" matches and is stopped here, then
    // stays text.
    if (!d.isValid() || !t.isValid())
        return AText;
    return QDateTime(d, t, Qt::LocalTime);
}

// True when ConvertValue would give AValue back as it is: integers held as
// qlonglong, F and C as double, and anything of a letter it leaves alone.
bool HasLetterType(const QVariant& AValue, QChar ALetter)
{
    // Has to agree with ConvertValue. A wrong true would leave a value in the wrong type, whereas
    // a wrong false merely costs a call.
    switch (ALetter.unicode()) {
    case u'D': return false;
    case u'I': return AValue.metaType().id() == QMetaType::LongLong;
    case u'F':
    case u'C': return AValue.metaType().id() == QMetaType::Double;
    default: return true;
    }
}

// A value that cannot be converted comes back unchanged, so the letter does not guarantee the type
// of the result.
QVariant ConvertValue(QVariant AValue, QChar ALetter)
{
    switch (ALetter.unicode()) {
    case u'D':
        if (AValue.metaType().id() == QMetaType::QDateTime) {
            const QDateTime dt = AValue.toDateTime();
            // UTC and fixed-offset times are shifted to local time, so that date-times from a
            // driver agree with those parsed from text.
            return dt.timeSpec() == Qt::LocalTime ? dt : dt.toLocalTime();
        }
        if (AValue.metaType().id() == QMetaType::QDate)
            return QDateTime(AValue.toDate(), QTime(0, 0), Qt::LocalTime);
        if (AValue.metaType().id() == QMetaType::QString)
            return ParseStoredDateTime(AValue.toString());
        return AValue;
    case u'I': {
        // The usual integer types without the general conversion.
        switch (AValue.metaType().id()) {
        case QMetaType::LongLong: return AValue;
        // The direct cast is valid because the type id was just checked; a new case needs the
        // pointer type that matches its id.
        case QMetaType::Int: return QVariant(qlonglong(*static_cast<const int*>(AValue.constData())));
        default: break;
        }
        bool ok = false;
        const qlonglong v = AValue.toLongLong(&ok);
        return ok ? QVariant(v) : AValue;
    }
    case u'F':
    case u'C': {
        bool ok = false;
        const double v = AValue.toDouble(&ok);
        if (ok)
            return v;
        if (ALetter == u'C') {
            // money texts such as "$1,234.56" or "-$3.00"
            QString digits;
            for (QChar c : AValue.toString()) {
                if (c.isDigit() || c == u'.' || c == u'-')
                    digits += c;
            }
            // For "$1,234.56" digits is "1234.56". If nothing usable is left, as with "n/a", the
            // conversion fails and the text is returned unchanged.
            const double m = digits.toDouble(&ok);
            if (ok)
                return m;
        }
        return AValue;
    }
    default:
        return AValue;
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Parameter scanner

TQyrSqlParamScan ScanSqlParams(const QString& ASql, bool ABackslashEscapes)
{
    // One pass that copies the text and swaps parameters for "?". For "a = :x or b = :Y or c = :X"
    // Names becomes {x, Y} and Occurrences {0, 1, 0}: one entry per placeholder, pointing at the
    // shared value.
    TQyrSqlParamScan scan;
    QHash<QString, int> index;   // lower-case name → index into Names
    const qsizetype n = ASql.size();
    QString& out = scan.Sql;
    out.reserve(n);
    qsizetype i = 0;
    while (i < n) {
        const QChar c = ASql[i];
        // Quoted text is copied whole, so a colon within it is not taken for a parameter. The "E"
        // prefix counts when it stands alone; in nameE'..' it is the end of a longer word.
        if (c == u'\'' || c == u'"' || c == u'`') {
            // E'..' strings (PostgreSQL) take backslash escapes, MySQL's strings all do.
            const bool backslash = (ABackslashEscapes && c != u'`') ||
                                   (c == u'\'' && i > 0 && (ASql[i - 1] == u'E' || ASql[i - 1] == u'e') &&
                                    (i < 2 || !IsIdentChar(ASql[i - 2])));
            qsizetype j = i + 1;
            while (j < n) {
                // Skips the escaped character too, so \' does not end the string. If the backslash
                // is the last character, j goes past n and is clamped after the loop.
                if (backslash && ASql[j] == u'\\') {
                    j += 2;
                    continue;
                }
                if (ASql[j] == c) {
                    // A doubled quote stands for one quote inside the literal: 'it''s' is a single
                    // string.
                    if (j + 1 < n && ASql[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            // Steps over the closing quote; for an unterminated string the rest of the text is
            // taken.
            j = qMin(j + 1, n);
            out += QStringView(ASql).mid(i, j - i);
            i = j;
        } else if (c == u'-' && i + 1 < n && ASql[i + 1] == u'-') {
            qsizetype j = ASql.indexOf(u'\n', i);
            if (j < 0)
                j = n;
            const QStringView comment = QStringView(ASql).mid(i, j - i);
            // The newline is not part of the comment and is copied by the next turn of the loop,
            // so the code after it stays on its own line.
            out += LooksLikeParam(comment) ? QStringView(u" ") : comment;
            i = j;
        } else if (c == u'/' && i + 1 < n && ASql[i + 1] == u'*') {
            qsizetype j = ASql.indexOf(QStringLiteral("*/"), i + 2);
            j = j < 0 ? n : j + 2;
            const QStringView comment = QStringView(ASql).mid(i, j - i);
            out += LooksLikeParam(comment) ? QStringView(u" ") : comment;
            i = j;
        } else if (c == u'$' && (i == 0 || !IsIdentChar(ASql[i - 1]))) {
            // $tag$ ... $tag$ (tag empty or an identifier)
            qsizetype j = i + 1;
            if (j < n && IsNameStart(ASql[j]) && !ASql[j].isDigit()) {
                while (j < n && IsNameChar(ASql[j]))
                    ++j;
            }
            // "$$" and "$body$" get here with j on the second dollar. "$1" does not, so its dollar
            // is copied as plain text and scanning goes on behind it.
            if (j < n && ASql[j] == u'$') {
                const QString tag = ASql.mid(i, j - i + 1);
                qsizetype end = ASql.indexOf(tag, j + 1);
                // Without a closing tag the rest of the text counts as quoted.
                end = end < 0 ? n : end + tag.size();
                out += QStringView(ASql).mid(i, end - i);
                i = end;
            } else {
                out += c;
                ++i;
            }
        } else if (c == u':') {
            if (i + 1 < n && ASql[i + 1] == u':') {
                // "::" cast; a run of colons stays as it is
                qsizetype j = i;
                // The whole run has to be taken at once, or the last colon in "x::int" would be
                // read as the start of a parameter "int".
                while (j < n && ASql[j] == u':')
                    ++j;
                out += QStringView(ASql).mid(i, j - i);
                i = j;
            } else if (i + 1 < n && IsNameStart(ASql[i + 1])) {
                qsizetype j = i + 1;
                while (j < n && IsNameChar(ASql[j]))
                    ++j;
                const QString name = ASql.mid(i + 1, j - i - 1);
                const QString key = name.toLower();
                // Names are matched by their lower-case form, so ":Id" and ":ID" share one value;
                // Names keeps the spelling that came first.
                auto it = index.find(key);
                if (it == index.end()) {
                    it = index.insert(key, int(scan.Names.size()));
                    scan.Names << name;
                }
                scan.Occurrences << it.value();
                out += u'?';
                i = j;
            } else {
                // A colon with no name behind it, as in ":=", is ordinary text.
                out += c;
                ++i;
            }
        } else {
            out += c;
            ++i;
        }
    }
    return scan;
}

// ---------------------------------------------------------------------------
// TQyrDataSet

QString TQyrDataSet::FieldName(int AIndex) const
{
    return AIndex >= 0 && AIndex < FFields.size() ? FFields[AIndex].Name : QString();
}

int TQyrDataSet::FieldIndex(const QString& AName) const
{
    // With duplicate column names the first one wins; the others can be reached by index.
    for (int i = 0; i < FFields.size(); ++i) {
        if (FFields[i].Name.compare(AName, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QChar TQyrDataSet::FieldLetter(int AIndex) const
{
    // Out of range gives 'S', a letter for which ConvertValue leaves values alone. Value() throws
    // in that case instead.
    return AIndex >= 0 && AIndex < FFields.size() ? FFields[AIndex].Letter : QChar(u'S');
}

int TQyrDataSet::FieldSize(int AIndex) const
{
    return AIndex >= 0 && AIndex < FFields.size() ? FFields[AIndex].Size : -1;
}

void TQyrDataSet::CheckBuffered() const
{
    if (FForward)
        throw EQyrError("forward-only result: it reads each row once, in order");
}

void TQyrDataSet::First()
{
    // A forward-only result accepts First() while it still stands on its first row, so a loop that
    // begins with First() works in both modes.
    if (FForward && (FSkipped > 0 || !FBof))
        CheckBuffered();
    FRow = 0;
    FBof = true;
    FEof = FRows.isEmpty();
}

void TQyrDataSet::Last()
{
    CheckBuffered();
    // FEof is set although the last row stays current and readable. An empty result has both FBof
    // and FEof set.
    FRow = FRows.isEmpty() ? 0 : int(FRows.size()) - 1;
    FEof = true;
    FBof = FRows.isEmpty();
}

// Reads the next row into FRows[0], through the dialect while FDirect is set and otherwise through
// the driver. At the end or on an error the cursor is finished and cleared, so a later call
// returns false without touching the query.
bool TQyrDataSet::FetchRow()
{
    if (!FCursor)
        return false;
    if (FDirect) {
        // The row's list is reused; a copy that a caller still holds
        // (RowValues) keeps its values.
        QList<QVariant>& row = FRows[0];
        // A row that a caller still holds gets a fresh list rather than a
        // copy of its values, which would all be overwritten.
        if (!row.isDetached())
            row = QList<QVariant>(row.size());
        int got = -1;
        try {
            got = FDialect->NextRow(*FCursor, row);
        } catch (...) {
            FCursor->finish();
            FCursor = nullptr;
            throw;
        }
        if (got == 0) {
            FCursor->finish();
            FCursor = nullptr;
            return false;
        }
        if (got > 0) {
            for (int i = 0; i < row.size(); ++i) {
                QVariant& v = row[i];
                // Nulls stay null, and values that already have the right type stay in place,
                // which saves moving them out and back.
                if (!v.isNull() && !HasLetterType(v, FFields[i].Letter))
                    v = ConvertValue(std::move(v), FFields[i].Letter);
            }
            return true;
        }
        // A negative answer means the dialect did not deliver the row. The driver reads it below,
        // and direct reading stays off for the rest of this result.
        FDirect = false;
    }
    if (!FCursor->next()) {
        // The error has to be read before finish(), which clears it. Without an error, a failed
        // next() is simply the end of the rows.
        const QSqlError error = FCursor->lastError();
        FCursor->finish();
        FCursor = nullptr;
        if (error.isValid())
            throw EQyrError(SqlErrorText(error));
        return false;
    }
    // The row's list is reused; a copy that a caller still holds (RowValues)
    // keeps its values.
    const int count = int(FFields.size());
    // The list is created when a row has really arrived; FillDataSet relies on FRows staying empty
    // for an empty result.
    if (FRows.isEmpty())
        FRows.emplace_back();
    QList<QVariant>& row = FRows[0];
    // A row that a caller still holds gets a fresh list rather than a copy
    // of its values, which would all be overwritten.
    if (row.isDetached())
        row.resize(count);
    else
        row = QList<QVariant>(count);
    for (int i = 0; i < count; ++i)
        row[i] = FCursor->isNull(i) ? QVariant() : ConvertValue(FCursor->value(i), FFields[i].Letter);
    return true;
}

// Returns 1 for a row, 0 at the end and -1 when rows cannot be read this way. OpenForward has
// already fetched the first row, so the bytes start with the row after it.
int TQyrDataSet::NextBytes(TQyrSqlDialect::TRowBytes& ABytes)
{
    if (!FForward || FEof || !FCursor || !FDialect || FBytes < 0)
        return -1;
    // FBytes holds the dialect's answer for this result: 0 is not asked yet, 1 is yes and -1 is
    // no. Close() sets it back to 0.
    if (FBytes == 0) {
        FBytes = FDialect->ReadsRowBytes(*FCursor) ? 1 : -1;
        if (FBytes < 0)
            return -1;
        // The values of the row before are not those of the rows read so.
        if (!FRows.isEmpty())
            FRows[0] = QList<QVariant>(FFields.size());
    }
    int got = 0;
    try {
        got = FDialect->NextRowBytes(*FCursor, ABytes);
    } catch (...) {
        FCursor->finish();
        FCursor = nullptr;
        FEof = true;
        throw;
    }
    if (got == 0) {
        FCursor->finish();
        FCursor = nullptr;
        FEof = true;
        return 0;
    }
    // Counting the row makes a later First() throw, just as after Next().
    ++FSkipped;
    FBof = false;
    return 1;
}

void TQyrDataSet::Next()
{
    if (FForward) {
        // If FetchRow throws, FEof is still false, but the cursor is gone, so the following Next()
        // reports the end.
        if (!FEof && FetchRow()) {
            ++FSkipped;
            FBof = false;
        } else {
            FEof = true;
        }
        return;
    }
    if (FRow + 1 < FRows.size()) {
        ++FRow;
        FBof = false;
        FEof = false;
    } else {
        // FRow does not move past the last row, so after the end that row is still what CurrentRow
        // returns.
        FEof = true;
    }
}

void TQyrDataSet::Prior()
{
    // On the first row of a forward-only result Prior() does nothing but confirm FBof; later it
    // throws.
    if (FForward && !FBof)
        CheckBuffered();
    if (FRow > 0 && !FRows.isEmpty()) {
        --FRow;
        FEof = false;
        FBof = false;
    } else {
        FBof = true;
    }
}

bool TQyrDataSet::MoveTo(int ARow)
{
    if (FForward) {
        // Moving to the row that is already current is allowed even in a forward-only result;
        // other targets throw.
        if (ARow == RecNo() && ARow >= 0)
            return true;
        CheckBuffered();
    }
    if (ARow < 0 || ARow >= FRows.size())
        return false;
    FRow = ARow;
    FBof = ARow == 0;
    FEof = false;
    return true;
}

// The reference points into FRows: Close() ends it, and a forward-only result puts the next row in
// the same place. Copy the list to keep a row.
const QList<QVariant>& TQyrDataSet::CurrentRow() const
{
    if (FRows.isEmpty() || FRow < 0 || FRow >= FRows.size())
        throw EQyrError("no current record");
    return FRows[FRow];
}

QVariant TQyrDataSet::Value(int AField) const
{
    if (AField < 0 || AField >= FFields.size())
        throw EQyrError(ListIndexError(AField));
    return CurrentRow()[AField];
}

QVariant TQyrDataSet::Value(const QString& AFieldName) const
{
    const int ix = FieldIndex(AFieldName);
    if (ix < 0)
        throw EQyrError(QStringLiteral("field not found: %1").arg(AFieldName));
    return CurrentRow()[ix];
}

void TQyrDataSet::AssignRows(const TQyrDataSet& AFieldsOf, QList<QList<QVariant>> ARows)
{
    // Close() clears this dataset's fields before they are copied, so AFieldsOf must be another
    // dataset. The rows are taken without conversion, and each needs a value per field because
    // Value() checks the index against FFields.
    Close();
    FFields = AFieldsOf.FFields;
    FRows = std::move(ARows);
    FActive = true;
    First();
}

QList<QList<QVariant>> TQyrDataSet::TakeRows()
{
    // The rows are moved out first because Close() clears them; the fields are lost, so copy them
    // beforehand if they are still needed.
    QList<QList<QVariant>> rows = std::move(FRows);
    Close();
    return rows;
}

void TQyrDataSet::Close()
{
    // finish() ends the result but leaves the query prepared for another run. The query belongs to
    // TQyrParams and is not deleted here.
    if (FCursor)
        FCursor->finish();
    FCursor = nullptr;
    FDirect = false;
    FBytes = 0;
    FForward = false;
    FSkipped = 0;
    FActive = false;
    FFields.clear();
    FRows.clear();
    FRow = 0;
    FEof = true;
    FBof = true;
}

// ---------------------------------------------------------------------------
// TQyrParams

TQyrParams::TQyrParams(IQyrStatementConnection* ACon, const QString& AName, TQyrQueryType AType, bool ACallerOwned)
    : FName(AName), FQyrDbCon(ACon), FType(AType), FCallerOwned(ACallerOwned)
{
}

TQyrParams::~TQyrParams()
{
    ReleaseQuery();
    if (FCallerOwned && FQyrDbCon)
        FQyrDbCon->StatementGone(this);
}

void TQyrParams::Reset(const QString& AName, TQyrQueryType AType)
{
    // Clears the cursor and destroys the query, so the Close() that follows has no query left to
    // finish.
    ReleaseQuery();
    FDataSet.Close();
    FName = AName;
    FType = AType;
    FSql.clear();
    FScan = TQyrSqlParamScan();
    FValues.clear();
}

void TQyrParams::SetSqlText(const QString& ASql)
{
    // Setting the same text again keeps the prepared query, the open result and the bound values.
    // A null text goes on, since QString treats null and empty as equal.
    if (ASql == FSql && !ASql.isNull())
        return;
    ReleaseQuery();
    FDataSet.Close();
    FSql = ASql;
    FScan = ScanSqlParams(ASql, FQyrDbCon && FQyrDbCon->Dialect().BackslashEscapes());
    // Keeps FValues as long as FScan.Names, which CheckIndex depends on. A parameter that is not
    // bound runs as NULL.
    FValues = QList<QVariant>(FScan.Names.size(), NullValue());
}

// The row last read stays readable in a forward-only dataset, but with the cursor gone its next
// Next() reports the end.
void TQyrParams::ReleaseQuery()
{
    FDataSet.FCursor = nullptr;   // a forward-only result ends with its statement
    FQuery.reset();
    FQueryConnection.clear();
    FPrepared = false;
    FRanPrepared = false;
    FColumns.clear();
    FColumnsMark = {};
}

QSqlDatabase TQyrParams::TargetDatabase() const
{
    if (!FQyrDbCon)
        throw EQyrError(QStringLiteral("the connection of statement \"%1\" is closed").arg(FName));
    // A reader takes the place of the statement's own connection and query type here; the dialect
    // still comes from FQyrDbCon.
    if (FReader)
        return FReader->StatementDatabase(TQyrQueryType::qtMain);
    return FQyrDbCon->StatementDatabase(FType);
}

QSqlQuery& TQyrParams::EnsureQuery(const QSqlDatabase& ADb, bool APrepare)
{
    // The query is tied to one connection. If the target has another name now, the old query is
    // dropped and the text is prepared again when needed.
    if (!FQuery || FQueryConnection != ADb.connectionName()) {
        ReleaseQuery();
        FQuery = std::make_unique<QSqlQuery>(ADb);
        // Rows are read here with next() alone, so the driver need not keep those already passed.
        // This has to be set before the query is prepared or run.
        FQuery->setForwardOnly(true);
        FQueryConnection = ADb.connectionName();
    }
    if (APrepare && !FPrepared) {
        // A statement prepared anew may change its columns.
        FColumns.clear();
        FColumnsMark = {};
        if (!FQuery->prepare(FScan.Sql)) {
            // The message is built first because ReleaseQuery destroys the query that holds the
            // error.
            const QString err = SqlStatementErrorText(FQuery->lastError(), FSql);
            ReleaseQuery();
            throw EQyrError(err);
        }
        FPrepared = true;
    }
    return *FQuery;
}

QVariantList TQyrParams::PositionalValues() const
{
    QVariantList values;
    values.reserve(FScan.Occurrences.size());
    // Repeats a value for each place it is used: with Occurrences {0, 1, 0} and values {5, 7} the
    // result is 5, 7, 5.
    for (int ix : FScan.Occurrences)
        values << FValues[ix];
    return values;
}

void TQyrParams::Prepare()
{
    if (FSql.trimmed().isEmpty())
        throw EQyrError("SQL text is empty");
    // Throws when there is no connection, so FQyrDbCon can be used below without a check.
    const QSqlDatabase db = TargetDatabase();
    // PostgreSQL and others prepare only statements with parameters on the
    // server (no DDL); those without are checked when they run.
    if (Count() > 0 || FQyrDbCon->Dialect().PreparesWithoutParams())
        EnsureQuery(db, true);
}

void TQyrParams::CheckIndex(int AIndex) const
{
    if (AIndex < 0 || AIndex >= FValues.size())
        throw EQyrError(ListIndexError(AIndex));
}

int TQyrParams::ParamIndex(const QString& AName) const
{
    for (int i = 0; i < FScan.Names.size(); ++i) {
        // Ignores case just as the scanner does, so at most one name can match.
        if (FScan.Names[i].compare(AName, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

int TQyrParams::IndexOrThrow(const QString& AName) const
{
    const int ix = ParamIndex(AName);
    if (ix < 0)
        throw EQyrError(QStringLiteral("parameter not found: %1").arg(AName));
    return ix;
}

QString TQyrParams::GetParamName(int AIndex) const
{
    CheckIndex(AIndex);
    return FScan.Names[AIndex];
}

QString TQyrParams::GetParamNameAndValue(int AIndex) const
{
    CheckIndex(AIndex);
    const QVariant& v = FValues[AIndex];
    // NULL and an empty string look the same in this text: "name = ".
    return FScan.Names[AIndex] + QStringLiteral(" = ") + (v.isNull() ? QString() : v.toString());
}

QVariant TQyrParams::ParamValue(int AIndex) const
{
    CheckIndex(AIndex);
    return FValues[AIndex];
}

void TQyrParams::Bind(int AIndex, const QVariant& AValue)
{
    CheckIndex(AIndex);
    // Stores the value without sending it; RunStatement passes it on, so values can change between
    // runs without a new prepare.
    FValues[AIndex] = AValue;
}

// The unnamed flag has no effect; it is there for callers that pass it.
void TQyrParams::ParamAsString(int AIndex, const QString& AValue, bool)
{
    // An empty text is an empty string, not NULL, on every driver.
    Bind(AIndex, AValue.isNull() ? QVariant(QString(QStringLiteral(""))) : QVariant(AValue));
}

void TQyrParams::ParamAsString(const QString& AName, const QString& AValue, bool AOraClob)
{
    ParamAsString(IndexOrThrow(AName), AValue, AOraClob);
}

void TQyrParams::ParamAsInteger(int AIndex, qint64 AValue) { Bind(AIndex, QVariant(qlonglong(AValue))); }
void TQyrParams::ParamAsInteger(const QString& AName, qint64 AValue) { ParamAsInteger(IndexOrThrow(AName), AValue); }
void TQyrParams::ParamAsFloat(int AIndex, double AValue) { Bind(AIndex, QVariant(AValue)); }
void TQyrParams::ParamAsFloat(const QString& AName, double AValue) { ParamAsFloat(IndexOrThrow(AName), AValue); }
void TQyrParams::ParamAsCurrency(int AIndex, TQyrCurrency AValue) { Bind(AIndex, QVariant(AValue.ToDouble())); }
void TQyrParams::ParamAsCurrency(const QString& AName, TQyrCurrency AValue)
{
    ParamAsCurrency(IndexOrThrow(AName), AValue);
}

void TQyrParams::ParamAsDateTime(int AIndex, const QDateTime& AValue)
{
    if (!AValue.isValid()) {
        Bind(AIndex, NullValue());
        return;
    }
    // Sent as local wall time in text, the form ParseStoredDateTime reads back. 10:00 UTC on a
    // machine two hours ahead is sent as "12:00:00.000".
    const QDateTime local = AValue.timeSpec() == Qt::LocalTime ? AValue : AValue.toLocalTime();
    Bind(AIndex, QVariant(local.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"))));
}

void TQyrParams::ParamAsDateTime(const QString& AName, const QDateTime& AValue)
{
    ParamAsDateTime(IndexOrThrow(AName), AValue);
}

void TQyrParams::ParamNull(int AIndex) { Bind(AIndex, NullValue()); }
void TQyrParams::ParamNull(const QString& AName) { ParamNull(IndexOrThrow(AName)); }
void TQyrParams::SetValue(int AIndex, const QString& AValue) { ParamAsString(AIndex, AValue); }

void TQyrParams::FillDataSet(QSqlQuery& AQuery, bool AForward)
{
    FDataSet.Close();
    const TQyrSqlDialect& dialect = FQyrDbCon->Dialect();
    // A statement run again and again (a loader's query per key) asks for
    // its columns only when they may have changed.
    const TQyrSqlDialect::TColumnsMark mark =
        FRanPrepared ? dialect.ColumnsMark(AQuery) : TQyrSqlDialect::TColumnsMark();
    // The saved columns are reused when the dialect gives a known mark equal to that of the
    // previous run; otherwise they are read again. EnsureQuery drops them on a new prepare.
    if (mark.Known() && mark == FColumnsMark) {
        FDataSet.FFields = FColumns;
    } else {
        const QSqlRecord rec = AQuery.record();
        const QList<QChar> letters = dialect.FieldLetters(AQuery);
        for (int i = 0; i < rec.count(); ++i)
            FDataSet.FFields << TQyrDataSet::Field{rec.field(i).name(), letters.value(i, u'S'), rec.field(i).length()};
        FColumnsMark = mark;
        FColumns = mark.Known() ? FDataSet.FFields : QList<TQyrDataSet::Field>();
    }
    if (AForward) {
        FDataSet.FForward = true;
        FDataSet.FCursor = &AQuery;
        FDataSet.FDialect = &dialect;
        // FDirect is still false after Close(), so this first row comes from the driver. Setting
        // FDirect earlier would send it to the dialect.
        FDataSet.FetchRow();
        // The driver has read the first row already; the dialect may read the others.
        FDataSet.FDirect = !FDataSet.FRows.isEmpty();
        FDataSet.FActive = true;
        FDataSet.FRow = 0;
        FDataSet.FBof = true;
        FDataSet.FEof = FDataSet.FRows.isEmpty();
        return;
    }
    const int count = int(FDataSet.FFields.size());
    while (AQuery.next()) {
        QList<QVariant> row;
        row.reserve(count);
        for (int i = 0; i < count; ++i)
            row << (AQuery.isNull(i) ? QVariant() : ConvertValue(AQuery.value(i), FDataSet.FFields[i].Letter));
        FDataSet.FRows << std::move(row);
    }
    // A row the driver could not fetch is an error, not the end of the rows.
    const QSqlError error = AQuery.lastError();
    // Runs after lastError() was read, since finish() clears the error.
    AQuery.finish();
    if (error.isValid()) {
        // Rows read before the error are dropped, so a caller does not see a partial result.
        FDataSet.Close();
        throw EQyrError(SqlStatementErrorText(error, FSql));
    }
    FDataSet.FActive = true;
    FDataSet.First();
}

QSqlQuery& TQyrParams::RunStatement()
{
    const QSqlDatabase db = TargetDatabase();
    const bool hasParams = Count() > 0;
    QSqlQuery& q = EnsureQuery(db, hasParams);
    // Without parameters the driver prepares the text anew at every run.
    FRanPrepared = hasParams;
    bool ok;
    if (hasParams) {
        const QVariantList values = PositionalValues();
        // The order matches the "?" marks, as both come from Occurrences.
        for (int i = 0; i < values.size(); ++i)
            q.bindValue(i, values[i]);
        ok = q.exec();
    } else {
        // Runs the text as it was given, with its comments, because there are no placeholders to
        // fill.
        ok = q.exec(FSql);
    }
    if (!ok) {
        const QString err = SqlStatementErrorText(q.lastError(), FSql);
        q.finish();
        throw EQyrError(err);
    }
    return q;
}

TQyrDataSet* TQyrParams::Open()
{
    // The old result has to end first, because the new run may use the same query.
    FDataSet.Close();
    if (FSql.trimmed().isEmpty())
        throw EQyrError("SQL text is empty");
    // The log queue is emptied before the statement runs, so the read comes after what was waiting
    // there.
    if (FType == TQyrQueryType::qtLog && FQyrDbCon)
        FQyrDbCon->FlushLogQueue();
    FillDataSet(RunStatement());
    return &FDataSet;
}

void TQyrParams::SetReader(IQyrStatementConnection* AReader)
{
    if (AReader == FReader)
        return;
    // The current query belongs to the old target, so it is released before the switch; the text
    // and values stay.
    Close();
    FReader = AReader;
}

TQyrDataSet* TQyrParams::OpenForward()
{
    FDataSet.Close();
    if (FSql.trimmed().isEmpty())
        throw EQyrError("SQL text is empty");
    if (FType == TQyrQueryType::qtLog && FQyrDbCon)
        FQyrDbCon->FlushLogQueue();
    // The dataset goes on reading from this statement's query, so closing the statement or giving
    // it a new text ends the result.
    FillDataSet(RunStatement(), true);
    return &FDataSet;
}

int TQyrParams::Execute()
{
    if (FSql.trimmed().isEmpty())
        throw EQyrError("SQL text is empty");
    if (FType == TQyrQueryType::qtLog) {
        if (!FQyrDbCon)
            TargetDatabase();   // raises
        // Log statements go to the connection with text and values and do not use this object's
        // query. The text with "?" is sent when there are parameters to fill.
        return FQyrDbCon->ExecuteLog({Count() > 0 ? FScan.Sql : FSql, PositionalValues(), FSql}, FLogFailure);
    }
    QSqlQuery& q = RunStatement();
    int rows = 0;
    // For a statement that returns rows the result is their count, found by reading through them.
    if (q.isSelect()) {
        while (q.next())
            ++rows;
    } else {
        // The driver reports -1 when the number is unknown; callers get 0.
        rows = qMax(0, q.numRowsAffected());
    }
    q.finish();
    return rows;
}

void TQyrParams::Close()
{
    // Unlike Reset, this keeps the text and the bound values, so the next Open prepares again and
    // runs with the same parameters.
    FDataSet.Close();
    ReleaseQuery();
}

// ---------------------------------------------------------------------------
// Values as text

QString QyrDbValueText(const QVariant& v)
{
    // NULL gives an empty text, so callers that must tell it from an empty string have to check
    // the variant.
    if (v.isNull())
        return QString();
    const int type = v.metaType().id();
    if (type == QMetaType::QString)
        return *static_cast<const QString*>(v.constData());   // most fields: shared, not converted
    switch (type) {
    case QMetaType::LongLong: return QString::number(*static_cast<const qlonglong*>(v.constData()));
    case QMetaType::Int: return QString::number(*static_cast<const int*>(v.constData()));
    case QMetaType::QDateTime: return DateTimeToStr(DateTimeFromQDateTime(v.toDateTime()));
    case QMetaType::QDate: return DateToStr(DateTimeFromQDate(v.toDate()));
    case QMetaType::Double:
    case QMetaType::Float: return FloatToStr(v.toDouble());
    // The bytes are read as UTF-8; sequences that are not valid UTF-8 come out as replacement
    // characters, so binary data does not survive this.
    case QMetaType::QByteArray: return QString::fromUtf8(v.toByteArray());
    default: return v.toString();
    }
}
