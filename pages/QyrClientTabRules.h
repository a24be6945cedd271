#pragma once
// The rules of an interpreter tab that need no widget: the process's command
// history (newest first, no duplicates compared without regard to case, the
// first 21 written to the per-user file as [Commands] cmd_0 … cmd_20), the
// caption a command gives its tab, and the information keys a tab's
// interpreter answers.
//
// Errors: none of their own. Threads: the user-interface thread.

#include <QString>
#include <QStringList>

#include <functional>

class TStringIniFile;

class TQyrCommandHistory
{
public:
    static constexpr int WrittenEntries = 21;

    const QStringList& Entries() const { return FEntries; }
    // Moves ACmd to the top (an entry equal without regard to case goes).
    void Enter(const QString& ACmd);
    // [Commands] cmd_0 … of the first 21 entries.
    void Write(TStringIniFile& AUserIni) const;
    // The entries a previous run wrote (the history starts with them).
    void Read(const TStringIniFile& AUserIni);

private:
    QStringList FEntries;
};

// The caption after running ACmd: the part before the first "(" (all of it
// without one) when ACmd is longer than one character and does not begin
// with "#"; else ACurrent unchanged.
QString QyrTabCaptionFor(const QString& ACmd, const QString& ACurrent);

// What the information keys read of the tab and the program.
struct TQyrTabInfoSource
{
    QString Caption;
    QString RightUserId;
    QString Root;
    QString UserRoot;
    const TStringIniFile* UserIni = nullptr;
    const TStringIniFile* Ini = nullptr;
    std::function<QString(const QString& AParam)> UserInfo;
    std::function<void(const QString& ACaption)> SetCaption;
};

// The answer to the information key AName (any case) with AParam: usrid,
// rightusrid, root, usrroot, prog ("QYR-Client " + caption), usrini
// ([Userdata] AParam), ini ([Data] AParam), settabcaption (sets the caption
// to AParam, answers empty); any other key answers empty.
QString QyrTabInfo(const QString& AName, const QString& AParam, const TQyrTabInfoSource& ASource);
