// lorvan-run reads cards.conf only when root alone can have written it;
// otherwise it grants nothing and says why in one line.

#include "program_path.h"
#include "trusted_conf.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using lorvan::run::ReadTrustedConf;

// Gives each test a fresh directory with a cards.conf that passes the checks, so that a case can
// spoil one property at a time.
class TrustedConf : public testing::Test {
protected:
    void SetUp() override
    {
        // Skipping here leaves dir_ empty, which TearDown checks before it removes anything. Root
        // is also needed to give files to uid 1000 below.
        if (geteuid() != 0)
            GTEST_SKIP() << "needs files owned by root";
        // mkdtemp writes the final name over the X's, so this must be a writable array.
        char name[] = "/tmp/lorvan-run-test-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir_ = name;
        // mkdtemp creates the directory with mode 0700. Like the file's mode below, this one is
        // set by chmod because the umask does not affect it.
        chmod(dir_.c_str(), 0755);
        file_ = dir_ + "/cards.conf";
        // The temporary stream closes at the end of this statement, so the text is in the file
        // before anyone reads it.
        std::ofstream(file_) << "pci 10ec:8139\n";
        chmod(file_.c_str(), 0644);
    }
    void TearDown() override
    {
        if (!dir_.empty())
            fs::remove_all(dir_);
    }
    std::string dir_, file_;
};

TEST_F(TrustedConf, RootsOwnFileIsRead)
{
    std::string text;
    EXPECT_EQ(ReadTrustedConf(file_, text), "");
    EXPECT_EQ(text, "pci 10ec:8139\n");
}

// Every case must give a reason on one line and leave no text behind, whether the fault lies in
// the file or in its directory.
TEST_F(TrustedConf, AnyFileRootAloneCannotVouchForIsRefusedWithOneLine)
{
    struct Case {
        const char* what;
        // A plain function pointer is enough, since the lambdas below capture nothing.
        void (*spoil)(const std::string& dir, const std::string& file);
        const char* reason;
    };
    const Case cases[] = {
        {"missing", [](const std::string&, const std::string& f) { unlink(f.c_str()); }, "No such file"},
        {"another owner", [](const std::string&, const std::string& f) { (void)!chown(f.c_str(), 1000, 0); },
         "is owned by uid 1000, not root"},
        {"world-writable", [](const std::string&, const std::string& f) { chmod(f.c_str(), 0666); },
         "is writable by group or others"},
        {"group-writable", [](const std::string&, const std::string& f) { chmod(f.c_str(), 0664); },
         "is writable by group or others"},
        {"a symbolic link",
         [](const std::string& d, const std::string& f) {
             // The real file keeps its owner and mode under the new name, so the link itself is
             // the one thing left to refuse.
             rename(f.c_str(), (d + "/real").c_str());
             (void)!symlink((d + "/real").c_str(), f.c_str());
         },
         "is a symbolic link"},
        {"a directory",
         [](const std::string&, const std::string& f) {
             // The file has to go first, as mkdir fails on a name that exists.
             unlink(f.c_str());
             mkdir(f.c_str(), 0755);
         },
         "is not a regular file"},
        {"a directory others may write", [](const std::string& d, const std::string&) { chmod(d.c_str(), 0777); },
         "is writable by group or others"},
        {"a directory of another owner", [](const std::string& d, const std::string&) { (void)!chown(d.c_str(), 1000, 0); },
         "is owned by uid 1000"},
    };
    for (const Case& c : cases) {
        // The framework runs SetUp once per test, not per case, so the loop renews the directory
        // itself; otherwise one case's damage would carry over to the next. The last directory is
        // left to the framework's own TearDown.
        TearDown();
        SetUp();
        c.spoil(dir_, file_);
        // Starts non-empty to show that a refusal clears the caller's string.
        std::string text = "stale";
        const std::string why = ReadTrustedConf(file_, text);
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.what << ": " << why;
        EXPECT_EQ(why.find('\n'), std::string::npos) << c.what;
        EXPECT_TRUE(text.empty()) << c.what;
    }
}

TEST(FindProgram, ARegularFileOrAClearReason)
{
    std::string why;
    // A name with a slash is taken as a path, so no PATH is needed and nullptr will do.
    EXPECT_EQ(lorvan::run::FindProgram("/bin/sh", nullptr, why), "/bin/sh");
    // A PATH entry that does not exist is passed over and the search goes on to /bin.
    EXPECT_EQ(lorvan::run::FindProgram("sh", "/nonexistent:/bin", why), "/bin/sh");
    EXPECT_EQ(lorvan::run::FindProgram("/nonexistent/program", nullptr, why), "");
    EXPECT_EQ(why, "/nonexistent/program: No such file or directory");
    EXPECT_EQ(lorvan::run::FindProgram("/tmp", nullptr, why), "");
    EXPECT_EQ(why, "/tmp: not a regular file");
    // A failed PATH search has a reason of its own, unlike the system's error text given for a
    // path above.
    EXPECT_EQ(lorvan::run::FindProgram("no-such-program-here", "/bin:/usr/bin", why), "");
    EXPECT_EQ(why, "no-such-program-here: not found in PATH");
    // Joining "/" and "tmp" does find /tmp, which exists but is a directory.
    EXPECT_EQ(lorvan::run::FindProgram("tmp", "/", why), "") << "a directory found in PATH is no program";
}

} // namespace
