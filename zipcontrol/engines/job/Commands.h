#pragma once
// The command table of an engine's entry point: each word names one handler
// of the three machine-word arguments. Words compare exactly; an unknown
// word does nothing and answers 0.
#include <cstdint>
#include <cstring>
#include <string_view>

namespace qzjob {

struct Command {
    const char* word;
    int32_t (*run)(intptr_t argument1, intptr_t argument2, intptr_t argument3);
};

template <std::size_t N>
int32_t dispatch(const Command (&table)[N], const char* word, intptr_t a1, intptr_t a2, intptr_t a3)
{
    if (!word)
        return 0;
    for (const Command& c : table)
        if (std::strcmp(c.word, word) == 0) {
            // Nothing may unwind into the host, which is no C++ caller.
            try {
                return c.run(a1, a2, a3);
            } catch (...) {
                return 0;
            }
        }
    return 0;
}

// Copies `text` and a NUL into a caller's output buffer given as an argument.
inline void copyOut(intptr_t buffer, std::string_view text)
{
    if (char* out = reinterpret_cast<char*>(buffer)) {
        std::memcpy(out, text.data(), text.size());
        out[text.size()] = '\0';
    }
}

}  // namespace qzjob
