// Running the real cameo-tool binary from tests: its exit status, standard
// output and error, a private temporary folder per test with the check that
// the tool leaves nothing in it, and a small JSON reader for info's output.
#pragma once

#include "image/image_magick.h"
#include "tests/fixtures/chunk_file_writer.h"
#include "tests/fixtures/scoped_tmpdir.h"
#include "tools/common/json_reader.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

struct ToolRun
{
    int status = -1; // exit status, -1 when the tool did not exit normally
    std::string out;
    std::string err;
};

inline std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline ByteVector ReadBytes(const std::string& path)
{
    const std::string text = ReadText(path);
    return ByteVector(text.begin(), text.end());
}

// Runs cameo-tool with args in the current environment (TMPDIR included);
// its output is caught in files beside the private folder.
inline ToolRun RunTool(const std::vector<std::string>& args, const std::string& captureFolder)
{
    const std::string outPath = captureFolder + "/tool-stdout.txt";
    const std::string errPath = captureFolder + "/tool-stderr.txt";
    std::vector<std::string> argStrings = {CAMEO_TOOL_PATH};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : argStrings)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    const pid_t pid = ::fork();
    if (pid == 0)
    {
        if (!std::freopen(outPath.c_str(), "wb", stdout) || !std::freopen(errPath.c_str(), "wb", stderr))
            ::_exit(126);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ToolRun run;
    int status = 0;
    if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        run.status = WEXITSTATUS(status);
    run.out = ReadText(outPath);
    run.err = ReadText(errPath);
    std::filesystem::remove(outPath);
    std::filesystem::remove(errPath);
    return run;
}

// A picture file decoded as the player decodes one.
struct CDecodedPicture
{
    explicit CDecodedPicture(const std::string& path) { loaded = ImageLoadFile(&image, path.c_str()); }
    ~CDecodedPicture() { ImageFree(&image); }

    _ZQImage image{};
    bool loaded = false;
};

// A test with its own TMPDIR, which must be clean of the tool's files at
// the end, and files made in a work folder inside it.
class ToolTest : public ::testing::Test
{
protected:
    ToolTest() : m_work(m_tmp.Path() + "/work") { std::filesystem::create_directory(m_work); }

    void TearDown() override
    {
        EXPECT_EQ(LeftUnderTemporaryPath(m_tmp.Path()), std::vector<std::string>{})
            << "temporary files left behind";
    }

    std::string PathOf(const std::string& name) const { return m_work + "/" + name; }
    std::string Save(const CChunkFileWriter& writer, const std::string& name) const
    {
        return writer.Save(PathOf(name));
    }
    ToolRun Run(const std::vector<std::string>& args) const { return RunTool(args, m_tmp.Path()); }

    // Names in the work folder, sorted.
    std::vector<std::string> WorkFiles() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_work))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    ScopedTmpDir m_tmp;
    std::string m_work;
};

// A parsed JSON value; strings are UTF-8, \u escapes included.
struct JsonValue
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
    bool boolean = false;
    double number = 0;
    std::string text; // a string's value, or a number's digits
    std::vector<JsonValue> items;
    std::map<std::string, JsonValue> members;
    std::vector<std::string> order; // member names in document order

    bool IsNull() const { return type == Type::Null; }
    const JsonValue& operator[](const std::string& name) const
    {
        const auto found = members.find(name);
        if (type != Type::Object || found == members.end())
            throw std::runtime_error("no member " + name);
        return found->second;
    }
    const JsonValue& operator[](size_t index) const
    {
        if (type != Type::Array || index >= items.size())
            throw std::runtime_error("no item " + std::to_string(index));
        return items[index];
    }
    int64_t Int() const
    {
        if (type != Type::Number)
            throw std::runtime_error("not a number");
        return std::stoll(text);
    }
    const std::string& Str() const
    {
        if (type != Type::String)
            throw std::runtime_error("not a string");
        return text;
    }
};

// Reads info's output with the tool's own JSON reader.
class CJsonReader
{
public:
    // Parses one whole document; throws std::runtime_error on bad syntax.
    static JsonValue Parse(const std::string& text) { return Convert(ParseJson(text, "JSON")); }

private:
    static JsonValue Convert(const JsonNode& node)
    {
        JsonValue value;
        switch (node.type)
        {
        case JsonNode::Type::Null:
            break;
        case JsonNode::Type::Bool:
            value.type = JsonValue::Type::Bool;
            value.boolean = node.bValue;
            break;
        case JsonNode::Type::Number:
            value.type = JsonValue::Type::Number;
            value.number = node.dValue;
            value.text = node.strValue;
            break;
        case JsonNode::Type::String:
            value.type = JsonValue::Type::String;
            value.text = node.strValue;
            break;
        case JsonNode::Type::Array:
            value.type = JsonValue::Type::Array;
            for (const JsonNode& item : node.items)
                value.items.push_back(Convert(item));
            break;
        case JsonNode::Type::Object:
            value.type = JsonValue::Type::Object;
            for (size_t i = 0; i < node.names.size(); ++i)
            {
                value.members[node.names[i]] = Convert(node.items[i]);
                value.order.push_back(node.names[i]);
            }
            break;
        }
        return value;
    }
};

// The description of the first file of a successful info run.
inline JsonValue InfoOf(const ToolRun& run)
{
    EXPECT_EQ(run.status, 0) << run.err;
    return CJsonReader::Parse(run.out)["files"][0];
}
