/*
 * Connects the list screens to the natural sorter and the spreadsheet writer. SortListView checks
 * the column, flips an ascending/descending flag and calls sortRowsNaturally; the flag is a
 * property on the list widget found among the top-level widgets, or, when none is found, an entry
 * in a per-kind map kept here. exportList asks for a folder, builds the export path, writes the
 * workbook under a wait cursor and reports success or a Turkish failure reason.
 */
#include "ListActions.h"

#include "BiffWorkbook.h"
#include "DizinSec.h"
#include "LVSirala.h"
#include "Seam.h"
#include "widgets/Failure.h"

#include <QApplication>
#include <QFileInfo>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <map>

namespace listutil {

namespace {

// Name of the dynamic property that carries the order flag on the list widget.
const char* const kSortOrder = "SortOrder";

// The kind's list on show: `ListView1` on the kind's list screen.
QObject* shownList(const ListKind& kind)
{
    const QString form = QString::fromLatin1(kind.listForm);
    QWidget* screen = nullptr;
    const auto tops = QApplication::topLevelWidgets();
    for (QWidget* top : tops) {
        // A top-level window named after the form, or a descendant of one; a visible match
        // replaces an earlier hidden one, otherwise the first match is kept.
        QWidget* found = top->objectName() == form ? top : top->findChild<QWidget*>(form);
        if (found && (!screen || (found->isVisible() && !screen->isVisible())))
            screen = found;
    }
    if (!screen)
        return nullptr;
    if (QWidget* list = screen->findChild<QWidget*>(QStringLiteral("ListView1")))
        return list;
    // Without a ListView1 child the flag is kept on the screen itself.
    return screen;
}

int& keptOrder(const ListKind& kind)
{
    // One order per kind, by its list screen.
    static std::map<QByteArray, int> orders;
    // Keyed by the form name; a kind seen for the first time starts at kDescending, like a list
    // without the property.
    return orders.try_emplace(QByteArray(kind.listForm), kDescending).first->second;
}

QString failureReason(const WorkbookResult& r, const QString& path)
{
    // The size message only when no folder sits at the path; a folder there is reported by
    // writeFailureReason instead.
    if (r.tooLarge && !QFileInfo(path).isDir())
        return QStringLiteral("LİSTE BİR DOSYAYA SIĞMAYACAK KADAR BÜYÜK.");
    return writeFailureReason(r.error, path);
}

// The wait cursor for as long as the export writes.
struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

}  // namespace

// A folder at the path is checked first and wins over any error code.
QString writeFailureReason(QFileDevice::FileError error, const QString& path)
{
    if (QFileInfo(path).isDir())
        return QStringLiteral("HEDEFTE AYNI ADLI BİR KLASÖR VAR.");
    switch (error) {
    case QFileDevice::OpenError:
    case QFileDevice::PermissionsError:
        return QStringLiteral("HEDEF KLASÖRE DOSYA YAZILAMIYOR.");
    case QFileDevice::ResourceError:
        return QStringLiteral("DİSKTE YETERLİ BOŞ YER YOK.");
    case QFileDevice::RenameError:
        return QStringLiteral("HEDEFTEKİ DOSYANIN YERİNE YAZILAMADI.");
    default:
        return QStringLiteral("DOSYA YAZILAMADI.");
    }
}

bool isSortableColumn(const ListKind& kind, int column)
{
    return column >= 0 && column < store::kValueCount && kind.sortable[static_cast<size_t>(column)];
}

bool SortListView(QList<QStringList>& rows, int column, const ListKind& kind, int& sortOrder)
{
    if (!isSortableColumn(kind, column))
        return false;
    // 0 becomes 1 and 1 becomes 0; flipping before sorting makes a fresh kDescending flag give an
    // ascending first sort.
    sortOrder = (sortOrder + 1) % 2;  // kAscending and kDescending change places
    sortRowsNaturally(rows, column, sortOrder != kAscending);
    return true;
}

bool SortListView(QList<QStringList>& rows, int column, const ListKind& kind)
{
    if (!isSortableColumn(kind, column))
        return false;
    // The property is read into a local, flipped by the sort and stored back, so the next click on
    // any column of this list sorts the other way.
    if (QObject* list = shownList(kind)) {
        const QVariant kept = list->property(kSortOrder);
        int order = kept.isValid() ? kept.toInt() : kDescending;
        SortListView(rows, column, kind, order);
        list->setProperty(kSortOrder, order);
        return true;
    }
    return SortListView(rows, column, kind, keptOrder(kind));
}

QString exportPath(const QString& folder, const ListKind& kind)
{
    QString path = folder + QLatin1Char('/') + QString::fromUtf8(kind.exportFile);
    // Joining "/" with the file name gives "//ExcelDokum.xls", which becomes "/ExcelDokum.xls";
    // any other "//" in the path is collapsed as well.
    path.replace(QLatin1String("//"), QLatin1String("/"));
    return path;
}

void exportList(QWidget* parent, const ListKind& kind, const QStringList& captions,
                const QList<QStringList>& rows)
{
    const QString folder = DizinSec::ChooseFolder(QString(), parent);
    if (folder.isEmpty()) {
        seam::message(parent, QStringLiteral("İŞLEM İPTAL EDİLDİ"), seam::Buttons::Ok,
                      seam::Icon::Information);
        return;
    }
    const QString path = exportPath(folder, kind);

    // The hidden key column is exported too, under an empty caption.
    QStringList header = captions;
    // Short caption lists are padded with empty captions; longer ones are left as given.
    while (header.size() < store::kValueCount + 1)  // the values and the key
        header.append(QString());

    WorkbookResult written;
    {
        // The block ends before any message box, so the normal cursor is back while a message
        // shows.
        WaitCursor wait;
        written = writeTextWorkbook(path, header, rows);
    }
    if (!written.ok) {
        widgets::reportFailure(parent, QStringLiteral("AKTARIM YAPILAMADI."),
                               failureReason(written, path) + QLatin1Char('\n') +
                                   QStringLiteral("HEDEF:") + path);
        return;
    }
    seam::message(parent,
                  QStringLiteral("AKTARIM İŞLEMİ TAMAMLANDI") + QChar(13) +
                      QStringLiteral("HEDEF:") + path,
                  seam::Buttons::Ok, seam::Icon::Information);
}

}  // namespace listutil
