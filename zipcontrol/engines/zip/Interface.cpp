// The compression engine: compression jobs and the archive listing.
#include "contract/EngineCommands.h"
#include "core/ArchiveWork.h"
#include "job/Commands.h"
#include "job/Engine.h"
#include "job/Listing.h"
#include "protocol/Protocol.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <variant>

namespace {

using namespace qzjob;
namespace word = qzcontract::command;

const char* textOf(int32_t code)
{
    return protocol::compressionResultText(code).data();
}

// A create-new-zipfile job removes its archive as soon as destination-zipfile
// has been accepted, before files-selection is looked at; files-selection is
// the last key, so a refused selection means everything before it passed.
// Only a regular file is removed: a device, a pipe or a symbolic link in the
// archive's place (and whatever the link points to) stays as it is.
void dropArchiveOfRejectedNewJob(const std::string& options, const protocol::Result& failure)
{
    namespace key = protocol::key;
    if (failure.code != qzcontract::zipresult::kBadValue || failure.refusedKey != key::kSelection)
        return;
    if (protocol::findKey(options, key::kDeleteEntries))
        return;
    const auto mode = protocol::findKey(options, key::kZipMode);
    if (!mode)
        return;
    std::string lower = *mode;
    for (char& c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    if (lower != "create-new-zipfile")
        return;
    const auto folderValue = protocol::findKey(options, key::kDestination);
    const auto name = protocol::findKey(options, key::kZipfileName);
    if (!folderValue || !name || name->empty())
        return;
    const auto folder = protocol::checkFolderSyntax(*folderValue);
    if (!folder)
        return;
    const std::string archive = *folder + *name;
    struct stat st {};
    if (::lstat(archive.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return;
    ::unlink(archive.c_str());
}

int32_t runCompression(const std::string& options, qzcore::WorkHooks& hooks, std::string& text,
                       bool& worked)
{
    auto checked = protocol::validateCompression(options);
    if (const auto* failure = std::get_if<protocol::Result>(&checked)) {
        dropArchiveOfRejectedNewJob(options, *failure);
        text = failure->text;
        return failure->code;
    }
    worked = true;
    const int32_t code = qzcore::compress(std::get<protocol::CompressionJob>(checked), hooks);
    text = textOf(code);
    return code;
}

// Codes outside the result table: a fault nothing else describes.
constexpr int32_t kInternalFault = qzcontract::zipresult::kInternalFault;
constexpr int32_t kOutOfMemory = qzcontract::zipresult::kOutOfMemory;

Engine& engine()
{
    // Never destroyed: a worker may still be running when the process ends.
    static Engine& instance = *new Engine(
        JobRunner{EngineKind::Compression, &runCompression, &textOf, kInternalFault, kOutOfMemory});
    return instance;
}

Listing& listing()
{
    static Listing instance;
    return instance;
}

const Command kCommands[] = {
    {word::kZipStart, [](intptr_t a1, intptr_t,
                         intptr_t) { return engine().start(reinterpret_cast<const char*>(a1)); }},
    {word::kZipStatus, [](intptr_t, intptr_t, intptr_t) { return engine().status(); }},
    {word::kZipResult, [](intptr_t a1, intptr_t,
                          intptr_t) { return engine().errorString(reinterpret_cast<char*>(a1)); }},
    {word::kPause, [](intptr_t, intptr_t, intptr_t) { return engine().pause(); }},
    {word::kResume, [](intptr_t, intptr_t, intptr_t) { return engine().resume(); }},
    {word::kCancel, [](intptr_t, intptr_t, intptr_t) { return engine().cancel(); }},
    {word::kProgress, [](intptr_t, intptr_t, intptr_t) { return engine().progress(); }},
    {word::kListZip, [](intptr_t a1, intptr_t a2, intptr_t) { return listing().command(a1, a2); }},
    {word::kSetPriority, [](intptr_t a1, intptr_t, intptr_t) { return engine().setPriority(a1); }},
    {word::kWarningValue, [](intptr_t, intptr_t, intptr_t) { return engine().warningValue(); }},
};

}  // namespace

extern "C" __attribute__((visibility("default"))) int32_t
interface1(const char* command, intptr_t argument1, intptr_t argument2, intptr_t argument3)
{
    return dispatch(kCommands, command, argument1, argument2, argument3);
}
