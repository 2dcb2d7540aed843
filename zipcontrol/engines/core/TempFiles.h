// Temporary files of the archive work: the new archive of a compression job
// and each extracted file before it takes its name. Each carries a name its
// kind recognises and, while its job lives, the job's lock on it (flock), so
// that a later job in the same folder can tell what a dead job left (lock
// free) from a running job's file (locked), and removes only the former.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace qzcore::temp {

// Recognises the temporary names of one kind.
using NameRule = std::function<bool(std::string_view)>;
// Makes a fresh name of that kind.
using NameMaker = std::function<std::string()>;

// Creates a new empty file in the open folder `folder`, named by `make`,
// already locked when its name appears (where the file system allows),
// writable, mode 0600. Its descriptor, and its name in `name`; -1 with errno
// set when no file could be made.
int createLocked(int folder, const NameMaker& make, std::string& name);

// Removes from the open folder `folder` every regular file of this user
// whose name `rule` recognises and that no one holds locked.
void clearDead(int folder, const NameRule& rule);

// `length` characters of [0-9a-z] (and [A-Z] with `upper`) at random.
std::string randomLetters(size_t length, bool upper);

// "qoratmp" and six letters or digits: the new archive of a compression job
// in its temporary folder.
bool isArchiveTemp(std::string_view name);
std::string archiveTempName();
// ".qora" and eight lowercase letters or digits: an extracted file before
// it takes its name.
bool isExtractionTemp(std::string_view name);
std::string extractionTempName();

}  // namespace qzcore::temp
