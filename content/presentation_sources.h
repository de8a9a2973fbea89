// The one way a model file and an optional script file are loaded as the
// player loads them, outside the player's dialog (which keeps its own
// members and hands them to the same block fetch): the voice decoded, and
// everything the frame renderer's sources point at held with the bytes of
// each block: the face picture composed from the foreground and mask, the
// model's other pictures and control points, the sample pictures, the
// template blocks, the animation block and the voice.
#pragma once

#include "common/win_types.h"
#include "content/content_store.h"
#include "content/data_object_holder.h"
#include "content/load_problem.h"
#include "content/model_loader.h"
#include "content/script_loader.h"
#include "image/zq_image.h"
#include "render/frame_renderer.h"

#include <string>

class CPresentationSources
{
public:
    CPresentationSources();
    ~CPresentationSources();

    CPresentationSources(const CPresentationSources&) = delete;
    CPresentationSources& operator=(const CPresentationSources&) = delete;

    // Loads the model and, when strScriptPath is not empty, the script.
    // False when the model gives no face or a file cannot be read; Error()
    // then says why, about the file ErrorPath().
    bool Load(const std::string& strModelPath, const std::string& strScriptPath);
    const std::string& Error() const { return m_strError; }
    const std::string& ErrorPath() const { return m_strErrorPath; }

    // For a still face alone (no script): the model's eye, teeth and tongue
    // are not decoded. Before Load.
    void SetFacePicturesOnly(bool bFaceOnly) { m_modelLoader.SetFacePicturesOnly(bFaceOnly); }

    bool HasScript() const { return m_bScript; }
    // What the player object would be given, with the bytes of each block;
    // valid while this object lives.
    const FrameSources& Sources() const { return m_sources; }
    const CContentStore& Store() const { return m_store; }
    // The blocks left out because their records did not fit their sizes;
    // the presentation plays without them.
    const CLoadProblems& BlockProblems() const { return m_blockProblems; }

    // The model or the script file alone read into the store by its loader,
    // for a reader of the loaded records; the loader's result.
    bool ReadModel(const std::string& strPath);
    bool ReadScript(const std::string& strPath);

private:
    bool LoadModel(const std::string& strPath);
    bool LoadScript(const std::string& strPath);
    void Release();

    void SetError(const std::string& strPath, const std::string& strText);

    std::string m_strError;
    std::string m_strErrorPath;
    bool m_bScript = false;
    FrameSources m_sources;
    CModelLoader m_modelLoader;
    CDataObjectHolder m_holder;
    // The store goes first, so the run folder is empty when the script
    // loader's destructor removes it.
    CScriptLoader m_scriptLoader;
    CContentStore m_store;
    _ZQImage m_face{};
    CLoadProblems m_blockProblems;
    _VXPCAnimationData* m_pAnimation = nullptr;
    DWORD m_nAnimationSize = 0;
    void* m_pExpressions = nullptr;
    DWORD m_nExpressionSize = 0;
    void* m_pComics = nullptr;
    DWORD m_nComicSize = 0;
    // The bytes each block holds.
    DWORD m_nAnimationBytes = 0;
    DWORD m_nExpressionBytes = 0;
    DWORD m_nComicBytes = 0;
};
