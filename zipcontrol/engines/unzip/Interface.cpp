// The extraction engine: extraction and test jobs and the processor facts.
#include "core/ArchiveWork.h"
#include "job/Commands.h"
#include "job/CpuInfo.h"
#include "job/Engine.h"
#include "protocol/Protocol.h"

#include <variant>

namespace {

using namespace qzjob;

const char* textOf(int32_t code) { return protocol::extractionResultText(code).data(); }

int32_t runExtraction(const std::string& options, qzcore::WorkHooks& hooks, std::string& text, bool& worked)
{
    auto checked = protocol::validateExtraction(options);
    if (const auto* failure = std::get_if<protocol::Result>(&checked)) {
        text = failure->text;
        return failure->code;
    }
    worked = true;
    const int32_t code = qzcore::extract(std::get<protocol::ExtractionJob>(checked), hooks);
    text = textOf(code);
    return code;
}

// Codes outside the result table: a fault nothing else describes.
constexpr int32_t kInternalFault = 99;
constexpr int32_t kOutOfMemory = 6;

Engine& engine()
{
    // Never destroyed: a worker may still be running when the process ends.
    static Engine& instance =
        *new Engine(JobRunner {EngineKind::Extraction, &runExtraction, &textOf, kInternalFault, kOutOfMemory});
    return instance;
}

const Command kCommands[] = {
    {"qoraunzip", [](intptr_t a1, intptr_t, intptr_t) { return engine().start(reinterpret_cast<const char*>(a1)); }},
    {"unzipstatus", [](intptr_t, intptr_t, intptr_t) { return engine().status(); }},
    {"unziperrorstring", [](intptr_t a1, intptr_t, intptr_t) { return engine().errorString(reinterpret_cast<char*>(a1)); }},
    {"pause", [](intptr_t, intptr_t, intptr_t) { return engine().pause(); }},
    {"resume", [](intptr_t, intptr_t, intptr_t) { return engine().resume(); }},
    {"cancel", [](intptr_t, intptr_t, intptr_t) { return engine().cancel(); }},
    {"progress", [](intptr_t, intptr_t, intptr_t) { return engine().progress(); }},
    {"cpuspeed", [](intptr_t a1, intptr_t, intptr_t) { copyOut(a1, cpuSpeedText()); return int32_t(0); }},
    {"getcpuname", [](intptr_t a1, intptr_t, intptr_t) { copyOut(a1, cpuVendorText()); return int32_t(0); }},
    {"getbrandstring", [](intptr_t a1, intptr_t, intptr_t) { copyOut(a1, cpuBrandText()); return int32_t(0); }},
    {"setpriority", [](intptr_t a1, intptr_t, intptr_t) { return engine().setPriority(a1); }},
    {"warningvalue", [](intptr_t, intptr_t, intptr_t) { return engine().warningValue(); }},
};

}  // namespace

extern "C" __attribute__((visibility("default"))) int32_t interface1(const char* command, intptr_t argument1,
                                                                     intptr_t argument2, intptr_t argument3)
{
    return dispatch(kCommands, command, argument1, argument2, argument3);
}
