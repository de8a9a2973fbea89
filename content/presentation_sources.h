// A model file and an optional script file loaded the way the player loads
// them, holding everything the frame renderer's sources point at: the face
// picture composed from the foreground and mask, the model's other
// pictures and control points, the sample pictures, the template blocks,
// the animation block and the voice.
#pragma once

#include "common/win_types.h"
#include "content/content_store.h"
#include "content/data_object_holder.h"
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

    bool HasScript() const { return m_bScript; }
    // What the player object would be given; valid while this object lives.
    const FrameSources& Sources() const { return m_sources; }
    const CContentStore& Store() const { return m_store; }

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
    _VXPCAnimationData* m_pAnimation = nullptr;
    DWORD m_nAnimationSize = 0;
    void* m_pExpressions = nullptr;
    DWORD m_nExpressionSize = 0;
    void* m_pComics = nullptr;
    DWORD m_nComicSize = 0;
};
