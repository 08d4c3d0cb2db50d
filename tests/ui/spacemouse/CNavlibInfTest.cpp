#include "CNavlibInf.h"

#include <gtest/gtest.h>

TEST(CNavlibInfTest, OneInstanceThatOpensNothing)
{
    CNavlibInf* navigation = CNavlibInf::instance();
    ASSERT_NE(navigation, nullptr);
    EXPECT_EQ(navigation, CNavlibInf::instance());
    EXPECT_FALSE(navigation->enableNavigation());
    EXPECT_FALSE(navigation->isEnabled());
    navigation->disableNavigation();
    navigation->disableNavigation();
    EXPECT_FALSE(navigation->isEnabled());
}
