// Reads a character model file ("xm0") into a FaceModel.
#pragma once

#include "common/win_types.h"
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

private:
    BOOL ReadChunk(CChunkFile& file, const ChunkHeader& header);
    BOOL ReadControlPoints16(CChunkFile& file, const ChunkHeader& header);

    FaceModel* m_pModel;
};
