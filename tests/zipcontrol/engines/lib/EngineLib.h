#pragma once
// Loads a built engine library the way a host does (dlopen, dlsym of
// interface1) and offers the calls the tests make, plus small file helpers.
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace enginetest {

namespace fs = std::filesystem;
using Interface1 = int32_t (*)(const char*, intptr_t, intptr_t, intptr_t);

class EngineLib {
public:
    explicit EngineLib(const char* path)
    {
        handle_ = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        if (!handle_)
            throw std::runtime_error(std::string("dlopen: ") + dlerror());
        entry_ = reinterpret_cast<Interface1>(dlsym(handle_, "interface1"));
        if (!entry_)
            throw std::runtime_error("interface1 missing");
    }
    ~EngineLib() { dlclose(handle_); }
    EngineLib(const EngineLib&) = delete;
    EngineLib& operator=(const EngineLib&) = delete;

    int32_t call(const char* word, intptr_t a1 = 0, intptr_t a2 = 0, intptr_t a3 = 0) const
    {
        return entry_(word, a1, a2, a3);
    }
    int32_t start(const char* word, const std::string& options) const
    {
        return call(word, reinterpret_cast<intptr_t>(options.c_str()));
    }
    // The text a command copies into a buffer, and the command's answer.
    std::pair<int32_t, std::string> text(const char* word) const
    {
        std::string buffer(1000, ' ');
        buffer.push_back('\0');
        const int32_t answer = call(word, reinterpret_cast<intptr_t>(buffer.data()));
        return {answer, std::string(buffer.c_str())};
    }
    // Polls the status word until it answers 0; false after `limit`.
    bool waitIdle(const char* statusWord,
                  std::chrono::milliseconds limit = std::chrono::seconds(60)) const
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (call(statusWord) != 0) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

private:
    void* handle_ = nullptr;
    Interface1 entry_ = nullptr;
};

inline const EngineLib& zipEngine()
{
    static EngineLib lib(ZIPS140_PATH);
    return lib;
}

inline const EngineLib& unzipEngine()
{
    static EngineLib lib(UNZIPS140_PATH);
    return lib;
}

// A temporary folder removed with everything in it.
class TempDir {
public:
    TempDir()
    {
        std::string pattern = (fs::temp_directory_path() / "qzlib-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp");
        path_ = pattern;
    }
    ~TempDir()
    {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }
    // The folder as an option value: absolute, ending in "/".
    std::string slash() const { return path_.string() + "/"; }

private:
    fs::path path_;
};

inline void writeFile(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

inline std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Bytes that deflate cannot shrink, the same for the same seed.
inline std::string randomBytes(std::size_t size, uint32_t seed)
{
    std::mt19937 gen(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = char(gen() & 0xff);
    return bytes;
}

}  // namespace enginetest
