/*
 * Keeps the command history and works out tab captions and information answers from plain data.
 * Write and Read share HistoryKey, so an entry's position is its key number. Read replaces the
 * whole list, so it has to run before the first Enter.
 */
#include "pages/QyrClientTabRules.h"

#include "base/StringIniFile.h"

namespace {

const QString CommandsSection = QStringLiteral("Commands");

QString HistoryKey(int AIndex) { return QStringLiteral("cmd_%1").arg(AIndex); }

} // namespace

void TQyrCommandHistory::Enter(const QString& ACmd)
{
    // Runs backwards so that a removal does not shift the entries still to be visited.
    for (int i = FEntries.size() - 1; i >= 0; --i) {
        if (FEntries.at(i).compare(ACmd, Qt::CaseInsensitive) == 0)
            FEntries.removeAt(i);
    }
    FEntries.prepend(ACmd);
}

void TQyrCommandHistory::Write(TStringIniFile& AUserIni) const
{
    // Only the file is limited to WrittenEntries; the list in memory is not cut.
    for (int i = 0; i < FEntries.size() && i < WrittenEntries; ++i)
        AUserIni.WriteString(CommandsSection, HistoryKey(i), FEntries.at(i));
}

void TQyrCommandHistory::Read(const TStringIniFile& AUserIni)
{
    FEntries.clear();
    for (int i = 0; i < WrittenEntries; ++i) {
        const QString cmd = AUserIni.ReadString(CommandsSection, HistoryKey(i), QString());
        // A missing key is skipped, not taken as the end, so later keys are still read.
        if (cmd.isEmpty())
            continue;
        bool known = false;
        for (const QString& e : std::as_const(FEntries))
            known = known || e.compare(cmd, Qt::CaseInsensitive) == 0;
        if (!known)
            FEntries << cmd;
    }
}

QString QyrTabCaptionFor(const QString& ACmd, const QString& ACurrent)
{
    // For example, "Orders(5)" gives the caption "Orders", while "#x" keeps the current one.
    if (ACmd.size() <= 1 || ACmd.startsWith(u'#'))
        return ACurrent;
    const qsizetype open = ACmd.indexOf(u'(');
    return open < 0 ? ACmd : ACmd.left(open);
}

QString QyrTabInfo(const QString& AName, const QString& AParam, const TQyrTabInfoSource& ASource)
{
    const QString key = AName.toLower();
    if (key == u"usrid")
        return ASource.UserInfo ? ASource.UserInfo(AParam) : QString();
    if (key == u"rightusrid")
        return ASource.RightUserId;
    if (key == u"root")
        return ASource.Root;
    if (key == u"usrroot")
        return ASource.UserRoot;
    if (key == u"prog")
        return QStringLiteral("QYR-Client ") + ASource.Caption;
    if (key == u"usrini")
        return ASource.UserIni ? ASource.UserIni->ReadString(QStringLiteral("Userdata"), AParam, QString()) : QString();
    if (key == u"ini")
        return ASource.Ini ? ASource.Ini->ReadString(QStringLiteral("Data"), AParam, QString()) : QString();
    // Without a SetCaption callback the key does nothing and still answers empty.
    if (key == u"settabcaption" && ASource.SetCaption)
        ASource.SetCaption(AParam);
    return QString();
}
