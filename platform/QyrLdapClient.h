#pragma once
// Directory searches over libldap: connect, bind, a search in pages (the
// paged-results control) and every entry read into memory. libldap is
// opened on first use (TQyrDynLib), so programs that never search do not
// load it.
//
// Binding: without a password the bind is anonymous; with one it goes over
// TLS, either ldaps:// or a StartTLS on ldap:// that must succeed (no simple
// bind with a password in the clear). Server certificates are verified
// (libldap's own settings, e.g. LDAPTLS_CACERT, name the trusted
// authorities). The password never appears in an error text.
//
// Errors: EQyrError naming the step (load, connect, StartTLS, bind, search)
// and libldap's message. Any thread; nothing is shared between searches.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

struct TQyrLdapBind
{
    QString Dn;
    QString Password;
};

enum class TQyrLdapScope : uint8_t { lsBase, lsOneLevel, lsSubtree };

struct TQyrLdapSearch
{
    QString Uri;            // ldap://host:port or ldaps://host:port
    QString Base;           // the search base DN
    QString Filter;         // RFC 4515 filter text
    QStringList Attributes; // empty: all user attributes
    TQyrLdapScope Scope = TQyrLdapScope::lsSubtree;
    int PageSize = 500;
    int TimeoutSec = 30;    // connect and each page
};

// One entry: its DN and its values by lower-case attribute name.
struct TQyrLdapEntry
{
    QString Dn;
    QHash<QString, QList<QByteArray>> Values;
};

struct TQyrLdapResult
{
    QStringList Attributes;  // as the search asked for them
    std::vector<TQyrLdapEntry> Rows;
};

class TQyrLdapClient
{
public:
    static TQyrLdapResult Search(const TQyrLdapSearch& ASearch, const TQyrLdapBind& ABind);
};
