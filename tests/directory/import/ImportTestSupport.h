#pragma once
// Helpers of the import tests: the records of a program folder, the set-up
// tool as a process, and the spreadsheet peers (Python's openpyxl and
// LibreOffice headless) that write the files the import reads.

#include "screens/RecordKind.h"
#include "store/Store.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>

namespace importtest {

// The 17 values of every record of the kind's book in `folder`, sorted.
inline QList<QStringList> records(const QString& folder, screens::Kind kind)
{
    store::Connection conn(store::connectionString(store::Db::Firmalar, folder));
    QList<QStringList> out;
    store::RecordSet rs(conn, store::statementText(screens::recordKind(kind).list, true));
    for (; !rs.eof(); rs.moveNext()) {
        QStringList r;
        for (const char* c : screens::kColumns)
            r.append(rs.field(c));
        out.append(r);
    }
    std::sort(out.begin(), out.end());
    return out;
}

inline QStringList categories(const QString& folder, screens::Kind kind)
{
    store::Connection conn(store::connectionString(store::Db::Firmalar, folder));
    QStringList out;
    store::RecordSet rs(conn, store::statementText(screens::recordKind(kind).categories));
    for (; !rs.eof(); rs.moveNext())
        out.append(rs.field("kategori"));
    out.sort();
    return out;
}

// A record of 17 values from the ones given by number (1..17).
inline QStringList record(std::initializer_list<std::pair<int, QString>> values)
{
    QStringList r;
    for (int i = 0; i < screens::kValueCount; ++i)
        r.append(QString());
    for (const auto& [n, v] : values)
        r[n - 1] = v;
    return r;
}

struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

inline Run runSetup(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral(VELMORA_SETUP), args);
    Run r;
    if (!p.waitForFinished(120000))
        return r;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

inline Run importFile(const QString& file, const QString& folder, QStringList options = {})
{
    return runSetup(QStringList{QStringLiteral("--ice-aktar")} + options +
                    QStringList{file, folder});
}

// Debian's Python, which has openpyxl (the first python3 on the path may not).
inline QString python()
{
    for (const char* p : {"/usr/bin/python3", "/usr/local/bin/python3"})
        if (QFile::exists(QString::fromLatin1(p)))
            return QString::fromLatin1(p);
    return QStandardPaths::findExecutable(QStringLiteral("python3"));
}

// Runs a Python script with the arguments; true when it exits with 0.
inline bool runPython(const QString& script, const QStringList& args, QString* error = nullptr)
{
    QProcess p;
    p.start(python(), QStringList{QStringLiteral("-c"), script} + args);
    const bool ok =
        p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (!ok && error)
        *error = QString::fromUtf8(p.readAllStandardError());
    return ok;
}

inline QString soffice()
{
    return QStandardPaths::findExecutable(QStringLiteral("soffice"));
}

// LibreOffice headless converts `file` to `format` ("xls", "xlsx") in
// `outDir`; returns the new file's path, empty on failure.
inline QString convertWithLibreOffice(const QString& file, const QString& format,
                                      const QString& outDir)
{
    QTemporaryDir profile;
    QProcess p;
    p.start(soffice(),
            {QStringLiteral("--headless"), QStringLiteral("--norestore"),
             QStringLiteral("-env:UserInstallation=file://") + profile.path(),
             QStringLiteral("--convert-to"), format, QStringLiteral("--outdir"), outDir, file});
    if (!p.waitForFinished(300000) || p.exitCode() != 0)
        return {};
    const QString out = QDir(outDir).filePath(QFileInfo(file).completeBaseName() + u'.' + format);
    return QFile::exists(out) ? out : QString();
}

inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

}  // namespace importtest
