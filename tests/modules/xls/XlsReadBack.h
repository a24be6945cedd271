#pragma once
// Reads a written workbook back with openpyxl: runs a Python snippet on the
// file and gives its output lines; a failing snippet fails the test.
// Test threads only.

#include <gtest/gtest.h>

#include <QProcess>
#include <QString>
#include <QStringList>

namespace qyrtest {

inline QStringList XlsReadBack(const char* APython, const QString& AFile)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(APython), AFile});
    EXPECT_TRUE(p.waitForFinished(120000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

}  // namespace qyrtest
