// Character model files: the whole load through the chunk reader, the
// picture decoders and the spill files, then the release of the pictures.
#include "content/content_store.h"
#include "content/model_loader.h"
#include "fuzz/fuzz_support.h"
#include "platform/file.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = fuzz::WriteInput("input.vxm", data, size);
    {
        CContentStore store;
        store.ResetContent();
        CModelLoader loader;
        loader.AttachModel(&store.model);
        try
        {
            loader.LoadModel(path.c_str());
        }
        catch (const CFileException&)
        {
            // A spill file that cannot be made leaves the load; nothing else may.
        }
        store.ReleasePictures();
    }
    fuzz::CheckNothingLeft({"input.vxm"});
    return 0;
}
