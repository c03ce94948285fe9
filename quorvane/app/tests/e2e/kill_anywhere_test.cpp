// A quiet run of 20 installers killed with SIGKILL again and again, at
// exact steps that the simulated machine's test hooks name: between saving
// an application "active" and starting its installer, right after an
// installer started (before the run could note it), at the logon before the
// resumed run starts, and at each deletion of a run file while a resumed run
// cleans up at its end (the resume entry already gone, the list not yet).
// Seeded random instants come on top; what they hit depends on the
// machine's speed, so no check counts on them. Every time, the next logon
// (or the list run by hand) goes on from what is on disk. Afterwards: no list
// was ever unreadable or left with work but no resume entry, no application
// was lost or reported installed without its installer having started, and
// an installer ran twice only after a kill right after its start.
//
// The test drives only the programs and reads only what they leave on the
// machine (list, markers, RunOnce, event log, the installers' own records),
// so a change of how the list is saved runs it unchanged.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <libxml/parser.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "simwin/eventlog.h"
#include "simwin/gui_testing.h"
#include "simwin/machine.h"
#include "simwin/paths.h"
#include "simwin/registry.h"
#include "simwin/test_machine.h"

extern "C" char** environ;

namespace {

using Strings = std::vector<std::string>;

constexpr int kApplications = 20;
// The last installer starts a reboot (1641) the first time it runs to its
// end: the run stops, and the logon resumes a list with nothing left to do
// but its clean-up.
constexpr int kRebooting = kApplications;
const char* const kRunOnce = "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";

std::string RealPath(const std::string& path) {
    char buffer[PATH_MAX];
    return realpath(path.c_str(), buffer) ? std::string(buffer) : path;
}

std::string AppName(int i) {
    char name[8];
    std::snprintf(name, sizeof name, "app%02d", i);
    return name;
}

// Most installers are programs; two are batch files (through cmd) and one a
// Windows Installer package (through msiexec), so those starts are crashed
// too.
std::string InstallerFile(int i) {
    if (i == 7 || i == 15) return AppName(i) + ".bat";
    if (i == 11) return AppName(i) + ".msi";
    return AppName(i) + ".exe";
}

// The installer notes its start first and its end last, each one line.
std::string InstallerScript(int i) {
    std::string script =
        "#!/bin/sh\n"
        "echo \"start " +
        AppName(i) +
        "\" >> \"$QVN_KILL_TEST_RUNS\"\n"
        "echo \"end " +
        AppName(i) + "\" >> \"$QVN_KILL_TEST_RUNS\"\n";
    if (i == kRebooting) {
        // Once per installation: the records' file is new for each.
        script +=
            "if [ ! -e \"$QVN_KILL_TEST_RUNS.rebooted\" ]; then\n"
            "  : > \"$QVN_KILL_TEST_RUNS.rebooted\"\n"
            "  exec \"$SIMWIN_BIN\" exit 1641\n"
            "fi\n";
    }
    return script + "exit 0\n";
}

std::string StartMarker(int i) { return "C:\\QVN\\QVN_installer_started." + std::to_string(i); }

// What the machine shows after one session.
struct Snapshot {
    bool listThere = false;
    bool listReadable = true;
    std::map<std::string, std::string> status;  // by application name
    std::set<std::string> markers;              // application names whose start marker is there
    std::optional<std::string> resume;          // the resume entry
};

class KillAnywhereTest : public ::testing::Test {
public:
    void SetUp() override {
        ASSERT_TRUE(simwin::createDirectory("C:\\media"));
        simwin::testing::setDialogScript("");
        m_runs = m_machine.root() + "/runs.log";
        m_tmp = m_machine.root() + "/host-tmp";
        ASSERT_EQ(::mkdir(m_tmp.c_str(), 0700), 0);
        std::string apps;
        for (int i = 1; i <= kApplications; ++i) {
            m_machine.writeFile("C:\\media\\" + InstallerFile(i), InstallerScript(i), true);
            apps += "  <app><AppName>" + AppName(i) + "</AppName><install>true</install><filePath>" + InstallerFile(i) +
                    "</filePath></app>\n";
        }
        m_machine.writeFile("C:\\media\\prod.xml",
                            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<installer>\n"
                            " <applications>\n" +
                                apps + " </applications>\n</installer>\n");
        // Installers whose starter was killed are handed to us, and we wait
        // for them: the next session starts on a quiet machine.
        ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    }
    void TearDown() override { ::prctl(PR_SET_CHILD_SUBREAPER, 0); }

    struct Session {
        bool killed = false;
        int exitStatus = -1;  // when it ended by itself
    };

    // Runs argv (quorvane or the logon) in C:\media with the extra
    // environment; with killAfter, SIGKILLs the quorvane of the session at
    // that moment. Waits for everything the session started.
    Session Run(const Strings& argv, const Strings& extraEnv, std::optional<std::chrono::microseconds> killAfter) {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) env.emplace_back(*e);
        env.push_back("QVN_KILL_TEST_RUNS=" + m_runs);
        env.push_back("TMPDIR=" + m_tmp);
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::vector<std::string> args = argv;
        std::vector<char*> argp;
        for (auto& a : args) argp.push_back(a.data());
        argp.push_back(nullptr);
        const std::string folder = simwin::toHostPath("C:\\media");

        int out[2] = {-1, -1};
        if (::pipe2(out, O_CLOEXEC) != 0) return Session{};
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(out[1], 1);
            if (::chdir(folder.c_str()) != 0) _exit(126);
            ::execve(argp[0], argp.data(), envp.data());
            _exit(127);
        }
        ::close(out[1]);
        Session session;
        if (pid < 0) {
            ::close(out[0]);
            return session;
        }
        if (killAfter) {
            std::this_thread::sleep_for(*killAfter);
            if (const pid_t quorvane = FindQuorvane(pid); quorvane > 0) {
                session.killed = ::kill(quorvane, SIGKILL) == 0;
            }
        }
        // What the logon or `simwin run` reports (a few lines): the exit code
        // of the quorvane it ran.
        std::string output;
        char buffer[4096];
        for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) != 0;) {
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) break;
            output.append(buffer, static_cast<size_t>(n));
        }
        ::close(out[0]);
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) session.killed = true;
        if (WIFEXITED(status)) session.exitStatus = WEXITSTATUS(status);
        // -1073741510 is 0xC000013A: a program ended from outside.
        if (output.find("-1073741510") != std::string::npos) {
            session.killed = true;
            session.exitStatus = -1;
        }
        // Whatever the session left running (installers of a killed run).
        for (;;) {
            int other = 0;
            const pid_t done = ::waitpid(-1, &other, 0);
            if (done < 0 && errno == EINTR) continue;
            if (done < 0) break;
        }
        return session;
    }

    // The quorvane process of a session: the session itself, or the child
    // of the logon that runs it.
    pid_t FindQuorvane(pid_t session) const {
        if (IsQuorvane(session)) return session;
        std::ifstream children("/proc/" + std::to_string(session) + "/task/" + std::to_string(session) + "/children");
        for (pid_t child = 0; children >> child;) {
            if (IsQuorvane(child)) return child;
        }
        return 0;
    }
    bool IsQuorvane(pid_t pid) const {
        char buffer[PATH_MAX];
        const std::string link = "/proc/" + std::to_string(pid) + "/exe";
        const ssize_t n = ::readlink(link.c_str(), buffer, sizeof buffer - 1);
        return n > 0 && std::string(buffer, static_cast<size_t>(n)) == m_quorvane;
    }

    Snapshot Look() const {
        Snapshot s;
        const std::string list = simwin::toHostPath("C:\\QVN\\QVN_execution_list.xml");
        std::ifstream in(list, std::ios::binary);
        s.listThere = in.good();
        if (s.listThere) {
            std::stringstream text;
            text << in.rdbuf();
            const std::string bytes = text.str();
            xmlDocPtr doc = xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), "list.xml", nullptr,
                                          XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
            s.listReadable = doc != nullptr;
            if (doc) {
                ReadStatuses(xmlDocGetRootElement(doc), s.status);
                xmlFreeDoc(doc);
            }
        }
        // Markers name applications by their number in the list.
        for (int i = 1; i <= kApplications; ++i) {
            if (simwin::pathExists(StartMarker(i))) {
                s.markers.insert(AppName(i));
            }
        }
        s.resume = ResumeEntry();
        return s;
    }

    static void ReadStatuses(xmlNodePtr node, std::map<std::string, std::string>& statuses) {
        for (; node; node = node->next) {
            if (node->type != XML_ELEMENT_NODE) continue;
            if (std::string(reinterpret_cast<const char*>(node->name)) == "app") {
                std::string name;
                std::string status;
                for (xmlNodePtr c = node->children; c; c = c->next) {
                    if (c->type != XML_ELEMENT_NODE) continue;
                    xmlChar* content = xmlNodeGetContent(c);
                    const std::string text = content ? reinterpret_cast<const char*>(content) : "";
                    xmlFree(content);
                    const std::string element = reinterpret_cast<const char*>(c->name);
                    if (element == "AppName") name = text;
                    if (element == "status") status = text;
                }
                statuses[name] = status;
                continue;
            }
            ReadStatuses(node->children, statuses);
        }
    }

    static std::optional<std::string> ResumeEntry() {
        simwin::HKEY key = nullptr;
        if (simwin::regOpenKeyEx(simwin::HKEY_CURRENT_USER, kRunOnce, simwin::KEY_READ, &key) != 0) return {};
        std::string value;
        std::optional<std::string> found;
        if (simwin::regGetString(key, "!Quorvane", &value) == simwin::ERROR_SUCCESS) found = value;
        if (simwin::regGetString(key, "Quorvane", &value) == simwin::ERROR_SUCCESS) found = "plain: " + value;
        simwin::regCloseKey(key);
        return found;
    }

    // How often each installer started, from its own records.
    std::map<std::string, int> Starts() const {
        std::map<std::string, int> starts;
        std::ifstream in(m_runs);
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("start ", 0) == 0) ++starts[line.substr(6)];
        }
        return starts;
    }

    // Applications the run reported installed (or counted installed after a
    // restart) in the event log records from the given index on.
    static std::set<std::string> ReportedInstalled(size_t from) {
        std::set<std::string> names;
        const auto log = simwin::readEventLog(std::string("Quorvane"));
        for (size_t i = from; i < log.size(); ++i) {
            const std::string& text = log[i].text;
            for (int a = 1; a <= kApplications; ++a) {
                const std::string file = InstallerFile(a);
                if (text == "Installation of '" + file + "' was successful." ||
                    text == "Installation of " + file + " was successful.") {
                    names.insert(AppName(a));
                }
            }
        }
        return names;
    }

    const std::string& Quorvane() const { return m_quorvane; }

    // The installers record into a fresh file for the next installation.
    void ResetRecords() { m_runs = m_machine.root() + "/runs-" + std::to_string(++m_installation) + ".log"; }

    static Strings Entries(const std::string& hostFolder, const std::string& beginning = "") {
        Strings names;
        if (DIR* d = ::opendir(hostFolder.c_str())) {
            while (const dirent* e = ::readdir(d)) {
                const std::string n = e->d_name;
                if (n != "." && n != ".." && n.rfind(beginning, 0) == 0) names.push_back(n);
            }
            ::closedir(d);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // Nothing of the run is left; the next logon runs nothing and clears the
    // files of the killed processes; no exit-code file went to the host's
    // temporary folder.
    void ExpectNothingLeft() {
        const Snapshot end = Look();
        EXPECT_FALSE(end.resume) << end.resume.value_or("");
        EXPECT_EQ(Entries(simwin::toHostPath("C:\\QVN")), Strings{}) << "leftovers in the work folder";
        Run({simwin::testing::binDir() + "/simwin", "reboot"}, {}, std::nullopt);
        EXPECT_EQ(Entries(simwin::machineRoot() + "/proc"), Strings{}) << "files of killed processes";
        EXPECT_EQ(Entries(m_tmp, "simwin-"), Strings{}) << "files in the host's temporary folder";
    }

    simwin::testing::TempMachine m_machine;
    std::string m_runs;
    std::string m_tmp;
    int m_installation = 0;
    std::string m_quorvane = RealPath(simwin::testing::binDir() + "/quorvane");
};

// What one installation went through, from its first start to its end.
struct Tally {
    int sessions = 0;
    int kills = 0;
    int startWindowKills = 0;  // after "active" was saved, before the installer started
    int afterStartKills = 0;   // after the installer started, before the run could note it
    int logonKills = 0;        // the logon killed before the resumed run starts
    int cleanUpKills = 0;      // a resumed run killed at a deletion of its clean-up
    int randomKills = 0;       // at random instants, the logon's included
    int unreadableLists = 0;
    int stranded = 0;  // a list with work left and no resume entry
    int lost = 0;
    int falseInstalled = 0;
    int doubleRuns = 0;
    std::string doubleRunsWhere;
    bool finished = false;
};

enum class Plan {
    AtEveryStart,  // each application: a kill in its start window, then one right after its start;
                   // every fifth one first a kill at the logon
    AtCleanUp,     // the resumed run that only has to clean up, killed at one deletion
    AtRandom,      // seeded random instants, at the logon too
};

// The run files whose deletion the clean-up of a resumed run is killed at,
// one per installation: the resume entry is gone by then, and the list
// still there.
const std::vector<std::string> kCleanUpKillPoints = {
    "C:\\QVN\\QVN_execution_history.txt",
    StartMarker(kRebooting),
    "C:\\QVN\\QVN_execution_list.xml",
};

// Installs the product once, killing the run as the plan says, until a
// session ends by itself with nothing left to resume. cleanUpKillPoint: the
// deletion at which the plan AtCleanUp kills.
Tally InstallUnderKills(KillAnywhereTest& test, Plan plan, std::mt19937& random,
                        const std::string& cleanUpKillPoint = "") {
    Tally tally;
    const std::string simwinBin = simwin::testing::binDir() + "/simwin";
    const std::string resumeByHand =
        "\"" + simwin::toWindowsPath(test.Quorvane()) + ".\" /e /i \"C:\\QVN\\QVN_execution_list.xml\" /q";
    std::map<std::string, int> aimed;          // kills aimed at each application so far
    std::set<std::string> aimedAtLogon;        // applications whose resume was killed at the logon
    std::map<std::string, int> doubleWindows;  // kills that left a started installer unnoted
    bool resumeByLogon = true;
    bool cleanUpKilled = false;
    int logons = 0;

    for (; tally.sessions < 200 && !tally.finished; ++tally.sessions) {
        const size_t eventsBefore = simwin::readEventLog(std::string("Quorvane")).size();
        const Snapshot before = test.Look();
        const auto startsBefore = test.Starts();

        // The application to aim at: the first one not yet done and not yet
        // aimed at twice (one that was may still have to run again first).
        std::string current;
        for (int i = 1; i <= kApplications && current.empty(); ++i) {
            const auto found = before.status.find(AppName(i));
            const bool done = found != before.status.end() && found->second == "success";
            if (!done && aimed[AppName(i)] < 2) current = AppName(i);
        }
        Strings argv;
        const bool resuming = before.resume.has_value();
        if (!resuming && before.listThere) {
            // A run killed before it registered its resume entry (no
            // installer had started yet), or while it cleaned up at its end:
            // the list is there to be run again by hand.
            argv = {test.Quorvane(), "/e", "/i", "C:\\QVN\\QVN_execution_list.xml", "/q"};
        } else if (!resuming) {
            argv = {test.Quorvane(), "/q", "/i", "prod.xml"};
        } else if (resumeByLogon) {
            argv = {simwinBin, "reboot"};
        } else {
            // The resume command, run by hand instead of by a logon.
            argv = {simwinBin, "run", "--", resumeByHand};
        }
        resumeByLogon = !resumeByLogon || plan != Plan::AtRandom;
        const bool atLogon = resuming && argv[1] == "reboot";

        enum class Kind { None, StartWindow, AfterStart, Logon, CleanUp, Random } kind = Kind::None;
        Strings env;
        std::optional<std::chrono::microseconds> killAfter;
        const int currentNumber = current.empty() ? 0 : std::stoi(current.substr(3));
        const std::string quoted = current.empty() ? "" : "\"" + InstallerFile(currentNumber) + "\"";
        if (plan == Plan::AtEveryStart && atLogon && currentNumber % 5 == 4 && !aimedAtLogon.count(current)) {
            // The machine goes down again at the logon, before the resumed
            // run starts.
            aimedAtLogon.insert(current);
            kind = Kind::Logon;
            env.push_back("SIMWIN_TEST_CRASH_AT_START=before:quorvane");
        } else if (plan == Plan::AtEveryStart && !current.empty() && aimed[current] < 2) {
            kind = aimed[current]++ == 0 ? Kind::StartWindow : Kind::AfterStart;
            env.push_back(std::string("SIMWIN_TEST_CRASH_AT_START=") +
                          (kind == Kind::StartWindow ? "before:" : "after:") + quoted);
        } else if (plan == Plan::AtCleanUp && atLogon && !cleanUpKilled) {
            // Every application has run; the resumed run only counts the one
            // whose reboot came as installed, and cleans up.
            cleanUpKilled = true;
            kind = Kind::CleanUp;
            env.push_back("SIMWIN_TEST_CRASH_AT_DELETE=" + cleanUpKillPoint);
        } else if (plan == Plan::AtRandom && atLogon && ++logons % 2 == 0) {
            // At the logon: before the resumed run starts, or while it
            // starts.
            kind = Kind::Random;
            killAfter = std::chrono::microseconds(std::uniform_int_distribution<int>(0, 80000)(random));
        } else if (plan == Plan::AtRandom && tally.sessions < 60) {
            kind = Kind::Random;
            killAfter = std::chrono::microseconds(std::uniform_int_distribution<int>(0, 250000)(random));
        }

        const KillAnywhereTest::Session session = test.Run(argv, env, killAfter);
        const Snapshot after = test.Look();
        const auto starts = test.Starts();
        if (session.killed) {
            ++tally.kills;
            switch (kind) {
                case Kind::StartWindow:
                    ++tally.startWindowKills;
                    break;
                case Kind::AfterStart:
                    ++tally.afterStartKills;
                    break;
                case Kind::Logon:
                    ++tally.logonKills;
                    break;
                case Kind::CleanUp:
                    ++tally.cleanUpKills;
                    break;
                case Kind::Random:
                    ++tally.randomKills;
                    break;
                case Kind::None:
                    ADD_FAILURE() << "killed without a kill aimed (session " << tally.sessions << ")";
                    break;
            }
            if (after.listThere && !after.listReadable) {
                ++tally.unreadableLists;
                ADD_FAILURE() << "unreadable execution list after session " << tally.sessions;
            }
            // An installer that started in this session and whose
            // application is "active" without its start marker: the one
            // window in which a kill makes an installer run twice.
            for (const auto& [name, status] : after.status) {
                const int startedNow =
                    (starts.count(name) ? starts.at(name) : 0) - (startsBefore.count(name) ? startsBefore.at(name) : 0);
                if (status == "active" && !after.markers.count(name) && startedNow > 0) ++doubleWindows[name];
            }
        }
        // Reported installed in this session: its installer has started.
        for (const std::string& name : KillAnywhereTest::ReportedInstalled(eventsBefore)) {
            if (!starts.count(name)) {
                ++tally.falseInstalled;
                ADD_FAILURE() << name << " reported installed but its installer never started (session "
                              << tally.sessions << ")";
            }
        }
        // Without a resume entry, a list that still has applications to
        // install is stranded, unless no installer has started yet.
        if (!after.resume && after.listThere && !starts.empty()) {
            for (const auto& [name, status] : after.status) {
                if (status == "pending" || status == "active") {
                    ++tally.stranded;
                    ADD_FAILURE() << "no resume entry, and " << name << " is " << status << " (session "
                                  << tally.sessions << ")";
                    break;
                }
            }
        }
        // Done once nothing is left to resume: neither entry nor list (a
        // run that began but never got as far as its list starts afresh).
        tally.finished = !after.resume && !after.listThere && !starts.empty();
    }

    const auto starts = test.Starts();
    for (int i = 1; i <= kApplications; ++i) {
        const std::string name = AppName(i);
        const int count = starts.count(name) ? starts.at(name) : 0;
        if (count == 0) {
            ++tally.lost;
            ADD_FAILURE() << name << " never started: lost";
            continue;
        }
        tally.doubleRuns += count - 1;
        const int windows = doubleWindows.count(name) ? doubleWindows.at(name) : 0;
        EXPECT_EQ(count - 1, windows) << name << " ran " << count << " times, and " << windows
                                      << " kill(s) fell between its start and the note of it";
        if (count > 1) tally.doubleRunsWhere += " " + name + "(" + std::to_string(count - 1) + ")";
    }
    return tally;
}

std::string Describe(const char* what, const Tally& t) {
    char text[640];
    std::snprintf(
        text, sizeof text,
        "%s: %d sessions, %d kills (start window %d, right after the start %d, at the logon %d, "
        "in the clean-up %d, random %d); unreadable lists %d; stranded lists %d; lost %d; "
        "reported installed without a start %d; double runs %d%s",
        what, t.sessions, t.kills, t.startWindowKills, t.afterStartKills, t.logonKills, t.cleanUpKills, t.randomKills,
        t.unreadableLists, t.stranded, t.lost, t.falseInstalled, t.doubleRuns,
        t.doubleRunsWhere.empty() ? "" : (", after a kill right after the start of" + t.doubleRunsWhere).c_str());
    return text;
}

void Add(Tally& sum, const Tally& once) {
    sum.sessions += once.sessions;
    sum.kills += once.kills;
    sum.startWindowKills += once.startWindowKills;
    sum.afterStartKills += once.afterStartKills;
    sum.logonKills += once.logonKills;
    sum.cleanUpKills += once.cleanUpKills;
    sum.randomKills += once.randomKills;
    sum.unreadableLists += once.unreadableLists;
    sum.stranded += once.stranded;
    sum.lost += once.lost;
    sum.falseInstalled += once.falseInstalled;
    sum.doubleRuns += once.doubleRuns;
    sum.doubleRunsWhere += once.doubleRunsWhere;
}

TEST_F(KillAnywhereTest, NoApplicationIsLostOrFalselyInstalledWhereverTheRunIsKilled) {
    const auto began = std::chrono::steady_clock::now();
    std::mt19937 random(20241212);  // a fixed schedule of "random" instants

    const Tally everyStart = InstallUnderKills(*this, Plan::AtEveryStart, random);
    ASSERT_TRUE(everyStart.finished) << "the installation did not come to an end";
    EXPECT_EQ(everyStart.startWindowKills, kApplications);
    EXPECT_EQ(everyStart.afterStartKills, kApplications);
    EXPECT_EQ(everyStart.logonKills, kApplications / 5);
    EXPECT_EQ(everyStart.kills, 2 * kApplications + kApplications / 5);
    EXPECT_EQ(everyStart.doubleRuns, kApplications) << "each kill right after a start reruns that installer once";
    ExpectNothingLeft();

    // The installation again, once for each deletion of the resumed run's
    // clean-up, killed there.
    Tally atCleanUp;
    for (const std::string& point : kCleanUpKillPoints) {
        SCOPED_TRACE("killed at the deletion of " + point);
        ResetRecords();
        const Tally once = InstallUnderKills(*this, Plan::AtCleanUp, random, point);
        ASSERT_TRUE(once.finished) << "the installation did not come to an end";
        EXPECT_EQ(once.cleanUpKills, 1);
        EXPECT_EQ(once.kills, 1);
        EXPECT_EQ(once.doubleRuns, 0);
        ExpectNothingLeft();
        Add(atCleanUp, once);
    }

    // And again at seeded random instants. Where they land depends on the
    // machine's speed (a kill that comes late lets a run go further, or
    // finish), so they are counted, never required.
    Tally atRandom;
    for (int installation = 0; installation < 3; ++installation) {
        ResetRecords();
        const Tally once = InstallUnderKills(*this, Plan::AtRandom, random);
        ASSERT_TRUE(once.finished) << "the installation did not come to an end";
        ExpectNothingLeft();
        Add(atRandom, once);
    }

    for (const Tally* t : {&everyStart, static_cast<const Tally*>(&atCleanUp), static_cast<const Tally*>(&atRandom)}) {
        EXPECT_EQ(t->unreadableLists, 0);
        EXPECT_EQ(t->stranded, 0);
        EXPECT_EQ(t->lost, 0);
        EXPECT_EQ(t->falseInstalled, 0);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    std::printf("kill-anywhere, %s\nkill-anywhere, %s\nkill-anywhere, %s\nkill-anywhere: %.1f s\n",
                Describe("at every start", everyStart).c_str(), Describe("in the clean-up", atCleanUp).c_str(),
                Describe("at random", atRandom).c_str(), seconds);
    RecordProperty("kills", everyStart.kills + atCleanUp.kills + atRandom.kills);
    RecordProperty("double_runs", everyStart.doubleRuns + atCleanUp.doubleRuns + atRandom.doubleRuns);
}

}  // namespace
