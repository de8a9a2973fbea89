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

// Checked access to a JSON document read with the tool's own reader: a
// view of one node that keeps the whole tree alive. A missing member or item,
// or a value of another type, throws std::runtime_error.
class JsonView
{
public:
    // Parses one whole document; throws on bad syntax.
    static JsonView Parse(const std::string& text)
    {
        auto root = std::make_shared<const JsonNode>(ParseJson(text, "JSON"));
        const JsonNode* pNode = root.get();
        return JsonView(std::move(root), pNode);
    }

    JsonNode::Type Kind() const { return m_pNode->type; }
    bool IsNull() const { return Kind() == JsonNode::Type::Null; }
    const JsonView operator[](const std::string& name) const
    {
        const JsonNode* pMember = Kind() == JsonNode::Type::Object ? m_pNode->Member(name) : nullptr;
        if (pMember == nullptr)
            throw std::runtime_error("no member " + name);
        return JsonView(m_root, pMember);
    }
    const JsonView operator[](size_t index) const
    {
        if (Kind() != JsonNode::Type::Array || index >= m_pNode->items.size())
            throw std::runtime_error("no item " + std::to_string(index));
        return JsonView(m_root, &m_pNode->items[index]);
    }
    // An array's items or an object's members.
    size_t Size() const { return m_pNode->items.size(); }
    // An object's member names in document order.
    const std::vector<std::string>& Names() const { return m_pNode->names; }
    bool Bool() const { return Checked(JsonNode::Type::Bool).bValue; }
    double Number() const { return Checked(JsonNode::Type::Number).dValue; }
    int64_t Int() const { return std::stoll(Checked(JsonNode::Type::Number).strValue); }
    const std::string& Str() const { return Checked(JsonNode::Type::String).strValue; }
    // A string's value or a number's digits; empty for anything else.
    const std::string& Text() const { return m_pNode->strValue; }

private:
    JsonView(std::shared_ptr<const JsonNode> root, const JsonNode* pNode)
        : m_root(std::move(root)), m_pNode(pNode)
    {
    }
    const JsonNode& Checked(JsonNode::Type type) const
    {
        if (Kind() != type)
            throw std::runtime_error("not of the type asked for");
        return *m_pNode;
    }

    std::shared_ptr<const JsonNode> m_root;
    const JsonNode* m_pNode;
};

// The description of the first file of a successful info run.
inline JsonView InfoOf(const ToolRun& run)
{
    EXPECT_EQ(run.status, 0) << run.err;
    return JsonView::Parse(run.out)["files"][0];
}
