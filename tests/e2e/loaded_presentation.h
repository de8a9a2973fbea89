// A model or script file loaded by the player's own loaders into a content
// store, for comparing what the tool wrote or printed with what the player
// reads.
#pragma once

#include "content/content_store.h"
#include "content/model_loader.h"
#include "content/script_loader.h"

#include <string>

struct CLoadedModel
{
    explicit CLoadedModel(const std::string& path)
    {
        store.ResetContent();
        loader.AttachModel(&store.model);
        loaded = loader.LoadModel(path.c_str()) != FALSE;
    }
    ~CLoadedModel() { store.ReleasePictures(); }

    CContentStore store;
    CModelLoader loader;
    bool loaded = false;
};

struct CLoadedScript
{
    explicit CLoadedScript(const std::string& path)
    {
        CScriptLoader loader;
        loader.AttachTargets(&store.tracks, &store.data);
        loaded = loader.LoadScript(path.c_str()) != FALSE;
    }
    ~CLoadedScript() { store.ReleasePictures(); }

    CContentStore store;
    bool loaded = false;
};
