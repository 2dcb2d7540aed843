// What a host sees of the two libraries before any job: the one exported
// symbol, the command words that do nothing, the initial job state, and the
// processor facts of the extraction engine.
#include "EngineLib.h"

#include <cstdio>
#include <regex>
#include <set>
#include <sstream>

using namespace enginetest;

namespace {

std::set<std::string> definedDynamicSymbols(const char* path)
{
    std::set<std::string> names;
    const std::string command = std::string("nm -D --defined-only '") + path + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return names;
    char line[1024];
    while (std::fgets(line, sizeof line, pipe)) {
        std::istringstream fields(line);
        std::string address, type, name;
        fields >> address >> type >> name;
        if (!name.empty())
            names.insert(name);
    }
    EXPECT_EQ(pclose(pipe), 0);
    return names;
}

TEST(Interface, EachLibraryExportsOnlyItsEntryPoint)
{
    for (const char* path : {ZIPS140_PATH, UNZIPS140_PATH}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(definedDynamicSymbols(path), std::set<std::string> {"interface1"});
    }
}

TEST(Interface, LibrariesCarryTheNamesHostsLoad)
{
    EXPECT_EQ(fs::path(ZIPS140_PATH).filename(), "zips140.qora");
    EXPECT_EQ(fs::path(UNZIPS140_PATH).filename(), "unzips140.qora");
}

TEST(Interface, UnknownAndForeignWordsDoNothing)
{
    // Words compare exactly, and each engine knows only its own.
    struct Case {
        const EngineLib* lib;
        const char* word;
    };
    const Case cases[] = {
        {&zipEngine(), "ZIPSTATUS"}, {&zipEngine(), "zipstatus "}, {&zipEngine(), "qoraunzip"},
        {&zipEngine(), "cpuspeed"},  {&zipEngine(), ""},           {&unzipEngine(), "qorazip"},
        {&unzipEngine(), "listzip"}, {&unzipEngine(), "Pause"},    {&unzipEngine(), nullptr},
    };
    std::string untouched = "untouched";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word ? c.word : "(null)");
        EXPECT_EQ(c.lib->call(c.word, reinterpret_cast<intptr_t>(untouched.data()), 7, 9), 0);
        EXPECT_EQ(untouched, "untouched");
    }
}

TEST(Interface, FreshEngineReportsNoResultAndIsIdle)
{
    EXPECT_EQ(zipEngine().text("ziperrorstring"), (std::pair<int32_t, std::string> {0, ""}));
    EXPECT_EQ(unzipEngine().text("unziperrorstring"), (std::pair<int32_t, std::string> {0, ""}));
    EXPECT_EQ(zipEngine().call("zipstatus"), 0);
    EXPECT_EQ(unzipEngine().call("unzipstatus"), 0);
    for (const EngineLib* lib : {&zipEngine(), &unzipEngine()}) {
        EXPECT_EQ(lib->call("progress"), 0);
        EXPECT_EQ(lib->call("warningvalue"), 0);
        EXPECT_EQ(lib->call("pause"), 1);
        EXPECT_EQ(lib->call("resume"), 0);
        EXPECT_EQ(lib->call("cancel"), 0);
        EXPECT_EQ(lib->call("setpriority", 0), 0);
    }
}

std::string cpuinfoField(const std::string& field)
{
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0) {
            const auto colon = line.find(':');
            return colon == std::string::npos ? std::string() : line.substr(colon + 2);
        }
    return {};
}

#if defined(__x86_64__) || defined(__i386__)
TEST(Processor, VendorAndBrandAreThoseOfTheProcessor)
{
    const auto [vendorAnswer, vendor] = unzipEngine().text("getcpuname");
    EXPECT_EQ(vendorAnswer, 0);
    EXPECT_EQ(vendor.size(), 12u);
    const std::string reported = cpuinfoField("vendor_id");
    if (!reported.empty())
        EXPECT_EQ(vendor, reported);

    const auto [brandAnswer, brand] = unzipEngine().text("getbrandstring");
    EXPECT_EQ(brandAnswer, 0);
    EXPECT_LE(brand.size(), 48u);
    ASSERT_FALSE(brand.empty());
    const std::string model = cpuinfoField("model name");
    if (!model.empty() && brand != "Unavailable") {
        // The kernel trims the spaces around the brand; the engine keeps them.
        const auto first = brand.find_first_not_of(' ');
        const auto last = brand.find_last_not_of(' ');
        EXPECT_EQ(brand.substr(first, last - first + 1), model);
    }
}

TEST(Processor, ClockRateIsMeasuredOnceInMegahertz)
{
    const auto [answer, first] = unzipEngine().text("cpuspeed");
    EXPECT_EQ(answer, 0);
    EXPECT_TRUE(std::regex_match(first, std::regex(R"([0-9]+\.[0-9]{4} MHz)"))) << first;
    EXPECT_GT(std::stod(first), 1.0);
    EXPECT_EQ(unzipEngine().text("cpuspeed").second, first);
}
#endif

}  // namespace
