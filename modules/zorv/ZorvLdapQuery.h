#pragma once
// The directory query text that scripts hold, turned into a search:
//
//   <LDAP://server[:port]/base>;filter;attr1,attr2;subtree|onelevel|base
//   SELECT attr1, attr2 FROM 'LDAP://server[:port]/base' [WHERE condition]
//
// A WHERE condition is made of attr = 'value' (also <>, <, <=, >, >=),
// joined by AND and OR, NOT and parentheses; values are quoted ('' for a
// quote) or bare words and numbers. Values are escaped for the filter
// except "*", which stays a wildcard. LDAPS:// gives a TLS connection.
// "ADsPath" among the attributes names the entry's own path.
//
// Errors: EQyrError "directory query: ..." naming what could not be read.
// Any thread.

#include "platform/QyrLdapClient.h"

#include <QString>

struct TZorvLdapQuery
{
    TQyrLdapSearch Search;
    QString Server;          // "LDAP://server:port", the start of ADsPath
    QStringList Columns;     // the attributes as written; empty: all
};

TZorvLdapQuery ZorvParseLdapQuery(const QString& AText);
