/*
 * Turns log calls into a bounded queue of formatted lines. AddLogLine filters by type, appends at
 * the back and trims from the front, counting what it removes.
 */
#include "pages/QyrLogLines.h"

int TQyrLogLines::Limit() const
{
    return SizeChoice == 0 || SizeChoice == 1 ? LimitChoices[SizeChoice] : LimitChoices[2];
}

bool TQyrLogLines::Shown(const QString& ALogType) const
{
    if (ALogType.isEmpty())
        return false;
    switch (ALogType.at(0).unicode()) {
    case u'C': return ShowCommand;
    case u'E': return ShowError;
    case u'I': return ShowInfo;
    case u'W': return ShowWarning;
    default: return false;
    }
}

bool TQyrLogLines::AddLogLine(const QString& ALogType, const QString& ALogText, const QTime& ATime)
{
    bool changed = false;
    if (Shown(ALogType)) {
        FLines.push_back(ATime.toString(QStringLiteral("hh:mm:ss")) + QStringLiteral(" - ") + ALogType +
                         QStringLiteral(" - ") + ALogText);
        changed = true;
    }
    // Runs for hidden types too: after SizeChoice goes from 1 to 0, a hidden line's call cuts 1337
    // kept lines by 1295.
    const size_t limit = size_t(Limit());
    while (FLines.size() > limit) {
        FLines.pop_front();
        ++FDropped;
        changed = true;
    }
    return changed;
}
