#pragma once
// The category screen (Form3 companies, Form8 persons): lists the categories
// of one kind, adds and deletes them. Each list row holds the category name
// as its text and the category's key as its tag (Qt::UserRole).

#include "RecordKind.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace screens {

class CategoryScreen : public QDialog {
    Q_OBJECT
public:
    explicit CategoryScreen(const RecordKind& kind, QWidget* parent = nullptr);

    // Reloads the list and the count label; the first row is selected.
    void KATEGORIYukle();
    // Inserts the folded name in Text1. Throws store::StoreError.
    void KategoriEkle();

    void add();     // Button1, F2
    void remove();  // Button2, F3

    QTreeWidget* listView() const { return list_; }

private:
    // Whether a category whose folded name is `folded` is stored already.
    // Throws store::StoreError.
    bool exists(const QString& folded) const;

    const RecordKind& kind_;
    QLineEdit* name_ = nullptr;
    QTreeWidget* list_ = nullptr;
    QLabel* count_ = nullptr;
};

}  // namespace screens
