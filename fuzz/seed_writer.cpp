// Writes the starting corpus of every fuzz target: small well-formed files
// of each kind, so that fuzzing starts from inputs that reach deep into the
// readers instead of from nothing.
//   seed_writer <source folder> <corpus folder>
// makes <corpus folder>/<target>/<seed> for each target.
#include "codec/delta_codec_params.h"
#include "common/little_endian.h"
#include "tests/codec/amr_test_stream.h"
#include "tests/fixtures/adif_test_stream.h"
#include "tests/fixtures/chunk_file_writer.h"
#include "tests/render/face_fixture.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace
{

namespace fs = std::filesystem;

// Builds small inputs in memory, from fixed values, Pattern's repeatable bytes and a few audio
// fixtures, and writes each as a file in its target's folder. Each group function lays its bytes
// out in the order the matching target or loader reads them, so a change to a target's input
// layout needs the same change here. Everything goes through Seed, which also copies model and
// script files to the other targets that read them. main sets g_corpus before it calls the groups,
// because each output path starts from it.
constexpr uint32_t kCodecDelta = 1;
constexpr uint32_t kCodecCelp = 2;
constexpr uint32_t kCodecMusic = 3;
constexpr uint32_t kCodecAmr = 4;
constexpr size_t kCelpFrameBytes = 18;
// Seeds stay small: the fuzzer grows what it needs.
constexpr size_t kAacSeedBytes = 2048;

// Set once by main; while it is empty, seeds would land in folders under the working directory.
fs::path g_corpus;

// Model and script seeds also seed the tool, which reads both.
void Seed(const std::string& target, const std::string& name, const ByteVector& bytes);

// Replaces a seed of the same name but removes no others, so a renamed seed leaves its old file
// behind. A stream that failed to open ignores the write and stays failed, so the one test after
// the write catches that too.
void SeedOne(const std::string& target, const std::string& name, const ByteVector& bytes)
{
    const fs::path folder = g_corpus / target;
    fs::create_directories(folder);
    std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out)
    {
        std::fprintf(stderr, "seed_writer: cannot write %s\n", (folder / name).c_str());
        std::exit(1);
    }
}

// A model seed lands in three folders and a script seed in two. Both kinds share the
// fuzz_tool_commands folder, so their names must differ or the later one overwrites the earlier;
// the .vxm and .vxs endings see to that.
void Seed(const std::string& target, const std::string& name, const ByteVector& bytes)
{
    SeedOne(target, name, bytes);
    if (target == "fuzz_model_load" || target == "fuzz_script_load")
        SeedOne("fuzz_tool_commands", name, bytes);
    if (target == "fuzz_model_load")
        SeedOne("fuzz_thumbnail", name, bytes);
}

// A file that cannot be opened yields no bytes, so missing and empty files take the same exit. The
// cut at limit takes no notice of the format and may fall inside an audio frame.
ByteVector ReadFile(const fs::path& path, size_t limit)
{
    std::ifstream in(path, std::ios::binary);
    ByteVector bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty())
    {
        std::fprintf(stderr, "seed_writer: cannot read %s\n", path.c_str());
        std::exit(1);
    }
    if (bytes.size() > limit)
        bytes.resize(limit);
    return bytes;
}

// A linear congruential generator whose unsigned arithmetic wraps at 32 bits, so a size and seed
// give the same bytes on every run. Bits 16 to 23 are taken because the low bits repeat after
// short periods. Seed 1 becomes 1103527590, and its first byte is 0xC6.
ByteVector Pattern(size_t size, uint32_t seed)
{
    ByteVector out(size);
    for (uint8_t& byte : out)
    {
        seed = seed * 1103515245u + 12345u;
        byte = static_cast<uint8_t>(seed >> 16);
    }
    return out;
}

// The record starts zeroed, so a field not set here stays 0. dataSize has to match the codes
// stored with the record; the callers pass 64 and 48 for patterns of those lengths.
ByteVector DeltaParams(int32_t rate, int32_t codeBits, int32_t uniform, int32_t runLength,
                       uint16_t outputBits, int32_t dataSize, int32_t sampleCount)
{
    DeltaCodecParams params{};
    params.sampleRate = rate;
    params.codeBits = codeBits;
    params.uniformAdaptation = uniform;
    params.runLength = runLength;
    params.outputBits = outputBits;
    params.dataSize = dataSize;
    params.sampleCount = sampleCount;
    return RecordBytes(params);
}

ByteVector Concat(ByteVector a, const ByteVector& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The body is built first because the RIFF size counts everything after itself, padding included.
// For 101 bytes of 8-bit mono the body is 4 + 24 + 12 + 109 + 1 = 150 bytes and the file 158.
ByteVector Wav(uint16_t channels, uint32_t rate, uint16_t bits, const ByteVector& data, size_t fmtBytes = 16)
{
    ByteVector fmt;
    AppendLE16(fmt, 1);
    AppendLE16(fmt, channels);
    AppendLE32(fmt, rate);
    // Bytes per sample frame: 16-bit stereo gives 4, so 44100 Hz makes 176400 bytes per second.
    const uint16_t align = static_cast<uint16_t>(channels * bits / 8);
    AppendLE32(fmt, rate * align);
    AppendLE16(fmt, align);
    AppendLE16(fmt, bits);
    // At 40 the fmt chunk gains 24 zero bytes while its format tag stays 1. A value below 16 would
    // cut off fields already written.
    fmt.resize(fmtBytes, 0);
    ByteVector body;
    AppendBytes(body, "WAVE", 4);
    AppendBytes(body, "fmt ", 4);
    AppendLE32(body, static_cast<uint32_t>(fmt.size()));
    body = Concat(body, fmt);
    // A LIST chunk with nothing but its type, which a reader has to step over to reach the data.
    AppendBytes(body, "LIST", 4);
    AppendLE32(body, 4);
    AppendBytes(body, "INFO", 4);
    AppendBytes(body, "data", 4);
    AppendLE32(body, static_cast<uint32_t>(data.size()));
    body = Concat(body, data);
    // RIFF chunks are padded to an even length; the pad byte is not part of the data size written
    // above.
    if (data.size() & 1)
        body.push_back(0);
    ByteVector file;
    AppendBytes(file, "RIFF", 4);
    AppendLE32(file, static_cast<uint32_t>(body.size()));
    return Concat(file, body);
}

void ModelSeeds()
{
    const ByteVector fore = SolidJpeg(16, 12, 40, 80, 160);
    const ByteVector mask = GreyJpeg(16, 12, 200);
    ByteVector points;
    // Writes 506 values, 1012 bytes, from -300 to 3235. The cast wraps negatives, so -300 is
    // stored as 0xFED4, which reads back as -300 in a signed 16-bit field.
    for (int i = 0; i < 1012 / 2; ++i)
        AppendLE16(points, static_cast<uint16_t>(i * 7 - 300));
    Seed("fuzz_model_load", "full.vxm",
         CChunkFileWriter("xm0")
             .AddJpegPictureWithMask("for", fore, mask)
             .AddJpegPicture("msk", mask)
             .AddJpegPicture("bak", SolidJpeg(8, 8, 1, 2, 3))
             .AddRawPicture("eye", 2, 2, 0, Pattern(16, 1))
             .AddRawPicture("tee", 3, 1, 1, Pattern(12, 2))
             .AddJpegPicture("ton", SolidJpeg(4, 4, 9, 9, 9))
             .AddChunk("psc", 0, Pattern(116, 3))
             .AddChunk("erp", 0, Pattern(16, 4))
             .AddChunk("ctf", 1, Pattern(1996, 5))
             .AddChunk("ctl", 0, points)
             .AddChunk("ter", 0, Pattern(12, 6))
             .AddChunk("att", 0, Pattern(128, 7))
             .AddChunk("thm", 0, Pattern(9, 8))
             .Bytes());
    Seed("fuzz_model_load", "raw.vxm",
         CChunkFileWriter("xm0")
             .AddRawPicture("eye", 4, 2, 2, Pattern(20, 9))
             .AddRawPicture("ton", 1, 1, 5, {7, 0, 0, 0})
             .Bytes());
    // A file without chunks, its tag in capitals where the other model seeds use small letters.
    Seed("fuzz_model_load", "empty.vxm", CChunkFileWriter("XM0").Bytes());
}

void ScriptSeeds(const fs::path& source)
{
    ByteVector weights;
    for (int i = 0; i < 4; ++i)
        AppendLE16(weights, static_cast<uint16_t>(100 + i));
    ByteVector comic = Pattern(7288, 11);
    CChunkFileWriter keys("xs0");
    keys.AddChunk("awt", 0, weights);
    // The second record's first value is 40 * track, so track 0 gets two records that both start
    // with 0, and track 5 gets 0 and 200.
    for (int track = 0; track < 6; ++track)
        keys.AddKeyTrack(track, 20, {KeyRecord(0, 1, 2, 3, 4), KeyRecord(40 * track, -5, 6)});
    // Track 1 gets a second chunk, whose single record is 7 bytes long instead of 20.
    keys.AddKeyTrack(1, 7, {Pattern(7, 12)});
    keys.AddChunk("exp", 0, Pattern(656, 13)).AddChunk("com", 0, comic).AddChunk("thm", 0, {1, 2, 3});
    Seed("fuzz_script_load", "keys.vxs", keys.Bytes());

    Seed("fuzz_script_load", "samples.vxs",
         CChunkFileWriter("xs0")
             .AddRawPicture("smp", 3, 2, 1, Pattern(18, 14), 0)
             .AddJpegPicture("smp", SolidJpeg(20, 10, 5, 6, 7), 1)
             .AddRawPicture("smp", 2, 2, 0, Pattern(16, 15), 255)
             .Bytes());
    // A sample taller than the fitting limit, so the resampler runs.
    Seed("fuzz_script_load", "large_sample.vxs",
         CChunkFileWriter("xs0").AddJpegPicture("smp", SolidJpeg(8, 1100, 200, 100, 50), 2).Bytes());

    const ByteVector codes = Pattern(64, 16);
    for (int bits = 1; bits <= 4; ++bits)
    {
        for (int runLength = 0; runLength <= 1; ++runLength)
        {
            // One and two code bits go with 8-bit output, three and four with 16-bit, and odd
            // counts set uniformAdaptation. The 64 bytes are 512 one-bit or 128 four-bit codes,
            // against 300 samples declared.
            const ByteVector params =
                DeltaParams(8000, bits, bits & 1, runLength, bits <= 2 ? 8 : 16, 64, 300);
            Seed("fuzz_script_load",
                 "delta" + std::to_string(bits) + "_" + std::to_string(runLength) + ".vxs",
                 CChunkFileWriter("xs0").AddVoice(kCodecDelta, codes, params).Bytes());
        }
    }
    // 59 bytes: three whole frames and 5 bytes of a fourth.
    Seed("fuzz_script_load", "celp.vxs",
         CChunkFileWriter("xs0").AddVoice(kCodecCelp, Pattern(3 * kCelpFrameBytes + 5, 17)).Bytes());
    // These modes have frames of different lengths, so a reader must take each length from the
    // frame's own header.
    Seed("fuzz_script_load", "amr.vxs",
         CChunkFileWriter("xs0")
             .AddVoice(kCodecAmr, AmrFile(Concatenate(EncodeAmrFrames({MR475, MR122, MR795}))))
             .Bytes());
    Seed(
        "fuzz_script_load", "music.vxs",
        CChunkFileWriter("xs0")
            .AddVoice(kCodecMusic, ReadFile(source / "tests/fixtures/aac/tone_mono_22050.aac", kAacSeedBytes))
            .Bytes());
}

void WaveSeeds()
{
    // Each data size is a whole number of sample frames: 400 bytes of 16-bit stereo are 100 of
    // them.
    Seed("fuzz_wave_load", "mono16_8000.wav", Wav(1, 8000, 16, Pattern(200, 20)));
    Seed("fuzz_wave_load", "stereo16_44100.wav", Wav(2, 44100, 16, Pattern(400, 21)));
    Seed("fuzz_wave_load", "mono8_11025.wav", Wav(1, 11025, 8, Pattern(101, 22)));
    Seed("fuzz_wave_load", "extensible.wav", Wav(2, 48000, 16, Pattern(64, 23), 40));
}

void CodecSeeds(const fs::path& source)
{
    const ByteVector codes = Pattern(48, 30);
    for (int bits = 1; bits <= 4; ++bits)
    {
        for (int runLength = 0; runLength <= 1; ++runLength)
        {
            // The target copies the record off the front and takes the rest as codes. dataSize
            // equals the 48 code bytes, so the target's clamp leaves it alone. Here runLength also
            // picks the adaptation and the output width.
            Seed("fuzz_delta_decode", "delta" + std::to_string(bits) + "_" + std::to_string(runLength),
                 Concat(DeltaParams(8000, bits, runLength, runLength, runLength ? 8 : 16, 48, 400), codes));
        }
    }
    Seed("fuzz_celp_decode", "frames", Pattern(5 * kCelpFrameBytes, 31));
    Seed("fuzz_celp_decode", "silence", ByteVector(2 * kCelpFrameBytes, 0));

    Seed("fuzz_amr_convert", "modes.amr",
         AmrFile(Concatenate(EncodeAmrFrames({MR475, MR515, MR59, MR67, MR74, MR795, MR102, MR122}))));
    ByteVector noData = AmrFile({});
    noData.push_back(0x7C); // frame type 15, no payload
    noData.push_back(0x44); // frame type 8, comfort noise
    // The comfort noise payload, 5 bytes after its header. The type 15 frame before it has none,
    // so a reader must take the very next byte as a header.
    noData.resize(noData.size() + 5, 0x5A);
    Seed("fuzz_amr_convert", "special.amr", noData);

    Seed("fuzz_music_convert", "mono.aac",
         ReadFile(source / "tests/fixtures/aac/tone_mono_22050.aac", kAacSeedBytes));
    Seed("fuzz_music_convert", "stereo.aac",
         ReadFile(source / "tests/fixtures/aac/tone_stereo_44100.aac", kAacSeedBytes));
    Seed("fuzz_music_convert", "stereo.adif", MakeAdifTestStream(22050, 2, 0.2, "seed").bytes);
}

// Arguments separated by zero bytes, as the command-line target splits them.
template <size_t N> ByteVector Arguments(const char (&text)[N])
{
    // N counts the literal's closing zero. Kept, it would end the last argument and make the
    // target add an empty one. The length comes from the array type, so the zeros inside survive.
    return ByteVector(text, text + N - 1);
}

void CommandLineSeeds()
{
    // A digit from 0 to 7 straight after \0 would join the octal escape and lose the separator, so
    // no argument here may start with one.
    Seed("fuzz_command_line", "files_and_flags",
         Arguments("-loop\0--PLAY\0-url:http://example.org/%s\0/home/a/model.vxm\0b.VXS\0c.pak\0d.bin"));
    // Forms close to the accepted ones: an option without its value, an extension on a folder, an
    // extension with no name before it, and bare dashes.
    Seed("fuzz_command_line", "near_misses", Arguments("/url:x\0-url\0plain\0dir.vxm/file\0.vxs\0--\0-"));
}

// The rig target reads control points, the picture's width and height
// (16-bit), six picture sizes (32-bit), a key count and keys of a time and
// four values, then six track weights.
void RigSeeds()
{
    const _VXPCControlPoint points = FixtureControlPoints();
    ByteVector seed(reinterpret_cast<const uint8_t*>(&points), reinterpret_cast<const uint8_t*>(&points + 1));
    // Appends raw memory in the machine's own byte order, which suits the rig target because it
    // copies its fields out the same way.
    const auto append = [&seed](const void* p, size_t n)
    { seed.insert(seed.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n); };
    const uint16_t size[2] = {kFixtureWidth, kFixtureHeight};
    append(size, sizeof(size));
    const int32_t pictures[6] = {40, 40, 100, 40, 80, 40};
    append(pictures, sizeof(pictures));
    constexpr uint8_t kKeys = 12;
    // The count must match the keys that follow, or the target would take weights for keys. It
    // deals them round six tracks, so track 0 gets keys 0 and 6, at times 0 and 1800.
    seed.push_back(kKeys);
    for (int k = 0; k < kKeys; ++k)
    {
        const int32_t time = k * 300;
        const int16_t values[4] = {static_cast<int16_t>(k * 97 % 1000),
                                   static_cast<int16_t>(k * 31 % 2000 - 1000), static_cast<int16_t>(k * 5),
                                   0};
        append(&time, sizeof(time));
        append(values, sizeof(values));
    }
    const int16_t weights[6] = {255, 255, 255, 128, 255, 255};
    // The seed ends here, so the target finds no bytes for mouth shapes or expression templates.
    append(weights, sizeof(weights));
    Seed("fuzz_face_rig", "fixture_face", seed);
}

// The renderer target reads a flag byte, landmark moves (a count, then
// index, dx, dy), an anchor and a pupil, keys of a track, a 16-bit time and
// four values, six weights, then a comic and an expression template.
void RenderSeeds()
{
    // 0x0E sets bits 1 to 3: pictures, comic and expression, with landmarks moved rather than raw.
    // Two moves follow; the target divides offsets by 4, so 8 moves y by 2 and 248, read as -8, by
    // -2.
    ByteVector seed = {0x0E, 2, 62, 0, 8, 66, 0, 248};
    // The render target assembles integers low byte first, so this copy of memory matches it on a
    // little-endian machine.
    const auto append = [&seed](const void* p, size_t n)
    { seed.insert(seed.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n); };
    const int32_t anchorAndPupil[4] = {10 << 16, 20 << 16, 0, 0};
    append(anchorAndPupil, sizeof(anchorAndPupil));
    constexpr int16_t kKeys[][6] = {{0, 0, 0, 0, 0, 0},       {0, 400, 900, -500, 0, 0},
                                    {1, 300, 1000, 0, 0, 0},  {2, 200, 800, -300, 0, 0},
                                    {3, 500, 80, 40, -30, 0}, {4, 100, 0, 700, 200, 0},
                                    {5, 250, 0, 2, 0, 0}};
    seed.push_back(static_cast<uint8_t>(std::size(kKeys)));
    for (const auto& key : kKeys)
    {
        // The target reads the track as one byte and the other five numbers as 16 bits, so a key
        // takes 11 bytes; a 16-bit track would shift all that follows.
        seed.push_back(static_cast<uint8_t>(key[0]));
        append(&key[1], 5 * sizeof(int16_t));
    }
    const int16_t weights[6] = {255, 255, 255, 200, 255, 128};
    append(weights, sizeof(weights));
    // Must be as long as the target's comic template, or the expression after it would be read
    // from the wrong offset. The target adds the 4-byte prefix itself.
    ByteVector comic(7288, 0);
    const int32_t fields[5] = {0, 1000, 500, 700, 0};
    std::memcpy(comic.data(), fields, sizeof(fields));
    const char text[] = "A caption in a balloon.";
    // The text follows the five 32-bit fields, 20 bytes in, and sizeof copies its closing zero as
    // well.
    std::memcpy(comic.data() + 20, text, sizeof(text));
    seed.insert(seed.end(), comic.begin(), comic.end());
    ByteVector expression(656, 0);
    for (size_t i = 32; i < 304; ++i)
        expression[i] = static_cast<uint8_t>(i * 7);
    seed.insert(seed.end(), expression.begin(), expression.end());
    Seed("fuzz_render", "layers", seed);

    const _VXPCControlPoint points = FixtureControlPoints();
    // Bits 0 and 1: raw control points, with pictures and no templates. The input ends after the
    // points, so the key count and weights read as zero and only the target's four fixed times are
    // drawn.
    ByteVector raw = {0x03};
    raw.insert(raw.end(), reinterpret_cast<const uint8_t*>(&points),
               reinterpret_cast<const uint8_t*>(&points + 1));
    Seed("fuzz_render", "raw_points", raw);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: seed_writer <source folder> <corpus folder>\n");
        // Status 2 marks wrong usage; a failed read or write exits with 1.
        return 2;
    }
    const fs::path source = argv[1];
    g_corpus = argv[2];
    ModelSeeds();
    ScriptSeeds(source);
    WaveSeeds();
    CodecSeeds(source);
    CommandLineSeeds();
    RigSeeds();
    RenderSeeds();
    return 0;
}
