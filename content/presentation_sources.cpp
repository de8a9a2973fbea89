/*
 * Loads a model file and, when given, a script file into one content store, then points a
 * FrameSources at what was loaded. Load checks each path, runs the file's loader, composes the
 * face picture, fetches the script's flat blocks and fills m_sources last, so a failed load leaves
 * it without pointers. The loaders and the holder work on m_store through pointers the constructor
 * sets once. m_sources owns nothing; it leads to data this object holds.
 */
#include "content/presentation_sources.h"

#include "content/player_blocks.h"
#include "image/face_composition.h"
#include "platform/file.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace
{

const _ZQImage* UsablePicture(const _ZQImage* pImage)
{
    return pImage != nullptr && ImageHasPixels(pImage) && pImage->nWidth > 0 && pImage->nHeight > 0 ? pImage
                                                                                                    : nullptr;
}

// The caller reports the text next to strPath, so an error about another file, such as a temporary
// one, gets that file's name in front.
std::string FileErrorText(const std::string& strPath, const CFileException& error)
{
    if (error.m_strFileName.empty() || error.m_strFileName == strPath)
        return error.Describe();
    return error.m_strFileName + ": " + error.Describe();
}

// Why the path cannot be a presentation file at all, or empty: the loaders
// open anything that opens, and a folder or a device would only fail or
// block later.
std::string PathProblem(const std::string& strPath)
{
    struct stat info = {};
    if (::stat(strPath.c_str(), &info) != 0)
        return std::strerror(errno);
    return S_ISREG(info.st_mode) ? std::string() : "not a regular file";
}

} // namespace

CPresentationSources::CPresentationSources()
{
    m_store.ResetContent();
    m_modelLoader.AttachModel(&m_store.model);
    m_holder.AttachData(&m_store.data);
    m_scriptLoader.AttachTargets(&m_store.tracks, &m_store.data);
}

CPresentationSources::~CPresentationSources()
{
    Release();
}

// FreePlayerBlock nulls each pointer and size, so a second call frees no block twice. m_sources
// keeps its pointers, so nothing may read it afterwards.
void CPresentationSources::Release()
{
    m_store.ReleasePictures();
    FreePlayerBlock(m_pAnimation, m_nAnimationSize);
    FreePlayerBlock(m_pExpressions, m_nExpressionSize);
    FreePlayerBlock(m_pComics, m_nComicSize);
    ImageFree(&m_face);
}

void CPresentationSources::SetError(const std::string& strPath, const std::string& strText)
{
    m_strErrorPath = strPath;
    m_strError = strText;
}

bool CPresentationSources::Load(const std::string& strModelPath, const std::string& strScriptPath)
{
    SetError({}, {});
    m_sources = FrameSources();
    try
    {
        if (!LoadModel(strModelPath))
            return false;
        m_bScript = !strScriptPath.empty();
        if (m_bScript && !LoadScript(strScriptPath))
            return false;
    }
    catch (const CFileException& error)
    {
        const std::string& strPath = m_bScript ? strScriptPath : strModelPath;
        SetError(strPath, FileErrorText(strPath, error));
        return false;
    }

    // As the player's feed hands them over.
    const FaceModel& model = m_store.model;
    m_sources.pFace = &m_face;
    m_sources.pBackground = UsablePicture(model.pBackground);
    m_sources.pEye = UsablePicture(model.pEye);
    m_sources.pTeeth = UsablePicture(model.pTeeth);
    m_sources.pTongue = UsablePicture(model.pTongue);
    m_sources.pCtrlPoints = &model.ctrlPoints;
    if (m_bScript)
    {
        m_sources.pSamples = m_holder.GetContentPicture();
        m_sources.pComics = m_pComics;
        m_sources.pExpressions = m_pExpressions;
        m_sources.pAnimation = m_pAnimation;
        m_sources.pWave = &m_store.tracks.voiceWave;
        // A block this load did not give counts 0 bytes, although its pointer may still lead to an
        // earlier load's block, so readers must go by the counts.
        m_sources.nComicBytes = m_nComicBytes;
        m_sources.nExpressionBytes = m_nExpressionBytes;
        m_sources.nAnimationBytes = m_nAnimationBytes;
    }
    return true;
}

bool CPresentationSources::LoadModel(const std::string& strPath)
{
    if (const std::string strProblem = PathProblem(strPath); !strProblem.empty())
    {
        SetError(strPath, strProblem);
        return false;
    }
    const bool bLoaded = ReadModel(strPath);
    const FaceModel& model = m_store.model;
    // The face decides, not the loader's result: a model whose reading failed partway still passes
    // when its foreground and mask compose a picture.
    if (!ComposeFacePicture(model.pForeground, model.pMask, &m_face))
    {
        // The loader's own reason names what went wrong, such as a full
        // temporary disk, where a plain "not readable" would blame the file.
        const std::vector<LoadProblem>& problems = m_modelLoader.GetProblems().All();
        SetError(strPath, bLoaded            ? "no foreground picture"
                          : problems.empty() ? "not a readable model file"
                                             : DescribeLoadProblem(problems.front()));
        return false;
    }
    return true;
}

bool CPresentationSources::LoadScript(const std::string& strPath)
{
    if (const std::string strProblem = PathProblem(strPath); !strProblem.empty())
    {
        SetError(strPath, strProblem);
        return false;
    }
    if (!ReadScript(strPath))
    {
        SetError(strPath, "not a readable script file");
        return false;
    }
    // The struct holds references to the pointers and heap sizes, so a block that grows or is
    // freed updates the members directly. The byte counts are its own values and have to be copied
    // back below.
    PlayerBlocks blocks{m_pAnimation,      m_nAnimationSize, m_pExpressions,
                        m_nExpressionSize, m_pComics,        m_nComicSize};
    m_blockProblems.Clear();
    FetchPlayerBlocks(m_scriptLoader, m_holder, blocks, m_blockProblems);
    m_nAnimationBytes = blocks.nAnimationBytes;
    m_nExpressionBytes = blocks.nExpressionBytes;
    m_nComicBytes = blocks.nComicBytes;
    return true;
}

// Leaves m_sources, the face and the error text alone and lets a CFileException through to the
// caller; Load is what catches it.
bool CPresentationSources::ReadModel(const std::string& strPath)
{
    return m_modelLoader.LoadModel(strPath.c_str()) != FALSE;
}

// True also covers a script whose walk ended early at a failed chunk, so LoadScript goes on with
// the chunks read up to there.
bool CPresentationSources::ReadScript(const std::string& strPath)
{
    return m_scriptLoader.LoadScript(strPath.c_str()) != FALSE;
}
