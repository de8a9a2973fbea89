/*
 * Pins down the JSON text that the tools write. Quoting is checked with a table of byte strings,
 * both valid UTF-8 and broken, whose results must be valid JSON either way. Nesting is checked by
 * making a flat run of calls on one writer and comparing the whole document, so commas,
 * indentation and the final newline are all fixed by one string.
 */
#include "tools/common/json_writer.h"

#include <gtest/gtest.h>

namespace
{

TEST(JsonWriterTest, QuotesAnyBytesAsValidJson)
{
    struct Case
    {
        // A std::string with an explicit length can hold the NUL byte of the third case.
        std::string bytes;
        std::string quoted;
    };
    // A broken sequence costs no more than its own bytes: in the last case e2 and 82 are escaped
    // one by one, and the x after them is plain again.
    const Case cases[] = {
        {"plain", "\"plain\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {std::string("\x00\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001f\\u007f\""},
        {"\n\t\r", "\"\\n\\t\\r\""},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x99\x82", "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x99\x82\""},
        // Not UTF-8: each byte as its own escape.
        {"\xff", "\"\\u00ff\""},
        {"\xc3", "\"\\u00c3\""},                                  // cut short
        {"\xc0\xaf", "\"\\u00c0\\u00af\""},                       // overlong
        {"\xed\xa0\x80", "\"\\u00ed\\u00a0\\u0080\""},            // surrogate
        {"\xf4\x90\x80\x80", "\"\\u00f4\\u0090\\u0080\\u0080\""}, // past U+10FFFF
        {"\xe2\x82x", "\"\\u00e2\\u0082x\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(JsonQuote(c.bytes), c.quoted);
}

TEST(JsonWriterTest, NestsWithCommasAndIndent)
{
    CJsonWriter json;
    json.BeginObject();
    // Inside an object each value is preceded by its key; inside an array values follow one
    // another without keys.
    json.Key("a");
    json.Int(-1);
    json.Key("list");
    json.BeginArray();
    // Larger than a signed 32-bit integer can hold, so it would come out negative if it were
    // narrowed.
    json.UInt(4000000000u);
    json.Double(0.5);
    // JSON has no NaN, so null is written in its place.
    json.Double(std::numeric_limits<double>::quiet_NaN());
    // An object closed without members stays on one line as {}, and an empty array likewise as [].
    json.BeginObject();
    json.EndObject();
    json.EndArray();
    json.Key("empty");
    json.BeginArray();
    json.EndArray();
    json.Key("t");
    json.Bool(true);
    json.EndObject();
    EXPECT_EQ(json.Text(), "{\n"
                           "  \"a\": -1,\n"
                           "  \"list\": [\n"
                           "    4000000000,\n"
                           "    0.500000,\n"
                           "    null,\n"
                           "    {}\n"
                           "  ],\n"
                           "  \"empty\": [],\n"
                           "  \"t\": true\n"
                           "}\n");
}

} // namespace
