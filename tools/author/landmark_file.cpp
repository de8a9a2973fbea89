/*
 * Reads a landmark file in either format into a LandmarkSet, checks the set against a picture's
 * size and packs it into a control-point record. Both parsers stop at the first fault through
 * Fail, which names path and line, so a set that is returned has all its landmarks and no more
 * anchors than the record can take. Whether the points lie inside the picture is a separate step,
 * FindPointOutside, which has to come before LandmarkControlPoints.
 */
#include "tools/author/landmark_file.h"

#include "common/float_cast.h"
#include "content/content_store.h"
#include "tools/common/json_reader.h"
#include "tools/common/tool_error.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace
{

constexpr double kFixed16One = 65536.0;
constexpr int kPupilCount = 2;

// Never returns, so the parsers can use a value right after the check that guards it.
[[noreturn]] void Fail(const std::string& path, int line, const std::string& what)
{
    throw CUsageError(path + ":" + std::to_string(line) + ": " + what);
}

// A finite decimal number making up the whole token.
bool ParseCoordinate(const std::string& token, double* value)
{
    if (token.empty())
        return false;
    char* end = nullptr;
    *value = std::strtod(token.c_str(), &end);
    // strtod stops at the first character it cannot use, so "12px" leaves end short of the token's
    // end. It also accepts "nan" and "inf", which isfinite turns away.
    return end == token.c_str() + token.size() && std::isfinite(*value);
}

// The file's lines with their numbers; blank lines and '#' comments dropped,
// blanks around the text trimmed.
std::vector<std::pair<int, std::string>> TextLines(const std::string& text)
{
    std::vector<std::pair<int, std::string>> lines;
    std::istringstream in(text);
    std::string line;
    // Counts dropped lines too, so the numbers in error messages match what an editor shows.
    for (int number = 1; std::getline(in, line); ++number)
    {
        // Cut before trimming: "12 34 # nose" becomes "12 34 " here and "12 34" below, and a line
        // with only a comment becomes blank and is skipped.
        if (const size_t hash = line.find('#'); hash != std::string::npos)
            line.resize(hash);
        // '\r' counts as a blank, so files with CRLF line ends read the same.
        const size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos)
            continue;
        const size_t last = line.find_last_not_of(" \t\r");
        lines.emplace_back(number, line.substr(first, last - first + 1));
    }
    return lines;
}

// "name: value" with the value a whole number.
bool HeaderValue(const std::string& line, const char* name, long* value)
{
    const std::string prefix = std::string(name) + ":";
    // The name has to open the line with the colon right behind it; "version : 1" does not match.
    if (line.rfind(prefix, 0) != 0)
        return false;
    const std::string rest = line.substr(prefix.size());
    char* end = nullptr;
    *value = std::strtol(rest.c_str(), &end, 10);
    // At least one digit must have been read and only blanks may follow, so "68" and "68 " pass
    // while "68.0" fails at the point.
    return end != rest.c_str() &&
           rest.find_first_not_of(" \t", static_cast<size_t>(end - rest.c_str())) == std::string::npos;
}

// Walks the kept lines with one index, at, through the two headers, the brace, the points and the
// closing brace. The order is fixed, and each step tests at against the end before it reads
// lines[at].
LandmarkSet ParsePts(const std::string& text, const std::string& path)
{
    const std::vector<std::pair<int, std::string>> lines = TextLines(text);
    size_t at = 0;
    // The line to blame: the current one, the last kept line once the text has run out, or 1 for a
    // file with no kept lines.
    const auto lineNumber = [&] {
        return at < lines.size() ? lines[at].first : lines.empty() ? 1 : lines.back().first;
    };
    long value = 0;
    if (at >= lines.size() || !HeaderValue(lines[at].second, "version", &value) || value != 1)
        Fail(path, lineNumber(), "a .pts file starts with \"version: 1\"");
    ++at;
    if (at >= lines.size() || !HeaderValue(lines[at].second, "n_points", &value))
        Fail(path, lineNumber(), "expected \"n_points: 68\"");
    if (value != kLandmarkFilePoints)
        Fail(path, lineNumber(), "n_points is " + std::to_string(value) + "; the layout has 68 points");
    ++at;
    if (at >= lines.size() || lines[at].second != "{")
        Fail(path, lineNumber(), "expected \"{\" before the points");
    ++at;
    LandmarkSet set;
    int count = 0;
    // Ends at "}" or at the end of the text; the check after the loop tells the two apart.
    for (; at < lines.size() && lines[at].second != "}"; ++at)
    {
        const auto& [number, line] = lines[at];
        std::istringstream fields(line);
        std::vector<std::string> tokens;
        for (std::string token; fields >> token;)
            tokens.push_back(token);
        if (tokens.size() != 2)
            Fail(path, number, "a point is two numbers, x y");
        LandmarkPoint point{};
        if (!ParseCoordinate(tokens[0], &point.x))
            Fail(path, number, "'" + tokens[0] + "' is not a number");
        if (!ParseCoordinate(tokens[1], &point.y))
            Fail(path, number, "'" + tokens[1] + "' is not a number");
        // Tested before the store below, so a 69th point is reported at its own line and never
        // written past the array.
        if (count == kLandmarkFilePoints)
            Fail(path, number, "more points than n_points (68)");
        set.landmarks[static_cast<size_t>(count++)] = point;
    }
    if (at >= lines.size())
        Fail(path, lineNumber(), "the points end without \"}\"");
    if (count != kLandmarkFilePoints)
        Fail(path, lines[at].first, std::to_string(count) + " points; n_points says 68");
    // Blank lines and comments were dropped by TextLines, so they may still follow the brace.
    if (++at < lines.size())
        Fail(path, lines[at].first, "text after \"}\"");
    return set;
}

LandmarkPoint JsonPoint(const JsonNode& node, const std::string& path, const std::string& what)
{
    if (node.type != JsonNode::Type::Array || node.items.size() != 2 ||
        node.items[0].type != JsonNode::Type::Number || node.items[1].type != JsonNode::Type::Number)
        Fail(path, node.nLine, what + " is not a pair of numbers [x, y]");
    return {node.items[0].dValue, node.items[1].dValue};
}

// Null when the member is absent, which leaves it to the caller whether that is an error; a member
// of another type fails here instead of passing for absent.
const JsonNode* JsonArrayMember(const JsonNode& root, const char* name, const std::string& path)
{
    const JsonNode* member = root.Member(name);
    if (member && member->type != JsonNode::Type::Array)
        Fail(path, member->nLine, std::string("\"") + name + "\" is not an array");
    return member;
}

LandmarkSet ParseLandmarkJson(const std::string& text, const std::string& path)
{
    const JsonNode root = ParseJson(text, path);
    // names[i] belongs to items[i]. Unknown names are refused so that a misspelt optional member,
    // such as "pupil", is reported and not silently left out.
    for (size_t i = 0; i < root.names.size(); ++i)
    {
        const std::string& name = root.names[i];
        if (name != "landmarks" && name != "anchors" && name != "pupils")
            Fail(path, root.items[i].nLine, "unknown member \"" + name + "\" (landmarks, anchors, pupils)");
    }
    LandmarkSet set;
    const JsonNode* landmarks = JsonArrayMember(root, "landmarks", path);
    if (!landmarks)
        Fail(path, root.nLine, "no \"landmarks\" member");
    if (landmarks->items.size() != static_cast<size_t>(kLandmarkFilePoints))
        Fail(path, landmarks->nLine,
             "\"landmarks\" holds " + std::to_string(landmarks->items.size()) + " points, not 68");
    for (size_t i = 0; i < landmarks->items.size(); ++i)
        set.landmarks[i] = JsonPoint(landmarks->items[i], path, "landmark " + std::to_string(i));
    if (const JsonNode* anchors = JsonArrayMember(root, "anchors", path))
    {
        // The record has kMaxAnchorPoints slots behind the landmarks; this limit keeps the anchor
        // loop in LandmarkControlPoints inside them.
        if (anchors->items.size() > static_cast<size_t>(kMaxAnchorPoints))
            Fail(path, anchors->nLine,
                 "\"anchors\" holds " + std::to_string(anchors->items.size()) + " points, at most 176");
        for (size_t i = 0; i < anchors->items.size(); ++i)
        {
            const LandmarkPoint point = JsonPoint(anchors->items[i], path, "anchor " + std::to_string(i));
            // The control-point record takes (0, 0) for an unused point.
            if (point.x == 0 && point.y == 0)
                Fail(path, anchors->items[i].nLine,
                     "anchor " + std::to_string(i) + " is (0, 0), which marks an unused point");
            set.anchors.push_back(point);
        }
    }
    if (const JsonNode* pupils = JsonArrayMember(root, "pupils", path))
    {
        // Leaving the member out is the way to give no pupils; an empty array or a single point is
        // an error.
        if (pupils->items.size() != static_cast<size_t>(kPupilCount))
            Fail(path, pupils->nLine,
                 "\"pupils\" holds " + std::to_string(pupils->items.size()) + " points, not 2");
        set.pupils = std::array<LandmarkPoint, 2>{JsonPoint(pupils->items[0], path, "pupil 0"),
                                                  JsonPoint(pupils->items[1], path, "pupil 1")};
    }
    return set;
}

std::string NumberText(double value)
{
    char text[32];
    // Six significant digits, for messages only: 130.5 stays "130.5", 20 becomes "20" and
    // 1234.5678 becomes "1234.57".
    std::snprintf(text, sizeof(text), "%g", value);
    return text;
}

bool Inside(const LandmarkPoint& point, int width, int height)
{
    // The far edges count as inside: in a picture 120 wide x = 120 passes and 120.5 does not.
    return point.x >= 0 && point.y >= 0 && point.x <= width && point.y <= height;
}

VXPCPoint Fixed16Point(const LandmarkPoint& point)
{
    // Rounded first, so the conversion has no fraction left to cut: 0.1 * 65536 = 6553.6 becomes
    // 6554, not 6553. The product fits 32 bits for coordinates below 32768.
    return {TruncToInt32(std::round(point.x * kFixed16One)), TruncToInt32(std::round(point.y * kFixed16One))};
}

} // namespace

LandmarkSet ParseLandmarks(const std::string& text, const std::string& path)
{
    if (LooksLikeJsonObject(text))
        return ParseLandmarkJson(text, path);
    const size_t first = text.find_first_not_of(" \t\r\n");
    // Caught here because the .pts parser would only complain of a missing version line.
    if (first != std::string::npos && text[first] == '[')
    {
        const int line =
            static_cast<int>(std::count(text.begin(), text.begin() + static_cast<long>(first), '\n')) + 1;
        Fail(path, line,
             "a JSON landmark file is an object, {\"landmarks\": [[x, y], ...]}, not a bare array of points");
    }
    return ParsePts(text, path);
}

std::string FindPointOutside(const LandmarkSet& set, int width, int height)
{
    const auto describe = [&](const std::string& what, const LandmarkPoint& point)
    {
        return what + " (" + NumberText(point.x) + ", " + NumberText(point.y) + ") lies outside the " +
               std::to_string(width) + "x" + std::to_string(height) + " foreground";
    };
    // Landmarks, anchors and pupils are tried in this order and the first point outside is the one
    // described, so an author with several bad points sees them one run at a time.
    for (size_t i = 0; i < set.landmarks.size(); ++i)
    {
        if (!Inside(set.landmarks[i], width, height))
            return describe("landmark " + std::to_string(i), set.landmarks[i]);
    }
    for (size_t i = 0; i < set.anchors.size(); ++i)
    {
        if (!Inside(set.anchors[i], width, height))
            return describe("anchor " + std::to_string(i), set.anchors[i]);
    }
    // set.pupils is tested first in the condition, since the optional may be empty and must not be
    // read then.
    for (size_t i = 0; set.pupils && i < set.pupils->size(); ++i)
    {
        if (!Inside((*set.pupils)[i], width, height))
            return describe("pupil " + std::to_string(i), (*set.pupils)[i]);
    }
    return {};
}

_VXPCControlPoint LandmarkControlPoints(const LandmarkSet& set)
{
    _VXPCControlPoint record{};
    // Has to come before the points are stored, as it puts the record's reset values in place;
    // slots without an anchor or pupil keep those values.
    ResetControlPoints(&record);
    // What the loader sets after a "ctf" chunk.
    record.nKind = 2;
    for (size_t i = 0; i < set.landmarks.size(); ++i)
        record.points[i] = Fixed16Point(set.landmarks[i]);
    // Anchors follow the landmarks directly: anchor 0 goes to points[68].
    for (size_t i = 0; i < set.anchors.size(); ++i)
        record.points[kLandmarkFilePoints + i] = Fixed16Point(set.anchors[i]);
    if (set.pupils)
    {
        for (size_t i = 0; i < set.pupils->size(); ++i)
            record.extraPoints[i] = Fixed16Point((*set.pupils)[i]);
    }
    return record;
}
