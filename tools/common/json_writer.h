// Builds one JSON document as text, two spaces of indent per level. Strings
// are taken as bytes: valid UTF-8 passes through, control characters and
// quotes are escaped, and every byte that is not part of valid UTF-8 is
// written as the \u00XX escape of that byte value (its Latin-1 reading), so
// any tag or path gives valid JSON.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CJsonWriter
{
public:
    void BeginObject();
    void EndObject();
    void BeginArray();
    void EndArray();
    // The name of the next member of the current object.
    void Key(std::string_view name);

    void String(std::string_view bytes);
    void Int(int64_t value);
    void UInt(uint64_t value);
    // Six decimals; NaN and infinities, which JSON lacks, become null.
    void Double(double value);
    void Bool(bool value);
    void Null();

    const std::string& Text() const { return m_strText; }

private:
    void BeforeValue();
    void Open(char bracket);
    void Close(char bracket);
    void NewLine();

    struct Level
    {
        bool bObject;
        size_t nItems;
    };

    std::string m_strText;
    std::vector<Level> m_levels;
    bool m_bAfterKey = false;
};

// The JSON string literal of bytes, quotes included.
std::string JsonQuote(std::string_view bytes);
