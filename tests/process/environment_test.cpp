/*
 * Checks how c_environment packs a list of KEY=value texts into one block, each text followed by a
 * NUL and the block ended by an extra NUL, and how envp() lists pointers into it, ending with a
 * null pointer.
 */
#include <gtest/gtest.h>

#include <QStringList>

#include "process/environment.h"

namespace {

TEST(Environment, BlockHoldsEachTextWithItsNulAndAFinalNul) {
    const QStringList texts{"A=1", "B=22"};
    c_environment environment(&texts);
    // "A=1" takes 3 bytes plus a NUL, and "B=22" takes 4 plus a NUL; with the final NUL that makes
    // 4 + 5 + 1 = 10.
    EXPECT_EQ(environment.m_length, 10);
    EXPECT_EQ(environment.m_block, QByteArray("A=1\0B=22\0\0", 10));

    const std::vector<char*> envp = environment.envp();
    ASSERT_EQ(envp.size(), 3u);
    EXPECT_STREQ(envp[0], "A=1");
    EXPECT_STREQ(envp[1], "B=22");
    EXPECT_EQ(envp[2], nullptr);
}

TEST(Environment, NoListGivesAnEmptyBlockAndAnEmptyListAnEmptyEnvironment) {
    c_environment inherit(nullptr);
    EXPECT_EQ(inherit.m_length, 0);
    EXPECT_TRUE(inherit.m_block.isEmpty());

    const QStringList none;
    c_environment empty(&none);
    // An empty list still gets its closing NUL, so the length is 1, while a null list gives no
    // block at all.
    EXPECT_EQ(empty.m_length, 1);
    EXPECT_EQ(empty.envp(), std::vector<char*>{nullptr});
}

}  // namespace
