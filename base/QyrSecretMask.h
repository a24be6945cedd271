#pragma once
// Masks secrets in texts that go into logs: command lines, code lines and
// debug lines. Passwords and tokens must never reach a log table or a console.
//
// Masked (names compared without regard to case):
//  - the value of a parameter name=value whose name is pw, pwd, password,
//    secret or token, or ends in "_" followed by one of them (f_password,
//    client_secret), or contains "authorization" (f_Authorization). The name
//    starts the text or follows a character that cannot be part of a name; the
//    value is the text between double quotes when it starts with one (the
//    quotes stay), else everything up to the next blank;
//  - an "Authorization:" header written as text: everything after the colon up
//    to the next double quote, line break or "|^|".
// Each masked value becomes "***"; an empty value stays empty.

#include <QString>

QString QyrMaskSecrets(const QString& AText);
