#pragma once
// The about box of the zip control: the control library's title as caption,
// a short description and an "Exit" button that closes it.

#include <QDialog>

namespace qorazip {

class AboutBox : public QDialog {
    Q_OBJECT

public:
    explicit AboutBox(QWidget* parent = nullptr);
};

}  // namespace qorazip
