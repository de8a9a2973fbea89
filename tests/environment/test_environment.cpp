// Linked into every test program: runs before main and gives each test the
// same surroundings whether ctest or a person starts the program. Values
// already set in the environment win.
#include <cstdlib>

namespace
{

struct TestEnvironment
{
    TestEnvironment()
    {
        ::setenv("CAMEO_SOURCE_DIR", CAMEO_TEST_SOURCE_DIR, 0);
        ::setenv("CAMEO_BINARY_DIR", CAMEO_TEST_BINARY_DIR, 0);
        // Windows and sound stay headless.
        ::setenv("SDL_VIDEODRIVER", "offscreen", 0);
        ::setenv("SDL_AUDIODRIVER", "dummy", 0);
    }
};

const TestEnvironment g_environment;

} // namespace
