// Helpers shared by the protocol tests: a temporary folder tree and a way to
// read the outcome of a validation.
#pragma once

#include "Protocol.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <variant>

namespace protocol_testing {

namespace fs = std::filesystem;

// A fresh folder below the system temporary folder, removed with everything
// in it (after its rights are given back) when the test ends.
class TempFolder {
public:
    TempFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "qzprotocol-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempFolder()
    {
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(path_, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const fs::path& path() const { return path_; }
    std::string str() const { return path_.string(); }

    // Creates a regular file (and its folders) below the temporary folder.
    fs::path file(const std::string& relative, const std::string& content = "x") const
    {
        const fs::path p = path_ / relative;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << content;
        return p;
    }
    fs::path folder(const std::string& relative) const
    {
        const fs::path p = path_ / relative;
        fs::create_directories(p);
        return p;
    }

private:
    fs::path path_;
};

// Replaces every "{root}" in `text` by `root`.
inline std::string fill(std::string text, const std::string& root)
{
    for (std::size_t at; (at = text.find("{root}")) != std::string::npos;)
        text.replace(at, 6, root);
    return text;
}

// The failure of a validation; a success yields code -1 and the text "valid".
template <class Job>
protocol::Result outcome(const std::variant<Job, protocol::Result>& v)
{
    if (const auto* r = std::get_if<protocol::Result>(&v))
        return *r;
    return protocol::Result{-1, "valid", {}};
}

// The job of a validation that must succeed; fails the test otherwise.
template <class Job>
Job jobOf(const std::variant<Job, protocol::Result>& v)
{
    if (const auto* r = std::get_if<protocol::Result>(&v)) {
        ADD_FAILURE() << "rejected with " << r->code << ": " << r->text;
        return Job{};
    }
    return std::get<Job>(v);
}

inline bool isEmptyFolder(const fs::path& p)
{
    return fs::is_directory(p) && fs::is_empty(p);
}

}  // namespace protocol_testing

namespace protocol {
inline void PrintTo(const Result& r, std::ostream* os)
{
    *os << r.code << " \"" << r.text << "\"";
}
}  // namespace protocol
