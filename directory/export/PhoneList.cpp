/*
 * Lays out and paints the phone list as paged A4 output, written as a PDF by writePdf. ListPages
 * walks the records twice with the same layout code: first without a painter to count the pages,
 * then with one to draw them, so every footer can show the total. Each cell is wrapped to its
 * column using BodyText, which caches glyph indexes and advances per character so long lists are
 * measured by table lookups. Rows sit under grey category headings, which repeat marked as
 * continued on a new page.
 */
#include "PhoneList.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QRawFont>

#include <optional>
#include <vector>

namespace exporting {

namespace {

// Loaded only when the family is not installed already; see phoneListFontFamily.
constexpr const char* kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kBoldFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
constexpr const char* kFamily = "DejaVu Sans";

// A column of the list: its caption, its share of the page width, and how
// its text is made from a record.
struct Column {
    const char* caption;
    qreal share;
    // Builds a cell's whole text. It is a plain function pointer, so only captureless lambdas and
    // free functions fit.
    QString (*text)(const Records&, qsizetype);
};

// The telephones of a record, one a line, a mobile or fax number marked.
QString phones(const Records& r, qsizetype n)
{
    // Indexed by the phone's type, so each type must stay within these three marks.
    static constexpr const char* marks[] = {"", " (CEP)", " (FAKS)"};  // by PhoneValue::Type
    QString out;
    // Blank numbers are skipped without leaving empty lines. Example: a type-0 number 212 and a
    // type-1 number 532 give "212\n532 (CEP)".
    for (const PhoneValue& p : phoneValues(r.kind)) {
        const QString number = r.value(n, p.value).trimmed();
        if (number.isEmpty())
            continue;
        if (!out.isEmpty())
            out += u'\n';
        out += number + QLatin1String(marks[p.type]);
    }
    return out;
}

QString contacts(const Records& r, qsizetype n)
{
    const QString first = r.value(n, 3).trimmed();
    const QString second = r.value(n, 7).trimmed();
    // Two names go on two lines. If either is empty, the other stands alone with no blank line.
    return first.isEmpty() || second.isEmpty() ? first + second : first + u'\n' + second;
}

// The shares add up to one for each kind (0.31+0.21+0.22+0.26 and 0.32+0.32+0.36), so the columns
// span the page width. Any kind other than Company gets the person columns.
const std::vector<Column>& columnsOf(store::Kind kind)
{
    static const std::vector<Column> company = {
        {"FİRMA ADI", 0.31, [](const Records& r, qsizetype n) { return r.value(n, 2); }},
        {"İLGİLİ KİŞİ", 0.21, contacts},
        {"TELEFON", 0.22, phones},
        {"E-MAIL", 0.26, [](const Records& r, qsizetype n) { return r.value(n, 15); }}};
    static const std::vector<Column> person = {
        {"KİŞİ ADI", 0.32, [](const Records& r, qsizetype n) { return r.value(n, 2); }},
        {"SOYADI", 0.32, [](const Records& r, qsizetype n) { return r.value(n, 3); }},
        {"TELEFON", 0.36, phones}};
    return kind == store::Kind::Company ? company : person;
}

// The body text set without shaping: each character's glyph and advance in
// the list's font are looked up once, so that a hundred thousand rows are
// measured and drawn as sums of advances. A text with a character the font
// lacks (or one beyond the first 65,536) is measured and drawn by Qt's own
// text layout instead.
class BodyText {
public:
    // Both tables have one slot per UTF-16 code unit. glyph_ starts as kUnknown, so each character
    // is looked up in the raw font only the first time it is met.
    BodyText(const QFont& font, QPaintDevice* device)
        : raw_(QRawFont::fromFont(font)),
          metrics_(font, device),
          glyph_(0x10000, kUnknown),
          advance_(0x10000, 0)
    {}

    const QFontMetricsF& metrics() const { return metrics_; }

    // One unknown character sends the whole text to QFontMetricsF, so a text is never measured
    // half by sums and half by Qt.
    qreal width(QStringView text)
    {
        qreal w = 0;
        for (const QChar c : text) {
            if (!known(c))
                return metrics_.horizontalAdvance(text.toString());
            w += advance_[c.unicode()];
        }
        return w;
    }

    // Glyphs are placed at summed advances from x 0, relative to the baseline. An unknown
    // character abandons the run and lets drawText lay out the whole string. The glyph and
    // position lists are members, reused by every call.
    void draw(QPainter& painter, const QPointF& baseline, const QString& text)
    {
        glyphs_.clear();
        positions_.clear();
        qreal x = 0;
        for (const QChar c : text) {
            if (!known(c)) {
                painter.drawText(baseline, text);
                return;
            }
            glyphs_.append(glyph_[c.unicode()]);
            positions_.append(QPointF(x, 0));
            x += advance_[c.unicode()];
        }
        if (glyphs_.isEmpty())
            return;
        QGlyphRun run;
        run.setRawFont(raw_);
        run.setGlyphIndexes(glyphs_);
        run.setPositions(positions_);
        painter.drawGlyphRun(baseline, run);
    }

private:
    // kUnknown means not looked up yet; kMissing means looked up and found unusable.
    static constexpr quint32 kUnknown = 0xFFFFFFFF;
    static constexpr quint32 kMissing = 0xFFFFFFFE;

    // The result is cached for good, a miss included. A surrogate half, an invalid raw font, glyph
    // 0 (the font's missing-glyph box) or a failed advance lookup each mark the character missing,
    // which sends its texts to Qt's layout.
    bool known(QChar c)
    {
        quint32& g = glyph_[c.unicode()];
        if (g == kUnknown) {
            g = kMissing;
            const QChar one[1] = {c};
            quint32 index = 0;
            int count = 1;
            QPointF advance;
            if (!c.isSurrogate() && raw_.isValid() &&
                raw_.glyphIndexesForChars(one, 1, &index, &count) && count == 1 && index != 0 &&
                raw_.advancesForGlyphIndexes(&index, &advance, 1)) {
                g = index;
                advance_[c.unicode()] = advance.x();
            }
        }
        return g != kMissing;
    }

    QRawFont raw_;
    QFontMetricsF metrics_;
    std::vector<quint32> glyph_;
    std::vector<qreal> advance_;
    QList<quint32> glyphs_;
    QList<QPointF> positions_;
};

// Breaks `text` into lines no wider than `width`: at its line breaks, then
// between words, and inside a word that is wider than a line by itself.
void wrap(const QString& text, qreal width, BodyText& fm, QStringList& lines)
{
    // Cleared first because the caller reuses one list per column. An empty text yields no lines,
    // which the row still counts as one line of height.
    lines.clear();
    if (text.isEmpty())
        return;
    for (const QString& paragraph : text.split(u'\n')) {
        if (fm.width(paragraph) <= width) {
            lines.append(paragraph);
            continue;
        }
        QString line;
        // Splitting on single blanks keeps runs of blanks as empty words, so "a  b" keeps both
        // blanks when it fits.
        for (const QString& word : paragraph.split(u' ')) {
            const QString joined = line.isEmpty() ? word : line + u' ' + word;
            if (fm.width(joined) <= width) {
                line = joined;
                continue;
            }
            if (!line.isEmpty())
                lines.append(line);
            line = word;
            // A word wider than the line is cut into the longest prefixes that fit, at least one
            // character each, so the loop always advances. Example: with room for three
            // characters, ABCDEFG gives ABC and DEF, and G starts the next line.
            while (line.size() > 1 && fm.width(line) > width) {
                qsizetype fit = 1;
                while (fit < line.size() && fm.width(line.left(fit + 1)) <= width)
                    ++fit;
                // Backs off one place when the cut would fall right after a high surrogate, so a
                // pair is not split, unless that would leave an empty piece.
                if (line.at(fit - 1).isHighSurrogate() && fit > 1)
                    --fit;
                lines.append(line.left(fit));
                line.remove(0, fit);
            }
        }
        // The unfinished line is flushed at the end of each paragraph.
        lines.append(line);
    }
}

// The pages of one list: the same walk counts the pages and then paints
// them, so that the count on every page is the count painted.
class ListPages {
public:
    // Every size is in device pixels, with points scaled by logicalDpiY/72. At the 600 dpi that
    // writePdf sets, 8.5 pt body text is qRound(70.83) = 71 pixels.
    ListPages(QPagedPaintDevice& device, const Records& records, const PhoneListHeader& header)
        : device_(device),
          records_(records),
          header_(header),
          columns_(columnsOf(records.kind))
    {
        // The fonts in the device's pixels, so that the glyphs looked up
        // for the body are those the device draws.
        const qreal dpi = device.logicalDpiY();
        const auto font = [&](qreal points, bool bold) {
            QFont f(phoneListFontFamily());
            f.setPixelSize(std::max(1, qRound(points * dpi / 72)));
            f.setBold(bold);
            return f;
        };
        body_ = font(8.5, false);
        bold_ = font(8.5, true);
        heading_ = font(10, true);
        title_ = font(13, true);
        bodyText_.emplace(body_, &device);
        const QFontMetricsF headingFm(heading_, &device);
        const QFontMetricsF titleFm(title_, &device);

        // Coordinates start at the paint rect's top left, so area_ covers only the part inside the
        // page margins.
        const QRect paint = device.pageLayout().paintRectPixels(device.logicalDpiX());
        area_ = QRectF(0, 0, paint.width(), paint.height());
        unit_ = device.logicalDpiY() / 72.0;  // device units in a point
        line_ = bodyText_->metrics().lineSpacing();
        pad_ = 2 * unit_;
        gap_ = 6 * unit_;
        titleHeight_ = titleFm.lineSpacing();
        headerHeight_ = titleHeight_ + line_ + 3 * pad_;
        captionHeight_ = line_ + 2 * pad_;
        headingHeight_ = headingFm.lineSpacing() + 2 * pad_;
        footerHeight_ = line_ + 2 * pad_;
        // The footer band is kept free at the page bottom. Rows stop at bodyBottom_, and the page
        // number sits below it.
        bodyBottom_ = area_.bottom() - footerHeight_;
        // The most lines a row holds: what fits on a page under the header,
        // the captions and a category heading.
        maxLines_ = std::max(
            1, int((bodyBottom_ - headerHeight_ - captionHeight_ - headingHeight_ - 2 * pad_) /
                   line_));
        // Each column's text starts pad_ in from its left edge, and its width loses both pads and
        // half the gap, so neighbouring cells never touch. Example at 600 dpi: a 0.31 share of a
        // 4000-pixel area is 1240 wide; with pad 16.67 and gap 50 that leaves 1240 - 33.33 - 25 =
        // 1181.67 for text.
        qreal x = 0;
        for (const Column& c : columns_) {
            const qreal w = area_.width() * c.share;
            left_.push_back(x + pad_);
            width_.push_back(w - 2 * pad_ - gap_ / 2);
            x += w;
        }
    }

    // Walks the records: counts the pages without a painter, paints them
    // with one. False when the progress asked to stop.
    bool walk(QPainter* painter, int pages, const Progress& progress, qsizetype done,
              int& pageCount)
    {
        // pages is the total from the counting walk, shown in every footer. done offsets the
        // progress so the painting walk reports the second half. Resetting this state lets one
        // object walk twice.
        painter_ = painter;
        pages_ = pages;
        page_ = 0;
        startPage();
        QString category;
        bool first = true;
        std::vector<QStringList> cells(columns_.size());
        for (qsizetype n = 0; n < records_.size(); ++n) {
            // Each walk adds n/2 to its offset, so the two walks together run from 0 to about the
            // record count.
            if (n % kProgressStep == 0 && progress && !progress(done + n / 2))
                return false;
            int lines = 1;
            for (size_t c = 0; c < columns_.size(); ++c) {
                wrap(columns_[c].text(records_, n), width_[c], *bodyText_, cells[c]);
                // The cap lets every row fit on a fresh page under a heading; a taller row would
                // run past bodyBottom_ even there.
                if (cells[c].size() > maxLines_)
                    cells[c].resize(maxLines_);
                lines = std::max(lines, int(cells[c].size()));
            }
            const qreal height = lines * line_ + 2 * pad_;
            const QString cat = records_.value(n, 1);
            // A new category moves to a new page only when its heading and first row do not fit
            // and the page already holds rows, so a heading never sits alone at a page foot. A row
            // that overflows within a category repeats the heading, marked as continued.
            if (first || cat != category) {
                if (y_ + headingHeight_ + height > bodyBottom_ && !pageEmpty_)
                    newPage();
                heading(cat, false);
                category = cat;
                first = false;
            } else if (y_ + height > bodyBottom_) {
                newPage();
                heading(cat, true);
            }
            // Without a painter only y_ and page_ move, which keeps the page breaks of the two
            // walks identical.
            if (painter_) {
                for (size_t c = 0; c < columns_.size(); ++c)
                    for (qsizetype l = 0; l < cells[c].size(); ++l)
                        bodyText_->draw(*painter_,
                                        QPointF(left_[c], y_ + pad_ + l * line_ + ascent()),
                                        cells[c][l]);
                // Rules are collected and drawn together once per page rather than one at a time.
                rules_.append(QLineF(0, y_ + height, area_.width(), y_ + height));
            }
            y_ += height;
            pageEmpty_ = false;
        }
        drawRules();
        // page_ includes the page started before the loop, so an empty record list still gives one
        // page.
        pageCount = page_;
        return true;
    }

private:
    qreal ascent() const { return bodyText_->metrics().ascent(); }

    // The pending rules are drawn before device_.newPage(), so they land on the page they belong
    // to.
    void newPage()
    {
        if (painter_) {
            drawRules();
            device_.newPage();
        }
        startPage();
    }

    // The thin rules under the rows of the page, drawn at once.
    void drawRules()
    {
        if (!painter_ || rules_.isEmpty())
            return;
        // A grey hairline half a point wide. The pen goes back to black for the text drawn next.
        painter_->setPen(QPen(QColor(190, 190, 190), 0.5 * unit_));
        painter_->drawLines(rules_);
        painter_->setPen(Qt::black);
        rules_.clear();
    }

    // Runs in both walks, so page_ and y_ advance the same way each time; only the header, footer
    // and captions need the painter. The footer shows page_ of pages_, which is why the counting
    // walk must come first.
    void startPage()
    {
        ++page_;
        pageEmpty_ = true;
        y_ = 0;
        if (painter_) {
            QPainter& p = *painter_;
            p.setPen(Qt::black);
            p.setFont(title_);
            // The title takes the left three quarters of the first line and the date the right
            // quarter.
            p.drawText(QRectF(0, 0, area_.width() * 0.75, titleHeight_),
                       Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, header_.title);
            p.setFont(body_);
            p.drawText(QRectF(area_.width() * 0.75, 0, area_.width() * 0.25, titleHeight_),
                       Qt::AlignRight | Qt::AlignVCenter,
                       header_.date.toString(QStringLiteral("dd.MM.yyyy")));
            p.drawText(QRectF(0, titleHeight_ + pad_, area_.width(), line_),
                       Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, header_.scope);
            p.setPen(QPen(Qt::black, unit_));
            p.drawLine(QPointF(0, headerHeight_ - pad_),
                       QPointF(area_.width(), headerHeight_ - pad_));
            p.setPen(Qt::black);
            p.drawText(QRectF(0, bodyBottom_ + pad_, area_.width(), line_), Qt::AlignCenter,
                       QStringLiteral("Sayfa %1 / %2").arg(page_).arg(pages_));
            p.setFont(bold_);
            for (size_t c = 0; c < columns_.size(); ++c)
                p.drawText(QPointF(left_[c], headerHeight_ + pad_ + ascent()),
                           QString::fromUtf8(columns_[c].caption));
            p.setPen(QPen(Qt::black, 0.5 * unit_));
            const qreal rule = headerHeight_ + captionHeight_;
            p.drawLine(QPointF(0, rule), QPointF(area_.width(), rule));
            p.setPen(Qt::black);
            p.setFont(body_);
        }
        y_ = headerHeight_ + captionHeight_;
    }

    // The band starts pad_ below y_, and the row after it starts another pad_ lower, so each
    // heading uses headingHeight_ + pad_.
    void heading(const QString& category, bool continued)
    {
        if (painter_) {
            QPainter& p = *painter_;
            const QRectF band(0, y_ + pad_, area_.width(), headingHeight_ - pad_);
            p.fillRect(band, QColor(232, 232, 232));
            p.setFont(heading_);
            p.drawText(band.adjusted(pad_, 0, -pad_, 0),
                       Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                       continued ? category + QStringLiteral(" (DEVAMI)") : category);
            p.setFont(body_);
        }
        y_ += headingHeight_ + pad_;
    }

    QPagedPaintDevice& device_;
    const Records& records_;
    const PhoneListHeader& header_;
    const std::vector<Column>& columns_;
    QFont body_, bold_, heading_, title_;
    std::optional<BodyText> bodyText_;
    QRectF area_;
    qreal unit_ = 1, line_ = 0, pad_ = 0, gap_ = 0;
    qreal titleHeight_ = 0, headerHeight_ = 0, captionHeight_ = 0, headingHeight_ = 0;
    qreal footerHeight_ = 0, bodyBottom_ = 0;
    int maxLines_ = 1;
    std::vector<qreal> left_, width_;

    QPainter* painter_ = nullptr;
    QList<QLineF> rules_;
    int pages_ = 0;
    int page_ = 0;
    qreal y_ = 0;
    bool pageEmpty_ = true;
};

}  // namespace

// Worked out once per process. The DejaVu files are added only when the family is not installed,
// and the name is returned even if adding failed, leaving Qt to substitute a font.
QString phoneListFontFamily()
{
    static const QString family = [] {
        if (!QFontDatabase::hasFamily(QString::fromLatin1(kFamily))) {
            QFontDatabase::addApplicationFont(QString::fromLatin1(kFontFile));
            QFontDatabase::addApplicationFont(QString::fromLatin1(kBoldFontFile));
        }
        return QString::fromLatin1(kFamily);
    }();
    return family;
}

// Both walks share one ListPages on one device, so the page breaks counted are the ones painted.
bool paintPhoneList(QPagedPaintDevice& device, const Records& records,
                    const PhoneListHeader& header, const Progress& progress)
{
    ListPages pages(device, records, header);
    int count = 0;
    // The first walk counts the pages, the second paints them; each is half
    // of the work the progress sees.
    if (!pages.walk(nullptr, 0, progress, 0, count))
        return false;
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    int painted = 0;
    const bool done = pages.walk(&painter, count, progress, records.size() / 2, painted);
    painter.end();
    // The final call reports the full count. A stop asked for at that point still fails the
    // export.
    return done && (!progress || progress(records.size()));
}

// A4 portrait, with 15 mm side margins and 12 mm top and bottom margins, at 600 dpi.
bool writePdf(ExportFile& file, const Records& records, const PhoneListHeader& header,
              const Progress& progress)
{
    QPdfWriter pdf(file.device());
    pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                  QMarginsF(15, 12, 15, 12), QPageLayout::Millimeter));
    pdf.setResolution(600);
    pdf.setTitle(header.title);
    pdf.setCreator(QStringLiteral("VELMORA"));
    if (!paintPhoneList(pdf, records, header, progress))
        return false;
    // QPdfWriter writes to the save file's device directly, bypassing ExportFile's buffer, so
    // write errors show only on the device and are checked here.
    return file.device()->error() == QFileDevice::NoError;
}

}  // namespace exporting
