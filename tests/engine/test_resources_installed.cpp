// The window tests of this suite make their dialogs from the test table.
#include "tests/fixtures/test_resources.h"

namespace
{

const TestResourcesInstaller g_resources;

} // namespace
