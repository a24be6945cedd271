/*
 * Takes the first non-empty root folder among its sources and returns it as a clean absolute path
 * to which a file name can be appended.
 */
#include "base/QyrProgramFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

QString QyrProgramFolder()
{
    QString root = qEnvironmentVariable("QYR_ROOT");
    if (root.isEmpty()) {
        if (QCoreApplication::instance())
            root = QCoreApplication::applicationDirPath();
        else
            root = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(QLatin1Char('/'), 0, -2);
    }
    if (root.isEmpty())
        root = QDir::currentPath();
    QString folder = QDir::cleanPath(QDir(root).absolutePath());
    // cleanPath keeps the slash of the root folder alone, and "/" must not become "//".
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}
