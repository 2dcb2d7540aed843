/*
 * Builds the entry, edit and details screens of one record kind in one dialog class. The
 * constructor picks the form name, caption and heading by Mode and places a category box, fifteen
 * line boxes and an address box at fixed twips positions. It then adds save and close buttons, or
 * a single close button on the details screen. KATEGORIYukle fills the category box, sorted with
 * turkishLess except on the details screen, and fill loads a list row into the boxes, with
 * selectCategory adding a category the box lacks. reject compares typedValues with unchanged_ and
 * asks before dropping changes; markUnchanged runs once the boxes hold their starting values.
 */
#include "RecordForm.h"

#include "ButtonStrips.h"
#include "ListHost.h"
#include "RecordKind.h"
#include "Seam.h"
#include "store/Store.h"
#include "widgets/Failure.h"
#include "widgets/Twips.h"

#include <QCollator>
#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QTimer>
#include <algorithm>
#include <limits>

namespace screens {

namespace {

// Every length here is a whole number of pixels.
using widgets::px;

QString u8(const char* s)
{
    return QString::fromUtf8(s);
}

// Box positions in twips (left, top) of values 1 to 17; the label of each
// box stands right above it.
struct Place {
    int left;
    int top;
    const char* labelName;
};
// Indexed by value number minus one. Values 1 to 10 form the left column at 180 twips and 11 to 17
// the right column at 5670. Label7 is not here because the heading uses that name.
constexpr std::array<Place, kValueCount> kPlaces = {{
    {180, 870, "Label1"},
    {180, 1620, "Label2"},
    {180, 2370, "Label3"},
    {180, 3090, "Label4"},
    {180, 3870, "Label5"},
    {180, 4590, "Label6"},
    {180, 5340, "Label8"},
    {180, 6090, "Label9"},
    {180, 6840, "Label10"},
    {180, 7620, "Label11"},
    {5670, 840, "Label12"},
    {5670, 1620, "Label13"},
    {5670, 2370, "Label14"},
    {5670, 3090, "Label15"},
    {5670, 3870, "Label16"},
    {5670, 4590, "Label17"},
    {5670, 5340, "Label18"},
}};
constexpr int kBoxWidth = 4125;
constexpr int kBoxHeight = 375;
constexpr int kComboWidth = 4155;
constexpr int kLabelHeight = 240;
constexpr int kEditAddressHeight = 1635;  // about four single-line boxes
constexpr int kButtonsTop = 7050;
constexpr int kButtonHeight = 945;

// Selects the whole text of a box with the cursor at its beginning, so that
// the box shows how its value begins.
void selectFromStart(QLineEdit* line)
{
    // A negative length selects backwards from the end and leaves the cursor at position 0: for
    // "abc" this is setSelection(3, -3).
    line->setSelection(line->text().size(), -line->text().size());
}

void selectFromStart(QPlainTextEdit* text)
{
    // The anchor is put at the end and the cursor moved to the start with KeepAnchor, the same
    // backwards selection as for a line box.
    QTextCursor c(text->document());
    c.movePosition(QTextCursor::End);
    c.movePosition(QTextCursor::Start, QTextCursor::KeepAnchor);
    text->setTextCursor(c);
    text->ensureCursorVisible();
}

// Selects a locked box's whole text whenever it receives the focus; queued
// again so that the click that brought the focus does not undo it.
class SelectOnFocus : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The first call acts at once, and the zero-delay timer repeats it after the focusing
        // event has been handled. The box is the timer's context, so a box destroyed in between
        // gets no call.
        if (event->type() == QEvent::FocusIn) {
            if (auto* line = qobject_cast<QLineEdit*>(watched)) {
                selectFromStart(line);
                QTimer::singleShot(0, line, [line] { selectFromStart(line); });
            } else if (auto* text = qobject_cast<QPlainTextEdit*>(watched)) {
                selectFromStart(text);
                QTimer::singleShot(0, text, [text] { selectFromStart(text); });
            }
        }
        // Returning false lets the box handle its focus event as usual.
        return false;
    }
};

}  // namespace

bool turkishLess(const QString& a, const QString& b)
{
    // Built once, on first use: Turkish locale, case-sensitive.
    static const QCollator collator = [] {
        QCollator c{QLocale(QLocale::Turkish, QLocale::Turkey)};
        c.setCaseSensitivity(Qt::CaseSensitive);
        return c;
    }();
    const int c = collator.compare(a, b);
    // Collation decides first. Strings it ranks equal are ordered by QString's code-unit
    // comparison, so two different strings never compare equal.
    return c != 0 ? c < 0 : a < b;
}

// ---------------------------------------------------------------- RecordForm

RecordForm::RecordForm(const RecordKind& kind, ListHost& list, Mode mode, QWidget* parent)
    : QDialog(parent),
      kind_(kind),
      list_(list),
      mode_(mode)
{
    const bool details = mode == Mode::Details;
    // Closing hides the dialog and does not delete it.
    setAttribute(Qt::WA_DeleteOnClose, false);

    // Form name, caption and heading come from the kind's entry, edit or details texts, chosen by
    // mode.
    const char* form = mode == Mode::Entry  ? kind.entryForm
                       : mode == Mode::Edit ? kind.editForm
                                            : kind.detailsForm;
    const char* caption = mode == Mode::Entry  ? kind.entryCaption
                          : mode == Mode::Edit ? kind.editCaption
                                               : kind.detailsCaption;
    const char* heading = mode == Mode::Entry  ? kind.entryHeading
                          : mode == Mode::Edit ? kind.editHeading
                                               : kind.detailsHeading;
    setObjectName(QString::fromLatin1(form));
    setWindowTitle(u8(caption));

    const int addressHeight = details ? kind.detailsAddressHeight : kEditAddressHeight;
    const int buttonsTop = details ? kind.detailsCloseTop : kButtonsTop;
    // Width is 5670 + 4125 + 180 = 9975 twips. On entry and edit the last left box ends at 7620 +
    // 375 = 7995, as do the buttons at 7050 + 945, so the height is 7995 + 180 = 8175. The window
    // adds 120 twips on each side.
    const int frameWidth = 5670 + kBoxWidth + 180;
    const int frameHeight = std::max(7620 + kBoxHeight, buttonsTop + kButtonHeight) + 180;

    frame_ = new QFrame(this);
    frame_->setObjectName(QStringLiteral("Frame1"));
    frame_->setFrameShape(QFrame::StyledPanel);
    frame_->setGeometry(px(120), px(120), px(frameWidth), px(frameHeight));
    setFixedSize(px(frameWidth + 240), px(frameHeight + 240));

    auto* head = new QLabel(u8(heading), frame_);
    head->setObjectName(QStringLiteral("Label7"));
    QFont f = head->font();
    f.setBold(true);
    head->setFont(f);
    head->setGeometry(px(180), px(150), px(kBoxWidth * 2), px(330));

    QList<QWidget*> order;
    for (int n = 1; n <= kValueCount; ++n) {
        const Place& p = kPlaces[static_cast<size_t>(n - 1)];
        // Only the entry screen gives value 1 its own label text; the other modes use the kind's
        // label.
        const QString labelText =
            (n == 1 && mode == Mode::Entry) ? u8(kind.entryCategoryLabel) : kind.label(n);
        auto* label = new QLabel(labelText, frame_);
        label->setObjectName(QString::fromLatin1(p.labelName));
        // Each label sits 15 twips above its box: for value 1, with the box top at 870, the label
        // top is 870 - 240 - 15 = 615.
        label->setGeometry(px(p.left), px(p.top - kLabelHeight - 15), px(kBoxWidth),
                           px(kLabelHeight));

        QWidget* box;
        // Value 1 is the non-editable category box, values 2 to 16 are line boxes kept at lines_[n
        // - 2], and value 17 is the multi-line address box.
        if (n == 1) {
            combo_ = new QComboBox(frame_);
            combo_->setEditable(false);
            combo_->setGeometry(px(p.left), px(p.top), px(kComboWidth), px(kBoxHeight));
            box = combo_;
        } else if (n < kValueCount) {
            auto* line = new QLineEdit(frame_);
            line->setMaxLength(
                std::numeric_limits<int>::max());  // no limit: a long stored value is never cut
            line->setGeometry(px(p.left), px(p.top), px(kBoxWidth), px(kBoxHeight));
            line->setReadOnly(details);
            lines_[static_cast<size_t>(n - 2)] = line;
            box = line;
        } else {
            address_ = new QPlainTextEdit(frame_);
            // Tab leaves the address box instead of inserting a tab, so the tab order runs through
            // it.
            address_->setTabChangesFocus(true);
            address_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
            address_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            address_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
            address_->setReadOnly(details);
            // On the details screen the text can still be selected and copied, but not edited.
            if (details)
                address_->setTextInteractionFlags(Qt::TextSelectableByMouse |
                                                  Qt::TextSelectableByKeyboard);
            address_->setGeometry(px(p.left), px(p.top), px(kBoxWidth), px(addressHeight));
            box = address_;
        }
        if (n >= 2)
            box->setObjectName(QStringLiteral("Text%1").arg(n));
        else
            box->setObjectName(QStringLiteral("Combo1"));
        label->setBuddy(box);
        // order collects the boxes in value order, then the buttons. It sets the tab chain and is
        // handed to KeyPreview.
        order.append(box);
    }

    if (details) {
        // Only the details screen selects on focus, and the category box gets no such filter.
        auto* select = new SelectOnFocus(this);
        for (QLineEdit* line : lines_)
            line->installEventFilter(select);
        address_->installEventFilter(select);
        close_ = new QPushButton(QStringLiteral("KAPAT -ESC-"), frame_);
        close_->setGeometry(px(5670), px(buttonsTop), px(4095), px(kButtonHeight));
    } else {
        // The two buttons share one box width: (4125 - 105) / 2 = 2010 twips each, with 105 twips
        // between them.
        const int half = (kBoxWidth - 105) / 2;
        save_ = new QPushButton(
            mode == Mode::Entry ? u8(kind.entrySave) : QStringLiteral("GÜNCELLE -F2-"), frame_);
        save_->setObjectName(QStringLiteral("Button1"));
        save_->setGeometry(px(5670), px(buttonsTop), px(half), px(kButtonHeight));
        save_->setAutoDefault(false);
        order.append(save_);
        close_ = new QPushButton(QStringLiteral("KAPAT -ESC-"), frame_);
        close_->setGeometry(px(5670 + half + 105), px(buttonsTop), px(half), px(kButtonHeight));
    }
    close_->setObjectName(QStringLiteral("Button7"));
    close_->setAutoDefault(false);
    order.append(close_);
    // The close button goes through reject, so unsaved changes are asked about here as they are
    // with Esc.
    connect(close_, &QPushButton::clicked, this, &QDialog::reject);

    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
    keys_ = new KeyPreview(this, order);
    fitStripCaptions(this);

    KATEGORIYukle();
    // markUnchanged comes after the box is filled, when no category is chosen yet.
    markUnchanged();
}

void RecordForm::KATEGORIYukle()
{
    combo_->clear();
    QStringList names;
    // show leaves the box with no entry chosen, so value 1 reads as empty until fill or the user
    // picks one.
    const auto show = [&] {
        // The entry and edit screens show a sorted box; the details screen
        // keeps the order in which the store returns the names.
        if (mode_ != Mode::Details)
            std::stable_sort(names.begin(), names.end(), turkishLess);
        combo_->addItems(names);
        combo_->setCurrentIndex(-1);
    };
    try {
        store::readRows(kind_.categories, {}, [&](const store::RecordSet& row) {
            names.append(row.field("kategori"));
            return true;
        });
    } catch (const store::StoreError& e) {
        // The box keeps what was read before the failure.
        show();
        // Only the entry screen of a kind that asks for it stays silent. Every other failure is
        // reported after the partial box is shown.
        if (!(mode_ == Mode::Entry && kind_.entryCategoriesFailSilently))
            widgets::reportStoreError(this, e);
        return;
    }
    show();
}

void RecordForm::selectCategory(const QString& name)
{
    // The match is exact and case-sensitive.
    int at = combo_->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (at < 0) {
        // A category deleted since the record was filed under it: the record
        // keeps it, so the box offers it too, in its place when the box is
        // sorted.
        at = 0;
        // In a sorted box the name goes before the first entry not less than it: ["Ada", "Kent"]
        // with "Deniz" gives at = 1. The details box is unsorted, so there the loop starts at the
        // end and the name is appended.
        if (mode_ == Mode::Details)
            at = combo_->count();
        while (at < combo_->count() && turkishLess(combo_->itemText(at), name))
            ++at;
        combo_->insertItem(at, name);
    }
    combo_->setCurrentIndex(at);
}

void RecordForm::fill(const QStringList& row)
{
    // A row shorter than kValueCount cells changes nothing. Cell n - 1 holds value n: cell 0 is
    // the category, cells 1 to 15 fill the line boxes and cell 16 the address.
    if (row.size() < kValueCount)
        return;
    selectCategory(row[0]);
    // Each box opens showing the beginning of its value.
    for (int n = 2; n < kValueCount; ++n) {
        QLineEdit* line = lines_[static_cast<size_t>(n - 2)];
        line->setText(row[n - 1]);
        line->setCursorPosition(0);
    }
    address_->setPlainText(row[kValueCount - 1]);
    address_->moveCursor(QTextCursor::Start);
    // markUnchanged runs after the boxes hold the record's values, not before.
    markUnchanged();
}

QString RecordForm::value(int n) const
{
    // With no category chosen, value 1 is empty even when the box holds entries.
    if (n == 1)
        return combo_->currentIndex() < 0 ? QString() : combo_->currentText();
    if (n == kValueCount)
        return address_->toPlainText();
    return lines_[static_cast<size_t>(n - 2)]->text();
}

void RecordForm::clearTexts()
{
    // The texts are emptied but the category choice stays; markUnchanged runs afterwards.
    for (QLineEdit* line : lines_)
        line->clear();
    address_->clear();
    markUnchanged();
}

QStringList RecordForm::typedValues() const
{
    // The details screen takes no input. On the entry screen a chosen
    // category alone is no typed record: it stays chosen from one record to
    // the next.
    QStringList values;
    if (mode_ == Mode::Details)
        return values;
    // Entry collects values 2 to 17 (16 values), and edit collects values 1 to 17.
    for (int n = mode_ == Mode::Entry ? 2 : 1; n <= kValueCount; ++n)
        values.append(value(n));
    return values;
}

void RecordForm::reject()
{
    // The question is asked only when the typed values differ from unchanged_, and any answer but
    // Yes keeps the screen open.
    if (typedValues() != unchanged_ &&
        seam::message(this, QStringLiteral("GİRİLEN BİLGİLER KAYDEDİLMEDİ. ÇIKILSIN MI?"),
                      seam::Buttons::YesNo, seam::Icon::Question) != seam::Answer::Yes)
        return;
    QDialog::reject();
}

QWidget* RecordForm::textBox(int n) const
{
    // n must run from 2 to kValueCount, because value 1, the category box, has no entry in lines_.
    if (n == kValueCount)
        return address_;
    return lines_[static_cast<size_t>(n - 2)];
}

}  // namespace screens
