/*
 * Turns a JSON document of landmark offsets into the fixed-size byte block of an expression
 * template. ReadExpressionFile checks the name, then the shape of the document, then each pair,
 * and stops at the first problem with a CUsageError; problems in the document give the file and
 * line. Both public functions fill a zeroed VXExpressionTemplateFields and copy it over the
 * template's bytes, so whatever is not set stays zero.
 */
#include "tools/author/expression_file.h"

#include "tools/common/json_reader.h"
#include "tools/common/tool_error.h"
#include "tools/common/utf8_text.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{

constexpr size_t kOffsetCount =
    sizeof(VXExpressionTemplateFields::offsets) / sizeof(VXExpressionTemplateFields::offsets[0]);
// The name and at least one NUL share the name field.
constexpr size_t kMaxNameBytes = sizeof(VXExpressionTemplateFields::szName) - 1;

[[noreturn]] void Fail(const std::string& path, int line, const std::string& what)
{
    throw CUsageError(path + ":" + std::to_string(line) + ": " + what);
}

// The type is tested first because dValue counts only for a number. The range test comes before
// the cast, which would be undefined for a value that does not fit: 12.5 and 40000 are both
// refused, -32768 passes.
int16_t Offset(const JsonNode& node, const std::string& path, size_t landmark)
{
    if (node.type != JsonNode::Type::Number || node.dValue != std::floor(node.dValue) ||
        node.dValue < INT16_MIN || node.dValue > INT16_MAX)
        Fail(path, node.nLine,
             "the offset of landmark " + std::to_string(landmark) +
                 " is not a whole number from -32768 to 32767");
    return static_cast<int16_t>(node.dValue);
}

// A member name that is a landmark's number, "0" to "67".
bool LandmarkName(const std::string& name, size_t* landmark)
{
    // At most two digits, so std::stoi can neither throw nor overflow. A leading zero is refused,
    // which leaves one spelling per landmark: "7" passes, "07" does not, and "68" fails the range
    // test below.
    if (name.empty() || name.size() > 2 || name.find_first_not_of("0123456789") != std::string::npos ||
        (name.size() == 2 && name[0] == '0'))
        return false;
    *landmark = static_cast<size_t>(std::stoi(name));
    return *landmark < kOffsetCount;
}

} // namespace

_VXDOMemExpressionTemplate ReadExpressionFile(const std::string& name, const std::string& path)
{
    // The length counts bytes, not characters. A NUL inside the name would end it early for a
    // reader of the field.
    if (name.empty() || name.size() > kMaxNameBytes || !IsValidUtf8(name) ||
        name.find('\0') != std::string::npos)
        throw CUsageError("--expression: the name '" + name + "' is not 1 to 31 bytes of UTF-8");
    const JsonNode root = ReadJsonFile(path);
    if (root.type != JsonNode::Type::Object)
        Fail(path, root.nLine, "expected an object {\"offsets\": [[dx, dy], ...]}");
    // A misspelled member is reported here by its own line instead of being ignored.
    for (size_t i = 0; i < root.names.size(); ++i)
    {
        if (root.names[i] != "offsets")
            Fail(path, root.items[i].nLine, "unknown member \"" + root.names[i] + "\" (offsets)");
    }
    const JsonNode* offsets = root.Member("offsets");
    const bool sparse = offsets && offsets->type == JsonNode::Type::Object;
    if (!offsets || (!sparse && offsets->type != JsonNode::Type::Array))
        Fail(path, offsets ? offsets->nLine : root.nLine, "no \"offsets\" array or object");
    // Only the array form needs all 68 pairs, as position is what names the landmark there. The
    // object form may hold fewer, even none.
    if (!sparse && offsets->items.size() != kOffsetCount)
        Fail(path, offsets->nLine,
             "\"offsets\" holds " + std::to_string(offsets->items.size()) + " pairs, not 68");

    // Zeroing supplies both the NUL after the name and the (0, 0) of landmarks that the object
    // form leaves out.
    VXExpressionTemplateFields fields{};
    std::memcpy(fields.szName, name.data(), name.size());
    for (size_t i = 0; i < offsets->items.size(); ++i)
    {
        // The index is the landmark in the array form; in the object form LandmarkName replaces
        // it, so {"48": [0, -20]} fills offsets[48] although i is 0.
        size_t landmark = i;
        if (sparse && !LandmarkName(offsets->names[i], &landmark))
            Fail(path, offsets->items[i].nLine,
                 "\"" + offsets->names[i] + "\" is not a landmark number from 0 to 67");
        const JsonNode& pair = offsets->items[i];
        if (pair.type != JsonNode::Type::Array || pair.items.size() != 2)
            Fail(path, pair.nLine,
                 "the offset of landmark " + std::to_string(landmark) + " is not a pair [dx, dy]");
        fields.offsets[landmark].dx = Offset(pair.items[0], path, landmark);
        fields.offsets[landmark].dy = Offset(pair.items[1], path, landmark);
    }
    _VXDOMemExpressionTemplate expression{};
    std::memcpy(expression.bytes, &fields, sizeof(fields));
    return expression;
}

_VXDOMemExpressionTemplate NeutralExpressionTemplate()
{
    static constexpr char kName[] = "neutral";
    VXExpressionTemplateFields fields{};
    // Copies the seven letters without their NUL, which the zeroed field already has.
    std::memcpy(fields.szName, kName, sizeof kName - 1);
    _VXDOMemExpressionTemplate expression{};
    std::memcpy(expression.bytes, &fields, sizeof(fields));
    return expression;
}
