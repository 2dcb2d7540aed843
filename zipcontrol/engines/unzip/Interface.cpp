// The extraction engine: extraction and test jobs and the processor facts.
#include "contract/EngineCommands.h"
#include "core/ArchiveWork.h"
#include "job/Commands.h"
#include "job/CpuInfo.h"
#include "job/Engine.h"
#include "protocol/Protocol.h"

#include <variant>

namespace {

using namespace qzjob;
namespace word = qzcontract::command;

const char* textOf(int32_t code)
{
    // The result texts are string literals, so the view's data() is NUL-terminated and stays valid
    // for the life of the process.
    return protocol::extractionResultText(code).data();
}

int32_t runExtraction(const std::string& options, qzcore::WorkHooks& hooks, std::string& text,
                      bool& worked)
{
    // A validation failure returns before `worked` is set, so Engine::work keeps its code even
    // when a cancel arrived meanwhile.
    auto checked = protocol::validateExtraction(options);
    if (const auto* failure = std::get_if<protocol::Result>(&checked)) {
        text = failure->text;
        return failure->code;
    }
    worked = true;
    // From here on, a cancel turns any result into the user abort in Engine::work; the code from
    // extract and its text count only without one.
    const int32_t code = qzcore::extract(std::get<protocol::ExtractionJob>(checked), hooks);
    text = textOf(code);
    return code;
}

// Codes outside the result table: a fault nothing else describes.
constexpr int32_t kInternalFault = qzcontract::unzipresult::kInternalFault;
constexpr int32_t kOutOfMemory = qzcontract::unzipresult::kOutOfMemory;

// Created on the first command of any kind; the initialisation of a function-local static runs
// once, even when two threads call first.
Engine& engine()
{
    // Never destroyed: a worker may still be running when the process ends.
    static Engine& instance = *new Engine(
        JobRunner{EngineKind::Extraction, &runExtraction, &textOf, kInternalFault, kOutOfMemory});
    return instance;
}

const Command kCommands[] = {
    {word::kUnzipStart, [](intptr_t a1, intptr_t,
                           intptr_t) { return engine().start(reinterpret_cast<const char*>(a1)); }},
    {word::kUnzipStatus, [](intptr_t, intptr_t, intptr_t) { return engine().status(); }},
    {word::kUnzipResult,
     [](intptr_t a1, intptr_t, intptr_t) {
         return engine().errorString(reinterpret_cast<char*>(a1));
     }},
    {word::kPause, [](intptr_t, intptr_t, intptr_t) { return engine().pause(); }},
    {word::kResume, [](intptr_t, intptr_t, intptr_t) { return engine().resume(); }},
    {word::kCancel, [](intptr_t, intptr_t, intptr_t) { return engine().cancel(); }},
    {word::kProgress, [](intptr_t, intptr_t, intptr_t) { return engine().progress(); }},
    {word::kCpuSpeed,
     [](intptr_t a1, intptr_t, intptr_t) {
         // copyOut writes the text and a NUL, so the host's buffer must hold its length plus one;
         // the first call blocks for about a second while the speed is measured.
         copyOut(a1, cpuSpeedText());
         return int32_t(0);
     }},
    {word::kCpuName,
     [](intptr_t a1, intptr_t, intptr_t) {
         copyOut(a1, cpuVendorText());
         return int32_t(0);
     }},
    {word::kBrandString,
     [](intptr_t a1, intptr_t, intptr_t) {
         copyOut(a1, cpuBrandText());
         return int32_t(0);
     }},
    {word::kSetPriority, [](intptr_t a1, intptr_t, intptr_t) { return engine().setPriority(a1); }},
    {word::kWarningValue, [](intptr_t, intptr_t, intptr_t) { return engine().warningValue(); }},
};

}  // namespace

extern "C" __attribute__((visibility("default"))) int32_t
interface1(const char* command, intptr_t argument1, intptr_t argument2, intptr_t argument3)
{
    // An unknown or null command word answers 0, as does a handler that throws.
    return dispatch(kCommands, command, argument1, argument2, argument3);
}
