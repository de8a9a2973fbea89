// Script files: key tracks, templates, sample pictures and the voice chunk
// with all four codecs, then the teardown that removes the run folder.
#include "content/content_store.h"
#include "content/data_object_holder.h"
#include "content/script_loader.h"
#include "fuzz/fuzz_support.h"
#include "platform/file.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::PrivateTmpDir();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = fuzz::WriteInput("input.vxs", data, size);
    {
        CContentStore store;
        store.ResetContent();
        CDataObjectHolder holder;
        holder.AttachData(&store.data);
        CScriptLoader loader;
        loader.AttachTargets(&store.tracks, &store.data);
        try
        {
            loader.LoadScript(path.c_str());
        }
        catch (const CFileException&)
        {
            // A temporary file that cannot be made leaves the load; nothing else may.
        }
        store.ReleasePictures();
    }
    fuzz::CheckNothingLeft({"input.vxs"});
    return 0;
}
