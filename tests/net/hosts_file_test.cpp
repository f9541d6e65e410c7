/*
 * Checks the hosts-file resolver. A name listed in the file, matched regardless of case, gets the
 * addresses after its second field, in file order. A listed name with no usable address fails with
 * an error message. Names missing from the file, and every name when the file itself is missing,
 * go to the system resolver.
 */
#include "net/hosts_file.h"

#include "common/log_capture.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

TEST(HostsFile, NamesGetTheirAddressesInTheirOrderOthersTheSystems)
{
    TempDir dir;
    const std::string path = dir / "hosts";
    std::ofstream(path) << "# name delay addresses\n"
                           "eyeballs.test 0 ::1 127.0.0.1\n"
                           "broken.test\n"
                           "noaddress.test 0 not-an-address\n"
                           "slow.test 20 192.0.2.1\n";
    tarv_name_resolver resolve = tarv_hosts_file_resolver(path);
    std::vector<tarv_socket_address> out;
    std::string error;
    ASSERT_EQ(resolve("EyeBalls.Test", &out, &error), 1);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].text(), "::1");
    EXPECT_EQ(out[1].text(), "127.0.0.1");
    ASSERT_EQ(resolve("slow.test", &out, &error), 1);
    EXPECT_EQ(out[0].text(), "192.0.2.1");
    // A listed name whose only address does not parse returns 0 with an error, instead of falling
    // through to the system.
    EXPECT_EQ(resolve("noaddress.test", &out, &error), 0);
    EXPECT_EQ(error, "no address in the hosts file");
    // Not in the file (a line that does not parse names nothing): the system answers.
    ASSERT_EQ(resolve("localhost", &out, &error), 1);
    EXPECT_FALSE(out.empty());
    EXPECT_EQ(resolve("broken.test", &out, &error), 0);
    // Without the file everything goes to the system.
    EXPECT_EQ(tarv_hosts_file_resolver(dir / "missing")("127.0.0.1", &out, &error), 1);
}

}  // namespace
