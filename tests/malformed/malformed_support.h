// Shared set-up of the malformed-file tests: a private temporary path for
// each test, the check that a load left nothing of its own there, the loads
// themselves with their loaders torn down as the player tears them down, and
// the cut points of a file built chunk by chunk.
#pragma once

#include "content/content_store.h"
#include "content/data_object_holder.h"
#include "content/model_loader.h"
#include "content/script_loader.h"
#include "tests/fixtures/chunk_file_writer.h"
#include "tests/fixtures/scoped_tmpdir.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <string>
#include <system_error>
#include <vector>

class MalformedFileTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        EXPECT_EQ(LeftUnderTemporaryPath(m_tmp.Path()), std::vector<std::string>{})
            << "left under the temporary path";
    }

    std::string SaveBytes(const ByteVector& bytes, const std::string& name = "input.bin") const
    {
        const std::string path = m_tmp.Path() + "/" + name;
        WriteFileBytes(path, bytes);
        return path;
    }

    ScopedTmpDir m_tmp;
};

// A content store with a model or a script loaded into it, as the player
// dialog loads them; the loader is gone (and its run folder with it) by the
// time the test looks at the store.
struct CLoadedContent
{
    CLoadedContent() { store.ResetContent(); }
    ~CLoadedContent() { store.ReleasePictures(); }
    CLoadedContent(const CLoadedContent&) = delete;
    CLoadedContent& operator=(const CLoadedContent&) = delete;

    BOOL LoadModel(const std::string& path)
    {
        CModelLoader loader;
        loader.AttachModel(&store.model);
        return loader.LoadModel(path.c_str());
    }

    BOOL LoadScript(const std::string& path)
    {
        CDataObjectHolder holder;
        holder.AttachData(&store.data);
        CScriptLoader loader;
        loader.AttachTargets(&store.tracks, &store.data);
        return loader.LoadScript(path.c_str());
    }

    int ModelPictures() const
    {
        const FaceModel& m = store.model;
        int count = 0;
        for (const _ZQImage* picture : {m.pForeground, m.pBackground, m.pMask, m.pEye, m.pTeeth, m.pTongue})
            count += picture != nullptr && ImageHasPixels(picture);
        return count;
    }

    CContentStore store;
};

// A chunk file built chunk by chunk that remembers where each chunk starts
// and ends, so that tests can cut it at every boundary of its structure.
class CMappedChunkFile
{
public:
    struct Chunk
    {
        std::string tag;
        size_t start;
        size_t end;
    };

    explicit CMappedChunkFile(const std::string& tag) : m_writer(tag) {}

    // Adds a chunk (or a picture with its mask) through the writer;
    // innerOffsets are payload offsets of fields worth cutting at.
    template <typename Writes>
    CMappedChunkFile& Add(const std::string& tag, Writes add, std::vector<size_t> innerOffsets = {})
    {
        const size_t start = m_writer.Bytes().size();
        add(m_writer);
        const size_t end = m_writer.Bytes().size();
        m_chunks.push_back({tag, start, end});
        for (size_t offset : innerOffsets)
            m_inner.insert(start + kChunkHeaderBytes + offset);
        return *this;
    }

    ByteVector Bytes() const { return m_writer.Bytes(); }
    const std::vector<Chunk>& Chunks() const { return m_chunks; }

    // Every length shorter than the file at which a structure begins or
    // ends, and the lengths one byte either side of those.
    std::vector<size_t> CutPoints() const
    {
        std::set<size_t> marks = m_inner;
        marks.insert({0, 4, kFileHeaderBytes});
        for (const Chunk& chunk : m_chunks)
        {
            for (size_t field = 0; field <= kChunkHeaderBytes; field += 4)
                marks.insert(chunk.start + field);
            marks.insert(chunk.end);
        }
        const size_t size = Bytes().size();
        std::set<size_t> cuts;
        for (size_t mark : marks)
        {
            for (size_t cut : {mark, mark + 1, mark - 1})
            {
                if (cut < size) // mark - 1 of mark 0 wraps past every size
                    cuts.insert(cut);
            }
        }
        return {cuts.begin(), cuts.end()};
    }

    static constexpr size_t kFileHeaderBytes = 8;
    static constexpr size_t kChunkHeaderBytes = 16;

private:
    CChunkFileWriter m_writer;
    std::vector<Chunk> m_chunks;
    std::set<size_t> m_inner;
};

// The bytes with the 32-bit little-endian field at offset replaced.
inline ByteVector WithField(ByteVector bytes, size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes.at(offset + i) = static_cast<uint8_t>(value >> (8 * i));
    return bytes;
}

inline ByteVector Cut(const ByteVector& bytes, size_t length)
{
    return ByteVector(bytes.begin(),
                      bytes.begin() + static_cast<std::ptrdiff_t>(std::min(length, bytes.size())));
}
