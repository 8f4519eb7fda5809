#include <gtest/gtest.h>
#include <stdlib.h>
#include <fstream>
#include <sstream>
#include "rules/pe_resource.h"

// The fuzz target's seeds, PE32 and PE32+ programs built by MinGW with an
// RCDATA resource of id 1 and the key: the key alone is found, in any letter
// case; cut anywhere, a file is malformed or (cut in its padding) read the same.
TEST(PeResource, FindsTheKeyInEitherFormat)
{
    for (const char* name : {"pe32", "pe32plus"}) {
        std::ifstream in(std::string(getenv("KORVAN_SOURCE_DIR")) + "/tests/fuzz/corpus/pe_resource_fuzz/" + name,
                         std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        const std::string file = bytes.str();
        std::vector<std::string> found;
        ASSERT_EQ(PeResourcesRead, ReadNamedRcdata(file, "releasekey", &found)) << name;
        ASSERT_EQ(1u, found.size());
        EXPECT_EQ(0u, found[0].find("-----BEGIN PUBLIC KEY-----\n"));
        for (size_t size = 0; size < file.size(); size += 61)
            EXPECT_TRUE(ReadNamedRcdata(file.substr(0, size), ReleaseKeyResource, &found) == PeMalformed ||
                        found.size() == 1) << name << " cut at " << size;
    }
}
