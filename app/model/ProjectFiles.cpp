/*
 * Moves whole project texts between UTF-8 paths and the model. Import passes what it read to
 * readProjectText, so a file that cannot be opened arrives as empty text and surfaces as a parse
 * error. Export goes the other way, and its failures come back as a FileWriteResult.
 */
#include "app/model/ProjectFiles.h"

#include "app/model/DataModelJSON.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

namespace Tessvar
{

namespace
{
namespace fs = std::filesystem;

fs::path pathFromUtf8(const std::string& s)
{
    // A plain char string would be taken in the platform's narrow encoding, which on Windows need
    // not be UTF-8.
    return fs::path(std::u8string(reinterpret_cast<const char8_t*>(s.data()), s.size()));
}

std::string describe(const fs::path& p)
{
    const auto u8 = p.u8string();
    return std::string(reinterpret_cast<const char*>(u8.data()), u8.size());
}

fs::path temporarySibling(const fs::path& target)
{
    static std::atomic<std::uint64_t> counter { 0 };
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    auto name = target.filename();
    // The counter separates calls that get the same clock stamp: "a.json" may become
    // "a.json.tmp-500-0", then "a.json.tmp-500-1".
    name += ".tmp-" + std::to_string(stamp) + "-" + std::to_string(counter.fetch_add(1));
    return target.parent_path() / name;
}
} // namespace

std::string TextFileIO::FromFile(const std::string& utf8Path)
{
    std::ifstream in(pathFromUtf8(utf8Path)); // text mode: CR LF reads as LF on Windows
    if (!in)
        return {};
    std::ostringstream content;
    content << in.rdbuf();
    // An empty file sets the fail bit on `content`, not on `in`, and still yields "".
    if (in.bad())
        return {};
    return content.str();
}

FileWriteResult TextFileIO::ToFile(const std::string& utf8Path, const std::string& text)
{
    const fs::path target = pathFromUtf8(utf8Path);
    const fs::path temporary = temporarySibling(target);
    const auto fail = [&](const std::string& reason) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        return FileWriteResult { false, "couldn't write '" + describe(target) + "': " + reason };
    };

    {
        std::ofstream out(temporary, std::ios::out | std::ios::trunc); // text mode: CR LF on Windows
        if (!out)
            return fail("the file cannot be created");
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        out.flush();
        if (!out)
            return fail("writing failed");
        // Closed explicitly because the destructor would swallow a late write error, and before
        // the rename below.
        out.close();
        if (out.fail())
            return fail("writing failed");
    }

    std::error_code ec;
    fs::rename(temporary, target, ec);
    if (ec)
        return fail(ec.message());
    return {};
}

void LoadSerializeableObjectFromFile_new(orvalund::DataModel& model, const std::string& utf8Path)
{
    orvalund::readProjectText(TextFileIO::FromFile(utf8Path), model);
}

FileWriteResult ExportProjectToFile(const orvalund::DataModel& model, const std::string& utf8Path)
{
    return TextFileIO::ToFile(utf8Path, orvalund::projectToText(model));
}

} // namespace Tessvar
