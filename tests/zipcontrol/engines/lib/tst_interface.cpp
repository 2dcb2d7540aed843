// What a host sees of the two libraries before any job: the one exported
// symbol, the command words that do nothing, the initial job state, and the
// processor facts of the extraction engine.
#include "EngineLib.h"

#include <langinfo.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <clocale>
#include <cstdio>
#include <functional>
#include <optional>
#include <regex>
#include <set>
#include <sstream>

using namespace enginetest;

namespace {

// Runs nm through a shell pipe and keeps the third whitespace-separated field of each output line
// as a symbol name, skipping lines that yield no name. If popen fails, the result is an empty set.
// A nonzero pclose status, for example when nm fails, is recorded as a test failure, but the names
// read so far are still returned.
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
    // The whole set must equal exactly one name, so any other defined dynamic symbol fails this,
    // and so does a library without the entry point.
    for (const char* path : {ZIPS140_PATH, UNZIPS140_PATH}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(definedDynamicSymbols(path), std::set<std::string>{"interface1"});
    }
}

TEST(Interface, LibrariesCarryTheNamesHostsLoad)
{
    EXPECT_EQ(fs::path(ZIPS140_PATH).filename(), "zips140.qora");
    EXPECT_EQ(fs::path(UNZIPS140_PATH).filename(), "unzips140.qora");
}

// Each word is given a writable buffer and two further numbers. The engine must answer 0 and leave
// the buffer unchanged: a change of case, a trailing space, the other engine's start word, an
// empty word or a null pointer all count as unknown.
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
    EXPECT_EQ(zipEngine().text("ziperrorstring"), (std::pair<int32_t, std::string>{0, ""}));
    EXPECT_EQ(unzipEngine().text("unziperrorstring"), (std::pair<int32_t, std::string>{0, ""}));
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

// The prefix test rfind(field, 0) == 0 picks the first line that begins with the field name. The
// text from two places past the colon skips ": ", so "model name\t: X" gives "X". The result is
// empty when the file cannot be read or the field is absent, and callers then skip that
// comparison.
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
    // The vendor text is compared with /proc/cpuinfo only when the kernel reports one.
    EXPECT_EQ(vendor.size(), 12u);
    const std::string reported = cpuinfoField("vendor_id");
    if (!reported.empty()) {
        EXPECT_EQ(vendor, reported);
    }

    const auto [brandAnswer, brand] = unzipEngine().text("getbrandstring");
    EXPECT_EQ(brandAnswer, 0);
    EXPECT_LE(brand.size(), 48u);
    ASSERT_FALSE(brand.empty());
    const std::string model = cpuinfoField("model name");
    // A brand reported as "Unavailable" is not compared with the kernel's model name.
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
    // The form is digits, a point and exactly four decimals, as in "2400.0000 MHz". stod stops at
    // the space. It reads the point correctly because this process never changes its locale: the
    // comma locale is set only in the forked child.
    EXPECT_TRUE(std::regex_match(first, std::regex(R"([0-9]+\.[0-9]{4} MHz)"))) << first;
    EXPECT_GT(std::stod(first), 1.0);
    // A second call must give the identical text, because the rate is measured once per loaded
    // library.
    EXPECT_EQ(unzipEngine().text("cpuspeed").second, first);
}

// The clock rate text of a fresh copy of the extraction engine (the text is
// measured once per loaded library), asked in a child process after
// `prepare` has set it up. Nothing when `prepare` cannot.
std::optional<std::string> freshClockRate(const fs::path& scratch,
                                          const std::function<bool()>& prepare)
{
    // The copy has a path of its own, so dlopen loads a separate instance that has not yet
    // measured the rate, and measures it under the state that `prepare` sets up.
    const fs::path copy = scratch / "unzips140-copy.qora";
    fs::copy_file(UNZIPS140_PATH, copy, fs::copy_options::overwrite_existing);
    int fds[2];
    if (pipe(fds) != 0)
        return std::nullopt;
    // The child runs `prepare` and the load, so the locale, LOCPATH and counter settings change
    // only there, and a fault kills only the child. It writes "\x01" when `prepare` fails, "\x02"
    // when loading or the call fails, or else the buffer's text. _exit skips the exit handlers of
    // the copied test process.
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        std::string answer = "\x01";
        if (prepare()) {
            void* lib = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
            auto entry = lib ? reinterpret_cast<Interface1>(dlsym(lib, "interface1")) : nullptr;
            // The buffer is zero-filled, so whatever the engine writes is followed by a
            // terminating zero.
            char buffer[301] = {};
            answer = entry && entry("cpuspeed", reinterpret_cast<intptr_t>(buffer), 0, 0) == 0
                         ? buffer
                         : "\x02";
        }
        (void)!write(fds[1], answer.data(), answer.size());
        _exit(0);
    }
    // The parent closes its write end so that read reaches end of file once the child's end is
    // closed; with it left open, the loop would never end.
    close(fds[1]);
    std::string answer;
    char chunk[512];
    for (ssize_t n; (n = read(fds[0], chunk, sizeof chunk)) > 0;)
        answer.append(chunk, std::size_t(n));
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // A child killed by a signal fails here. Its answer is then empty, which is returned and fails
    // the pattern.
    EXPECT_TRUE(WIFEXITED(status)) << "the host died of signal " << WTERMSIG(status);
    if (answer == "\x01")
        return std::nullopt;
    return answer;
}

// Sets a locale whose decimal separator is a comma, as a Turkish desktop has
// (Qt applications take the user's locale at start). Compiles one into
// `scratch` when none is installed.
bool useCommaLocale(const fs::path& scratch)
{
    // RADIXCHAR gives the decimal separator of the locale now in force. The first installed locale
    // that can be set and uses a comma is kept.
    auto commaNow = [] { return std::string(nl_langinfo(RADIXCHAR)) == ","; };
    for (const char* name : {"tr_TR.UTF-8", "tr_TR.utf8", "de_DE.UTF-8", "fr_FR.UTF-8"})
        if (setlocale(LC_ALL, name) && commaNow())
            return true;
    // With none installed, tr_TR is compiled into `scratch` and LOCPATH points setlocale there.
    // Any nonzero exit of localedef makes this case a skip rather than a failure.
    const std::string command =
        "localedef -i tr_TR -f UTF-8 '" + (scratch / "tr_TR.UTF-8").string() + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0)
        return false;
    setenv("LOCPATH", scratch.c_str(), 1);
    return setlocale(LC_ALL, "tr_TR.UTF-8") && commaNow();
}

TEST(Processor, ClockRateTextKeepsItsFormWhateverTheHost)
{
    TempDir scratch;
    struct Case {
        const char* host;
        std::function<bool()> prepare;
        const char* expected;  // a pattern of the whole text
        const char* skipReason;
    };
    const Case cases[] = {
        {"a comma-decimal locale", [&] { return useCommaLocale(scratch.path()); },
         R"([0-9]+\.[0-9]{4} MHz)", "no locale with a decimal comma can be had (package locales)"},
        // A process whose time-stamp counter faults: no counter to read.
        {"the time-stamp counter switched off",
         [] { return prctl(PR_SET_TSC, PR_TSC_SIGSEGV, 0, 0, 0) == 0; }, "Unavailable \n",
         "the time-stamp counter cannot be switched off here"},
    };
    // Each pattern must match the whole text. Under the comma locale the text must still use a
    // point. A case whose `prepare` fails is reported and passed over, not failed.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        const auto text = freshClockRate(scratch.path(), c.prepare);
        if (!text) {
            std::printf("not checked under %s: %s\n", c.host, c.skipReason);
            continue;
        }
        EXPECT_TRUE(std::regex_match(*text, std::regex(c.expected))) << *text;
    }
}
#endif

}  // namespace
