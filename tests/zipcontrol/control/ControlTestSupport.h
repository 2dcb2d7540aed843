#pragma once
// Support for the zip control's tests: a private TMPDIR for the whole test
// program, a recorder of the control's signals, and small file helpers.

#include "QoraZip.h"

#include "TestFiles.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTest>

#include <cstdlib>
#include <unistd.h>

namespace testsupport {

// Points TMPDIR at a fresh folder of its own for the lifetime of the object,
// so that the engine folder and every temporary file of the engines stay in
// it. Construct it before anything asks for the temporary folder.
class PrivateTemp {
public:
    PrivateTemp()
    {
        QByteArray pattern = "/tmp/qorazip-test-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            qFatal("cannot create a private temporary folder");
        path_ = QString::fromLocal8Bit(pattern);
        ::setenv("TMPDIR", pattern.constData(), 1);
        // The engine folder then lies below the temporary folder.
        ::unsetenv("XDG_RUNTIME_DIR");
    }
    ~PrivateTemp() { QDir(path_).removeRecursively(); }
    PrivateTemp(const PrivateTemp&) = delete;
    PrivateTemp& operator=(const PrivateTemp&) = delete;

    // The folder, without a trailing "/".
    QString path() const { return path_; }
    QString engineFolder() const { return path_ + QLatin1Char('/') + engineFolderName(); }
    // The engine folder's name below a temporary folder.
    static QString engineFolderName()
    {
        return QStringLiteral("QoraSoftware-") + QString::number(qulonglong(::geteuid()));
    }
    // A fresh empty folder below the private one.
    QString freshFolder(const QString& name) const
    {
        const QString p = path_ + QLatin1Char('/') + name;
        QDir(p).removeRecursively();
        QDir().mkpath(p);
        return p;
    }

private:
    QString path_;
};

// Records every signal of a control as one text line: the signal's name and
// its parameters separated by blanks ("Progress 25", "Finished 0 Normal; ...").
class EventLog {
public:
    explicit EventLog(QoraZip& control)
    {
        QObject::connect(&control, &QoraZip::Progress, [this](int p) { add("Progress", p); });
        QObject::connect(&control, &QoraZip::Status, [this](int v) { add("Status", v); });
        QObject::connect(&control, &QoraZip::Warning,
                         [this](int c, const QString& t) { add("Warning", c, t); });
        QObject::connect(&control, &QoraZip::ErrorCode,
                         [this](int c, const QString& t) { add("ErrorCode", c, t); });
        QObject::connect(&control, &QoraZip::Finished, [this](int c, const QString& t) {
            add("Finished", c, t);
            ++finished;
            codes << c;
            texts << t;
        });
    }

    bool waitFinished(int count = 1, int timeoutMs = 60000)
    {
        return QTest::qWaitFor([&] { return finished >= count; }, timeoutMs);
    }

    // The lines that begin with `name`.
    QStringList only(const QString& name) const
    {
        QStringList out;
        for (const QString& l : lines)
            if (l.startsWith(name + QLatin1Char(' ')))
                out << l;
        return out;
    }
    // The values of the Progress lines, in order.
    QList<int> progress() const
    {
        QList<int> out;
        for (const QString& l : only(QStringLiteral("Progress")))
            out << l.section(QLatin1Char(' '), 1, 1).toInt();
        return out;
    }

    void clear()
    {
        lines.clear();
        codes.clear();
        texts.clear();
        finished = 0;
    }

    QStringList lines;
    QList<int> codes;
    QStringList texts;
    int finished = 0;

private:
    void add(const char* name, int value, const QString& text = QString())
    {
        QString line = QLatin1String(name) + QLatin1Char(' ') + QString::number(value);
        if (!text.isNull())
            line += QLatin1Char(' ') + text;
        lines << line;
    }
};

inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    QCOMPARE(f.write(bytes), bytes.size());
}

using testfiles::readFile;

using testfiles::noise;

// A folder path as an option string wants it: ending in "/".
inline QString slash(const QString& folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

}  // namespace testsupport
