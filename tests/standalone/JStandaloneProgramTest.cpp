// The application program itself, started as a user starts it, on a virtual display of its
// own under openbox (a window manager that keeps a window's requested size), with its
// settings store in a temporary folder: the window, a screenshot (artifacts/standalone-window.png,
// or in the folder named by OVF_ARTIFACTS_DIR), closing it, the project kept and loaded
// again, and a start without a display. Skipped when Xvfb, openbox or the X tools are missing.

#include "app/model/DataModel.h"
#include "app/model/DataModelJSON.h"
#include "app/model/DataModelLoader.h"
#include "tests/model/ProjectFixtures.h"
#include "tests/support/JArtifacts.h"

#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Last: Xlib's macros (None, Bool, Status ...) would break the headers above.
#include "tests/bridge/JXErrors.h"
#include "tests/bridge/JXScreenshot.h"

extern char** environ;

namespace
{

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* programPath = OVF_STANDALONE_PROGRAM;
constexpr int screenWidth = 1280;
constexpr int screenHeight = 800;
// Generous: a loaded machine may be slow, but a hang must end the test.
constexpr auto watchdog = 60s;

bool onPath(const std::string& tool)
{
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (!dir.empty() && ::access((fs::path(dir) / tool).c_str(), X_OK) == 0)
            return true;
    return false;
}

// The environment of this process with some variables replaced or removed (empty value).
std::vector<std::string> environmentWith(const std::map<std::string, std::string>& changes)
{
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e)
    {
        const std::string entry(*e);
        const auto name = entry.substr(0, entry.find('='));
        if (changes.count(name) == 0)
            env.push_back(entry);
    }
    for (const auto& [name, value] : changes)
        if (!value.empty())
            env.push_back(name + "=" + value);
    return env;
}

// A child process whose output goes to a file; killed when destroyed while still running.
class Process
{
public:
    // Inherits this process's open descriptors besides the three standard ones.
    Process(const std::vector<std::string>& args, const std::vector<std::string>& env, const fs::path& output)
    {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        std::vector<char*> argv;
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (const auto& e : env)
            envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }

    ~Process()
    {
        if (pid <= 0 || exited)
            return;
        ::kill(pid, SIGTERM);
        if (!waitForExit(5s))
        {
            ::kill(pid, SIGKILL);
            waitForExit(5s);
        }
    }

    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    bool started() const { return pid > 0; }

    // True once the process has ended within `limit`; its wait status is then in `status`.
    bool waitForExit(std::chrono::milliseconds limit)
    {
        if (exited)
            return true;
        const auto until = std::chrono::steady_clock::now() + limit;
        do
        {
            if (::waitpid(pid, &status, WNOHANG) == pid)
            {
                exited = true;
                return true;
            }
            std::this_thread::sleep_for(20ms);
        } while (std::chrono::steady_clock::now() < until);
        return false;
    }

    bool exitedWith(int code) const { return exited && WIFEXITED(status) && WEXITSTATUS(status) == code; }

    pid_t pid = -1;
    int status = 0;
    bool exited = false;
};

std::string readFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs a shell command line and returns what it printed (stdout), and its exit status.
std::pair<int, std::string> shell(const std::string& command)
{
    std::string out;
    FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr)
        return { -1, out };
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, n);
    const int status = ::pclose(pipe);
    return { WIFEXITED(status) ? WEXITSTATUS(status) : -1, out };
}

// The first number after `label` in `text`, or nullopt.
std::optional<long> numberAfter(const std::string& text, const std::string& label)
{
    const auto at = text.find(label);
    if (at == std::string::npos)
        return std::nullopt;
    return std::strtol(text.c_str() + at + label.size(), nullptr, 10);
}

struct WindowGeometry
{
    long x = 0, y = 0, width = 0, height = 0;
};

// Held while a virtual display starts; not handed on to the programs started meanwhile.
class StartLock
{
public:
    StartLock() : fd(::open("/tmp/ovf-virtual-display-start.lock", O_CREAT | O_RDWR | O_CLOEXEC, 0666))
    {
        if (fd >= 0)
            ::flock(fd, LOCK_EX);
    }
    ~StartLock()
    {
        if (fd >= 0)
            ::close(fd);
    }
    StartLock(const StartLock&) = delete;
    StartLock& operator=(const StartLock&) = delete;

private:
    const int fd;
};

// A virtual screen of 1280 x 800 with openbox, started for one test and ended with it.
class VirtualDesktop
{
public:
    // Empty when it is running; otherwise why not.
    std::string start(const fs::path& logFolder)
    {
        for (const char* tool : { "Xvfb", "openbox", "xdotool", "xwininfo", "xprop", "wmctrl" })
            if (!onPath(tool))
                return std::string(tool) + " is not installed (scripts/install-deps.sh installs it)";

        // Xvfb picks a free display itself and writes its number once it accepts clients. Two
        // servers starting at the same moment can both pick the same one (the second removes
        // the first one's socket), so servers start one at a time, across processes, until
        // each has its number.
        const StartLock oneAtATime;
        int fds[2];
        if (::pipe(fds) != 0)
            return "no pipe";
        server = std::make_unique<Process>(
            std::vector<std::string> { "Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                                       std::to_string(screenWidth) + "x" + std::to_string(screenHeight) + "x24",
                                       "-nolisten", "tcp" },
            environmentWith({}), logFolder / "xvfb.log");
        ::close(fds[1]);
        std::string number;
        char c;
        while (::read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(fds[0]);
        if (!server->started() || number.empty())
            return "Xvfb did not start: " + readFile(logFolder / "xvfb.log");
        display = ":" + number;

        manager = std::make_unique<Process>(std::vector<std::string> { "openbox" },
                                            environmentWith({ { "DISPLAY", display } }), logFolder / "openbox.log");
        // A window opened before the manager runs would not be managed.
        const auto until = std::chrono::steady_clock::now() + watchdog;
        while (x("xprop -root _NET_SUPPORTING_WM_CHECK").second.find("window id") == std::string::npos)
        {
            if (std::chrono::steady_clock::now() > until)
                return "openbox did not start: " + readFile(logFolder / "openbox.log");
            std::this_thread::sleep_for(50ms);
        }
        return {};
    }

    // An X tool on this display.
    std::pair<int, std::string> x(const std::string& command) const
    {
        return shell("DISPLAY=" + display + " " + command);
    }

    // The ids of the visible windows named exactly `name`, waiting until there is just one and
    // it has the content size asked for (a window can show briefly at another size before its
    // content is laid out). Searched again and again rather than with xdotool's own wait: a
    // window that goes while xdotool looks at it ends the search with an X error.
    std::vector<std::string> waitForWindows(const std::string& name, long width, long height) const
    {
        const auto until = std::chrono::steady_clock::now() + watchdog;
        std::vector<std::string> ids;
        for (;;)
        {
            ids.clear();
            std::stringstream lines(x("xdotool search --onlyvisible --name '^" + name + "$'").second);
            for (std::string line; std::getline(lines, line);)
                if (!line.empty())
                    ids.push_back(line);
            if (ids.size() == 1)
            {
                const auto g = geometry(ids.front());
                if (g.width == width && g.height == height)
                    return ids;
            }
            if (std::chrono::steady_clock::now() > until)
                return ids;
            std::this_thread::sleep_for(50ms);
        }
    }

    WindowGeometry geometry(const std::string& id) const
    {
        const auto info = x("xwininfo -id " + id).second;
        return { numberAfter(info, "Absolute upper-left X:").value_or(-1),
                 numberAfter(info, "Absolute upper-left Y:").value_or(-1), numberAfter(info, "Width:").value_or(-1),
                 numberAfter(info, "Height:").value_or(-1) };
    }

    std::string display;

private:
    std::unique_ptr<Process> server;
    std::unique_ptr<Process> manager;
};

class StandaloneProgram : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The screenshots read windows that may go at any moment.
        BridgeTest::ignoreXErrorsAsAnApplicationDoes();
        fs::create_directories(settings);
        if (::access(programPath, X_OK) != 0)
            FAIL() << programPath << " is missing";
    }

    // Starts the program on the virtual desktop with the store in the temporary folder.
    std::unique_ptr<Process> startProgram(const std::string& logName)
    {
        return std::make_unique<Process>(
            std::vector<std::string> { programPath },
            environmentWith({ { "DISPLAY", desktop.display }, { "ORVALUND_FF_SETTINGS_DIR", settings.string() } }),
            folder.path / logName);
    }

    fs::path settingsFile() const { return Tessvar::DataModelLoader(settings.string()).getSettingsFilePath(); }

    // The window's picture once it has painted itself (the last grab when the watchdog ends).
    juce::Image waitUntilPainted(const std::string& id) const
    {
        juce::Image shot;
        const auto window = std::strtoul(id.c_str(), nullptr, 10);
        const auto until = std::chrono::steady_clock::now() + watchdog;
        while (!BridgeTest::showsPaintedContent(shot = BridgeTest::grabWindow(desktop.display, window)) &&
               std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(100ms);
        return shot;
    }

    // The project text in the store, or "" when it holds none.
    std::string storedText() const
    {
        const auto xml = juce::XmlDocument::parse(juce::File(settingsFile().string()));
        if (xml == nullptr)
            return {};
        for (auto* value : xml->getChildWithTagNameIterator("VALUE"))
            if (value->getStringAttribute("name") == "data")
                return value->getStringAttribute("val").toStdString();
        return {};
    }

    // Puts a project into the store as the program keeps it.
    void store(const nlohmann::json& project)
    {
        orvalund::DataModel model;
        orvalund::readProjectText(project.dump(), model);
        Tessvar::DataModelLoader loader(settings.string());
        loader.ForceSave(model);
    }

    // Closes the window as its close button does (through the window manager) and returns the
    // seconds until the program ended, or a negative number when it did not end. The manager
    // passes the request on only for a window it already manages, which on a loaded machine may
    // come a moment after the window shows, so the request is repeated until the program ends.
    double closeAndWait(Process& program, const std::string& id)
    {
        const auto asked = std::chrono::steady_clock::now();
        const auto until = asked + watchdog;
        do
            desktop.x("wmctrl -i -c " + id);
        while (!program.waitForExit(2s) && std::chrono::steady_clock::now() < until);
        if (!program.exited)
            return -1.0;
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
    }

    juce::ScopedJuceInitialiser_GUI juce;
    orvalund::test::TemporaryFolder folder;
    fs::path settings = folder.path / "settings";
    VirtualDesktop desktop;
};

TEST_F(StandaloneProgram, OpensItsWindowKeepsTheProjectOnCloseAndLoadsItAgain)
{
    if (const auto why = desktop.start(folder.path); !why.empty())
        GTEST_SKIP() << why;

    // First start, with an empty store.
    auto program = startProgram("first.log");
    ASSERT_TRUE(program->started());
    const auto ids = desktop.waitForWindows("orvalund-ff", 932, 430);
    ASSERT_EQ(ids.size(), 1u) << readFile(folder.path / "first.log");
    const auto id = ids.front();
    // One top-level window, the one the manager frames.
    const auto managed = desktop.x("wmctrl -l").second;
    EXPECT_EQ(std::count(managed.begin(), managed.end(), '\n'), 1) << managed << "program's output:\n"
                                                                   << readFile(folder.path / "first.log");
    EXPECT_EQ(std::strtoul(managed.c_str(), nullptr, 16), std::strtoul(id.c_str(), nullptr, 10)) << managed;

    // The content area is exactly 932 x 430 and centred: the program asks for the centred
    // position and the manager puts its frame there, which moves the content by the frame. The
    // window may show first where the manager maps it and be moved a moment later.
    WindowGeometry g;
    std::string extents;
    long left = 0, right = 0, top = 0, bottom = 0, offX = 0, offY = 0;
    for (const auto until = std::chrono::steady_clock::now() + watchdog;;)
    {
        g = desktop.geometry(id);
        extents = desktop.x("xprop -id " + id + " _NET_FRAME_EXTENTS").second;
        std::sscanf(extents.c_str(), "_NET_FRAME_EXTENTS(CARDINAL) = %ld, %ld, %ld, %ld", &left, &right, &top, &bottom);
        offX = g.x + g.width / 2 - screenWidth / 2;
        offY = g.y + g.height / 2 - screenHeight / 2;
        if ((std::labs(offX) <= left + right + 1 && std::labs(offY) <= top + bottom + 1) ||
            std::chrono::steady_clock::now() > until)
            break;
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(g.width, 932);
    EXPECT_EQ(g.height, 430);
    EXPECT_LE(std::labs(offX), left + right + 1) << "content at " << g.x << "," << g.y << "; " << extents;
    EXPECT_LE(std::labs(offY), top + bottom + 1) << "content at " << g.x << "," << g.y << "; " << extents;

    // Resizable, as the window manager sees it: it offers to resize the window. (JUCE's own size
    // hints come and go as it moves the window, so they are not read directly.)
    std::string actions;
    for (const auto until = std::chrono::steady_clock::now() + watchdog;
         (actions = desktop.x("xprop -id " + id + " _NET_WM_ALLOWED_ACTIONS").second).find("_NET_WM_ACTION_RESIZE") ==
             std::string::npos &&
         std::chrono::steady_clock::now() < until;)
        std::this_thread::sleep_for(50ms);
    EXPECT_NE(actions.find("_NET_WM_ACTION_RESIZE"), std::string::npos) << actions;

    // The screenshot, once the window has painted itself.
    const juce::Image shot = waitUntilPainted(id);
    ASSERT_TRUE(shot.isValid());
    EXPECT_EQ(shot.getWidth(), 932);
    EXPECT_EQ(shot.getHeight(), 430);
    EXPECT_GE(BridgeTest::paintedShare(shot), 0.9);
    EXPECT_TRUE(BridgeTest::showsPaintedContent(shot)) << "a flat fill: the window has not painted";
    ASSERT_TRUE(OvfTest::saveArtifact(shot, "standalone-window.png"));

    // Closing the window ends the program, and the store then holds its project.
    const double seconds = closeAndWait(*program, id);
    ASSERT_GE(seconds, 0.0) << "still running after the close request";
    std::printf("the program ended %.2f s after the close request\n", seconds);
    EXPECT_TRUE(program->exitedWith(0)) << "wait status " << program->status << "\n"
                                        << readFile(folder.path / "first.log");
    const auto first = storedText();
    ASSERT_FALSE(first.empty()) << "nothing in " << settingsFile();
    {
        orvalund::DataModel model;
        EXPECT_NO_THROW(orvalund::readProjectText(first, model));
    }

    // A project with a second layer and a scene in hold mode loop, put there between runs.
    auto project = nlohmann::json::parse(first);
    auto& layers = project["main"]["session"]["group"]["layers"];
    layers[0]["scenes"][0]["holdMode"] = 2;
    layers.push_back(layers[0]);
    store(project);

    // The second start loads it: it reads the store without complaint, and what it writes back
    // on closing is that project, not a default one.
    program = startProgram("second.log");
    const auto again = desktop.waitForWindows("orvalund-ff", 932, 430);
    ASSERT_EQ(again.size(), 1u) << readFile(folder.path / "second.log");
    ASSERT_GE(closeAndWait(*program, again.front()), 0.0) << "still running after the close request";
    EXPECT_TRUE(program->exitedWith(0)) << readFile(folder.path / "second.log");
    const auto secondLog = readFile(folder.path / "second.log");
    EXPECT_EQ(secondLog.find("couldn't load state"), std::string::npos) << secondLog;
    const auto second = nlohmann::json::parse(storedText());
    const auto& kept = second["main"]["session"]["group"]["layers"];
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0]["scenes"][0]["holdMode"], 2);
}

TEST_F(StandaloneProgram, ALoopRecordedOnThePadIsStoredAtOnceAndSurvivesATerminateSignal)
{
    if (const auto why = desktop.start(folder.path); !why.empty())
        GTEST_SKIP() << why;

    // The current scene records in loop mode while the pad is touched.
    {
        orvalund::DataModel model;
        auto project = nlohmann::json::parse(orvalund::projectToText(model));
        project["main"]["session"]["group"]["layers"][0]["scenes"][0]["holdMode"] = 2;
        store(project);
    }
    const auto recordingIn = [](const std::string& text) {
        if (text.empty())
            return nlohmann::json();
        const auto project = nlohmann::json::parse(text);
        return project.at(
            nlohmann::json::json_pointer("/main/session/group/layers/0/scenes/0/automationData/automation_X"));
    };
    const auto before = recordingIn(storedText());

    auto program = startProgram("drag.log");
    const auto ids = desktop.waitForWindows("orvalund-ff", 932, 430);
    ASSERT_EQ(ids.size(), 1u) << readFile(folder.path / "drag.log");
    const auto& id = ids.front();
    // A program still starting up takes the drag's events late and all at once: a tap, not a
    // drag of a second. It is up once it has painted.
    ASSERT_TRUE(BridgeTest::showsPaintedContent(waitUntilPainted(id))) << readFile(folder.path / "drag.log");

    // In a 932 x 430 window the pad fills the window above the 36 px bottom row, inside margins
    // of 5: x 5 to 927, y 5 to 385. A drag of about a second across it, in small steps.
    std::string drag = "xdotool mousemove --window " + id + " 200 100 mousedown 1";
    for (int step = 1; step <= 40; ++step)
        drag += " sleep 0.03 mousemove --window " + id + " " + std::to_string(200 + step * 12) + " " +
                std::to_string(100 + step * 6);
    drag += " mouseup 1";
    ASSERT_EQ(desktop.x(drag).first, 0);
    const auto released = std::chrono::steady_clock::now();

    // The store is written while the loop plays, with no close: a recording is an edit like any
    // other. Its recording stops changing once the drag is over.
    nlohmann::json recorded;
    for (const auto until = released + watchdog; std::chrono::steady_clock::now() < until;
         std::this_thread::sleep_for(50ms))
    {
        recorded = recordingIn(storedText());
        if (recorded.is_array() && recorded.size() > 1 && recorded != before)
            break;
    }
    ASSERT_TRUE(recorded.is_array() && recorded.size() > 1 && recorded != before)
        << "no recording in the store " << std::chrono::duration_cast<std::chrono::seconds>(watchdog).count()
        << " s after the drag\n"
        << readFile(folder.path / "drag.log");
    std::printf("the recording was in the store %.2f s after the drag\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - released).count());

    // A terminate signal (a logout, a shutdown) ends it as its close button does.
    ASSERT_EQ(::kill(program->pid, SIGTERM), 0);
    ASSERT_TRUE(program->waitForExit(watchdog)) << "still running after SIGTERM";
    EXPECT_TRUE(program->exitedWith(0)) << "wait status " << program->status << "\n"
                                        << readFile(folder.path / "drag.log");
    const auto kept = recordingIn(storedText());
    ASSERT_TRUE(kept.is_array() && kept.size() > 1 && kept != before);

    // Started again, it plays that recording: what it keeps when it ends is the same loop.
    program = startProgram("again.log");
    const auto again = desktop.waitForWindows("orvalund-ff", 932, 430);
    ASSERT_EQ(again.size(), 1u) << readFile(folder.path / "again.log");
    const juce::Image shot = waitUntilPainted(again.front());
    if (shot.isValid())
        OvfTest::saveArtifact(shot, "standalone-restarted-with-a-loop.png");
    ASSERT_EQ(::kill(program->pid, SIGTERM), 0);
    ASSERT_TRUE(program->waitForExit(watchdog)) << "still running after SIGTERM";
    EXPECT_TRUE(program->exitedWith(0)) << readFile(folder.path / "again.log");
    const auto againLog = readFile(folder.path / "again.log");
    EXPECT_EQ(againLog.find("couldn't load state"), std::string::npos) << againLog;
    EXPECT_EQ(recordingIn(storedText()), kept);
}

TEST_F(StandaloneProgram, EachQuitSignalEndsItAsItsCloseButtonDoes)
{
    if (const auto why = desktop.start(folder.path); !why.empty())
        GTEST_SKIP() << why;

    struct Case
    {
        const char* name;
        int signal;
    };
    const Case cases[] = { { "SIGTERM", SIGTERM }, { "SIGINT", SIGINT }, { "SIGHUP", SIGHUP } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        fs::remove_all(settings);
        fs::create_directories(settings);
        const std::string log = std::string(c.name) + ".log";
        auto program = startProgram(log);
        const auto ids = desktop.waitForWindows("orvalund-ff", 932, 430);
        ASSERT_EQ(ids.size(), 1u) << readFile(folder.path / log);

        ASSERT_EQ(::kill(program->pid, c.signal), 0);
        ASSERT_TRUE(program->waitForExit(watchdog)) << "still running after the signal";
        EXPECT_TRUE(program->exitedWith(0)) << "wait status " << program->status << "\n" << readFile(folder.path / log);
        // The project was written on the way out, as on a close.
        const auto text = storedText();
        ASSERT_FALSE(text.empty()) << "nothing in " << settingsFile();
        orvalund::DataModel model;
        EXPECT_NO_THROW(orvalund::readProjectText(text, model));
    }
}

TEST_F(StandaloneProgram, WithoutADisplayItSaysSoInOneLineAndFails)
{
    struct Case
    {
        const char* name;
        std::string display;
    };
    // No display at all, and one that nobody serves.
    const Case cases[] = { { "DISPLAY not set", "" }, { "display not served", ":4095" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto env = environmentWith(
            { { "DISPLAY", c.display }, { "ORVALUND_FF_SETTINGS_DIR", settings.string() } });
        Process program({ programPath }, env, folder.path / "nodisplay.log");
        ASSERT_TRUE(program.started());
        ASSERT_TRUE(program.waitForExit(watchdog)) << "still running without a display";
        EXPECT_TRUE(WIFEXITED(program.status)) << "ended by a signal: " << program.status;
        EXPECT_NE(WEXITSTATUS(program.status), 0);
        const auto printed = readFile(folder.path / "nodisplay.log");
        EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
        EXPECT_NE(printed.find("display"), std::string::npos) << printed;
        EXPECT_EQ(printed.find("JUCE"), std::string::npos) << printed;
    }
    // Nothing was started far enough to touch the store.
    EXPECT_TRUE(fs::is_empty(settings));
}

} // namespace
