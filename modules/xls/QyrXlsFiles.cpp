/*
 * Routes saving and loading by the extension, which FormatOf checks before a file is touched. CSV
 * goes straight to TQyrXlsCsv, while Save does the file replacement for .xlsx itself. Its steps
 * depend on their order: the writer completes the temporary file, the permissions are set, and the
 * rename comes last.
 */
#include "modules/xls/QyrXlsFiles.h"

#include "base/QyrError.h"
#include "modules/xls/QyrXlsCsv.h"
#include "modules/xls/QyrXlsWorkbook.h"
#include "modules/xls/QyrXlsxReader.h"
#include "modules/xls/QyrXlsxWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

TQyrXlsFiles::TFormat TQyrXlsFiles::FormatOf(const QString& APath)
{
    // Only the part after the last point counts, so "a.b.XLSX" is Xlsx. The error shows the
    // extension as typed.
    const QString ext = QFileInfo(APath).suffix();
    const QString lower = ext.toLower();
    if (lower == u"xlsx")
        return TFormat::Xlsx;
    if (lower == u"csv")
        return TFormat::Csv;
    throw EQyrError(QStringLiteral("unsupported spreadsheet format: %1 (%2)")
                        .arg(ext.isEmpty() ? QStringLiteral("no extension") : ext, APath));
}

void TQyrXlsFiles::Save(const TQyrXlsWorkbook& AWorkbook, const QString& APath, QStringList& AWarnings)
{
    const TFormat format = FormatOf(APath);
    if (format == TFormat::Csv) {
        TQyrXlsCsv::Write(AWorkbook, APath, AWarnings);
        return;
    }
    const QFileInfo target(APath);
    const QDir dir = target.absoluteDir();
    if (!dir.exists())
        throw EQyrError(QStringLiteral("cannot write %1: the folder %2 does not exist").arg(APath, dir.path()));
    if (target.isDir())
        throw EQyrError(QStringLiteral("cannot write %1: it is a folder").arg(APath));
    // The library writes the file when it closes the workbook; it writes a
    // temporary file of ours, which then takes the place of the old one.
    QTemporaryFile temp(dir.filePath(QStringLiteral(".%1.XXXXXX.tmp").arg(target.completeBaseName())));
    if (!temp.open())
        throw EQyrError(QStringLiteral("cannot write %1: %2").arg(APath, temp.errorString()));
    // Closing keeps the file and its name, so the writer can open it by path.
    temp.close();
    const QString tempPath = temp.fileName();
    TQyrXlsxWriter::Save(AWorkbook, tempPath, AWarnings, APath);
    // A temporary file is created for its owner alone. The old file's permissions are carried
    // over, and a new file gets rw-r--r--.
    const QFileDevice::Permissions keep =
        target.exists() ? QFile::permissions(APath) : QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                          QFileDevice::ReadGroup | QFileDevice::ReadOther;
    QFile::setPermissions(tempPath, keep);
    // QFile::rename would refuse an existing target; std::rename replaces it. When this throws,
    // the destructor of temp removes the temporary file.
    if (std::rename(QFile::encodeName(tempPath).constData(), QFile::encodeName(APath).constData()) != 0)
        throw EQyrError(QStringLiteral("cannot write %1: %2").arg(APath, QString::fromLocal8Bit(std::strerror(errno))));
    // The temporary name is gone after the rename, so there is nothing left to remove.
    temp.setAutoRemove(false);
}

std::unique_ptr<TQyrXlsWorkbook> TQyrXlsFiles::Load(const QString& APath, const TStringIniFile* ASettings)
{
    return FormatOf(APath) == TFormat::Csv
               ? TQyrXlsCsv::Read(APath)
               : TQyrXlsxReader::Load(APath, TQyrXlsxLimits::FromSettings(ASettings));
}
