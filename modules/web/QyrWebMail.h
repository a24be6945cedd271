#pragma once
// The mail keywords of the module "web": #email_init configures the module's
// SMTP client (made on first use, kept for the module's life), #email_send
// connects when needed, logs in and sends one message built by
// TQyrMailMessage, #email_disconnect ends the connection. With log=Y every
// event of the client becomes an "I" line (credentials masked).
//
// Errors ("E", which ends the line): #email_send or #email_disconnect before
// #email_init, a wrong login ("#email_send, authenification failed"), CR or
// LF in an address or the subject, an unreadable attachment (named), and
// every connection, TLS or sending error of the client (a refused recipient
// named). isc=Y is taken afresh by each #email_init and logs a "W" naming
// the host.
//
// Threads: the interpreter's thread.

#include "platform/QyrMailClient.h"

#include <QStringList>

#include <memory>

class TQyrWebModule;

class TQyrWebMail
{
public:
    explicit TQyrWebMail(TQyrWebModule& AModule);
    ~TQyrWebMail();

    void KwInit();
    void KwSend();
    void KwDisconnect();

private:
    void OnEvent(TQyrMailEvent AEvent, const QString& AText);
    TQyrMailClient& Client(const QString& AKeyword);

    TQyrWebModule& M;
    std::unique_ptr<TQyrMailClient> FMailClient;
    bool FEmailLog = false;
    QStringList FRefused;   // "code - reply (address)" of the current send
};
