// Reads a character model file ("xm0") into a FaceModel.
#pragma once

#include "common/win_types.h"
#include "content/load_budget.h"
#include "content/load_problem.h"
#include "image/zq_image.h"

struct ChunkHeader;
class CChunkFile;
struct FaceModel;

// Size of the 16-bit control-point record of a "ctl" chunk.
inline constexpr DWORD kCtlRecordBytes = 1012;

class CModelLoader
{
public:
    CModelLoader();
    virtual ~CModelLoader();

    CModelLoader(const CModelLoader&) = delete;
    CModelLoader& operator=(const CModelLoader&) = delete;

    // Remembers the model, empties its picture slots (nothing is freed) and
    // clears its small records. Always TRUE.
    BOOL AttachModel(FaceModel* model);
    // Reads the model's chunks. FALSE for a missing file, a wrong tag, a
    // missing chunk header or a failed foreground, mask or record chunk;
    // the chunks read until then stay in the model.
    BOOL LoadModel(const char* path);
    // The foreground picture, an empty record when the model has none.
    _ZQImage* GetForeground();

    // What the last LoadModel left out or stopped at, in file order. The
    // result of LoadModel stays as it was; a TRUE load may still have
    // dropped an optional picture, which is told here.
    const CLoadProblems& GetProblems() const { return m_problems; }
    // Whether the last LoadModel found a model file (it opened and carries
    // the model tag), whatever became of its chunks.
    bool FileRead() const { return m_bFileRead; }
    // The ceilings each load starts from; tests lower them.
    void SetBudget(const CLoadBudget& budget) { m_budget = budget; }
    // With bFaceOnly, loads decode only the pictures the still face is made
    // of (foreground, mask, background) and leave the eye, teeth and tongue
    // out.
    void SetFacePicturesOnly(bool bFaceOnly) { m_bFaceOnly = bFaceOnly; }

private:
    // For each picture kind, the number of the last chunk of that kind: the
    // only one of them that counts, as each replaces the one before.
    void FindCountingPictures(CChunkFile& file, int count);
    // Whether the picture chunk numbered nChunk is decoded.
    bool CountsAsPicture(const ChunkHeader& header, int nChunk) const;
    BOOL ReadChunk(CChunkFile& file, const ChunkHeader& header);
    BOOL ReadControlPoints16(CChunkFile& file, const ChunkHeader& header);
    void ReadOptionalPicture(CChunkFile& file, const ChunkHeader& header, _ZQImage*& slot);

    FaceModel* m_pModel;
    CLoadProblems m_problems;
    CLoadBudget m_budget;
    bool m_bFileRead = false;
    bool m_bFaceOnly = false;
    int m_lastPicture[6] = {};
    // The chunk being read, for the problems it may cause.
    int m_nChunk = 0;
    uint64_t m_nChunkOffset = 0;
};
