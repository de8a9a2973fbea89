// What cameo-tool says when the temporary folder will not do, and how names
// from outside appear on standard error.
#include "tests/e2e/tool_test_support.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{

class ToolMessagesTest : public ToolTest
{
protected:
    // A model whose foreground is a JPEG, which is spilled to a file to be
    // decoded.
    std::string JpegModel()
    {
        // A foreground is the only chunk these tests need: it is enough for info to list the model
        // and for pictures to have a JPEG to spill.
        CChunkFileWriter model("xm0");
        model.AddJpegPicture("for", SolidJpeg(8, 8, 10, 20, 30));
        return Save(model, "face.vxm");
    }
};

// Runs cameo-tool with standard output opened on outPath and standard error
// caught in errPath.
ToolRun RunWithOutputOn(const std::string& outPath, const std::vector<std::string>& args,
                        const std::string& errPath)
{
    // The array holds pointers into the strings of args, which stay alive until the call returns.
    // The casts are there because execv takes pointers to non-const char; the strings are not
    // changed.
    std::vector<char*> argv{const_cast<char*>(CAMEO_TOOL_PATH)};
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    // execv finds the end of the arguments by this null pointer; without it, it would read past
    // the array.
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    // The child leaves through exec or _exit only. A plain exit would flush output buffers copied
    // from the test process and run its exit handlers a second time.
    if (pid == 0)
    {
        // Without O_NOCTTY, opening the pseudo-terminal could make it the controlling terminal of
        // the process.
        const int out = ::open(outPath.c_str(), O_WRONLY | O_NOCTTY);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // 126 stands for a failed redirection and 127 for a failed exec. Both differ from the 1
        // and 2 that the tests expect of the tool, so a broken setup cannot pass for a refusal.
        if (out < 0 || err < 0 || ::dup2(out, STDOUT_FILENO) < 0 || ::dup2(err, STDERR_FILENO) < 0)
            ::_exit(126);
        ::execv(CAMEO_TOOL_PATH, argv.data());
        ::_exit(127);
    }
    ToolRun run;
    int status = 0;
    // A child killed by a signal has no exit status, so run.status then keeps its default value.
    if (::waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        run.status = WEXITSTATUS(status);
    // Read only after the wait, when the child has written all it is going to write. The file is
    // then removed, so the next case starts without it.
    run.err = ReadText(errPath);
    std::filesystem::remove(errPath);
    return run;
}

// Standard output on /dev/full, a disk with no room.
ToolRun RunOnFullDisk(const std::vector<std::string>& args, const std::string& errPath)
{
    // Opening this device succeeds and every write to it fails with ENOSPC, so the tool meets the
    // error at its own writes and not at startup.
    return RunWithOutputOn("/dev/full", args, errPath);
}

// Standard output on a terminal (a pseudo-terminal here).
ToolRun RunOnTerminal(const std::vector<std::string>& args, const std::string& errPath)
{
    // The other end can be opened only after grantpt and unlockpt have both succeeded. On failure
    // an empty ToolRun goes back, and the caller's comparison of the message then fails.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
        return {};
    // The master end stays open until the run is over. Closing it earlier would hang up the
    // terminal under the tool.
    const ToolRun run = RunWithOutputOn(::ptsname(master), args, errPath);
    ::close(master);
    return run;
}

TEST_F(ToolMessagesTest, PicturesAndFilesAreNotWrittenToATerminal)
{
    const std::string model = JpegModel();
    const std::string jpeg = PathOf("face.jpg");
    const ByteVector face = SolidJpeg(8, 8, 10, 20, 30);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before any run opens it.
    std::ofstream(jpeg, std::ios::binary)
        .write(reinterpret_cast<const char*>(face.data()), static_cast<std::streamsize>(face.size()));
    // The voice case names a model, which has no voice in it, and pack-script gets no content at
    // all. Both still have to give the terminal message, so the terminal has to be noticed before
    // the input can be complained about.
    const std::vector<std::vector<std::string>> cases = {
        {"frame", model, "-"},
        {"voice", model, "-"},
        {"pack-model", "-o", "-", "--foreground", jpeg},
        {"pack-script", "-o", "-"},
    };
    for (const std::vector<std::string>& args : cases)
    {
        SCOPED_TRACE(args.front());
        const ToolRun run = RunOnTerminal(args, m_tmp.Path() + "/tty-stderr.txt");
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "cameo-tool: -: standard output is a terminal; redirect it or name a file\n");
    }
}

TEST_F(ToolMessagesTest, TextThatCannotBeWrittenFailsTheRun)
{
    const std::string model = JpegModel();
    // More JSON than one buffer holds, so part of it fails while it is
    // written and nothing is left for the final flush.
    const std::vector<std::string> info(12, model);
    std::vector<std::vector<std::string>> cases = {{"--help"}, {"--version"}, {"info", "--help"}, {"info"}};
    // The last entry, {"info"}, becomes info followed by the same model path twelve times, which
    // makes one long JSON text.
    cases.back().insert(cases.back().end(), info.begin(), info.end());
    for (const std::vector<std::string>& args : cases)
    {
        // The first two cases have no second argument, so the trace must not read args[1] there.
        SCOPED_TRACE(args.front() + " " + (args.size() > 1 ? args[1] : std::string()));
        const ToolRun run = RunOnFullDisk(args, m_tmp.Path() + "/full-stderr.txt");
        EXPECT_EQ(run.status, 1);
        // The whole of standard error is compared: the failure is reported once, however many
        // writes failed, and nothing else is printed beside it.
        EXPECT_EQ(run.err, "cameo-tool: standard output: cannot write: No space left on device\n");
    }
}

TEST_F(ToolMessagesTest, LinkedSpillFolderIsRefusedAndItsTargetLeftAlone)
{
    // Another folder of the same user, with files named as spill files are.
    const std::string elsewhere = m_tmp.Path() + "/elsewhere";
    // The link's target holds files the tool might overwrite or clear away if it followed the
    // link. Their text, keep, is checked after the run.
    fs::create_directory(elsewhere);
    const std::vector<std::string> names = {"ZQT1.tmp", "ZQT1.jpg", "ZQT2.jpg"};
    for (const std::string& name : names)
        WriteFileBytes(elsewhere + "/" + name, {'k', 'e', 'e', 'p'});
    // This is the folder the tool would make for itself. It is built beforehand so that its VX
    // entry can be a link when the tool arrives.
    const std::string parent = m_tmp.UserFolder() + "ZQTMP";
    fs::create_directories(parent);
    // Modes are set outright, since create_directories leaves them to the umask. With both folders
    // open to the owner alone, the link is what remains to be refused.
    fs::permissions(m_tmp.UserFolder(), fs::perms::owner_all);
    fs::permissions(parent, fs::perms::owner_all);
    fs::create_directory_symlink(elsewhere, parent + "/VX");

    const std::string model = JpegModel();
    fs::create_directory(PathOf("out"));
    // Extracting the pictures has to decode the JPEG foreground, which sends the tool to its spill
    // folder.
    const ToolRun run = Run({"pictures", model, PathOf("out")});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(parent + "/VX: refused as a temporary folder: it is a symbolic link"),
              std::string::npos)
        << run.err;
    // Catches both a file that was overwritten and one that was deleted.
    for (const std::string& name : names)
        EXPECT_EQ(ReadText(elsewhere + "/" + name), "keep") << name;
    // Removes the link itself, not the folder it points to.
    fs::remove(parent + "/VX");
}

TEST_F(ToolMessagesTest, TooLongTemporaryPathIsSaidSo)
{
    // Deep enough that the spill file's name passes the 260-character limit.
    std::string deep = m_tmp.Path();
    // Each pass adds 18 characters. From a path of 20 characters, 13 passes give 254, still under
    // 270, and the 14th gives 272. No single folder name comes near the file system's own limit,
    // so the folders can still be created.
    while (deep.size() < 270)
        deep += "/deeper-and-deeper";
    fs::create_directories(deep);
    const std::string model = JpegModel();
    fs::create_directory(PathOf("out"));
    ::setenv("TMPDIR", deep.c_str(), 1);
    // The tool inherits TMPDIR from this process. The long path is set for this run alone and put
    // back before the results are looked at.
    const ToolRun run = Run({"pictures", model, PathOf("out")});
    ::setenv("TMPDIR", m_tmp.Path().c_str(), 1);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("the temporary path is too long"), std::string::npos) << run.err;
    // A path cut to fit could clash with an existing name. The message must give the length as the
    // reason, not such a clash.
    EXPECT_EQ(run.err.find("File exists"), std::string::npos) << run.err;
    // Removing the first folder of the chain takes all the nested ones with it.
    fs::remove_all(m_tmp.Path() + "/deeper-and-deeper");
}

TEST_F(ToolMessagesTest, ControlCharactersInNamesAreEscaped)
{
    // The name holds an escape sequence that sets a terminal's title, a bell and a line break. No
    // such file exists, so the tool has to print the name in its error message.
    const std::string name = PathOf("evil\x1b]0;owned\x07\n.vxm");
    const ToolRun run = Run({"info", name});
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.err.find("evil\\x1B]0;owned\\x07\\n.vxm"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find('\x1b'), std::string::npos);
    // The one line break is the message's own end. The one in the name has become a backslash and
    // an n, so a name cannot forge a second line.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;

    // The same holds for an unknown command, whose name is repeated in a usage error with status
    // 2.
    const ToolRun unknown = Run({"no\x1b[2Jsuch"});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_NE(unknown.err.find("no\\x1B[2Jsuch"), std::string::npos) << unknown.err;
}

} // namespace

namespace
{

// Runs a bash command line; its exit status, or -1.
int RunShell(const std::string& command)
{
    // std::system starts sh, while the tests need bash for <(...). The exec puts bash in its
    // place, so the status is that of bash itself. The command is wrapped in single quotes and so
    // must not contain any.
    const int status = std::system(("exec bash -c '" + command + "'").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

TEST_F(ToolMessagesTest, AFullTemporaryDiskIsReportedAsSuch)
{
    // A 16 KiB temporary disk, mounted in a namespace of its own: too small
    // for the demo face's JPEG spill file.
    const std::string disk = PathOf("disk");
    fs::create_directory(disk);
    const std::string err = PathOf("err.txt");
    // unshare -Urm makes the user root in a namespace of its own, where mounting needs no real
    // privileges. Status 99 marks a mount that failed. The picture and err.txt lie outside the
    // small disk, so only the spill file runs out of room. The inner 2> catches the tool's
    // messages and the outer one drops those of unshare.
    const int status = RunShell("unshare -Urm sh -c \"mount -t tmpfs -o size=16k none " + disk +
                                " || exit 99; TMPDIR=" + disk + " " CAMEO_TOOL_PATH " frame " +
                                CAMEO_TEST_SOURCE_DIR "/examples/demo.vxm " + PathOf("out.png") + " 2>" +
                                err + "\" 2>/dev/null");
    if (status == 99 || (status != 1 && !fs::exists(err)))
        GTEST_SKIP() << "no namespace with a small disk here (status " << status << ")";
    EXPECT_EQ(status, 1);
    const std::string text = ReadText(err);
    EXPECT_NE(text.find("cannot write the temporary file "), std::string::npos) << text;
    EXPECT_NE(text.find(": No space left on device\n"), std::string::npos) << text;
    // A full disk must not be put down to the model, which is a good one.
    EXPECT_EQ(text.find("not a readable model file"), std::string::npos) << text;
}

TEST_F(ToolMessagesTest, TextInputsMayBePipesButContentFilesMayNot)
{
    const std::string out = PathOf("talk.vxs");
    // Bash passes each <(...) as the name of a pipe, which can be read once from start to end but
    // not sought in. The key line is for track 1 at time 0, hence the one key looked for in
    // tracks[1]. The doubled backslashes leave the line breaks to printf.
    EXPECT_EQ(RunShell(std::string(CAMEO_TOOL_PATH) + " pack-script -o " + out +
                       " --keys <(printf \"1 0 0 0 0 0\\n\") --captions <(printf "
                       "\"1\\n00:00:00,000 --> 00:00:01,000\\nHello\\n\")"),
              0);
    const JsonView info = InfoOf(Run({"info", out}));
    EXPECT_EQ(info["script"]["tracks"][1]["key_count"].Int(), 1);
    EXPECT_EQ(info["script"]["comics"].Size(), 1u);

    const std::string err = PathOf("err.txt");
    // The file behind the pipe is a real script of the examples; it is the pipe that is refused,
    // with status 1.
    EXPECT_EQ(RunShell(std::string(CAMEO_TOOL_PATH) + " pack-script -o " + out + " --voice <(cat " +
                       CAMEO_TEST_SOURCE_DIR "/examples/demo.vxs) 2>" + err),
              1);
    EXPECT_NE(ReadText(err).find(": not a regular file\n"), std::string::npos) << ReadText(err);
}

TEST_F(ToolMessagesTest, ACaptionNoInstalledFontDrawsIsWarnedOfAndPacked)
{
    const std::string srt = PathOf("talk.srt");
    std::ofstream(srt) << "1\n00:00:00,000 --> 00:00:01,000\n\u4e2d\u6587 ok\n\n"
                          "2\n00:00:01,000 --> 00:00:02,000\nnone has \U0010FFFD\n";
    const ToolRun run = Run({"pack-script", "-o", PathOf("talk.vxs"), "--captions", srt});
    EXPECT_EQ(run.status, 0);
    // An exact match, so the first caption's Chinese characters must bring no warning: the test
    // needs an installed font that draws them.
    EXPECT_EQ(run.err,
              "cameo-tool: warning: " + srt + ":6: no installed font draws U+10FFFD; it shows as a box\n");
    EXPECT_TRUE(fs::exists(PathOf("talk.vxs")));
}
