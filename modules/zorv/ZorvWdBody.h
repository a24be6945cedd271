#pragma once
// The wire format of the document-management service: the resources, the
// search and update bodies, the success test of an answer and the storage
// location it carries, and where such a location lies on this machine.
//
// Names and values are written as JSON strings with their quotes and
// backslashes escaped, so no value can change the structure of a body; an
// unquoted value (numeric attributes) must be a JSON number, true, false or
// null. Errors: EQyrError naming the refused value or location. Any thread.

#include <QString>
#include <QStringList>

namespace ZorvWd {

inline const QString kSearchResource = QStringLiteral("windream.web.api/search/Search");
inline const QString kUpdateResource = QStringLiteral("/windream.web.api/documents/Update");

// The document id as it goes into a body: an integer, else EQyrError.
QString DocIdText(const QString& ADocId);
// One line; the document id unquoted.
QString SearchBody(const QString& ADocId);
// A value as the update body carries it: quoted and escaped with AQuote,
// else checked to be a bare JSON literal.
QString Value(const QString& AValue, bool AQuote);
// The update body (lines joined by CR LF) for one value and for a list of
// values already formed by Value.
QString UpdateBody(const QString& AName, const QString& AValue, const QString& ADocId);
QString UpdateBodyList(const QString& AName, const QStringList& AValues, const QString& ADocId);

// True when the answer holds "HasErrors": false exactly.
bool Succeeded(const QString& AAnswer);
// "M:" followed by the location of a search answer, doubled backslashes made
// single; "" when the field or its closing quote is missing.
QString Location(const QString& AAnswer);
// The local path of a location "M:\a\b.pdf": ADocFolder/a/b.pdf. Raises when
// no folder is set, when the location is not on M: or when its path leaves
// the folder.
QString LocalPath(const QString& ALocation, const QString& ADocFolder);

// The quoted values of a list such as 'A','B' (an unpaired last quote and
// everything outside the quotes ignored).
QStringList QuotedValues(const QString& AList);

}  // namespace ZorvWd
