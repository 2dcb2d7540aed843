#pragma once
// The password box of the sign-in and password setting screens: shows "*",
// holds at most 15 characters, and takes only digits and one comma (typed
// or pasted); letters, blanks, Enter and a second comma never reach it.

#include <QLineEdit>

namespace shell {

class PasswordBox : public QLineEdit {
    Q_OBJECT
public:
    explicit PasswordBox(const QString& objectName, QWidget* parent = nullptr);
};

}  // namespace shell
