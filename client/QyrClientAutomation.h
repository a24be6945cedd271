#pragma once
// The client's automation mode, for tests and acceptance checks:
//   --login FILE    db, user and password from an ini file readable by its
//                   owner alone ([LOGIN] db, user, password)
//   --run CMD       one tab per command, in order (repeatable)
//   --answers FILE  scripted answers to dialogs, one a line in the order
//                   they ask (Y or N, a path, an empty line cancels)
//   --until-idle    exit once no command runs or waits: 0, 1 when an "E"
//                   line was logged, 2 when login or start failed
//   --dump DIR      written when the run ends: log.txt (every log line as
//                   "T|text", oldest first), menu.txt (categories flush,
//                   items indented two blanks), per tab N (1 = first)
//                   tabN.png, tabN.info, tabN-SEGMENT.tsv for every grid
//                   segment of the tab's page and tabN-tree.txt for its
//                   tree (formats and file names: pages/QyrPageDump.h)
//   --events FILE   key and mouse replay on the grids of the tabs' pages
//                   once the commands are idle (steps: pages/QyrGridReplay.h);
//                   a bad line ends the program with exit 2 and its number
//
// Errors: Parse raises EQyrError naming a bad or unknown option; WriteDump
// raises EQyrError naming a file it cannot write.
// Threads: the user-interface thread.

#include <QString>
#include <QStringList>

class TQyrMainWindow;

struct TQyrClientOptions
{
    QString LoginFile;
    QStringList Run;
    QString AnswersFile;
    bool UntilIdle = false;
    QString DumpDir;
    QString EventsFile;

    bool Automated() const { return !LoginFile.isEmpty(); }
    static TQyrClientOptions Parse(const QStringList& AArgs);
    // The answers of the answers file, one a line (an empty file: none).
    QStringList Answers() const;
    // The text of the events file (raises naming a file it cannot read).
    QString Events() const;
};

// Writes the dump of AWindow into ADir (made when missing).
void WriteClientDump(TQyrMainWindow& AWindow, const QString& ADir);
