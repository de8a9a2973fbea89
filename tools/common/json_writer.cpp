/*
 * Appends a JSON document piece by piece to one string. The stack of open levels supplies the
 * indent and the item counts that decide on commas, and a flag links each Key to the value after
 * it. In an object every value needs a Key first; in an array Key must not be called. Asserts
 * check this order, so a build with NDEBUG does not.
 */
#include "tools/common/json_writer.h"

#include "tools/common/utf8_text.h"

#include <cassert>
#include <cmath>
#include <cstdio>

namespace
{

void AppendEscape(std::string& out, uint8_t byte)
{
    char escape[8];
    std::snprintf(escape, sizeof escape, "\\u%04x", byte);
    out += escape;
}

} // namespace

std::string JsonQuote(std::string_view bytes)
{
    std::string out = "\"";
    for (size_t i = 0; i < bytes.size();)
    {
        const auto byte = static_cast<uint8_t>(bytes[i]);
        if (byte >= 0x80)
        {
            const size_t length = Utf8SequenceLength(bytes, i);
            if (length == 0)
            {
                AppendEscape(out, byte);
                ++i;
            }
            else
            {
                out.append(bytes.substr(i, length));
                i += length;
            }
            continue;
        }
        switch (byte)
        {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            // JSON allows 0x7F unescaped, but it is escaped here along with the control characters
            // that have no short form above.
            if (byte < 0x20 || byte == 0x7F)
                AppendEscape(out, byte);
            else
                out += static_cast<char>(byte);
        }
        ++i;
    }
    out += '"';
    return out;
}

void CJsonWriter::BeginObject()
{
    Open('{');
}

void CJsonWriter::EndObject()
{
    Close('}');
}

void CJsonWriter::BeginArray()
{
    Open('[');
}

void CJsonWriter::EndArray()
{
    Close(']');
}

void CJsonWriter::Key(std::string_view name)
{
    assert(!m_levels.empty() && m_levels.back().bObject && !m_bAfterKey);
    // The count is compared before it grows, so the first member gets no comma.
    if (m_levels.back().nItems++ > 0)
        m_strText += ',';
    NewLine();
    m_strText += JsonQuote(name);
    m_strText += ": ";
    m_bAfterKey = true;
}

void CJsonWriter::String(std::string_view bytes)
{
    BeforeValue();
    m_strText += JsonQuote(bytes);
}

void CJsonWriter::Int(int64_t value)
{
    BeforeValue();
    m_strText += std::to_string(value);
}

void CJsonWriter::UInt(uint64_t value)
{
    BeforeValue();
    m_strText += std::to_string(value);
}

void CJsonWriter::Double(double value)
{
    // Tested before BeforeValue, because Null calls it too; two calls for one array item would
    // count it twice and add a stray comma.
    if (!std::isfinite(value))
    {
        Null();
        return;
    }
    BeforeValue();
    char text[64];
    std::snprintf(text, sizeof text, "%.6f", value);
    m_strText += text;
}

void CJsonWriter::Bool(bool value)
{
    BeforeValue();
    m_strText += value ? "true" : "false";
}

void CJsonWriter::Null()
{
    BeforeValue();
    m_strText += "null";
}

// After a Key the comma and the indent are already written, so this just clears the flag. In an
// array it writes them itself.
void CJsonWriter::BeforeValue()
{
    if (m_bAfterKey)
    {
        m_bAfterKey = false;
        return;
    }
    // An array item, or the document itself.
    assert(m_levels.empty() || !m_levels.back().bObject);
    if (m_levels.empty())
        return;
    if (m_levels.back().nItems++ > 0)
        m_strText += ',';
    NewLine();
}

void CJsonWriter::Open(char bracket)
{
    BeforeValue();
    m_strText += bracket;
    // Pushed after BeforeValue, which has to count the container as an item of its parent and
    // indent it at the parent's level.
    m_levels.push_back({bracket == '{', 0});
}

void CJsonWriter::Close(char bracket)
{
    assert(!m_levels.empty() && m_levels.back().bObject == (bracket == '}') && !m_bAfterKey);
    const bool bEmpty = m_levels.back().nItems == 0;
    // Popped before NewLine, so the closing bracket lines up with the parent's items. An empty
    // container skips the line break and stays "{}" or "[]".
    m_levels.pop_back();
    if (!bEmpty)
        NewLine();
    m_strText += bracket;
    if (m_levels.empty())
        m_strText += '\n';
}

void CJsonWriter::NewLine()
{
    m_strText += '\n';
    m_strText.append(m_levels.size() * 2, ' ');
}
