/*
 * Reads the automation options from the argument list, loads the answer and event files they name,
 * and writes the state of a main window into a folder. Parsing only stores file names; the files
 * are opened when Answers or Events is called. The dump writes the log and the menu first and then
 * walks the tabs in order. The first failure raises EQyrError and leaves the files already written
 * in place.
 */
#include "client/QyrClientAutomation.h"

#include "base/QyrError.h"
#include "client/QyrClientTab.h"
#include "client/QyrMainWindow.h"
#include "client/QyrMenuView.h"
#include "interp/QyrInterpreter.h"
#include "pages/QyrPage.h"
#include "pages/QyrPageDump.h"
#include "pages/QyrTree.h"

#include <QTabWidget>

#include <QDir>
#include <QFile>
#include <QPixmap>
#include <QSaveFile>

namespace {

void WriteText(const QString& APath, const QStringList& ALines)
{
    // QSaveFile replaces the target only on commit, so a failed write leaves an earlier dump file
    // as it was.
    QSaveFile file(APath);
    QByteArray bytes;
    for (const QString& line : ALines)
        bytes += line.toUtf8() + '\n';
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw EQyrError(QStringLiteral("dump file cannot be written: %1").arg(APath));
}

} // namespace

TQyrClientOptions TQyrClientOptions::Parse(const QStringList& AArgs)
{
    TQyrClientOptions o;
    // Words without a leading dash that no option took as its value are passed over.
    for (int i = 0; i < AArgs.size(); ++i) {
        const QString& a = AArgs.at(i);
        auto value = [&]() -> QString {
            // A next argument with two leading dashes is not taken as a value: "--dump
            // --until-idle" raises, while "--run -x" stores "-x". Advancing i keeps the loop from
            // reading the value as an option.
            if (i + 1 >= AArgs.size() || AArgs.at(i + 1).startsWith(QStringLiteral("--")))
                throw EQyrError(QStringLiteral("option %1 needs a value").arg(a));
            return AArgs.at(++i);
        };
        if (a == u"--login")
            o.LoginFile = value();
        else if (a == u"--run")
            o.Run << value();
        else if (a == u"--answers")
            o.AnswersFile = value();
        else if (a == u"--until-idle")
            o.UntilIdle = true;
        else if (a == u"--dump")
            o.DumpDir = value();
        else if (a == u"--events")
            o.EventsFile = value();
        else if (a.startsWith(QStringLiteral("-")))
            throw EQyrError(QStringLiteral("unknown option %1").arg(a));
    }
    return o;
}

QStringList TQyrClientOptions::Answers() const
{
    if (AnswersFile.isEmpty())
        return {};
    QFile file(AnswersFile);
    if (!file.open(QIODevice::ReadOnly))
        throw EQyrError(QStringLiteral("answers file cannot be read: %1").arg(AnswersFile));
    QString text = QString::fromUtf8(file.readAll());
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // One final line break is dropped, no more, so an empty last answer survives: "Y\n\n" gives
    // "Y" and an empty answer, while "\n" alone gives none.
    if (text.endsWith(u'\n'))
        text.chop(1);
    return text.isEmpty() ? QStringList() : text.split(u'\n');
}

QString TQyrClientOptions::Events() const
{
    QFile file(EventsFile);
    if (!file.open(QIODevice::ReadOnly))
        throw EQyrError(QStringLiteral("events file cannot be read: %1").arg(EventsFile));
    return QString::fromUtf8(file.readAll());
}

void WriteClientDump(TQyrMainWindow& AWindow, const QString& ADir)
{
    if (!QDir().mkpath(ADir))
        throw EQyrError(QStringLiteral("dump folder cannot be made: %1").arg(ADir));
    const QDir dir(ADir);
    WriteText(dir.filePath(QStringLiteral("log.txt")), AWindow.AllLogLines());
    WriteText(dir.filePath(QStringLiteral("menu.txt")), AWindow.MenuView()->Model().DumpLines());
    int n = 0;
    for (TQyrClientTab* tab : AWindow.Tabs()) {
        ++n;
        // A page of the tab control is laid out once it has been current.
        AWindow.TabControl1()->setCurrentWidget(tab);
        const QString png = dir.filePath(QStringLiteral("tab%1.png").arg(n));
        if (!tab->grab().save(png))
            throw EQyrError(QStringLiteral("dump file cannot be written: %1").arg(png));
        WriteText(dir.filePath(QStringLiteral("tab%1.info").arg(n)), tab->DebugInfos());
        TQyrInterpreter* inter = tab->Inter();
        // The cast yields null when the form has no such page, and the tab then gets no grid
        // files; the tree below works alike.
        if (auto* page = dynamic_cast<TQyrPage*>(inter->GetFormObject(TQyrFrmObject::foPage)))
            for (const TQyrNamedGrid& grid : QyrPageGrids(*page))
                WriteText(dir.filePath(QStringLiteral("tab%1-%2.tsv").arg(n).arg(grid.Name)),
                          QyrGridDumpLines(*grid.Grid));
        if (auto* tree = dynamic_cast<TQyrTree*>(inter->GetFormObject(TQyrFrmObject::foTree)))
            WriteText(dir.filePath(QStringLiteral("tab%1-tree.txt").arg(n)), QyrTreeDumpLines(*tree));
    }
}
