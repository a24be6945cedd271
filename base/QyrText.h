#pragma once

// UTF-16 text helpers with the semantics scripts and stored data rely on:
// positions are 1-based and count UTF-16 code units, out-of-range arguments
// are clamped instead of failing, trimming removes every character up to
// and including the blank, and case mapping works one code unit at a time
// (so lengths and positions never shift; "ß" stays "ß").

#include <QChar>
#include <QString>
#include <QStringList>

// Up to ACount characters of S from 1-based AIndex. An index below 1 counts
// as 1; a count below 1 or an index past the end gives "".
QString Copy(const QString& S, int AIndex, int ACount);
// Everything of S from 1-based AIndex to the end.
QString CopyFrom(const QString& S, int AIndex);

// 1-based position of the first ASub in S at or after AOffset; 0 when none
// or when ASub is empty.
int Pos(const QString& ASub, const QString& S, int AOffset = 1);
// Same, comparing without regard to case.
int PosText(const QString& ASub, const QString& S, int AOffset = 1);
// 1-based position of the last ASub in S; 0 when none.
int LastPos(const QString& ASub, const QString& S);

// Removes up to ACount characters of S from 1-based AIndex; an index outside
// 1..length or a count below 1 removes nothing.
void Delete(QString& S, int AIndex, int ACount);
// Inserts ASub before 1-based AIndex (clamped to 1..length+1).
void Insert(const QString& ASub, QString& S, int AIndex);

// Remove every character <= ' ' (blanks and control characters) at both
// ends, at the start, or at the end.
QString Trim(const QString& S);
QString TrimLeft(const QString& S);
QString TrimRight(const QString& S);

// Case mapping one code unit at a time (QChar::toUpper / toLower).
QString UpperCase(const QString& S);
QString LowerCase(const QString& S);

// Equality and ordinal comparison without regard to case.
bool SameText(const QString& A, const QString& B);
int CompareText(const QString& A, const QString& B);
// Ordinal, case-sensitive comparison (<0, 0, >0).
int CompareStr(const QString& A, const QString& B);

// Comparisons in the German collation, as users expect a sorted list:
// "Äpfel" next to "Apfel". Texts that the collation calls equal are
// ordered by CompareText (CollateText) or CompareStr (CollateStr), so the
// result is 0 exactly when SameText (or ==) holds.
int CollateText(const QString& A, const QString& B);
int CollateStr(const QString& A, const QString& B);

bool StartsText(const QString& ASub, const QString& S);
bool EndsText(const QString& ASub, const QString& S);
bool ContainsText(const QString& S, const QString& ASub);

// Replace the first (or every, with AAll) AOld by ANew; with AIgnoreCase the
// search ignores case. An empty AOld changes nothing.
QString StringReplace(const QString& S, const QString& AOld, const QString& ANew, bool AAll,
                      bool AIgnoreCase = false);

// S enclosed in AQuote, every AQuote inside doubled.
QString QuotedStr(const QString& S, QChar AQuote = QLatin1Char('\''));
// The reverse of QuotedStr when S starts with AQuote (to the closing quote,
// or to the end when it is missing); otherwise S unchanged.
QString DequotedStr(const QString& S, QChar AQuote = QLatin1Char('\''));

QString StringOfChar(QChar C, int ACount);
// S for an error message that quotes data: as it is up to AMax characters,
// else its first AMax characters, "…" and its length ("… (8000 characters)").
QString ShortQuote(const QString& S, int AMax = 40);

// Lines of a text split at CR LF, CR or LF. A line break at the very end
// does not add an empty line; "" gives no line.
QStringList SplitLines(const QString& S);
// Each line followed by CR LF.
QString JoinLinesCrLf(const QStringList& ALines);

// CR LF as one text.
inline const QString& CrLf()
{
    static const QString s = QStringLiteral("\r\n");
    return s;
}
