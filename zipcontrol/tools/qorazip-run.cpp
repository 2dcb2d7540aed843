// qorazip-run: runs one job, listing or query of the zip control from the
// command line and writes every event of the control as one line on standard
// output: the event's name, then its parameters separated by blanks.
//
// An entry name is written as it stands when it is valid UTF-8 without
// blanks, control characters, double quotes or backslashes; any other name
// (an empty one too) is written in double quotes with C escapes: \" \\ \n
// \t \r, and \ooo (three octal digits) for every other control byte and,
// in a name that is not valid UTF-8, for every byte from 0x80 on. Decoding
// the escapes gives the name's bytes exactly. A text that ends a line (a
// result text, a processor text) is the rest of the line as it stands,
// unless it holds a control character, is not valid UTF-8 or begins with a
// double quote: then it is quoted the same way. Every event is one line.
//
//   qorazip-run compress OPTIONS        a compression job
//   qorazip-run uncompress OPTIONS      an extraction job
//   qorazip-run list ARCHIVE [--folders]
//   qorazip-run cpu                     the processor's clock, vendor and brand
//   qorazip-run --help                  the usage on standard output
//
// The control takes options and archive names as text, so every argument
// must be UTF-8: its characters reach the engines as exactly these bytes (a
// byte order mark within included). An argument that is not UTF-8 is
// refused with a message before anything runs, since a changed name would
// select or fill another folder.
//
// Exit status: 0 when the job's ReturnCode (or the listing's result) is 0,
// 1 otherwise, 2 for a usage error or an argument that is not UTF-8.

#include "QoraZip.h"
#include "Seam.h"

#include <QApplication>
#include <QStringDecoder>
#include <QStringList>

#include <QDialog>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

void writeLine(const QByteArray& bytes)
{
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

bool validUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString ignored = decoder(bytes);
    return !decoder.hasError();
}

// Valid UTF-8 as text, every character kept.
QString utf8Text(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                     QStringDecoder::Flag::ConvertInitialBom);
    return decoder(bytes);
}

QByteArray quoted(const QByteArray& bytes, bool utf8)
{
    QByteArray out("\"");
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        switch (c) {
        case '"':
            out += "\\\"";
            continue;
        case '\\':
            out += "\\\\";
            continue;
        case '\n':
            out += "\\n";
            continue;
        case '\t':
            out += "\\t";
            continue;
        case '\r':
            out += "\\r";
            continue;
        default:
            break;
        }
        if (b < 0x20 || b == 0x7f || (b >= 0x80 && !utf8)) {
            char octal[5];
            std::snprintf(octal, sizeof octal, "\\%03o", unsigned(b));
            out += octal;
        } else {
            out += c;
        }
    }
    return out + '"';
}

// A name as one blank-free field that a script turns back into its bytes.
QByteArray nameField(const QByteArray& bytes)
{
    const bool utf8 = validUtf8(bytes);
    bool plain = utf8 && !bytes.isEmpty();
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b <= 0x20 || b == 0x7f || c == '"' || c == '\\')
            plain = false;
    }
    return plain ? bytes : quoted(bytes, utf8);
}

// A text that ends its line: blanks are kept, line breaks never reach it.
QByteArray textField(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    bool plain = !bytes.startsWith('"');
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7f)
            plain = false;
    }
    return plain ? bytes : quoted(bytes, true);
}

QByteArray joined(const char* name, std::initializer_list<QByteArray> parameters)
{
    QByteArray line(name);
    for (const QByteArray& p : parameters)
        line += ' ' + p;
    return line;
}

QByteArray n(int value)
{
    return QByteArray::number(value);
}

// Nobody is there to answer a message box: its text goes to standard error
// and it counts as answered with OK (or No).
const char kUsage[] = "Kullanım: qorazip-run compress SEÇENEKLER\n"
                      "          qorazip-run uncompress SEÇENEKLER\n"
                      "          qorazip-run list ARŞİV [--folders]\n"
                      "          qorazip-run cpu\n"
                      "          qorazip-run --help\n"
                      "Çıkış durumu: 0 iş 0 sonuç koduyla bitti, 1 bitmedi, 2 kullanım hatası.\n"
                      "Ayrıntılar: man qorazip-run\n";

int usage()
{
    std::fputs(kUsage, stderr);
    return 2;
}

// Processor texts may end in a line feed, which would break the line.
QByteArray oneLine(QString text)
{
    while (text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r')))
        text.chop(1);
    return textField(text);
}

}  // namespace

int main(int argc, char** argv)
{
    // Without a display the control is placed on the offscreen platform;
    // it is never shown either way.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QStringList args;
    for (int i = 1; i < argc; ++i) {
        const QByteArray bytes(argv[i]);
        if (!validUtf8(bytes)) {
            std::fprintf(stderr,
                         "qorazip-run: argument %d is not valid UTF-8; the zip control takes "
                         "options and names as UTF-8 text only, nothing was run\n",
                         i);
            return 2;
        }
        args << utf8Text(bytes);
    }
    if (args.isEmpty())
        return usage();
    if (args.size() == 1 &&
        (args[0] == QLatin1String("--help") || args[0] == QLatin1String("-h"))) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    const QString verb = args.takeFirst();
    const bool job = verb == QLatin1String("compress") || verb == QLatin1String("uncompress");
    if (job && args.isEmpty())
        return usage();
    if (verb == QLatin1String("list") &&
        (args.isEmpty() || args.size() > 2 ||
         (args.size() == 2 && args.at(1) != QLatin1String("--folders"))))
        return usage();
    if (verb == QLatin1String("cpu") && !args.isEmpty())
        return usage();
    if (!job && verb != QLatin1String("list") && verb != QLatin1String("cpu"))
        return usage();

    QApplication app(argc, argv);
    seam::ConsoleSeam console;
    seam::install(&console);
    QoraZip control;
    control.setObjectName(QStringLiteral("QoraZip1"));
    control.setSeam(&console);

    int returnCode = -1;
    QObject::connect(&control, &QoraZip::Progress,
                     [](int p) { writeLine(joined("Progress", {n(p)})); });
    QObject::connect(&control, &QoraZip::Status,
                     [](int v) { writeLine(joined("Status", {n(v)})); });
    QObject::connect(&control, &QoraZip::Warning, [](int c, const QString& t) {
        writeLine(joined("Warning", {n(c), textField(t)}));
    });
    QObject::connect(&control, &QoraZip::ErrorCode, [](int c, const QString& t) {
        writeLine(joined("ErrorCode", {n(c), textField(t)}));
    });
    QObject::connect(&control, &QoraZip::Finished, [&](int c, const QString& t) {
        writeLine(joined("Finished", {n(c), textField(t)}));
        returnCode = c;
        app.quit();
    });
    QObject::connect(&control, &QoraZip::ZipInformation,
                     [](const QString& filename, const QString& crc, int version, int year,
                        int month, int dayOfWeek, int day, int hour, int minute, int second,
                        int milliseconds, int crc32, int compressed, int uncompressed, int entries,
                        int folders, int files, int ratio, bool encrypted, int method) {
                         writeLine(joined("ZipInformation",
                                          {nameField(QoraZip::nameBytes(filename)),
                                           crc.toUtf8(),
                                           n(version),
                                           n(year),
                                           n(month),
                                           n(dayOfWeek),
                                           n(day),
                                           n(hour),
                                           n(minute),
                                           n(second),
                                           n(milliseconds),
                                           n(crc32),
                                           n(compressed),
                                           n(uncompressed),
                                           n(entries),
                                           n(folders),
                                           n(files),
                                           n(ratio),
                                           encrypted ? QByteArray("True") : QByteArray("False"),
                                           n(method)}));
                     });

    try {
        if (job) {
            const QString options = args.join(QLatin1Char(' '));
            // A refused start has no Finished; the event loop then has
            // nothing to wait for.
            bool refused = false;
            QObject::connect(&control, &QoraZip::ErrorCode, [&] { refused = true; });
            if (verb == QLatin1String("compress"))
                control.QoraZipCompress(options);
            else
                control.QoraZipUncompress(options);
            if (refused)
                return 1;
            if (returnCode == -1)
                app.exec();
            return returnCode == 0 ? 0 : 1;
        }
        if (verb == QLatin1String("list")) {
            const int result = control.ListZip(args.at(0), args.size() == 2);
            writeLine(joined("ListZip", {n(result)}));
            return result == 0 ? 0 : 1;
        }
        writeLine(joined("GetCPUSpeed", {oneLine(control.GetCPUSpeed())}));
        writeLine(joined("GetCPUVendor", {oneLine(control.GetCPUVendor())}));
        writeLine(joined("GetCPUBrandString", {oneLine(control.GetCPUBrandString())}));
        return 0;
    } catch (const qorazip::ControlError& e) {
        std::fprintf(stderr, "qorazip-run: error %d: %s\n", e.number(),
                     e.description().toUtf8().constData());
        return 1;
    }
}
