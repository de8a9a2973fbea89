// One budget per load, shared by all of its chunks: small files that claim
// hours of voice or millions of pixels stop at the chunk that would pass the
// ceiling, told as that chunk's problem. The ceilings are lowered here so
// that the files stay small and the tests fast.
#include "content/content_store.h"
#include "content/face_model.h"
#include "content/model_loader.h"
#include "content/script_loader.h"
#include "image/image_magick.h"
#include "image/jpeg_declared_size.h"
#include "tests/content/content_test_support.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <malloc.h>
#include <memory>
#include <thread>

namespace
{

constexpr uint32_t kDelta = 1;
constexpr uint32_t kMusic = 3;

ByteVector ReadAacFixture(const std::string& name)
{
    const char* root = std::getenv("CAMEO_SOURCE_DIR");
    std::ifstream in(std::string(root ? root : ".") + "/tests/fixtures/aac/" + name, std::ios::binary);
    return ByteVector(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A delta record that asks for sampleCount 8-bit samples at 8000 Hz out of no
// data at all.
ByteVector EmptyDeltaParams(int32_t sampleCount)
{
    DeltaCodecParams params{};
    params.sampleRate = 8000;
    params.codeBits = 1;
    params.outputBits = 8;
    params.sampleCount = sampleCount;
    ByteVector bytes(sizeof(params));
    std::memcpy(bytes.data(), &params, sizeof(params));
    return bytes;
}

// A JPEG whose frame header claims another size than it was made with.
ByteVector JpegClaiming(uint16_t width, uint16_t height)
{
    ByteVector jpeg = SolidJpeg(8, 8, 10, 20, 30);
    for (size_t i = 2; i + 9 < jpeg.size(); ++i)
    {
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0)
        {
            jpeg[i + 5] = static_cast<uint8_t>(height >> 8);
            jpeg[i + 6] = static_cast<uint8_t>(height);
            jpeg[i + 7] = static_cast<uint8_t>(width >> 8);
            jpeg[i + 8] = static_cast<uint8_t>(width);
            break;
        }
    }
    return jpeg;
}

// The picture as another kind of frame (0xC2 progressive, 0xC9 arithmetic)
// whose scan is repeated to make scans in all; its data stays as it was, as
// the refusal comes before any decoding.
ByteVector JpegAs(ByteVector jpeg, uint8_t frameMarker, int scans)
{
    size_t sos = 0;
    size_t eoi = jpeg.size() - 2;
    for (size_t i = 2; i + 1 < jpeg.size(); ++i)
    {
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0)
            jpeg[i + 1] = frameMarker;
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA && sos == 0)
            sos = i;
    }
    const ByteVector scan(jpeg.begin() + std::ptrdiff_t(sos), jpeg.begin() + std::ptrdiff_t(eoi));
    ByteVector out(jpeg.begin(), jpeg.begin() + std::ptrdiff_t(sos));
    for (int i = 0; i < scans; ++i)
        out.insert(out.end(), scan.begin(), scan.end());
    out.insert(out.end(), jpeg.begin() + std::ptrdiff_t(eoi), jpeg.end());
    return out;
}

class LoadBudgetTest : public ContentFileTest
{
protected:
    LoadBudgetTest() { m_loader->AttachTargets(&m_store.tracks, &m_store.data); }
    ~LoadBudgetTest() override { m_store.ReleasePictures(); }

    // The run folder goes with the loader, before the check that nothing
    // is left.
    void TearDown() override
    {
        m_loader.reset();
        ContentFileTest::TearDown();
    }

    // The one problem the last load recorded.
    LoadProblem OnlyProblem(const CLoadProblems& problems)
    {
        EXPECT_EQ(problems.All().size(), 1u);
        return problems.Empty() ? LoadProblem{} : problems.All().front();
    }

    CContentStore m_store;
    std::unique_ptr<CScriptLoader> m_loader = std::make_unique<CScriptLoader>();
};

TEST_F(LoadBudgetTest, DeltaVoicesStopAtTheChunkThatWouldPassTheBudgetBeforeItDecodes)
{
    // Each chunk asks for 2^20 samples (131 s) out of nothing; ten minutes
    // hold four of them. The key track after the fifth is never read.
    CChunkFileWriter script("xs0");
    for (int i = 0; i < 6; ++i)
        script.AddVoice(kDelta, {}, EmptyDeltaParams(1 << 20));
    script.AddKeyTrack(0, 20, {KeyRecord(0, 1, 2)});
    m_loader->SetBudget(CLoadBudget(CVoiceBudget(600)));
    ASSERT_TRUE(m_loader->LoadScript(Save(script).c_str()));

    const LoadProblem problem = OnlyProblem(m_loader->GetProblems());
    EXPECT_EQ(problem.nChunk, 5);
    EXPECT_EQ(problem.strTag, "wac");
    EXPECT_EQ(problem.strReason, "the voices of this script pass the 0 h 10 min of voice one load decodes");
    EXPECT_EQ(m_store.tracks.voiceWave.m_dwSize, 1u << 20);
    EXPECT_EQ(m_store.tracks.keyTracks[0].GetTotalSize(), 0);
}

TEST_F(LoadBudgetTest, AConvertedVoiceIsCutWhereTheBudgetEndsAndTheNextOneFails)
{
    // Each stream is a second of 22050 Hz mono; the budget holds two and a
    // half of them.
    const ByteVector aac = ReadAacFixture("tone_mono_22050.aac");
    ASSERT_FALSE(aac.empty());
    CChunkFileWriter script("xs0");
    for (int i = 0; i < 4; ++i)
        script.AddVoice(kMusic, aac);
    m_loader->SetBudget(CLoadBudget(CVoiceBudget(60, 22050 * 5 / 2)));
    ASSERT_TRUE(m_loader->LoadScript(Save(script).c_str()));

    ASSERT_TRUE(m_loader->GetVoiceTruncation().has_value());
    EXPECT_EQ(m_loader->GetVoiceTruncation()->nChunk, 3);
    EXPECT_NE(m_loader->GetVoiceTruncation()->strReason.find("cut short"), std::string::npos);
    const LoadProblem problem = OnlyProblem(m_loader->GetProblems());
    EXPECT_EQ(problem.nChunk, 4);
    EXPECT_EQ(problem.strTag, "wac");
    // The third voice keeps what fitted: the half second left.
    const CZQWave& wave = m_store.tracks.voiceWave;
    ASSERT_NE(wave.m_pFormat, nullptr);
    EXPECT_GT(wave.m_dwSize, 0u);
    EXPECT_LT(wave.m_dwSize, 22050u * 2);
}

TEST_F(LoadBudgetTest, PicturesShareOneBudgetCheckedFromTheJpegHeaderBeforeDecoding)
{
    // Three 100 x 100 samples fit 30 000 pixels; the fourth does not.
    CChunkFileWriter script("xs0");
    for (uint32_t i = 0; i < 5; ++i)
        script.AddJpegPicture("smp", SolidJpeg(100, 100, 1, 2, 3), i);
    m_loader->SetBudget(CLoadBudget(CVoiceBudget(), 30000));
    ASSERT_TRUE(m_loader->LoadScript(Save(script).c_str()));
    const LoadProblem problem = OnlyProblem(m_loader->GetProblems());
    EXPECT_EQ(problem.nChunk, 4);
    EXPECT_EQ(problem.strReason, "the pictures of this file pass the 30000 pixels one load decodes");
    EXPECT_EQ(m_store.data.samples[2].nWidth, 100);
    EXPECT_FALSE(ImageHasPixels(&m_store.data.samples[3]));

    // A few hundred bytes that claim 16000 x 2000 are refused from the
    // header, never decoded.
    CModelLoader modelLoader;
    modelLoader.AttachModel(&m_store.model);
    modelLoader.SetBudget(CLoadBudget(CVoiceBudget(), 1000000));
    CChunkFileWriter model("xm0");
    model.AddJpegPicture("for", JpegClaiming(16000, 2000));
    EXPECT_FALSE(modelLoader.LoadModel(Save(model, "face.vxm").c_str()));
    EXPECT_EQ(OnlyProblem(modelLoader.GetProblems()).strReason,
              "the pictures of this file pass the 1000000 pixels one load decodes");
}

TEST(JpegDecodeWorkTest, ManyScansAndDenseArithmeticPicturesAreRefusedBeforeDecoding)
{
    const ByteVector picture = SolidJpeg(16, 16, 1, 2, 3);
    const ByteVector claimed = JpegClaiming(3800, 3800);
    const struct
    {
        const char* name;
        ByteVector jpeg;
        uint32_t scans;
        std::string refusal;
    } cases[] = {
        {"baseline", picture, 1, ""},
        {"progressive at the limit", JpegAs(picture, 0xC2, 32), 32, ""},
        {"progressive past it", JpegAs(picture, 0xC2, 33), 33,
         "a progressive JPEG of 33 scans (at most 32 are decoded)"},
        {"sequential scans do not count", JpegAs(picture, 0xC0, 40), 40, ""},
        {"arithmetic, few pixels", JpegAs(picture, 0xC9, 1), 1, ""},
        {"arithmetic, dense", JpegAs(claimed, 0xC9, 1), 1,
         "an arithmetic-coded JPEG of 3800 x 3800 in " + std::to_string(claimed.size()) +
             " bytes (at most 1000 pixels a byte are decoded)"},
        {"huffman, dense", claimed, 1, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        JpegStreamFacts facts;
        ASSERT_TRUE(ReadJpegStreamFacts(c.jpeg.data(), c.jpeg.size(), &facts));
        EXPECT_EQ(facts.nScans, c.scans);
        EXPECT_EQ(JpegDecodeRefusal(c.jpeg.data(), c.jpeg.size()), c.refusal);
    }
}

TEST_F(LoadBudgetTest, APictureOfTooManyScansFailsItsChunk)
{
    CModelLoader modelLoader;
    modelLoader.AttachModel(&m_store.model);
    CChunkFileWriter model("xm0");
    model.AddJpegPicture("for", JpegAs(SolidJpeg(16, 16, 1, 2, 3), 0xC2, 200));
    const std::string path = Save(model, "face.vxm");
    EXPECT_FALSE(modelLoader.LoadModel(path.c_str()));
    EXPECT_EQ(OnlyProblem(modelLoader.GetProblems()).strReason,
              "a progressive JPEG of 200 scans (at most 32 are decoded)");
    // A picture file given as such is refused the same way.
    const ByteVector arithmetic = JpegAs(JpegClaiming(3800, 3800), 0xC9, 1);
    const std::string file = m_tmp.Path() + "/dense.jpg";
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(arithmetic.data()), std::streamsize(arithmetic.size()));
    _ZQImage image{};
    EXPECT_FALSE(ImageLoadFile(&image, file.c_str()));
    EXPECT_FALSE(ImageHasPixels(&image));
}

TEST_F(LoadBudgetTest, MaskLevelsCountAgainstTheBudget)
{
    // A picture of 64 x 64 and a chain of three masks of its size: four
    // times 4096 pixels.
    const ByteVector level = GreyJpeg(64, 64, 200);
    CChunkFileWriter model("xm0");
    model.AddChunk("for", kWriterStorageJpeg | kWriterMaskFollows, SolidJpeg(64, 64, 1, 2, 3))
        .AddChunk("", kWriterStorageJpeg | kWriterMaskFollows, level)
        .AddChunk("", kWriterStorageJpeg | kWriterMaskFollows, level)
        .AddChunk("", kWriterStorageJpeg, level)
        .SetChunkCount(1);
    const std::string path = Save(model, "face.vxm");
    for (const uint64_t ceiling : {4 * 4096u, 4 * 4096u - 1})
    {
        SCOPED_TRACE(ceiling);
        CModelLoader modelLoader;
        modelLoader.AttachModel(&m_store.model);
        modelLoader.SetBudget(CLoadBudget(CVoiceBudget(), ceiling));
        EXPECT_EQ(modelLoader.LoadModel(path.c_str()), ceiling == 4 * 4096u ? TRUE : FALSE);
        EXPECT_EQ(modelLoader.GetProblems().Empty(), ceiling == 4 * 4096u);
        m_store.ReleasePictures();
    }
}

TEST_F(LoadBudgetTest, AMaskChainHoldsNoMoreThanThePictureAndTwoMasksAtOnce)
{
    // Nine levels of 2000 x 2000, 12 MB each: held all at once they take
    // over 100 MB besides the decoder's own working memory (some 50 MB);
    // the picture and two masks take 36 MB.
    const ByteVector level = GreyJpeg(2000, 2000, 200);
    CChunkFileWriter model("xm0");
    model.AddChunk("for", kWriterStorageJpeg | kWriterMaskFollows, SolidJpeg(2000, 2000, 1, 2, 3));
    for (int depth = 0; depth < 7; ++depth)
        model.AddChunk("", kWriterStorageJpeg | kWriterMaskFollows, level);
    model.AddChunk("", kWriterStorageJpeg, level).SetChunkCount(1);
    const std::string path = Save(model, "face.vxm");

    CModelLoader modelLoader;
    modelLoader.AttachModel(&m_store.model);
    // The heap in use, sampled while the model loads.
    std::atomic<bool> loading{true};
    std::atomic<size_t> mostHeap{0};
    std::thread watcher(
        [&]
        {
            while (loading)
            {
                const struct mallinfo2 info = mallinfo2();
                mostHeap = std::max<size_t>(mostHeap, info.uordblks + info.hblkhd);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    const BOOL loaded = modelLoader.LoadModel(path.c_str());
    loading = false;
    watcher.join();
    EXPECT_TRUE(loaded);
    EXPECT_TRUE(modelLoader.GetProblems().Empty());
    EXPECT_EQ(m_store.model.pForeground->nFormat, kZQFormatBGRA);
    constexpr size_t kMostHeapBytes = size_t{125} << 20;
    EXPECT_LT(mostHeap, kMostHeapBytes) << (mostHeap >> 20) << " MiB at the most";
    m_store.ReleasePictures();
}

TEST(JpegDeclaredSizeTest, ReadsTheFrameHeaderAndRefusesWhatItCannotTell)
{
    uint32_t width = 0;
    uint32_t height = 0;
    const ByteVector jpeg = JpegClaiming(16000, 2000);
    ASSERT_TRUE(JpegDeclaredSize(jpeg.data(), jpeg.size(), &width, &height));
    EXPECT_EQ(width, 16000u);
    EXPECT_EQ(height, 2000u);
    const ByteVector real = SolidJpeg(37, 21, 0, 0, 0);
    ASSERT_TRUE(JpegDeclaredSize(real.data(), real.size(), &width, &height));
    EXPECT_EQ(width, 37u);
    EXPECT_EQ(height, 21u);

    // Cut anywhere before the frame header's size fields, or not JPEG.
    size_t sof = 0;
    while (sof + 1 < real.size() && !(real[sof] == 0xFF && real[sof + 1] == 0xC0))
        ++sof;
    for (size_t cut = 0; cut < sof + 9; ++cut)
        EXPECT_FALSE(JpegDeclaredSize(real.data(), cut, &width, &height)) << cut;
    const ByteVector png = {0x89, 'P', 'N', 'G', 0, 0, 0, 0};
    EXPECT_FALSE(JpegDeclaredSize(png.data(), png.size(), &width, &height));
}

} // namespace
