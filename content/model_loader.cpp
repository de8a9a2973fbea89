/*
 * Fills an attached FaceModel from a model file in two passes over its chunks. The first pass only
 * notes the last chunk of each picture kind; the second goes back to the start and reads, skipping
 * pictures that a later chunk replaces. AttachModel must come before LoadModel, which otherwise
 * fails at once. A failed foreground, mask or record chunk turns the result FALSE while the walk
 * goes on; another failed picture is dropped and only noted as a problem.
 */
#include "content/model_loader.h"

#include "common/fixed16.h"
#include "common/little_endian.h"
#include "content/chunk_file.h"
#include "content/chunk_file_kind.h"
#include "content/face_model.h"
#include "platform/stop_request.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace
{

// Layout of the 16-bit control-point record of a "ctl" chunk.
constexpr size_t kCtlBoxesOffset = 4;
constexpr size_t kCtlPointsOffset = 28;
constexpr size_t kCtlExtraPointsOffset = 1004;
constexpr size_t kCtlPointBytes = 4;
// These tie the offsets to the structure: the boxes take 28 - 4 = 24 bytes, the points 1004 - 28 =
// 976 bytes (244 points) and the extra points 1012 - 1004 = 8 bytes (2 points).
static_assert(kCtlPointsOffset - kCtlBoxesOffset == sizeof(_VXPCControlPoint::boxes));
static_assert(kCtlPointsOffset + kControlPointCount * kCtlPointBytes == kCtlExtraPointsOffset);
static_assert(kCtlExtraPointsOffset + kExtraPointCount * kCtlPointBytes == kCtlRecordBytes);

// The cast to int16_t keeps the sign: the bytes FF FF become -1, not 65535.
VXPCPoint PointFrom16(const BYTE* record)
{
    return VXPCPoint{Fixed16FromInt(static_cast<int16_t>(LoadLE16(record))),
                     Fixed16FromInt(static_cast<int16_t>(LoadLE16(record + 2)))};
}

// The picture chunk kinds, in the order of m_lastPicture.
constexpr const char* kPictureTags[] = {"for", "msk", "bak", "eye", "tee", "ton"};
// From here on the kinds a still face does not show.
constexpr size_t kFirstInnerPicture = 3;

// The index found is also the index into m_lastPicture; -1 means the chunk is not a picture and
// must not be used as one.
int PictureKind(const ChunkHeader& header)
{
    for (size_t kind = 0; kind < std::size(kPictureTags); ++kind)
    {
        if (ChunkTagIs(header.szTag, kPictureTags[kind]))
            return int(kind);
    }
    return -1;
}

} // namespace

CModelLoader::CModelLoader() : m_pModel(nullptr)
{
}

CModelLoader::~CModelLoader() = default;

// Pictures the model still owns must be released before this call, since their pointers are
// overwritten. The control points are left as they are. A null model detaches the loader.
BOOL CModelLoader::AttachModel(FaceModel* model)
{
    m_pModel = model;
    if (!m_pModel)
        return TRUE;
    m_pModel->pForeground = nullptr;
    m_pModel->pBackground = nullptr;
    m_pModel->pMask = nullptr;
    m_pModel->pEye = nullptr;
    m_pModel->pTeeth = nullptr;
    m_pModel->pTongue = nullptr;
    // The feed reads these records whether or not the file has them.
    std::memset(m_pModel->terData, 0, sizeof(m_pModel->terData));
    std::memset(&m_pModel->postCrop, 0, sizeof(m_pModel->postCrop));
    std::memset(m_pModel->erpData, 0, sizeof(m_pModel->erpData));
    std::memset(m_pModel->attributes, 0, sizeof(m_pModel->attributes));
    m_pModel->bPostCrop = FALSE;
    m_pModel->bErpData = FALSE;
    m_pModel->bCtfFlag = FALSE;
    return TRUE;
}

BOOL CModelLoader::LoadModel(const char* path)
{
    m_problems.Clear();
    m_bFileRead = false;
    if (!m_pModel)
        return FALSE;
    CChunkFile file;
    std::string strWhy;
    if (!OpenChunkFileOfKind(file, path, {ChunkFileKind::Model}, &strWhy))
    {
        m_problems.AddFileProblem(strWhy);
        return FALSE;
    }
    m_bFileRead = true;
    file.SetBudget(m_budget);

    // The mask stays: a later "msk" chunk overwrites its picture.
    ReleasePictureSlot(m_pModel->pForeground);
    ReleasePictureSlot(m_pModel->pBackground);
    ReleasePictureSlot(m_pModel->pTeeth);
    ReleasePictureSlot(m_pModel->pEye);
    ReleasePictureSlot(m_pModel->pTongue);
    // The flags drop here, but the bytes of postCrop and erpData stay. The attributes and control
    // points also keep their values until a chunk replaces them.
    m_pModel->bPostCrop = FALSE;
    m_pModel->bErpData = FALSE;
    m_pModel->bCtfFlag = FALSE;
    std::memset(m_pModel->terData, 0, sizeof(m_pModel->terData));

    BOOL result = TRUE;
    const int count = file.GetChunkCount();
    // Must run before the walk: CountsAsPicture compares against the numbers stored here, and the
    // file is left back at the first chunk.
    FindCountingPictures(file, count);
    for (int i = 0; i < count; ++i)
    {
        m_nChunk = i + 1;
        m_nChunkOffset = file.GetPosition();
        if (StopRequested())
        {
            m_problems.AddChunkProblem(m_nChunk, nullptr, m_nChunkOffset, "stopped");
            return FALSE;
        }
        // Taken before the header is read, because the read moves the position. With 10 bytes
        // left, the problem text says 10 of 16 bytes.
        const uint64_t left = file.Remaining();
        ChunkHeader header;
        if (!file.ReadChunkHeader(&header))
        {
            m_problems.AddChunkProblem(m_nChunk, nullptr, m_nChunkOffset,
                                       "the file ends, but its header counts " + std::to_string(count) +
                                           " chunks");
            return FALSE;
        }
        // A header cut short is still read, as the rest of it were zero.
        if (left < sizeof(header))
            m_problems.AddChunkProblem(m_nChunk, nullptr, m_nChunkOffset, CutHeaderText(left));
        // Drops any older reason, so that FailureText reports this chunk's own failure.
        file.ClearFailure();
        // The kind is tested first because CountsAsPicture uses it as an array index, and -1 would
        // fall outside the array.
        if (PictureKind(header) >= 0 && !CountsAsPicture(header, m_nChunk))
        {
            file.SkipPicture(&header);
            continue;
        }
        if (!ReadChunk(file, header))
        {
            // The failure is remembered and the loop goes on, so later chunks still reach the
            // model.
            result = FALSE;
            m_problems.AddChunkProblem(m_nChunk, &header, m_nChunkOffset, FailureText(file));
        }
    }
    return result;
}

// Each picture chunk overwrites the entry of its kind: with "eye" chunks at 2 and 5, the entry
// becomes 2, then 5, and only chunk 5 is decoded. A kind the file lacks stays 0, which matches no
// chunk number.
void CModelLoader::FindCountingPictures(CChunkFile& file, int count)
{
    static_assert(std::size(kPictureTags) == std::size(decltype(m_lastPicture){}));
    std::fill(std::begin(m_lastPicture), std::end(m_lastPicture), 0);
    const uint64_t start = file.GetPosition();
    for (int i = 0; i < count; ++i)
    {
        ChunkHeader header;
        // A file that ends early just ends this pass; LoadModel meets the same spot again and
        // reports it.
        if (!file.ReadChunkHeader(&header))
            break;
        const int kind = PictureKind(header);
        if (kind < 0)
        {
            file.SkipChunk(&header);
            continue;
        }
        // Pictures are stepped over with SkipPicture both here and in LoadModel, so that a number
        // means the same chunk in both passes.
        file.SkipPicture(&header);
        m_lastPicture[kind] = i + 1;
    }
    // Failures of this pass are forgotten with the return to the start, as the real read decides
    // what is reported.
    file.Seek(static_cast<int64_t>(start), CFile::begin);
    file.ClearFailure();
}

// The header must be that of a picture chunk. With m_bFaceOnly, kinds 3 to 5 ("eye", "tee", "ton")
// are refused even when they are the last of their kind.
bool CModelLoader::CountsAsPicture(const ChunkHeader& header, int nChunk) const
{
    const int kind = PictureKind(header);
    if (m_bFaceOnly && size_t(kind) >= kFirstInnerPicture)
        return false;
    return m_lastPicture[kind] == nChunk;
}

_ZQImage* CModelLoader::GetForeground()
{
    return m_pModel ? EnsurePictureSlot(m_pModel->pForeground) : nullptr;
}

// An unknown tag is skipped and counts as success, so extra chunk kinds do not turn the load
// FALSE.
BOOL CModelLoader::ReadChunk(CChunkFile& file, const ChunkHeader& header)
{
    FaceModel& model = *m_pModel;
    const char(&tag)[4] = header.szTag;
    if (ChunkTagIs(tag, "for"))
        return file.ReadJpegPicture(&header, EnsurePictureSlot(model.pForeground));
    if (ChunkTagIs(tag, "msk"))
        return file.ReadJpegPicture(&header, EnsurePictureSlot(model.pMask));
    if (ChunkTagIs(tag, "bak"))
        ReadOptionalPicture(file, header, model.pBackground);
    else if (ChunkTagIs(tag, "eye"))
        ReadOptionalPicture(file, header, model.pEye);
    else if (ChunkTagIs(tag, "tee"))
        ReadOptionalPicture(file, header, model.pTeeth);
    else if (ChunkTagIs(tag, "ton"))
        ReadOptionalPicture(file, header, model.pTongue);
    else if (ChunkTagIs(tag, "psc"))
    {
        if (!file.ReadChunkData(&header, &model.postCrop, sizeof(model.postCrop)))
            return FALSE;
        // Set only after the read succeeded, so a failed record is not marked as present.
        model.bPostCrop = TRUE;
    }
    else if (ChunkTagIs(tag, "erp"))
    {
        if (!file.ReadChunkData(&header, model.erpData, sizeof(model.erpData)))
            return FALSE;
        model.bErpData = TRUE;
    }
    else if (ChunkTagIs(tag, "ctf"))
    {
        const BOOL read = file.ReadChunkData(&header, &model.ctrlPoints, sizeof(model.ctrlPoints));
        // nKind lies inside the record just read, so it has to be set after the read, or the
        // file's bytes would replace it.
        model.ctrlPoints.nKind = 2;
        if (header.dwInfo == 1)
            model.bCtfFlag = TRUE;
        return read;
    }
    else if (ChunkTagIs(tag, "ctl"))
        return ReadControlPoints16(file, header);
    else if (ChunkTagIs(tag, "ter"))
        return file.ReadChunkData(&header, model.terData, sizeof(model.terData));
    else if (ChunkTagIs(tag, "att"))
        return file.ReadChunkData(&header, model.attributes, sizeof(model.attributes));
    else
        file.SkipChunk(&header);
    return TRUE;
}

// A picture whose chunk failed is dropped, so the feed sees none; the load
// goes on, and the loss is told.
void CModelLoader::ReadOptionalPicture(CChunkFile& file, const ChunkHeader& header, _ZQImage*& slot)
{
    _ZQImage* picture = EnsurePictureSlot(slot);
    // Of the four tags that come here, only "bak" is limited to JPEG; the others may also be raw.
    const BOOL read = PictureReadOf(ChunkFileKind::Model, header.szTag) == PictureRead::JpegOnly
                          ? file.ReadJpegPicture(&header, picture)
                          : file.ReadPicture(&header, picture);
    if (read)
        return;
    ReleasePictureSlot(slot);
    m_problems.AddChunkProblem(m_nChunk, &header, m_nChunkOffset,
                               FailureText(file) + "; the picture is left out");
}

// The 16-bit record carries whole-number points; each becomes v.0 in Fixed16.
BOOL CModelLoader::ReadControlPoints16(CChunkFile& file, const ChunkHeader& header)
{
    // The record is read into a local buffer first, so a failed read leaves the model's control
    // points as they were. Its first four bytes are not used, and nKind keeps its value.
    BYTE record[kCtlRecordBytes] = {};
    if (!file.ReadChunkData(&header, record, sizeof(record)))
        return FALSE;
    _VXPCControlPoint& points = m_pModel->ctrlPoints;
    std::memcpy(points.boxes, record + kCtlBoxesOffset, sizeof(points.boxes));
    // Point 3, for example, is read at 28 + 3 * 4 = byte 40.
    for (int i = 0; i < kControlPointCount; ++i)
        points.points[i] = PointFrom16(record + kCtlPointsOffset + static_cast<size_t>(i) * kCtlPointBytes);
    for (int i = 0; i < kExtraPointCount; ++i)
        points.extraPoints[i] =
            PointFrom16(record + kCtlExtraPointsOffset + static_cast<size_t>(i) * kCtlPointBytes);
    return TRUE;
}
