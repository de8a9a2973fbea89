// Running the real cameo-tool binary from tests: its exit status, standard
// output and error, a private temporary folder per test with the check that
// the tool leaves nothing in it, and a small JSON reader for info's output.
#pragma once

#include "image/image_magick.h"
#include "tests/fixtures/chunk_file_writer.h"
#include "tests/fixtures/scoped_tmpdir.h"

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

class CJsonReader
{
public:
    // Parses one whole document; throws std::runtime_error on bad syntax.
    static JsonValue Parse(const std::string& text)
    {
        CJsonReader reader(text);
        JsonValue value = reader.ParseValue();
        reader.SkipSpace();
        if (reader.m_at != text.size())
            reader.Fail("text after the document");
        return value;
    }

private:
    explicit CJsonReader(const std::string& text) : m_text(text) {}

    [[noreturn]] void Fail(const std::string& what) const
    {
        throw std::runtime_error("JSON: " + what + " at " + std::to_string(m_at));
    }
    void SkipSpace()
    {
        while (m_at < m_text.size() && std::string(" \t\r\n").find(m_text[m_at]) != std::string::npos)
            ++m_at;
    }
    bool Take(char c)
    {
        SkipSpace();
        if (m_at < m_text.size() && m_text[m_at] == c)
        {
            ++m_at;
            return true;
        }
        return false;
    }
    void Expect(char c)
    {
        if (!Take(c))
            Fail(std::string("expected ") + c);
    }
    bool TakeWord(const char* word)
    {
        const std::string w(word);
        if (m_text.compare(m_at, w.size(), w) != 0)
            return false;
        m_at += w.size();
        return true;
    }

    JsonValue ParseValue()
    {
        SkipSpace();
        JsonValue value;
        if (m_at >= m_text.size())
            Fail("unexpected end");
        const char c = m_text[m_at];
        if (c == '{')
        {
            ++m_at;
            value.type = JsonValue::Type::Object;
            if (Take('}'))
                return value;
            do
            {
                SkipSpace();
                const std::string name = ParseString();
                Expect(':');
                if (value.members.count(name))
                    Fail("duplicate member " + name);
                value.members[name] = ParseValue();
                value.order.push_back(name);
            } while (Take(','));
            Expect('}');
        }
        else if (c == '[')
        {
            ++m_at;
            value.type = JsonValue::Type::Array;
            if (Take(']'))
                return value;
            do
                value.items.push_back(ParseValue());
            while (Take(','));
            Expect(']');
        }
        else if (c == '"')
        {
            value.type = JsonValue::Type::String;
            value.text = ParseString();
        }
        else if (TakeWord("null"))
        {
        }
        else if (TakeWord("true"))
        {
            value.type = JsonValue::Type::Bool;
            value.boolean = true;
        }
        else if (TakeWord("false"))
        {
            value.type = JsonValue::Type::Bool;
        }
        else
        {
            const size_t start = m_at;
            while (m_at < m_text.size() &&
                   std::string("-+.eE0123456789").find(m_text[m_at]) != std::string::npos)
                ++m_at;
            if (start == m_at)
                Fail("unexpected character");
            value.type = JsonValue::Type::Number;
            value.text = m_text.substr(start, m_at - start);
            value.number = std::stod(value.text);
        }
        return value;
    }

    std::string ParseString()
    {
        if (m_at >= m_text.size() || m_text[m_at] != '"')
            Fail("expected a string");
        ++m_at;
        std::string out;
        for (;;)
        {
            if (m_at >= m_text.size())
                Fail("unterminated string");
            const auto c = static_cast<unsigned char>(m_text[m_at++]);
            if (c == '"')
                return out;
            if (c < 0x20)
                Fail("raw control character in a string");
            if (c != '\\')
            {
                out += static_cast<char>(c);
                continue;
            }
            if (m_at >= m_text.size())
                Fail("unterminated escape");
            const char e = m_text[m_at++];
            switch (e)
            {
            case '"':
            case '\\':
            case '/':
                out += e;
                break;
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case 'r':
                out += '\r';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'u':
                AppendUtf8(out, ParseHex4());
                break;
            default:
                Fail("bad escape");
            }
        }
    }
    unsigned ParseHex4()
    {
        if (m_at + 4 > m_text.size())
            Fail("short \\u escape");
        const std::string hex = m_text.substr(m_at, 4);
        m_at += 4;
        size_t used = 0;
        const unsigned value = static_cast<unsigned>(std::stoul(hex, &used, 16));
        if (used != 4)
            Fail("bad \\u escape");
        return value;
    }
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
        else
        {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    const std::string& m_text;
    size_t m_at = 0;
};
