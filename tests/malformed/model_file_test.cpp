// Character model files that are cut short, lie about their sizes and
// counts, or carry pictures that are not what their chunks say.
#include "content/chunk_file.h"
#include "image/magick_library.h"
#include "tests/malformed/malformed_support.h"

#include <climits>
#include <cstring>
#include <magick/MagickCore.h>

namespace
{

// A JPEG whose frame header claims another size than its scan holds.
ByteVector WithJpegSize(ByteVector jpeg, uint16_t width, uint16_t height)
{
    // The search starts at 2, past the two-byte start marker, and stops while i + 8 is still
    // inside the vector, so the four writes below need no check of their own.
    for (size_t i = 2; i + 9 < jpeg.size(); ++i)
    {
        // 0xC0 marks a baseline frame and 0xC2 a progressive one. After the marker come a two-byte
        // length and one byte of precision, which puts the height at i + 5 and the width at i + 7.
        if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2))
        {
            // Both sizes are big-endian, height first. A width of 16001 is 0x3E81, so 0x3E goes to
            // i + 7 and 0x81 to i + 8. The scan data stays as it was.
            jpeg[i + 5] = static_cast<uint8_t>(height >> 8);
            jpeg[i + 6] = static_cast<uint8_t>(height);
            jpeg[i + 7] = static_cast<uint8_t>(width >> 8);
            jpeg[i + 8] = static_cast<uint8_t>(width);
            // The vector came in by value, so the caller's JPEG is unchanged and can serve several
            // cases.
            return jpeg;
        }
    }
    // ADD_FAILURE marks the test as failed but goes on, so the untouched JPEG is still returned.
    ADD_FAILURE() << "no frame header in the JPEG";
    return jpeg;
}

// A small picture file in another format, made by MagickCore.
ByteVector EncodePicture(const char* magick, int width, int height)
{
    EXPECT_TRUE(MagickLibraryReady());
    // BGR with CharPixel takes three bytes a pixel, so 8 x 8 needs 192 bytes. Casting before
    // multiplying keeps the product out of int.
    const ByteVector pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 3, 0x80);
    // The MagickCore calls below report through this object. It is released after the if block, so
    // a failed ConstituteImage does not leak it.
    ExceptionInfo* exception = AcquireExceptionInfo();
    Image* image = ConstituteImage(size_t(width), size_t(height), "BGR", CharPixel, pixels.data(), exception);
    ByteVector out;
    if (image)
    {
        ImageInfo* info = AcquireImageInfo();
        std::snprintf(info->magick, sizeof(info->magick), "%s", magick);
        std::snprintf(image->magick, sizeof(image->magick), "%s", magick);
        size_t length = 0;
        if (void* blob = ImageToBlob(info, image, &length, exception))
        {
            // The bytes are copied out before the blob goes back to MagickCore, which allocated it
            // and has to free it.
            out.assign(static_cast<uint8_t*>(blob), static_cast<uint8_t*>(blob) + length);
            RelinquishMagickMemory(blob);
        }
        DestroyImageInfo(info);
        DestroyImage(image);
    }
    DestroyExceptionInfo(exception);
    // Without this check a failed encoding would hand on an empty payload, and a test expecting a
    // refusal would pass without having tried the format.
    EXPECT_FALSE(out.empty()) << magick;
    return out;
}

// The terminating zero is left out, so the payload holds just the characters of the text.
ByteVector Text(const char* text)
{
    return ByteVector(text, text + std::strlen(text));
}

// Every kind of model chunk once, the masked foreground last, so that a load
// cut anywhere short of the end must fail.
CMappedChunkFile FullModel()
{
    // 506 values of two bytes, 0 to 505, make the 1012 bytes of the "ctl" chunk.
    ByteVector points;
    for (int i = 0; i < 1012 / 2; ++i)
        AppendLE16(points, static_cast<uint16_t>(i));
    // Raw pictures must bring as many bytes as their format needs: format 0 takes four a pixel, so
    // 2 x 2 is 16 bytes, and format 1 takes three, so 3 x 1 is 9. The mask of "for" has the same
    // 16 x 12 as its picture, as MaskThatDoesNotFitItsPictureFailsAndLeavesThePictureUnmasked
    // shows it must.
    CMappedChunkFile model("xm0");
    model.Add("bak", [](CChunkFileWriter& w) { w.AddJpegPicture("bak", SolidJpeg(8, 8, 10, 20, 30)); })
        .Add("eye", [](CChunkFileWriter& w) { w.AddRawPicture("eye", 2, 2, 0, ByteVector(16, 7)); },
             {4, 8, 12})
        .Add("tee", [](CChunkFileWriter& w) { w.AddRawPicture("tee", 3, 1, 1, ByteVector(9, 9)); }, {12})
        .Add("ton", [](CChunkFileWriter& w) { w.AddJpegPicture("ton", SolidJpeg(4, 4, 1, 2, 3)); })
        .Add("psc", [](CChunkFileWriter& w) { w.AddChunk("psc", 0, ByteVector(116, 1)); })
        .Add("erp", [](CChunkFileWriter& w) { w.AddChunk("erp", 0, ByteVector(16, 2)); })
        .Add("ctf", [](CChunkFileWriter& w) { w.AddChunk("ctf", 1, ByteVector(1996, 3)); })
        .Add("ctl", [&](CChunkFileWriter& w) { w.AddChunk("ctl", 0, points); })
        .Add("ter", [](CChunkFileWriter& w) { w.AddChunk("ter", 0, ByteVector(12, 4)); })
        .Add("att", [](CChunkFileWriter& w) { w.AddChunk("att", 0, ByteVector(128, 5)); })
        .Add("thm", [](CChunkFileWriter& w) { w.AddChunk("thm", 0, ByteVector(9, 6)); })
        .Add("for", [](CChunkFileWriter& w)
             { w.AddJpegPictureWithMask("for", SolidJpeg(16, 12, 40, 80, 160), GreyJpeg(16, 12, 200)); });
    return model;
}

// The optional picture a chunk of the full model fills, if any.
_ZQImage* OptionalSlot(FaceModel& model, const std::string& tag)
{
    if (tag == "bak")
        return model.pBackground;
    if (tag == "eye")
        return model.pEye;
    if (tag == "tee")
        return model.pTeeth;
    if (tag == "ton")
        return model.pTongue;
    // The foreground gets null here too, because a load cannot do without it. Callers ask
    // IsOptionalPicture first, so for them null means that the picture was not loaded.
    return nullptr;
}

// Keep these tags in step with OptionalSlot: a tag listed only here would look like a picture that
// never loads, and one listed only there would never be checked.
bool IsOptionalPicture(const std::string& tag)
{
    return tag == "bak" || tag == "eye" || tag == "tee" || tag == "ton";
}

class ModelFileTest : public MalformedFileTest
{
};

// The baseline for the damaged files below: if the whole model did not load, their failures would
// prove nothing.
TEST_F(ModelFileTest, WholeModelLoadsEverything)
{
    CLoadedContent content;
    EXPECT_TRUE(content.LoadModel(SaveBytes(FullModel().Bytes())));
    // The five are "bak", "eye", "tee", "ton" and "for"; the mask is merged into the foreground
    // and is not counted.
    EXPECT_EQ(content.ModelPictures(), 5);
    // The fourth channel comes from the mask. A foreground whose mask was refused stays
    // kZQFormatBGR.
    EXPECT_EQ(content.store.model.pForeground->nFormat, kZQFormatBGRA);
}

// Two things are checked at each cut: the result of the load, and that an optional picture is
// there exactly when its chunk lies wholly before the cut.
TEST_F(ModelFileTest, CutAtAnyBoundaryFailsAndKeepsTheWholeChunksBefore)
{
    const CMappedChunkFile model = FullModel();
    const ByteVector bytes = model.Bytes();
    // Cuts at last + 1 and last + 2 are the ones expected to load. A cut at last itself leaves no
    // header at all and fails, and from last + 3 the tag reads "for" and its content is missed.
    // The full length must not be among the cut points, since FALSE would be expected for it.
    const size_t last = model.Chunks().back().start;
    for (size_t cut : model.CutPoints())
    {
        // A header cut short is still a header: cut inside its tag letters it
        // names no chunk kind, and is skipped as the last chunk counted.
        const BOOL loaded = cut > last && cut < last + 3 ? TRUE : FALSE;
        CLoadedContent content;
        EXPECT_EQ(content.LoadModel(SaveBytes(Cut(bytes, cut))), loaded) << "cut at " << cut;
        for (const CMappedChunkFile::Chunk& chunk : model.Chunks())
        {
            if (!IsOptionalPicture(chunk.tag))
                continue;
            const _ZQImage* slot = OptionalSlot(content.store.model, chunk.tag);
            // The comparison works both ways: a picture cut short must not stay behind with
            // pixels, and a whole one must survive the failure of a later chunk. The end is
            // exclusive, so a cut at chunk.end still keeps that chunk.
            EXPECT_EQ(slot != nullptr && ImageHasPixels(slot), cut >= chunk.end)
                << chunk.tag << " with the file cut at " << cut;
        }
    }
}

TEST_F(ModelFileTest, SizeFieldsOfZeroOrAllOnesFailTheLoadAndKeepTheChunksBefore)
{
    const CMappedChunkFile model = FullModel();
    const ByteVector bytes = model.Bytes();
    for (const CMappedChunkFile::Chunk& chunk : model.Chunks())
    {
        for (uint32_t size : {0u, 0xFFFFFFFFu})
        {
            // With size 0 the payload is read as the chunks that follow; the
            // bytes of "thm" make one unknown chunk, the last one counted,
            // which is skipped.
            const BOOL loaded = chunk.tag == "thm" && size == 0 ? TRUE : FALSE;
            CLoadedContent content;
            // The size field lies 8 bytes into the chunk header. The overwrite starts from the
            // undamaged bytes each time, so one chunk is wrong per load.
            EXPECT_EQ(content.LoadModel(SaveBytes(WithField(bytes, chunk.start + 8, size))), loaded)
                << chunk.tag << " of size " << size;
            for (const CMappedChunkFile::Chunk& before : model.Chunks())
            {
                // Only chunks that end before the damaged one are checked. With "tee" damaged,
                // these are "bak" and "eye".
                if (before.end <= chunk.start && IsOptionalPicture(before.tag))
                {
                    EXPECT_NE(OptionalSlot(content.store.model, before.tag), nullptr) << before.tag;
                }
            }
        }
    }
}

TEST_F(ModelFileTest, OneChunkOfEachKindWithSizeZeroOrAllOnes)
{
    // nChunks 1 and no payload bytes at all: what each handler makes of
    // a size that says there is nothing, or more than the file holds.
    struct Case
    {
        const char* tag;
        uint32_t info;
        uint32_t size;
        BOOL loaded;
    };
    // The handlers fall into groups. "for" and "msk" fail on both sizes, while the optional
    // pictures are given up without failing the load. The plain data blocks from "psc" to "att"
    // accept zero but fail on all ones, and "thm" passes with both.
    const Case cases[] = {
        {"for", kWriterStorageJpeg, 0, FALSE},
        {"for", kWriterStorageJpeg, 0xFFFFFFFF, FALSE},
        {"msk", kWriterStorageJpeg, 0, FALSE},
        {"msk", kWriterStorageJpeg, 0xFFFFFFFF, FALSE},
        {"bak", kWriterStorageJpeg, 0, TRUE},
        {"bak", kWriterStorageJpeg, 0xFFFFFFFF, TRUE},
        {"eye", kWriterStorageRaw, 0, TRUE},
        {"eye", kWriterStorageRaw, 0xFFFFFFFF, TRUE},
        {"tee", kWriterStorageJpeg, 0, TRUE},
        {"ton", kWriterStorageRaw, 0xFFFFFFFF, TRUE},
        {"psc", 0, 0, TRUE},
        {"psc", 0, 0xFFFFFFFF, FALSE},
        {"erp", 0, 0, TRUE},
        {"erp", 0, 0xFFFFFFFF, FALSE},
        {"ctf", 0, 0, TRUE},
        {"ctf", 0, 0xFFFFFFFF, FALSE},
        {"ctl", 0, 0, TRUE},
        {"ctl", 0, 0xFFFFFFFF, FALSE},
        {"ter", 0, 0, TRUE},
        {"ter", 0, 0xFFFFFFFF, FALSE},
        {"att", 0, 0, TRUE},
        {"att", 0, 0xFFFFFFFF, FALSE},
        {"thm", 0, 0, TRUE},
        {"thm", 0, 0xFFFFFFFF, TRUE},
    };
    for (const Case& c : cases)
    {
        CLoadedContent content;
        // The size is written as given while the payload stays empty, so the field alone decides
        // what the handler tries to read.
        const BOOL loaded = content.LoadModel(
            SaveBytes(CChunkFileWriter("xm0").AddChunkWithSize(c.tag, c.info, c.size, {}).Bytes()));
        EXPECT_EQ(loaded, c.loaded) << c.tag << " of size " << c.size;
        // This holds for the rows that load as well: TRUE for an optional picture means that it
        // was skipped, not that it was made.
        EXPECT_EQ(content.ModelPictures(), 0) << c.tag << " of size " << c.size;
    }
}

TEST_F(ModelFileTest, ChunkCountsReadExactlyWhatIsThereOrFail)
{
    struct Case
    {
        int32_t count;
        BOOL loaded;
        // Whether the first chunk, "att", was read, which can be so even when the load fails.
        bool attributesRead;
    };
    // The file holds two chunks. Zero and negative counts read none and succeed, 1 stops after
    // "att", and 2 reads both. With 3 or INT32_MAX both are read before the missing third fails
    // the load.
    const Case cases[] = {
        {-1, TRUE, false}, {INT32_MIN, TRUE, false}, {0, TRUE, false},         {1, TRUE, true},
        {2, TRUE, true},   {3, FALSE, true},         {INT32_MAX, FALSE, true},
    };
    for (const Case& c : cases)
    {
        CChunkFileWriter writer("xm0");
        writer.AddChunk("att", 0, ByteVector(128, 0x11))
            .AddChunk("ter", 0, ByteVector(12, 0x22))
            .SetChunkCount(c.count);
        CLoadedContent content;
        EXPECT_EQ(content.LoadModel(SaveBytes(writer.Bytes())), c.loaded) << c.count;
        // Four bytes of 0x11 make 0x11111111 in either byte order.
        EXPECT_EQ(content.store.model.attributes[0] == 0x11111111u, c.attributesRead) << c.count;
    }
}

TEST_F(ModelFileTest, PicturesClaimingHugeSizesAreRefusedWithoutTheirMemory)
{
    const ByteVector jpeg = SolidJpeg(16, 16, 1, 2, 3);
    struct Case
    {
        const char* name;
        CChunkFileWriter file;
        BOOL loaded;
    };
    // At four bytes a pixel, 65535 x 65535 would need about 17 GB, against a payload of 64 bytes.
    // The result depends on the slot: a refused optional picture still gives TRUE, a refused "for"
    // gives FALSE.
    const Case cases[] = {
        {"raw 65535 x 65535",
         CChunkFileWriter("xm0").AddRawPicture("eye", 65535, 65535, 0, ByteVector(64, 1)), TRUE},
        {"raw -1 x 4", CChunkFileWriter("xm0").AddRawPicture("tee", -1, 4, 1, ByteVector(64, 1)), TRUE},
        {"raw 0 x 0", CChunkFileWriter("xm0").AddRawPicture("ton", 0, 0, 0, {}), TRUE},
        {"raw format 9", CChunkFileWriter("xm0").AddRawPicture("eye", 2, 2, 9, ByteVector(16, 1)), TRUE},
        {"JPEG 65535 x 65535",
         CChunkFileWriter("xm0").AddJpegPicture("for", WithJpegSize(jpeg, 65535, 65535)), FALSE},
        {"JPEG 65535 x 65535 optional",
         CChunkFileWriter("xm0").AddJpegPicture("bak", WithJpegSize(jpeg, 65535, 65535)), TRUE},
        {"JPEG wider than the limit",
         CChunkFileWriter("xm0").AddJpegPicture("for", WithJpegSize(jpeg, 16001, 16)), FALSE},
        {"JPEG of 0 x 0", CChunkFileWriter("xm0").AddJpegPicture("for", WithJpegSize(jpeg, 0, 0)), FALSE},
    };
    for (const Case& c : cases)
    {
        CLoadedContent content;
        EXPECT_EQ(content.LoadModel(SaveBytes(c.file.Bytes())), c.loaded) << c.name;
        const FaceModel& model = content.store.model;
        // A slot may be null or hold a picture no wider than 16, the true width of the JPEG. One
        // left behind with its claimed width would show up here.
        for (const _ZQImage* picture :
             {model.pForeground, model.pBackground, model.pEye, model.pTeeth, model.pTongue})
            EXPECT_TRUE(picture == nullptr || picture->nWidth <= 16) << c.name;
    }
}

TEST_F(ModelFileTest, MaskThatDoesNotFitItsPictureFailsAndLeavesThePictureUnmasked)
{
    const ByteVector face = SolidJpeg(16, 12, 40, 80, 160);
    struct Case
    {
        const char* name;
        CChunkFileWriter file;
    };
    // The first three masks differ from the 16 x 12 face in size, "narrower" by a single column.
    // The raw one has the right size, 16 * 12 * 4 = 768 bytes, so its storage kind is what gets it
    // refused. The last file sets the mask flag and then ends.
    const Case cases[] = {
        {"smaller", CChunkFileWriter("xm0").AddJpegPictureWithMask("for", face, GreyJpeg(8, 6, 255))},
        {"narrower", CChunkFileWriter("xm0").AddJpegPictureWithMask("for", face, GreyJpeg(15, 12, 255))},
        {"larger", CChunkFileWriter("xm0").AddJpegPictureWithMask("for", face, GreyJpeg(32, 24, 255))},
        {"raw storage", CChunkFileWriter("xm0")
                            .AddJpegPicture("for", face, kWriterMaskFollows)
                            .AddRawPicture("msk", 16, 12, 0, ByteVector(768, 9))},
        {"missing", CChunkFileWriter("xm0").AddJpegPicture("for", face, kWriterMaskFollows)},
    };
    for (const Case& c : cases)
    {
        CLoadedContent content;
        EXPECT_FALSE(content.LoadModel(SaveBytes(c.file.Bytes()))) << c.name;
        const _ZQImage* picture = content.store.model.pForeground;
        // An assertion, because the next two lines read through the pointer.
        ASSERT_NE(picture, nullptr) << c.name;
        EXPECT_EQ(picture->nWidth, 16) << c.name;
        // Still three channels: the refused mask has not changed the picture that was loaded
        // before it.
        EXPECT_EQ(picture->nFormat, kZQFormatBGR) << c.name;
    }
}

TEST_F(ModelFileTest, JpegChunksHoldingOtherContentAreRefused)
{
    struct Case
    {
        const char* name;
        ByteVector payload;
    };
    // PNG and BMP are whole pictures that MagickCore can write, so they show that being a picture
    // is not enough for a JPEG chunk. The noise case begins with the JPEG start marker and
    // finishes with the end marker, so those do not suffice either.
    const Case cases[] = {
        {"PNG", EncodePicture("PNG", 8, 8)},
        {"BMP", EncodePicture("BMP", 8, 8)},
        {"MVG",
         Text(
             "push graphic-context\nviewbox 0 0 8 8\nimage over 0,0 0,0 'input.bin'\npop graphic-context\n")},
        {"SVG", Text("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"8\"/>")},
        {"random bytes", ByteVector{0x3C, 0x91, 0x07, 0xEE, 0x42, 0x00, 0xFF, 0x18, 0x6D, 0xA5, 0x5A, 0x10}},
        {"JPEG start then noise", ByteVector{0xFF, 0xD8, 0xFF, 0xE0, 0x13, 0x37, 0x00, 0x00, 0xFF, 0xD9}},
        {"empty", {}},
    };
    for (const Case& c : cases)
    {
        CLoadedContent content;
        EXPECT_FALSE(
            content.LoadModel(SaveBytes(CChunkFileWriter("xm0").AddJpegPicture("for", c.payload).Bytes())))
            << c.name;
        EXPECT_FALSE(ImageHasPixels(content.store.model.pForeground)) << c.name;
        // The same payload goes into an optional slot of a fresh store. Here the load succeeds and
        // the slot has to stay null.
        CLoadedContent optional;
        EXPECT_TRUE(
            optional.LoadModel(SaveBytes(CChunkFileWriter("xm0").AddJpegPicture("eye", c.payload).Bytes())))
            << c.name;
        EXPECT_EQ(optional.store.model.pEye, nullptr) << c.name;
    }
}

} // namespace
