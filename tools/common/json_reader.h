// Reads a JSON document (RFC 8259) into a tree for the pack commands' input
// files. Every value keeps the line it starts on, so a mistake in the content
// can be told with its place. Nesting is limited, so no input can exhaust
// the stack.
#pragma once

#include <map>
#include <string>
#include <vector>

struct JsonNode
{
    enum class Type
    {
        Null,
        Bool,
        Number,
        String,
        Array,
        Object,
    };
    Type type = Type::Null;
    int nLine = 0;
    bool bValue = false;
    double dValue = 0;
    std::string strValue; // a string's value, or a number as written
    // An array's values, or an object's member values in document order.
    std::vector<JsonNode> items;
    // An object's member names, one for each of items; a name given twice is
    // refused.
    std::vector<std::string> names;

    // The member named name, or null.
    const JsonNode* Member(const std::string& name) const;
};

// The document in text. Throws CUsageError "<path>:<line>: <what>" on bad
// syntax.
JsonNode ParseJson(const std::string& text, const std::string& path);

// Reads and parses a whole file; CToolError when it cannot be read.
JsonNode ReadJsonFile(const std::string& path);

// Whether text (from a file) starts, after blanks, with '{'.
bool LooksLikeJsonObject(const std::string& text);
