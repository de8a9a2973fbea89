/*
 * Turns JSON text into a JsonNode tree in one forward pass by recursive descent. Value looks at
 * the first character after the blanks and hands over to String, Number or its own loops for
 * objects and arrays, calling itself for each nested value. These methods share one position and
 * one line counter, so each must leave the position just past what it read. The first error throws
 * CUsageError with the current line, and no partial tree gets out.
 */
#include "tools/common/json_reader.h"

#include "tools/common/output_file.h"
#include "tools/common/tool_error.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{

// Bounds the recursion of Value. The outermost value has depth 0, so a value inside 64 nested
// arrays is still read and one inside 65 is refused.
constexpr int kMaxDepth = 64;

// Holds references to the text and the path, so both must outlive the parser. One object parses
// one document, since position and line are never reset.
class CJsonParser
{
public:
    CJsonParser(const std::string& text, const std::string& path) : m_text(text), m_strPath(path) {}

    JsonNode Document()
    {
        JsonNode value = Value(0);
        SkipBlanks();
        // Value stops right after the value it read, so "{} x" would pass as "{}" without this
        // check.
        if (m_at != m_text.size())
            Fail("text after the JSON document");
        return value;
    }

private:
    [[noreturn]] void Fail(const std::string& what) const
    {
        throw CUsageError(m_strPath + ":" + std::to_string(m_nLine) + ": " + what);
    }

    // The line counter moves nowhere else. That is enough, because a raw newline inside a string
    // is refused as a control character.
    void SkipBlanks()
    {
        while (m_at < m_text.size())
        {
            const char c = m_text[m_at];
            if (c == '\n')
                ++m_nLine;
            else if (c != ' ' && c != '\t' && c != '\r')
                return;
            ++m_at;
        }
    }

    // Blanks are consumed even when c is not there. An error raised after a failed Take therefore
    // names the line of the next token, not the line where the character was missing.
    bool Take(char c)
    {
        SkipBlanks();
        if (m_at < m_text.size() && m_text[m_at] == c)
        {
            ++m_at;
            return true;
        }
        return false;
    }

    void Expect(char c, const char* what)
    {
        if (!Take(c))
            Fail(std::string("expected ") + what);
    }

    // Skips no blanks and does not check what follows the word. For "truex" it takes "true", and
    // the caller then fails on the "x".
    bool TakeWord(const char* word)
    {
        const size_t length = std::strlen(word);
        if (m_text.compare(m_at, length, word) != 0)
            return false;
        m_at += length;
        return true;
    }

    JsonNode Value(int depth)
    {
        if (depth > kMaxDepth)
            Fail("nested more than " + std::to_string(kMaxDepth) + " levels deep");
        SkipBlanks();
        JsonNode node;
        // Taken after the blanks are skipped, so it is the line of the value's first character; a
        // container keeps the line of its opening bracket.
        node.nLine = m_nLine;
        if (m_at >= m_text.size())
            Fail("the document ends where a value was expected");
        const char c = m_text[m_at];
        if (c == '{')
        {
            ++m_at;
            node.type = JsonNode::Type::Object;
            // The empty object is settled here, because the loop below demands a member. For the
            // same reason a comma before the closing bracket is an error.
            if (Take('}'))
                return node;
            do
            {
                SkipBlanks();
                if (m_at >= m_text.size() || m_text[m_at] != '"')
                    Fail("expected a member name in quotes");
                std::string name = String();
                // names and items have equal length at this point, so Member sees all earlier
                // members. It has to run before the name is added, or each name would find itself.
                if (node.Member(name))
                    Fail("member \"" + name + "\" given twice");
                Expect(':', "':' after a member name");
                node.names.push_back(std::move(name));
                node.items.push_back(Value(depth + 1));
            } while (Take(','));
            Expect('}', "',' or '}' in an object");
        }
        else if (c == '[')
        {
            ++m_at;
            node.type = JsonNode::Type::Array;
            if (Take(']'))
                return node;
            do
                node.items.push_back(Value(depth + 1));
            while (Take(','));
            Expect(']', "',' or ']' in an array");
        }
        else if (c == '"')
        {
            node.type = JsonNode::Type::String;
            node.strValue = String();
        }
        else if (TakeWord("true") || TakeWord("false"))
        {
            node.type = JsonNode::Type::Bool;
            node.bValue = c == 't';
        }
        else if (TakeWord("null"))
        {
            node.type = JsonNode::Type::Null;
        }
        else
        {
            node.type = JsonNode::Type::Number;
            const size_t start = m_at;
            node.dValue = Number();
            // The spelling keeps digits a double cannot hold: 9007199254740993 is rounded to
            // 9007199254740992 in dValue but stays exact here.
            node.strValue = m_text.substr(start, m_at - start);
        }
        return node;
    }

    // The JSON number grammar, checked before strtod reads it.
    double Number()
    {
        const size_t start = m_at;
        const auto digits = [&]
        {
            const size_t from = m_at;
            while (m_at < m_text.size() && m_text[m_at] >= '0' && m_text[m_at] <= '9')
                ++m_at;
            return m_at > from;
        };
        if (m_at < m_text.size() && m_text[m_at] == '-')
            ++m_at;
        const bool leadingZero = m_at < m_text.size() && m_text[m_at] == '0';
        // A leading zero must be the whole integer part. "-0" spans 2 characters against a limit
        // of 1 + 1 and passes; "01" spans 2 against 1 and fails.
        if (!digits() || (leadingZero && m_at - start > 1 + (m_text[start] == '-' ? 1u : 0u)))
            FailToken(start);
        if (m_at < m_text.size() && m_text[m_at] == '.')
        {
            ++m_at;
            if (!digits())
                FailToken(start);
        }
        if (m_at < m_text.size() && (m_text[m_at] == 'e' || m_text[m_at] == 'E'))
        {
            ++m_at;
            if (m_at < m_text.size() && (m_text[m_at] == '+' || m_text[m_at] == '-'))
                ++m_at;
            if (!digits())
                FailToken(start);
        }
        const double value = std::strtod(m_text.substr(start, m_at - start).c_str(), nullptr);
        // strtod gives infinity on overflow, as for 1e999. A number too small for a double is
        // accepted as zero or close to it.
        if (!std::isfinite(value))
            Fail("number " + m_text.substr(start, m_at - start) + " is too large");
        return value;
    }

    // Quotes the bad token from start up to a delimiter, cut at 20 characters. A NUL also ends it,
    // since strchr matches the terminator of its list.
    [[noreturn]] void FailToken(size_t start)
    {
        size_t end = start;
        while (end < m_text.size() && end - start < 20 && std::strchr(",]} \t\r\n", m_text[end]) == nullptr)
            ++end;
        // At least one character is quoted, so that "[1,]" reports ']' rather than an empty token.
        Fail("'" + m_text.substr(start, std::max<size_t>(end - start, 1)) + "' is not a JSON value");
    }

    unsigned Hex4()
    {
        if (m_at + 4 > m_text.size())
            Fail("a \\u escape needs four hexadecimal digits");
        unsigned value = 0;
        for (int i = 0; i < 4; ++i)
        {
            const char c = m_text[m_at++];
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
            if (digit < 0)
                Fail("a \\u escape needs four hexadecimal digits");
            value = value * 16 + static_cast<unsigned>(digit);
        }
        return value;
    }

    // Splits the code point into groups of six bits below a lead byte that tells the length: 0xE9
    // becomes C3 A9, and 0x1F600 becomes F0 9F 98 80.
    static void AppendUtf8(std::string& out, unsigned code)
    {
        if (code < 0x80)
        {
            out += static_cast<char>(code);
        }
        else if (code < 0x800)
        {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
        else if (code < 0x10000)
        {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
        else
        {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    // The caller must have seen the opening quote at the current position. Bytes from 0x80 up are
    // copied without a check that they form valid UTF-8.
    std::string String()
    {
        ++m_at; // the opening quote
        std::string out;
        for (;;)
        {
            if (m_at >= m_text.size())
                Fail("a string is not closed");
            // Unsigned, because with a signed char the bytes from 0x80 up would be negative and
            // fall under the control character test below.
            const auto c = static_cast<unsigned char>(m_text[m_at++]);
            if (c == '"')
                return out;
            if (c < 0x20)
                Fail("a control character inside a string");
            if (c != '\\')
            {
                out += static_cast<char>(c);
                continue;
            }
            if (m_at >= m_text.size())
                Fail("a string is not closed");
            const char e = m_text[m_at++];
            const char* simple = std::strchr("\"\\/bfnrt", e);
            // strchr also finds the terminating NUL, so a NUL after the backslash has to be ruled
            // out separately.
            if (simple && e != '\0')
            {
                const char replaced[] = "\"\\/\b\f\n\r\t";
                out += replaced[simple - "\"\\/bfnrt"];
                continue;
            }
            if (e != 'u')
                Fail(std::string("unknown escape \\") + e);
            unsigned code = Hex4();
            if (code >= 0xD800 && code <= 0xDBFF)
            {
                if (!TakeWord("\\u"))
                    Fail("a lone surrogate in a \\u escape");
                const unsigned low = Hex4();
                if (low < 0xDC00 || low > 0xDFFF)
                    Fail("a lone surrogate in a \\u escape");
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            }
            else if (code >= 0xDC00 && code <= 0xDFFF)
            {
                Fail("a lone surrogate in a \\u escape");
            }
            AppendUtf8(out, code);
        }
    }

    const std::string& m_text;
    const std::string& m_strPath;
    size_t m_at = 0;
    int m_nLine = 1;
};

} // namespace

const JsonNode* JsonNode::Member(const std::string& name) const
{
    // An array or a scalar has no names, so the loop ends at once and the result is null. The
    // pointer returned points into items and is lost when items changes.
    for (size_t i = 0; i < names.size() && i < items.size(); ++i)
    {
        if (names[i] == name)
            return &items[i];
    }
    return nullptr;
}

JsonNode ParseJson(const std::string& text, const std::string& path)
{
    return CJsonParser(text, path).Document();
}

JsonNode ReadJsonFile(const std::string& path)
{
    return ParseJson(ReadTextFile(path), path);
}

// Looks at the first character that is not blank and parses nothing, so true does not promise
// valid JSON. Empty or blank text gives false.
bool LooksLikeJsonObject(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r\n");
    return first != std::string::npos && text[first] == '{';
}
