#include "SignInPasswordBox.h"

#include <QRegularExpressionValidator>

namespace shell {

PasswordBox::PasswordBox(const QString& objectName, QWidget* parent) : QLineEdit(parent)
{
    setObjectName(objectName);
    setEchoMode(QLineEdit::Password);
    // "*" for each character, whatever the style's own masking character.
    setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    setMaxLength(15);
    // Every text the box may hold: digits with at most one comma. A key or a
    // paste that would make anything else is refused as a whole.
    setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9]*,?[0-9]*")), this));
}

}  // namespace shell
