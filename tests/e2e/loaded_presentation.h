// A model or script file loaded by the player's own loading path into a
// content store, for comparing what the tool wrote or printed with what the
// player reads.
#pragma once

#include "content/content_store.h"
#include "content/presentation_sources.h"

#include <string>

struct CLoadedModel
{
    explicit CLoadedModel(const std::string& path) : loaded(presentation.ReadModel(path)) {}

    CPresentationSources presentation;
    bool loaded;
    const CContentStore& store = presentation.Store();
};

struct CLoadedScript
{
    explicit CLoadedScript(const std::string& path) : loaded(presentation.ReadScript(path)) {}

    CPresentationSources presentation;
    bool loaded;
    const CContentStore& store = presentation.Store();
};
