// The compression engine: compression jobs and the archive listing.
#include "core/ArchiveWork.h"
#include "job/Commands.h"
#include "job/Engine.h"
#include "job/Listing.h"
#include "protocol/Protocol.h"

#include <unistd.h>

#include <cctype>
#include <variant>

namespace {

using namespace qzjob;

const char* textOf(int32_t code) { return protocol::compressionResultText(code).data(); }

// A create-new-zipfile job removes its archive as soon as destination-zipfile
// has been accepted, before files-selection is looked at; files-selection is
// the last key, so a rejected selection means everything before it passed.
void dropArchiveOfRejectedNewJob(const std::string& options, const protocol::Result& failure)
{
    if (failure.code != protocol::code::kZipBadValue
        || failure.text.rfind("Invalid argument option to <files-selection>", 0) != 0)
        return;
    if (protocol::findKey(options, "delete-entries-on-zipfile"))
        return;
    const auto mode = protocol::findKey(options, "zip-compression-mode");
    if (!mode)
        return;
    std::string lower = *mode;
    for (char& c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    if (lower != "create-new-zipfile")
        return;
    const auto folderValue = protocol::findKey(options, "destination-directory");
    const auto name = protocol::findKey(options, "destination-zipfile");
    if (!folderValue || !name || name->empty())
        return;
    const auto folder = protocol::checkFolderSyntax(*folderValue);
    if (!folder)
        return;
    ::unlink((*folder + *name).c_str());
}

int32_t runCompression(const std::string& options, qzcore::WorkHooks& hooks, std::string& text, bool& worked)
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
constexpr int32_t kInternalFault = 99;
constexpr int32_t kOutOfMemory = 8;

Engine& engine()
{
    // Never destroyed: a worker may still be running when the process ends.
    static Engine& instance =
        *new Engine(JobRunner {EngineKind::Compression, &runCompression, &textOf, kInternalFault, kOutOfMemory});
    return instance;
}

Listing& listing()
{
    static Listing instance;
    return instance;
}

const Command kCommands[] = {
    {"qorazip", [](intptr_t a1, intptr_t, intptr_t) { return engine().start(reinterpret_cast<const char*>(a1)); }},
    {"zipstatus", [](intptr_t, intptr_t, intptr_t) { return engine().status(); }},
    {"ziperrorstring", [](intptr_t a1, intptr_t, intptr_t) { return engine().errorString(reinterpret_cast<char*>(a1)); }},
    {"pause", [](intptr_t, intptr_t, intptr_t) { return engine().pause(); }},
    {"resume", [](intptr_t, intptr_t, intptr_t) { return engine().resume(); }},
    {"cancel", [](intptr_t, intptr_t, intptr_t) { return engine().cancel(); }},
    {"progress", [](intptr_t, intptr_t, intptr_t) { return engine().progress(); }},
    {"listzip", [](intptr_t a1, intptr_t a2, intptr_t) { return listing().command(a1, a2); }},
    {"setpriority", [](intptr_t a1, intptr_t, intptr_t) { return engine().setPriority(a1); }},
    {"warningvalue", [](intptr_t, intptr_t, intptr_t) { return engine().warningValue(); }},
};

}  // namespace

extern "C" __attribute__((visibility("default"))) int32_t interface1(const char* command, intptr_t argument1,
                                                                     intptr_t argument2, intptr_t argument3)
{
    return dispatch(kCommands, command, argument1, argument2, argument3);
}
