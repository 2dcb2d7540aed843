#include "RecordFile.h"

#include <QFile>
#include <QSaveFile>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace records {

QByteArray format(const QStringList& fields)
{
    QByteArray out;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i)
            out += ',';
        QByteArray f = fields[i].toUtf8();
        f.replace("\"", "\"\"");
        out += '"' + f + '"';
    }
    out += "\r\n";
    return out;
}

QStringList parseLine(const QByteArray& line)
{
    QStringList fields;
    qsizetype i = 0;
    const qsizetype n = line.size();
    auto skipBlanks = [&] {
        while (i < n && (line[i] == ' ' || line[i] == '\t'))
            ++i;
    };
    while (true) {
        skipBlanks();
        QByteArray field;
        if (i < n && line[i] == '"') {
            ++i;
            while (i < n) {
                if (line[i] == '"') {
                    if (i + 1 < n && line[i + 1] == '"') {
                        field += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += line[i++];
            }
            // Anything between the closing quote and the next comma is not
            // part of the field.
            while (i < n && line[i] != ',')
                ++i;
        } else {
            while (i < n && line[i] != ',')
                field += line[i++];
            field = field.trimmed();
        }
        fields << QString::fromUtf8(field);
        if (i >= n)
            break;
        ++i;  // the comma
    }
    return fields;
}

namespace {

// True when the line ends inside a quoted field.
bool endsInsideQuotes(const QByteArray& line)
{
    bool inside = false;
    bool fieldStart = true;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (inside) {
            if (c == '"') {
                if (i + 1 < line.size() && line[i + 1] == '"')
                    ++i;
                else
                    inside = false;
            }
        } else if (c == '"' && fieldStart) {
            inside = true;
            fieldStart = false;
        } else if (c == ',') {
            fieldStart = true;
        } else if (c != ' ' && c != '\t') {
            fieldStart = false;
        }
    }
    return inside;
}

}  // namespace

QList<Record> parse(const QByteArray& bytes)
{
    // Lines keep a CR before their LF until they are taken as records, so a
    // line break inside a field comes back as it was written.
    const QList<QByteArray> lines = bytes.split('\n');
    auto chopped = [](QByteArray l) {
        if (l.endsWith('\r'))
            l.chop(1);
        return l;
    };
    QList<Record> out;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        // A quoted field that holds a line break continues on the next
        // lines, up to the line where its quote closes. A line that begins
        // with a quote starts a record of its own, and a quote that never
        // closes joins nothing, so one broken record never swallows others.
        if (endsInsideQuotes(chopped(line))) {
            QByteArray joined = line;
            for (qsizetype j = i + 1; j < lines.size(); ++j) {
                if (lines[j].startsWith('"') || chopped(lines[j]).trimmed().isEmpty())
                    break;
                joined += '\n' + lines[j];
                if (!endsInsideQuotes(chopped(joined))) {
                    line = joined;
                    i = j;
                    break;
                }
            }
        }
        line = chopped(line);
        if (line.trimmed().isEmpty())
            continue;
        out.append({parseLine(line), line});
    }
    return out;
}

bool read(const QString& path, QList<Record>* out)
{
    out->clear();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
        return false;
    *out = parse(bytes);
    return true;
}

bool append(const QString& path, const QStringList& fields)
{
    // A list made here is the user's own: closed to others.
    const int made =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (made >= 0)
        ::close(made);
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite))
        return false;
    QByteArray out;
    if (f.size() > 0) {
        if (!f.seek(f.size() - 1))
            return false;
        if (f.read(1) != "\n")
            out += "\r\n";
    }
    out += format(fields);
    if (!f.seek(f.size()))
        return false;
    if (f.write(out) != out.size() || !f.flush())
        return false;
    return ::fsync(f.handle()) == 0;
}

bool writeSingle(const QString& path, const QStringList& fields)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QByteArray out = format(fields);
    if (f.write(out) != out.size())
        return false;
    return f.commit();
}

bool rewrite(const QString& path, const QString& tempPath, const QList<Record>& kept)
{
    QFile t(tempPath);
    if (!t.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    t.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    bool ok = true;
    for (const Record& r : kept) {
        const QByteArray line = r.raw + "\r\n";
        ok = ok && t.write(line) == line.size();
    }
    ok = ok && t.flush() && ::fsync(t.handle()) == 0;
    t.close();
    if (!ok || std::rename(QFile::encodeName(tempPath).constData(),
                           QFile::encodeName(path).constData()) != 0) {
        QFile::remove(tempPath);
        return false;
    }
    return true;
}

}  // namespace records
