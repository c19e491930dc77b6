#pragma once

// Screenshots of the tests, kept as build artifacts for a person to look at.

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <cstdio>
#include <cstdlib>

namespace OvfTest
{

// $OVF_ARTIFACTS_DIR, or <build>/artifacts: the test programs live in <build>/tests.
inline juce::File artifactsFolder()
{
    if (const char* dir = std::getenv("OVF_ARTIFACTS_DIR"); dir != nullptr && *dir != '\0')
        return juce::File(juce::String(dir));
    return juce::File::getSpecialLocation(juce::File::currentExecutableFile)
        .getParentDirectory()
        .getParentDirectory()
        .getChildFile("artifacts");
}

// Writes `image` as the PNG `name` in the artifacts folder and says where; false when it could
// not be written.
inline bool saveArtifact(const juce::Image& image, const juce::String& name, juce::File* written = nullptr)
{
    const juce::File folder = artifactsFolder();
    if (!folder.createDirectory().wasOk())
        return false;
    const juce::File png = folder.getChildFile(name);
    png.deleteFile();
    {
        juce::FileOutputStream out(png);
        if (!out.openedOk() || !juce::PNGImageFormat().writeImageToStream(image, out))
            return false;
    }
    if (written != nullptr)
        *written = png;
    std::printf("%s saved to %s\n", name.toRawUTF8(), png.getFullPathName().toRawUTF8());
    return true;
}

} // namespace OvfTest
