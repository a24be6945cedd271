#pragma once
// The data module of the customer module: the REST client of the
// document-management service (POST on the curl layer, basic
// authentication, fixed Accept header and time-outs) and the directory
// query whose current row $LDAP_DATA and $LDAP_GUID read. One per run: the
// worker's run makes it through its customer data-object factory and sets it
// as the data module's customer data object (data/DataMain.h), so the layers
// below never see its type; the module finds it there.
//
// Settings, section "zorv_wd" of the database object's settings file:
// BaseUrl (scheme, server, port and an optional path of the service), User
// (basic authentication), Password (enciphered), DocFolder (the folder that
// stands for drive M: of the service's locations). Section "zorv_ldap": User
// (bind DN) and Password (enciphered) of the directory; without a password
// the bind is anonymous, with one it goes over TLS (ldaps://) or StartTLS.
//
// Errors: EQyrError for a request that gets no answer (connection, time-out)
// and for directory faults. Main thread only.

#include "data/DataMain.h"
#include "modules/zorv/ZorvLdapQuery.h"
#include "platform/QyrLdapClient.h"

#include <QByteArray>
#include <QString>

#include <memory>

class TdataWD : public IQyrCustomerDataObject
{
public:
    TdataWD() = default;
    TdataWD(const TdataWD&) = delete;
    TdataWD& operator=(const TdataWD&) = delete;

    // Reads the settings from the data module's Ini() (nothing without one);
    // a missing or undecipherable password is left empty.
    void Init(const TdataMain& AData) override;

    struct TAnswer
    {
        QString Content;     // the answer's body as text
        QString StatusText;  // "200 OK"
    };
    // POSTs ABody (application/json) to the base URL joined with AResource
    // by one "/". Raises when no answer came.
    TAnswer Post(const QString& AResource, const QByteArray& ABody) const;

    // Settings (tests set them directly).
    QString BaseUrl;
    QString UserName;
    QString Password;
    QString DocFolder;
    int TimeoutSec = 5;
    TQyrLdapBind LdapBind;

    // The directory query of #zorv_ldap_open: what it asked, its rows and
    // the current one (-1: none, the query is closed).
    TZorvLdapQuery LdapQuery;
    TQyrLdapResult LdapRows;
    int LdapRow = -1;
    void LdapClose();
};

