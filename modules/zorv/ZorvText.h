#pragma once
// Pure text rules of the customer functions: tour numbers with a modulo-11
// check digit, formatted address numbers, the normal forms and score of the
// address-number search, GUID text of a 16-byte value and the split of a
// street line. No database, no interpreter.
//
// Errors: ZorvCheckDigit raises EQyrError ("'x' is not a valid integer
// value") for a character that is not a digit. Any thread.

#include <QByteArray>
#include <QString>

enum class TZorvCheckRule : uint8_t {
    crTour,     // c = 11 - r, last digit of c (r = 0 gives 1)
    crContract  // the same, but r = 0 gives 0
};

// n followed by its check digit when n has exactly four characters, else "".
QString ZorvNumber4To5(const QString& ANumber, TZorvCheckRule ARule);

// "zorv 123 456 789" of "123456789"; shorter texts give shorter groups.
QString ZorvAdrNr(const QString& ANumber);

// "&" written as "&amp;".
QString ZorvAnsi2Utf8(const QString& AText);

enum class TZorvNormalKind : uint8_t { nkFirstName, nkStreet, nkPlain };
// Lower case, a-z kept, umlauts and ß spelt out, everything else dropped; a
// blank, "-" or "." ends a first name; "strasse" becomes "str" in a street.
QString ZorvNormalForm(const QString& AText, TZorvNormalKind AKind);
// The leading digits of a house number.
QString ZorvLeadingDigits(const QString& AText);
// The percentage of one pair: 0 for equal texts, else d * 200 / (|a| + |b|)
// with d the edit distance ADistance.
double ZorvPairPercent(int ADistance, const QString& A, const QString& B);

// "{33221100-5544-7766-8899-AABBCCDDEEFF}" of the first 16 bytes (the first
// three groups little-endian); "" for fewer than 16 bytes.
QString ZorvGuidText(const QByteArray& ABytes);

// The street before the first digit (trimmed) and the house number from it on.
struct TZorvStreetSplit
{
    QString Street;
    QString HouseNumber;
};
TZorvStreetSplit ZorvSplitStreet(const QString& AText);
