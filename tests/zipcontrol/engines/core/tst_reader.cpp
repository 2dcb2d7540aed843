// The archive reader, the core's public reading interface: the entries of
// archives that peers wrote, each entry's bytes, and every refusal (missing,
// too large, encrypted, unknown method, damaged data, not an archive).
#include "ArchiveReader.h"
#include "CoreTesting.h"

using namespace coretest;
using Status = qzcore::ArchiveReader::Status;

namespace {

Status readEntry(const fs::path& archive, const std::string& name, uint64_t limit, std::string& out)
{
    qzcore::ArchiveReader reader;
    const Status opened = reader.open(archive.string());
    if (opened != Status::ok)
        return opened;
    return reader.read(name, limit, out);
}

}  // namespace

TEST(ArchiveReader, ReadsTheEntriesPythonWrote)
{
    TempDir dir;
    const std::string big = textBytes(3 << 20, 7);  // several pieces of compressed input
    writeFile(dir / "big.txt", big);
    const fs::path archive = dir / "a.zip";
    std::string out;
    writeFile(dir / "make.py",
              "import zipfile, sys\n"
              "z = zipfile.ZipFile(sys.argv[1], 'w')\n"
              "z.writestr(zipfile.ZipInfo('stored.txt'), 'kept as it is')\n"
              "z.writestr('packed.txt', 'x' * 5000, compress_type=zipfile.ZIP_DEFLATED)\n"
              "z.writestr('empty', '')\n"
              "z.writestr('folder/', '')\n"
              "z.write(sys.argv[2], 'big.txt', compress_type=zipfile.ZIP_DEFLATED)\n"
              "z.close()\n");
    ASSERT_EQ(run("python3 " + quote((dir / "make.py").string()) + " " + quote(archive.string()) +
                      " " + quote((dir / "big.txt").string()),
                  &out),
              0)
        << out;

    qzcore::ArchiveReader reader;
    ASSERT_EQ(reader.open(archive.string()), Status::ok);
    std::vector<std::pair<std::string, uint64_t>> listed;
    for (const auto& e : reader.entries())
        listed.emplace_back(e.name, e.size);
    const std::vector<std::pair<std::string, uint64_t>> expected{{"stored.txt", 13},
                                                                 {"packed.txt", 5000},
                                                                 {"empty", 0},
                                                                 {"folder/", 0},
                                                                 {"big.txt", big.size()}};
    EXPECT_EQ(listed, expected);

    std::string bytes;
    EXPECT_EQ(reader.read("stored.txt", 100, bytes), Status::ok);
    EXPECT_EQ(bytes, "kept as it is");
    EXPECT_EQ(reader.read("packed.txt", 5000, bytes), Status::ok);  // the limit is inclusive
    EXPECT_EQ(bytes, std::string(5000, 'x'));
    EXPECT_EQ(reader.read("empty", 0, bytes), Status::ok);
    EXPECT_EQ(bytes, "");
    EXPECT_EQ(reader.read("big.txt", big.size(), bytes), Status::ok);
    EXPECT_TRUE(bytes == big);

    EXPECT_EQ(reader.read("packed.txt", 4999, bytes), Status::tooLarge);
    EXPECT_EQ(reader.read("Packed.txt", 5000, bytes), Status::missing);
    EXPECT_EQ(reader.find("folder/")->size, 0u);
    EXPECT_EQ(reader.find("nothing"), nullptr);
}

TEST(ArchiveReader, RefusesWhatItCannotRead)
{
    TempDir dir;
    const std::string text = "a line of text, said more than once. a line of text.";
    std::string crcSpoilt = craftZip({{"spoilt.txt", "hello world"}});
    crcSpoilt.replace(crcSpoilt.find("hello world"), 11, "hellO world");
    struct Case {
        const char* what;
        std::string archive;
        std::string entry;
        Status expected;
    };
    const std::vector<Case> cases{
        {"data that fails its CRC", crcSpoilt, "spoilt.txt", Status::corrupt},
        {"inflates to more than it says",
         craftZip({{"more.txt", text, uint32_t(text.size() - 5), true}}), "more.txt",
         Status::corrupt},
        {"inflates to less than it says",
         craftZip({{"less.txt", text, uint32_t(text.size() + 5), true}}), "less.txt",
         Status::corrupt},
        {"stored, sized past its data", craftZip({{"long.txt", text, uint32_t(text.size() + 1)}}),
         "long.txt", Status::corrupt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path archive = dir / "crafted.zip";
        writeFile(archive, c.archive);
        std::string out;
        EXPECT_EQ(readEntry(archive, c.entry, 1 << 20, out), c.expected);
    }

    // An encrypted entry (7-Zip, traditional encryption) and an unknown
    // method (Python, bzip2).
    std::string out;
    writeFile(dir / "secret.txt", text);
    ASSERT_EQ(run("cd " + quote(dir.path().string()) + " && 7z a -tzip -pgizli -mem=ZipCrypto " +
                      "locked.zip secret.txt",
                  &out),
              0)
        << out;
    EXPECT_EQ(readEntry(dir / "locked.zip", "secret.txt", 1 << 20, out), Status::encrypted);
    ASSERT_EQ(python("import zipfile\n"
                     "z = zipfile.ZipFile('" +
                         (dir / "bz.zip").string() +
                         "', 'w')\n"
                         "z.writestr('b.txt', 'bzip2 inside', compress_type=zipfile.ZIP_BZIP2)\n"
                         "z.close()\n",
                     &out),
              0)
        << out;
    EXPECT_EQ(readEntry(dir / "bz.zip", "b.txt", 1 << 20, out), Status::unsupported);
}

TEST(ArchiveReader, OpensOnlyAnArchiveFile)
{
    TempDir dir;
    const std::string good = craftZip({{"a.txt", "some text"}});
    writeFile(dir / "plain.txt", "not an archive at all");
    writeFile(dir / "cut.zip", good.substr(0, good.size() - 10));
    // A local header that disagrees with the directory (its name changed).
    std::string renamed = good;
    renamed.replace(renamed.find("a.txt"), 5, "b.txt");
    writeFile(dir / "renamed.zip", renamed);
    const std::vector<std::pair<fs::path, Status>> cases{
        {dir / "missing.zip", Status::cannotOpen}, {dir.path(), Status::cannotOpen},
        {dir / "plain.txt", Status::damaged},      {dir / "cut.zip", Status::damaged},
        {dir / "renamed.zip", Status::damaged},
    };
    for (const auto& [path, expected] : cases) {
        SCOPED_TRACE(path.string());
        qzcore::ArchiveReader reader;
        EXPECT_EQ(reader.open(path.string()), expected);
        EXPECT_TRUE(reader.entries().empty());
    }
}
