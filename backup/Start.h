#pragma once
// How yedekle starts: the access code and the unattended word on its command
// line, the per-user single-instance lock, and the seam of a run without a
// screen.

#include "AccessCode.h"
#include "Seam.h"

#include <QString>
#include <QStringList>

namespace backup {

// The code without which the program ends at once, silently.
inline const QString kAccessCode = QString::fromLatin1(velmora::kAccessCode);
// The word that asks for an unattended backup.
inline const QString kUnattendedWord = QStringLiteral("OtoYedekAl");

// The command line: the program's arguments joined by blanks.
QString commandLine(const QStringList& arguments);
bool hasAccessCode(const QString& commandLine);
bool isUnattended(const QString& commandLine);

// The per-user lock that keeps a second instance from running. It lives in
// the user's runtime folder, never in the program folder (it would be packed
// into every backup). The kernel releases it when the process ends, however
// it ends.
class InstanceLock {
public:
    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // True when this process now holds the lock; false when another
    // instance holds it (or it cannot be made at all).
    bool acquire();
    // The lock file's path.
    static QString path();

private:
    int fd_ = -1;
};

// The seam of an unattended run without a screen: message boxes cannot be
// answered there, so their texts go to standard error instead.
class HeadlessSeam : public seam::WidgetSeam {
public:
    seam::Answer message(QWidget* parent, seam::Icon icon, const QString& title,
                         const QString& text, seam::Buttons buttons) override;
};

// Writes one line to standard error.
void printError(const QString& text);

}  // namespace backup
