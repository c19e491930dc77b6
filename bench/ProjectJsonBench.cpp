// Writing and reading the project text: throughput for the largest project the recorders can
// fill (8 layers of 8 scenes with full recordings), for one oversized recording, for shapes that
// cost a reader more than their size suggests (short numbers, many layers, values under unknown
// keys, a text that is refused late), and the peak memory of a read and a write (Linux only).

#include "app/model/DataModel.h"
#include "app/model/DataModelJSON.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#ifdef __linux__
#include <fstream>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace
{
using namespace orvalund;

std::vector<float> motion(std::size_t n, double phase, double rate)
{
    std::vector<float> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = static_cast<float>(0.5 + 0.5 * std::sin(rate * (static_cast<double>(i) / 735.0 + phase)));
    return v;
}

// 8 layers of 8 scenes, every scene with full X and Y recordings (44100 values each).
void makeLargeProject(DataModel& m)
{
    std::vector<std::shared_ptr<Layer>> layers;
    for (int l = 0; l < 8; ++l)
    {
        auto layer = std::make_shared<Layer>();
        std::vector<std::shared_ptr<Scene>> scenes;
        for (int s = 0; s < 8; ++s)
        {
            auto scene = std::make_shared<Scene>();
            const double phase = l + 0.1 * s;
            scene->automationData.automation_X.set(motion(Vantaform::automationCapacity, phase, 1.0));
            scene->automationData.automation_Y.set(motion(Vantaform::automationCapacity, phase, 1.3));
            scenes.push_back(std::move(scene));
        }
        layer->scenes.swapIn(scenes);
        layers.push_back(std::move(layer));
    }
    m.main.session.group.layers.swapIn(layers);
}

constexpr std::size_t bigRecording = 10'000'000;

// The default project whose one scene holds a recording of ten million values.
void makeRecordingProject(DataModel& m)
{
    const auto scene = m.main.session.group.layers.copy()[0]->scenes.copy()[0];
    scene->automationData.automation_X.set(motion(bigRecording, 0.0, 1.0));
}

const std::string& largeText()
{
    static const std::string text = [] {
        DataModel m;
        makeLargeProject(m);
        return projectToText(m);
    }();
    return text;
}

const std::string& recordingText()
{
    static const std::string text = [] {
        DataModel m;
        makeRecordingProject(m);
        return projectToText(m);
    }();
    return text;
}

// The default project with ten million numbers under a key that no reader looks up.
const std::string& ignoredText()
{
    static const std::string text = [] {
        std::string t = "{\n    \"ignored\": [\n";
        char number[32];
        for (const float f : motion(bigRecording, 0.0, 1.0))
        {
            const auto end = std::to_chars(number, number + sizeof number, static_cast<double>(f)).ptr;
            t += "        ";
            t.append(number, end);
            t += ",\n";
        }
        t.resize(t.size() - 2);
        t += "\n    ],";
        t += projectToText(DataModel {}).substr(1);
        return t;
    }();
    return text;
}

// The default project behind two values that no reader looks up and that cost a document tree
// many times their size: two million small objects, and arrays nested a million deep.
const std::string& hostileText()
{
    static const std::string text = [] {
        constexpr std::size_t objects = 2'000'000, depth = 1'000'000;
        std::string t = "{\"ignored\":[";
        for (std::size_t i = 0; i < objects; ++i)
            t += i == 0 ? "{\"a\":[0]}" : ",{\"a\":[0]}";
        t += "],\"nested\":";
        t.append(depth, '[');
        t.append(depth, ']');
        t += ",";
        t += projectToText(DataModel {}).substr(1);
        return t;
    }();
    return text;
}

// The default project whose one scene's X recording is given as raw text in place of the
// written one.
std::string withRawRecording(const std::string& recording)
{
    const std::string text = projectToText(DataModel {});
    const std::string key = "\"automation_X\": ";
    const auto from = text.find(key) + key.size();
    const auto to = text.find(']', from) + 1;
    return text.substr(0, from) + recording + text.substr(to);
}

// Ten million zeros: the shortest numbers there are, two bytes of text for four of recording.
const std::string& zerosText()
{
    static const std::string text = [] {
        std::string zeros = "[0";
        for (std::size_t i = 1; i < bigRecording; ++i)
            zeros += ",0";
        return withRawRecording(zeros + "]");
    }();
    return text;
}

// Ten thousand default layers, each with its one default scene.
const std::string& layersText()
{
    static const std::string text = [] {
        DataModel m;
        std::vector<std::shared_ptr<Layer>> layers;
        for (int i = 0; i < 10'000; ++i)
            layers.push_back(std::make_shared<Layer>());
        m.main.session.group.layers.swapIn(layers);
        return projectToText(m);
    }();
    return text;
}

// Twenty million line ends and then a byte that is no JSON: refused at its very end.
const std::string& refusedText()
{
    static const std::string text = std::string(20'000'000, '\n') + "x";
    return text;
}

// The large project with one number that underflows a double in its first recording.
const std::string& underflowText()
{
    static const std::string text = [] {
        std::string t = largeText();
        const std::string key = "\"automation_X\": [";
        t.insert(t.find(key) + key.size(), "1e-400,");
        return t;
    }();
    return text;
}

void setTextCounters(benchmark::State& state, std::size_t bytes)
{
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
    state.counters["text_MB"] = static_cast<double>(bytes) / 1e6;
}

void writeProject(benchmark::State& state, const std::function<void(DataModel&)>& make)
{
    DataModel m;
    make(m);
    std::size_t bytes = 0;
    for (auto _ : state)
    {
        auto text = projectToText(m);
        bytes = text.size();
        benchmark::DoNotOptimize(text);
    }
    setTextCounters(state, bytes);
}

// The whole read of a project text, all or nothing, into a live model; a refused text counts
// as read.
void readOrRefuse(const std::string& text, DataModel& m)
{
    try
    {
        readProjectText(text, m);
    }
    catch (const std::exception& e)
    {
        benchmark::DoNotOptimize(e.what());
    }
}

void readProject(benchmark::State& state, const std::string& text)
{
    DataModel m;
    for (auto _ : state)
        readOrRefuse(text, m);
    setTextCounters(state, text.size());
}

void BM_ProjectWriteLarge(benchmark::State& state)
{
    writeProject(state, makeLargeProject);
}
BENCHMARK(BM_ProjectWriteLarge)->Unit(benchmark::kMillisecond);

void BM_ProjectReadLarge(benchmark::State& state)
{
    readProject(state, largeText());
}
BENCHMARK(BM_ProjectReadLarge)->Unit(benchmark::kMillisecond);

void BM_ProjectWriteRecording(benchmark::State& state)
{
    writeProject(state, makeRecordingProject);
}
BENCHMARK(BM_ProjectWriteRecording)->Unit(benchmark::kMillisecond);

void BM_ProjectReadRecording(benchmark::State& state)
{
    readProject(state, recordingText());
}
BENCHMARK(BM_ProjectReadRecording)->Unit(benchmark::kMillisecond);

void BM_ProjectReadIgnoredKey(benchmark::State& state)
{
    readProject(state, ignoredText());
}
BENCHMARK(BM_ProjectReadIgnoredKey)->Unit(benchmark::kMillisecond);

void BM_ProjectReadHostile(benchmark::State& state)
{
    readProject(state, hostileText());
}
BENCHMARK(BM_ProjectReadHostile)->Unit(benchmark::kMillisecond);

void BM_ProjectReadZeros(benchmark::State& state)
{
    readProject(state, zerosText());
}
BENCHMARK(BM_ProjectReadZeros)->Unit(benchmark::kMillisecond);

void BM_ProjectReadManyLayers(benchmark::State& state)
{
    readProject(state, layersText());
}
BENCHMARK(BM_ProjectReadManyLayers)->Unit(benchmark::kMillisecond);

void BM_ProjectReadRefused(benchmark::State& state)
{
    readProject(state, refusedText());
}
BENCHMARK(BM_ProjectReadRefused)->Unit(benchmark::kMillisecond);

void BM_ProjectReadUnderflow(benchmark::State& state)
{
    readProject(state, underflowText());
}
BENCHMARK(BM_ProjectReadUnderflow)->Unit(benchmark::kMillisecond);

// The JSON library's own parse of the large text into its document tree, for comparison.
void BM_ProjectParseLarge(benchmark::State& state)
{
    const auto& text = largeText();
    for (auto _ : state)
        benchmark::DoNotOptimize(nlohmann::json::parse(text));
    setTextCounters(state, text.size());
}
BENCHMARK(BM_ProjectParseLarge)->Unit(benchmark::kMillisecond);

#ifdef __linux__
long statusKilobytes(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = field;
    while (std::getline(status, line))
        if (line.compare(0, prefix.size(), prefix) == 0)
            return std::stol(line.substr(prefix.size()));
    return -1;
}

// What `work` adds to the resident memory at its peak. It runs in a forked child, which holds
// everything the parent held; the child's heap gives its free pages back (they would hide what
// the work allocates) and its high-water mark is reset to its size just before.
double peakMegabytesOf(const std::function<void()>& work)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1.0;
    const pid_t pid = fork();
    if (pid == 0)
    {
        close(fds[0]);
        malloc_trim(0);
        {
            std::ofstream("/proc/self/clear_refs") << "5";
        }
        const long before = statusKilobytes("VmRSS:");
        work();
        const double megabytes = static_cast<double>(statusKilobytes("VmHWM:") - before) * 1024.0 / 1e6;
        [[maybe_unused]] const auto written = write(fds[1], &megabytes, sizeof megabytes);
        _exit(0);
    }
    close(fds[1]);
    double megabytes = -1.0;
    if (pid < 0 || read(fds[0], &megabytes, sizeof megabytes) != sizeof megabytes)
        megabytes = -1.0;
    close(fds[0]);
    if (pid > 0)
        waitpid(pid, nullptr, 0);
    return megabytes;
}

// One read into a new model and one write of it, each measured in its own child. The model
// built by the read counts towards the read's peak.
void peakMemory(benchmark::State& state, const std::string& text)
{
    DataModel loaded;
    readOrRefuse(text, loaded);
    double readPeak = 0.0, writePeak = 0.0;
    for (auto _ : state)
    {
        readPeak = peakMegabytesOf([&] {
            DataModel m;
            readOrRefuse(text, m);
        });
        writePeak = peakMegabytesOf([&] { benchmark::DoNotOptimize(projectToText(loaded)); });
    }
    const double textMegabytes = static_cast<double>(text.size()) / 1e6;
    state.counters["text_MB"] = textMegabytes;
    state.counters["read_peak_MB"] = readPeak;
    state.counters["read_peak_per_text"] = readPeak / textMegabytes;
    state.counters["write_peak_MB"] = writePeak;
}

void BM_ProjectPeakMemoryLarge(benchmark::State& state)
{
    peakMemory(state, largeText());
}
BENCHMARK(BM_ProjectPeakMemoryLarge)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ProjectPeakMemoryRecording(benchmark::State& state)
{
    peakMemory(state, recordingText());
}
BENCHMARK(BM_ProjectPeakMemoryRecording)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ProjectPeakMemoryIgnoredKey(benchmark::State& state)
{
    peakMemory(state, ignoredText());
}
BENCHMARK(BM_ProjectPeakMemoryIgnoredKey)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ProjectPeakMemoryHostile(benchmark::State& state)
{
    peakMemory(state, hostileText());
}
BENCHMARK(BM_ProjectPeakMemoryHostile)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ProjectPeakMemoryZeros(benchmark::State& state)
{
    peakMemory(state, zerosText());
}
BENCHMARK(BM_ProjectPeakMemoryZeros)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ProjectPeakMemoryManyLayers(benchmark::State& state)
{
    peakMemory(state, layersText());
}
BENCHMARK(BM_ProjectPeakMemoryManyLayers)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ProjectPeakMemoryRefused(benchmark::State& state)
{
    peakMemory(state, refusedText());
}
BENCHMARK(BM_ProjectPeakMemoryRefused)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ProjectPeakMemoryUnderflow(benchmark::State& state)
{
    peakMemory(state, underflowText());
}
BENCHMARK(BM_ProjectPeakMemoryUnderflow)->Iterations(1)->Unit(benchmark::kMillisecond);
#endif
} // namespace
