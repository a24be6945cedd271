/*
 * Runs one directory search from start to end over function pointers looked up in libldap at run
 * time. The static Search entry point gets the loaded function table, builds a session on the
 * stack, connects and binds it, then reads page after page until the server hands back no more
 * cookie. A connection must be bound before it is searched, and its destructor closes it on
 * success and on exceptions alike. Entries are copied into Qt types as each page arrives, so
 * nothing in the result points into libldap memory. The function table and one global TLS option
 * are shared by the whole process; the rest belongs to a single call.
 */
#include "platform/QyrLdapClient.h"

#include "base/QyrError.h"
#include "platform/QyrDynLib.h"

// Hides the deprecated prototypes of ldap.h, so a decltype below can't name one of them by
// mistake.
#define LDAP_DEPRECATED 0
#include <ldap.h>

#include <sys/time.h>

#include <memory>
#include <mutex>

namespace {

// libldap, opened on the first search. ber_free lives in liblber, which
// libldap loads; the lookup through libldap's handle finds it there.
struct TLdap
{
    // The pointer types come from ldap.h, so calls are checked against the real signatures. The
    // pointers stand before Lib because members are initialised in order: they must be null before
    // Lib's initialiser names them.
    decltype(&ldap_initialize) Initialize = nullptr;
    decltype(&ldap_set_option) SetOption = nullptr;
    decltype(&ldap_start_tls_s) StartTls = nullptr;
    decltype(&ldap_sasl_bind_s) Bind = nullptr;
    decltype(&ldap_unbind_ext_s) Unbind = nullptr;
    decltype(&ldap_search_ext_s) SearchExt = nullptr;
    decltype(&ldap_create_page_control) CreatePageControl = nullptr;
    decltype(&ldap_parse_result) ParseResult = nullptr;
    decltype(&ldap_control_find) ControlFind = nullptr;
    decltype(&ldap_parse_pageresponse_control) ParsePageResponse = nullptr;
    decltype(&ldap_control_free) ControlFree = nullptr;
    decltype(&ldap_controls_free) ControlsFree = nullptr;
    decltype(&ldap_first_entry) FirstEntry = nullptr;
    decltype(&ldap_next_entry) NextEntry = nullptr;
    decltype(&ldap_get_dn) GetDn = nullptr;
    decltype(&ldap_first_attribute) FirstAttribute = nullptr;
    decltype(&ldap_next_attribute) NextAttribute = nullptr;
    decltype(&ldap_get_values_len) GetValuesLen = nullptr;
    decltype(&ldap_value_free_len) ValueFreeLen = nullptr;
    decltype(&ldap_memfree) MemFree = nullptr;
    decltype(&ldap_msgfree) MsgFree = nullptr;
    decltype(&ldap_err2string) Err2String = nullptr;
    decltype(&ber_free) BerFree = nullptr;
    // A new function needs both a pointer above and a pair here, with the exact exported name.
    TQyrDynLib Lib{QYR_LIBLDAP_SONAME,
                   "the LDAP library",
                   {{"ldap_initialize", Initialize},
                    {"ldap_set_option", SetOption},
                    {"ldap_start_tls_s", StartTls},
                    {"ldap_sasl_bind_s", Bind},
                    {"ldap_unbind_ext_s", Unbind},
                    {"ldap_search_ext_s", SearchExt},
                    {"ldap_create_page_control", CreatePageControl},
                    {"ldap_parse_result", ParseResult},
                    {"ldap_control_find", ControlFind},
                    {"ldap_parse_pageresponse_control", ParsePageResponse},
                    {"ldap_control_free", ControlFree},
                    {"ldap_controls_free", ControlsFree},
                    {"ldap_first_entry", FirstEntry},
                    {"ldap_next_entry", NextEntry},
                    {"ldap_get_dn", GetDn},
                    {"ldap_first_attribute", FirstAttribute},
                    {"ldap_next_attribute", NextAttribute},
                    {"ldap_get_values_len", GetValuesLen},
                    {"ldap_value_free_len", ValueFreeLen},
                    {"ldap_memfree", MemFree},
                    {"ldap_msgfree", MsgFree},
                    {"ldap_err2string", Err2String},
                    {"ber_free", BerFree}}};
};

const TLdap& Ldap()
{
    static TLdap ldap;
    if (!ldap.Lib.Load())
        throw EQyrError(ldap.Lib.Error());
    // Certificates are checked whatever a local ldap.conf says. A global
    // option: handles share the process's TLS context, which libldap builds
    // from the global settings (and LDAPTLS_* of the environment).
    static std::once_flag once;
    // Runs after Load because SetOption is null until then, and before any handle is created,
    // since new handles take over the global options.
    std::call_once(once, [] {
        int demand = LDAP_OPT_X_TLS_DEMAND;
        ldap.SetOption(nullptr, LDAP_OPT_X_TLS_REQUIRE_CERT, &demand);
    });
    return ldap;
}

// One connection, unbound and freed however the search ends.
class TSession
{
public:
    TSession(const TLdap& ALib, const TQyrLdapSearch& ASearch) : L(ALib), FSearch(ASearch) {}
    ~TSession()
    {
        // Unbind also frees the handle, even if no bind took place. FLd is still null when Connect
        // was never reached or Initialize failed.
        if (FLd)
            L.Unbind(FLd, nullptr, nullptr);
    }
    // A copy would unbind the same handle a second time.
    TSession(const TSession&) = delete;
    TSession& operator=(const TSession&) = delete;

    void Connect(const TQyrLdapBind& ABind)
    {
        const QByteArray uri = FSearch.Uri.toUtf8();
        // Initialize only parses the URI and makes the handle. An unreachable server therefore
        // shows up later, at StartTLS or at the bind.
        Check(L.Initialize(&FLd, uri.constData()), QStringLiteral("connect to ") + FSearch.Uri);
        int version = LDAP_VERSION3;
        // StartTLS and the paging control exist only in protocol version 3, which libldap does not
        // choose by itself.
        L.SetOption(FLd, LDAP_OPT_PROTOCOL_VERSION, &version);
        // Keeps libldap from following referrals to other servers on its own.
        L.SetOption(FLd, LDAP_OPT_REFERRALS, LDAP_OPT_OFF);
        timeval tv{FSearch.TimeoutSec, 0};
        L.SetOption(FLd, LDAP_OPT_NETWORK_TIMEOUT, &tv);
        L.SetOption(FLd, LDAP_OPT_TIMEOUT, &tv);
        const bool ldaps = FSearch.Uri.startsWith(QStringLiteral("ldaps://"), Qt::CaseInsensitive);
        if (!ABind.Password.isEmpty() && !ldaps)
            Check(L.StartTls(FLd, nullptr, nullptr), QStringLiteral("StartTLS with ") + FSearch.Uri);
        // A DN sent with an empty password can be accepted by a server as an anonymous bind, which
        // would look like a successful login. The DN is dropped so that case is openly anonymous.
        const QByteArray dn = ABind.Password.isEmpty() ? QByteArray() : ABind.Dn.toUtf8();
        QByteArray pw = ABind.Password.toUtf8();
        // cred points into pw, so pw must stay unchanged until Bind has returned.
        berval cred{static_cast<ber_len_t>(pw.size()), pw.data()};
        const int rc = L.Bind(FLd, dn.isEmpty() ? nullptr : dn.constData(), LDAP_SASL_SIMPLE, &cred, nullptr,
                              nullptr, nullptr);
        // Wiped before the check, because Check may throw.
        pw.fill('\0');
        Check(rc, QStringLiteral("bind to ") + FSearch.Uri + (dn.isEmpty() ? QString() : QStringLiteral(" as ") + ABind.Dn));
    }

    TQyrLdapResult Search()
    {
        TQyrLdapResult result;
        result.Attributes = FSearch.Attributes;
        std::vector<QByteArray> attrBytes;
        std::vector<char*> attrs;
        for (const QString& a : FSearch.Attributes)
            attrBytes.push_back(a.toUtf8());
        // attrs holds bare pointers into attrBytes, which must outlive the page loop. For "cn" and
        // "mail" the array is cn, mail, nullptr; the null marks its end.
        for (QByteArray& a : attrBytes)
            attrs.push_back(a.data());
        attrs.push_back(nullptr);
        const QByteArray base = FSearch.Base.toUtf8();
        const QByteArray filter = FSearch.Filter.toUtf8();
        const int scope = FSearch.Scope == TQyrLdapScope::lsBase       ? LDAP_SCOPE_BASE
                          : FSearch.Scope == TQyrLdapScope::lsOneLevel ? LDAP_SCOPE_ONELEVEL
                                                                       : LDAP_SCOPE_SUBTREE;
        berval cookie{0, nullptr};
        QByteArray cookieBytes;
        // With 1200 matches and a page size of 500, a server that fills its pages sends 500, 500
        // and 200 entries; the third answer has an empty cookie and ends the loop.
        do {
            LDAPControl* page = nullptr;
            // The control is not critical (the 0), so a server without paging may ignore it and
            // answer in one piece. No cookie comes back then, and the loop ends after one round.
            Check(L.CreatePageControl(FLd, FSearch.PageSize, cookieBytes.isEmpty() ? nullptr : &cookie, 0, &page),
                  QStringLiteral("paged search"));
            std::unique_ptr<LDAPControl, void (*)(LDAPControl*)> pageHolder(page, L.ControlFree);
            LDAPControl* controls[] = {page, nullptr};
            timeval tv{FSearch.TimeoutSec, 0};
            LDAPMessage* res = nullptr;
            const int rc = L.SearchExt(FLd, base.constData(), scope, filter.isEmpty() ? nullptr : filter.constData(),
                                       FSearch.Attributes.isEmpty() ? nullptr : attrs.data(), 0, controls, nullptr,
                                       &tv, 0, &res);
            // A failed search can still deliver a message, so it gets its owner before Check may
            // throw.
            std::unique_ptr<LDAPMessage, int (*)(LDAPMessage*)> resHolder(res, L.MsgFree);
            Check(rc, QStringLiteral("search of ") + FSearch.Base);
            ReadEntries(res, result);
            cookieBytes = NextCookie(res);
            // Rebuilt each round, since the assignment above replaced the buffer the old cookie
            // pointed to.
            cookie = berval{static_cast<ber_len_t>(cookieBytes.size()), cookieBytes.data()};
        } while (!cookieBytes.isEmpty());
        return result;
    }

private:
    void Check(int ARc, const QString& AStep) const
    {
        // Any code but success raises, a size limit reached included, so callers never get a
        // partial result.
        if (ARc != LDAP_SUCCESS)
            throw EQyrError(QStringLiteral("LDAP %1 failed: %2").arg(AStep, QString::fromUtf8(L.Err2String(ARc))));
    }

    void ReadEntries(LDAPMessage* ARes, TQyrLdapResult& AResult) const
    {
        for (LDAPMessage* e = L.FirstEntry(FLd, ARes); e; e = L.NextEntry(FLd, e)) {
            TQyrLdapEntry entry;
            if (char* dn = L.GetDn(FLd, e)) {
                entry.Dn = QString::fromUtf8(dn);
                L.MemFree(dn);
            }
            BerElement* ber = nullptr;
            for (char* a = L.FirstAttribute(FLd, e, &ber); a; a = L.NextAttribute(FLd, e, ber)) {
                // Lower-casing makes lookups independent of the server's spelling:
                // "sAMAccountName" is stored as "samaccountname".
                QList<QByteArray>& values = entry.Values[QString::fromUtf8(a).toLower()];
                if (berval** v = L.GetValuesLen(FLd, e, a)) {
                    // Values are copied by length, so binary ones keep their zero bytes.
                    for (int i = 0; v[i]; ++i)
                        values << QByteArray(v[i]->bv_val, qsizetype(v[i]->bv_len));
                    L.ValueFreeLen(v);
                }
                L.MemFree(a);
            }
            // The 0 leaves the underlying buffer alone; it belongs to the message.
            if (ber)
                L.BerFree(ber, 0);
            AResult.Rows.push_back(std::move(entry));
        }
    }

    // The cookie of the paged-results answer; empty on the last page.
    QByteArray NextCookie(LDAPMessage* ARes) const
    {
        int err = LDAP_SUCCESS;
        char* msg = nullptr;
        LDAPControl** controls = nullptr;
        // The return value tells whether parsing worked, err what the server reported. The final 0
        // leaves ARes to its holder in Search.
        Check(L.ParseResult(FLd, ARes, &err, nullptr, &msg, nullptr, &controls, 0), QStringLiteral("search result"));
        const QString text = msg ? QString::fromUtf8(msg) : QString();
        if (msg)
            L.MemFree(msg);
        QByteArray next;
        if (LDAPControl* c = controls ? L.ControlFind(LDAP_CONTROL_PAGEDRESULTS, controls, nullptr) : nullptr) {
            ber_int_t count = 0;
            berval ck{0, nullptr};
            if (L.ParsePageResponse(FLd, c, &count, &ck) == LDAP_SUCCESS && ck.bv_val) {
                next = QByteArray(ck.bv_val, qsizetype(ck.bv_len));
                L.MemFree(ck.bv_val);
            }
        }
        if (controls)
            L.ControlsFree(controls);
        // Thrown only after the message text and controls are freed.
        if (err != LDAP_SUCCESS)
            throw EQyrError(QStringLiteral("LDAP search of %1 failed: %2%3")
                                .arg(FSearch.Base, QString::fromUtf8(L.Err2String(err)),
                                     text.isEmpty() ? QString() : QStringLiteral(" (") + text + QLatin1Char(')')));
        return next;
    }

    const TLdap& L;
    const TQyrLdapSearch& FSearch;
    LDAP* FLd = nullptr;
};

}  // namespace

TQyrLdapResult TQyrLdapClient::Search(const TQyrLdapSearch& ASearch, const TQyrLdapBind& ABind)
{
    TSession session(Ldap(), ASearch);
    session.Connect(ABind);
    return session.Search();
}
