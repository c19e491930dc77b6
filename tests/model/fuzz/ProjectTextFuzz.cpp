// libFuzzer target: the project text reader against the tree reader it replaced. For every
// input both must agree on the outcome (read or failed, the failure's kind, id and text), the
// order in which values announce their changes, and the project afterwards; a project that was
// read must be written as the JSON library writes it. Any difference aborts.
//
// Not part of the build; build and run it with build.sh beside this file.

#include "tests/model/ReaderOracle.h"

#include "app/model/DataModelJSON.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

using namespace orvalund;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto expected = test::outcomeOf(test::readWithTreeReader, text);
    const auto actual = test::outcomeOf(test::readWithTextReader, text);
    if (!(actual == expected))
    {
        std::cerr << "text reader: " << actual << "\ntree reader: " << expected << '\n';
        if (actual.project != expected.project)
            std::cerr << "the projects differ\n";
        std::abort();
    }
    if (actual.ok)
    {
        DataModel m;
        readProjectText(text, m);
        if (projectToText(m) != oracle::projectToText(m))
        {
            std::cerr << "the writers differ\n";
            std::abort();
        }
    }
    return 0;
}
