#pragma once

// Project files: whole text files in and out, and the import and export of a project.
// Paths are UTF-8 on every platform.

#include "app/model/DataModel.h"

#include <string>

namespace Tessvar
{

// Outcome of a file write; `error` says why it failed, for the page to show.
struct FileWriteResult
{
    bool ok = true;
    std::string error;

    explicit operator bool() const { return ok; }
};

struct TextFileIO
{
    // The whole file as text; "" when it cannot be opened or read.
    static std::string FromFile(const std::string& utf8Path);

    // Writes the text to a temporary file beside the target and renames it over the target,
    // so a failed write leaves the old file as it was.
    static FileWriteResult ToFile(const std::string& utf8Path, const std::string& text);
};

// Reads a project file into the model all or nothing. Parse and read failures pass to the
// caller (the JSON library's exceptions, or Vantaform::PlainException); the model is then
// unchanged.
void LoadSerializeableObjectFromFile_new(orvalund::DataModel& model, const std::string& utf8Path);

// Writes the project text to the file (see TextFileIO::ToFile).
FileWriteResult ExportProjectToFile(const orvalund::DataModel& model, const std::string& utf8Path);

} // namespace Tessvar
