// The authoring text formats: arbitrary bytes read as a landmark file (.pts
// or JSON), as SubRip captions and as an expression's JSON. Each either
// gives its result or refuses the text with a usage error; whatever it
// gives must fit the record it fills.
#include "tools/author/landmark_file.h"
#include "tools/author/subrip_file.h"
#include "tools/common/json_reader.h"
#include "tools/common/tool_error.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    try
    {
        const LandmarkSet set = ParseLandmarks(text, "fuzz.pts");
        if (FindPointOutside(set, 4096, 4096).empty())
            LandmarkControlPoints(set);
    }
    catch (const CUsageError&)
    {
    }
    try
    {
        for (const Caption& caption : ParseSubRip(text, "fuzz.srt"))
            CaptionTemplate(caption);
    }
    catch (const CUsageError&)
    {
    }
    try
    {
        ParseJson(text, "fuzz.json");
    }
    catch (const CUsageError&)
    {
    }
    return 0;
}
